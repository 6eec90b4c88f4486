// The order checker on a real game document with an imported turn: loads,
// re-imports of the editor's text with the order import's verdicts, answers
// to requests with the editor's range, coalesced jobs, and the automated
// player's recalculation under the shared lock.
#include <gtest/gtest.h>

#include <chrono>

#include "../../document/tests/DocumentTestSupport.h"
#include "client/orders/OrderChecker.h"
#include "testsupport/Wait.h"

namespace {

using namespace std::chrono_literals;

// The editor's side: a text, and what the checker answered.
class CFakeEditor : public IOrderEditorLink {
public:
    bool TakeText(QString& text) override {
        {
            std::unique_lock lock(m_Mutex);
            ++m_Takes;
            m_Cv.wait(lock, [this] { return !m_Gate; });
            text = m_Text;
        }
        return true;
    }
    // Tells the snapshot the text was drawn from once one is set (DrawnFrom).
    bool TakeShownText(QString& text, std::optional<S_ORDERSNAPSHOT>& shown) override {
        if (!TakeText(text)) return false;
        std::lock_guard lock(m_Mutex);
        shown = m_Shown;
        return true;
    }
    void OrdersReady(bool changed, bool sameKey) override {
        std::lock_guard lock(m_Mutex);
        m_Ready.push_back({changed, sameKey});
    }
    void DrawnFrom(const S_ORDERSNAPSHOT& snapshot) {
        std::lock_guard lock(m_Mutex);
        m_Shown = snapshot;
    }
    void RequestAnswered(S_ORDERREQUEST& request) override {
        std::lock_guard lock(m_Mutex);
        m_Answers.push_back(request);
    }
    void SetText(const QString& text) {
        std::lock_guard lock(m_Mutex);
        m_Text = text;
    }
    void Close(bool closed) {
        {
            std::lock_guard lock(m_Mutex);
            m_Gate = closed;
        }
        m_Cv.notify_all();
    }
    size_t ReadyCount() {
        std::lock_guard lock(m_Mutex);
        return m_Ready.size();
    }
    std::pair<bool, bool> LastReady() {
        std::lock_guard lock(m_Mutex);
        return m_Ready.back();
    }
    std::vector<S_ORDERREQUEST> Answers() {
        std::lock_guard lock(m_Mutex);
        return m_Answers;
    }
    int Takes() {
        std::lock_guard lock(m_Mutex);
        return m_Takes;
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Cv;
    bool m_Gate = false;
    int m_Takes = 0;
    QString m_Text;
    std::optional<S_ORDERSNAPSHOT> m_Shown;
    std::vector<std::pair<bool, bool>> m_Ready;
    std::vector<S_ORDERREQUEST> m_Answers;
};

// An automated player inside the test.
struct S_FAKEAI {
    std::atomic<int> calls{0};
    QString error;
    QString orders = QStringLiteral("A Krell\r\nW Krell\r\n");
    QString seen;
};

class CFakeProcessor : public IAIOrderProcessor {
public:
    explicit CFakeProcessor(S_FAKEAI& ai) : m_Ai(ai) {}
    void SetCurrentDir(const QString& folder) override { m_Ai.seen = folder; }
    bool IsExist(const QString&, const QString&, int turn) override { return turn == 12; }
    QString RecalcOrder(const QString& game, const QString& race, int turn) override {
        ++m_Ai.calls;
        m_Ai.seen += QStringLiteral("|%1|%2|%3").arg(game, race).arg(turn);
        return m_Ai.error;
    }
    QString Order() override { return m_Ai.orders; }

private:
    S_FAKEAI& m_Ai;
};

std::vector<std::u16string> DbLines(CZELKDoc& doc) {
    S_GAMEKEY key;
    std::vector<S_ORDERLINE> lines;
    doc.Orders().GetOrderLines(key, lines);
    std::vector<std::u16string> out;
    for (auto& l : lines) out.push_back(l.line);
    return out;
}

class OrderCheckerTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.m_NewGameAnswer = S_NEWGAME{0, u"Alpha", u"Zorgons", u"pw", u""};
        doc = std::make_unique<CZELKDoc>(host);
        ASSERT_TRUE(doc->OnNewDocument(S_NEWGAME{}));
        ASSERT_TRUE(ImportSampleTurn(*doc->GameData().Registry(), 12));
        doc->Selection().SetKey(key);
        setup.shutdown = &host.ShutdownEvent();
        setup.aiDataFolder = dir.filePath("aidata");
        setup.aiLockPath = dir.filePath("ai.lock");
        setup.aiFactory = [this](QString&) { return std::make_unique<CFakeProcessor>(ai); };
        setup.log = [this](const QString& line) { host.WriteLog(line); };
    }
    void Start() {
        checker = std::make_unique<COrderChecker>(*doc, core, editor, setup);
        checker->Start();
    }
    void TearDown() override { checker.reset(); }

