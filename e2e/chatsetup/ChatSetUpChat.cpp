/*
 * Runs a real server host over a temporary game and works the chat settings page, the accounts
 * dialog and the chat window through their Qt widgets, mostly with simulated clicks and keys. What
 * depends on the network or on a window opening is polled with WaitUntil up to a time limit, and
 * the functions with a why parameter describe there the step that failed. Modal dialogs hold up
 * the call that opens them, so the work inside them is queued on a zero timer beforehand. A server
 * has to be entered before its account, and a game's conversation opened before text is typed or a
 * room is made from its users.
 */
#include "e2e/chatsetup/ChatSetUpChat.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <filesystem>
#include <functional>

#include "client/chat/windows/ChatFrame.h"
#include "client/chat/windows/ChatInputView.h"
#include "client/chat/windows/ChatLog.h"
#include "client/chat/windows/ChatRoomDialog.h"
#include "client/chat/windows/ChatSettingsPanel.h"
#include "client/chat/windows/ChatTree.h"
#include "client/chat/windows/ChatUsersList.h"
#include "client/chat/windows/DefaultRaceForChat.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/widgets/InputDialogs.h"
#include "client/widgets/tests/TestApp.h"
#include "platform/net/tests/RealServers.h"
#include "server/host/KorbastHost.h"
#include "server/manager/tests/ManagerTestSupport.h"

using namespace CHAT;
using namespace KORBAST_HOST;

namespace {

// The cast gives null for a null pointer and for a window of another class, so callers test the
// result before they use it.
CChatFrame* Frame(QMainWindow* chat) { return dynamic_cast<CChatFrame*>(chat); }

// The in-place editor open in a list (an editable drop-down or a line), or null.
QWidget* OpenEditor(QAbstractItemView* view) {
    // findChildren also finds nested widgets, such as the line edit inside an editable drop-down.
    // The parent test passes over those, so the drop-down itself is returned. The visibility test
    // skips an editor that is closed but not yet destroyed.
    for (QWidget* w : view->viewport()->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->parentWidget() != view->viewport()) continue;
        if (qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w)) return w;
    }
    return nullptr;
}

// Types the text into the open editor and presses Enter, as a user ends an in-place edit.
bool TypeIntoEditor(QAbstractItemView* view, const QString& text) {
    QWidget* editor = nullptr;
    // The condition also stores the editor it finds, so the pointer is set once the wait succeeds.
    if (!WaitUntil([&] { return (editor = OpenEditor(view)) != nullptr; }, 5000)) return false;
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // An editable drop-down takes any text. A fixed one needs an entry with exactly this text;
        // otherwise findText gives -1 and nothing is selected.
        if (combo->isEditable())
            combo->setCurrentText(text);
        else
            combo->setCurrentIndex(combo->findText(text));
    } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        // Typed keys go in at the cursor, so the old content is selected first and gets replaced
        // rather than extended.
        line->selectAll();
        QTest::keyClicks(line, text);
    }
    QTest::keyClick(editor, Qt::Key_Return);
    // Waits until the editor is gone, because the next edit in the same list would otherwise find
    // this one and type into it.
    return WaitUntil([&] { return OpenEditor(view) == nullptr; }, 5000);
}

bool EditCell(QTableWidget* table, int row, int column, const QString& text) {
    QTableWidgetItem* item = table->item(row, column);
    // Also covers a row of -1 from RowOf: the table has no item there, so the edit fails without
    // opening anything.
    if (!item) return false;
    table->setCurrentItem(item);
    table->editItem(item);
    return TypeIntoEditor(table, text);
}

// Finds the first row whose column 0 is exactly this name, or -1. Rows without an item in that
// column are passed over.
int RowOf(QTableWidget* table, const QString& name) {
    for (int r = 0; r < table->rowCount(); ++r)
        if (table->item(r, 0) && table->item(r, 0)->text() == name) return r;
    return -1;
}

}  // namespace

// Members are destroyed in reverse order, so the host goes before the temporary folder that holds
// its root.
struct CTestChatHost::S_PARTS {
    managertest::TempFolder folder;
    HostConfig config;
    std::unique_ptr<KorbastHost> host;
};

CTestChatHost::CTestChatHost() : m_parts(std::make_unique<S_PARTS>()) {}
// Defined here, where S_PARTS is complete, as the unique_ptr needs that to delete it. Stop also
// ends the host when a test returns early on a failed assertion.
CTestChatHost::~CTestChatHost() { Stop(); }

