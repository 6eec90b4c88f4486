// The groups distributor's window over the game's worker: every step runs
// there and the window only follows; a Cancel while a step runs closes the
// window once that step is done.
#include <gtest/gtest.h>

#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "../../../widgets/tests/TestApp.h"
#include "../../tests/DistributorFixtures.h"
#include "client/orders/windows/GroupsDistributor.h"

namespace {

// A game's worker as the window meets it: jobs run in order on a thread of
// their own and their answers come back queued to the windows' thread.
class CTestWorker {
public:
    CTestWorker() : m_Thread([this] { Run(); }) {}
    ~CTestWorker() {
        {
            std::lock_guard lock(m_Lock);
            m_Stop = true;
        }
        m_Changed.notify_all();
        m_Thread.join();
    }
    bool Post(CGroupsDistributor::Job job) {
        {
            std::lock_guard lock(m_Lock);
            m_Jobs.push_back(std::move(job));
        }
        m_Changed.notify_all();
        return true;
    }
    std::thread::id Id() const { return m_Thread.get_id(); }

private:
    void Run() {
        std::unique_lock lock(m_Lock);
        for (;;) {
            m_Changed.wait(lock, [this] { return m_Stop || !m_Jobs.empty(); });
            if (m_Jobs.empty()) return;
            CGroupsDistributor::Job job = std::move(m_Jobs.front());
            m_Jobs.pop_front();
            lock.unlock();
            if (std::function<void()> done = job()) QMetaObject::invokeMethod(qApp, done, Qt::QueuedConnection);
            lock.lock();
        }
    }
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    std::deque<CGroupsDistributor::Job> m_Jobs;
    bool m_Stop = false;
    std::thread m_Thread;
};

struct GroupsDistributorWindowTest : WithTestApp, GroupsDistributorFixture {
    // Imports a step's lines into the turn as the game's order writer would, noting the thread.
    CGroupsDistributorCore::Import Import(std::function<void()> during = {}) {
        return [this, during](const std::u16string& text) {
            {
                std::lock_guard lock(importLock);
                imports.push_back(text);
                importThreads.push_back(std::this_thread::get_id());
            }
            if (during) during();
            CObjectLock<CGameDB> lock(db.Get());
            COrderImporter::ImportOrders(*db, text);
        };
    }
    // Runs the window; a run that hangs ends after a while with -1.
    int Exec(CGroupsDistributor& dialog) {
        QTimer::singleShot(30000, &dialog, [&dialog] { dialog.done(-1); });
        return dialog.exec();
    }
    CTestWorker worker;
    std::mutex importLock;
    std::vector<std::thread::id> importThreads;
};

TEST_F(GroupsDistributorWindowTest, EveryStepRunsOnTheGamesWorkerAndTheWindowFollows) {
    CGroupsDistributor dialog(Group(3), db, u"Zorgons", Import());
    dialog.RunStepsOn([this](CGroupsDistributor::Job job) { return worker.Post(std::move(job)); });
    EXPECT_EQ(Exec(dialog), QDialog::Accepted);
    EXPECT_EQ(dialog.Core().Written(), u"S 3 #2 1\nS 3 #3\n");
    EXPECT_EQ(imports, (std::vector<std::u16string>{u"S 3 #2 1\n", u"S 3 #3\n"}));
    for (const std::thread::id& id : importThreads) EXPECT_EQ(id, worker.Id());
    EXPECT_EQ(Orders().size(), 2u);

    // Without a turn the window closes as refused, having read nothing on the windows' thread.
    CGroupsDistributor none(Group(3), AUTO::CSmartPtr<CGameDB>(), u"Zorgons", Import());
    none.RunStepsOn([this](CGroupsDistributor::Job job) { return worker.Post(std::move(job)); });
    EXPECT_EQ(Exec(none), QDialog::Rejected);
}

TEST_F(GroupsDistributorWindowTest, ACancelWhileAStepRunsClosesTheWindowOnceThatStepIsDone) {
    DROP::S_DROPGROUP scouts = Group(3);
    scouts.group.ships = 5;
    std::atomic<bool> inStep{false};
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    CGroupsDistributor dialog(scouts, db, u"Zorgons", Import([&] {
                                  if (!inStep.exchange(true)) open.wait();
                              }));
    dialog.RunStepsOn([this](CGroupsDistributor::Job job) { return worker.Post(std::move(job)); });
    bool cancelled = false, openAfterCancel = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &dialog, [&] {
        if (cancelled || !inStep) return;
        cancelled = true;
        dialog.reject();  // the first step is still writing
        openAfterCancel = dialog.isVisible();
        gate.set_value();
    });
    poll.start(1);
    EXPECT_EQ(Exec(dialog), QDialog::Rejected);
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(openAfterCancel) << "the window waits for the running step, not the windows' thread";
    // The step that ran is kept whole, and no step follows the cancel.
    EXPECT_EQ(dialog.Core().Written(), u"S 3 #2 1\n");
    EXPECT_EQ(Orders().size(), 1u);
}

}  // namespace
