// The document's threads: the load and update thread over fake subscribed
// views, closing while the UI is busy, the periodic closer on an injected
// clock, and the route-guess worker over turn databases from the report parser.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>

#include "DocumentTestSupport.h"
#include "client/turndata/GameDBClock.h"
#include "testsupport/Wait.h"

namespace {

using namespace std::chrono_literals;

// Exposes the document's waiting sets and events to the tests.
class CTestDoc : public CZELKDoc {
public:
    using CZELKDoc::CZELKDoc;
    std::set<SubscriptionId> ViewsWaiting() { return Refresh().ViewsWaiting(); }
    std::set<SubscriptionId> TablesWaiting() { return Refresh().TablesWaiting(); }
    bool FullRefreshPending() { return Refresh().FullRefreshPending(); }
    void Abort() { Refresh().AbortEvent().Set(); }
    // How often the windows were told of a new key or selection (each time with a full refresh).
    std::atomic<int> currentChanges{0};
    void OnCurrentKeyChanged() override {
        ++currentChanges;
        CZELKDoc::OnCurrentKeyChanged();
    }
    size_t QueueLength() { return RouteGuessesQueued(); }
};

// A table task that reads the planet count of the context's turn database.
class CCountTask : public CTableTask {
public:
    using CTableTask::CTableTask;
    void Run(const S_REFRESHCONTEXT& ctx, IDescriptionsAccess*) override {
        key = ctx.key;
        if (!ctx.gameData) return;
        auto db = ctx.gameData->Find(ctx.key);
        if (!db) return;
        CObjectLock lock(db.Get());
        CGameDBView view(*db, CGameDBView::ReadOnly);
        view.ForEachOfKind<RK_PLANET>(kKeyReport, [&](const S_STORAGELINK&, auto*) {
            ++planets;
            return true;
        });
    }
    S_GAMEKEY key;
    int planets = 0;
};

class CReload : public CReloadJob {
public:
    void Run(const AUTO::CSmartPtr<CGameDBRegistry>& data, CEvent*, IDescriptionsAccess*) override { ran = true; }
    bool ran = false;
};

// The game's windows: views 21 and 22 in the window in front, 11 in the window
// behind, each subscribed to the document's passes as the window host
// subscribes them (views are named by those numbers; their subscriptions have
// ids of their own).
class CFakeWindows : public IDocumentUi {
public:
    std::set<int> emptyViews;  // views that make no task (set before they subscribe)
    std::mutex mutex;
    std::vector<int> served, reloadAsked, reloaded;
    std::vector<AUTO::CSmartPtr<CTableTask>> outputs;
    std::atomic<int> turnDataChanged{0};
    std::map<int, CDocumentRefresh::CSubscription> subscriptions;

    // Subscribes the views and reports the host's order of them, front first.
    void Subscribe(CDocumentRefresh& refresh, const std::vector<int>& views = {11, 21, 22},
                   const std::vector<int>& order = {21, 22, 11}) {
        for (int view : views) subscriptions[view] = refresh.Subscribe(Subscriber(view));
        std::vector<SubscriptionId> ids;
        for (int view : order) ids.push_back(Id(view));
        refresh.SetOrder(ids);
    }
    SubscriptionId Id(int view) { return subscriptions.at(view).Id(); }

    CDocumentRefresh::S_SUBSCRIBER Subscriber(int view) {
        const bool empty = emptyViews.count(view) != 0;
        return {
            .makeTask = [empty]() -> AUTO::CSmartPtr<CTableTask> {
                AUTO::CSmartPtr<CTableTask> task;
                if (!empty) task.Attach(new CCountTask(0));
                return task;
            },
            .makeJob =
                [this, view] {
                    std::lock_guard lock(mutex);
                    reloadAsked.push_back(view);
                    AUTO::CSmartPtr<CReloadJob> job;
                    job.Attach(new CReload);
                    return job;
                },
            .takeTask =
                [this, view](const AUTO::CSmartPtr<CTableTask>& task) {
                    std::lock_guard lock(mutex);
                    served.push_back(view);
                    outputs.push_back(task);
                },
            .takeJob =
                [this, view](const AUTO::CSmartPtr<CReloadJob>& job) {
                    std::lock_guard lock(mutex);
                    if (static_cast<CReload*>(job.Get())->ran) reloaded.push_back(view);
                },
        };
    }
    void TurnDataChanged() override { ++turnDataChanged; }
    void StoreViewStates(std::map<std::u16string, S_VIEWSTATE>&) override {}
    void RestoreViewStates(const std::map<std::u16string, S_VIEWSTATE>&) override {}
    std::vector<int32_t> OpenViewIds() override { return {}; }
    void OpenView(int32_t) override {}
    void RestoreContext() override {}
    std::vector<int> Served() {
        std::lock_guard lock(mutex);
        return served;
    }
};

class DocumentThreadsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A game of three turns imported by the report parser, and its document file.
        QDir().mkpath(dir.filePath("galaxy"));
        {
            CGameDBRegistry registry(dir.filePath("galaxy"));
            for (uint16_t turn : {12, 13, 14}) ASSERT_TRUE(ImportSampleTurn(registry, turn));
        }
        CZELKDoc writer(host);
        ASSERT_TRUE(writer.SaveDocument(dir.filePath("galaxy.gds")));
    }
    QTemporaryDir dir;
    CFakeHost host{dir.path()};
    CFakeWindows windows;
    CThreadUiQueue ui;
};

