/*
 * Checks the rand250 generator against fixed values, against its recurrence computed separately,
 * and through an archive. Seeding fills 250 words from a multiplicative generator and adjusts some
 * of them; each draw then combines two words by exclusive or and moves the index on, wrapping
 * after 250. The words, the index and the seeding state together let a copy or a loaded generator
 * continue the same sequence.
 */
#include <gtest/gtest.h>

#include "platform/Archive.h"
#include "platform/Rand250.h"

namespace {

TEST(Rand250, StateAfterSeedingWithOne) {
    rand250 r(1);
    // The first two words are plain seeding steps from 1: 16807 is 0x41A7 and 282475249 is
    // 0x10D63AF1. The third step gives 0x60B7ACD9, and the word has its top bit set as well, since
    // a step yields just 31 bits.
    const uint32_t words[] = {0x000041A7, 0x10D63AF1, 0xE0B7ACD9, 0xBAB50C2A, 0x4431B782};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(r.Word(i), words[i]) << i;
    EXPECT_EQ(r.Index(), 0);
    EXPECT_EQ(r.SeedState(), 0x53891D75u);
    EXPECT_EQ(r.Next(), 0x96D33093u);
    EXPECT_EQ(r.Next(), 0x837B2250u);
}

TEST(Rand250, ColumnMaskWords) {
    rand250 r(12345);
    for (int k = 0; k < 32; ++k) {
        // Word 3 + 7k has its highest set bit k places below the top, which makes these 32 words
        // linearly independent. For k = 31 that is word 220, reduced to 1.
        uint32_t w = r.Word(3 + 7 * k);
        EXPECT_TRUE(w & (0x80000000u >> k)) << k;
        // For k = 0 the shift would be by 32, which is undefined for a 32-bit value.
        if (k > 0) {
            EXPECT_EQ(w >> (32 - k), 0u) << k;
        }
    }
    EXPECT_EQ(r.Word(220), 1u);
}

TEST(Rand250, SeedingGeneratorSteps) {
    uint32_t s = 0;
    EXPECT_EQ(rand250::MinStdStep(s), 0u) << "a zero state stays zero";
    s = 1;
    EXPECT_EQ(rand250::MinStdStep(s), 16807u);
    EXPECT_EQ(rand250::MinStdStep(s), 282475249u);
    // The seeding generator continues from the state seeding left behind.
    rand250 r(1);
    // A copy, stepped beside the generator's own state to show that NextLcg makes the same step.
    uint32_t state = r.SeedState();
    EXPECT_EQ(r.NextLcg(), rand250::MinStdStep(state));
    EXPECT_EQ(r.SeedState(), state);
}

// An independent computation of the same sequence: the recurrence written as a
// ring buffer over x[n] = x[n-250] ^ x[n-147].
TEST(Rand250, MillionDrawsMatchAnIndependentRecurrence) {
    rand250 r(987654321u);
    std::vector<uint32_t> x;
    x.reserve(250 + 1000000);
    // The words are copied before any draw, while the index is 0 and word i is x[i]. The first
    // draw is then x[0] ^ x[103].
    for (int i = 0; i < 250; ++i) x.push_back(r.Word(i));
    for (int n = 0; n < 1000000; ++n) {
        size_t k = x.size();
        x.push_back(x[k - 250] ^ x[k - 147]);
        ASSERT_EQ(r.Next(), x.back()) << n;
    }
}

TEST(Rand250, BoundedDrawsAndDoubles) {
    rand250 r(7);
    for (int i = 0; i < 1000; ++i) {
        // A bound of 1 leaves 0 as the sole result, and a bound of 0 gives 0 too.
        EXPECT_EQ(r.NextBelow(1), 0u);
        EXPECT_EQ(r.NextBelow(0), 0u);
        EXPECT_LT(r.NextBelow(6), 6u);
        double d = r.NextDouble();
        EXPECT_GE(d, 0.0);
        EXPECT_LT(d, 1.0);
    }
    for (int i = 0; i < 250; ++i) r.Next();
    rand250 s(7);
    for (int i = 0; i < 250; ++i) s.Next();
    EXPECT_EQ(s.Index(), 0);
}

TEST(Rand250, ArchiveFormRoundTripsAndContinuesTheSequence) {
    rand250 r(1);
    // Moves the index away from 0, so the archive has to carry it for the sequence to continue.
    for (int i = 0; i < 17; ++i) r.Next();
    CMemStream s;
    {
        CArchive ar(s, CArchive::store);
        r.Serialize(ar);
    }
    // 250 words of four bytes take 1000 bytes, and eight more follow, starting with the index.
    ASSERT_EQ(s.Bytes().size(), 1008u);
    uint32_t first[5];
    for (auto& v : first) v = r.Next();
    // Another seed, so matching draws can come only from the loaded state.
    rand250 loaded(99);
    s.Seek(0);
    CArchive ar(s, CArchive::load);
    loaded.Serialize(ar);
    for (uint32_t v : first) EXPECT_EQ(loaded.Next(), v);
}

TEST(Rand250, TruncatedOrDamagedArchiveIsRefused) {
    rand250 r(1);
    CMemStream s;
    {
        CArchive ar(s, CArchive::store);
        r.Serialize(ar);
    }
    std::vector<uint8_t> bytes = s.Bytes();
    bytes.resize(1007);
    CMemStream shortStream(bytes);
    CArchive a1(shortStream, CArchive::load);
    EXPECT_THROW(r.Serialize(a1), CArchiveException);

    bytes = s.Bytes();
    // Valid indexes run from 0 to 249, so 250 is the first one that must be refused.
    bytes[1000] = 250;  // index out of range
    CMemStream bad(bytes);
    CArchive a2(bad, CArchive::load);
    EXPECT_THROW(r.Serialize(a2), CArchiveException);
}

TEST(Rand250, CopiesContinueIndependently) {
    rand250 a(5);
    a.Next();
    rand250 b = a;
    // Draws alternate between the two, so a shared state would give them different values.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(a.Next(), b.Next());
}

}  // namespace
