#pragma once
// CTeamsView: the teams table in a window, over CTeamsTable. Everything but
// the rows (columns, sorting, filters, marks, drawing) is the table view's.
// UI thread only.
#include "client/tables/TableView.h"
#include "client/tables/TeamsTable.h"

class CTeamsView : public CTableView {
    Q_OBJECT
public:
    explicit CTeamsView(QWidget* parent = nullptr);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
};