TEST_F(DocumentThreadsTest, OpensTheLatestTurnAndFillsTheFrontFrameFirst) {
    CTestDoc doc(host);
    doc.Windows().Set(&windows, &ui);
    windows.Subscribe(doc.Refresh());
    ASSERT_TRUE(doc.OnOpenDocument(dir.filePath("galaxy.gds")));
    EXPECT_EQ(doc.Selection().Key(), S_GAMEKEY(14, 0, u"Zorgons"));
    EXPECT_EQ(host.m_Ready.load(), 1);
    doc.Refresh().RequestFullRefresh();
    ASSERT_TRUE(PollUntil([&] { return windows.Served().size() == 3; }));
    EXPECT_EQ(windows.Served(), (std::vector<int>{21, 22, 11}));
    for (auto& task : windows.outputs) {
        auto* t = static_cast<CCountTask*>(task.Get());
        EXPECT_EQ(t->key, S_GAMEKEY(14, 0, u"Zorgons"));
        EXPECT_EQ(t->planets, 12);
    }
    // Each served window's reload job ran, and the windows left both waiting sets.
    ASSERT_TRUE(PollUntil([&] {
        std::lock_guard lock(windows.mutex);
        return windows.reloaded.size() == 3;
    }));
    EXPECT_TRUE(doc.ViewsWaiting().empty());
}

TEST_F(DocumentThreadsTest, AnUpdateServesOneWindowAndEmptiesBothSets) {
    CTestDoc doc(host);
    doc.Windows().Set(&windows, &ui);
    windows.emptyViews = {22};
    windows.Subscribe(doc.Refresh());
    ASSERT_TRUE(doc.OnOpenDocument(dir.filePath("galaxy.gds")));
    ui.Drain();
    windows.subscriptions.at(21).RequestReload();
    windows.subscriptions.at(21).RequestUpdate();
    windows.subscriptions.at(22).RequestUpdate();
    ASSERT_TRUE(PollUntil([&] { return doc.ViewsWaiting().empty() && doc.TablesWaiting().empty(); }));
    ASSERT_TRUE(PollUntil([&] { return windows.Served().size() == 1; }));
    ui.Drain();
    std::lock_guard lock(windows.mutex);
    EXPECT_EQ(windows.served, std::vector<int>{21});
    // The view that made no task was not asked for a reload job by the update.
    EXPECT_EQ(std::count(windows.reloadAsked.begin(), windows.reloadAsked.end(), 22), 0);
}

TEST_F(DocumentThreadsTest, AnAbortHoldsUpdatesUntilTheNextFullRefresh) {
    CTestDoc doc(host);
    doc.Windows().Set(&windows, &ui);
    windows.Subscribe(doc.Refresh());
    ASSERT_TRUE(doc.OnOpenDocument(dir.filePath("galaxy.gds")));
    doc.Abort();
    windows.subscriptions.at(21).RequestUpdate();
    windows.subscriptions.at(11).RequestReload();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(doc.ViewsWaiting(), std::set<SubscriptionId>{windows.Id(21)});
    EXPECT_EQ(doc.TablesWaiting(), std::set<SubscriptionId>{windows.Id(11)});
    EXPECT_TRUE(windows.Served().empty());
    doc.Refresh().RequestFullRefresh();
    ASSERT_TRUE(PollUntil([&] { return windows.Served().size() == 3; }));
    EXPECT_TRUE(doc.ViewsWaiting().empty());
}

