// The web game search without a display: searches over a fake set of access
// points (good, unreachable, damaged, cancelled), the games list's rows and
// order, join requests and withdrawals with their records in the accounts
// store, and the web accounts.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "client/foundation/Log.h"
#include "client/foundation/StringTable.h"
#include "client/shell/gamesearch/WebGameSearch.h"
#include "client/shell/tests/WebGameSearchFakes.h"

namespace {

using Key = CWebGameSearch::Key;
using webfakes::CFakeWebAccess;
using webfakes::Game;

// Runs the search logic without a window. Most tests call RunSearch(), RunJoin() and
// RunWithdrawals() themselves, so each step is finished when the call returns and the results can
// be read without waiting. The tests of the worker use Start() and Stop() instead.
class WebGameSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Replaces the clock of the accounts code with the member now, so a recorded time can be
        // compared exactly.
        SetAccountsClock([this] { return now; });
        // Short texts with one sentence each, so that a status put together from several of them
        // can be compared whole.
        CStringTable::Set(40399, QStringLiteral("Search complete."));
        CStringTable::Set(41804, QStringLiteral("No access point."));
        CStringTable::Set(41805, QStringLiteral("Unreachable: %s."));
        CStringTable::Set(41806, QStringLiteral("No game list from: %s."));
        CStringTable::Set(41807, QStringLiteral("Stopped."));
        CStringTable::Set(41808, QStringLiteral("Not taken: %s."));
        CStringTable::Set(41809, QStringLiteral("Later: %s."));
        CStringTable::Set(41810, QStringLiteral("Unsafe name %s."));
        CStringTable::Set(41800, QStringLiteral("No account."));
        CStringTable::Set(41802, QStringLiteral("No password."));
        // The worker's thread may call the hooks, so the lists are filled under the fixture's
        // mutex.
        hooks.status = [this](const QString& s) {
            std::lock_guard lock(m);
            statuses.push_back(s);
        };
        hooks.log = [this](const QString& s) {
            std::lock_guard lock(m);
            logs.push_back(s);
        };
        hooks.gamesChanged = [this] { ++gamesChanged; };
    }
    // The clock function holds this fixture's address and has to be replaced before the fixture is
    // destroyed.
    void TearDown() override { SetAccountsClock({}); }

    // Pass false for current to store an account without moving the current name to it.
    void AddAccount(const char* name, const char* password = "secret", bool current = true) {
        CAccountItem a;
        a.name = QString::fromUtf8(name);
        a.password = QString::fromUtf8(password);
        a.email = QStringLiteral("me@example.org");
        store.SetAccount(a);
        if (current) store.currentAccount = a.name;
    }
    // Looks up with find, because operator[] would create an empty record and spoil the checks
    // that no request was filed. Returns null when there is none. The pointer leads into the store
    // and ends with its record.
    const CRequestItem* Record(const char* signature, const char* game) {
        auto it = store.requests.find(
            CRequestKey(QString::fromUtf8(signature).toStdU16String(), QString::fromUtf8(game).toStdU16String()));
        return it == store.requests.end() ? nullptr : &it->second;
    }
    QString LastStatus() {
        std::lock_guard lock(m);
        return statuses.empty() ? QString() : statuses.back();
    }
    // Keeps the order of the rows, so a test can check the sorting and the contents together.
    std::vector<QString> RowNames(const CWebGameSearch::S_REFRESH& r) {
        std::vector<QString> names;
        for (const auto& row : r.rows) names.push_back(row.texts[CWebGameSearch::kName]);
        return names;
    }

    // Time stands still unless a test moves it.
    int64_t now = 1'700'000'000;
    CAccountsStorage store;
    CFakeWebAccess access;
    CWebGameSearch::S_HOOKS hooks;
    std::mutex m;
    std::vector<QString> statuses, logs;
    std::atomic<int> gamesChanged{0};
};

