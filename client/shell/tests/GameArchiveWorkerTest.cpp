/*
 * Checks the worker that archives and deletes games in the background, against a frame that
 * records the calls it gets. A request goes into the worker's queue and, if it is not ready yet,
 * waits there until SetReady names its game. The end of the progress sets an event, and the tests
 * wait on it before they look at files, server requests or recorded calls. The calls arrive while
 * the test thread runs, so the record is guarded by a mutex.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "client/shell/archives/GameArchiveWorker.h"
#include "client/shell/base/MainFrameQueues.h"
#include "client/shell/tests/ShellTestSupport.h"

namespace {

class CFakeArchiveFrame : public IArchiveFrame {
public:
    void StatusText(int) override {}
    void ProgressBegin(int64_t total) override { Add("begin " + std::to_string(total)); }
    void ProgressStep(int64_t n) override { Add("step " + std::to_string(n)); }
    void ProgressEnd() override {
        // The call is recorded before the event is set, so a test woken by the event finds "end"
        // in the list.
        Add("end");
        ended.Set();
    }
    void WriteLog(const QString& text) override { Add("log " + text.toStdString()); }
    void AddRecentArchive(const QString& path) override { Add("recent " + path.toStdString()); }
    std::vector<std::string> Calls() {
        // Returns a copy made under the lock, so the caller can walk through it while the worker
        // goes on adding calls.
        std::lock_guard lock(m_Mutex);
        return m_Calls;
    }
    // Auto-reset: each successful Wait uses up one end of progress, so a test can send a second
    // request and wait again without resetting anything.
    CEvent ended = CEvent::AutoReset();

private:
    void Add(std::string s) {
        std::lock_guard lock(m_Mutex);
        m_Calls.push_back(std::move(s));
    }
    std::mutex m_Mutex;
    std::vector<std::string> m_Calls;
};

class GameArchiveWorkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(WriteFile(games + "/Alpha.gds", "document"));
        ASSERT_TRUE(WriteFile(games + "/Alpha/00120000Zorgons.gdd", "turn"));
        ASSERT_TRUE(WriteFile(transport + "/Alpha.idx", "index"));
        worker.Start();
    }
    QTemporaryDir dir;
    const QString games = dir.filePath(QStringLiteral("Games"));
    const QString transport = dir.filePath(QStringLiteral("Transport"));
    const QString archives = dir.filePath(QStringLiteral("Archive"));
    CFakeArchiveFrame frame;
    CServerRequestQueue serverRequests;
    // Declared last and so destroyed first, while the frame, the request queue and the folder it
    // works with still exist.
    CGameArchiveWorker worker{frame, serverRequests, transport, archives};
};

TEST_F(GameArchiveWorkerTest, ADeletionWaitsForTheDocumentToCloseThenErasesTheServersDataToo) {
    // The final false marks the request as not ready: the document may still be open, so nothing
    // may be deleted until SetReady.
    worker.Request({S_GAMEREQUEST::Delete, games + "/Alpha.gds", QStringLiteral("Alpha"), false});
    EXPECT_FALSE(frame.ended.Wait(200));
    EXPECT_TRUE(QFile::exists(games + "/Alpha.gds"));
    EXPECT_EQ(worker.Pending(), 1u);

    worker.SetReady(QStringLiteral("Alpha"));
    ASSERT_TRUE(frame.ended.Wait(10000));
    EXPECT_FALSE(QFile::exists(games + "/Alpha.gds"));
    EXPECT_FALSE(QDir(games + "/Alpha").exists());
    EXPECT_FALSE(QFile::exists(transport + "/Alpha.idx"));
    // The erase request must be queued before the progress ends, because the queue is read right
    // after that event.
    const auto requests = serverRequests.TakeAll();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], (S_SERVERREQUEST{SR_ERASE, QStringLiteral("Alpha")}));
    const auto calls = frame.Calls();
    EXPECT_EQ(calls.front(), "begin 10");
    EXPECT_EQ(calls.back(), "end");
}

TEST_F(GameArchiveWorkerTest, AnArchivedGameJoinsTheRecentArchivesAndAFailureIsLogged) {
    worker.Request({S_GAMEREQUEST::Archive, games + "/Alpha.gds", QStringLiteral("Alpha"), true});
    ASSERT_TRUE(frame.ended.Wait(10000));
    EXPECT_TRUE(QFile::exists(archives + "/Alpha.nga"));
    EXPECT_FALSE(QFile::exists(games + "/Alpha.gds"));
    auto calls = frame.Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "recent " + (archives + "/Alpha.nga").toStdString()), calls.end());
    // Archiving sends the server no erase request; only the deletion does that.
    EXPECT_TRUE(serverRequests.TakeAll().empty());

    // A game whose archive cannot be written keeps its files.
    ASSERT_TRUE(WriteFile(games + "/Beta.gds", "document"));
    // The blocker file turns Beta.tmp into a folder that is not empty, so the archive cannot be
    // written under that name.
    ASSERT_TRUE(WriteFile(archives + "/Beta.tmp/blocker", "a folder where the archive goes"));
    worker.Request({S_GAMEREQUEST::Archive, games + "/Beta.gds", QStringLiteral("Beta"), true});
    ASSERT_TRUE(frame.ended.Wait(10000));
    EXPECT_TRUE(QFile::exists(games + "/Beta.gds"));
    calls = frame.Calls();
    // The list still holds the calls of the first request, so the test searches for the log line
    // instead of expecting it at a fixed place. rfind with position 0 matches only at the start of
    // the text.
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(),
                            [](auto& c) { return c.rfind("log Can't make archive by game \"Beta\"", 0) == 0; }));
}

}  // namespace