// Subscriptions the host's order does not name come after it, oldest first; a
// view that ends its subscription while its results are on their way never
// hears them, and one that subscribes later gets a new id.
TEST_F(DocumentThreadsTest, TheHostsOrderComesFirstAndAGoneViewHearsNothing) {
    CTestDoc doc(host);
    doc.Windows().Set(&windows, &ui);
    windows.Subscribe(doc.Refresh(), {11, 21, 22, 30, 40}, {22, 11});
    ASSERT_TRUE(doc.OnOpenDocument(dir.filePath("galaxy.gds")));
    doc.Refresh().RequestFullRefresh();
    ASSERT_TRUE(PollUntil([&] { return windows.Served().size() == 5; }));
    EXPECT_EQ(windows.Served(), (std::vector<int>{22, 11, 21, 30, 40}));

    ui.Drain();
    ui.Hang();
    const SubscriptionId gone = windows.Id(21);
    doc.Refresh().RequestFullRefresh();
    ASSERT_TRUE(PollUntil([&] { return ui.Waiting() >= 10; }));  // every task's and job's result is posted
    windows.subscriptions.erase(21);
    ui.Resume();
    ASSERT_TRUE(PollUntil([&] { return windows.Served().size() == 9; }));
    ui.Drain();
    EXPECT_EQ(windows.Served(), (std::vector<int>{22, 11, 21, 30, 40, 22, 11, 30, 40}));
    windows.subscriptions[21] = doc.Refresh().Subscribe(windows.Subscriber(21));
    EXPECT_GT(windows.Id(21), gone);
}

TEST_F(DocumentThreadsTest, ClosingWhileTheUiIsBusyReturnsWithinASecond) {
    auto doc = std::make_unique<CTestDoc>(host);
    doc->Windows().Set(&windows, &ui);
    windows.Subscribe(doc->Refresh());
    ASSERT_TRUE(doc->OnOpenDocument(dir.filePath("galaxy.gds")));
    ui.Drain();
    ui.Hang();
    doc->Refresh().RequestFullRefresh();
    // The load thread has posted results to the UI, which does not take them.
    ASSERT_TRUE(PollUntil([&] { return !doc->FullRefreshPending() && ui.Waiting() > 0; }));
    const auto start = std::chrono::steady_clock::now();
    doc.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms);
    EXPECT_TRUE(windows.Served().empty());
}

TEST_F(DocumentThreadsTest, TheLoadThreadGoesOnWhileTheUiDoesNotAnswer) {
    CTestDoc doc(host);
    doc.Windows().Set(&windows, &ui);
    windows.Subscribe(doc.Refresh());
    ASSERT_TRUE(doc.OnOpenDocument(dir.filePath("galaxy.gds")));
    ui.Drain();
    ui.Hang();
    // The refresh's results wait for the UI thread to take them; the thread itself does not wait.
    doc.Refresh().RequestFullRefresh();
    std::atomic<int> planets{-1};
    std::atomic<bool> answered{false};
    std::thread::id ranOn;
    doc.Refresh().RunOnWorker([&]() -> std::function<void()> {
        ranOn = std::this_thread::get_id();
        auto db = doc.GameData().Registry()->Find(doc.Selection().Key());
        CObjectLock lock(db.Get());
        CGameDBView view(*db, CGameDBView::ReadOnly);
        int n = 0;
        view.ForEachOfKind<RK_PLANET>(kKeyReport, [&](const S_STORAGELINK&, auto*) {
            ++n;
            return true;
        });
        planets = n;
        return [&] { answered = true; };
    });
    ASSERT_TRUE(PollUntil([&] { return planets.load() == 12; }));
    EXPECT_NE(ranOn, std::this_thread::get_id());
    EXPECT_NE(ranOn, ui.ThreadId());
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(answered) << "the answer waits for the UI thread";
    EXPECT_TRUE(windows.Served().empty());
    ui.Resume();
    ASSERT_TRUE(PollUntil([&] { return answered.load() && windows.Served().size() == 3; }));
}

