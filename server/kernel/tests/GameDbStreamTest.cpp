/*
 * Pins the byte layout that game files rest on by writing values to memory and reading them back,
 * and checks that a reader raises GameDbError when bytes run out or a count is impossible.
 */
#include <gtest/gtest.h>

#include "server/kernel/GameDbReader.h"
#include "server/kernel/GameDbWriter.h"

using namespace VORLAX_KERNEL;

namespace {

TEST(GameDbStreamTest, PrimitivesAreLittleEndian) {
    GameDbWriter out;
    out.WriteInt32(0x01020304);
    out.WriteString("ab");
    out.WriteBool(true);
    // A set is written as its count and then its members in ascending order, so {3, 1} gives 2, 1,
    // 3.
    out.WriteIntSet({3, 1});
    EXPECT_EQ(out.Bytes(),
              (std::vector<uint8_t>{4, 3, 2, 1, 2, 0, 0, 0, 'a', 'b', 1, 2, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0}));
    GameDbReader in(out.Bytes());
    EXPECT_EQ(in.ReadInt32(), 0x01020304);
    EXPECT_EQ(in.ReadString(), "ab");
    EXPECT_TRUE(in.ReadBool());
    EXPECT_EQ(in.ReadIntSet(), (std::set<int32_t>{1, 3}));
    EXPECT_TRUE(in.AtEnd());
}

TEST(GameDbStreamTest, ReadingPastTheEndRaisesEof) {
    // One byte short of the four an int needs.
    std::vector<uint8_t> bytes = {1, 2, 3};
    GameDbReader in(bytes);
    try {
        in.ReadInt32();
        FAIL();
    } catch (const GameDbError& e) {
        EXPECT_STREQ(e.what(), "EOF");
    }
}

// A count passes only if that many elements of the given size fit in the bytes left: two of 4
// bytes need 8, so 7 are refused.
TEST(GameDbStreamTest, CountsThatCannotFitAreRefused) {
    struct Case {
        int32_t count;
        size_t trailing;
        size_t elementBytes;
        bool ok;
    } cases[] = {{-1, 0, 1, false}, {5, 4, 1, false}, {5, 5, 1, true},
                 {2, 7, 4, false},  {2, 8, 4, true},  {0x7FFFFFFF, 16, 4, false}};
    for (const auto& c : cases) {
        GameDbWriter out;
        out.WriteInt32(c.count);
        for (size_t i = 0; i < c.trailing; ++i) out.WriteByte(0);
        GameDbReader in(out.Bytes());
        if (c.ok) {
            EXPECT_EQ(in.ReadCount(c.elementBytes), static_cast<size_t>(c.count));
        } else {
            EXPECT_THROW(in.ReadCount(c.elementBytes), GameDbError) << c.count;
        }
    }
}

}  // namespace