bool CTestChatHost::Start(std::string& why) {
    S_PARTS& p = *m_parts;
    // The game has to be on disk before the host starts over the same root folder.
    if (!managertest::SaveSmallGame(p.folder.Str() + "/root", "alpha", 2, 3)) {
        why = "the game could not be saved";
        return false;
    }
    std::filesystem::create_directories(p.folder.Path() / "root" / "Chat");
    p.config.root = p.folder.Str() + "/root";
    p.config.listen = false;
    p.config.locator = false;
    // The port is chosen here and kept in the config, which is where Port() reads it for the
    // players' settings.
    p.config.chatPort = static_cast<uint16_t>(realservers::FreePort());
    p.config.smtp.port = 1;
    p.config.smtp.timeoutMs = 500;
    p.host = std::make_unique<KorbastHost>(p.config);
    return p.host->Start(why);
}

uint16_t CTestChatHost::Port() const { return m_parts->config.chatPort; }

std::string CTestChatHost::Log() const {
    // The file is read anew on every call, so a caller can compare the log before and after an
    // action. The folder and the config outlast Stop, so the log can still be read afterwards.
    return realservers::ReadAll(std::filesystem::path(m_parts->config.root) / "korbast.log");
}

void CTestChatHost::Stop() {
    // Start may not have run or Stop may have run already; the test for null lets a test call Stop
    // and the destructor call it again.
    if (m_parts->host) m_parts->host->Stop();
    m_parts->host.reset();
}

bool EnterChatSettings(QWidget* page, const S_CHATENTRY& entry, QString& why) {
    auto* panel = page ? page->findChild<CTRNChatCfg*>() : nullptr;
    if (!panel || !panel->isVisible()) {
        why = QStringLiteral("the chat page shows no chat settings");
        return false;
    }
    // A click would switch a checked box off, so it is pressed only when unchecked. Clicking,
    // unlike setChecked, also sends the signals of a user's press.
    if (!panel->EnableBox()->isChecked()) panel->EnableBox()->click();
    if (!panel->Servers()->isEnabled()) {
        why = QStringLiteral("switching the chat on leaves the server list disabled");
        return false;
    }
    // "New server" from the list's menu opens the new row's name for typing.
    std::unique_ptr<QMenu> menu = panel->ContextMenu();
    // The action belongs to the menu, which lives to the end of this function. The menu is not
    // shown; it tells whether the command is offered, and the panel then runs it.
    QAction* add = nullptr;
    for (QAction* a : menu->actions())
        if (a->data().toInt() == CTRNChatCfg::kNewServer) add = a;
    if (!add || !add->isEnabled()) {
        why = QStringLiteral("the menu offers no new server");
        return false;
    }
    panel->Command(add->data().toInt());
    QTableWidget* servers = panel->Servers();
    if (!TypeIntoEditor(servers, entry.signature)) {
        why = QStringLiteral("the new server's name could not be typed");
        return false;
    }
    // The row is looked up by name, and again after the address is typed, so the edits do not rely
    // on the new server keeping its place in the list.
    const int row = RowOf(servers, entry.signature);
    if (row < 0 || !EditCell(servers, row, 1, entry.address) ||
        !EditCell(servers, RowOf(servers, entry.signature), 2, QString::number(entry.port))) {
        why = QStringLiteral("the server's address and port could not be typed");
        return false;
    }

    // The account comes last because its line names the server by the signature typed above.
    return AddChatAccount(page, entry, why);
}

namespace {

// Presses the page's "Accounts" and lets edit work in the accounts dialog;
// OK when it answers true (and OK is enabled), Cancel otherwise.
bool InAccountsDialog(QWidget* page, const std::function<bool(CDefaultRaceForChat&, QString&)>& edit, QString& why) {
    auto* panel = page ? page->findChild<CTRNChatCfg*>() : nullptr;
    if (!panel || !panel->isVisible()) {
        why = QStringLiteral("the chat page shows no chat settings");
        return false;
    }
    bool accepted = false;
    QString dialogWhy;
    // Queued before the button is pressed, because that click does not return until the modal
    // dialog closes. The lambda runs in the dialog's own event loop, and the locals it refers to
    // are still alive there.
    QTimer::singleShot(0, [&] {
        CDefaultRaceForChat* dialog = nullptr;
        if (!WaitUntil(
                [&] {
                    // Another modal widget fails the cast and counts as not there yet, so the wait
                    // goes on.
                    dialog = dynamic_cast<CDefaultRaceForChat*>(QApplication::activeModalWidget());
                    return dialog != nullptr;
                },
                10000)) {
            dialogWhy = QStringLiteral("no accounts dialog");
            return;
        }
        if (!edit(*dialog, dialogWhy)) {
            // The dialog has to be closed on failure too, or the click on "Accounts" would not
            // return.
            dialog->reject();
            return;
        }
        // Clicking a disabled button does nothing and would leave the dialog open, so this case is
        // reported and cancelled.
        if (!dialog->OkButton()->isEnabled()) {
            dialogWhy = QStringLiteral("OK stays disabled for complete accounts");
            dialog->reject();
            return;
        }
        accepted = true;
        dialog->OkButton()->click();
    });
    panel->AccountsButton()->click();
    if (!accepted) why = dialogWhy;
    return accepted;
}

}  // namespace

