/*
 * Checks CProcessorRandom against the rand250 generator beneath it, and checks the seed made from
 * clock values. Pairs of generators with equal seeds show whether two calls consume the same
 * number of outputs.
 */
#include <gtest/gtest.h>

#include "aiplayer/ProcessorRandom.h"

using TELD::CProcessorRandom;

TEST(ProcessorRandom, RealDrawIsTheGeneratorOutputScaledBy2ToTheMinus32) {
    rand250 reference(77);
    CProcessorRandom random(77);
    for (int i = 0; i < 5; ++i) {
        const uint32_t r = reference.Next();
        EXPECT_DOUBLE_EQ(random.Real(10.0), 10.0 * r * 0x1p-32);
    }
}

TEST(ProcessorRandom, IntegerDrawWithBoundOneIsZeroYetConsumesAnOutput) {
    CProcessorRandom a(5), b(5);
    EXPECT_EQ(a.Integer(1), 0u);
    // Advances b by one output; the next values agree only if Integer(1) also took one.
    b.Uniform();
    EXPECT_EQ(a.Uniform(), b.Uniform());
}

TEST(ProcessorRandom, IntegerDrawsStayBelowTheBound) {
    CProcessorRandom random(123);
    for (int i = 0; i < 1000; ++i) EXPECT_LT(random.Integer(6), 6u);
}

TEST(ProcessorRandom, EqualSeedsMakeEqualDraws) {
    CProcessorRandom a(CProcessorRandom::ClockSeed(1700000000, 123456)),
        b(CProcessorRandom::ClockSeed(1700000000, 123456));
    for (int i = 0; i < 20; ++i) EXPECT_EQ(a.Integer(1000), b.Integer(1000));
}

TEST(ProcessorRandom, ClockSeedKeepsTheLow32BitsOfTheProduct) {
    // The full product is 0x300000003, whose low 32 bits are 3.
    EXPECT_EQ(CProcessorRandom::ClockSeed(0x100000001LL, 3), 3u);
    EXPECT_EQ(CProcessorRandom::ClockSeed(1700000000, 1000), static_cast<uint32_t>(1700000000ULL * 1000ULL));
}