TEST_F(DocumentThreadsTest, TheCommandRulesNeverWaitForABusyTurn) {
    CTestDoc doc(host);
    ASSERT_TRUE(doc.OnOpenDocument(dir.filePath("galaxy.gds")));
    const S_GAMEKEY key = doc.Selection().Key();
    auto db = doc.GameData().Registry()->Find(key);
    bool expected;
    {
        CObjectLock lock(db.Get());
        CGameDBView view(*db, CGameDBView::ReadOnly);
        expected = CDocumentGameData::HasRecordsOfKind(view, RK_PLANET);
    }
    ASSERT_TRUE(expected);
    // Another thread works on the turn: the answer is "not known", at once. The
    // turn is taken before its kinds are forgotten, so that the document's own
    // worker cannot read them again in between.
    CEvent locked = CEvent::ManualReset();
    CEvent release = CEvent::ManualReset();
    std::thread worker([&] {
        CObjectLock lock(db.Get());
        locked.Set();
        release.Wait(10000);
    });
    ASSERT_TRUE(locked.Wait(5000));
    doc.QueueImportedTurn(key);  // forgets what the turn held
    bool known = true;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(doc.GameData().TurnHasRecords(doc.Selection().Key(), RK_PLANET, known));
    EXPECT_FALSE(known);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
    release.Set();
    worker.join();
    // The document's worker now reads the imported turn and may hold it for a
    // moment: the answer becomes known once either of them has kept the kinds.
    bool has = false;
    ASSERT_TRUE(PollUntil([&] {
        has = doc.GameData().TurnHasRecords(doc.Selection().Key(), RK_PLANET, known);
        return known;
    }));
    EXPECT_TRUE(has);
    // Kept: answered from memory while the turn is busy again.
    CEvent again = CEvent::ManualReset();
    CEvent done = CEvent::ManualReset();
    std::thread busy([&] {
        CObjectLock lock(db.Get());
        again.Set();
        done.Wait(10000);
    });
    ASSERT_TRUE(again.Wait(5000));
    EXPECT_TRUE(doc.GameData().TurnHasRecords(doc.Selection().Key(), RK_PLANET, known));
    EXPECT_TRUE(known);
    done.Set();
    busy.join();
}

TEST_F(DocumentThreadsTest, ShutdownEndsEveryThread) {
    CTestDoc doc(host);
    doc.Windows().Set(&windows, &ui);
    windows.Subscribe(doc.Refresh());
    ASSERT_TRUE(doc.OnOpenDocument(dir.filePath("galaxy.gds")));
    host.m_Shutdown.Set();
    doc.Refresh().RequestFullRefresh();
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(windows.Served().empty());
}

std::atomic<uint32_t> g_Tick{1000};
uint32_t FakeTick() { return g_Tick.load(); }

TEST_F(DocumentThreadsTest, ThePeriodicThreadClosesIdleDatabasesOnItsClock) {
    SetGameDBTickSource(&FakeTick);
    {
        S_DOCUMENTTIMING timing;
        timing.periodicMs = 10;
        CTestDoc doc(host, timing);
        ASSERT_TRUE(doc.OnOpenDocument(dir.filePath("galaxy.gds")));
        // The route guess uses every database once; let it finish first.
        ASSERT_TRUE(PollUntil([&] {
            auto r = host.Route();
            return std::count(r.begin(), r.end(), "end") == 3;
        }));
        auto db = doc.GameData().Registry()->Find(S_GAMEKEY(13, 0, u"Zorgons"));
        ASSERT_TRUE(db);
        {
            CObjectLock lock(db.Get());
            CGameDBView view(*db, CGameDBView::ReadOnly);
            ASSERT_TRUE(view);
        }
        std::this_thread::sleep_for(50ms);
        {
            CObjectLock lock(db.Get());
            EXPECT_TRUE(db->IsOpen());  // used just now
        }
        g_Tick += CGameDBRegistry::kIdleMilliseconds + 1;
        EXPECT_TRUE(PollUntil([&] {
            CObjectLock lock(db.Get());
            return !db->IsOpen();
        }));
    }
    SetGameDBTickSource(nullptr);
}

