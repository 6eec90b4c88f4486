/*
 * Checks the counted pointer, the value held together with its lock, the scoped guard that enters
 * that lock, and the game table lookups built on them. Slots sit in a map inside a Locked value: a
 * guard is held while entries are filled, replaced or erased, and CopySlot then hands out a
 * counted pointer that is used after the table has been left. The game inside a slot has a lock of
 * its own. Two counters of constructions and destructions are shared by the tests, so a test that
 * reads them has to start from zero.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "server/kernel/CSLock.h"
#include "server/kernel/CriticalSectionGuard.h"
#include "server/kernel/GameSlot.h"
#include "server/kernel/SmartPtr.h"

using namespace VORLAX_KERNEL;

namespace {

// Atomic because the stress test counts from several threads at once. The values carry over from
// test to test within one run, so SetUp or the test itself resets them.
std::atomic<int> g_built{0};
std::atomic<int> g_destroyed{0};

// Counts default construction only: the implicit copy constructor would leave g_built alone while
// the copy's destructor still counted.
struct Tracked {
    Tracked() { ++g_built; }
    ~Tracked() { ++g_destroyed; }
    int value = 0;
};

struct FakeSchedule {
    int turn = 0;
    std::string name;
};
using Slot = BasicGameSlot<FakeSchedule>;

class SmartPtrTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_built = 0;
        g_destroyed = 0;
    }
};

TEST_F(SmartPtrTest, EmptyPointerCopiedAssignedReleasedStaysEmpty) {
    SmartPtr<Tracked> a;
    SmartPtr<Tracked> b(a);
    SmartPtr<Tracked> c;
    c = a;
    c.Release();
    a.Release();
    EXPECT_FALSE(a.IsValid());
    EXPECT_FALSE(b.IsValid());
    EXPECT_EQ(c.Get(), nullptr);
    EXPECT_EQ(g_built, 0);
}

TEST_F(SmartPtrTest, LastCopyDestroysExactlyOnce) {
    SmartPtr<Tracked> a;
    Tracked* t = a.Create();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(a.UseCount(), 1);
    {
        SmartPtr<Tracked> b(a);
        SmartPtr<Tracked> c;
        // The object now has three owners, a, b and c. Leaving the block drops two of them, so
        // nothing may be destroyed until a lets go.
        c = b;
        EXPECT_EQ(a.UseCount(), 3);
        EXPECT_EQ(c.Get(), t);
    }
    EXPECT_EQ(g_destroyed, 0);
    a.Release();
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_FALSE(a.IsValid());
}

TEST_F(SmartPtrTest, AssigningTheSameObjectKeepsItAlive) {
    SmartPtr<Tracked> a;
    a.Create()->value = 7;
    // Makes the next line a self-assignment with a count of 1. An assignment that released the old
    // object before taking the new one would destroy it here.
    SmartPtr<Tracked>& alias = a;
    a = alias;
    ASSERT_TRUE(a.IsValid());
    EXPECT_EQ(a->value, 7);
    EXPECT_EQ(a.UseCount(), 1);
    EXPECT_EQ(g_destroyed, 0);

    SmartPtr<Tracked> b(a);
    // Both pointers already share the object, so one reference is taken and one given back: the
    // count stays at 2.
    b = a;
    EXPECT_EQ(a.UseCount(), 2);
    EXPECT_EQ(g_destroyed, 0);
}

TEST_F(SmartPtrTest, CreateReplacesTheHeldObject) {
    SmartPtr<Tracked> a;
    a.Create();
    // The pointer was the sole owner of the first object, so that one dies here. The second is
    // still held when the counts are read, hence 2 built and 1 destroyed.
    a.Create();
    EXPECT_EQ(g_built, 2);
    EXPECT_EQ(g_destroyed, 1);
}

TEST(LockedTest, GetCopiesUnderTheLockAndGuardGivesTheValue) {
    Locked<std::string> text(std::string("server"));
    {
        CriticalSectionGuard<std::string> guard(&text);
        *guard += "-name";
        // The section is recursive: the owner may enter again.
        EXPECT_EQ(text.Get(), "server-name");
    }
    EXPECT_EQ(text.Get(), "server-name");
}

TEST(LockedTest, GuardOfNullHoldsNothing) {
    CriticalSectionGuard<int> guard(nullptr);
    EXPECT_EQ(guard.Get(), nullptr);
    // Has no expectation of its own: it passes if entering and leaving with null do nothing
    // harmful.
    CSLock none(nullptr);
}

TEST(LockedTest, GuardLeavesTheLockWhenAnExceptionPasses) {
    Locked<int> value;
    try {
        CriticalSectionGuard<int> guard(&value);
        throw std::runtime_error("unwind");
    } catch (const std::runtime_error&) {
    }
    std::atomic<bool> entered{false};
    // The check needs a second thread. The section is recursive, so this thread could enter again
    // even if the unwound guard had left it locked; the other thread would hang in join instead.
    std::thread other([&] {
        CriticalSectionGuard<int> guard(&value);
        entered = true;
    });
    other.join();
    EXPECT_TRUE(entered);
}

TEST(LockedTest, GuardsExcludeEachOther) {
    Locked<long> counter;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int k = 0; k < 10000; ++k) {
                CriticalSectionGuard<long> guard(&counter);
                // Two entries are undone by two exits. The total of 8 * 10000 = 80000 comes out
                // only if no increment overlaps another.
                CriticalSectionGuard<long> again(&counter);  // re-entry by the owner
                ++*guard;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter.Get(), 80000);
}

TEST(GameSlotTest, MissingHandlesGiveEmptyPointers) {
    Locked<GameTableMap<Slot>> table;
    {
        CriticalSectionGuard<GameTableMap<Slot>> guard(&table);
        (*guard)[3].Create();
        (*guard)[4];  // a slot still being opened
    }
    // Handles 0, 1 and -3 have no entry, while 4 has an entry whose pointer is empty. Both kinds
    // must look the same to the caller.
    struct Case {
        int handle;
        bool found;
    } cases[] = {{0, false}, {1, false}, {3, true}, {4, false}, {-3, false}};
    for (const auto& c : cases) EXPECT_EQ(CopySlot(table, c.handle).IsValid(), c.found) << c.handle;
}

TEST(GameSlotTest, NamesDifferingOnlyInCaseReachTheSameGame) {
    Locked<GameIdMap> ids;
    Locked<GameTableMap<Slot>> table;
    {
        CriticalSectionGuard<GameIdMap> guard(&ids);
        (*guard)["alpha centauri"] = 5;
        (*guard)["closed"] = 6;
    }
    {
        CriticalSectionGuard<GameTableMap<Slot>> guard(&table);
        (*guard)[5].Create();
    }
    EXPECT_EQ(FindGameHandle(ids, table, "Alpha Centauri"), 5);
    EXPECT_EQ(FindGameHandle(ids, table, "ALPHA CENTAURI"), 5);
    EXPECT_EQ(FindGameHandle(ids, table, "closed"), 0);  // name known, slot gone
    EXPECT_EQ(FindGameHandle(ids, table, "unknown"), 0);
}

TEST(GameSlotTest, ErasedSlotLivesUntilTheLastCopyIsReleased) {
    Locked<GameTableMap<Slot>> table;
    {
        CriticalSectionGuard<GameTableMap<Slot>> guard(&table);
        Slot* slot = (*guard)[1].Create();
        slot->game.Value().Name = "kept";
    }
    // The table and this copy now own the slot together, so the erase below lowers the count from
    // 2 to 1 instead of destroying it.
    SmartPtr<Slot> copy = CopySlot(table, 1);
    {
        CriticalSectionGuard<GameTableMap<Slot>> guard(&table);
        guard->erase(1);
    }
    ASSERT_TRUE(copy.IsValid());
    // Declared after copy and therefore destroyed before it: the lock is left while the slot that
    // contains it still exists.
    CriticalSectionGuard<Game> game(&copy->game);
    EXPECT_EQ(game->Name, "kept");
    EXPECT_EQ(copy.UseCount(), 1);
}

// Many threads copy slot pointers out of a shared table, lock the game, work
// and release, while another thread keeps replacing the entries. Every slot
// must be destroyed exactly once and no increment may be lost.
TEST(GameSlotTest, ConcurrentCopyAndReleaseStress) {
    struct CountedSchedule {
        CountedSchedule() { ++g_built; }
        // Copies are counted too, so that the two totals can match even if a schedule is copied on
        // the way.
        CountedSchedule(const CountedSchedule&) { ++g_built; }
        ~CountedSchedule() { ++g_destroyed; }
    };
    using CountedSlot = BasicGameSlot<CountedSchedule>;
    g_built = 0;
    g_destroyed = 0;
    std::atomic<long> work{0};
    {
        // The table lives in this inner block so that its remaining slots are gone before the
        // totals are compared.
        Locked<GameTableMap<CountedSlot>> table;
        constexpr int kGames = 4;
        {
            CriticalSectionGuard<GameTableMap<CountedSlot>> guard(&table);
            for (int h = 1; h <= kGames; ++h) (*guard)[h].Create();
        }
        std::atomic<bool> stop{false};
        std::vector<std::thread> workers;
        for (int t = 0; t < 8; ++t)
            workers.emplace_back([&, t] {
                int h = 1 + t % kGames;
                while (!stop) {
                    SmartPtr<CountedSlot> slot = CopySlot(table, h);
                    if (slot.IsValid()) {
                        SmartPtr<CountedSlot> second;
                        second = slot;
                        // Locals go in reverse order: the game's lock is left first, then the two
                        // pointers. This thread may be the last owner if the entry was replaced
                        // meanwhile, and the slot then dies here.
                        CriticalSectionGuard<Game> game(&second->game);
                        ++game->Turn;
                        ++work;
                    }
                    h = 1 + (h % kGames);
                }
            });
        std::thread replacer([&] {
            int h = 1;
            while (!stop) {
                CriticalSectionGuard<GameTableMap<CountedSlot>> guard(&table);
                (*guard)[h].Create();
                h = 1 + (h % kGames);
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        // Both kinds of thread use the table and the flag by reference, so they are joined before
        // the block ends.
        stop = true;
        for (auto& w : workers) w.join();
        replacer.join();
    }
    EXPECT_GT(work.load(), 0);
    EXPECT_EQ(g_built.load(), g_destroyed.load());
}

}  // namespace
