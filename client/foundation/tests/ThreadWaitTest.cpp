/*
 * Checks that a CThreadHandle owns the thread it starts: joining waits for the thread and empties
 * the handle, and destroying the handle joins it as well. An exception that leaves the thread
 * function ends in the log, not in the end of the program.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "client/foundation/Log.h"
#include "client/foundation/ThreadWait.h"
#include "platform/Event.h"

namespace {

TEST(ThreadHandle, JoinEmptiesTheHandleWhetherItHeldAThreadOrNot) {
    CThreadHandle empty;
    empty.Join();
    EXPECT_FALSE(empty.IsValid());
    EXPECT_TRUE(empty.HasEnded());

    CThreadHandle ended;
    ended.Start([] {});
    ended.Join();
    EXPECT_FALSE(ended.IsValid()) << "an ended thread is joined and the handle emptied";
    EXPECT_TRUE(ended.HasEnded());
}

// The owner stops its worker and the handle joins it, at Join or at the latest when it goes.
TEST(ThreadHandle, AStoppedWorkerIsJoinedByItsOwner) {
    for (const bool explicitJoin : {true, false}) {
        SCOPED_TRACE(explicitJoin);
        // Declared outside the inner block, like the flag, because the worker uses both by
        // reference until it is joined. The event stays set, so a worker that reaches Wait after
        // Set still gets through.
        CEvent stop = CEvent::ManualReset();
        std::atomic<bool> finished{false};
        {
            CThreadHandle worker;
            worker.Start([&] {
                stop.Wait();
                finished = true;
            });
            EXPECT_TRUE(worker.IsValid());
            stop.Set();
            if (explicitJoin) {
                worker.Join();
                EXPECT_TRUE(finished.load());
            }
        }
        EXPECT_TRUE(finished.load()) << "the thread ended before its handle went";
    }
}

TEST(ThreadHandle, AnExceptionThatEscapesTheWorkerIsLogged) {
    // Emptied so that a line from an earlier test cannot satisfy the check.
    ClearRecentLog();
    CThreadHandle worker;
    worker.Start([] { throw std::runtime_error("boom"); }, QStringLiteral("loader"));
    worker.Join();
    const QStringList lines = RecentLogLines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("! Unhandled exception in loader")))
        << lines.last().toStdString();
}

}  // namespace
