/*
 * Checks that shared objects are destroyed exactly once, when their last holder lets go, and that
 * a locked map keeps a second writer out. The helper classes count constructions and destructions
 * in static members, and the tests compare these counts after each step. Two functions declared
 * here are defined where the held class is only declared, so destruction has to work without its
 * full definition. The threaded test repeats the count check under many simultaneous copies.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "client/foundation/ObjectLock.h"
#include "client/foundation/SmartPtr.h"

// Held here whole, released in a file that only declares it.
struct SeenWhole {
    static inline int destroyed = 0;
    ~SeenWhole() { ++destroyed; }
};
void ReleaseWhereOnlyDeclared(AUTO::CSmartPtr<SeenWhole>& p);
void ReplaceWhereOnlyDeclared(AUTO::CSmartPtr<SeenWhole>& p, const AUTO::CSmartPtr<SeenWhole>& other);

namespace {

struct Tracked {
    // Atomic because the threaded test may destroy objects on several threads.
    static inline std::atomic<int> alive{0};
    static inline std::atomic<int> destroyed{0};
    Tracked() { ++alive; }
    // Virtual so that a Derived held as a Tracked runs its own destructor as well.
    virtual ~Tracked() {
        --alive;
        ++destroyed;
    }
    int value = 0;
};

struct Derived : Tracked {
    static inline int derivedDestroyed = 0;
    ~Derived() override { ++derivedDestroyed; }
};

class SmartPtrTest : public ::testing::Test {
protected:
    // The counters are static and outlive a test. Those of Derived and SeenWhole are not covered
    // here, so the tests that use them reset them.
    void SetUp() override {
        Tracked::alive = 0;
        Tracked::destroyed = 0;
    }
};

TEST_F(SmartPtrTest, AttachNullLeavesEmptyAndReleasesThePrevious) {
    AUTO::CSmartPtr<Tracked> p;
    p.Attach(new Tracked);
    EXPECT_EQ(p.Attach(nullptr), nullptr);
    EXPECT_TRUE(p.IsEmpty());
    EXPECT_EQ(p.Get(), nullptr);
    EXPECT_EQ(Tracked::destroyed, 1);
}

TEST_F(SmartPtrTest, TwoCopiesThreeReleasesDestroyOnceOnTheLast) {
    AUTO::CSmartPtr<Tracked> a;
    a.Attach(new Tracked);
    AUTO::CSmartPtr<Tracked> b = a;
    AUTO::CSmartPtr<Tracked> c;
    c = a;
    // One attached, one copied and one assigned holder share a single count.
    EXPECT_EQ(a.UseCount(), 3);
    a.Release();
    b.Release();
    EXPECT_EQ(Tracked::destroyed, 0);
    c.Release();
    EXPECT_EQ(Tracked::destroyed, 1);
    c.Release();  // releasing an empty pointer does nothing
    EXPECT_EQ(Tracked::destroyed, 1);
}

TEST_F(SmartPtrTest, CreateNewDestroysTheLastReferenceFirst) {
    AUTO::CSmartPtr<Tracked> p;
    Tracked* first = p.Attach(new Tracked);
    first->value = 5;
    Tracked* second = p.CreateNew();
    EXPECT_EQ(Tracked::destroyed, 1);
    // A fresh object starts at 0; the 5 would show that the first one was reused.
    EXPECT_EQ(second->value, 0);
    EXPECT_EQ(p.ElementCount(), 1);
}

TEST_F(SmartPtrTest, PolymorphicObjectIsDestroyedThroughItsVirtualDestructor) {
    Derived::derivedDestroyed = 0;
    {
        AUTO::CSmartPtr<Tracked> p;
        p.Attach(new Derived);
    }
    EXPECT_EQ(Derived::derivedDestroyed, 1);
}

// The last reference may be dropped by code that sees only a declaration of
// the class: the destructor still runs, whether the object was attached or
// made by CreateNew.
TEST_F(SmartPtrTest, TheLastReleaseWhereTheClassIsOnlyDeclaredStillDestroysTheObject) {
    SeenWhole::destroyed = 0;
    AUTO::CSmartPtr<SeenWhole> attached;
    attached.Attach(new SeenWhole);
    ReleaseWhereOnlyDeclared(attached);
    EXPECT_TRUE(attached.IsEmpty());
    EXPECT_EQ(SeenWhole::destroyed, 1);
    AUTO::CSmartPtr<SeenWhole> made, empty;
    made.CreateNew();
    // Assigning an empty pointer drops the only reference, so the count of destroyed objects rises
    // from 1 to 2.
    ReplaceWhereOnlyDeclared(made, empty);
    EXPECT_EQ(SeenWhole::destroyed, 2);
}

TEST_F(SmartPtrTest, SelfAssignmentAndMoveKeepTheCount) {
    AUTO::CSmartPtr<Tracked> a;
    a.Attach(new Tracked);
    auto& alias = a;
    // With a count of 1, an assignment that released before it took the new reference would
    // destroy the object it is about to hold.
    a = alias;
    EXPECT_EQ(a.UseCount(), 1);
    AUTO::CSmartPtr<Tracked> b = std::move(a);
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(b.UseCount(), 1);
    EXPECT_EQ(Tracked::destroyed, 0);
}

// Views, workers and the renderer copy and release the same holder on
// different threads; every object must be destroyed exactly once.
TEST_F(SmartPtrTest, ManyThreadCopyReleaseDestroysEachObjectOnce) {
    constexpr int kObjects = 200;
    constexpr int kThreads = 8;
    std::vector<AUTO::CSmartPtr<Tracked>> shared(kObjects);
    for (auto& p : shared) p.Attach(new Tracked);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop changes it while threads are
        // starting.
        threads.emplace_back([&, t] {
            while (!go) std::this_thread::yield();
            std::vector<AUTO::CSmartPtr<Tracked>> mine;
            for (int round = 0; round < 50; ++round) {
                // Each thread starts at another object, so copies and releases of different
                // objects overlap. In all, 8 * 50 * 200 = 80000 copies are made.
                for (int i = 0; i < kObjects; ++i) mine.push_back(shared[(i + t) % kObjects]);
                mine.clear();
            }
        });
    }
    go = true;
    for (auto& th : threads) th.join();
    // The shared vector still holds one reference to each object, so none may be gone yet.
    EXPECT_EQ(Tracked::destroyed, 0);
    shared.clear();
    EXPECT_EQ(Tracked::destroyed, kObjects);
    EXPECT_EQ(Tracked::alive, 0);
}

TEST(ObjectLock, GetCopiesUnderTheLockAndWritersWait) {
    CLockedMap<int, int> map;
    std::atomic<bool> writerIn{false};
    std::thread writer;
    {
        CObjectLock<CLockedMap<int, int>> lock(&map);
        map.Value()[1] = 1;
        // Started while this scope holds the lock, so the writer has to wait until the block ends.
        writer = std::thread([&] {
            CObjectLock<CLockedMap<int, int>> l(&map);
            writerIn = true;
            map.Value()[1] = 2;
        });
        // Gives the writer time to reach the lock; without the pause the flag could be false
        // merely because the thread had not run.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(writerIn);
    }
    // Joined outside the block, since waiting for the writer while holding the lock would never
    // end.
    writer.join();
    EXPECT_EQ(map.Get().at(1), 2);
}

}  // namespace
