#include <gtest/gtest.h>

#include <QThreadPool>
#include <atomic>
#include <stdexcept>
#include <vector>

#include "client/mapview/MapParallel.h"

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