    // Loads the current turn and waits for the redraw.
    void Load() {
        const size_t before = editor.ReadyCount();
        checker->SignalReload();
        ASSERT_TRUE(PollUntil([&] { return editor.ReadyCount() > before; }));
    }
    void ImportText(const QString& text) {
        editor.SetText(text);
        const size_t before = editor.ReadyCount();
        checker->SignalImport();
        ASSERT_TRUE(PollUntil([&] { return editor.ReadyCount() > before; }));
    }
    S_ORDERREQUEST Request(int first, int last) {
        S_ORDERREQUEST r;
        r.key = core.SnapshotKey();
        r.first = first;
        r.last = last;
        const size_t before = editor.Answers().size();
        core.SetPendingRequest(r);
        checker->SignalRequest();
        EXPECT_TRUE(PollUntil([&] { return editor.Answers().size() > before; }));
        return editor.Answers().back();
    }

    QTemporaryDir dir;
    CFakeHost host{dir.path()};
    std::unique_ptr<CZELKDoc> doc;
    const S_GAMEKEY key{12, 0, u"Zorgons"};
    COrderEditorCore core;
    CFakeEditor editor;
    S_FAKEAI ai;
    S_ORDERCHECKERSETUP setup;
    std::unique_ptr<COrderChecker> checker;
};

TEST_F(OrderCheckerTest, LoadReadsTheTurnsLinesAndTellsWhetherTheTurnIsTheSame) {
    ASSERT_TRUE(doc->Orders().AddOrders(key, u"A Krell\n"));
    Start();
    Load();
    EXPECT_EQ(editor.LastReady(), std::make_pair(false, false));
    ASSERT_EQ(core.Snapshot().lines.size(), 1u);
    EXPECT_EQ(core.Snapshot().lines[0].line, u"A Krell");
    EXPECT_EQ(core.SnapshotKey(), key);
    Load();
    EXPECT_EQ(editor.LastReady(), std::make_pair(false, true));
    // Another turn: the snapshot takes it and the load says it is not the same.
    ASSERT_TRUE(ImportSampleTurn(*doc->GameData().Registry(), 13));
    doc->Selection().SetKey(S_GAMEKEY(13, 0, u"Zorgons"));
    Load();
    EXPECT_EQ(editor.LastReady(), std::make_pair(false, false));
    EXPECT_TRUE(core.Snapshot().lines.empty());
}

TEST_F(OrderCheckerTest, ImportReplacesTheTurnsOrdersWithTheTextAndItsVerdicts) {
    ASSERT_TRUE(doc->Orders().AddOrders(key, u"W Krell\n"));
    Start();
    Load();
    ImportText(QStringLiteral("a Krell\nQ nonsense\n\nS 1 Nowhere\n# note\x0001 kept\n"));
    EXPECT_EQ(editor.LastReady(), std::make_pair(true, false));
    const auto lines = core.Snapshot().lines;
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].line, u"a Krell");
    EXPECT_TRUE(lines[0].message.empty());
    EXPECT_EQ(lines[0].normalized, u"A Krell");
    EXPECT_FALSE(lines[1].message.empty());          // unknown command
    EXPECT_FALSE(lines[2].message.empty());          // no such group or planet
    EXPECT_EQ(lines[3].line, u"# note\x0001 kept");  // the editor keeps the note
    // The earlier "W Krell" is gone: the text replaced the orders; the database holds the order part only.
    EXPECT_EQ(DbLines(*doc), (std::vector<std::u16string>{u"a Krell", u"Q nonsense", u"S 1 Nowhere", u"# note"}));
}

TEST_F(OrderCheckerTest, OrdersAddedElsewhereBeforeTheEditorsImportAreNotLost) {
    ASSERT_TRUE(doc->Orders().AddOrders(key, u"A Krell\n"));
    Start();
    Load();
    // The map adds a line while the player edits the text the editor shows.
    ASSERT_TRUE(doc->Orders().AddOrders(key, u"W Krell\n"));
    ImportText(QStringLiteral("A Krell\n# mine\n"));
    EXPECT_EQ(DbLines(*doc), (std::vector<std::u16string>{u"A Krell", u"# mine", u"W Krell"}));
    EXPECT_EQ(core.Snapshot().lines.size(), 3u);
}

