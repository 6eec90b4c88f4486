#include "client/tables/BombingsView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>

#include "client/tables/RoutesTable.h"

CBombingsView::CBombingsView(QWidget* parent)
    : CTableView(CBombingsTable::kTableId, CBombingsTable::FillRoutine(), parent) {
    CBombingsTable::InstallDefaultColumns();
}

void CBombingsView::ActivateRows(const TableRows& rows) {
    const QString text = CRoutesTable::MapSearchText(rows, State().TableId(), CBombingsTable::kPlanetNumberColumn);
    if (!text.isEmpty() && m_mapSearch) m_mapSearch(text);
}

void CBombingsView::mouseDoubleClickEvent(QMouseEvent* event) {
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
void CBombingsView::contextMenuEvent(QContextMenuEvent*) { QApplication::beep(); }
