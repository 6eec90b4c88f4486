// The server games bar: state lines of the personal server, the hosted games
// remembered between runs, the requests it queues for the server bridge, and
// the dock window that follows the notifications.
#include <gtest/gtest.h>

#include <QTableWidget>
#include <QTemporaryDir>

#include "client/foundation/StringTable.h"
#include "client/shell/base/MainFrameQueues.h"
#include "client/shell/frame/GamesBar.h"
#include "client/shell/personalserver/ServerBridge.h"
#include "client/widgets/LogOutput.h"
#include "client/widgets/tests/TestApp.h"
#include "platform/Profile.h"

namespace {

struct GamesBarTest : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<CProfile> profile;
    CServerRequestQueue requests;

    void SetUp() override { profile = CProfile::FromFile(dir.filePath(QStringLiteral("ZELK.ini"))); }
    // Taking the requests empties the queue, so each check sees only what was queued since the one
    // before.
    std::deque<S_SERVERREQUEST> Requests() { return requests.TakeAll(); }
};

TEST_F(GamesBarTest, StateLinesParse) {
    struct S_CASE {
        const char* text;
        bool ok;
        const char* name;
        std::map<QString, QString> values;
    };
    // The name ends at the first "?", and a later one belongs to the value, as in "1?y=2". A line
    // without "?" is refused, but an empty name is accepted.
    const S_CASE cases[] = {
        {"Alpha?turn=5&status=normal", true, "Alpha", {{"turn", "5"}, {"status", "normal"}}},
        {"Alpha", false, "", {}},
        {"Beta?turn=1&turn=2", true, "Beta", {{"turn", "2"}}},    // a later key wins
        {"Beta?flag&size=200", true, "Beta", {{"size", "200"}}},  // a pair without "=" is skipped
        {"G?options=a=b", true, "G", {{"options", "a=b"}}},       // the value runs after the first "="
        {"?turn=3", true, "", {{"turn", "3"}}},
        {"Odd?x=1?y=2", true, "Odd", {{"x", "1?y=2"}}},
    };
    for (const S_CASE& c : cases) {
        QString name;
        std::map<QString, QString> values;
        EXPECT_EQ(CSrvGamesList::ParseState(QLatin1String(c.text), name, values), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(name, QLatin1String(c.name)) << c.text;
        EXPECT_EQ(values, c.values) << c.text;
    }
}

TEST_F(GamesBarTest, TransportLooksForReportsOnFirstNormalStateAndOnTurnChanges) {
    CSrvGamesList list(profile.get(), requests);
    ASSERT_TRUE(list.AddGame(QStringLiteral("Alpha")));
    auto noDoc = [](const QString&) { return false; };
    struct S_STEP {
        const char* state;
        bool checkNow;
    };
    // The steps depend on their order: each state is compared with the turn left by the one
    // before. The status matters only for the first state; after that a changed turn alone
    // decides.
    const S_STEP steps[] = {
        {"Alpha?turn=0&status=normal&races=3", true},   // first state, normal
        {"Alpha?turn=0&status=normal&races=3", false},  // same turn
        {"Alpha?turn=1&status=normal", true},           // the turn moved
        {"Alpha?turn=1&status=waiting", false},
        {"Alpha?turn=2&status=waiting", true},  // moved, whatever the status
    };
    for (const S_STEP& s : steps) {
        const auto r = list.ApplyState(QLatin1String(s.state), noDoc);
        EXPECT_TRUE(r.applied) << s.state;
        EXPECT_EQ(r.checkNow, s.checkNow) << s.state;
    }
    // The cells begin with the turn and do not include the name, whereas column 0 of the bar's
    // table is the name.
    const auto& row = list.Rows().at(0);
    EXPECT_EQ(row.cells[0], QStringLiteral("2"));
    EXPECT_EQ(row.cells[1], QStringLiteral("waiting"));
    EXPECT_EQ(row.cells[2], QString());  // an absent key empties its cell
    // A state for a game that was never added creates no row; it is reported as not applied.
    EXPECT_FALSE(list.ApplyState(QStringLiteral("Gone?turn=1"), noDoc).applied);
    EXPECT_FALSE(list.ApplyState(QStringLiteral("Alpha"), noDoc).applied);
}

TEST_F(GamesBarTest, FirstStateThatIsNotNormalDoesNotCheck) {
    CSrvGamesList list(profile.get(), requests);
    list.AddGame(QStringLiteral("Alpha"));
    // The same turn as in the first step of the test above, but without the normal status, so no
    // look for reports is due.
    EXPECT_FALSE(list.ApplyState(QStringLiteral("Alpha?turn=0&status=waiting"), {}).checkNow);
}

TEST_F(GamesBarTest, SuspendedGameWithoutDocumentWaitsForOne) {
    CSrvGamesList list(profile.get(), requests);
    list.AddGame(QStringLiteral("Alpha"));
    list.AddGame(QStringLiteral("Beta"));
    auto open = [](const QString& g) { return g == QLatin1String("Beta"); };
    EXPECT_TRUE(list.ApplyState(QStringLiteral("Beta?turn=0&status=SUSPENDED"), open).checkNow == false);
    EXPECT_TRUE(list.Pending().isEmpty());  // Beta's document is open
    // Alpha has no open document, so it is set to wait. The state names it in lower case, yet
    // TakePending returns the spelling it was added with, and returns it only once.
    const auto r = list.ApplyState(QStringLiteral("alpha?turn=0&status=suspended"), open);
    EXPECT_TRUE(r.pending);
    EXPECT_FALSE(r.checkNow);
    EXPECT_EQ(list.TakePending(), QStringLiteral("Alpha"));
    EXPECT_TRUE(list.TakePending().isEmpty());
    // A removed game stops waiting.
    list.ApplyState(QStringLiteral("Alpha?status=suspended"), open);
    // Removal ignores case as well, and must drop the game from the waiting ones, or a document
    // would later be created for a game that is gone.
    list.RemoveGame(QStringLiteral("ALPHA"));
    EXPECT_TRUE(list.Pending().isEmpty());
}

TEST_F(GamesBarTest, HostedGamesAreRememberedSortedAndAskedToOpenAtStart) {
    {
        CSrvGamesList list(profile.get(), requests);
        EXPECT_TRUE(list.AddGame(QStringLiteral("Zeta")));
        EXPECT_TRUE(list.AddGame(QStringLiteral("Alpha")));
        EXPECT_FALSE(list.AddGame(QStringLiteral("alpha")));  // names differing in case share a row
        EXPECT_TRUE(list.AddGame(QStringLiteral("Mid")));
        EXPECT_TRUE(list.RemoveGame(QStringLiteral("Mid")));
        EXPECT_EQ(list.Rows().size(), 2u);
    }
    // Each added game was asked for its state once.
    EXPECT_EQ(Requests(), (std::deque<S_SERVERREQUEST>{{SR_QUERY, "Zeta"}, {SR_QUERY, "Alpha"}, {SR_QUERY, "Mid"}}));
    // A second list on the same profile stands for the next run: it finds the two remaining games
    // in sorted order, without Mid, which was removed.
    CSrvGamesList next(profile.get(), requests);
    EXPECT_EQ(next.HostedGames(), (QStringList{"Alpha", "Zeta"}));
    // Adding the games may have left the event set, so it is cleared first; otherwise it would not
    // show that Start wakes the bridge.
    requests.Event().Reset();
    next.Start();
    EXPECT_TRUE(requests.Event().IsSet());
    EXPECT_EQ(Requests(), (std::deque<S_SERVERREQUEST>{{SR_OPEN, "Alpha"}, {SR_OPEN, "Zeta"}}));
}

TEST_F(GamesBarTest, ClosingSelectedGamesQueuesOneRequestEachInListOrder) {
    // Without a profile the list still works; it has nowhere to remember its games.
    CSrvGamesList list(nullptr, requests);
    for (const char* g : {"A", "B", "C"}) list.AddGame(QLatin1String(g));
    // Discards the state queries queued by AddGame, so that only the close requests are left to
    // compare.
    Requests();
    requests.Event().Reset();
    list.RequestClose({0, 2});
    // A wait of 0 ms does not block; it takes the signal if there is one, which is why IsSet is
    // false right after it.
    EXPECT_TRUE(requests.Event().Wait(0));
    EXPECT_FALSE(requests.Event().IsSet());  // woken once
    EXPECT_EQ(Requests(), (std::deque<S_SERVERREQUEST>{{SR_CLOSE, "A"}, {SR_CLOSE, "C"}}));
}

TEST_F(GamesBarTest, BarFollowsTheServerAndCreatesTheWaitingGamesDocument) {
    // Qt needs its application object before any widget is created.
    TestApp();
    ASSERT_TRUE(CStringTable::Load(QStringLiteral(ZELK_SOURCE_DIR "/loc/ZELK_eng.xml")));
    int checks = 0;
    QStringList created;
    // The hooks refer to checks and created, which are declared before the bar and so outlive it.
    CSrvGamesBar::S_HOOKS hooks;
    hooks.checkNow = [&] { ++checks; };
    hooks.newGame = [&](const QString& g) { created << g; };
    hooks.isOpen = [](const QString&) { return false; };
    CSrvGamesBar bar(profile.get(), requests, hooks);
    bar.OnServerNotification(CD_SERVER_LOG, QStringLiteral("* server started"));
    EXPECT_TRUE(bar.Log()->toPlainText().contains(QLatin1String("server started")));
    // The game has to be added first, because a state for an unknown game is not applied.
    bar.OnServerNotification(CD_SERVER_GAME_ADDED, QStringLiteral("Alpha"));
    bar.OnServerNotification(CD_SERVER_GAME_STATE,
                             QStringLiteral("Alpha?turn=3&status=normal&races=4&planets=40&size=200"));
    ASSERT_EQ(bar.Table()->rowCount(), 1);
    EXPECT_EQ(bar.Table()->item(0, 0)->text(), QStringLiteral("Alpha"));
    EXPECT_EQ(bar.Table()->item(0, 1)->text(), QStringLiteral("3"));
    EXPECT_EQ(bar.Table()->item(0, 5)->text(), QStringLiteral("200"));
    EXPECT_EQ(checks, 1);
    // The turn is still 3, so no further check is due; the suspended status without an open
    // document puts Alpha on the waiting list.
    bar.OnServerNotification(CD_SERVER_GAME_STATE, QStringLiteral("Alpha?turn=3&status=suspended"));
    // A code the bar does not know must change nothing.
    bar.OnServerNotification(99, QStringLiteral("ignored"));
    // The document is created on the timer and not in the notification. The game is taken off the
    // waiting list at that moment, so the second tick creates nothing.
    bar.OnTimer();
    EXPECT_EQ(created, QStringList{QStringLiteral("Alpha")});
    bar.OnTimer();
    EXPECT_EQ(created.size(), 1);
    bar.OnServerNotification(CD_SERVER_GAME_REMOVED, QStringLiteral("Alpha"));
    EXPECT_EQ(bar.Table()->rowCount(), 0);
    // The column titles come from the string table.
    for (int c = 0; c < bar.Table()->columnCount(); ++c)
        EXPECT_FALSE(bar.Table()->horizontalHeaderItem(c)->text().startsWith(QLatin1Char('#')));
}

}  // namespace