TEST_F(WebGameSearchTest, ASearchSaysWhatEveryAccessPointAnswered) {
    struct Case {
        const char* what;
        std::vector<CFakeWebAccess::S_POINT> points;
        bool cancel;
        size_t games;
        const char* status;
    };
    const CFakeWebAccess::S_POINT good{"A", "http://a", CFakeWebAccess::Answers, {Game("A", "Alpha", "http://a")}};
    const CFakeWebAccess::S_POINT dead{"Dead", "http://d", CFakeWebAccess::Unreachable, {}};
    const CFakeWebAccess::S_POINT damaged{"Broken", "http://b", CFakeWebAccess::BadAnswer, {}};
    // When points fail in both ways the status names the unreachable ones first, then the damaged
    // ones, each in a sentence of its own, joined by a blank.
    const Case cases[] = {
        {"no access point", {}, false, 0, "No access point."},
        {"all answered", {good}, false, 1, "Search complete."},
        {"one unreachable", {dead, good}, false, 1, "Unreachable: Dead."},
        {"one damaged", {good, damaged}, false, 1, "No game list from: Broken."},
        {"both", {dead, damaged}, false, 0, "Unreachable: Dead. No game list from: Broken."},
        {"cancelled", {good}, true, 0, "Stopped."},
    };
    for (const Case& c : cases) {
        // A new search object for each case, so games kept from an earlier case cannot be counted
        // in this one.
        CWebGameSearch search(store, access, hooks);
        access.SetPoints(c.points);
        if (c.cancel) {
            // A cancel before the first access point stops the search there.
            access.waitForCancel = true;
            // The fake counts searches over all the cases, so the start of this one shows as a
            // rise above the earlier value and not as a fixed number.
            const int before = access.searches;
            // RunSearch() does not return until it is cancelled, so it needs a thread of its own
            // while the test cancels it.
            std::thread t([&] { search.RunSearch(); });
            access.WaitFor([&] { return access.searches > before; });
            search.CancelSearch();
            // The flag below is a plain bool that the search reads, so the thread has to be
            // finished before it is changed back.
            t.join();
            access.waitForCancel = false;
        } else {
            search.RunSearch();
        }
        // The cancelled case lists nothing although its point is good: the fake looks at the
        // cancel event before it hands over the first point's games.
        EXPECT_EQ(search.Refresh().rows.size(), c.games) << c.what;
        EXPECT_EQ(LastStatus(), QString::fromUtf8(c.status)) << c.what;
        EXPECT_FALSE(search.Searching()) << c.what;
    }
}

TEST_F(WebGameSearchTest, GamesAnAccessPointNoLongerOffersGoAndThoseOfASilentOneStay) {
    CWebGameSearch search(store, access, hooks);
    access.SetPoints(
        {{"A", "http://a", CFakeWebAccess::Answers, {Game("A", "Alpha", "http://a"), Game("A", "Beta", "http://a")}},
         {"B", "http://b", CFakeWebAccess::Answers, {Game("B", "Gamma", "http://b")}}});
    search.RunSearch();
    const auto first = search.Refresh();
    ASSERT_EQ(RowNames(first), (std::vector<QString>{"Alpha", "Beta", "Gamma"}));
    // Rows come sorted by name, so Beta is at index 1. Its identifier is kept to recognise the row
    // once the game is gone.
    const int betaId = first.rows[1].id;

    // A answers without Beta, which tells that the game is gone. B does not answer at all, which
    // tells nothing about Gamma, so Gamma has to stay.
    access.SetPoints({{"A", "http://a", CFakeWebAccess::Answers, {Game("A", "Alpha", "http://a")}},
                      {"B", "http://b", CFakeWebAccess::Unreachable, {}}});
    search.RunSearch();
    const auto second = search.Refresh();
    // Refresh() also reports the identifiers of rows that went since the refresh before it, so a
    // list can drop just those.
    EXPECT_EQ(second.removed, std::vector<int>{betaId});
    EXPECT_EQ(RowNames(second), (std::vector<QString>{"Alpha", "Gamma"}));
    EXPECT_EQ(second.rows[0].id, first.rows[0].id) << "a row keeps its identifier";

    // An access point that offers nothing any more takes its last game with it.
    access.SetPoints({{"A", "http://a", CFakeWebAccess::Answers, {}}});
    search.RunSearch();
    EXPECT_EQ(RowNames(search.Refresh()), std::vector<QString>{"Gamma"});
}