bool AddChatAccount(QWidget* page, const S_CHATENTRY& entry, QString& why) {
    return InAccountsDialog(
        page,
        [&](CDefaultRaceForChat& dialog, QString& problem) {
            dialog.RunCommand(33058);  // a new line, its server's drop-down open
            QTableWidget* list = dialog.List();
            // The new line is taken to be the last one: with three rows its index is 2.
            const int line = list->rowCount() - 1;
            // The server's editor is already open, so its text is typed directly. EditCell opens
            // the editors of the other columns itself, one after the other.
            if (!TypeIntoEditor(list, entry.signature) ||
                !EditCell(list, line, CDefaultRaceCore::ColGame, entry.game) ||
                !EditCell(list, line, CDefaultRaceCore::ColRace, entry.race) ||
                !EditCell(list, line, CDefaultRaceCore::ColPassword, entry.password)) {
                problem = QStringLiteral("the account could not be typed");
                return false;
            }
            return true;
        },
        why);
}

bool ChangeChatPassword(QWidget* page, const QString& race, const QString& password, QString& why) {
    return InAccountsDialog(
        page,
        [&](CDefaultRaceForChat& dialog, QString& problem) {
            QTableWidget* list = dialog.List();
            // The first line with this race is changed. Game and server are not compared, so of
            // two lines with the same race the upper one gets the password.
            for (int line = 0; line < list->rowCount(); ++line) {
                const QTableWidgetItem* item = list->item(line, CDefaultRaceCore::ColRace);
                if (item && item->text() == race) {
                    if (EditCell(list, line, CDefaultRaceCore::ColPassword, password)) return true;
                    problem = QStringLiteral("the password could not be typed");
                    return false;
                }
            }
            problem = QStringLiteral("the accounts list has no line of ") + race;
            return false;
        },
        why);
}

bool ChatLoggedIn(QMainWindow* chat, const std::string& signature, const std::string& game, const std::string& race) {
    CChatFrame* frame = Frame(chat);
    // FindClient takes the race first, unlike this function. All three are strings, so a mixed-up
    // order would compile and simply find no client.
    return frame && frame->Core().FindClient(race, signature, game) != nullptr;
}

bool ChatSays(QMainWindow* chat, const std::string& signature, const std::string& game, const QString& text) {
    QString why;
    // The game is opened each time, so the text goes to its conversation even if a room was shown
    // before. The reason for a failure stays in here; the caller gets just false.
    return ChatOpensGame(chat, QString::fromStdString(signature), QString::fromStdString(game), why) &&
           ChatTypes(chat, text, why);
}

QString ChatConversation(QMainWindow* chat) {
    CChatFrame* frame = Frame(chat);
    return frame ? frame->Log()->toPlainText() : QString();
}

QString ChatStatus(QMainWindow* chat) {
    CChatFrame* frame = Frame(chat);
    return frame ? frame->StatusText() : QString();
}

void StoreChatHistory(const QString& folder, const std::string& signature, const std::string& game, int64_t time) {
    // A storage of its own writes the history straight to the folder, so this works before the
    // program starts. The base folder has to be set before the messages are stored.
    CChatStorage storage;
    storage.SetBaseFolder(folder);
    S_MESSAGES_PARAM p;
    p.Signature = signature;
    p.Messages.push_back(S_CHAT_MESSAGE_ITEM{time, "", "race1", "an old text"});
    storage.StoreMessages(signature, game, p);
}

void RememberChatIdentity(QMainWindow* chat, const std::string& signature, const std::string& game,
                          const std::string& race) {
    // Identities() gives read access, so the cast is what lets the entry be written into the
    // core's own map. An earlier identity for the same key is replaced. ChatIdentityRemembered has
    // to build the same key, -1 included, to find it.
    if (CChatFrame* frame = Frame(chat))
        const_cast<CHAT_IDENTITIES&>(frame->Core().Identities())[S_CHAT_CHANNEL_KEY(-1, signature, game)] =
            S_CHAT_IDENTITY{signature, game, race};
}

