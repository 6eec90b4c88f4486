/*
 * Checks the random generators and the rounding helpers of the kernel. The seeded rand250 is
 * compared draw for draw with a reference written in a different form, then tested for edge bounds
 * and for saving and resuming its state. The helpers on the shared kernel generator are tested for
 * their ranges, for use from several threads and for the lock that keeps a run of draws together.
 * Many tests keep two generators in step, so a wrong number of draws shows up as a differing next
 * value.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <set>
#include <thread>
#include <vector>

#include "platform/Archive.h"
#include "server/kernel/CriticalSectionGuard.h"
#include "server/kernel/KernelRandom.h"

using namespace VORLAX_KERNEL;

namespace {

// A second, independent computation of the generator: the seeding LCG in
// 64-bit modular form (Park and Miller, for seeds below 2^31 - 1) and the
// shift register as a ring with the tap taken modulo 250.
struct ReferenceR250 {
    uint32_t w[250];
    int i = 0;
    uint64_t s = 0;

    // The order of the seeding draws matters: 250 words first, then 250 more draws that decide the
    // top bits. The LCG stays below 2^31, so its words have bit 31 clear until this second pass.
    explicit ReferenceR250(uint32_t seed) {
        s = seed;
        for (auto& word : w) word = Lcg();
        for (auto& word : w)
            if (Lcg() > 0x40000000u) word |= 0x80000000u;
        // Puts a diagonal of bits into 32 spaced words so that they are linearly independent. For
        // j = 0 bit 31 of w[3] is set; for j = 31 w[220] loses its upper bits and becomes exactly
        // 1.
        for (int j = 0; j < 32; ++j) {
            uint32_t topBits = ~(0xFFFFFFFFu >> j);  // the j highest bits
            uint32_t& word = w[3 + 7 * j];
            word = (word & ~topBits) | (0x80000000u >> j);
        }
    }
    uint32_t Lcg() {
        s = (s * 16807u) % 2147483647u;
        return static_cast<uint32_t>(s);
    }
    uint32_t Next() {
        uint32_t v = w[i] ^ w[(i + 103) % 250];
        w[i] = v;
        i = (i + 1) % 250;
        return v;
    }
    uint32_t Below(uint32_t n) {
        // Values from the last, incomplete run of n are drawn again to keep the remainders even.
        // For n = 6 the limit is 4294967292, so the top four values are rejected. n must not be 0.
        uint64_t limit = static_cast<uint64_t>(n) * (0xFFFFFFFFull / n);
        for (;;) {
            uint32_t v = Next();
            if (v < limit) return v % n;
        }
    }
};

TEST(ServerRandomTest, SeedOneGivesTheKnownValues) {
    rand250 gen(1);
    EXPECT_EQ(gen.Next(), 0x96D33093u);
    EXPECT_EQ(gen.Next(), 0x837B2250u);
    EXPECT_EQ(gen.Next(), 0xA99C50C7u);

    rand250 below(1);
    std::vector<uint32_t> draws;
    for (int k = 0; k < 5; ++k) draws.push_back(ServerNextBelow(below, 6));
    // The first three raw values above leave 1, 2 and 1 modulo 6, which ties the bounded draws to
    // the raw ones.
    EXPECT_EQ(draws, (std::vector<uint32_t>{1, 2, 1, 3, 5}));
}

TEST(ServerRandomTest, MillionDrawsMatchAnIndependentComputation) {
    for (uint32_t seed : {1u, 12345u, 0x7FFFFFF0u}) {
        rand250 gen(seed);
        ReferenceR250 ref(seed);
        for (int k = 0; k < 1000000; ++k) {
            uint32_t a = gen.Next();
            uint32_t b = ref.Next();
            if (a != b) {
                FAIL() << "seed " << seed << " draw " << k;
                return;
            }
        }
    }
}

TEST(ServerRandomTest, BoundedDrawsMatchAnIndependentComputation) {
    rand250 gen(777);
    ReferenceR250 ref(777);
    for (int k = 0; k < 200000; ++k) {
        // The largest bound is 4290672034. Bounds just above 2^31, as at k = 501, reject almost
        // half of the draws, so the redraw loop is well exercised.
        uint32_t n = 1 + static_cast<uint32_t>(k % 1000) * 4294967u;  // small to near 2^32 bounds
        ASSERT_EQ(ServerNextBelow(gen, n), ref.Below(n)) << k;
    }
}

TEST(ServerRandomTest, IndexReturnsToZeroAfter250Draws) {
    rand250 gen(99);
    for (int k = 0; k < 250; ++k) gen.Next();
    EXPECT_EQ(gen.Index(), 0);
}

TEST(ServerRandomTest, SeedAboveTheLcgRangeIsAccepted) {
    rand250 gen(0xFFFFFFF0u);
    std::set<uint32_t> values;
    for (int k = 0; k < 100; ++k) values.insert(gen.Next());
    EXPECT_GT(values.size(), 95u);
}

TEST(ServerRandomTest, BelowOneConsumesOneDraw) {
    // Two generators with one seed: the result of 1 is known beforehand, so the next values show
    // whether exactly one draw was used.
    rand250 gen(5), ref(5);
    EXPECT_EQ(ServerNextBelow(gen, 1), 0u);
    ref.Next();
    EXPECT_EQ(gen.Next(), ref.Next());
}

TEST(ServerRandomTest, BelowZeroDrawsNothingAndNeverDivides) {
    rand250 gen(5), ref(5);
    EXPECT_EQ(ServerNextBelow(gen, 0), 0u);
    EXPECT_EQ(gen.Next(), ref.Next());
}

TEST(ServerRandomTest, MaskWordAndNextRealUseOneDraw) {
    rand250 gen(3), ref(3);
    uint32_t word = 0x12345678u;
    MaskWord(gen, word);
    EXPECT_EQ(word, 0x12345678u ^ ref.Next());
    uint32_t v = ref.Next();
    // Dividing by 2^32 and not by the largest value keeps the result below the bound.
    EXPECT_DOUBLE_EQ(NextReal(gen, 10.0), 10.0 * (v / 4294967296.0));
}

TEST(ServerRandomTest, SerializedStateIs1008BytesAndResumes) {
    rand250 gen(42);
    // After 300 draws the index stands at 50, so a copy that restored the 250 words but not the
    // index would go wrong at once. The words take 1000 of the 1008 bytes.
    for (int k = 0; k < 300; ++k) gen.Next();
    CMemStream stream;
    {
        CArchive ar(stream, CArchive::store);
        gen.Serialize(ar);
    }
    EXPECT_EQ(stream.Bytes().size(), 1008u);
    rand250 copy(1);
    stream.Seek(0);
    CArchive ar(stream, CArchive::load);
    copy.Serialize(ar);
    for (int k = 0; k < 500; ++k) ASSERT_EQ(copy.Next(), gen.Next());
}

TEST(KernelRandomTest, HelpersStayInTheirRanges) {
    for (int k = 0; k < 20000; ++k) {
        double r = RandomReal();
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
        int b = RandomIntBetween(3, 7);
        ASSERT_GE(b, 3);
        ASSERT_LT(b, 7);
        ASSERT_NE(RandomInt(-1), -1);
        int n = RandomInt(10);
        ASSERT_GE(n, 0);
        ASSERT_LT(n, 10);
        double u = RandomRealUpTo(5.0);
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 5.0);
        double rb = RandomRealBetween(-2.0, 2.0);
        ASSERT_GE(rb, -2.0);
        ASSERT_LT(rb, 2.0);
    }
}

TEST(KernelRandomTest, BoundsWithoutValuesGiveZeroOrTheLowEnd) {
    struct Case {
        int n;
    } cases[] = {{0}, {-2}, {-1000}, {INT32_MIN}};
    // An empty or reversed range is not an error: RandomInt gives 0 and RandomIntBetween its first
    // argument, so (9, 2) gives 9.
    for (const auto& c : cases) EXPECT_EQ(RandomInt(c.n), 0) << c.n;
    EXPECT_EQ(RandomIntBetween(4, 4), 4);
    EXPECT_EQ(RandomIntBetween(9, 2), 9);
    EXPECT_EQ(RandomInt(1), 0);
}

TEST(KernelRandomTest, DrawsFromManyThreadsAreSafe) {
    std::vector<std::thread> threads;
    std::atomic<int> bad{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int k = 0; k < 20000; ++k)
                if (RandomInt(100) >= 100 || RandomReal() >= 1.0) ++bad;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(bad, 0);
}

// A thread that holds the generator draws the same values in the same order
// as one lock per draw would give, a hold inside a hold holds nothing more,
// and another thread's draw waits until the hold ends.
TEST(KernelRandomTest, AHoldDrawsTheSameSequenceAndOtherThreadsWaitForIt) {
    rand250 expected(1);
    {
        // Seeds the shared generator and copies it under one lock. The braces release the lock
        // before the hold below is taken.
        CriticalSectionGuard<rand250> generator(&g_KernelRandom());
        *generator = rand250(77);
        expected = *generator;
    }
    std::vector<uint32_t> drawn;
    std::atomic<bool> otherDrew{false};
    std::thread other;
    {
        KernelRandomHold hold;
        other = std::thread([&] {
            RandomInt(10);
            otherDrew = true;
        });
        for (int i = 0; i < 1000; ++i) {
            KernelRandomHold inner;
            drawn.push_back(static_cast<uint32_t>(RandomInt(1000)));
            // Scaling by 2^32 recovers the raw 32-bit draw exactly, since a double holds it
            // without loss; the reference can then use Next directly.
            drawn.push_back(static_cast<uint32_t>(RandomReal() * 4294967296.0));
            drawn.push_back(static_cast<uint32_t>(RandomIntBetween(-5, 5) + 5));
        }
        // Must be read inside the hold, and the join must come after it: joining here would wait
        // for a thread that is itself waiting for the generator.
        EXPECT_FALSE(otherDrew);
    }
    other.join();
    EXPECT_TRUE(otherDrew);
    std::vector<uint32_t> reference;
    for (int i = 0; i < 1000; ++i) {
        reference.push_back(ServerNextBelow(expected, 1000));
        reference.push_back(expected.Next());
        reference.push_back(ServerNextBelow(expected, 10));
    }
    EXPECT_EQ(drawn, reference);
}

TEST(RoundingTest, HalvesAwayFromZero) {
    struct Case {
        double x;
        double expected;
    } cases[] = {{2.125, 2.13}, {-2.125, -2.13}, {0.0, 0.0},      {2.345, 2.35},
                 {1.005, 1.0},  {0.004, 0.0},    {-0.005, -0.01}, {99.999, 100.0}};
    // The stored binary value decides, not the decimal one written: 1.005 is held slightly below
    // the half and gives 1.0, while 2.125 is exact and goes up.
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(RoundTo2(c.x), c.expected) << c.x;
    // Beyond the 32-bit range of hundredths, and not numbers at all.
    struct LargeCase {
        double x;
        double expected;
    } large[] = {{3e7, 3e7},
                 {-3e7, -3e7},
                 {21474836.476, 21474836.48},
                 {1e300, 1e300},
                 {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()},
                 {std::numeric_limits<double>::quiet_NaN(), 0}};
    // 21474836.476 is 2147483647.6 hundredths, just past INT32_MAX, so a route through a 32-bit
    // integer would fail here.
    for (const auto& c : large) EXPECT_DOUBLE_EQ(RoundTo2(c.x), c.expected) << c.x;

    struct IntCase {
        double x;
        int expected;
    } ints[] = {{2.5, 3}, {-2.5, -3},        {2.49, 2},          {-0.4, 0},
                {0.0, 0}, {1e12, INT32_MAX}, {-1e12, INT32_MIN}, {std::nan(""), 0}};
    // Values outside the int range stop at its ends, and NaN gives 0.
    for (const auto& c : ints) EXPECT_EQ(RoundToInt(c.x), c.expected) << c.x;
}

}  // namespace
