/*
 * Shows the damages table and turns activated rows into a map search.
 */
#include "client/tables/DamagesView.h"

#include <QApplication>

#include "client/tables/RoutesTable.h"

CDamagesView::CDamagesView(QWidget* parent, int32_t tableId)
    : CTableView(tableId, CDamagesTable::FillRoutine(), parent) {
    // Uses the view's own table id, which may differ from kTableId.
    CDamagesTable::InstallDefaultColumns(tableId);
    SetGroupingRowShown(false);
}

CViewTablesContainer::ViewFactory CDamagesView::Factory() {
    return [](int viewId, QWidget* parent) -> QWidget* { return new CDamagesView(parent, viewId); };
}

// Text is built from the planet number column; with no text or no m_mapSearch callback, activation
// does nothing.
void CDamagesView::OnActivateRows(const TableRows& marked, const S_GAMEKEY&) {
    const QString text = CRoutesTable::MapSearchText(marked, TableId(), CDamagesTable::kPlanetNumberColumn);
    if (!text.isEmpty() && m_mapSearch) m_mapSearch(text);
}

// The rows offer no commands.
void CDamagesView::OnRowsContextMenu(const TableRows&, const S_GAMEKEY&, const QPoint&) { QApplication::beep(); }