// The document tells the editor of each import, and the editor may give the
// checker its text again before it has drawn the import: the typed lines are
// in the turn then, and must not count as lines added elsewhere.
TEST_F(OrderCheckerTest, AnImportTheEditorHasNotDrawnYetAddsNoLineTwice) {
    Start();
    Load();
    editor.DrawnFrom(core.Snapshot());  // the empty turn; nothing is drawn after this
    const QString typed = QStringLiteral("A Krell\nS 1 Nowhere\n");
    ImportText(typed);
    ImportText(typed);
    EXPECT_EQ(DbLines(*doc), (std::vector<std::u16string>{u"A Krell", u"S 1 Nowhere"}));
    EXPECT_EQ(core.Snapshot().lines.size(), 2u);
    // A line another road stores meanwhile joins the text once, at every import
    // until the editor draws it.
    ASSERT_TRUE(doc->Orders().AddOrders(key, u"W Krell\n"));
    const QString more = typed + QStringLiteral("# mine\n");
    ImportText(more);
    ImportText(more);
    EXPECT_EQ(DbLines(*doc), (std::vector<std::u16string>{u"A Krell", u"S 1 Nowhere", u"# mine", u"W Krell"}));
    // Drawn: the text now holds the line, and it is not added again.
    editor.DrawnFrom(core.Snapshot());
    ImportText(more + QStringLiteral("W Krell\n"));
    EXPECT_EQ(DbLines(*doc), (std::vector<std::u16string>{u"A Krell", u"S 1 Nowhere", u"# mine", u"W Krell"}));
}

TEST_F(OrderCheckerTest, RequestAnswersTheLinesOfTheEditorsRange) {
    Start();
    Load();
    const QString text = QStringLiteral("A Krell\n\nW Krell\n# c\n");
    editor.SetText(text);
    // Whole text.
    S_ORDERREQUEST all = Request(-1, -1);
    EXPECT_EQ(COrderEditorCore::PrepareRequestText(all).text, "A Krell\r\nW Krell\r\n# c\r\n");
    EXPECT_EQ(all.key, key);
    // From the start of "W Krell" to right after its line break: that line alone.
    const int w = int(text.indexOf(QStringLiteral("W Krell")));
    S_ORDERREQUEST one = Request(w, w + 8);
    EXPECT_EQ(COrderEditorCore::PrepareRequestText(one).text, "W Krell\r\n");
    // A range over the empty line only holds no order.
    S_ORDERREQUEST none = Request(8, 9);
    EXPECT_EQ(COrderEditorCore::PrepareRequestText(none).text, "");
    // The request imported the text as well.
    EXPECT_EQ(DbLines(*doc), (std::vector<std::u16string>{u"A Krell", u"W Krell", u"# c"}));
}

TEST_F(OrderCheckerTest, TwoRequestsBeforeTheCheckerWakesGetOneAnswer) {
    Start();
    Load();
    editor.SetText(QStringLiteral("A Krell\n"));
    // Hold the checker inside an import job while two requests are made.
    editor.Close(true);
    const int takes = editor.Takes();
    checker->SignalImport();
    ASSERT_TRUE(PollUntil([&] { return editor.Takes() > takes; }));
    S_ORDERREQUEST first, second;
    first.key = second.key = key;
    first.reply = EOrderReply::Clipboard;
    second.reply = EOrderReply::File;
    core.SetPendingRequest(first);
    checker->SignalRequest();
    core.SetPendingRequest(second);
    checker->SignalRequest();
    editor.Close(false);
    ASSERT_TRUE(PollUntil([&] { return !editor.Answers().empty(); }));
    // A recalculation is the checker's last job in line: once it ran, no answer is pending.
    ai.error = QStringLiteral("not this time");
    checker->SignalRecalculate();
    ASSERT_TRUE(PollUntil([&] { return ai.calls.load() == 1; }));
    ASSERT_EQ(editor.Answers().size(), 1u);
    EXPECT_EQ(editor.Answers()[0].reply, EOrderReply::File);
}

