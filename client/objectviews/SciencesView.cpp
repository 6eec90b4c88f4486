/*
 * Shows the sciences table and turns its menu commands into orders. A right click builds the menu,
 * the chosen action's id goes to RunCommand, and each command reads the sciences from the turn's
 * database, asks the player through a question or dialog and posts the resulting text to the
 * document. The command methods return the text they posted, or an empty string when nothing was
 * posted. Dialog and message calls go through replaceable function members.
 */
#include "client/objectviews/SciencesView.h"

#include <QMenu>
#include <QMessageBox>

#include "client/document/ZELKDoc.h"
#include "client/objectviews/ObjectViewStrings.h"
#include "client/objectviews/PlanetsView.h"
#include "client/objectviews/ScienceNew.h"
#include "client/widgets/BaseFrame.h"

CSciencesView::CSciencesView(CZELKDoc* document, int32_t tableId, QWidget* parent)
    : CTableView(tableId, CSciencesTable::FillRoutine(), parent), m_document(document) {
    CSciencesTable::InstallDefaultColumns(tableId);
    ConnectToDocument(*this, document);
    // Held as function members, these two let the commands run with other handlers than a modal
    // dialog and a message box; both are tested for being set before they are called.
    m_runNew = [](CScienceNew& dialog) { return dialog.exec() == QDialog::Accepted; };
    m_inform = [this](const QString& text) { QMessageBox::information(this, QString(), text); };
}

CViewTablesContainer::ViewFactory CSciencesView::Factory(CZELKDoc* document) {
    return [document](int viewId, QWidget* parent) -> QWidget* { return new CSciencesView(document, viewId, parent); };
}

TableRows CSciencesView::MarkedRows() const {
    TableRows marked;
    // The cast is needed because State() is not const; the loop only reads the rows.
    for (const TableRow& row : const_cast<CSciencesView*>(this)->State().Rows())
        if (row && row->m_selected) marked.push_back(row);
    return marked;
}

S_GAMEKEY CSciencesView::Key() { return State().ViewData()->key; }

namespace {

std::vector<S_STORAGELINK> LinksOf(const TableRows& rows) {
    std::vector<S_STORAGELINK> links;
    for (const auto& r : rows)
        if (r) links.push_back(static_cast<const S_STORAGELINK&>(*r));
    return links;
}

}  // namespace

bool CSciencesView::BuildMenu(QMenu& menu) {
    if (!m_document) return false;
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_document->GetGameDBRegistry();
    // Without an open turn there is nothing to read or to give orders for, so no menu is shown at
    // all.
    if (!registry || !registry->Find(Key())) return false;
    const TableRows marked = MarkedRows();
    const auto sciences = CSciencesTable::ReadSciences(registry.Get(), Key(), LinksOf(marked));
    const bool canDelete = CSciencesTable::CanDelete(sciences, marked.size(), Key().raceName, registry->GetOptions());
    for (const auto& [id, enabled] : {std::pair<int, bool>{CSciencesTable::CMD_DELETE, canDelete},
                                      {CSciencesTable::CMD_NEW, true},
                                      {CSciencesTable::CMD_DELETE_UNUSED, true}}) {
        QAction* action = menu.addAction(ObjectViewText(id));
        // The id travels in the action's data, and OnRowsContextMenu hands it on to RunCommand; an
        // action without data is not run there.
        action->setData(id);
        action->setEnabled(enabled);
    }
    AppendManualFilterCommands(menu);
    return true;
}

void CSciencesView::OnRowsContextMenu(const TableRows&, const S_GAMEKEY&, const QPoint& globalPos) {
    QMenu menu(this);
    if (!BuildMenu(menu)) return;
    if (QAction* chosen = menu.exec(globalPos); chosen && chosen->data().isValid()) RunCommand(chosen->data().toInt());
}

void CSciencesView::RunCommand(int command) {
    if (command == CSciencesTable::CMD_DELETE) DeleteMarked();
    if (command == CSciencesTable::CMD_DELETE_UNUSED) DeleteUnused();
    if (command == CSciencesTable::CMD_NEW) NewScience();
}

std::u16string CSciencesView::Delete(const CSciencesTable::S_DELETEPLAN& plan) {
    // A blocked plan ends here with its explanation: the player is not asked and no order is
    // posted.
    if (plan.blockedText) {
        if (m_inform) m_inform(CStringTable::Format(plan.blockedText, plan.blockedArgs));
        return {};
    }
    // The question comes before the test for empty orders, so the player sees the count even when
    // there is nothing to post. Any answer but Yes posts nothing.
    if (AskQuestion(this, CStringTable::Format(plan.question, {QString::number(plan.count)})) != QMessageBox::Yes ||
        plan.orders.empty())
        return {};
    m_document->PostOrders(Key(), plan.orders);
    return plan.orders;
}

std::u16string CSciencesView::DeleteMarked() {
    if (!m_document) return {};
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_document->GetGameDBRegistry();
    // The marked rows serve only as links; the sciences themselves are read afresh, and if none
    // can be read the command ends without a question.
    const auto sciences = CSciencesTable::ReadSciences(registry.Get(), Key(), LinksOf(MarkedRows()));
    if (sciences.empty()) return {};
    return Delete(CSciencesTable::DeleteMarked(sciences));
}

std::u16string CSciencesView::DeleteUnused() {
    if (!m_document) return {};
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_document->GetGameDBRegistry();
    if (!registry || !registry->Find(Key())) return {};
    // Works on all sciences of the key's race and ignores the marked rows; the game's options also
    // go into the plan.
    return Delete(
        CSciencesTable::DeleteUnused(CSciencesTable::RaceSciences(registry.Get(), Key()), registry->GetOptions()));
}

std::u16string CSciencesView::NewScience() {
    if (!m_document) return {};
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_document->GetGameDBRegistry();
    if (!registry || !registry->Find(Key())) return {};
    // The dialog is given the race's present sciences. A cancelled dialog or an empty order line
    // posts nothing.
    CScienceNew dialog(CSciencesTable::RaceSciences(registry.Get(), Key()), this);
    if (!m_runNew || !m_runNew(dialog)) return {};
    const std::u16string order = dialog.OrderLine();
    if (!order.empty()) m_document->PostOrders(Key(), order);
    return order;
}

int CSciencesView::QueryDropTarget(QWidget* target, const QPoint& globalPos) {
    if (target && m_mapDocument)
        if (CZELKDoc* map = m_mapDocument(target)) return map == m_document ? DROP_ON_RELEASE : DROP_REFUSED;
    return CTableView::QueryDropTarget(target, globalPos);
}
