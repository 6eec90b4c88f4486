#include "client/tables/sections/TeamsView.h"

#include <QApplication>

CTeamsView::CTeamsView(QWidget* parent, int32_t tableId) : CTableView(tableId, CTeamsTable::FillRoutine(), parent) {
    CTeamsTable::InstallDefaultColumns(tableId);
    SetGroupingRowShown(false);  // no column of the table has a group
}

CViewTablesContainer::ViewFactory CTeamsView::Factory() {
    return [](int viewId, QWidget* parent) -> QWidget* { return new CTeamsView(parent, viewId); };
}

// The rows offer no commands.
void CTeamsView::OnRowsContextMenu(const TableRows&, const S_GAMEKEY&, const QPoint&) { QApplication::beep(); }