TEST_F(WebGameSearchTest, GamesAreKeyedBySignatureAndNameNeverByTheTwoRunTogether) {
    CWebGameSearch search(store, access, hooks);
    // Run together, "ab" + "c" and "a" + "bc" both give "abc". A key made that way would merge the
    // two games into one row.
    access.SetPoints({{"ab", "http://ab", CFakeWebAccess::Answers, {Game("ab", "c", "http://ab")}},
                      {"a", "http://a", CFakeWebAccess::Answers, {Game("a", "bc", "http://a")}}});
    search.RunSearch();
    EXPECT_EQ(search.Refresh().rows.size(), 2u);
    EXPECT_TRUE(search.IsListed({"ab", "c"}));
    EXPECT_TRUE(search.IsListed({"a", "bc"}));
}

TEST_F(WebGameSearchTest, GamesWhoseNamesCannotBeFoldersAreNotListed) {
    CWebGameSearch search(store, access, hooks);
    // A parent folder, a path with a separator and an empty name are left out; Fine shows that the
    // rest of the same answer is still used.
    access.SetPoints({{"A",
                       "http://a",
                       CFakeWebAccess::Answers,
                       {Game("A", ".."), Game("A", "x/y"), Game("A", ""), Game("A", "Fine")}}});
    search.RunSearch();
    EXPECT_EQ(RowNames(search.Refresh()), std::vector<QString>{"Fine"});
    // One log entry for each of the three names left out.
    EXPECT_EQ(logs.size(), 3u);
}

TEST_F(WebGameSearchTest, RowsShowTheColumnsAndTheRequestIcons) {
    S_WEBSEARCHGAME hot = Game("S", "Hot");
    hot.Highlighted = true;
    hot.Legend = QStringLiteral("quick");
    hot.Authorized = 2;
    hot.Players = 3;
    hot.Races = {{"Ab", 1}, {"Cd", 0}};
    // The figures are worded by the transport's game record (the end-to-end search shows them).
    hot.PlayersText = QStringLiteral("2");
    hot.RequestedText = QStringLiteral("2");
    hot.NeedText = QStringLiteral("3");
    const S_WEBSEARCHGAME plain = Game("S", "Plain"), sent = Game("S", "Sent"), signedGame = Game("S", "Signed"),
                          accepted = Game("S", "Accepted");
    access.SetPoints({{"S", "http://ap/a.php", CFakeWebAccess::Answers, {hot, plain, sent, signedGame, accepted}}});
    // The records are in the store before the search, so the rows take their icons from requests
    // made earlier.
    store.requests[CRequestKey(u"S", u"Sent")].state = CRequestItem::Sent;
    store.requests[CRequestKey(u"S", u"Signed")].state = CRequestItem::Signed;
    store.requests[CRequestKey(u"S", u"Accepted")].state = CRequestItem::Accepted;
    CWebGameSearch search(store, access, hooks);
    search.RunSearch();
    std::map<QString, CWebGameSearch::S_ROW> rows;
    // Column 0 is the name. Keyed by it, the rows can be checked whatever their order.
    for (const auto& r : search.Refresh().rows) rows[r.texts[0]] = r;
    EXPECT_EQ(rows["Hot"].icon, CWebGameSearch::kHighlighted);
    EXPECT_EQ(rows["Plain"].icon, CWebGameSearch::kPlain);
    EXPECT_EQ(rows["Sent"].icon, CWebGameSearch::kRequested);
    EXPECT_EQ(rows["Signed"].icon, CWebGameSearch::kSigned);
    // An accepted request shares its icon with one that was sent; of the three request states
    // here, the signed one has an icon of its own.
    EXPECT_EQ(rows["Accepted"].icon, CWebGameSearch::kRequested);
    const auto& t = rows["Hot"].texts;
    EXPECT_EQ(t[CWebGameSearch::kOptions], QStringLiteral("quick"));
    EXPECT_EQ(t[CWebGameSearch::kPlayers], QStringLiteral("2"));
    EXPECT_EQ(t[CWebGameSearch::kRequestedCol], QStringLiteral("2"));
    EXPECT_EQ(t[CWebGameSearch::kNeed], QStringLiteral("3"));
    EXPECT_EQ(rows["Plain"].texts[CWebGameSearch::kNeed], QString()) << "nobody needed: empty";
    // The second value of a race tells whether it has been accepted: Ab has 1 and Cd has 0.
    EXPECT_EQ(search.Races({"S", "Hot"}), (std::vector<std::pair<QString, int32_t>>{{"Ab", 1}, {"Cd", 0}}));
}

