#pragma once
// CTeamsView: the teams table in a window, over CTeamsTable. Everything but
// the rows (columns, sorting, filters, marks, drawing) is the table view's;
// its rows offer no commands. UI thread only.
#include "client/tables/TableView.h"
#include "client/tables/TablesContainer.h"
#include "client/tables/sections/TeamsTable.h"

class CTeamsView : public CTableView {
    Q_OBJECT
public:
    explicit CTeamsView(CTableCatalog& catalog, QWidget* parent = nullptr, int32_t tableId = CTeamsTable::kTableId);

    // Makes the view as a tab of a tables container (the view id is the table id).
    static CViewTablesContainer::ViewFactory Factory(CTableCatalog& catalog);

protected:
    void OnRowsContextMenu(const TableRows& marked, const S_GAMEKEY& key, const QPoint& globalPos) override;
};
