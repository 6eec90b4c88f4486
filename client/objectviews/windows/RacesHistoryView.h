#pragma once
// CRacesHistoryView: the races history table (view id 40457) in a window,
// over CRacesHistoryTable, with the default mode. It follows the first race
// marked in the races table of its frame (WM_RACESMARKED) and refills. UI
// thread only.
#include "client/objectviews/windows/RacesHistoryTable.h"
#include "client/tables/TableView.h"

class CZELKDoc;

class CRacesHistoryView : public CTableView {
    Q_OBJECT
public:
    explicit CRacesHistoryView(CZELKDoc* document, int32_t tableId = CRacesHistoryTable::kTableId,
                               QWidget* parent = nullptr);

    // The races marked in the races table ({key, (link, name)...}): the first is followed.
    void FollowMarkedRaces(const S_MARKEDROWS& marked);

protected:
    bool event(QEvent* event) override;

private:
    CZELKDoc* m_document;
};
