// The client's one strict decimal parser (ParseNumber): the values it gives,
// what it consumes, and the edges of the double range, where it answers as
// the C library does in the C locale.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "client/foundation/Text.h"

namespace {

TEST(DecimalParse, ValuesAndConsumedUnits) {
    const struct {
        const char16_t* text;
        double value;
        size_t consumed;
    } cases[] = {
        {u"+1.5x", 1.5, 4},
        {u"-.25", -0.25, 4},
        {u"7.", 7, 2},
        {u"  42 ", 42, 4},
        {u"1e3", 1000, 3},
        {u"2E-2", 0.02, 4},
        {u"1e+", 1, 1},
        {u"3e", 3, 1},
        {u"0.1", 0.1, 3},
        {u"-0", -0.0, 2},
        {u"12,5", 12, 2},
        {u"x1", 0, 0},
        {u"", 0, 0},
        {u"-", 0, 0},
        {u".", 0, 0},
        {u"inf", 0, 0},
        {u"0x10", 0, 1},
        {u"1e400", HUGE_VAL, 5},
        {u"-1e400", -HUGE_VAL, 6},
    };
    for (const auto& c : cases) {
        size_t consumed = 99;
        const double v = ParseNumber(c.text, &consumed);
        const std::string name(c.text, c.text + std::char_traits<char16_t>::length(c.text));
        EXPECT_EQ(v, c.value) << name;
        EXPECT_EQ(std::signbit(v), std::signbit(c.value)) << name;
        EXPECT_EQ(consumed, c.consumed) << name;
    }
}

TEST(DecimalParse, TinyValuesKeepTheirSubnormalValue) {
    size_t consumed = 0;
    EXPECT_EQ(ParseNumber(u"4.9406564584124654e-324", &consumed), std::numeric_limits<double>::denorm_min());
    EXPECT_EQ(ParseNumber(u"-1e-400", &consumed), -0.0);
    EXPECT_TRUE(std::signbit(ParseNumber(u"-1e-400", &consumed)));
}

TEST(DecimalParse, LongDigitRunsAreReadWhole) {
    // Longer than any small buffer: 200 digits of 1 then ".5" is 1.11...e199.
    const std::u16string text = std::u16string(200, u'1') + u".5";
    size_t consumed = 0;
    const double v = ParseNumber(text, &consumed);
    EXPECT_EQ(consumed, text.size());
    EXPECT_DOUBLE_EQ(v, 1.1111111111111111e199);
}

}  // namespace
