// The options dialog's chat page with the chat settings panel in it, as the
// program hosts it: the panel edits the chat part of the default settings
// and the superusers in the dialog's record, edits on the transport page and
// on the chat page keep each other's changes, and "Accounts" opens the chat
// accounts dialog, which fills an account from the open games.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include "client/foundation/StringTable.h"
#include "client/program/OptionsChatPanel.h"
#include "client/program/OptionsTransportPanel.h"
#include "client/shell/options/OptionsDialog.h"
#include "client/shell/options/OptionsPages.h"
#include "client/widgets/tests/TestApp.h"
#include "e2e/options/TransportRecordsForTests.h"

using namespace TESTRECORDS;

namespace {

// The object name under which the transport page's edit field for the SMTP server is found.
const QString kSmtpServer = QStringLiteral("ctl3024");

// Registers the two panel factories that the options dialog builds its transport and chat pages
// with, and prepares a record for it to edit. A test opens the dialog on that record, works the
// widgets of the pages and reads the result from the dialog's Config(). What OK hands over is
// collected in applied.
class ChatPanelPageTest : public ::testing::Test, public WithTestApp {
protected:
    void SetUp() override {
        // The tests find check boxes and buttons by their English captions, so the string table
        // has to be loaded before a dialog is made.
        ASSERT_TRUE(CStringTable::Load(QStringLiteral(ZELK_SOURCE_DIR "/loc/ZELK_eng.xml")));
        SetOptionsTransportPanelFactory(&transportPanels);
        SetOptionsChatPanelFactory(&chatPanels);
        SDefaults mail;
        mail.transferMode = 2;
        mail.smtpServer = QStringLiteral("smtp.example.org");
        mail.pop3Server = QStringLiteral("pop.example.org");
        SChat chat;
        // A server is written as its name, then address and port; an account as server name, game,
        // race and password. The tables in the dialogs show these parts as separate columns.
        chat.servers = {"home 127.0.0.1:3668"};
        chat.accounts = {"home other Elves typed"};
        // Mail and chat settings share this one record, so a page that wrote back its own old copy
        // of it would undo the other page's edit. The superusers have a field to themselves.
        record.TransportDefaults = DefaultsWithChat(mail, chat);
        record.ChatSuperusers = Superusers({{"home", {"boss"}}});
    }
    void TearDown() override {
        // The factories are members of the fixture and were registered by address, so the
        // registration must end before they are destroyed.
        SetOptionsChatPanelFactory(nullptr);
        SetOptionsTransportPanelFactory(nullptr);
    }

    // Selects the tile, as a user would, and then returns its page. Calling it again for a page
    // already made switches back to it, and pointers to its widgets stay usable, which the first
    // test relies on.
    QWidget* Page(COptions& dialog, const char* path) {
        const int tile = FindOptionsTile(dialog.Tiles(), QString::fromLatin1(path));
        dialog.SelectTile(tile);
        return dialog.Page(tile);
    }
    // The text must match in full; without a match the result is null, which the tests check
    // before use.
    static QCheckBox* Check(QWidget* page, const QString& text) {
        for (QCheckBox* box : page->findChildren<QCheckBox*>())
            if (box->text() == text) return box;
        return nullptr;
    }
    static QPushButton* Button(QWidget* page, const QString& text) {
        for (QPushButton* button : page->findChildren<QPushButton*>())
            if (button->text() == text) return button;
        return nullptr;
    }

    CTransportPanelFactory transportPanels;
    // One open game with one race, one with two.
    CChatPanelFactory chatPanels{[] {
        // Maps a game's name to its races, each paired with its password. With a single race, as
        // in "galaxy", an account can be filled without asking which one is meant.
        std::map<QString, std::vector<std::pair<std::string, std::string>>> games;
        games[QStringLiteral("galaxy")] = {{"Zorgons", "zpw"}};
        games[QStringLiteral("duo")] = {{"Elves", "epw"}, {"Dwarves", "dpw"}};
        return games;
    }};
    S_CONFIGURATION record;
    std::vector<S_CONFIGURATION> applied;
    COptions::ApplyFn Recorder() {
        // Keeps a copy of each applied record, so the number of entries also tells how often the
        // dialog applied.
        return [this](S_CONFIGURATION& r) { applied.push_back(r); };
    }
};

}  // namespace

