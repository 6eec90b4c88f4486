/*
 * Joins the bombings table's fill routine and columns to a view, and turns activated rows into a
 * search text for the map callback.
 */
#include "client/tables/BombingsView.h"

#include <QApplication>

#include "client/tables/RoutesTable.h"

CBombingsView::CBombingsView(QWidget* parent, int32_t tableId)
    : CTableView(tableId, CBombingsTable::FillRoutine(), parent) {
    CBombingsTable::InstallDefaultColumns(tableId);
    SetGroupingRowShown(false);
}

CViewTablesContainer::ViewFactory CBombingsView::Factory() {
    return [](int viewId, QWidget* parent) -> QWidget* { return new CBombingsView(parent, viewId); };
}

void CBombingsView::OnActivateRows(const TableRows& marked, const S_GAMEKEY&) {
    const QString text = CRoutesTable::MapSearchText(marked, TableId(), CBombingsTable::kPlanetNumberColumn);
    // Calling an empty std::function throws, so a view that was never given a search ignores
    // activation.
    if (!text.isEmpty() && m_mapSearch) m_mapSearch(text);
}

// The rows offer no commands.
void CBombingsView::OnRowsContextMenu(const TableRows&, const S_GAMEKEY&, const QPoint&) { QApplication::beep(); }
