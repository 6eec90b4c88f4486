/*
 * Connects the routes table to its surroundings: the document supplies the game databases and
 * takes the orders, m_ask puts the question, and m_mapSearch receives the destination. The rules
 * for cancelling and for the search text are in CRoutesTable; the view gathers the marked rows and
 * passes them on with these callbacks.
 */
#include "client/tables/RoutesView.h"

#include <QMenu>
#include <QMessageBox>

#include "client/document/ZELKDoc.h"
#include "client/foundation/StringTable.h"
#include "client/widgets/BaseFrame.h"

CRoutesView::CRoutesView(CZELKDoc* document, int32_t tableId, QWidget* parent)
    : CTableView(tableId, CRoutesTable::FillRoutine(), parent), m_document(document) {
    CRoutesTable::InstallDefaultColumns(tableId);
    SetGroupingRowShown(false);
    m_ask = [this](int, const QString& text) {
        const int answer = AskQuestion(this, text);
        // An answer other than Yes or No counts as Cancel.
        return answer == QMessageBox::Yes ? EAnswer::Yes : answer == QMessageBox::No ? EAnswer::No : EAnswer::Cancel;
    };
}

CViewTablesContainer::ViewFactory CRoutesView::Factory(CZELKDoc* document) {
    // The view id given by the container becomes the table id of the new view.
    return [document](int viewId, QWidget* parent) -> QWidget* { return new CRoutesView(document, viewId, parent); };
}

TableRows CRoutesView::MarkedRows() const {
    TableRows marked;
    // The const_cast serves only to reach State(); the rows are read, not changed. Null entries
    // are skipped.
    for (const TableRow& row : const_cast<CRoutesView*>(this)->State().Rows())
        if (row && row->m_selected) marked.push_back(row);
    return marked;
}

std::u16string CRoutesView::CancelRoutes() {
    // Without a document there is nowhere to send orders, so the result is empty and no question
    // is asked.
    if (!m_document) return {};
    const S_GAMEKEY key = State().ViewData()->key;
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_document->GetGameDBRegistry();
    CZELKDoc* document = m_document;
    return CRoutesTable::CancelMarkedRoutes(
        registry.Get(), key, MarkedRows(), m_ask,
        [document](const S_GAMEKEY& k, const std::u16string& orders) { return document->AddOrders(k, orders); });
}

void CRoutesView::BuildMenu(QMenu& menu) {
    QAction* cancel = menu.addAction(LoadResString(CRoutesTable::kCancelCommand));
    // The command number travels in the action's data, by which OnRowsContextMenu recognises the
    // choice; no slot is connected here.
    cancel->setData(CRoutesTable::kCancelCommand);
    cancel->setEnabled(CanCancelRoutes());
    AppendManualFilterCommands(menu);
}

void CRoutesView::OnActivateRows(const TableRows& marked, const S_GAMEKEY&) {
    const QString text = CRoutesTable::MapSearchText(marked, TableId(), CRoutesTable::kDestinationNumberColumn);
    if (!text.isEmpty() && m_mapSearch) m_mapSearch(text);
}

void CRoutesView::OnRowsContextMenu(const TableRows&, const S_GAMEKEY&, const QPoint& globalPos) {
    QMenu menu(this);
    BuildMenu(menu);
    QAction* chosen = menu.exec(globalPos);
    // exec gives null when the menu is closed without a choice.
    if (chosen && chosen->data().toInt() == CRoutesTable::kCancelCommand) CancelRoutes();
}
