// The web game search window over a fake set of access points (offscreen):
// the rows and their icons after the first search, the account box, the
// context menu's join and withdraw, account buttons, and a picture of it.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include "client/foundation/StringTable.h"
#include "client/shell/gamesearch/WebGameSearchDialog.h"
#include "client/shell/tests/WebGameSearchFakes.h"
#include "client/widgets/tests/TestApp.h"

namespace {

using webfakes::CFakeWebAccess;
using webfakes::Game;

// Fills the accounts and the access points before a test makes its window, because making the
// window already picks an account and starts a search.
struct WebGameSearchDialogTest : ::testing::Test, WithTestApp {
    void SetUp() override {
        webfakes::SetStringsFromTable({40007, 40012, 40201, 40423, 40424, 41811, 41812, 41813, 41814, 41815, 41816,
                                       41817, 41818, 41819, 41820, 41821});
        // These texts are set by hand because the tests compare the status line and the question
        // with them word for word.
        CStringTable::Set(40399, QStringLiteral("Search complete."));
        CStringTable::Set(40402, QStringLiteral("Join request sent."));
        CStringTable::Set(40396, QStringLiteral("Delete the account \"%s\"?"));
        // The turns are chosen against the alphabet: Beta has 12 and alpha 30, so sorting by turns
        // gives another order than sorting by name.
        S_WEBSEARCHGAME beta = Game("Point A", "Beta");
        beta.Highlighted = true;
        beta.Legend = QStringLiteral("A quick game for three");
        beta.Authorized = 2;
        beta.Players = 1;
        beta.Turns = 12;
        beta.Races = {{"Ab", 1}, {"Cd", 0}};
        // The number columns show these ready-made texts, so they are given beside the figures and
        // not derived from them.
        beta.PlayersText = QStringLiteral("2");
        beta.RequestedText = QStringLiteral("2");
        beta.NeedText = QStringLiteral("1");
        S_WEBSEARCHGAME alpha = Game("Point A", "alpha");
        alpha.Legend = QStringLiteral("plain rules");
        alpha.Turns = 30;
        S_WEBSEARCHGAME gamma = Game("Point B", "Gamma", "http://b/ap.php");
        gamma.Legend = QStringLiteral("long game");
        access.SetPoints({{"A", "http://ap/a.php", CFakeWebAccess::Answers, {beta, alpha}},
                          {"B", "http://b/ap.php", CFakeWebAccess::Answers, {gamma}}});
        // Stored in reverse order, so finding AB first in the box shows that the box sorts the
        // names.
        for (const char* name : {"AC", "AB"}) {
            CAccountItem a;
            a.name = QString::fromUtf8(name);
            a.password = QStringLiteral("pw1234");
            store.SetAccount(a);
        }
        // No account is called just A; it is the beginning of both names, and the window has to
        // settle on one of them.
        store.currentAccount = QStringLiteral("A");
        store.requests[CRequestKey(u"Point B", u"Gamma")].state = CRequestItem::Signed;
    }
    // Reads column 0 from top to bottom, so the result also shows the order in which the rows
    // stand.
    QStringList Names(QTreeWidget* list) {
        QStringList names;
        for (int i = 0; i < list->topLevelItemCount(); ++i) names << list->topLevelItem(i)->text(0);
        return names;
    }

