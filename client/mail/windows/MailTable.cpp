/*
 * Turns marks, menu choices, keys and drags on the message rows into commands on the mail index
 * and callbacks to the surrounding window. The folder name sits in a locked value that the fill
 * reads, so choosing a folder stores the name and requests an update, and the rows follow later.
 * Commands pass the full paths of the marked rows to a core object made for the call and request
 * another update when it reports a change. Work that must wait for the new rows is parked in
 * members and picked up once they are shown.
 */
#include "client/mail/windows/MailTable.h"

#include <QInputDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>

#include "client/document/DocumentData.h"
#include "client/document/DocumentPaths.h"
#include "client/document/DocumentRefresh.h"
#include "client/document/GameParts.h"
#include "client/foundation/StringTable.h"
#include "client/mail/MailStore.h"
#include "client/mail/windows/MailFolders.h"
#include "client/script/TableItem.h"
#include "client/widgets/BaseFrame.h"

namespace {
QString Text(int id, const char* fallback) {
    return CStringTable::Has(id) ? CStringTable::Get(id) : QString::fromUtf8(fallback);
}
// Climbs the parent chain because the mouse may be over a child widget of the tree; null when no
// ancestor is a folder tree or the target itself is null.
CMailFolders* FoldersOf(QWidget* target) {
    for (QWidget* w = target; w; w = w->parentWidget())
        if (auto* folders = dynamic_cast<CMailFolders*>(w)) return folders;
    return nullptr;
}
}  // namespace

CMailTable::CMailTable(CGameParts& document, QWidget* parent)
    : CMailTable(document, std::make_shared<CLockedValue<QString>>(), parent) {}

// The base class is built before the members and already needs the fill, so the shared folder
// value has to exist by then and comes in as a parameter. The lambda copies the pointer while the
// base is built, before the move into m_folder empties the parameter.
CMailTable::CMailTable(CGameParts& document, std::shared_ptr<CLockedValue<QString>> folder, QWidget* parent)
    : CTableView(document.TableCatalog(), CMailTableCore::kTableId,
                 CMailTableCore::FillRoutine(document.Data().GetMailIndex(), [folder] { return folder->Get(); }),
                 parent),
      m_document(document),
      m_folder(std::move(folder)) {
    CMailTableCore::InstallDefaultColumns(document.TableCatalog());
    SubscribeTo(document.Refresh());
    setObjectName(QStringLiteral("MailTable"));
    SetFrameMode(FRAME_PANE);
    SetGroupingRowShown(false);
    // The mail changes under the player's hand (a message marked read after the
    // delay, one arriving, one sent): the message he marked stays marked when
    // the rows are filled again.
    State().SetKeepsMarks(true);
    m_readTimer.setSingleShot(true);
    m_readTimer.setInterval(kReadDelayMs);
    connect(&m_readTimer, &QTimer::timeout, this, [this] { ReadTimerFired(); });
    // The text comes in as the proposal and is overwritten only on OK; a cancel returns false and
    // leaves it as it was.
    askDescription = [this](QString& text) {
        bool ok = false;
        const QString typed = QInputDialog::getText(this, QString(), QString(), QLineEdit::Normal, text, &ok);
        if (ok) text = typed;
        return ok;
    };
    askDelete = [this](int count) {
        const QString question = CStringTable::Has(CMailTableCore::kDeleteQuestion)
                                     ? CStringTable::Format(CMailTableCore::kDeleteQuestion, {QString::number(count)})
                                     : QStringLiteral("Delete %1 message(s)?").arg(count);
        return AskQuestion(this, question) == QMessageBox::Yes;
    };
}

CMailTableCore CMailTable::Core() const { return CMailTableCore(*m_document.Data().GetMailIndex(), m_folder->Get()); }

void CMailTable::SetFolder(const QString& folder) {
    if (folder.isEmpty()) return;
    // The closing slash is needed because the fill appends "index.xml" to this value and builds
    // each row's path from it and the file name. "mail/in" is stored as "mail/in/".
    m_folder->Set(folder.endsWith(u'/') ? folder : folder + u'/');
    Subscription().RequestUpdate();
}

void CMailTable::Changed() {
    Subscription().RequestUpdate();
    if (onMailChanged) onMailChanged();
}

void CMailTable::MoveMessages(const QStringList& files, const QString& folder) {
    if (files.isEmpty()) return;
    if (CMailStore(m_document.Paths().MailFolder(), *m_document.Data().GetMailIndex())
            .MoveMessagesToFolder(folder, files) > 0)
        Changed();
}

