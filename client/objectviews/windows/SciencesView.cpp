/*
 * Shows the sciences table in a window and turns its commands into posted orders. A command takes
 * the registry from the document, has CSciencesTable read the sciences and plan the lines, and
 * posts the text for Key(). Both deletions end in Delete, which reports a blocked plan or asks
 * before posting. The command methods return the posted text, or an empty string when nothing was
 * posted.
 */
#include "client/objectviews/windows/SciencesView.h"

#include <QMenu>
#include <QMessageBox>

#include "client/document/DocumentGameData.h"
#include "client/document/DocumentOrders.h"
#include "client/document/GameParts.h"
#include "client/objectviews/ObjectViewStrings.h"
#include "client/objectviews/windows/PlanetsView.h"
#include "client/objectviews/windows/ScienceNew.h"
#include "client/widgets/BaseFrame.h"

CSciencesView::CSciencesView(CTableCatalog& catalog, CGameParts* document, int32_t tableId, QWidget* parent)
    : CObjectTableView(catalog, document, tableId, CSciencesTable::FillRoutine(), parent) {
    CSciencesTable::InstallDefaultColumns(catalog, tableId);
    ConnectToDocument(*this, document);
    // The default runner blocks in a modal exec. It and m_inform can be replaced through their
    // setters, so the commands can run without opening these two windows.
    m_runNew = [](CScienceNew& dialog) { return dialog.exec() == QDialog::Accepted; };
    m_inform = [this](const QString& text) { QMessageBox::information(this, QString(), text); };
}

CViewTablesContainer::ViewFactory CSciencesView::Factory(CTableCatalog& catalog, CGameParts* document) {
    return FactoryOf<CSciencesView>(catalog, document);
}

bool CSciencesView::BuildMenu(QMenu& menu) {
    if (!m_document) return false;
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_document->GameData().Registry();
    // Without a loaded turn there is nothing to act on, so no menu is built.
    if (!registry || !registry->Find(Key())) return false;
    const TableRows marked = MarkedRows();
    const auto sciences = CSciencesTable::ReadSciences(registry.Get(), Key(), LinksOf(marked));
    // CanDelete gets the marked row count as well as the sciences read, because some rows may not
    // be readable.
    const bool canDelete = CSciencesTable::CanDelete(sciences, marked.size(), Key().raceName, registry->GetOptions());
    AddCommands(menu, {{CSciencesTable::CMD_DELETE, canDelete},
                       {CSciencesTable::CMD_NEW, true},
                       {CSciencesTable::CMD_DELETE_UNUSED, true}});
    Filters().AppendManualFilterCommands(menu);
    return true;
}

void CSciencesView::RunCommand(int command) {
    if (command == CSciencesTable::CMD_DELETE) DeleteMarked();
    if (command == CSciencesTable::CMD_DELETE_UNUSED) DeleteUnused();
    if (command == CSciencesTable::CMD_NEW) NewScience();
}

// The plan's blockedText decides the path: a blocked plan is only reported, and neither the
// question nor any order follows.
std::u16string CSciencesView::Delete(const CSciencesTable::S_DELETEPLAN& plan) {
    if (plan.blockedText) {
        if (m_inform) m_inform(CStringTable::Format(plan.blockedText, plan.blockedArgs));
        return {};
    }
    // Anything but Yes posts nothing; a plan with no lines, as when every science is in use, also
    // returns empty after a Yes.
    if (AskQuestion(this, CStringTable::Format(plan.question, {QString::number(plan.count)})) != QMessageBox::Yes ||
        plan.orders.empty())
        return {};
    m_document->Orders().PostOrders(Key(), plan.orders);
    return plan.orders;
}

std::u16string CSciencesView::DeleteMarked() {
    if (!m_document) return {};
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_document->GameData().Registry();
    // ReadSciences answers a null registry or an absent turn with an empty list, so the check
    // below covers these along with no marked rows.
    const auto sciences = CSciencesTable::ReadSciences(registry.Get(), Key(), LinksOf(MarkedRows()));
    if (sciences.empty()) return {};
    return Delete(CSciencesTable::DeleteMarked(sciences));
}

std::u16string CSciencesView::DeleteUnused() {
    if (!m_document) return {};
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_document->GameData().Registry();
    if (!registry || !registry->Find(Key())) return {};
    // The whole race's sciences are read here, whatever is marked; the plan itself leaves out
    // those in use.
    return Delete(
        CSciencesTable::DeleteUnused(CSciencesTable::RaceSciences(registry.Get(), Key()), registry->GetOptions()));
}

std::u16string CSciencesView::NewScience() {
    if (!m_document) return {};
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_document->GameData().Registry();
    if (!registry || !registry->Find(Key())) return {};
    // The race's present sciences supply the names the dialog refuses.
    CScienceNew dialog(CSciencesTable::RaceSciences(registry.Get(), Key()), this);
    if (!m_runNew || !m_runNew(dialog)) return {};
    // The order line is filled only by the dialog's accept, so a runner that returns true without
    // it yields an empty line, which is not posted.
    const std::u16string order = dialog.OrderLine();
    if (!order.empty()) m_document->Orders().PostOrders(Key(), order);
    return order;
}

int CSciencesView::QueryDropTarget(QWidget* target, const QPoint& globalPos) {
    // A map is accepted only if it shows this very document, and a map of another one is refused.
    // Targets that are no map, or no map lookup at all, fall through to the base class.
    if (target && m_mapDocument)
        if (CGameParts* map = m_mapDocument(target)) return map == m_document ? DROP_ON_RELEASE : DROP_REFUSED;
    return CTableView::QueryDropTarget(target, globalPos);
}
