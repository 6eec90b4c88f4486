#include "client/tables/RoutesView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMessageBox>

#include "client/document/ZELKDoc.h"
#include "client/foundation/StringTable.h"
#include "client/widgets/BaseFrame.h"

CRoutesView::CRoutesView(CZELKDoc* document, int32_t tableId, QWidget* parent)
    : CTableView(tableId, CRoutesTable::FillRoutine(), parent), m_document(document) {
    CRoutesTable::InstallDefaultColumns(tableId);
    m_ask = [this](int, const QString& text) {
        const int answer = AskQuestion(this, text);
        return answer == QMessageBox::Yes ? EAnswer::Yes : answer == QMessageBox::No ? EAnswer::No : EAnswer::Cancel;
    };
}

TableRows CRoutesView::MarkedRows() const {
    TableRows marked;
    for (const TableRow& row : const_cast<CRoutesView*>(this)->State().Rows())
        if (row && row->m_selected) marked.push_back(row);
    return marked;
}

std::u16string CRoutesView::CancelRoutes() {
    if (!m_document) return {};
    const S_GAMEKEY key = State().ViewData()->key;
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_document->GetGameDBRegistry();
    CZELKDoc* document = m_document;
    return CRoutesTable::CancelMarkedRoutes(
        registry.Get(), key, MarkedRows(), m_ask,
        [document](const S_GAMEKEY& k, const std::u16string& orders) { return document->AddOrders(k, orders); });
}

void CRoutesView::ActivateRows(const TableRows& rows) {
    const QString text = CRoutesTable::MapSearchText(rows, State().TableId(), CRoutesTable::kDestinationNumberColumn);
    if (!text.isEmpty() && m_mapSearch) m_mapSearch(text);
}

void CRoutesView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->position().y() < HeaderHeight()) {
        CTableView::mouseDoubleClickEvent(event);
        return;
    }
    const TableRows marked = MarkedRows();
    if (marked.empty()) {
        QApplication::beep();
        return;
    }
    ActivateRows(marked);
}

void CRoutesView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* cancel = menu.addAction(LoadResString(CRoutesTable::kCancelCommand));
    cancel->setEnabled(CanCancelRoutes());
    if (menu.exec(event->globalPos()) == cancel) CancelRoutes();
}