TEST_F(ChatPanelPageTest, TheChatPageAndTheTransportPageKeepEachOthersChanges) {
    COptions dialog(record, Recorder());
    dialog.resize(900, 560);
    dialog.show();
    QWidget* chatPage = Page(dialog, "Transport\\Chat");
    ASSERT_NE(chatPage, nullptr);
    QCheckBox* enable = Check(chatPage, QStringLiteral("Enable chat subsystem"));
    auto* servers = chatPage->findChild<QTableWidget*>();
    ASSERT_TRUE(enable && servers);
    EXPECT_FALSE(enable->isChecked());
    ASSERT_EQ(servers->rowCount(), 1);
    EXPECT_EQ(servers->item(0, 0)->text(), QStringLiteral("home"));

    // The transport page was made from the settings before the chat page's change ...
    QWidget* transportPage = Page(dialog, "Transport");
    // Back to the chat page while the transport page stays alive, holding the settings as they
    // were before the edits that follow.
    Page(dialog, "Transport\\Chat");
    enable->click();
    servers->selectRow(0);
    // Column 1 is the address alone: the name "home" and the port 3668 must survive, giving "home
    // chat.example.org:3668", and the account must stay as it was.
    servers->item(0, 1)->setText(QStringLiteral("chat.example.org"));
    EXPECT_EQ(ReadChat(dialog.Config().TransportDefaults),
              (SChat{true, {"home chat.example.org:3668"}, {"home other Elves typed"}}));
    // The button may be enabled a little after the edit, so the test lets events run until it is.
    ASSERT_TRUE(WaitUntil([&] { return dialog.ApplyEnabled(); }));

    // ... and its edit keeps the chat page's settings.
    Page(dialog, "Transport");
    auto* smtp = transportPage->findChild<QLineEdit*>(kSmtpServer);
    ASSERT_NE(smtp, nullptr);
    smtp->setText(QStringLiteral("relay.example.org"));
    EXPECT_EQ(ReadDefaults(dialog.Config().TransportDefaults).smtpServer, QStringLiteral("relay.example.org"));
    EXPECT_TRUE(ReadChat(dialog.Config().TransportDefaults).enabled) << "the chat page's change stays";
    EXPECT_EQ(ReadChat(dialog.Config().TransportDefaults).servers,
              std::vector<std::string>{"home chat.example.org:3668"});

    // A later chat change keeps the transport page's edit.
    Page(dialog, "Transport\\Chat");
    servers->selectRow(0);
    // Column 2 is the port, so the entry becomes "home chat.example.org:4000" and keeps the
    // address set before.
    servers->item(0, 2)->setText(QStringLiteral("4000"));
    EXPECT_EQ(ReadDefaults(dialog.Config().TransportDefaults).smtpServer, QStringLiteral("relay.example.org"));
    GrabToPng(dialog, QStringLiteral("options_transport_chat"));

    // OK applies the record once and so fills applied with the combined edits of both pages.
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(ReadChat(applied[0].TransportDefaults).servers, std::vector<std::string>{"home chat.example.org:4000"});
    EXPECT_EQ(ReadSuperusers(applied[0].ChatSuperusers), (SSuperusers{{"home", {"boss"}}}));
}

TEST_F(ChatPanelPageTest, AccountsOpensTheAccountsDialogWhichFillsARaceFromTheOpenGames) {
    COptions dialog(record, Recorder());
    dialog.show();
    QWidget* chatPage = Page(dialog, "Transport\\Chat");
    QPushButton* accounts = Button(chatPage, QStringLiteral("Accounts"));
    ASSERT_NE(accounts, nullptr);

    // The account's game is changed to an open game with one known race: race and password are filled.
    std::vector<std::vector<QString>> shown;
    bool seen = false;
    // Queued before the click, because the click does not return until the accounts dialog is
    // closed; this function runs from that dialog's event loop.
    QTimer::singleShot(0, [&] {
        QDialog* accountsDialog = nullptr;
        // The assignment inside the condition keeps the dialog once it shows. If none does within
        // 10 seconds, seen stays false and the assertion after the click reports it.
        if (!WaitUntil([&] { return (accountsDialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())); },
                       10000))
            return;
        seen = true;
        auto* list = accountsDialog->findChild<QTableWidget*>();
        // The rows are copied out here since the table is gone by the time they are compared; a
        // missing table simply leaves shown empty.
        for (int r = 0; list && r < list->rowCount(); ++r)
            shown.push_back({list->item(r, 0)->text(), list->item(r, 1)->text(), list->item(r, 2)->text()});
        // Column 1 of the first row is the account's game. Changing it to "galaxy" triggers the
        // filling of the race and the password.
        if (list && list->rowCount() >= 1) list->item(0, 1)->setText(QStringLiteral("galaxy"));
        GrabToPng(*accountsDialog, QStringLiteral("options_chat_accounts"));
        accountsDialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    accounts->click();
    ASSERT_TRUE(seen) << "no accounts dialog";
    // A superuser belongs to no single game, so its row has "<-->" in the game column and the
    // superuser's name in the race column.
    EXPECT_EQ(shown, (std::vector<std::vector<QString>>{
                         {QStringLiteral("home"), QStringLiteral("other"), QStringLiteral("Elves")},
                         {QStringLiteral("home"), QStringLiteral("<-->"), QStringLiteral("boss")}}))
        << "the race accounts, then the superusers";
    // "home other Elves typed" has become "home galaxy Zorgons zpw": the server name stays, while
    // the race and even the typed password are replaced.
    EXPECT_EQ(ReadChat(dialog.Config().TransportDefaults).accounts, std::vector<std::string>{"home galaxy Zorgons zpw"})
        << "the game's one known race and its password";
    // The superuser was shown in the same table and must come back to its own field unchanged, not
    // among the accounts.
    EXPECT_EQ(ReadSuperusers(dialog.Config().ChatSuperusers), (SSuperusers{{"home", {"boss"}}}));
    ASSERT_TRUE(WaitUntil([&] { return dialog.ApplyEnabled(); }));
}

TEST_F(ChatPanelPageTest, WithoutTheTransportThePageSaysItCannotEdit) {
    // The panel factories are still registered, so it is the empty record alone that makes the
    // page show its notice in place of the tables.
    record.TransportDefaults.clear();
    COptions dialog(record, Recorder());
    dialog.show();
    QWidget* page = Page(dialog, "Transport\\Chat");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->findChild<QTableWidget*>(), nullptr);
    EXPECT_NE(page->findChild<QWidget*>(QStringLiteral("transportNotAvailable")), nullptr);
}
