#include <gtest/gtest.h>

#include <clocale>
#include <limits>

#include "client/foundation/TextScan.h"
#include "client/turndata/report/ReportScan.h"

namespace {

TEST(ReportScan, ReadsWordsNumbersAndLiterals) {
    std::string name;
    int32_t number = 0;
    float x = 0, y = 0;
    EXPECT_EQ(ScanReportLine("Battle at (#7) Krellhome\r\n", "%s at (#%d) %s", {&name, &number, &name}), 3);
    EXPECT_EQ(number, 7);
    EXPECT_EQ(name, "Krellhome");
    EXPECT_EQ(ScanReportLine("  12   -3.5e1\t.25", "%d %f %f", {&number, &x, &y}), 3);
    EXPECT_EQ(number, 12);
    EXPECT_FLOAT_EQ(x, -35.f);
    EXPECT_FLOAT_EQ(y, 0.25f);
}

TEST(ReportScan, CountsOnlyStoredFieldsAndStopsAtTheFirstMismatch) {
    struct Case {
        const char* line;
        const char* format;
        int expected;
    };
    const Case cases[] = {
        {"a b c", "%*s %*s %s", 1},
        {"size: 200 planets: 12 players: 4", "%*s %f %*s %d %*s %d", 3},
        {"1 2 x 4", "%d %d %d %d", 2},  // "x" is not a number
        {"", "%s", -1},                 // nothing to convert at all
        {"   \r\n", "%d", -1},
        {"7", "%d %d", 1},  // the line ends early
        {"battle at (#x) Name", "%s at (#%d) %s", 1},
        {"status of teams", "%255s of players (total %*lf %255s", 1},
        {"1.5.3", "%f.%f", 2},  // "1.5" then "." then "3"
        {"inf nan", "%f %f", 0},
        {"1,5", "%f %*s", 1},  // a comma is never a decimal point
    };
    for (const Case& c : cases) {
        std::string s1, s2, s3;
        float f1 = 0, f2 = 0;
        int32_t d1 = 0, d2 = 0, d3 = 0, d4 = 0;
        int got = 0;
        const std::string_view format = c.format;
        if (format == "%*s %*s %s" || format == "%s")
            got = ScanReportLine(c.line, c.format, {&s1});
        else if (format == "%*s %f %*s %d %*s %d")
            got = ScanReportLine(c.line, c.format, {&f1, &d1, &d2});
        else if (format == "%d %d %d %d")
            got = ScanReportLine(c.line, c.format, {&d1, &d2, &d3, &d4});
        else if (format == "%d" || format == "%d %d")
            got = ScanReportLine(c.line, c.format, {&d1, &d2});
        else if (format == "%s at (#%d) %s")
            got = ScanReportLine(c.line, c.format, {&s1, &d1, &s2});
        else if (format == "%255s of players (total %*lf %255s")
            got = ScanReportLine(c.line, c.format, {&s1, &s2});
        else if (format == "%f.%f" || format == "%f %f")
            got = ScanReportLine(c.line, c.format, {&f1, &f2});
        else if (format == "%f %d")
            got = ScanReportLine(c.line, c.format, {&f1, &d1});
        else if (format == "%f %*s")
            got = ScanReportLine(c.line, c.format, {&f1});
        else
            FAIL() << c.format;
        EXPECT_EQ(got, c.expected) << c.line << " / " << c.format;
        (void)s3;
    }
}

TEST(ReportScan, NumbersBeyondTheirFieldSaturate) {
    constexpr float kFloatMax = std::numeric_limits<float>::max();
    struct Case {
        const char* line;
        const char* format;
        int expected;
        int32_t d;
        float f;
    };
    const Case cases[] = {
        {"99999999999 1.5", "%d %f", 2, INT32_MAX, 1.5f},
        {"-99999999999 -1.5", "%d %f", 2, INT32_MIN, -1.5f},
        {"1 1e60", "%d %f", 2, 1, kFloatMax},
        {"1 -1e60", "%d %f", 2, 1, -kFloatMax},
        {"1 1e400", "%d %f", 2, 1, kFloatMax},  // beyond a double too
        {"1 1e-400", "%d %f", 2, 1, 0.f},       // too small to tell from 0
        {"inf 1", "%d %f", 0, 0, 0.f},          // no number at all: not converted
        {"1 nan", "%d %f", 1, 1, 0.f},
        {"1 0x10", "%d %f", 2, 1, 0.f},  // "0", then "x10" is left
    };
    for (const Case& c : cases) {
        int32_t d = 0;
        float f = 0;
        EXPECT_EQ(ScanReportLine(c.line, c.format, {&d, &f}), c.expected) << c.line;
        EXPECT_EQ(d, c.d) << c.line;
        EXPECT_EQ(f, c.f) << c.line;
    }
    double wide = 0;
    uint32_t count = 0;
    EXPECT_EQ(ScanReportLine("-1e999 99999999999", "%lf %u", {&wide, &count}), 2);
    EXPECT_EQ(wide, -std::numeric_limits<double>::max());
    EXPECT_EQ(count, UINT32_MAX);
}

TEST(ReportScan, ATargetOfTheWrongTypeEndsTheReading) {
    std::string word;
    int32_t number = 0;
    float real = 0;
    EXPECT_EQ(ScanReportLine("abc 12 3.5", "%s %d %f", {&word, &real, &number}), 1);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(ScanReportLine("abc 12", "%s %d %d", {&word, &number}), 2) << "no target left for the third";
}

TEST(ReportScan, AWordBeyondTheLimitEndsTheRowInsteadOfBeingCut) {
    std::string a, b;
    const std::string longWord(CTextScan::kMaxWord + 1, 'w');
    EXPECT_EQ(ScanReportLine("x " + longWord + " y", "%s %s %s", {&a, &b, &b}), 1);
    EXPECT_EQ(ScanReportLine(longWord + " y", "%*s %s", {&a}), 1) << "a skipped word may be of any length";
    EXPECT_EQ(a, "y");
}

TEST(ReportScan, WidthLimitsAWord) {
    std::string a, b;
    EXPECT_EQ(ScanReportLine("abcdef", "%3s%3s", {&a, &b}), 2);
    EXPECT_EQ(a, "abc");
    EXPECT_EQ(b, "def");
}

TEST(ReportScan, NumbersIgnoreTheUserLocale) {
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = old ? old : "C";
    std::setlocale(LC_NUMERIC, "ru_RU.UTF-8");  // may be absent; the result must not depend on it
    float x = 0;
    EXPECT_EQ(ScanReportLine("2.5", "%f", {&x}), 1);
    EXPECT_FLOAT_EQ(x, 2.5f);
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(ReportScan, AtoiAndCaseHelpers) {
    EXPECT_EQ(ReportAtoi(" 12x"), 12);
    EXPECT_EQ(ReportAtoi("-4"), -4);
    EXPECT_EQ(ReportAtoi("abc"), 0);
    EXPECT_EQ(ReportAtoi("99999999999"), 2147483647);
    EXPECT_EQ(ReportToLower("In_Space \xC0"), "in_space \xC0");
    EXPECT_TRUE(ReportEqualNoCase("Wiped", "wIPED"));
    EXPECT_FALSE(ReportEqualNoCase("wipe", "wiped"));
}

}  // namespace
