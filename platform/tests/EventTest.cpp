/*
 * Checks events and the recursive lock, partly on one thread with zero timeouts, which poll
 * without blocking, and partly with real threads. A successful wait uses up an auto-reset event
 * but leaves a manual-reset one signalled until Reset. WaitForAny returns the position of the
 * event that ended the wait, or WAIT_TIMEOUT_INDEX.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/CriticalSection.h"
#include "platform/Event.h"

namespace {

TEST(Event, AutoResetReleasesOneWait) {
    CEvent e = CEvent::AutoReset();
    EXPECT_FALSE(e.Wait(0));
    e.Set();
    EXPECT_TRUE(e.Wait(0));
    EXPECT_FALSE(e.Wait(0)) << "an auto-reset event resets on release";
}

TEST(Event, ManualResetStaysSignalledUntilReset) {
    CEvent e = CEvent::ManualReset();
    EXPECT_FALSE(e.Wait(0)) << "made unsignalled";
    e.Set();
    EXPECT_TRUE(e.Wait(0));
    EXPECT_TRUE(e.Wait(0));
    e.Reset();
    EXPECT_FALSE(e.Wait(0));
}

TEST(Event, WaitTimesOutAndWakesFromAnotherThread) {
    CEvent e = CEvent::AutoReset();
    EXPECT_FALSE(e.Wait(20));
    std::thread t([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        e.Set();
    });
    // The five seconds are just an upper bound; the wait should end after about 20 ms, when the
    // thread sets the event.
    EXPECT_TRUE(e.Wait(5000));
    t.join();
}

TEST(Event, WaitForAnyReturnsTheFirstSignalled) {
    CEvent a = CEvent::AutoReset();
    CEvent b = CEvent::ManualReset();
    CEvent c = CEvent::AutoReset();
    EXPECT_EQ(CEvent::WaitForAny({&a, &b, &c}, 10), WAIT_TIMEOUT_INDEX);
    // c is set before b, yet the next wait must return 1: the position in the list decides, not
    // the order of setting. c must also stay signalled while b wins, or the later wait could not
    // return 2.
    c.Set();
    b.Set();
    EXPECT_EQ(CEvent::WaitForAny({&a, &b, &c}, 0), 1);
    EXPECT_EQ(CEvent::WaitForAny({&a, &b, &c}, 0), 1) << "manual reset stays set";
    b.Reset();
    EXPECT_EQ(CEvent::WaitForAny({&a, &b, &c}, 0), 2);
    EXPECT_FALSE(c.IsSet()) << "the auto-reset event was consumed by the wait";
    EXPECT_EQ(CEvent::WaitForAny({}, 0), WAIT_TIMEOUT_INDEX);
}

TEST(Event, WaitForAnyWakesWhenAnotherThreadSets) {
    CEvent stop = CEvent::ManualReset();
    CEvent work = CEvent::AutoReset();
    std::thread t([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        work.Set();
    });
    EXPECT_EQ(CEvent::WaitForAny({&stop, &work}), 1);
    t.join();
}

TEST(Event, AutoResetEventWakesExactlyOneOfManyWaiters) {
    CEvent e = CEvent::AutoReset();
    std::atomic<int> woken{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            if (CEvent::WaitForAny({&e}, 300) == 0) ++woken;
        });
    // Gives the threads time to start waiting. A late one does not change the count, because the
    // signal stays until one wait takes it and the others time out after 300 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    e.Set();
    for (auto& t : threads) t.join();
    EXPECT_EQ(woken.load(), 1);
}

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads) {
    CCriticalSection cs;
    int counter = 0;
    {
        CSingleLock a(cs);
        CSingleLock b(cs);  // the same thread enters again
        // The attempt has to come from another thread, as the owner could enter again. It is
        // joined while both locks are still held.
        std::thread t([&] { EXPECT_FALSE(cs.TryLock()); });
        t.join();
    }
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            for (int k = 0; k < 10000; ++k) {
                CSingleLock l(cs);
                // A plain int, so the lock alone prevents lost updates: four threads adding 10000
                // each must reach 40000. The loops also finish only if both nested locks above
                // were released.
                ++counter;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 40000);
}

}  // namespace