TEST_F(WebGameSearchTest, ColumnsSortByTheirValues) {
    S_WEBSEARCHGAME a = Game("S", "alpha"), b = Game("S", "Beta");
    // Each column is given its own relation between the two games: turns 9 against 2, authorized 1
    // against 5, listed races 2 against 0, and players needed 4 against 4.
    a.Turns = 9;
    b.Turns = 2;
    a.Authorized = 1;
    b.Authorized = 5;
    a.Races = {{"x", 0}, {"y", 0}};
    a.Players = 4;
    b.Players = 4;
    access.SetPoints({{"S", "http://ap/a.php", CFakeWebAccess::Answers, {a, b}}});
    CWebGameSearch search(store, access, hooks);
    search.RunSearch();
    const Key ka{"S", "alpha"}, kb{"S", "Beta"};
    // The sign expected from comparing alpha with Beta. The name gives -1 because case is ignored,
    // turns +1, authorized -1, races +1 and the equal need 0. Column 7 is none of the list's
    // columns and counts as equal.
    const struct {
        int column;
        int sign;
    } cases[] = {{CWebGameSearch::kName, -1},        {CWebGameSearch::kOptions, 1}, {CWebGameSearch::kPlayers, -1},
                 {CWebGameSearch::kRequestedCol, 1}, {CWebGameSearch::kNeed, 0},    {7, 0}};
    for (const auto& c : cases) {
        const int r = search.Compare(c.column, ka, kb);
        // Compare() may return a number of any size, so it is cut down to -1, 0 or 1 before the
        // check.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.column;
        // Swapping the games has to turn the sign around, or a sort relying on it would have no
        // consistent order.
        EXPECT_EQ(search.Compare(c.column, kb, ka), -r) << c.column;
    }
}

TEST_F(WebGameSearchTest, AJoinIsFiledWithTheCurrentAccountAndSentInOrder) {
    CAccountItem account;
    account.name = QStringLiteral("Zorgons");
    account.password = QStringLiteral("pw1234");
    account.email = QStringLiteral("z@example.org");
    account.accountPassword = QStringLiteral("acc");
    // The account password is switched on here; the checks below find it both in the record and in
    // the request that is sent.
    account.accountPasswordEnabled = 1;
    // Code page 0 goes out as the encoding name "ANSI (Windows)", checked below.
    account.codePage = 0;
    store.SetAccount(account);
    store.currentAccount = account.name;
    access.SetPoints(
        {{"S", "http://ap/a.php", CFakeWebAccess::Answers, {Game("S", "One"), Game("S", "Two"), Game("S", "Three")}}});
    CWebGameSearch search(store, access, hooks);
    search.RunSearch();
    // This order is neither the listed one (One, Two, Three) nor the sorted one (One, Three, Two),
    // so finding it again at the access point shows that joins go out as they were queued.
    for (const char* g : {"Two", "One", "Three"})
        EXPECT_EQ(search.Join({"S", g}).result, CWebGameSearch::EJoin::Queued) << g;
    // The record is filed by Join() itself. The worker has not been started yet, so nothing has
    // been sent and the store can be read without a lock.
    const CRequestItem* record = Record("S", "Two");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->state, CRequestItem::Sent);
    EXPECT_EQ(record->race, u"Zorgons");
    EXPECT_EQ(record->racePassword, u"pw1234");
    EXPECT_EQ(record->accountPassword, u"acc");
    EXPECT_EQ(record->accessPoint, u"http://ap/a.php");
    // The time is the fixture's clock, which has not moved, so it matches exactly.
    EXPECT_EQ(record->changed, now);

    search.Start();
    ASSERT_TRUE(access.WaitFor([&] { return access.joins.size() == 3; }));
    // Stops the worker before the recorded joins are read, since the reads below do not take the
    // fake's mutex.
    search.Stop();
    std::vector<QString> order;
    for (const S_JOINREQUEST& r : access.joins) order.push_back(r.Game);
    EXPECT_EQ(order, (std::vector<QString>{"Two", "One", "Three"}));
    const S_JOINREQUEST& sent = access.joins.front();
    EXPECT_EQ(sent.Race, QStringLiteral("Zorgons"));
    EXPECT_EQ(sent.Email, QStringLiteral("z@example.org"));
    EXPECT_EQ(sent.Encoding, QStringLiteral("ANSI (Windows)"));
    EXPECT_EQ(sent.AccPass, QStringLiteral("acc"));
    EXPECT_EQ(sent.Signature, QStringLiteral("S"));
    // The fake takes a join by default and calls back when it does, and that adds the race with 0.
    // The game came from the access point without races.
    EXPECT_EQ(search.Races({"S", "One"}), (std::vector<std::pair<QString, int32_t>>{{"Zorgons", 0}}))
        << "the race joins the game's races, not yet accepted";
}

