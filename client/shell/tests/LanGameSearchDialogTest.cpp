// The LAN game search window over a fake transport (offscreen): the checks
// with their balloon, the proxy controls, the list fed by the LAN search and
// by a typed server, OK with and without a choice, and a picture of it.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include "client/foundation/StringTable.h"
#include "client/shell/gamesearch/LanGameSearchDialog.h"
#include "client/shell/tests/LanGameSearchFakes.h"
#include "client/shell/tests/WebGameSearchFakes.h"
#include "client/widgets/tests/TestApp.h"

namespace {

using lanfakes::CFakeLanAccess;
using lanfakes::LanGame;

// The dialog of each test is a local of the test body and so is destroyed before access, which it
// was given and whose search thread it must have ended by then.
struct LanGameSearchDialogTest : ::testing::Test, WithTestApp {
    void SetUp() override {
        // 41835 is left out of this list; the test that compares that message sets a text of its
        // own.
        webfakes::SetStringsFromTable({40012, 40375, 40376, 41822, 41823, 41824, 41825, 41826,
                                       41827, 41828, 41829, 41830, 41831, 41832, 41833, 41834,
                                       41836, 41838, 41839, 41840, 41841, 41842, 41843});
    }
    CFakeLanAccess access;
};

TEST_F(LanGameSearchDialogTest, StartsWithTheDefaultsAndTheLanSearchFillsTheList) {
    CLanGameSearchDialog dialog(access);
    dialog.show();
    // No server is named for the player: the program's own personal server
    // listens on this machine, and "localhost" was easily taken for another.
    EXPECT_TRUE(dialog.ServerEdit()->text().isEmpty());
    EXPECT_EQ(dialog.ServerEdit()->placeholderText(), LoadResString(41842));
    EXPECT_EQ(dialog.PortEdit()->text(), QStringLiteral("3666"));
    // Nothing is selected yet, so there is no game for OK to take; the query button waits for a
    // server name instead.
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    EXPECT_FALSE(dialog.QueryButton()->isEnabled());
    dialog.ServerEdit()->setText(QStringLiteral("games.lan"));
    EXPECT_TRUE(dialog.QueryButton()->isEnabled());
    // The game is delivered from the fake's search thread, so the row is waited for and not
    // expected at once.
    ASSERT_TRUE(WaitUntil([&] { return dialog.GamesList()->topLevelItemCount() == 1; }));
    EXPECT_EQ(dialog.SearchText()->text(), CStringTable::Format(41843, {QStringLiteral("1")}));
    // The fake delivers the same game about every millisecond, so this wait spans many repeats
    // that must not add a row.
    QTest::qWait(30);
    EXPECT_EQ(dialog.GamesList()->topLevelItemCount(), 1) << "found again and again, listed once";
    const QTreeWidgetItem* row = dialog.GamesList()->topLevelItem(0);
    // The columns are server, name, players and total; 2 and 5 are the Races and RacesTotal that
    // LanGame fills in.
    EXPECT_EQ(row->text(0), QStringLiteral("10.0.0.7"));
    EXPECT_EQ(row->text(1), QStringLiteral("Found"));
    EXPECT_EQ(row->text(2), QStringLiteral("2"));
    EXPECT_EQ(row->text(3), QStringLiteral("5"));
    dialog.ServerEdit()->clear();
    EXPECT_FALSE(dialog.QueryButton()->isEnabled());
}

TEST_F(LanGameSearchDialogTest, ABadFieldGetsTheBalloonAndNoQuery) {
    CLanGameSearchDialog dialog(access);
    dialog.show();
    // The server stays valid in all cases, so only the port or a proxy field can be the one
    // refused.
    dialog.ServerEdit()->setText(QStringLiteral("games.lan"));
    // Each case names the edit field that must be reported through a pointer to the dialog's
    // getter, so the loop can compare widgets directly.
    const struct {
        const char* port;
        int mode;
        const char* proxyServer;
        const char* proxyPort;
        QLineEdit* (CLanGameSearchDialog::*control)() const;
    } cases[] = {
        {"0", 0, "", "", &CLanGameSearchDialog::PortEdit},
        {"3666.5", 0, "", "", &CLanGameSearchDialog::PortEdit},
        {"3666", 1, "", "1080", &CLanGameSearchDialog::ProxyServerEdit},
        {"3666", 1, "proxy", "99999", &CLanGameSearchDialog::ProxyPortEdit},
    };
    for (const auto& c : cases) {
        // One dialog serves all cases, so each round sets the port, the mode and both proxy fields
        // again, and no bad value is left from the round before.
        dialog.PortEdit()->setText(QString::fromUtf8(c.port));
        dialog.SetProxyMode(c.mode);
        dialog.ProxyServerEdit()->setText(QString::fromUtf8(c.proxyServer));
        dialog.ProxyPortEdit()->setText(QString::fromUtf8(c.proxyPort));
        dialog.OnQuery();
        EXPECT_EQ(dialog.LastFailedControl(), (dialog.*c.control)()) << c.port << " " << c.proxyServer;
        EXPECT_TRUE(dialog.QueryButton()->isEnabled());
    }
    EXPECT_TRUE(dialog.Expanded()) << "a proxy field's balloon shows the full layout";
    // QueryGames appends to asked under this mutex, so the test takes it too before reading.
    std::lock_guard lock(access.m);
    EXPECT_TRUE(access.asked.empty());
}

TEST_F(LanGameSearchDialogTest, TheProxyModeEnablesItsControls) {
    CLanGameSearchDialog dialog(access);
    const struct {
        // Each mode adds to the one before: 0 leaves all proxy fields disabled, 1 enables server
        // and port, 2 also user and password.
        int mode;
        bool server, user;
    } cases[] = {{0, false, false}, {1, true, false}, {2, true, true}};
    for (const auto& c : cases) {
        dialog.SetProxyMode(c.mode);
        EXPECT_EQ(dialog.ProxyServerEdit()->isEnabled(), c.server) << c.mode;
        EXPECT_EQ(dialog.ProxyPortEdit()->isEnabled(), c.server) << c.mode;
        EXPECT_EQ(dialog.ProxyUserEdit()->isEnabled(), c.user) << c.mode;
        EXPECT_EQ(dialog.ProxyPasswordEdit()->isEnabled(), c.user) << c.mode;
    }
}

TEST_F(LanGameSearchDialogTest, ATypedServerIsAskedAndItsGameChosenWithOk) {
    // The table is filled before the dialog exists, because the fake reads it while answering a
    // query.
    access.servers[QStringLiteral("games.lan")] = {LanGame("games.lan", 4000, "Alpha")};
    CLanGameSearchDialog dialog(access);
    dialog.show();
    // The fake looks the name up exactly, so the query finds the entry "games.lan" only if the
    // blanks are gone before it is asked.
    dialog.ServerEdit()->setText(QStringLiteral("  games.lan "));
    dialog.PortEdit()->setText(QStringLiteral("4000"));
    dialog.OnQuery();
    EXPECT_EQ(dialog.ServerEdit()->text(), QStringLiteral("games.lan")) << "the trimmed text goes back";
    // Two rows are due, in either order: "Found" from the running LAN search and "Alpha" from the
    // typed server.
    ASSERT_TRUE(WaitUntil([&] { return dialog.GamesList()->topLevelItemCount() == 2; }));
    // The rows can show up before the query has ended, so its end is waited for separately.
    ASSERT_TRUE(WaitUntil([&] { return dialog.QueryButton()->isEnabled(); }));

    // OK without a choice leaves the dialog open.
    dialog.GamesList()->clearSelection();
    // The result is Rejected from the start as well, so it is the visible window that shows OK was
    // refused.
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);

