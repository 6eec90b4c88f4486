/*
 * Drives the transport singleton with its real threads, replacing the channels that send and
 * receive with lambdas and fake containers. A test sets the channels, configures a game, queues
 * items or calls CheckNow, and then waits for the outcome, since the work happens on other
 * threads. Results come back through Sink as numbered notifications with XML bytes, or through
 * counters that are polled. Values shared with those threads are atomic or guarded by a mutex. The
 * fixture shuts the transport down after each test and puts back the intervals a test may have
 * shortened.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <pugixml.hpp>
#include <thread>

#include "platform/CodePage.h"
#include "testsupport/Wait.h"
#include "transport/core/ThreadWrapper.h"
#include "transport/core/Transport.h"

namespace {

using namespace std::chrono_literals;

// Records notifications and lets a test wait for one of a code.
class Sink : public INotifySink {
public:
    // Called from the transport's threads while the test thread waits. The bytes are stored as a
    // QByteArray of their own, so they stay readable after the call.
    void Notify(uint32_t code, const QByteArray& bytes) override {
        std::lock_guard lock(m);
        items.emplace_back(code, bytes);
        cv.notify_all();
    }
    // Counts from the start of the test, because items are never removed: to wait for a second
    // completion, ask for 2. It returns as soon as the count is reached and gives false after the
    // timeout.
    bool WaitFor(uint32_t code, size_t count, std::chrono::milliseconds timeout = 5s) {
        std::unique_lock lock(m);
        return cv.wait_for(lock, timeout, [&] { return CountLocked(code) >= count; });
    }
    size_t Count(uint32_t code) {
        std::lock_guard lock(m);
        return CountLocked(code);
    }
    std::vector<QByteArray> Of(uint32_t code) {
        std::lock_guard lock(m);
        std::vector<QByteArray> out;
        for (auto& i : items)
            if (i.first == code) out.push_back(i.second);
        return out;
    }
    // Public because some tests go through items themselves; they must hold this mutex while they
    // do.
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::pair<uint32_t, QByteArray>> items;

private:
    // The caller must hold m. It does not lock by itself because std::mutex is not recursive and
    // the callers above already own it.
    size_t CountLocked(uint32_t code) const {
        return size_t(std::count_if(items.begin(), items.end(), [&](auto& i) { return i.first == code; }));
    }
};

// Gives an empty string when the text can't be parsed or has no such attribute, as pugixml answers
// with empty nodes instead of failing. A test for a non-empty value therefore also proves that the
// attribute is there.
std::string Attr(const QByteArray& doc, const char* name) {
    pugi::xml_document d;
    d.load_buffer(doc.constData(), size_t(doc.size()));
    return d.child("root").attribute(name).value();
}

class ThreadsTest : public ::testing::Test {
protected:
    // The instance is shared by all tests in the process, so the channels of an earlier test are
    // cleared before Init starts work with the new sink and folder.
    void SetUp() override {
        t = CTransport::GetInstance();
        t->SetChannels({});
        t->Init(&sink, store.path());
    }
    // Shutdown comes first, while sink and the temporary folders still exist; these members are
    // destroyed after TearDown. The intervals belong to the class, not to one test, and would
    // otherwise carry over.
    void TearDown() override {
        t->Shutdown();
        t->SetChannels({});
        CTransport::SetStopTimeoutMs(30000);
        CTransport::SetRetryIntervalMs(60000);
    }
    // The tests use transfer mode 0 for the folder, 1 for direct, 2 for mail, 3 for the mail
    // folder and 4 for web. The output folder is set in each mode but matters for mode 0. Calling
    // this for a closed game opens it again.
    void UseMode(const QString& game, int transferMode) {
        S_TRANSPORT_CONNECTION_MODE m;
        m.TransferMode = transferMode;
        m.Offline.Output = out.path();
        t->UpdateConfig(game, m);
    }
    QTemporaryDir store;
    QTemporaryDir out;
    Sink sink;
    CTransport* t = nullptr;
};

// An orders file is named by game, race, three digits of turn and three of a running number, so
// turn 7 gives "G-Ab007000.ord" and then "G-Ab007001.ord". Messages leave the turn out and count
// on their own, from "G-Ab000.msg". Queueing the same text twice must not overwrite the first
// file.
TEST_F(ThreadsTest, FolderChannelWritesNumberedFilesInWindows1251) {
    std::mutex savedMutex;
    QStringList saved;
    CTransportChannels channels;
    // Runs on a transport thread, hence the lock around the list.
    channels.savedToFolder = [&](const QString& game, const QString& path) {
        std::lock_guard lock(savedMutex);
        saved << game + QLatin1Char(':') + QFileInfo(path).fileName();
    };
    t->SetChannels(channels);
    UseMode(QStringLiteral("G"), 0);
    const S_TRANSPORT_RACE_INFORMATION ab(QStringLiteral("Ab"), QStringLiteral("pw"), 7);
    const QString orders = QStringLiteral("#order G Ab turn 7\nS \u0416 1\n#end\n");
    ASSERT_TRUE(CTransport::AddToSendQueue(QStringLiteral("G"), ab, orders, QString(), S_OUTPUTLINK::Orders));
    ASSERT_TRUE(CTransport::AddToSendQueue(QStringLiteral("G"), ab, orders, QString(), S_OUTPUTLINK::Orders));
    ASSERT_TRUE(CTransport::AddToSendQueue(QStringLiteral("G"), ab, QStringLiteral("hi"), QStringLiteral("m1"),
                                           S_OUTPUTLINK::Message));
    ASSERT_TRUE(CTransport::AddToSendQueue(QStringLiteral("G"), ab, QStringLiteral("hi"), QStringLiteral("m2"),
                                           S_OUTPUTLINK::Message));
    ASSERT_TRUE(sink.WaitFor(CD_SEND_COMPLETE, 4));
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files),
              (QStringList{QStringLiteral("G-Ab000.msg"), QStringLiteral("G-Ab001.msg"),
                           QStringLiteral("G-Ab007000.ord"), QStringLiteral("G-Ab007001.ord")}));
    QFile f(out.filePath(QStringLiteral("G-Ab007000.ord")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The orders contain U+0416, which is two bytes in UTF-8 but one in Windows-1251, so a file in
    // the wrong encoding fails the comparison.
    EXPECT_EQ(f.readAll().toStdString(), CodePage::FromUtf16(orders.toStdU16String(), CodePage::Cp1251));
    const auto done = sink.Of(CD_SEND_COMPLETE);
    // Notices arrive in the order of queueing, so done[0] is the first orders item and done[2] the
    // message with id "m1".
    EXPECT_EQ(Attr(done[0], "type"), "0");
    EXPECT_EQ(Attr(done[0], "turn"), "7");
    EXPECT_EQ(Attr(done[2], "id"), "m1");
    // Neither the queue nor the saved list is polled, so an item must have left the queue and been
    // reported as saved before its completion notice goes out.
    EXPECT_TRUE(t->Storage(QStringLiteral("G"))->IsQueueEmpty());
    std::lock_guard lock(savedMutex);
    EXPECT_EQ(saved.size(), 4) << "the client is told of every saved file";
    EXPECT_TRUE(saved.contains(QStringLiteral("G:G-Ab007001.ord")));
}

TEST_F(ThreadsTest, RefusedSendKeepsTheItemUntilALaterPassSendsIt) {
    // Atomic because the mail channel reads and changes these on the outgoing thread while the
    // test changes and reads them here.
    std::atomic<bool> accept{false};
    std::atomic<int> calls{0};
    CTransportChannels channels;
    channels.mail = [&](const S_TRANSPORT_STMPPOP3&, const S_MSG_OUTPUT&, QString&) {
        ++calls;
        return accept.load();
    };
    t->SetChannels(channels);
    UseMode(QStringLiteral("G"), 2);
    ASSERT_TRUE(CTransport::AddToSendQueue(QStringLiteral("G"), {QStringLiteral("Ab"), {}, -1},
                                           QStringLiteral("orders"), QString(), S_OUTPUTLINK::Orders));
    ASSERT_TRUE(sink.WaitFor(CD_SEND_FAILED, 1));
    EXPECT_EQ(sink.Count(CD_SEND_COMPLETE), 0u);
    const QByteArray failed = sink.Of(CD_SEND_FAILED)[0];
    EXPECT_EQ(Attr(failed, "game"), "G");
    EXPECT_FALSE(Attr(failed, "error").empty());
    EXPECT_FALSE(t->Storage(QStringLiteral("G"))->IsQueueEmpty()) << "a failed item stays queued";

    accept = true;
    // Starts the second pass at once instead of leaving it to the retry interval. With one refusal
    // and one success the channel has been called exactly twice.
    t->CheckNow();
    ASSERT_TRUE(sink.WaitFor(CD_SEND_COMPLETE, 1));
    const QByteArray done = sink.Of(CD_SEND_COMPLETE)[0];
    EXPECT_EQ(Attr(done, "turn"), "65535") << "the queue keeps 16 bits";
    EXPECT_TRUE(t->Storage(QStringLiteral("G"))->IsQueueEmpty());
    EXPECT_EQ(calls.load(), 2);
}

// No CheckNow here: the 50 ms interval alone must bring the item back. The channel refuses calls 1
// and 2 and accepts call 3, which gives two failures and one completion.
TEST_F(ThreadsTest, FailedItemsAreRetriedOnTheirOwn) {
    CTransport::SetRetryIntervalMs(50);
    std::atomic<int> calls{0};
    CTransportChannels channels;
    channels.web = [&](const S_TRANSPORT_WEB&, const S_MSG_OUTPUT&) { return ++calls >= 3; };
    t->SetChannels(channels);
    UseMode(QStringLiteral("W"), 4);
    CTransport::AddToSendQueue(QStringLiteral("W"), {QStringLiteral("Ab")}, QStringLiteral("x"), QString(),
                               S_OUTPUTLINK::Orders);
    ASSERT_TRUE(sink.WaitFor(CD_SEND_COMPLETE, 1));
    EXPECT_EQ(sink.Count(CD_SEND_FAILED), 2u);
}

// An empty text in direct mode completes although no direct channel is set. The other three games
// must each fail and keep their item.
TEST_F(ThreadsTest, EmptyDirectTextCountsAsSentAndMissingChannelsKeepItems) {
    UseMode(QStringLiteral("D"), 1);
    CTransport::AddToSendQueue(QStringLiteral("D"), {QStringLiteral("Ab")}, QString(), QString(), S_OUTPUTLINK::Orders);
    ASSERT_TRUE(sink.WaitFor(CD_SEND_COMPLETE, 1));

    UseMode(QStringLiteral("M"), 3);  // no mail-folder channel plugged in
    UseMode(QStringLiteral("X"), 9);  // no channel at all
    UseMode(QStringLiteral("B"), 0);  // a race name that would leave the folder
    CTransport::AddToSendQueue(QStringLiteral("M"), {QStringLiteral("Ab")}, QStringLiteral("x"), QString(),
                               S_OUTPUTLINK::Orders);
    CTransport::AddToSendQueue(QStringLiteral("X"), {QStringLiteral("Ab")}, QStringLiteral("x"), QString(),
                               S_OUTPUTLINK::Orders);
    CTransport::AddToSendQueue(QStringLiteral("B"), {QStringLiteral("../Ab")}, QStringLiteral("x"), QString(),
                               S_OUTPUTLINK::Orders);
    ASSERT_TRUE(sink.WaitFor(CD_SEND_FAILED, 3));
    // The wait above counts failures of all games together, so each queue is looked at separately.
    for (const char* game : {"M", "X", "B"}) EXPECT_FALSE(t->Storage(QLatin1String(game))->IsQueueEmpty()) << game;
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files).isEmpty());
}

// The bad index shows twice: the caller gets false at once, and the sink gets a log notification.
TEST_F(ThreadsTest, QueueingIntoAnUnusableIndexFails) {
    EXPECT_FALSE(
        CTransport::AddToSendQueue(QStringLiteral("../x"), {}, QStringLiteral("t"), QString(), S_OUTPUTLINK::Orders));
    ASSERT_TRUE(sink.WaitFor(CD_TRANSPORT_LOG, 1));
}

// A receiving container that counts what happens to it.
struct Counters {
    std::atomic<int> built{0}, triggered{0}, destroyed{0};
    std::mutex m;
    std::vector<QString> games;
};

class FakeContainer : public CThreadWrapper {
public:
    FakeContainer(Counters& c, const QString& game, bool blockOnTrigger) : m_c(c), m_block(blockOnTrigger) {
        // The count rises before the name is stored, so built reaching a number does not mean that
        // games has as many entries yet.
        ++c.built;
        std::lock_guard lock(c.m);
        c.games.push_back(game);
    }
    ~FakeContainer() override {
        // Stop must come first, while OnTrigger and the members still exist for the thread to use.
        // Since destroyed is raised afterwards, it also tells that Stop has returned.
        Stop();
        ++m_c.destroyed;
    }
    void OnTimer() override {}
    void OnTrigger() override {
        // Counted before the sleep, so a test that sees the number knows that the thread is on its
        // way into the blocking part.
        ++m_c.triggered;
        if (m_block)  // a read that never returns
            std::this_thread::sleep_for(3s);
    }

private:
    Counters& m_c;
    bool m_block;
};

// Follows the counts: built goes 1 for the empty game, 2 for "G" and 3 when its direct timeout
// changes, which also destroys the old container. A new race list with the same contents and a new
// mail password must leave built at 3.
TEST_F(ThreadsTest, ContainersAreRebuiltOnlyForGamesWhoseChannelChanged) {
    Counters c;
    CTransportChannels channels;
    channels.containers = [&](const QString& game, const S_TRANSPORT_CONNECTION_MODE&) {
        return std::make_unique<FakeContainer>(c, game, false);
    };
    t->SetChannels(channels);
    t->UpdateConfig(S_TRANSPORT_CONNECTION_MODE{});  // defaults: the empty game gets a container too
    ASSERT_TRUE(PollUntil([&] { return c.built == 1; }));
    S_TRANSPORT_CONNECTION_MODE g;
    g.TransferMode = 1;
    g.Races = {{QStringLiteral("Ab"), QStringLiteral("p")}};
    t->UpdateConfig(QStringLiteral("G"), g);
    ASSERT_TRUE(PollUntil([&] { return c.built == 2; }));

    t->UpdateConfig(QStringLiteral("G"), g.Races);  // same races: nothing rebuilt
    g.Direct.Timeout = 0;                           // the direct poll interval is fixed at building: rebuilt
    t->UpdateConfig(QStringLiteral("G"), g);
    ASSERT_TRUE(PollUntil([&] { return c.built == 3; }));
    EXPECT_TRUE(PollUntil([&] { return c.destroyed == 1; }));
    g.SMTPPOP3.SMTPPassword = QStringLiteral("new");  // not a receiving setting: nothing rebuilt
    t->UpdateConfig(QStringLiteral("G"), g);
    // That nothing happens can't be polled for, so the test waits a fixed time. A rebuild caused
    // by the unchanged races would show here too, as a fourth container.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(c.built.load(), 3);

    t->CheckNow();
    // Two containers are alive, one for the empty game and one for "G", and each is triggered
    // once.
    ASSERT_TRUE(PollUntil([&] { return c.triggered == 2; }));
    CTransport::CloseGame(QStringLiteral("G"));
    ASSERT_TRUE(PollUntil([&] { return c.destroyed == 2; }));
    // Called here and not left to TearDown because the last container still refers to c, which
    // ends with this function.
    t->Shutdown();
    EXPECT_EQ(c.destroyed.load(), 3);
    std::lock_guard lock(c.m);
    EXPECT_EQ(c.games[0], QString());
}

TEST_F(ThreadsTest, ShutdownWithAReceiverStuckInAReadEndsWithinItsTimeout) {
    CTransport::SetStopTimeoutMs(300);
    Counters c;
    CTransportChannels channels;
    channels.containers = [&](const QString& game, const S_TRANSPORT_CONNECTION_MODE&) {
        return std::make_unique<FakeContainer>(c, game, true);
    };
    t->SetChannels(channels);
    t->UpdateConfig(QStringLiteral("G"), S_TRANSPORT_CONNECTION_MODE{});
    ASSERT_TRUE(PollUntil([&] { return c.built == 1; }));
    t->CheckNow();
    ASSERT_TRUE(PollUntil([&] { return c.triggered == 1; }));
    QElapsedTimer timer;
    timer.start();
    t->Shutdown();
    // The limit lies between the stop timeout of 300 ms and the read of 3 s, so it fails if
    // Shutdown waits for the read to end but leaves room for a slow machine.
    EXPECT_LT(timer.elapsed(), 2000);
    // The late channel is still the transport's: it is joined and destroyed, not leaked.
    t->JoinLateWorkers();
    EXPECT_EQ(c.destroyed.load(), 1);
    std::lock_guard lock(sink.m);
    bool logged = false;
    for (auto& [code, bytes] : sink.items) logged |= code == CD_TRANSPORT_LOG && bytes.contains("did not stop");
    EXPECT_TRUE(logged) << "what was abandoned is logged";
}

}  // namespace

// A game closed while its orders wait (or go out) and opened again at once: the
// index a thread still holds is taken back rather than refused as locked, the
// items left in the queue wait while the game is closed and go out once it is
// open again, and the game's downloads keep their marks.
TEST_F(ThreadsTest, AGameClosedAndOpenedAgainKeepsItsQueueAndItsIndex) {
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::atomic<int> calls{0};
    CTransportChannels channels;
    channels.mail = [&](const S_TRANSPORT_STMPPOP3&, const S_MSG_OUTPUT&, QString&) {
        // The first send is held up until the game has been closed and opened again.
        if (++calls == 1) {
            std::unique_lock lock(m);
            // The wait is limited to 5 s so that a failed assertion in the test can't leave this
            // thread blocked for good.
            cv.wait_for(lock, 5s, [&] { return release; });
        }
        return true;
    };
    t->SetChannels(channels);
    const QString game = QStringLiteral("G");
    const S_TRANSPORT_RACE_INFORMATION ab(QStringLiteral("Ab"), QStringLiteral("pw"), 3);
    UseMode(game, 2);
    ASSERT_TRUE(CTransport::AddToSendQueue(game, ab, QStringLiteral("first"), QString(), S_OUTPUTLINK::Orders));
    // Makes sure that the outgoing thread is inside the send, and so holds the index, before the
    // game is closed.
    ASSERT_TRUE(PollUntil([&] { return calls == 1; }));
    // Closed and opened again while the outgoing thread holds the game's index.
    CTransport::CloseGame(game);
    UseMode(game, 2);
    // This pointer also keeps the index alive through the second closing below. Opening the game
    // again must then hand out the same index, as a new one on the same file would find it locked.
    const std::shared_ptr<CStorageIndex> index = t->Storage(game);
    ASSERT_TRUE(index && index->IsOpen()) << "the index the outgoing thread holds is the one in use";
    index->MarkTurn(QStringLiteral("Ab"), 2);
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    ASSERT_TRUE(sink.WaitFor(CD_SEND_COMPLETE, 1));
    EXPECT_TRUE(PollUntil([&] { return index->IsQueueEmpty(); }));

    // Closed right after an item was queued: it waits for the game, which sends it when opened again.
    CTransport::CloseGame(game);
    ASSERT_TRUE(CTransport::AddToSendQueue(game, ab, QStringLiteral("second"), QString(), S_OUTPUTLINK::Orders));
    // A fixed wait, since the point is that nothing is sent. Waiting for a closed game is not a
    // failure either, so no failure notice may appear.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(calls.load(), 1) << "nothing goes out for a closed game";
    EXPECT_EQ(sink.Count(CD_SEND_FAILED), 0u);
    UseMode(game, 2);
    ASSERT_TRUE(sink.WaitFor(CD_SEND_COMPLETE, 2));
    // One call for each item: the first was not sent again when the game was reopened, and the
    // second went out once.
    EXPECT_EQ(calls.load(), 2);
    EXPECT_TRUE(t->Storage(game)->IsQueueEmpty());
    EXPECT_TRUE(t->Storage(game)->IsTurnMarked(QStringLiteral("Ab"), 2));
    std::lock_guard lock(sink.m);
    for (const auto& [code, bytes] : sink.items)
        EXPECT_FALSE(code == CD_TRANSPORT_LOG && bytes.contains("Can't open index-file")) << bytes.toStdString();
}