TEST_F(WebGameSearchTest, AJoinThatCannotBeSentIsRefusedWithItsReasonAndFilesNothing) {
    access.SetPoints({{"S", "http://ap/a.php", CFakeWebAccess::Answers, {Game("S", "One")}}});
    CWebGameSearch search(store, access, hooks);
    search.RunSearch();
    // The game is listed, so the refusal is about the missing account and not about the game.
    auto r = search.Join({"S", "One"});
    EXPECT_EQ(r.result, CWebGameSearch::EJoin::Refused);
    EXPECT_EQ(r.message, QStringLiteral("No account."));
    // Becomes the current account as well, so the next join gets past the first reason and meets
    // the second.
    AddAccount("Zorgons", "");
    r = search.Join({"S", "One"});
    EXPECT_EQ(r.message, QStringLiteral("No password."));
    // A game that no search has found is told apart from a refusal by a result of its own.
    EXPECT_EQ(search.Join({"S", "Missing"}).result, CWebGameSearch::EJoin::NotListed);
    EXPECT_TRUE(store.requests.empty());
    // RunJoin() returns false when the queue is empty, which shows that none of the three attempts
    // left anything behind.
    EXPECT_FALSE(search.RunJoin()) << "nothing was queued";
}

TEST_F(WebGameSearchTest, ADuplicateRequestIsLoggedAndQueuesNothing) {
    AddAccount("Zorgons");
    access.SetPoints({{"S", "http://ap/a.php", CFakeWebAccess::Answers, {Game("S", "One")}}});
    CWebGameSearch search(store, access, hooks);
    search.RunSearch();
    // A request that waits for its withdrawal blocks a new one as well, since the access point may
    // still hold it.
    for (int32_t state : {CRequestItem::Sent, CRequestItem::Signed, CRequestItem::Accepted, CRequestItem::Withdraw}) {
        store.requests[CRequestKey(u"S", u"One")].state = state;
        // Cleared in each round, so that exactly one entry is counted for each attempt.
        logs.clear();
        EXPECT_EQ(search.Join({"S", "One"}).result, CWebGameSearch::EJoin::Duplicate) << state;
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0],
                  QStringLiteral("Request to \"One\" is already exist. Please, try to send request to another game."));
        EXPECT_FALSE(search.RunJoin());
    }
    // A record made earlier by a look-up (state 0) is no request.
    store.requests[CRequestKey(u"S", u"One")].state = CRequestItem::New;
    EXPECT_EQ(search.Join({"S", "One"}).result, CWebGameSearch::EJoin::Queued);
}

TEST_F(WebGameSearchTest, ARequestTheAccessPointDoesNotTakeCanBeSentAgain) {
    AddAccount("Zorgons");
    access.SetPoints({{"S", "http://ap/a.php", CFakeWebAccess::Answers, {Game("S", "Refused"), Game("S", "Failed")}}});
    // The two ways to fail: with 2 the fake returns success but never calls back that the join was
    // taken, with 0 the exchange itself fails. Both have to end alike.
    access.joinAnswers = {{"Refused", 2}, {"Failed", 0}};
    CWebGameSearch search(store, access, hooks);
    search.RunSearch();
    for (const char* game : {"Refused", "Failed"}) {
        ASSERT_EQ(search.Join({"S", game}).result, CWebGameSearch::EJoin::Queued);
        ASSERT_TRUE(search.RunJoin());
        // Join() had filed a record at once. It has to go again, or the second Join() below would
        // be turned down as a duplicate.
        EXPECT_EQ(Record("S", game), nullptr) << game;
        EXPECT_EQ(LastStatus(), QStringLiteral("Not taken: %1.").arg(QString::fromUtf8(game)));
        EXPECT_TRUE(search.Races({"S", game}).empty());
        EXPECT_EQ(search.Join({"S", game}).result, CWebGameSearch::EJoin::Queued) << game;
        ASSERT_TRUE(search.RunJoin());
    }
    // Two games with two attempts each: every attempt reached the access point, the repeated ones
    // too.
    EXPECT_EQ(access.joins.size(), 4u);
}

