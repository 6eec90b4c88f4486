/*
 * Feeds user actions on the routes table into CRoutesTable, which holds the route logic, and
 * passes on what comes back. Cancelling goes from the menu through CancelRoutes, which supplies
 * the marked rows, the question callback and a way to post orders. A drag first asks
 * QueryDropTarget about the window under the pointer, then DropRows turns the dragged links into
 * routes for the map. The map callbacks are optional and are set from outside, so each use tests
 * them first.
 */
#include "client/tables/sections/RoutesView.h"

#include <QApplication>
#include <QMenu>
#include <QMessageBox>

#include "client/document/DocumentGameData.h"
#include "client/document/DocumentOrders.h"
#include "client/document/DocumentServices.h"
#include "client/document/GameParts.h"
#include "client/foundation/StringTable.h"
#include "client/tables/ObjectTableView.h"
#include "client/widgets/BaseFrame.h"

CRoutesView::CRoutesView(CTableCatalog& catalog, CGameParts* document, int32_t tableId, QWidget* parent)
    : CTableView(catalog, tableId, CRoutesTable::FillRoutine(), parent), m_document(document) {
    CRoutesTable::InstallDefaultColumns(catalog, tableId);
    SetGroupingRowShown(false);
    // Only an explicit Yes or No is passed on as such; any other way out of the box counts as
    // Cancel.
    m_ask = [this](int, const QString& text) {
        const int answer = AskQuestion(this, text);
        return answer == QMessageBox::Yes ? EAnswer::Yes : answer == QMessageBox::No ? EAnswer::No : EAnswer::Cancel;
    };
}

CViewTablesContainer::ViewFactory CRoutesView::Factory(CTableCatalog& catalog, CGameParts* document) {
    return CObjectTableView::FactoryOf<CRoutesView>(catalog, document);
}

std::u16string CRoutesView::CancelRoutes() {
    if (!m_document) return {};
    // The key comes from the data the view shows, so the orders go to the turn whose rows are
    // marked.
    const S_GAMEKEY key = State().ViewData()->key;
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_document->GameData().Registry();
    CGameParts* document = m_document;
    return CRoutesTable::CancelMarkedRoutes(registry.Get(), key, MarkedRows(), m_ask,
                                            [document](const S_GAMEKEY& k, const std::u16string& orders) {
                                                return document->Orders().PostOrders(k, orders);
                                            });
}

void CRoutesView::BuildMenu(QMenu& menu) {
    QAction* cancel = menu.addAction(LoadResString(CRoutesTable::kCancelCommand));
    // OnRowsContextMenu recognises the cancel command by this number, not by its caption.
    cancel->setData(CRoutesTable::kCancelCommand);
    cancel->setEnabled(CanCancelRoutes());
    Filters().AppendManualFilterCommands(menu);
}

void CRoutesView::OnActivateRows(const TableRows& marked, const S_GAMEKEY&) {
    const QString text = CRoutesTable::MapSearchText(marked, State().Header(), CRoutesTable::kDestinationNumberColumn);
    if (!text.isEmpty() && m_mapSearch) m_mapSearch(text);
}

void CRoutesView::OnRowsContextMenu(const TableRows&, const S_GAMEKEY&, const QPoint& globalPos) {
    QMenu menu(this);
    BuildMenu(menu);
    QAction* chosen = menu.exec(globalPos);
    // A dismissed menu returns null, so the pointer is tested before its data is read.
    if (chosen && chosen->data().toInt() == CRoutesTable::kCancelCommand) CancelRoutes();
}

int CRoutesView::QueryDropTarget(QWidget* target, const QPoint& globalPos) {
    // A null result means the window is not a star map, or no map host is connected; the base
    // class then decides.
    CGameParts* mapDocument = m_mapDrop.mapDocument && target ? m_mapDrop.mapDocument(target) : nullptr;
    if (!mapDocument) return CTableView::QueryDropTarget(target, globalPos);
    // The rectangle is in the widget's own coordinates, so the global point is converted first.
    // With a 200 by 100 widget at global (300, 50), point (350, 80) becomes (50, 30) and is
    // inside, while (510, 80) becomes (210, 30) and is outside.
    const bool inside = target->rect().contains(target->mapFromGlobal(globalPos));
    return CRoutesTable::DropAnswer(CRoutesTable::ETarget::Map, mapDocument == m_document, inside);
}

void CRoutesView::DropRows(QWidget* target, const S_MARKEDROWS& rows) {
    if (rows.rows.empty() || !m_document || !m_mapDrop.pickDestination) return;
    // The dragged rows by their records; their names are the cargo kinds.
    TableRows dragged;
    for (const S_NAMEDLINK& r : rows.rows) {
        TableRow row;
        // The row needs its item before the link can be written through it.
        row.CreateNew();
        row->page = r.link.page;
        row->slot = r.link.slot;
        row->m_appendix = r.name;
        dragged.push_back(row);
    }
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_document->GameData().Registry();
    // The lookup uses the key that came with the drag, not the key the view shows at the time of
    // the drop.
    const std::vector<S_PLANETROUTES> routes = CRoutesTable::DraggedRoutes(registry.Get(), rows.key, dragged);
    if (routes.empty()) {
        QApplication::beep();
        return;
    }
    m_mapDrop.pickDestination(target, routes);
}