TEST_F(OrderCheckerTest, NoTurnDatabaseDropsTheJobAndKeepsTheText) {
    Start();
    // Nothing loaded yet: the snapshot's key is not valid.
    editor.SetText(QStringLiteral("A Krell\n"));
    checker->SignalImport();
    S_ORDERREQUEST r;
    r.key = S_GAMEKEY(40, 0, u"Zorgons");  // a turn that is not open
    core.SetPendingRequest(r);
    checker->SignalRequest();
    // Imports go before loads: once the load is drawn, the import was dropped.
    Load();
    EXPECT_EQ(editor.ReadyCount(), 1u);
    EXPECT_TRUE(DbLines(*doc).empty());
    // A recalculation goes after requests: once it ran, the request was dropped.
    ai.error = QStringLiteral("not this time");
    checker->SignalRecalculate();
    ASSERT_TRUE(PollUntil([&] { return ai.calls.load() == 1; }));
    EXPECT_TRUE(editor.Answers().empty());
    EXPECT_TRUE(DbLines(*doc).empty());
}

TEST_F(OrderCheckerTest, RecalculationReplacesTheOrdersWithThePlayersOrders) {
    ASSERT_TRUE(doc->Orders().AddOrders(key, u"W Krell\n# old\n"));
    Start();
    Load();
    checker->SignalRecalculate();
    ASSERT_TRUE(PollUntil([&] { return editor.ReadyCount() == 2; }));
    EXPECT_EQ(editor.LastReady(), std::make_pair(true, false));
    EXPECT_EQ(DbLines(*doc), (std::vector<std::u16string>{u"A Krell", u"W Krell"}));
    EXPECT_EQ(core.Snapshot().lines.size(), 2u);
    EXPECT_EQ(ai.seen, dir.filePath("aidata") + QStringLiteral("|alpha|Zorgons|12"));
}

TEST_F(OrderCheckerTest, RecalculationErrorIsLoggedAndLeavesTheOrders) {
    ASSERT_TRUE(doc->Orders().AddOrders(key, u"W Krell\n"));
    ai.error = QStringLiteral("no data");
    Start();
    Load();
    checker->SignalRecalculate();
    ASSERT_TRUE(PollUntil([&] { return host.Log().size() == 1; }));
    EXPECT_EQ(host.Log()[0], QStringLiteral("Internal AI: no data\r\n"));
    EXPECT_EQ(DbLines(*doc), std::vector<std::u16string>{u"W Krell"});
    EXPECT_EQ(editor.ReadyCount(), 1u);
}

TEST_F(OrderCheckerTest, RecalculationWaitsForTheSharedLockAndStopEndsTheWait) {
    Start();
    Load();
    CSharedAILock other(setup.aiLockPath);
    ASSERT_TRUE(other.Acquire({}));
    checker->SignalRecalculate();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(ai.calls.load(), 0);
    other.Release();
    ASSERT_TRUE(PollUntil([&] { return ai.calls.load() == 1; }));
    // Held again: closing the editor ends the wait without a recalculation.
    ASSERT_TRUE(other.Acquire({}));
    checker->SignalRecalculate();
    std::this_thread::sleep_for(100ms);
    const auto start = std::chrono::steady_clock::now();
    checker->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(ai.calls.load(), 1);
}

TEST_F(OrderCheckerTest, PluginProcessorComesOnlyFromAnAbsoluteFolder) {
    setup.aiFactory = PluginOrderProcessorFactory(QStringLiteral(ZELK_TEST_PLUGIN_DIR));
    EXPECT_TRUE(COrderChecker::AIHasData(setup, QStringLiteral("alpha"), key));
    EXPECT_FALSE(COrderChecker::AIHasData(setup, QStringLiteral("alpha"), S_GAMEKEY(13, 0, u"Zorgons")));
    // The lock held elsewhere: the question gives up after its time-out.
    {
        CSharedAILock other(setup.aiLockPath);
        ASSERT_TRUE(other.Acquire({}));
        EXPECT_FALSE(COrderChecker::AIHasData(setup, QStringLiteral("alpha"), key, 100));
    }
    Start();
    Load();
    checker->SignalRecalculate();
    ASSERT_TRUE(PollUntil([&] { return editor.ReadyCount() == 2; }));
    EXPECT_EQ(DbLines(*doc), std::vector<std::u16string>{u"# played for Zorgons in alpha turn 12"});

    QString error;
    EXPECT_EQ(PluginOrderProcessorFactory(QStringLiteral("testplugin"))(error), nullptr);
    EXPECT_TRUE(error.contains(QStringLiteral("not installed")));
    setup.aiFactory = PluginOrderProcessorFactory(QStringLiteral("testplugin"));
    EXPECT_FALSE(COrderChecker::AIHasData(setup, QStringLiteral("alpha"), key));
    EXPECT_TRUE(host.Log().back().startsWith(QStringLiteral("Internal AI: ")));
}

}  // namespace