bool ChatIdentityRemembered(QMainWindow* chat, const std::string& signature, const std::string& game) {
    CChatFrame* frame = Frame(chat);
    // count looks without inserting, so asking does not itself create an identity. The remembered
    // race is not compared.
    return frame && frame->Core().Identities().count(S_CHAT_CHANNEL_KEY(-1, signature, game)) != 0;
}

bool ChatOpensGame(QMainWindow* chat, const QString& signature, const QString& game, QString& why) {
    CChatFrame* frame = Frame(chat);
    if (!frame) return false;
    CChatTree* tree = frame->Tree();
    QTreeWidgetItem* item = nullptr;
    const bool listed = WaitUntil(
        [&] {
            // Servers are the top level and games their children. Both names have to match, so a
            // game of the same name under another server is passed over. The search is repeated
            // because the tree may fill while the wait runs.
            for (int i = 0; i < tree->topLevelItemCount() && !item; ++i) {
                QTreeWidgetItem* server = tree->topLevelItem(i);
                if (server->text(0) != signature) continue;
                for (int j = 0; j < server->childCount() && !item; ++j)
                    if (server->child(j)->text(0) == game) item = server->child(j);
            }
            return item != nullptr;
        },
        30000);
    if (!listed) {
        why = QStringLiteral("the rooms tree never lists the game %1 of %2").arg(game, signature);
        return false;
    }
    // An item under a collapsed parent or scrolled out of view has no place in the viewport to
    // click, so it is brought into view first.
    tree->expandItem(item->parent());
    tree->scrollToItem(item);
    // The item's rectangle is in viewport coordinates, and the viewport is the widget that
    // receives a view's mouse events.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    if (tree->currentItem() != item) {
        why = QStringLiteral("a click on the game's item did not choose it");
        return false;
    }
    if (!WaitUntil([&] { return frame->Input()->Area()->Input()->isEnabled(); }, 30000)) {
        why = QStringLiteral("the game's conversation takes no text");
        return false;
    }
    return true;
}

bool ChatMakesRoom(QMainWindow* chat, const QString& partner, const QString& title, QString& why) {
    CChatFrame* frame = Frame(chat);
    if (!frame) return false;
    CChatUsersList* users = frame->Users();
    // Matches part of a line, so the name may stand among other text. The partner has to be listed
    // before the selection below, or the room would be made without them.
    if (!WaitUntil([&] { return !users->findItems(partner, Qt::MatchContains).isEmpty(); }, 30000)) {
        // In the message, -1 participants means the current key has no channel, unlike 0, which is
        // a channel with nobody in it.
        const S_CHAT_CHANNEL* channel = frame->Core().Channel(frame->Core().CurrentKey());
        why = QStringLiteral("the users list never shows %1 (%2 lines; the conversation of %3 has %4 participants)")
                  .arg(partner)
                  .arg(users->count())
                  .arg(QString::fromStdString(frame->Core().CurrentKey().Game))
                  .arg(channel ? int(channel->Participants.size()) : -1);
        return false;
    }
    // A click on the first line, a shift-click on the last.
    QTest::mouseClick(users->viewport(), Qt::LeftButton, {}, users->visualItemRect(users->item(0)).center());
    // The shift-click extends the selection from the first line to this one: with five lines,
    // indices 0 to 4. With a single line both clicks hit the same item.
    QListWidgetItem* last = users->item(users->count() - 1);
    QTest::mouseClick(users->viewport(), Qt::LeftButton, Qt::ShiftModifier, users->visualItemRect(last).center());
    // The list's menu, "new room", and the room's title in the dialog that asks for it.
    const QPoint at = users->visualItemRect(last).center();
    // The event carries the same point twice, in viewport and in screen coordinates. The list has
    // to return from handling it with its menu still open, since the code below works on that
    // popup.
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, users->viewport()->mapToGlobal(at));
    QApplication::sendEvent(users->viewport(), &click);
    QMenu* menu = nullptr;
    if (!WaitUntil(
            [&] {
                menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                return menu != nullptr;
            },
            5000)) {
        why = QStringLiteral("the users list shows no menu");
        return false;
    }
    QAction* newRoom = nullptr;
    for (QAction* a : menu->actions())
        if (a->data().toInt() == CHAT_CMD_NEW_ROOM) newRoom = a;
    if (!newRoom || !newRoom->isEnabled()) {
        // The popup would otherwise stay open and hold the input of later steps.
        menu->close();
        why = QStringLiteral("the menu offers no new room for %1 selected lines").arg(users->SelectedLines().size());
        return false;
    }
    bool typed = false;
    // Queued before the menu entry is chosen, because the title's dialog is modal and may hold up
    // that key press until it is answered.
    QTimer::singleShot(0, [&] {
        CStringInput* input = nullptr;
        if (!WaitUntil(
                [&] {
                    input = dynamic_cast<CStringInput*>(QApplication::activeModalWidget());
                    return input != nullptr;
                },
                10000))
            return;
        QTest::keyClicks(input->Edit(), title);
        typed = true;
        QTest::keyClick(input->Edit(), Qt::Key_Return);
    });
    menu->setActiveAction(newRoom);
    QTest::keyClick(menu, Qt::Key_Return);
    // This limit of 15 seconds outlasts the 10 seconds the queued step waits for its dialog, so
    // that step gives up first.
    if (!WaitUntil([&] { return typed; }, 15000)) {
        why = QStringLiteral("no dialog asked for the room's title");
        return false;
    }
    // Any current room ends this wait; the title is not compared here. A caller that needs it asks
    // ChatCurrentRoom.
    if (!WaitUntil([&] { return frame->Core().CurrentRoom() != -1; }, 30000)) {
        why = QStringLiteral("the new room did not open");
        return false;
    }
    return true;
}

