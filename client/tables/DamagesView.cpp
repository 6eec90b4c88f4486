#include "client/tables/DamagesView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>

#include "client/tables/RoutesTable.h"

CDamagesView::CDamagesView(QWidget* parent)
    : CTableView(CDamagesTable::kTableId, CDamagesTable::FillRoutine(), parent) {
    CDamagesTable::InstallDefaultColumns();
}

void CDamagesView::ActivateRows(const TableRows& rows) {
    const QString text = CRoutesTable::MapSearchText(rows, State().TableId(), CDamagesTable::kPlanetNumberColumn);
    if (!text.isEmpty() && m_mapSearch) m_mapSearch(text);
}

void CDamagesView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->position().y() < HeaderHeight()) {
        CTableView::mouseDoubleClickEvent(event);
        return;
    }
    TableRows marked;
    for (const TableRow& row : State().Rows())
        if (row && row->m_selected) marked.push_back(row);
    if (marked.empty()) {
        QApplication::beep();
        return;
    }
    ActivateRows(marked);
}

// The rows offer no commands.
void CDamagesView::contextMenuEvent(QContextMenuEvent*) { QApplication::beep(); }
