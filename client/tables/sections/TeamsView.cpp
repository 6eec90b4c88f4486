#include "client/tables/sections/TeamsView.h"

#include <QApplication>

CTeamsView::CTeamsView(CTableCatalog& catalog, QWidget* parent, int32_t tableId)
    : CTableView(catalog, tableId, CTeamsTable::FillRoutine(), parent) {
    CTeamsTable::InstallDefaultColumns(catalog, tableId);
    SetGroupingRowShown(false);  // no column of the table has a group
}

CViewTablesContainer::ViewFactory CTeamsView::Factory(CTableCatalog& catalog) {
    return [&catalog](int viewId, QWidget* parent) -> QWidget* { return new CTeamsView(catalog, parent, viewId); };
}

// The rows offer no commands.
void CTeamsView::OnRowsContextMenu(const TableRows&, const S_GAMEKEY&, const QPoint&) { QApplication::beep(); }