TEST_F(WebGameSearchTest, AWithdrawalRemovesTheRecordOrLeavesItForTheCheckerWhenUnanswered) {
    AddAccount("Zorgons");
    access.SetPoints({{"S", "http://ap/a.php", CFakeWebAccess::Answers, {Game("S", "One"), Game("S", "Two")}}});
    // Two gets a null answer, which stands for no answer. One is not in the map and so gets the
    // fake's "ok".
    access.removeAnswers = {{"Two", QString()}};
    CWebGameSearch search(store, access, hooks);
    search.RunSearch();
    // Files and sends both requests first, so that each game has a record and lists the race
    // before it is withdrawn.
    for (const char* g : {"One", "Two"}) {
        search.Join({"S", g});
        search.RunJoin();
    }
    EXPECT_EQ(search.MenuFor({{"S", "One"}}).withdraw, true);
    // Withdraw() only queues the work; the access point is asked in RunWithdrawals(), which
    // handles both games in one call.
    search.Withdraw({"S", "One"});
    search.Withdraw({"S", "Two"});
    // Moves the clock past the moment of marking, so the record left over is tested against a
    // later time.
    now += 5;
    search.RunWithdrawals();
    ASSERT_EQ(access.removes.size(), 2u);
    // The withdrawal is sent with the race, signature and address of the request being taken back.
    EXPECT_EQ(access.removes[0].Race, QStringLiteral("Zorgons"));
    EXPECT_EQ(access.removes[0].Signature, QStringLiteral("S"));
    EXPECT_EQ(access.removes[0].URL, QStringLiteral("http://ap/a.php"));
    // The answered withdrawal takes away both the record and the race in the game's list.
    EXPECT_EQ(Record("S", "One"), nullptr);
    EXPECT_TRUE(search.Races({"S", "One"}).empty());
    const CRequestItem* two = Record("S", "Two");
    ASSERT_TRUE(two);
    // Without an answer the record stays, marked and due, so that the withdrawal can be tried
    // again later.
    EXPECT_EQ(two->state, CRequestItem::Withdraw);
    EXPECT_TRUE(two->IsDueForWithdrawal(now));
    EXPECT_EQ(LastStatus(), QStringLiteral("Later: Two."));
    EXPECT_EQ(search.Races({"S", "Two"}).size(), 1u) << "still held by the access point";
}

TEST_F(WebGameSearchTest, TheContextMenuFollowsTheSelectionAndTheRequest) {
    access.SetPoints({{"S", "http://ap/a.php", CFakeWebAccess::Answers, {Game("S", "One"), Game("S", "Two")}}});
    CWebGameSearch search(store, access, hooks);
    search.RunSearch();
    EXPECT_TRUE(search.MenuFor({{"S", "One"}}).newAccountInstead) << "no account, no current name";
    // A current name is enough to get the ordinary menu, even though no account of that name is
    // stored.
    store.currentAccount = QStringLiteral("Someone");
    EXPECT_FALSE(search.MenuFor({{"S", "One"}}).newAccountInstead);
    store.requests[CRequestKey(u"S", u"Two")].state = CRequestItem::Signed;
    // Join and withdraw exclude each other and need exactly one selected game. With One and Two
    // selected together both are off, although each game alone would allow one of them.
    const struct {
        std::vector<Key> selected;
        bool join, withdraw;
    } cases[] = {
        {{}, false, false},
        {{{"S", "One"}}, true, false},
        {{{"S", "Two"}}, false, true},
        {{{"S", "One"}, {"S", "Two"}}, false, false},
    };
    for (const auto& c : cases) {
        const auto menu = search.MenuFor(c.selected);
        EXPECT_EQ(menu.join, c.join) << c.selected.size();
        EXPECT_EQ(menu.withdraw, c.withdraw) << c.selected.size();
    }
    EXPECT_TRUE(store.requests.count(CRequestKey(u"S", u"Two")));
    EXPECT_FALSE(store.requests.count(CRequestKey(u"S", u"One"))) << "asking the menu makes no record";
}

