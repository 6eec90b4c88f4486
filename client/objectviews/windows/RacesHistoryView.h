#pragma once
// CRacesHistoryView: the races history table (view id STRID::RacesHistoryTable) in a window,
// over CRacesHistoryTable, with the default mode. It follows the first race
// marked in the races table of its frame and refills. UI thread only.
#include "client/objectviews/windows/RacesHistoryTable.h"
#include "client/tables/ObjectTableView.h"
#include "client/tables/TableView.h"

class CGameParts;

class CRacesHistoryView : public CTableView, public IFrameMarksListener {
    Q_OBJECT
public:
    CRacesHistoryView(CTableCatalog& catalog, CGameParts* document, int32_t tableId = CRacesHistoryTable::kTableId,
                      QWidget* parent = nullptr);

    // The races marked in the races table ({key, (link, name)...}): the first is followed.
    void FollowMarkedRaces(const S_MARKEDROWS& marked);
    void OnRacesMarked(const S_MARKEDROWS& marked) override { FollowMarkedRaces(marked); }

private:
    CGameParts* m_document;
};
