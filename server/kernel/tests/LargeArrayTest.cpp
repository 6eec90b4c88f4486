#include <gtest/gtest.h>

#include <cstdint>
#include <new>

#include "KernelFixture.h"
#include "server/kernel/LargeArray.h"

using namespace kerneltest;

namespace {

bool OnLargePageBoundary(const void* p) { return reinterpret_cast<uintptr_t>(p) % largearray::kPiece == 0; }

// A race's groups grown one by one from a few to many megabytes, through
// heap storage and mapped storage alike, keep every group as it was added;
// a copy of the race holds its own copy; shrunk back, the groups left are kept.
TEST(LargeArrayTest, GroupsGrownPastTheMappedSizeKeepEveryGroup) {
    Game game;
    Race& race = AddRace(game, "Growers");
    AddShipType(race, "Hauler", 5, 1, 1, 1, 10);
    const int count = int(3 * largearray::kPiece / sizeof(Group)) + 7;
    bool sawHeap = false, sawMapped = false;
    for (int i = 0; i < count; ++i) {
        Group& g = AddGroupAt(race, 0, 1 + i % 50, i % 13);
        g.fleetName = "F" + std::to_string(i);
        const bool mapped = race.groups.capacity() * sizeof(Group) >= largearray::kLarge;
        if (mapped) EXPECT_TRUE(OnLargePageBoundary(race.groups.data())) << i;
        (mapped ? sawMapped : sawHeap) = true;
    }
    EXPECT_TRUE(sawHeap);
    EXPECT_TRUE(sawMapped);
    auto check = [](const Race& r, int upTo) {
        ASSERT_EQ(int(r.groups.size()), upTo);
        for (int i = 0; i < upTo; ++i) {
            ASSERT_EQ(r.groups[size_t(i)].number, i);
            ASSERT_EQ(r.groups[size_t(i)].ships, 1 + i % 50);
            ASSERT_EQ(r.groups[size_t(i)].fleetName, "F" + std::to_string(i));
        }
    };
    check(race, count);
    Race copy = race;
    race.groups[0].fleetName = "changed";
    EXPECT_EQ(copy.groups[0].fleetName, "F0");
    copy.groups.resize(10);
    copy.groups.shrink_to_fit();
    check(copy, 10);
}

TEST(LargeArrayTest, AnArrayTooLargeToCountIsRefused) {
    CLargeArrayAllocator<Group> allocator;
    EXPECT_THROW((void)allocator.allocate(SIZE_MAX / 2), std::bad_array_new_length);
}

}  // namespace