TEST_F(DocumentThreadsTest, TheRouteGuessRunsOncePerDatabaseAndMarksItDone) {
    CTestDoc doc(host);
    doc.Windows().Set(&windows, &ui);
    ASSERT_TRUE(doc.OnOpenDocument(dir.filePath("galaxy.gds")));
    ASSERT_TRUE(PollUntil([&] {
        auto r = host.Route();
        return std::count(r.begin(), r.end(), "end") == 3 && doc.QueueLength() == 0;
    }));
    // 12 planets: 66 pairs, no progress message.
    EXPECT_EQ(host.Route(), (std::vector<std::string>{"start 66", "end", "start 66", "end", "start 66", "end"}));
    auto registry = doc.GameData().Registry();
    std::vector<S_GAMEKEY> keys;
    registry->GetKeys(keys);
    for (auto& key : keys) {
        auto db = registry->Find(key);
        CObjectLock lock(db.Get());
        EXPECT_FALSE(db->NeedsPostImport());
    }
    // The shown turn's views heard of it.
    EXPECT_TRUE(PollUntil([&] { return windows.turnDataChanged.load() >= 1; }));
    // A key queued twice before its pass is processed once, and once more when the
    // second request came while that pass ran; a key without a database is dropped quietly.
    doc.QueueImportedTurn(S_GAMEKEY(99, 0, u"Zorgons"));
    doc.QueueImportedTurn(S_GAMEKEY(12, 0, u"Zorgons"));
    doc.QueueImportedTurn(S_GAMEKEY(12, 0, u"Zorgons"));
    ASSERT_TRUE(PollUntil([&] {
        auto r = host.Route();
        return std::count(r.begin(), r.end(), "end") >= 4 && doc.QueueLength() == 0;
    }));
    std::this_thread::sleep_for(50ms);
    const size_t told = host.Route().size();
    EXPECT_TRUE(told == 8u || told == 10u) << told;
}

// A host that has the game's turns queued again when the first guess starts,
// as an import that finishes while the guess of its turn runs does.
class CRequeueHost : public CFakeHost {
public:
    using CFakeHost::CFakeHost;
    void RouteGuessStarted(uint64_t thread, int64_t pairs) override {
        CFakeHost::RouteGuessStarted(thread, pairs);
        if (const std::function<void()> requeue = std::exchange(onFirstStart, nullptr)) requeue();
    }
    std::function<void()> onFirstStart;  // called on the worker thread
};

TEST_F(DocumentThreadsTest, ATurnQueuedWhileItsRouteGuessRunsIsGuessedAgain) {
    CRequeueHost requeueHost(dir.path());
    CTestDoc doc(requeueHost);
    requeueHost.onFirstStart = [&doc] {
        for (uint16_t turn : {12, 13, 14}) doc.QueueImportedTurn(S_GAMEKEY(turn, 0, u"Zorgons"));
    };
    ASSERT_TRUE(doc.OnOpenDocument(dir.filePath("galaxy.gds")));
    // The turn being guessed is guessed once more; the two others, queued twice before their turn, once.
    EXPECT_TRUE(PollUntil([&] {
        auto r = requeueHost.Route();
        return std::count(r.begin(), r.end(), "end") == 4 && doc.QueueLength() == 0;
    })) << ::testing::PrintToString(requeueHost.Route());
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(requeueHost.Route().size(), 8u);
}

TEST(RouteProgress, MaskFollowsThePairCount) {
    const struct { int64_t pairs, mask; } cases[] = {{0, 0}, {45, 0}, {256, 0}, {257, 1}, {1000 * 999 / 2, 2047}};
    for (auto c : cases) EXPECT_EQ(CDocumentRouteGuess::ProgressMask(c.pairs), c.mask) << c.pairs;
}

// A worker's posts run on the thread that made the queue, in their order and
// only when that thread handles its events; the worker never waits for it, and
// what is still queued when the queue goes is dropped.
TEST(QtUiQueue, RunsPostsInOrderOnItsThreadAndDropsThemWhenItGoes) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    for (const bool queueLives : {true, false}) {
        SCOPED_TRACE(queueLives);
        auto queue = CreateQtUiQueue();
        std::vector<int> ran;
        std::vector<std::thread::id> ranOn;
        std::thread worker([&] {
            for (int i = 0; i < 3; ++i)
                queue->Post([&, i] {
                    ran.push_back(i);
                    ranOn.push_back(std::this_thread::get_id());
                });
        });
        worker.join();  // posted without this thread handling a single event
        EXPECT_TRUE(ran.empty());
        if (!queueLives) queue.reset();
        QCoreApplication::processEvents();
        EXPECT_EQ(ran, queueLives ? (std::vector<int>{0, 1, 2}) : std::vector<int>{});
        for (const std::thread::id id : ranOn) EXPECT_EQ(id, std::this_thread::get_id());
    }
}

