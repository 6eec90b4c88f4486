#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QThreadPool>
#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "client/mapview/MapParallel.h"
#include "platform/ThreadPriority.h"

// Every index is worked on exactly once, in blocks of the asked size, however
// the count, block and helpers fall (a last short block, more helpers than blocks).
TEST(MapParallel, EveryIndexIsWorkedOnOnce) {
    const struct {
        size_t count, block;
        int helpers;
    } cases[] = {{0, 16, 3}, {1, 16, 3}, {16, 16, 3}, {17, 16, 3}, {1000, 7, 0}, {1000, 7, 7}, {5000, 1, 4}, {3, 0, 2}};
    for (const auto& c : cases) {
        std::vector<std::atomic<int>> seen(c.count);
        std::atomic<bool> overlong{false};
        ForEachBlock(c.count, c.block, c.helpers, [&](size_t begin, size_t end) {
            if (end - begin > std::max<size_t>(c.block, 1) || begin >= end) overlong = true;
            for (size_t i = begin; i < end; ++i) seen[i].fetch_add(1);
        });
        EXPECT_FALSE(overlong) << c.count << "/" << c.block;
        for (size_t i = 0; i < c.count; ++i) ASSERT_EQ(seen[i].load(), 1) << c.count << "/" << c.block << " at " << i;
    }
}

// A failing block is reported to the caller, and only once every block has
// ended: nothing is still running over the caller's data when it returns.
TEST(MapParallel, AFailingBlockIsThrownAfterTheOthersEnd) {
    std::atomic<int> running{0}, finished{0};
    EXPECT_THROW(ForEachBlock(64, 1, 4,
                              [&](size_t begin, size_t) {
                                  running.fetch_add(1);
                                  if (begin == 5) {
                                      running.fetch_sub(1);
                                      throw std::runtime_error("block 5");
                                  }
                                  finished.fetch_add(1);
                                  running.fetch_sub(1);
                              }),
                 std::runtime_error);
    EXPECT_EQ(running.load(), 0);
    EXPECT_EQ(finished.load(), 63);
}

// From a thread of the pool the work stays on that thread: waiting there for
// helpers queued behind it could starve a small pool.
TEST(MapParallel, InsideThePoolTheWorkStaysOnItsThread) {
    QThreadPool* pool = QThreadPool::globalInstance();
    std::atomic<bool> sameThread{true};
    std::atomic<int> blocks{0};
    std::atomic<bool> done{false};
    pool->start([&] {
        const Qt::HANDLE self = QThread::currentThreadId();
        ForEachBlock(100, 10, 7, [&](size_t, size_t) {
            if (QThread::currentThreadId() != self) sameThread = false;
            blocks.fetch_add(1);
        });
        done = true;
    });
    pool->waitForDone();
    EXPECT_TRUE(done);
    EXPECT_TRUE(sameThread);
    EXPECT_EQ(blocks.load(), 10);
}

// The helpers run at about their caller's priority: those of a caller below
// the process's own (the map's render thread) no higher than it, so that they
// never take the processors from the user-interface thread for work their
// caller put behind it; those of a caller at the process's priority (a
// picture painted on the window's own thread) not lower.
TEST(MapParallel, HelpersRunAtAboutTheirCallersPriority) {
    errno = 0;
    const int processNice = ::getpriority(PRIO_PROCESS, id_t(::getpid()));
    ASSERT_EQ(errno, 0);
    // A process started with nice may already be as low as the render
    // thread's priority: its caller is then lowered further, to the lowest.
    if (processNice >= 19) GTEST_SKIP() << "the process runs at the lowest priority already";
    const int below = processNice < 10 ? ThreadPriority::kLowest : ThreadPriority::kIdle;
    for (const bool lowered : {true, false}) {
        std::mutex mutex;
        std::map<Qt::HANDLE, int> helperNices;  // by thread, the threads that helped
        int callerNice = 0;
        bool helped = false;
        std::thread caller([&] {
            if (lowered) ThreadPriority::LowerCurrent(below);
            callerNice = ThreadPriority::CurrentNice();
            const Qt::HANDLE self = QThread::currentThreadId();
            std::atomic<bool> helperRan{false};
            ForEachBlock(64, 1, 4, [&](size_t, size_t) {
                if (QThread::currentThreadId() != self) {
                    std::lock_guard<std::mutex> lock(mutex);
                    helperNices[QThread::currentThreadId()] = ThreadPriority::CurrentNice();
                    helperRan = true;
                    return;
                }
                // The caller holds its first block until a helper has taken one.
                const QDeadlineTimer limit(30000);
                while (!helperRan && !limit.hasExpired()) std::this_thread::yield();
            });
            helped = helperRan;
        });
        caller.join();
        ASSERT_TRUE(helped) << "no helper took part";
        if (lowered) {
            ASSERT_GT(callerNice, processNice);
            for (const auto& [thread, nice] : helperNices) EXPECT_GE(nice, callerNice) << "a helper above its caller";
        } else {
            for (const auto& [thread, nice] : helperNices) EXPECT_EQ(nice, processNice) << "a helper below its caller";
        }
    }
}
