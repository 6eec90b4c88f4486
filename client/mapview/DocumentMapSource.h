#pragma once
// CDocumentMapSource: the render thread's view of a game document. The turn
// databases, the turn on show, the selection and the race colours come from
// the document; the document keeps no map notes, planet annotations or map
// scale of its own yet, so the map has no notes and no annotations and is
// laid out at scale 1.0 until it does.
//
// Threads: any (every call copies under the document's own locks). The
// document outlives the source.
#include "client/mapview/MapRenderSource.h"

class CZELKDoc;

class CDocumentMapSource : public IMapRenderSource {
public:
    explicit CDocumentMapSource(CZELKDoc& doc) : m_Doc(doc) {}

    AUTO::CSmartPtr<CGameDBRegistry> GetRegistry() override;
    S_GAMEKEY GetCurrentGameKey() override;
    S_GAMEKEY GetSelection(std::list<S_STORAGELINK>& selection) override;
    float GetMapScale() override { return 1.0f; }
    uint64_t NotesRevision() override { return 0; }
    uint64_t CopyNotes(std::vector<S_MAPNOTE>& notes) override;
    bool GetRaceColors(const std::u16string& race, COLORREF& friendly, COLORREF& hostile) override;
    void TakeChangedAnnotations(std::map<int32_t, S_MAPRULERESULT>&) override {}

private:
    CZELKDoc& m_Doc;
};
