#pragma once
// IMapDocument: what a map window needs of its game document beyond what its
// render thread reads: the game's name, the script variables of its status
// lines and the changes of the shared selection. The window's thread only.
#include <string>
#include <vector>

#include "client/mapview/MapRenderSource.h"
#include "client/script/Variable.h"

class IMapDocument : public IMapRenderSource {
public:
    virtual std::u16string GameName() = 0;
    virtual void FillScriptContext(VARIABLE_SCOPE& scope) = 0;
    // The selection becomes this one object of the key's turn.
    virtual void SelectObject(const S_STORAGELINK& link, const S_GAMEKEY& key) = 0;
    // Adds the link when absent, removes it when present (only for the current turn).
    virtual void ToggleSelection(const S_STORAGELINK& link, const S_GAMEKEY& key) = 0;
    // Adds the links that are not selected yet.
    virtual void AddToSelection(const std::vector<S_STORAGELINK>& links) = 0;
    // Order lines of the key's turn to the game's one order writer (the order editor hears
    // of them at once); false when the game takes none.
    virtual bool PostOrders(const S_GAMEKEY& /*key*/, const std::u16string& /*text*/) { return false; }
    // Sets one value of the race's first colour pair (0 friendly, 1 hostile).
    virtual void SetRaceColor(const std::u16string& race, int which, COLORREF color) = 0;

    // The game's note store (a document without one keeps no notes: the defaults).
    // A new note of the kind (1 text, 2 arrow) at x, y with its extent; its id, -1 when none is kept.
    virtual int32_t AddNote(int32_t /*kind*/, float /*x*/, float /*y*/, float /*width*/, float /*height*/) {
        return -1;
    }
    // The note of the id; false when the store does not hold it (nothing is made).
    virtual bool FindNote(int32_t /*id*/, S_MAPNOTE& /*note*/) { return false; }
    // Replaces the note of note.id; false when the store does not hold it.
    virtual bool UpdateNote(const S_MAPNOTE& /*note*/) { return false; }
    virtual bool RemoveNote(int32_t /*id*/) { return false; }
};
