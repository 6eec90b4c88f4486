/*
 * Builds the table view on the teams' table id and fill routine, then installs the default
 * columns.
 */
#include "client/tables/TeamsView.h"

#include <QApplication>
#include <QContextMenuEvent>

CTeamsView::CTeamsView(QWidget* parent) : CTableView(CTeamsTable::kTableId, CTeamsTable::FillRoutine(), parent) {
    CTeamsTable::InstallDefaultColumns();
}

// The rows offer no commands.
void CTeamsView::contextMenuEvent(QContextMenuEvent*) { QApplication::beep(); }