TEST(DocumentSelection, ToggleAddAndKeyComparison) {
    QTemporaryDir dir;
    CFakeHost host(dir.path());
    CTestDoc doc(host);
    doc.Selection().SetKey(S_GAMEKEY(10, 0, u"Zorgons"));
    EXPECT_TRUE(doc.Selection().IsKey(S_GAMEKEY(10, 0, u"ZORGONS")));
    EXPECT_FALSE(doc.Selection().IsKey(S_GAMEKEY(10, 1, u"Zorgons")));
    const S_STORAGELINK link(3, 4);
    EXPECT_EQ(doc.Selection().Toggle(link, S_GAMEKEY(11, 0, u"Zorgons")), 0);
    EXPECT_EQ(doc.Selection().Toggle(link, S_GAMEKEY(10, 0, u"zorgons")), 1);
    EXPECT_EQ(doc.Selection().Toggle(link, S_GAMEKEY(10, 0, u"Zorgons")), 0);
    doc.Selection().Toggle(link, S_GAMEKEY(10, 0, u"Zorgons"));
    std::list<S_SELECTIONITEM> out;
    // Nothing new to add: the windows hear nothing and no refresh is asked for.
    EXPECT_TRUE(doc.FullRefreshPending());
    const int changes = doc.currentChanges;
    doc.Selection().Add({S_SELECTIONITEM{link, u"x"}});
    EXPECT_EQ(doc.currentChanges, changes);
    doc.Selection().Add({S_SELECTIONITEM{S_STORAGELINK(5, 0), u"named"}});
    EXPECT_EQ(doc.Selection().Get(out), S_GAMEKEY(10, 0, u"Zorgons"));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(out.back().text.empty());
    // A new key empties the selection.
    doc.Selection().SetKey(S_GAMEKEY(11, 0, u"Zorgons"));
    doc.Selection().Get(out);
    EXPECT_TRUE(out.empty());
}

TEST(DocumentNewGame, CreatesTheFoldersAndFileInLowerCase) {
    QTemporaryDir dir;
    CFakeHost host(dir.path());
    const struct {
        const char* name;
        S_NEWGAME params;
        bool ok;
        const char* folder;
    } cases[] = {
        {"plain", {0, u"MyGame", u"Zorgons", u"pw", u""}, true, "mygame"},
        {"with a host", {1, u"Served", u"Krell", u"pw2", u"127.0.0.1"}, true, "served"},
        {"separator", {1, u"../evil", u"Krell", u"pw", u""}, false, nullptr},
        {"dot dot", {1, u"..", u"Krell", u"pw", u""}, false, nullptr},
        {"empty", {1, u"", u"Krell", u"pw", u""}, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.m_NewGameAnswer = c.params;
        S_NEWGAME pending;
        pending.mode = c.params.mode;
        if (pending.mode == 1) pending = c.params;
        CZELKDoc doc(host);
        EXPECT_EQ(doc.OnNewDocument(pending), c.ok);
        if (!c.ok) continue;
        // The file is written by the document's saver.
        doc.FinishSaves();
        const QString base = dir.filePath(QString::fromUtf8(c.folder));
        EXPECT_TRUE(QFile::exists(base + QStringLiteral(".gds")));
        EXPECT_TRUE(QDir(base).exists());
        EXPECT_TRUE(QDir(base + QStringLiteral(".mail")).exists());
        EXPECT_TRUE(QDir(base + QStringLiteral(".misc")).exists());
        EXPECT_EQ(doc.Paths().GetGameName(), U16(c.folder));
        EXPECT_EQ(doc.Data().GetServerKind(), c.params.mode == 1 ? 1 : 0);
        EXPECT_EQ(doc.Data().GetConnectionMode().transferMode, c.params.mode == 1 ? 1 : -1);
        ASSERT_EQ(doc.Races().All().size(), 1u);
        EXPECT_EQ(doc.Races().All()[0].info.password, c.params.password);
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("evil.gds")));
    const auto calls = host.m_Transport.Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), u"FakeLogin served Krell 127.0.0.1"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), u"UpdateRaces mygame Zorgons"), calls.end());
}

TEST(DocumentNewGame, AnExistingFolderIsConfirmedByTheUser) {
    QTemporaryDir dir;
    CFakeHost host(dir.path());
    // A folder holding something of the user's (an empty one is taken without a question).
    QDir().mkpath(dir.filePath("taken"));
    {
        QFile kept(dir.filePath("taken/notes.txt"));
        ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
        kept.write("mine");
    }
    S_NEWGAME params{1, u"Taken", u"Zorgons", u"pw", u""};
    host.m_Answer = EAnswer::No;
    {
        CZELKDoc doc(host);
        EXPECT_FALSE(doc.OnNewDocument(params));
    }
    EXPECT_EQ(host.m_Questions, std::vector<int>{40456});
    host.m_Answer = EAnswer::Yes;
    CZELKDoc doc(host);
    EXPECT_TRUE(doc.OnNewDocument(params));
}

}  // namespace