bool ChatEntersRoom(QMainWindow* chat, const QString& title, QString& why) {
    CChatFrame* frame = Frame(chat);
    if (!frame) return false;
    CChatRoomBar* bar = frame->RoomBar();
    if (!bar->isVisible()) {
        // The toolbar's rooms button.
        QToolButton* button = nullptr;
        // The button is found through its action's text, loaded from the string table like the
        // program's own, so the search does not depend on the language.
        for (QToolBar* toolbar : frame->findChildren<QToolBar*>())
            for (QAction* a : toolbar->actions())
                if (a->text() == LoadResString(STRID::ChatRooms))
                    button = qobject_cast<QToolButton*>(toolbar->widgetForAction(a));
        if (!button) {
            why = QStringLiteral("the chat window has no rooms button");
            return false;
        }
        QTest::mouseClick(button, Qt::LeftButton);
    }
    if (!WaitUntil([&] { return bar->isVisible(); }, 5000)) {
        why = QStringLiteral("the room bar does not show");
        return false;
    }
    QTreeWidget* list = bar->Dialog()->List();
    QTreeWidgetItem* room = nullptr;
    if (!WaitUntil(
            [&] {
                const auto found = list->findItems(title, Qt::MatchExactly, 0);
                // Looked up anew on every poll, so the item comes from the list as it is now and
                // not from rows since replaced.
                room = found.isEmpty() ? nullptr : found.front();
                return room != nullptr;
            },
            60000)) {
        why = QStringLiteral("the room bar never lists the room \"%1\" (%2 rows)")
                  .arg(title)
                  .arg(list->topLevelItemCount());
        return false;
    }
    const QPoint at = list->visualItemRect(room).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    // Waits for the title and not just for some room, so a room that was open before does not pass
    // for this one.
    if (!WaitUntil([&] { return ChatCurrentRoom(chat) == title; }, 30000)) {
        why = QStringLiteral("a double click on the room did not open it");
        return false;
    }
    return true;
}

bool ChatTypes(QMainWindow* chat, const QString& text, QString& why) {
    CChatFrame* frame = Frame(chat);
    if (!frame) return false;
    CChatRichEditCtrl* input = frame->Input()->Area()->Input();
    // The input is disabled while no conversation takes text, and keys sent then would be lost.
    if (!WaitUntil([&] { return input->isEnabled(); }, 30000)) {
        why = QStringLiteral("the input takes no text");
        return false;
    }
    input->setFocus();
    QTest::keyClicks(input, text);
    QTest::keyClick(input, Qt::Key_Return);
    // True means the keys were sent, not that the message arrived. Callers watch ChatConversation
    // for that.
    return true;
}

QString ChatCurrentRoom(QMainWindow* chat) {
    CChatFrame* frame = Frame(chat);
    // -1 stands for no room, as while a game's conversation is shown.
    if (!frame || frame->Core().CurrentRoom() == -1) return {};
    // The current room is known by number, so its subject is looked up among the rooms. If the
    // number is not among them the answer is empty as well, and a caller that polls simply goes on
    // waiting.
    for (const auto& [key, room] : frame->Core().Rooms())
        if (room.Number == frame->Core().CurrentRoom()) return QString::fromStdU16String(room.Subject);
    return {};
}
