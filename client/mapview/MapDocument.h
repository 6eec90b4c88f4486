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
    // Sets one value of the race's first colour pair (0 friendly, 1 hostile).
    virtual void SetRaceColor(const std::u16string& race, int which, COLORREF color) = 0;
};