QStringList CMailTable::MarkedNames() const {
    QStringList names;
    for (const TableRow& row : const_cast<CMailTable*>(this)->State().Rows())
        if (row && row->m_selected) names << QString::fromStdU16String(row->m_appendix);
    return names;
}

void CMailTable::Quiet() {
    m_readTimer.stop();
    // Stopping alone would not do: a later UpdateStatusLine starts the timer again, and without
    // its connection that has no effect. The callbacks can be emptied because their callers test
    // them first.
    m_readTimer.disconnect(this);
    m_pendingRecipient.clear();
    m_lastCreated.clear();
    onMarkedRows = nullptr;
    onMarkedItems = nullptr;
    onPendingRecipient = nullptr;
    onCreatedShown = nullptr;
    onCommand = nullptr;
    onMailChanged = nullptr;
}

std::list<AUTO::CSmartPtr<CTableItem>> CMailTable::MarkedItems() const {
    std::list<AUTO::CSmartPtr<CTableItem>> items;
    for (const TableRow& row : const_cast<CMailTable*>(this)->State().Rows())
        if (row && row->m_selected) items.push_back(row);
    return items;
}

void CMailTable::SetPendingRecipient(const QString& race) {
    m_pendingRecipient = race;
    Subscription().RequestUpdate();
}

void CMailTable::SelectAfterRefill(const QString& path) { m_lastCreated = path; }

bool CMailTable::SelectByName(const QString& path) {
    const TableRows& rows = State().Rows();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i] && QString::fromStdU16String(rows[i]->m_appendix) == path) {
            SelectRow(int(i));
            return true;
        }
    return false;
}

void CMailTable::OnRowsShown() {
    // After the marks of the refill were put back.
    QTimer::singleShot(0, this, [this] {
        if (!m_pendingRecipient.isEmpty()) {
            // Copied and cleared before the call, so that a refill started by the callback does
            // not ask for the same recipient twice. A path waiting in m_lastCreated is left for a
            // later refill in this case.
            const QString race = m_pendingRecipient;
            m_pendingRecipient.clear();
            if (onPendingRecipient) onPendingRecipient(race);
        } else if (!m_lastCreated.isEmpty() && SelectByName(m_lastCreated)) {
            // Forgotten only when its row was found; a path that is not listed yet is tried again
            // after the next refill.
            m_lastCreated.clear();
            if (onCreatedShown) onCreatedShown();
        }
    });
}

void CMailTable::UpdateStatusLine() {
    // Each call restarts the full delay. With calls at 0 and 1500 ms the timer fires at about 3500
    // ms, not at 2000, so moving quickly through the list marks nothing as read.
    m_readTimer.stop();
    if (onMarkedRows) onMarkedRows(MarkedNames());
    if (onMarkedItems) onMarkedItems(MarkedItems());
    m_readTimer.start();
}

void CMailTable::ReadTimerFired() {
    m_readTimer.stop();
    const QStringList marked = MarkedNames();
    // SetRead answers 0 for a message that is already read, so the refill caused by the first
    // change does not lead to another one.
    if (marked.size() == 1 && Core().SetRead(marked, true) > 0) Changed();
}

void CMailTable::OnActivateRows(const TableRows&, const S_GAMEKEY&) {
    if (onMarkedRows) onMarkedRows(MarkedNames());
    if (onMarkedItems) onMarkedItems(MarkedItems());
}

