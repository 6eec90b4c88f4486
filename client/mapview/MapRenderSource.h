#pragma once
// IMapRenderSource: what a map's render thread reads of its game document:
// the turn databases, the turn on show and the selection, the map scale,
// the user's notes, the race colours and the script annotations of planets.
// Every member is called on the render thread and must be safe against the
// user-interface thread changing the document meanwhile (each copies under
// the document's own locks).
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "client/foundation/FontsAndColors.h"
#include "client/foundation/SmartPtr.h"
#include "client/mapview/MapLayout.h"
#include "client/mapview/MapObject.h"
#include "client/script/GameKey.h"

class CGameDBRegistry;

class IMapRenderSource {
public:
    virtual ~IMapRenderSource() = default;
    // One more reference to the game's registry; empty when there is none.
    virtual AUTO::CSmartPtr<CGameDBRegistry> GetRegistry() = 0;
    virtual S_GAMEKEY GetCurrentGameKey() = 0;
    // Copies the selected links; answers the key they belong to.
    virtual S_GAMEKEY GetSelection(std::list<S_STORAGELINK>& selection) = 0;
    // The document's map scale (1.0 for a new document).
    virtual float GetMapScale() = 0;
    // A number that changes with every change of the notes.
    virtual uint64_t NotesRevision() = 0;
    // Copies the notes; answers the revision of the copy.
    virtual uint64_t CopyNotes(std::vector<S_MAPNOTE>& notes) = 0;
    // The race's colour pair (friendly first, hostile second); false when the document has none.
    virtual bool GetRaceColors(const std::u16string& race, COLORREF& friendly, COLORREF& hostile) = 0;
    // Moves the annotations changed since the last call into out (keyed by
    // planet number) and clears their changed marks.
    virtual void TakeChangedAnnotations(std::map<int32_t, S_MAPRULERESULT>& out) = 0;
};
