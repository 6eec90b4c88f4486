/*
 * Tests the store of shared variable groups and the lockers map through which a run holds group
 * locks until it ends. RunScope plays a run: binding puts references to a group's variables into
 * its scope, and destroying it releases its locks. Competing runs are put on other threads,
 * because a lock is recursive for its thread and would let the same thread in again at once. Short
 * time limits check that a lock is still held, long ones that it has become free.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "client/script/statements/CommonVariables.h"
#include "client/script/statements/LockersMap.h"
#include "platform/Event.h"

namespace {

using namespace std::chrono_literals;

// A scope as a run builds it: its own lockers map under "@common_lockers".
struct RunScope {
    explicit RunScope(CEvent* stop = nullptr) : lockers(stop) {
        // The scope points at this object's own member, so a RunScope must stay where it was
        // built; a copy would still refer to the first object's lockers.
        scope[u"@common_lockers"] = S_VARIABLE(static_cast<IBasicAccess*>(&lockers));
    }
    // Declared before the scope so that it is destroyed after it: the scope holds a pointer to it.
    CLockersMap lockers;
    VARIABLE_SCOPE scope;
};

TEST(CommonVariables, BindCommonSharesVariablesBetweenScopes) {
    CCommonVariables store;
    RunScope a, b;
    a.scope[u"x"].SetNumber(5);  // the local value is no longer seen once bound
    store.BindCommon({u"x", u"y"}, u"g", a.scope);
    EXPECT_EQ(a.scope[u"x"].GetNumber(), 0.0f);
    // Writes to the shared value behind the name, not to a local one; the digits then read back as
    // the number 17 through the other scope.
    a.scope[u"x"].SetTextThrough(u"17");
    store.BindCommon({u"x"}, u"g", b.scope);
    EXPECT_EQ(b.scope[u"x"].GetNumber(), 17.0f);  // binding again keeps the shared value
    EXPECT_TRUE(store.HasGroup(u"g"));
}

TEST(CommonVariables, GetGroupCopiesOrLeavesTheScope) {
    CCommonVariables store;
    RunScope a;
    store.BindCommon({u"x"}, u"g", a.scope);
    a.scope[u"x"].SetTextThrough(u"abc");

    // The old entry tells the two outcomes apart: a missing group leaves it alone, a found group
    // replaces the whole scope.
    VARIABLE_SCOPE copy{{u"old", S_VARIABLE(1.0f)}};
    store.GetGroup(u"missing", copy);
    EXPECT_EQ(copy.size(), 1u);
    store.GetGroup(u"g", copy);
    // The size is checked before the lookup, since operator[] would add a missing "x" itself.
    ASSERT_EQ(copy.size(), 1u);
    EXPECT_EQ(copy[u"x"].GetString(), u"abc");
}

// Runs on a worker write a group through their references while another
// thread lists it (the console's "common print" on the windows' thread): the
// reader never waits for a run and sees each value whole, as the last run left
// it; a ThreadSanitizer build reports the reader's copy racing a run's write.
TEST(CommonVariables, ReadersDoNotWaitForRunsAndSeeWhatTheLastRunLeft) {
    CCommonVariables store;
    constexpr int kRuns = 40, kWrites = 50;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int r = 1; r <= kRuns; ++r) {
            RunScope run;
            if (run.lockers.Acquire(u"g", &store) != ELockWait::Locked) {
                // The loop is left with break so that done is still set below; otherwise the
                // reading loop would never end.
                ADD_FAILURE() << "run " << r << " did not get the group's lock";
                break;
            }
            store.BindCommon({u"text", u"run"}, u"g", run.scope);
            for (int w = 1; w <= kWrites; ++w) {
                // The length changes with the run and the last letter with each write, so mixed
                // values would differ visibly: run 3, write 2 gives "run xxxx c".
                run.scope[u"text"].SetTextThrough(u"run " + std::u16string(size_t(r % 7) + 1, u'x') + u" " +
                                                  std::u16string(1, char16_t(u'a' + w % 26)));
                run.scope[u"run"].SetTextThrough(std::u16string(1, char16_t(u'0' + r % 10)));
            }
        }
        done = true;
    });
    auto wellFormed = [](VARIABLE_SCOPE& group) {
        // Nothing is there until the worker has bound the group for the first time.
        if (group.empty()) return true;
        if (group.size() != 2) return false;
        S_VARIABLE text = group[u"text"], run = group[u"run"];
        if (!run.IsNumber()) return false;
        // The number 0 is the value a variable has from binding until the first run's text can be
        // seen.
        return text.IsNumber() ? text.GetNumber() == 0.0f : text.GetString().rfind(u"run x", 0) == 0;
    };
    int reads = 0;
    // The second condition forces at least one read, even when the worker finishes before this
    // loop starts.
    while (!done || reads == 0) {
        // A fresh scope for each pass: GetGroup leaves the scope as it is when the group is
        // missing, so an old copy could pass for a new read.
        VARIABLE_SCOPE group;
        store.GetGroup(u"g", group);
        EXPECT_TRUE(wellFormed(group));
        std::vector<std::u16string> seen;
        // The list is not checked; the walk is here to copy each value while the runs are writing.
        store.EnumCommon(
            [](const std::u16string& name, const VARIABLE_SCOPE& values, std::vector<std::u16string>& list) {
                for (const auto& [variable, value] : values) {
                    S_VARIABLE copy = value;
                    list.push_back(name + u"." + variable + u"=" + copy.GetString());
                }
            },
            seen);
        ++reads;
    }
    worker.join();
    // Once the last run has ended its values are there.
    VARIABLE_SCOPE last;
    store.GetGroup(u"g", last);
    // With 40 runs of 50 writes the last values are 0 for the run (40 % 10) and "run xxxxxx y" for
    // the text: 40 % 7 + 1 is 6, and 50 % 26 is 24, the letter y.
    EXPECT_EQ(last[u"run"].GetNumber(), float(kRuns % 10));
    EXPECT_EQ(last[u"text"].GetString(), u"run " + std::u16string(size_t(kRuns % 7) + 1, u'x') + u" " +
                                             std::u16string(1, char16_t(u'a' + kWrites % 26)));
}

TEST(CommonVariables, AGroupHeldByARunReadsAsItsLastHolderLeftIt) {
    CCommonVariables store;
    {
        // The inner block ends the first run, so that "first" is what its last holder left.
        RunScope first;
        first.lockers.AddLocker(u"g", &store);
        store.BindCommon({u"x"}, u"g", first.scope);
        first.scope[u"x"].SetTextThrough(u"first");
    }
    // Held by pointer so that the test can end this run at a chosen point, with the reset below.
    auto second = std::make_unique<RunScope>();
    second->lockers.AddLocker(u"g", &store);
    store.BindCommon({u"x", u"y"}, u"g", second->scope);
    second->scope[u"x"].SetTextThrough(u"second");
    // Another thread reads at once; the names the run added are there with their first value.
    auto read = std::async(std::launch::async, [&] {
        VARIABLE_SCOPE group;
        store.GetGroup(u"g", group);
        return group;
    });
    // A reader that waited for the second run's lock would not be ready, as that run is still
    // alive here.
    ASSERT_EQ(read.wait_for(10s), std::future_status::ready);
    VARIABLE_SCOPE during = read.get();
    EXPECT_EQ(during[u"x"].GetString(), u"first");
    EXPECT_EQ(during[u"y"].GetNumber(), 0.0f);
    // Its own thread reads its own writes.
    VARIABLE_SCOPE own;
    store.GetGroup(u"g", own);
    EXPECT_EQ(own[u"x"].GetString(), u"second");
    // Ending the run makes its writes visible to other threads, which the next read checks.
    second.reset();
    auto after = std::async(std::launch::async, [&] {
        VARIABLE_SCOPE group;
        store.GetGroup(u"g", group);
        return group;
    });
    EXPECT_EQ(after.get()[u"x"].GetString(), u"second");
}

TEST(CommonVariables, EnumCommonVisitsEveryGroup) {
    CCommonVariables store;
    RunScope a;
    // One scope can be bound to variables of several groups at once.
    store.BindCommon({u"x"}, u"one", a.scope);
    store.BindCommon({u"y"}, u"two", a.scope);
    std::vector<std::u16string> names;
    store.EnumCommon([](const std::u16string& name, const VARIABLE_SCOPE&,
                        std::vector<std::u16string>& list) { list.push_back(name); },
                     names);
    // The expected order is both the order of binding and the order of the names, so this does not
    // tell which of the two EnumCommon follows.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"one", u"two"}));
}

TEST(CommonVariables, RemovedOrClearedGroupStaysValidForTheRunThatBoundIt) {
    CCommonVariables store;
    RunScope run;
    store.BindCommon({u"x"}, u"g", run.scope);
    store.Remove(u"g");
    EXPECT_FALSE(store.HasGroup(u"g"));
    run.scope[u"x"].SetTextThrough(u"still here");  // would write freed memory without the keep-alive
    EXPECT_EQ(run.scope[u"x"].GetString(), u"still here");

    store.BindCommon({u"y"}, u"h", run.scope);
    // The same check for Clear: the run's reference to "y" must outlive the group's place in the
    // store.
    store.Clear();
    run.scope[u"y"].SetTextThrough(u"42");
    EXPECT_EQ(run.scope[u"y"].GetNumber(), 42.0f);

    // A new group of the old name is a new group.
    RunScope later;
    store.BindCommon({u"x"}, u"g", later.scope);
    // The new run must start from 0 and not see the text written through the old reference after
    // the removal.
    EXPECT_EQ(later.scope[u"x"].GetNumber(), 0.0f);
}

TEST(CommonVariables, ScopeWithoutLockersMapIsKeptSafeByTheStore) {
    CCommonVariables store;
    // This scope has no "@common_lockers" entry, so there is no run object that could keep the
    // cleared group alive for it.
    VARIABLE_SCOPE bare;
    store.BindCommon({u"x"}, u"g", bare);
    store.Clear();
    bare[u"x"].SetTextThrough(u"7");
    EXPECT_EQ(bare[u"x"].GetNumber(), 7.0f);
}

TEST(LockersMap, SameRunTakesALockOnceAndReleasesItAtTheEnd) {
    CCommonVariables store;
    {
        CLockersMap run;
        run.AddLocker(u"g", &store);
        run.AddLocker(u"g", &store);
        // The second call finds the name already held by this run and adds no entry.
        EXPECT_EQ(run.size(), 1u);
        // Another thread cannot take it while the run lives.
        auto other = std::async(std::launch::async, [&] { return store.LockWait(u"g", nullptr, 50); });
        EXPECT_EQ(other.get(), ELockWait::TimedOut);
    }
    auto after = std::async(std::launch::async, [&] {
        // If the second AddLocker had entered the lock once more and the run had left it only
        // once, this wait would end as TimedOut after 1000 ms.
        const ELockWait r = store.LockWait(u"g", nullptr, 1000);
        // Has to run on the thread that took the lock, since only the owner can release it.
        store.Unlock(u"g");
        return r;
    });
    EXPECT_EQ(after.get(), ELockWait::Locked);
}

TEST(LockersMap, SecondRunWaitsUntilTheFirstEnds) {
    CCommonVariables store;
    auto first = std::make_unique<CLockersMap>();
    first->AddLocker(u"g", &store);
    std::atomic<bool> secondHasIt{false};
    std::thread second([&] {
        CLockersMap run;
        EXPECT_EQ(run.Acquire(u"g", &store), ELockWait::Locked);
        secondHasIt = true;
    });
    // Gives the second thread time to reach its wait. Should it start later, the flag is false all
    // the same, so a slow machine cannot fail the check.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(secondHasIt.load());
    first.reset();  // the first run ends
    // Joining first makes sure that Acquire has returned before the flag is read.
    second.join();
    EXPECT_TRUE(secondHasIt.load());
}

TEST(LockersMap, StopEventEndsAWait) {
    CCommonVariables store;
    CLockersMap holder;
    holder.AddLocker(u"g", &store);
    // A manual-reset event stays set, so the result is the same when the other thread begins its
    // wait only after Set.
    CEvent stop = CEvent::ManualReset();
    auto waiting = std::async(std::launch::async, [&] {
        CLockersMap run(&stop);
        return run.Acquire(u"g", &store);
    });
    std::this_thread::sleep_for(30ms);
    stop.Set();
    ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(waiting.get(), ELockWait::Stopped);
}

TEST(LockersMap, OppositeOrderIsRefusedInsteadOfHanging) {
    CCommonVariables store;
    // The promises make each thread hold its first lock before either asks for the second. Without
    // them one thread could take both locks and finish, and no cycle would form.
    std::promise<void> aHasFirst, bHasSecond;
    auto a = std::async(std::launch::async, [&] {
        CLockersMap run;
        EXPECT_EQ(run.Acquire(u"one", &store), ELockWait::Locked);
        aHasFirst.set_value();
        bHasSecond.get_future().wait();
        // The result is made before the local run is destroyed; that destruction then frees "one",
        // which the other thread may be waiting for.
        return run.Acquire(u"two", &store);
    });
    auto b = std::async(std::launch::async, [&] {
        CLockersMap run;
        aHasFirst.get_future().wait();
        EXPECT_EQ(run.Acquire(u"two", &store), ELockWait::Locked);
        bHasSecond.set_value();
        return run.Acquire(u"one", &store);
    });
    ASSERT_EQ(a.wait_for(10s), std::future_status::ready);
    ASSERT_EQ(b.wait_for(10s), std::future_status::ready);
    const ELockWait ra = a.get(), rb = b.get();
    // Exactly one of them is refused; the other gets its lock once the refused run ends.
    EXPECT_TRUE((ra == ELockWait::Deadlock) != (rb == ELockWait::Deadlock));
    // The check above would also accept a time-out for the thread that was not refused; this one
    // demands that it got its lock.
    EXPECT_TRUE(ra == ELockWait::Locked || rb == ELockWait::Locked);
}

TEST(CommonVariables, UnlockByAThreadThatDoesNotHoldTheLockChangesNothing) {
    CCommonVariables store;
    CLockersMap run;
    run.AddLocker(u"g", &store);
    std::thread([&] {
        store.Unlock(u"g");
        // A name for which no lock was ever made must be accepted as well.
        store.Unlock(u"never locked");
        store.Remove(u"g");  // unlocks first: not this thread's lock
        // The time-out shows that the main thread still holds the lock after all three calls.
        EXPECT_EQ(store.LockWait(u"g", nullptr, 30), ELockWait::TimedOut);
    }).join();
}

TEST(CommonVariables, ClearKeepsOnlyLocksInUse) {
    CCommonVariables store;
    // Locking and unlocking leaves an unused lock in the store for Clear to drop.
    store.Lock(u"idle");
    store.Unlock(u"idle");
    {
        CLockersMap run;
        run.AddLocker(u"held", &store);
        store.Clear();
        // "idle" is gone and "held" stays, as a run still owns it.
        EXPECT_EQ(store.LockCount(), 1u);
        // The holder's release still reaches the lock it holds.
    }
    auto other = std::async(std::launch::async, [&] {
        const ELockWait r = store.LockWait(u"held", nullptr, 1000);
        store.Unlock(u"held");
        return r;
    });
    EXPECT_EQ(other.get(), ELockWait::Locked);
}

TEST(CommonVariables, LockIsRecursiveForItsThread) {
    CCommonVariables store;
    store.Lock(u"g");
    store.Lock(u"g");
    // Two entries less one leaves one, so the other thread must still time out; the second Unlock
    // further down frees the lock.
    store.Unlock(u"g");
    auto other = std::async(std::launch::async, [&] { return store.LockWait(u"g", nullptr, 30); });
    EXPECT_EQ(other.get(), ELockWait::TimedOut);
    store.Unlock(u"g");
    auto later = std::async(std::launch::async, [&] {
        const ELockWait r = store.LockWait(u"g", nullptr, 1000);
        store.Unlock(u"g");
        return r;
    });
    EXPECT_EQ(later.get(), ELockWait::Locked);
}

}  // namespace