    // Column 1 holds the name. With no match, value(0) gives a null pointer instead of reading
    // past the end, and the assertion below stops the test.
    QTreeWidgetItem* alpha = dialog.GamesList()->findItems(QStringLiteral("Alpha"), Qt::MatchExactly, 1).value(0);
    ASSERT_TRUE(alpha);
    alpha->setSelected(true);
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    EXPECT_EQ(dialog.OptionsText()->text(), QStringLiteral("options of Alpha"));
    dialog.ToggleLayout();
    GrabToPng(dialog, QStringLiteral("lan_game_search"));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.ChosenGame(), QStringLiteral("Alpha"));
    // Server and port match the game's own entry, made with LanGame("games.lan", 4000, "Alpha").
    EXPECT_EQ(dialog.Settings().Server, QStringLiteral("games.lan"));
    EXPECT_EQ(dialog.Settings().Port, 4000);
    EXPECT_FALSE(access.searching) << "the LAN search ends with the dialog";
}

// While the LAN search runs the window shows it, and says so when nothing
// has answered; a typed server without games is named as such.
TEST_F(LanGameSearchDialogTest, TheSearchShowsItRunsAndSaysWhenNothingWasFound) {
    // This is a plain bool read by the search thread, so it has to be set before the dialog can
    // start the search.
    access.lanFindsNothing = true;
    // An entry with no games makes QueryGames return true with an empty list; a server without an
    // entry makes it return false, which is a different message.
    access.servers[QStringLiteral("empty.lan")] = {};
    CLanGameSearchDialog dialog(access);
    dialog.show();
    EXPECT_EQ(dialog.SearchText()->text(), LoadResString(41839));
    EXPECT_TRUE(dialog.SearchBusy()->isVisible());
    EXPECT_EQ(dialog.SearchBusy()->maximum(), 0) << "busy, with no end to show";
    // The message is due only after kNothingFoundMs, so the limit is built from that constant,
    // with 5 seconds more for a slow machine.
    ASSERT_TRUE(WaitUntil([&] { return dialog.SearchText()->text() == LoadResString(41840); },
                          CLanGameSearchDialog::kNothingFoundMs + 5000));
    EXPECT_TRUE(dialog.SearchBusy()->isVisible()) << "the search goes on";
    EXPECT_EQ(dialog.GamesList()->topLevelItemCount(), 0);

    dialog.ServerEdit()->setText(QStringLiteral("empty.lan"));
    dialog.OnQuery();
    ASSERT_TRUE(WaitUntil([&] { return dialog.QueryButton()->isEnabled(); }));
    EXPECT_EQ(dialog.StatusText()->text(),
              CStringTable::Format(41841, {QStringLiteral("empty.lan"), QStringLiteral("3666")}));
    dialog.reject();
    EXPECT_FALSE(dialog.SearchBusy()->isVisible());
}

TEST_F(LanGameSearchDialogTest, AServerThatCannotBeAskedIsNamedInTheStatusLine) {
    // A known text with both places, server and port, lets the whole line be compared. 3666 is the
    // default port, which this test leaves as it is.
    CStringTable::Set(41835, QStringLiteral("The server %s:%s could not be asked."));
    CLanGameSearchDialog dialog(access);
    // No entry in the fake's table has this name, so QueryGames returns false.
    dialog.ServerEdit()->setText(QStringLiteral("nobody"));
    dialog.OnQuery();
    ASSERT_TRUE(WaitUntil(
        [&] { return dialog.StatusText()->text() == QStringLiteral("The server nobody:3666 could not be asked."); }));
    EXPECT_TRUE(dialog.QueryButton()->isEnabled());
}

}  // namespace