TEST_F(WebGameSearchTest, TheAccountShownFirstBeginsWithTheCurrentName) {
    CWebGameSearch search(store, access, hooks);
    // Added out of order and without becoming current, so the sorted names and the chosen index
    // come from the search alone.
    AddAccount("AC", "pw12", false);
    AddAccount("AB", "pw12", false);
    AddAccount("Zed", "pw12", false);
    const QStringList names = search.AccountNames();
    EXPECT_EQ(names, (QStringList{"AB", "AC", "Zed"}));
    // The first name that begins with the current one wins, whatever the case: "a" fits AB and AC
    // and gives index 0, "ac" fits AC alone and gives 1. "Q" fits none and gives -1, while no
    // current name at all gives the first account.
    const struct {
        const char* current;
        int index;
    } cases[] = {{"A", 0}, {"a", 0}, {"ac", 1}, {"z", 2}, {"Q", -1}, {"", 0}};
    for (const auto& c : cases) {
        store.currentAccount = QString::fromUtf8(c.current);
        EXPECT_EQ(search.InitialAccount(names), c.index) << c.current;
    }
    EXPECT_TRUE(search.CanEditOrDelete(QStringLiteral("AB")));
    // Unlike the choice above, editing and deleting need the exact name, case included.
    EXPECT_FALSE(search.CanEditOrDelete(QStringLiteral("ab")));
    EXPECT_FALSE(search.CanEditOrDelete(QString()));
}

TEST_F(WebGameSearchTest, DeletingAnAccountWithdrawsEveryRequestOfItsRace) {
    AddAccount("Zorgons");
    // Added last, so Other is the current account while Zorgons is being deleted.
    AddAccount("Other");
    CRequestItem mine;
    mine.race = u"Zorgons";
    mine.state = CRequestItem::Sent;
    mine.accessPoint = u"http://ap/a.php";
    // The same request for another race, which must not be touched.
    CRequestItem theirs = mine;
    theirs.race = u"Other";
    // Belongs to the deleted race, but a record in state New is no request, so there is nothing to
    // withdraw for it.
    CRequestItem lookup = mine;
    lookup.state = CRequestItem::New;
    store.requests[CRequestKey(u"S", u"One")] = mine;
    store.requests[CRequestKey(u"T", u"Two")] = mine;
    store.requests[CRequestKey(u"S", u"Three")] = theirs;
    store.requests[CRequestKey(u"S", u"Four")] = lookup;
    CWebGameSearch search(store, access, hooks);
    // Returns the name to show next, which also becomes the current one.
    EXPECT_EQ(search.DeleteAccount(QStringLiteral("Zorgons")), QStringLiteral("Other"));
    EXPECT_FALSE(store.accounts.count(QStringLiteral("Zorgons")));
    EXPECT_EQ(store.currentAccount, QStringLiteral("Other"));
    EXPECT_EQ(Record("S", "One")->state, CRequestItem::Withdraw) << "marked at once, for the checker too";
    // The records are already marked by now; this call asks the access point, whose "ok" then
    // removes them.
    search.RunWithdrawals();
    std::vector<QString> removed;
    for (const auto& r : access.removes) removed.push_back(r.Game);
    // Four is not among them although it carries the same race, because it was never sent.
    EXPECT_EQ(removed, (std::vector<QString>{"One", "Two"}));
    EXPECT_EQ(Record("S", "One"), nullptr);
    EXPECT_EQ(Record("T", "Two"), nullptr);
    EXPECT_NE(Record("S", "Three"), nullptr);
    // With the last account gone there is no name left to show, and the current name is emptied as
    // well.
    EXPECT_EQ(search.DeleteAccount(QStringLiteral("Other")), QString());
    EXPECT_EQ(store.currentAccount, QString());
}