void CMailTable::BuildMenu(QMenu& menu) {
    const QStringList marked = MarkedNames();
    const CMailTableCore::S_MENUSTATE state = Core().MenuState(marked);
    // Kept in a member because Execute later looks up the chosen id in it to find the template's
    // name and type.
    m_templateCommands = CMailTableCore::TemplateCommands(programTemplates, gameTemplates, marked.size() == 1);
    struct Entry {
        int command;
        const char* text;
        bool composing;
    } entries[] = {{CMailTableCore::kNewPrivate, "New private message", true},
                   {CMailTableCore::kNewWall, "New wall message", true},
                   {CMailTableCore::kPrivateReply, "Private reply", true},
                   {CMailTableCore::kWallReply, "Wall reply", true},
                   {0, nullptr, false},
                   {CMailTableCore::kSend, "Send", true},
                   {CMailTableCore::kSendAllNew, "Send all new messages", true},
                   {CMailTableCore::kCopyAsText, "Copy as mail command", true},
                   {0, nullptr, false},
                   {CMailTableCore::kMarkRead, "Mark as read", false},
                   {CMailTableCore::kMarkUnread, "Mark as unread", false},
                   {CMailTableCore::kEditDescription, "Description...", false},
                   {CMailTableCore::kDelete, "Delete", false}};
    for (const Entry& e : entries) {
        if (!e.text) {
            menu.addSeparator();
            continue;
        }
        // The composing commands belong to the window that composes and sends.
        if (e.composing && !onCommand) continue;
        QAction* action = menu.addAction(Text(e.command, e.text));
        action->setData(e.command);
        action->setEnabled(!m_folder->Get().isEmpty() && state.Enabled(e.command));
        connect(action, &QAction::triggered, this, [this, command = e.command] { Execute(command); });
    }
    if (!onCommand || m_templateCommands.empty()) return;
    QMenu* walls = menu.addMenu(QStringLiteral("Wall message from a template"));
    QMenu* replies = menu.addMenu(QStringLiteral("Reply with a template"));
    replies->setEnabled(marked.size() == 1);
    // The type starts at a value no template has, so the first entry also gets a separator; after
    // that one is added when the type changes or the names pass from the game's to the program's.
    // The map runs by id, so replies come before walls.
    bool lastCommon = true;
    int lastType = -1;
    for (const auto& [id, choice] : m_templateCommands) {
        QMenu* into = choice.type == 1 ? walls : replies;
        if (choice.common != lastCommon || choice.type != lastType) into->addSeparator();
        lastCommon = choice.common;
        lastType = choice.type;
        QAction* action = into->addAction(choice.name);
        action->setData(id);
        connect(action, &QAction::triggered, this, [this, id = id] { Execute(id); });
    }
}

void CMailTable::OnRowsContextMenu(const TableRows&, const S_GAMEKEY&, const QPoint& globalPos) {
    if (m_folder->Get().isEmpty()) return;
    QMenu menu(this);
    BuildMenu(menu);
    menu.exec(globalPos);
}

void CMailTable::Execute(int command) {
    // Read again here, since the marks may have changed while the menu was open. The same list is
    // then counted in the delete question and deleted, whatever happens to the marks during the
    // dialog.
    const QStringList marked = MarkedNames();
    if (m_folder->Get().isEmpty()) return;
    switch (command) {
        case CMailTableCore::kMarkRead:
        case CMailTableCore::kMarkUnread:
            if (Core().SetRead(marked, command == CMailTableCore::kMarkRead) > 0) Changed();
            return;
        case CMailTableCore::kEditDescription: {
            if (marked.isEmpty()) return;
            QString text = Core().DescriptionProposal(marked);
            if (!askDescription || !askDescription(text)) return;
            // Only the table is refilled here; onMailChanged is not called, unlike for read state
            // and deletion.
            if (Core().SetDescription(marked, text) > 0) Subscription().RequestUpdate();
            return;
        }
        case CMailTableCore::kDelete:
            if (marked.isEmpty() || !askDelete || !askDelete(int(marked.size()))) return;
            if (Core().Delete(marked) > 0) Changed();
            return;
        default:
            break;
    }
    if (!onCommand) return;
    const auto choice = m_templateCommands.find(command);
    // The pointer leads into m_templateCommands and is good only until the next BuildMenu replaces
    // the map; commands that are no template get null.
    onCommand(command, marked, choice == m_templateCommands.end() ? nullptr : &choice->second);
}

int CMailTable::QueryDropTarget(QWidget* target, const QPoint& globalPos) {
    CMailFolders* folders = FoldersOf(target);
    if (!folders) return CTableView::QueryDropTarget(target, globalPos);
    // The tree takes the rows at once and follows the mouse itself until the button is released.
    return folders->rect().contains(folders->mapFromGlobal(globalPos)) ? DROP_AT_ONCE : DROP_ON_RELEASE;
}

void CMailTable::DropRows(QWidget* target, const S_MARKEDROWS& rows) {
    CMailFolders* folders = FoldersOf(target);
    if (!folders) return;
    QStringList files;
    for (const S_NAMEDLINK& row : rows.rows) files << QString::fromStdU16String(row.name);
    if (!files.isEmpty()) folders->StartDrag(files);
}

void CMailTable::keyPressEvent(QKeyEvent* event) {
    CTableView::keyPressEvent(event);
    // Queued so that the key event is finished before a dialog or another window's command runs;
    // the base class has seen the key by then.
    if (event->key() == Qt::Key_Delete)
        QMetaObject::invokeMethod(
            this, [this] { Execute(CMailTableCore::kDelete); }, Qt::QueuedConnection);
    else if (event->key() == Qt::Key_Insert)
        QMetaObject::invokeMethod(
            this, [this] { Execute(CMailTableCore::kNewPrivate); }, Qt::QueuedConnection);
}
