#pragma once
// CDocumentMapSource: a map window's and its render thread's view of a game
// document. The turn databases, the turn on show, the selection, the race
// colours, the player's map notes, the planets' script marks (annotations)
// and the script variables come from the document. The map is laid out at
// the document scale 1.0.
//
// Threads: the render-source members on any thread (every call copies under
// the document's own locks); the selection changes on the window's thread.
// The document outlives the source.
#include <map>
#include <mutex>

#include "client/mapview/MapDocument.h"

class CGameParts;

class CDocumentMapSource : public IMapDocument {
public:
    explicit CDocumentMapSource(CGameParts& doc) : m_Doc(doc) {}

    AUTO::CSmartPtr<CGameDBRegistry> GetRegistry() override;
    S_GAMEKEY GetCurrentGameKey() override;
    S_GAMEKEY GetSelection(std::list<S_STORAGELINK>& selection) override;
    // The scale the report imports worked out (objects shrink on a crowded map); 1.0 for a new game.
    float GetMapScale() override;
    uint64_t NotesRevision() override;
    uint64_t CopyNotes(std::vector<S_MAPNOTE>& notes) override;
    bool GetRaceColors(const std::u16string& race, COLORREF& friendly, COLORREF& hostile) override;
    // The marks that differ from those taken last (a mark taken away reads as an empty one).
    void TakeChangedAnnotations(std::map<int32_t, S_MAPRULERESULT>& out) override;

    std::u16string GameName() override;
    void FillScriptContext(VARIABLE_SCOPE& scope) override;
    void SelectObject(const S_STORAGELINK& link, const S_GAMEKEY& key) override;
    void ToggleSelection(const S_STORAGELINK& link, const S_GAMEKEY& key) override;
    void AddToSelection(const std::vector<S_STORAGELINK>& links) override;
    void SetRaceColor(const std::u16string& race, int which, COLORREF color) override;
    bool PostOrders(const S_GAMEKEY& key, const std::u16string& text) override;
    int32_t AddNote(int32_t kind, float x, float y, float width, float height) override;
    bool FindNote(int32_t id, S_MAPNOTE& note) override;
    bool UpdateNote(const S_MAPNOTE& note) override;
    bool RemoveNote(int32_t id) override;

private:
    CGameParts& m_Doc;
    std::mutex m_TakenLock;
    std::map<int32_t, S_MAPRULERESULT> m_Taken;  // the marks as the render thread last took them
};
