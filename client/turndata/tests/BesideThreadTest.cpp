#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "client/turndata/BesideThread.h"

namespace {

// Whether the thread or the caller runs it, a task finished "here" has run
// exactly once when Finish returns, and what it threw comes out of Finish.
TEST(BesideThread, ATaskFinishedHereHasRunOnceAndItsFailureIsThrown) {
    for (int round = 0; round < 200; ++round) {
        std::atomic<int> runs{0};
        CBesideThread task([&] { ++runs; });
        if (round % 2) std::this_thread::yield();
        task.Finish(CBesideThread::RunHere);
        EXPECT_EQ(runs.load(), 1) << "round " << round;
        task.Finish(CBesideThread::RunHere);  // a second call does nothing
        EXPECT_EQ(runs.load(), 1);
    }
    CBesideThread failing([] { throw std::runtime_error("lost"); });
    EXPECT_THROW(failing.Finish(CBesideThread::RunHere), std::runtime_error);
}

// A dropped task has run once or not at all, never after Finish returned;
// the end of the object waits in the same way and throws nothing.
TEST(BesideThread, ADroppedTaskRunsAtMostOnceAndNeverAfterFinish) {
    for (int round = 0; round < 200; ++round) {
        std::atomic<int> runs{0};
        {
            CBesideThread task([&] { ++runs; });
            task.Finish(CBesideThread::Drop);
            const int seen = runs.load();
            EXPECT_LE(seen, 1);
            std::this_thread::yield();
            EXPECT_EQ(runs.load(), seen) << "round " << round;
        }
        CBesideThread failing([] { throw std::runtime_error("ignored"); });
    }
}

// The threads are kept and few: while every one of them is busy with a long
// task, a caller finishing its own task never waits for one to come free.
TEST(BesideThread, ACallerNeverWaitsForBusyThreads) {
    std::atomic<bool> release{false};
    std::vector<std::unique_ptr<CBesideThread>> busy;
    for (int i = 0; i < 8; ++i)
        busy.push_back(std::make_unique<CBesideThread>([&] {
            while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }));
    // Let the threads take the long tasks.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (int round = 0; round < 20; ++round) {
        std::atomic<int> runs{0};
        CBesideThread task([&] { ++runs; });
        task.Finish(CBesideThread::RunHere);
        EXPECT_EQ(runs.load(), 1) << "round " << round;
    }
    release = true;
    for (auto& t : busy) t->Finish(CBesideThread::Drop);
}

}  // namespace
