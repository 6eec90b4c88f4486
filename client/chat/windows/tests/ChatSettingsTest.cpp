/*
 * Checks the chat settings at two levels: the core, which edits server, account and superuser
 * records through pointers, and the panel, which shows those records and writes changes straight
 * back. The core tests call it directly and then look at the records; the panel tests work the
 * widgets and look at the same records and at the emitted signals. Servers are tied to accounts
 * and superusers by name alone, so much here concerns finding free names and carrying a new name
 * through the maps.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>

#include "client/chat/ChatSettingsCore.h"
#include "client/chat/windows/ChatSettingsPanel.h"
#include "client/chat/windows/tests/ChatTestApp.h"
#include "client/widgets/tests/TestApp.h"
#include "platform/Profile.h"

using namespace CHAT;

namespace {

S_CHAT_SERVER Server(const std::string& name, const std::string& address = "", uint32_t port = 3668) {
    S_CHAT_SERVER s;
    s.Signature = name;
    s.Server = address;
    s.Port = port;
    return s;
}

// Returns a sorted copy, so comparisons do not depend on the order in the record.
std::vector<std::string> Names(const S_TRANSPORT_CHAT& chat) {
    std::vector<std::string> out;
    for (const S_CHAT_SERVER& s : chat.Servers) out.push_back(s.Signature);
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(ChatSettingsCore, NameCounterSteps) {
    struct Case {
        const char* text;
        const char* first;
        const char* second;
    } cases[] = {{"Server.1", "Server.2", "Server.3"}, {"Main", "Main1", "Main2"}, {"17", "18", "19"}, {"", "1", "2"}};
    for (const Case& c : cases) {
        CServerNameCounter counter(c.text);
        EXPECT_EQ(counter.Candidate(), c.first) << c.text;
        counter.Step();
        EXPECT_EQ(counter.Candidate(), c.second) << c.text;
    }
}

TEST(ChatSettingsCore, NewCloneRemoveAndPorts) {
    S_TRANSPORT_CHAT chat;
    S_CHAT_SUPERUSERS su;
    // The gap between 1 and 3 is deliberate: the new server must take the free 2. Cloning Server.2
    // then skips the taken 3 and gives 4, and cloning Server.1 skips 2, 3 and 4 and gives 5.
    chat.Servers = {Server("Server.1", "a", 1), Server("Server.3", "b", 2)};
    CChatSettingsCore core(&chat, &su);
    EXPECT_EQ(core.NewServer(), "Server.2");
    EXPECT_EQ(core.Find("Server.2")->Port, 3668u);
    EXPECT_EQ(core.Clone({"Server.2"}), std::vector<std::string>{"Server.4"});
    EXPECT_EQ(core.Clone({"Server.1"}), std::vector<std::string>{"Server.5"}) << "the next free name";
    EXPECT_EQ(core.Find("Server.5")->Server, "a");
    // The return value is the port as it was stored: reading stops at the first character that is
    // no digit, so "4000x" gives 4000. A caller can put this text back into the cell.
    EXPECT_EQ(core.SetPort({"Server.1", "Server.3"}, "4000x"), "4000");
    EXPECT_EQ(core.Find("Server.3")->Port, 4000u);
    EXPECT_EQ(core.SetPort({"Server.1"}, "abc"), "0") << "letters make the port 0";
    core.SetAddress({"Server.1"}, "chat.example");
    EXPECT_EQ(core.Find("Server.1")->Server, "chat.example");
    // The record stays in order through adding and cloning, even though the new names fall between
    // and after the existing ones.
    EXPECT_TRUE(std::is_sorted(chat.Servers.begin(), chat.Servers.end()));
    core.Remove({"Server.4", "Server.5"});
    EXPECT_EQ(Names(chat), (std::vector<std::string>{"Server.1", "Server.2", "Server.3"}));

    // The flag is changed in the record behind the core's back; Enabled reads it from there and so
    // needs no notice.
    chat.EnableChatSystem = 0;
    EXPECT_FALSE(core.Enabled().servers);
    core.SetEnabled(true);
    EXPECT_TRUE(core.Enabled().servers);
    // The days need both the chat system and the kept history, so switching on the first is not
    // enough.
    EXPECT_FALSE(core.Enabled().days);
    core.SetKeepHistory(true);
    EXPECT_TRUE(core.Enabled().days);
}

TEST(ChatSettingsCore, RenamingCarriesAccountsAndSuperusers) {
    S_TRANSPORT_CHAT chat;
    S_CHAT_SUPERUSERS su;
    chat.Servers = {Server("A"), Server("B"), Server("C")};
    S_CHAT_ACCOUNT account;
    account.Signature = "A";
    account.Race = "Orcs";
    account.Game = "gal";
    chat.Accounts["A"].push_back(account);
    // The server name is stored twice, as the map key and inside the entry, and a rename has to
    // change both.
    su.Users["A"].push_back(S_CHAT_RACE_BASE("A", "root", "pw"));
    CChatSettingsCore core(&chat, &su);

    // An empty result means the rename was refused; the caller must not take it for the new name.
    EXPECT_TRUE(core.Rename({"A"}, "B").empty()) << "another server has the name";
    EXPECT_EQ(Names(chat), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(core.Rename({"A"}, "Home"), std::vector<std::string>{"Home"});
    ASSERT_TRUE(chat.Accounts.count("Home"));
    EXPECT_FALSE(chat.Accounts.count("A"));
    EXPECT_EQ(chat.Accounts["Home"].front().Signature, "Home") << "the accounts speak for the new name";
    EXPECT_EQ(su.Users["Home"].front().Race, "root");

    // Several servers given one name are numbered in the order they are passed, so Home becomes
    // Main3 and its accounts must move to that key.
    EXPECT_EQ(core.Rename({"B", "C", "Home"}, "Main"), (std::vector<std::string>{"Main1", "Main2", "Main3"}));
    EXPECT_TRUE(chat.Accounts.count("Main3"));

    // Removing every server keeps the accounts; a server given the name again finds them.
    core.RemoveAll();
    EXPECT_TRUE(chat.Servers.empty());
    EXPECT_TRUE(chat.Accounts.count("Main3"));
}

TEST(ChatSettingsCore, UnknownServersOfAccountsAndSuperusers) {
    struct Case {
        const char* name;
        // The last list is what must be reported: names used by accounts or superusers that no
        // server bears.
        std::vector<std::string> servers, accounts, superusers, unknown;
    } cases[] = {
        {"all known", {"home", "work"}, {"home"}, {"work"}, {}},
        {"nothing stored", {}, {}, {}, {}},
        {"an account's server is gone", {"home"}, {"home", "old"}, {}, {"old"}},
        {"a superuser's server is gone", {"home"}, {}, {"gone"}, {"gone"}},
        {"both, named once, ordered", {"b"}, {"z", "a"}, {"z", "m"}, {"a", "m", "z"}},
        {"names match exactly", {"Home"}, {"home"}, {}, {"home"}},
    };
    for (const Case& c : cases) {
        S_TRANSPORT_CHAT chat;
        S_CHAT_SUPERUSERS users;
        for (const std::string& s : c.servers) chat.Servers.push_back(Server(s, "127.0.0.1"));
        for (const std::string& a : c.accounts) chat.Accounts[a].push_back(S_CHAT_ACCOUNT{});
        for (const std::string& u : c.superusers) users.Users[u].push_back(S_CHAT_RACE_BASE(u, "boss", "pw"));
        // The set explains the fifth case: "z" is used by an account and a superuser but comes out
        // once, and the names come out sorted.
        const std::set<std::string> unknown = UnknownChatServers(chat, users);
        EXPECT_EQ(std::vector<std::string>(unknown.begin(), unknown.end()), c.unknown) << c.name;
    }
}

TEST(ChatSettingsPanel, ChangesGoStraightIntoTheRecords) {
    chatpanetest::App();
    S_TRANSPORT_CHAT chat;
    S_CHAT_SUPERUSERS su;
    chat.EnableChatSystem = 1;
    chat.HistoryLimit = 30;
    chat.Servers = {Server("Server.1", "127.0.0.1", 3668)};
    CTRNChatCfg panel;
    int modified = 0, accounts = 0;
    // The signals are connected before Create so that any sent while the panel is being filled
    // would be counted.
    QObject::connect(&panel, &CTRNChatCfg::configModified, [&] { ++modified; });
    QObject::connect(&panel, &CTRNChatCfg::chatAccounts, [&] { ++accounts; });
    ASSERT_TRUE(panel.Create(nullptr, &chat, &su));
    EXPECT_EQ(modified, 0) << "filling the panel changes nothing";
    EXPECT_EQ(panel.DaysBox()->value(), 30);
    // The limit of 30 is shown although the history flag is not set; until it is, the box cannot
    // be edited.
    EXPECT_FALSE(panel.DaysBox()->isEnabled());
    ASSERT_EQ(panel.Servers()->rowCount(), 1);

    panel.KeepHistoryBox()->setChecked(true);
    EXPECT_EQ(chat.UseChatHistoryLimit, 1);
    EXPECT_TRUE(panel.DaysBox()->isEnabled());
    panel.DaysBox()->setValue(45);
    EXPECT_EQ(chat.HistoryLimit, 45);

    // Without a selection only "New server" is offered.
    std::unique_ptr<QMenu> menu = panel.ContextMenu();
    // Separators are left out, so the positions in the vector are those of the commands alone.
    std::vector<bool> enabled;
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) enabled.push_back(a->isEnabled());
    // With no row selected the first and the last of the four commands are enabled.
    EXPECT_EQ(enabled, (std::vector<bool>{true, false, false, true}));

    panel.Command(CTRNChatCfg::kNewServer);
    ASSERT_EQ(chat.Servers.size(), 2u);
    EXPECT_EQ(panel.Servers()->rowCount(), 2);
    // The new row is selected: editing its port writes the record.
    panel.Servers()->item(1, 2)->setText(QStringLiteral("4100"));
    // A second core over the same records is enough for the lookup, since the data lives in the
    // records and not in the core.
    ASSERT_NE(CChatSettingsCore(&chat, &su).Find("Server.2"), nullptr);
    EXPECT_EQ(CChatSettingsCore(&chat, &su).Find("Server.2")->Port, 4100u);
    panel.Servers()->item(1, 0)->setText(QStringLiteral("Server.1"));
    EXPECT_NE(CChatSettingsCore(&chat, &su).Find("Server.2"), nullptr) << "a taken name changes nothing";
    // After the refused name the cell must go back to the name in the record, or the list would
    // show a server that does not exist.
    EXPECT_EQ(panel.Servers()->item(1, 0)->text(), QStringLiteral("Server.2"));

    panel.EnableBox()->setChecked(false);
    EXPECT_EQ(chat.EnableChatSystem, 0);
    EXPECT_FALSE(panel.Servers()->isEnabled());
    // The accounts can still be opened while the chat system is off; the server list cannot be
    // used then.
    panel.AccountsButton()->click();
    EXPECT_EQ(accounts, 1);
    EXPECT_TRUE(accounts == 1 && panel.AccountsButton()->isEnabled());

    panel.Command(CTRNChatCfg::kRemoveAll);
    EXPECT_TRUE(chat.Servers.empty());
    // Six changes were made: keeping the history, the days, the new server, its port, the enable
    // box and the removal. The bound is a lower one because a single change may be signalled more
    // than once.
    EXPECT_GE(modified, 6);
}

// Shown for the first time, the servers' columns hold their headers and
// texts whole, whatever their share of the list would be; widths the user
// left in the profile are kept.
TEST(ChatSettingsPanel, ColumnsFitTheirHeadersAndTextsAtFirstShowing) {
    chatpanetest::App();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    S_TRANSPORT_CHAT chat;
    S_CHAT_SUPERUSERS su;
    chat.EnableChatSystem = 1;
    chat.Servers = {Server("The alliance's own chat server", "chat.far-away-galaxy.example.org", 36680)};
    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "widths stored" : "no widths stored");
        // The two runs use separate files, profile0.ini and profile1.ini, so widths left by the
        // first cannot turn up in the second.
        auto profile = CProfile::FromFile(dir.filePath(QStringLiteral("profile%1.ini").arg(stored)));
        // The width has to be in the profile before Create, which is where the panel receives the
        // profile.
        if (stored)
            profile->WriteInt(QStringLiteral("Dialog\\%1").arg(int(CTRNChatCfg::kDialogId)), QStringLiteral("Server"),
                              33);
        CTRNChatCfg panel;
        ASSERT_TRUE(panel.Create(nullptr, &chat, &su, profile.get()));
        // The panel is kept narrow so that the long name and address do not fit into an even share
        // of the list.
        panel.resize(360, 260);
        panel.show();
        // The showing has to be worked through first, or the columns would be measured before
        // their first layout.
        QApplication::processEvents();
        QTableWidget* list = panel.Servers();
        // The text is measured in the list's own font; the column also needs room for margins, so
        // the text width is a lower bound.
        const QFontMetrics metrics(list->font());
        EXPECT_GE(list->columnWidth(0), metrics.horizontalAdvance(list->item(0, 0)->text()));
        if (stored) {
            // 33 is far too narrow for the address, so finding it unchanged proves that the
            // fitting left the stored width alone.
            EXPECT_EQ(list->columnWidth(1), 33);
        } else {
            EXPECT_GE(list->columnWidth(1), metrics.horizontalAdvance(list->item(0, 1)->text()));
        }
        EXPECT_GE(list->columnWidth(2), list->horizontalHeader()->sectionSizeHint(2));
        if (!stored) GrabToPng(panel, QStringLiteral("chat_settings_panel_first_showing"));
    }
}