    // The window works on this store and these access points directly. As members of the fixture
    // they outlive the dialogs, which are locals of the tests.
    CAccountsStorage store;
    CFakeWebAccess access;
};

TEST_F(WebGameSearchDialogTest, TheFirstSearchFillsTheListSortedByName) {
    CWebGameSearchDialog dialog(store, access);
    dialog.show();
    // Nobody presses the search button: the window searches by itself and the rows come in later,
    // 2 from point A and 1 from point B.
    ASSERT_TRUE(WaitUntil([&] { return dialog.GamesList()->topLevelItemCount() == 3; }));
    // The order ignores case. A plain comparison of characters would put Beta and Gamma ahead of
    // alpha.
    EXPECT_EQ(Names(dialog.GamesList()), (QStringList{"alpha", "Beta", "Gamma"}));
    QTreeWidgetItem* beta = dialog.RowOf({"Point A", "Beta"});
    ASSERT_TRUE(beta);
    EXPECT_EQ(beta->text(1), QStringLiteral("A quick game for three"));
    EXPECT_EQ(beta->text(2), QStringLiteral("2"));
    EXPECT_EQ(beta->text(3), QStringLiteral("2"));
    EXPECT_EQ(beta->text(4), QStringLiteral("1"));
    // The closing status is waited for separately, since the rows can be there before the search
    // has ended.
    ASSERT_TRUE(WaitUntil([&] { return dialog.StatusText()->text() == QStringLiteral("Search complete."); }));
    EXPECT_EQ(dialog.SearchButton()->isEnabled(), true);

    // The races of the selected game.
    dialog.GamesList()->setCurrentItem(beta);
    ASSERT_EQ(dialog.RacesList()->topLevelItemCount(), 2);
    EXPECT_EQ(dialog.RacesList()->topLevelItem(0)->text(0), QStringLiteral("Ab"));

    // Sorting by the options column goes by the number of turns.
    dialog.GamesList()->sortByColumn(1, Qt::AscendingOrder);
    EXPECT_EQ(Names(dialog.GamesList()), (QStringList{"Gamma", "Beta", "alpha"}));
    GrabToPng(dialog, QStringLiteral("web_game_search"));
}

TEST_F(WebGameSearchDialogTest, TheAccountBoxShowsTheAccountTheCurrentNameBeginsAndJoinUsesIt) {
    CWebGameSearchDialog dialog(store, access);
    EXPECT_EQ(dialog.AccountBox()->currentText(), QStringLiteral("AB"));
    // The window also writes its choice back, so the store's current name becomes the full AB.
    EXPECT_EQ(store.currentAccount, QStringLiteral("AB"));
    EXPECT_TRUE(dialog.EditButton()->isEnabled());
    // A typed name that belongs to no account leaves nothing to edit or delete.
    dialog.AccountBox()->setEditText(QStringLiteral("Nobody"));
    EXPECT_FALSE(dialog.EditButton()->isEnabled());
    EXPECT_FALSE(dialog.DeleteButton()->isEnabled());
    // Goes back to AB, the account that the join below has to use.
    dialog.AccountBox()->setCurrentIndex(0);

    ASSERT_TRUE(WaitUntil([&] { return dialog.GamesList()->topLevelItemCount() == 3; }));
    dialog.GamesList()->setCurrentItem(dialog.RowOf({"Point A", "alpha"}));
    // The caller owns the returned menu. Action 0 is join and action 1 is withdraw; alpha has no
    // request yet, so only the join is enabled.
    std::unique_ptr<QMenu> menu(dialog.MakeContextMenu());
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_TRUE(menu->actions()[0]->isEnabled());
    EXPECT_FALSE(menu->actions()[1]->isEnabled());
    menu->actions()[0]->trigger();
    // This waits on the fake, where the join arrives from the window's worker. The status text
    // reaches the window later and has a wait of its own.
    ASSERT_TRUE(access.WaitFor([&] { return access.joins.size() == 1; }));
    EXPECT_EQ(access.joins[0].Race, QStringLiteral("AB"));
    ASSERT_TRUE(WaitUntil([&] { return dialog.StatusText()->text() == QStringLiteral("Join request sent."); }));

    // Now the game has a request: withdraw only.
    menu.reset(dialog.MakeContextMenu());
    EXPECT_FALSE(menu->actions()[0]->isEnabled());
    EXPECT_TRUE(menu->actions()[1]->isEnabled());
    menu->actions()[1]->trigger();
    // The fake answers a withdrawal with "ok" unless told otherwise, and that answer takes the
    // record out of the store.
    ASSERT_TRUE(WaitUntil([&] { return store.requests.count(CRequestKey(u"Point A", u"alpha")) == 0; }));
}

TEST_F(WebGameSearchDialogTest, WithoutAnyAccountTheMenuMakesANewAccount) {
    // Both have to be empty: a current name without an account still gives the ordinary menu.
    store.accounts.clear();
    store.currentAccount.clear();
    CStringTable::Set(40397, QStringLiteral("Account %d"));
    CWebGameSearchDialog dialog(store, access);
    CAccountItem seen;
    // Takes the place of the edit window. What was offered is kept in seen, edited carries the
    // result back, and true stands for a confirmed edit.
    dialog.editAccount = [&](const CAccountItem& item, CAccountItem& edited) {
        seen = item;
        edited = item;
        edited.password = QStringLiteral("pw1234");
        return true;
    };
    ASSERT_TRUE(WaitUntil([&] { return dialog.GamesList()->topLevelItemCount() == 3; }));
    dialog.GamesList()->setCurrentItem(dialog.RowOf({"Point A", "alpha"}));
    // The new account is made in place of a menu, hence the null. The edit runs inside this call,
    // so seen can be read straight after it.
    EXPECT_EQ(dialog.MakeContextMenu(), nullptr);
    EXPECT_EQ(seen.name, QStringLiteral("Account 1"));
    EXPECT_EQ(dialog.AccountBox()->count(), 1);
    EXPECT_EQ(dialog.AccountBox()->currentText(), QStringLiteral("Account 1"));
    EXPECT_EQ(store.currentAccount, QStringLiteral("Account 1"));
    EXPECT_TRUE(dialog.DeleteButton()->isEnabled());
}

TEST_F(WebGameSearchDialogTest, DeletingAskedAndConfirmedTakesTheAccountOutOfTheBox) {
    CWebGameSearchDialog dialog(store, access);
    QStringList questions;
    bool answer = false;
    // Captures answer by reference, so changing the variable between the two deletions changes the
    // reply.
    dialog.ask = [&](const QString& q) {
        questions << q;
        return answer;
    };
    dialog.OnDeleteAccount();
    EXPECT_EQ(questions, QStringList{"Delete the account \"AB\"?"});
    EXPECT_EQ(dialog.AccountBox()->count(), 2) << "No keeps it";
    answer = true;
    dialog.OnDeleteAccount();
    EXPECT_EQ(dialog.AccountBox()->count(), 1);
    // The account that remains takes the place of the deleted one, both in the box and as the
    // store's current name.
    EXPECT_EQ(dialog.AccountBox()->currentText(), QStringLiteral("AC"));
    EXPECT_EQ(store.currentAccount, QStringLiteral("AC"));
    EXPECT_FALSE(store.accounts.count(QStringLiteral("AB")));
}

TEST_F(WebGameSearchDialogTest, ClosingWhileASearchWaitsEndsPromptly) {
    // Has to be set before the window is made, because that starts the search.
    access.waitForCancel = true;
    auto dialog = std::make_unique<CWebGameSearchDialog>(store, access);
    dialog->show();
    // Once the counter is 1 the worker is inside the fake's search, which is held there until it
    // is cancelled.
    ASSERT_TRUE(access.WaitFor([&] { return access.searches == 1; }));
    ASSERT_TRUE(WaitUntil([&] { return dialog->Progress()->isVisible(); }));
    // The search button carries another text for as long as a search runs.
    EXPECT_EQ(dialog->SearchButton()->text(), LoadResString(41817));
    // Closing has to cancel the search, and destroying the window has to be done with the worker
    // before the store and the fake go away. There is nothing to compare afterwards: getting past
    // reset() is the result.
    dialog->reject();
    dialog.reset();
    SUCCEED();
}

}  // namespace
