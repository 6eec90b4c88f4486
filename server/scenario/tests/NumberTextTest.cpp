/*
 * Checks the conversions between numbers and text that the storages rely on. The Leading functions
 * give 0 when no number begins, while the Scan functions report false and leave the target alone.
 */
#include <gtest/gtest.h>

#include "server/scenario/NumberText.h"

using namespace SCENARIO;

TEST(NumberText, LeadingNumbersReadLikeTheRunTime) {
    struct Case {
        std::string text;
        int i;
        double d;
    } cases[] = {
        {"12abc", 12, 12},
        {"  -7", -7, -7},
        {"+3.5x", 3, 3.5},
        {"abc", 0, 0},
        {"", 0, 0},
        {"2.5 turns", 2, 2.5},
        {"1e3", 1, 1000},
        {"99999999999", 2147483647, 99999999999.0},
        {"-99999999999", -2147483647 - 1, -99999999999.0},
    };
    // An int stops at the point or exponent, so "1e3" gives 1 but 1000 as a double; an int out of
    // range is clamped to the nearest limit.
    for (const auto& c : cases) {
        EXPECT_EQ(LeadingInt(c.text), c.i) << c.text;
        EXPECT_DOUBLE_EQ(LeadingDouble(c.text), c.d) << c.text;
        EXPECT_EQ(LeadingInt(AsciiToWide(c.text)), c.i) << c.text;
        EXPECT_DOUBLE_EQ(LeadingDouble(AsciiToWide(c.text)), c.d) << c.text;
    }
}

TEST(NumberText, ScanLeavesTheValueWhenNoNumberBegins) {
    int i = 42;
    double d = 4.2;
    EXPECT_FALSE(ScanInt("x1", i));
    EXPECT_FALSE(ScanDouble("-", d));
    EXPECT_EQ(i, 42);
    EXPECT_EQ(d, 4.2);
    EXPECT_TRUE(ScanInt(" 5", i));
    EXPECT_EQ(i, 5);
}

TEST(NumberText, FormatsUseTheCLocale) {
    EXPECT_EQ(FormatShort(2.5), u"2.5");
    EXPECT_EQ(FormatShort(1234567.0), u"1.23457e+06");
    EXPECT_EQ(FormatShort(0.0), u"0");
    EXPECT_EQ(FormatExact(0.1), "0.1");
    double back = 0;
    // One third has no finite decimal form, so equality needs FormatExact to write enough digits.
    EXPECT_TRUE(ScanDouble(FormatExact(1.0 / 3.0), back));
    EXPECT_EQ(back, 1.0 / 3.0);
}