TEST_F(WebGameSearchTest, EditingAccountsKeepsTheStoreAndTheBoxInStep) {
    CWebGameSearch search(store, access, hooks);
    CStringTable::Set(40397, QStringLiteral("Account %d"));
    // These answer the question whether an account that already has the name may be replaced.
    const auto never = [](const QString&) { return false; };
    const auto always = [](const QString&) { return true; };

    // A new account cancelled goes again.
    const CAccountItem fresh = search.MakeNewAccount();
    EXPECT_EQ(fresh.name, QStringLiteral("Account 1"));
    // The arguments are the name before the edit, whether the account is new, whether the edit was
    // confirmed, the edited account and the question about replacing. Here a new account is not
    // confirmed.
    auto r = search.FinishEdit(fresh.name, true, false, fresh, never);
    EXPECT_FALSE(r.stored);
    // The result tells the caller which names to take out of the box, add to it and select, so the
    // box can follow the store without being filled again.
    EXPECT_EQ(r.removeFromBox, fresh.name);
    EXPECT_TRUE(store.accounts.empty());

    // A new account confirmed is added and becomes current.
    CAccountItem edited = search.MakeNewAccount();
    edited.password = QStringLiteral("pw1234");
    // No other account has this name, so the answer of never does not matter here.
    r = search.FinishEdit(edited.name, true, true, edited, never);
    EXPECT_TRUE(r.stored);
    EXPECT_EQ(r.addToBox, edited.name);
    EXPECT_EQ(store.currentAccount, edited.name);
    EXPECT_EQ(store.accounts.at(edited.name).password, QStringLiteral("pw1234"));

    // Renamed to a free name: the account moves.
    CAccountItem renamed = store.accounts.at(edited.name);
    renamed.name = QStringLiteral("Zorgons");
    r = search.FinishEdit(edited.name, false, true, renamed, never);
    EXPECT_EQ(r.removeFromBox, edited.name);
    EXPECT_EQ(r.addToBox, QStringLiteral("Zorgons"));
    EXPECT_EQ(r.select, QStringLiteral("Zorgons"));
    EXPECT_EQ(search.AccountNames(), QStringList{"Zorgons"});

    // Renamed to a taken name: nothing changes unless the player agrees.
    AddAccount("Other", "other1", false);
    // Gives Zorgons an open request, to see what becomes of it when that account goes.
    store.requests[CRequestKey(u"S", u"One")].race = u"Zorgons";
    store.requests[CRequestKey(u"S", u"One")].state = CRequestItem::Sent;
    CAccountItem clash = store.accounts.at(QStringLiteral("Zorgons"));
    clash.name = QStringLiteral("Other");
    r = search.FinishEdit(QStringLiteral("Zorgons"), false, true, clash, never);
    // The player said no, so both accounts are still there and Other keeps its own password.
    EXPECT_FALSE(r.stored);
    EXPECT_EQ(store.accounts.at(QStringLiteral("Other")).password, QStringLiteral("other1"));
    EXPECT_EQ(search.AccountNames(), (QStringList{"Other", "Zorgons"}));
    // The player said yes: Zorgons is gone, and Other now has the password that came from it.
    r = search.FinishEdit(QStringLiteral("Zorgons"), false, true, clash, always);
    EXPECT_TRUE(r.stored);
    EXPECT_EQ(search.AccountNames(), QStringList{"Other"});
    EXPECT_EQ(store.accounts.at(QStringLiteral("Other")).password, QStringLiteral("pw1234"));
    EXPECT_EQ(Record("S", "One")->state, CRequestItem::Withdraw) << "the old account's requests are withdrawn";
}

TEST_F(WebGameSearchTest, TheWorkerSearchesAtOnceAndStopsWhileASearchWaits) {
    access.SetPoints({{"S", "http://ap/a.php", CFakeWebAccess::Answers, {Game("S", "One")}}});
    // Set before Start(), because the worker begins its first search without being asked.
    access.waitForCancel = true;
    CWebGameSearch search(store, access, hooks);
    search.Start();
    // Makes sure that the worker is held inside the search, so that Stop() has something to
    // interrupt.
    ASSERT_TRUE(access.WaitFor([&] { return access.searches == 1; }));
    const auto start = std::chrono::steady_clock::now();
    search.Stop();
    // The fake holds the search until it is cancelled, so a quick return shows that Stop() cancels
    // it and does not wait for it to run out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // Read straight after Stop() without waiting: the cancelled search has reported its end by the
    // time Stop() returns.
    EXPECT_EQ(LastStatus(), QStringLiteral("Stopped."));
}

}  // namespace
