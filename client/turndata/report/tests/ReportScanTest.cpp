/*
 * Checks how one line of a turn report is read into typed targets by a scanf-like format: how many
 * fields are counted, what is stored, and where reading stops. The first tests give ScanReportLine
 * short literal lines with results worked out by hand. Two larger ones build many rows and require
 * a format parsed once, or one fixed at build time, to give the same count and fields as the
 * reader that takes the format's text, which serves as the reference. Each of those readings fills
 * a fresh struct whose Describe turns the count and the fields into one string, so a single
 * comparison covers them all. The remaining tests cover the locale, ReportAtoi and the helpers
 * that ignore case.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "client/foundation/TextScan.h"
#include "client/turndata/report/ReportScan.h"

namespace {

TEST(ReportScan, ReadsWordsNumbersAndLiterals) {
    std::string name;
    int32_t number = 0;
    float x = 0, y = 0;
    // The same string is given for both words. Targets are filled in order, so "Battle" is stored
    // first and then overwritten by "Krellhome", while the count is of conversions, 3, and not of
    // distinct targets. The trailing CR LF does not become part of the last word.
    EXPECT_EQ(ScanReportLine("Battle at (#7) Krellhome\r\n", "%s at (#%d) %s", {&name, &number, &name}), 3);
    EXPECT_EQ(number, 7);
    EXPECT_EQ(name, "Krellhome");
    // A blank in the format matches a run of spaces or a tab, and the leading blanks are passed
    // over too. "-3.5e1" is -3.5 times 10, so -35, and ".25" needs no digit before its point.
    EXPECT_EQ(ScanReportLine("  12   -3.5e1\t.25", "%d %f %f", {&number, &x, &y}), 3);
    EXPECT_EQ(number, 12);
    EXPECT_FLOAT_EQ(x, -35.f);
    EXPECT_FLOAT_EQ(y, 0.25f);
}

TEST(ReportScan, CountsOnlyStoredFieldsAndStopsAtTheFirstMismatch) {
    struct Case {
        // The expected count leaves out the fields skipped with an asterisk. An empty or blank
        // line gives -1, while a line that has text but fails at its first field, such as "inf
        // nan" for two floats, gives 0.
        const char* line;
        const char* format;
        int expected;
    };
    // In the "size:" row the three labels are read and dropped, which leaves 200, 12 and 4 and a
    // count of 3. In "status of teams" the first word is stored and "of" matches, then the
    // format's "players" fails against "teams", so the count stays 1. In "1,5" the number ends at
    // the comma and the skipped word takes ",5".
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
        // Held as a view so that the comparisons below compare the text; two char pointers would
        // compare their addresses.
        const std::string_view format = c.format;
        // The target pointers must have the types the format asks for, so each format picks its
        // own list. A new format in the table needs a branch here, or the final FAIL ends the
        // test. A list may be longer than the format needs: "%d" is given two targets and uses
        // one.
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
        // Only the count is checked in this table; stored values are compared in the other tests.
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
        // The values expected after the call. A field that was not converted keeps the 0 it had
        // before, as the float does in "1 nan".
        int32_t d;
        float f;
    };
    // A number too large for its field is still converted and counted, but stored as the nearest
    // limit: 99999999999 becomes INT32_MAX, and 1e60 becomes the largest float, not infinity. The
    // words "inf" and "nan" are no numbers here and end the reading, so neither can get into a
    // field.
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
        // Exact comparison is right here: 1.5, 0 and the float limits are all held without
        // rounding.
        EXPECT_EQ(f, c.f) << c.line;
    }
    double wide = 0;
    uint32_t count = 0;
    // The same rule for the other two number types: -1e999 is below what a double holds and gives
    // its lowest finite value, and 99999999999 is above 4294967295 and gives that.
    EXPECT_EQ(ScanReportLine("-1e999 99999999999", "%lf %u", {&wide, &count}), 2);
    EXPECT_EQ(wide, -std::numeric_limits<double>::max());
    EXPECT_EQ(count, UINT32_MAX);
}

TEST(ReportScan, ATargetOfTheWrongTypeEndsTheReading) {
    std::string word;
    int32_t number = 0;
    float real = 0;
    // "%d" meets a float target, so reading ends after "abc" with a count of 1. The "%f" behind it
    // is never reached, which is why number must still be 0 below.
    EXPECT_EQ(ScanReportLine("abc 12 3.5", "%s %d %f", {&word, &real, &number}), 1);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(ScanReportLine("abc 12", "%s %d %d", {&word, &number}), 2) << "no target left for the third";
}

TEST(ReportScan, AWordBeyondTheLimitEndsTheRowInsteadOfBeingCut) {
    std::string a, b;
    // One byte more than the longest word that may be stored.
    const std::string longWord(CTextScan::kMaxWord + 1, 'w');
    // Only "x" is stored. The overlong word ends the reading instead of leaving a shortened name
    // that could pass for a real one, and "y" is not reached.
    EXPECT_EQ(ScanReportLine("x " + longWord + " y", "%s %s %s", {&a, &b, &b}), 1);
    EXPECT_EQ(ScanReportLine(longWord + " y", "%*s %s", {&a}), 1) << "a skipped word may be of any length";
    // The string held "x" from the first call, so "y" shows that the second call got past the
    // skipped word and stored the next one.
    EXPECT_EQ(a, "y");
}

TEST(ReportScan, WidthLimitsAWord) {
    std::string a, b;
    // There is no blank between the two fields, so the second starts exactly where the first
    // reached its width: "abc", then "def".
    EXPECT_EQ(ScanReportLine("abcdef", "%3s%3s", {&a, &b}), 2);
    EXPECT_EQ(a, "abc");
    EXPECT_EQ(b, "def");
}

// Every field of a row as text, numbers by their exact bits, with the count.
struct S_ROWREADING {
    int count = 0;
    // All fields start from a fixed value, so those that a short or mismatched row leaves unread
    // still compare equal between two readings.
    int32_t d[2] = {0, 0};
    uint32_t u = 0;
    // Seven floats here and seven strings below, as many as the group row has "%f" and "%s"
    // fields; with the two integers they make its 16 targets.
    float f[7] = {};
    double lf = 0;
    std::string s[7];

    std::string Describe() const {
        std::string out = std::to_string(count) + ":";
        for (int32_t v : d) out += " d" + std::to_string(v);
        out += " u" + std::to_string(u);
        for (float v : f) {
            // The bit pattern tells apart what == calls equal: 0 has the bits 0, while -0 has only
            // the sign bit set and prints as 2147483648.
            uint32_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            out += " f" + std::to_string(bits);
        }
        uint64_t bits;
        std::memcpy(&bits, &lf, sizeof bits);
        out += " lf" + std::to_string(bits);
        // The brackets keep an empty word visible and show where each one ends. The string is
        // built by length, so a NUL inside a word is compared as well.
        for (const std::string& w : s) out += " [" + w + "]";
        return out;
    }
};

// The rows of a group table and other word-only formats, read by a format
// read once, by a format fixed when the program is built and by the format's
// text: the same count and the same fields, whatever the words and the white
// space between them.
TEST(ReportScan, AFormatReadOnceReadsEveryRowAsTheFormatsText) {
    static const textscan::CScanFormat kGroupRow("%d %d %s %f %f %f %f %s %f %s %s %s %f %f %s %s");
    static const textscan::CScanFormat kMixed("%u %*s %lf %*d %s %f");
    static const textscan::CScanFormat kSwapped("%d %f %s");  // read into targets of the wrong types
    // The format may be a CScanFormat or its plain text. The same body and target list serve both,
    // so a difference in the result can only come from how the format was given.
    auto readGroup = [](std::string_view line, const auto& format) {
        S_ROWREADING r;
        r.count = ScanReportLine(line, format,
                                 {&r.d[0], &r.d[1], &r.s[0], &r.f[0], &r.f[1], &r.f[2], &r.f[3], &r.s[1], &r.f[4],
                                  &r.s[2], &r.s[3], &r.s[4], &r.f[5], &r.f[6], &r.s[5], &r.s[6]});
        return r.Describe();
    };
    auto readMixed = [](std::string_view line, const auto& format) {
        S_ROWREADING r;
        r.count = ScanReportLine(line, format, {&r.u, &r.lf, &r.s[0], &r.f[0]});
        return r.Describe();
    };
    // The integer field gets a float target and the float field an integer one, so both ways must
    // end the reading at the same field and leave the same values behind.
    auto readSwapped = [](std::string_view line, const auto& format) {
        S_ROWREADING r;
        r.count = ScanReportLine(line, format, {&r.f[0], &r.d[0], &r.s[0]});
        return r.Describe();
    };
    // constexpr because the format is passed to ScanReportRow as a template argument. Its text
    // repeats that of kGroupRow, and the two are compared row by row below, so they have to be
    // changed together.
    static constexpr CFixedRowFormat kFixedGroupRow("%d %d %s %f %f %f %f %s %f %s %s %s %f %f %s %s");
    static constexpr CFixedRowFormat kFixedMixed("%u %lf %s %f");
    auto readFixedGroup = [](std::string_view line) {
        S_ROWREADING r;
        r.count =
            ScanReportRow<kFixedGroupRow>(line, &r.d[0], &r.d[1], &r.s[0], &r.f[0], &r.f[1], &r.f[2], &r.f[3], &r.s[1],
                                          &r.f[4], &r.s[2], &r.s[3], &r.s[4], &r.f[5], &r.f[6], &r.s[5], &r.s[6]);
        return r.Describe();
    };
    // The flag chooses the reader. Both calls must name the same targets in the same order, or the
    // comparison would report a difference that is not in the readers.
    auto readFixedMixed = [](std::string_view line, bool fixed) {
        S_ROWREADING r;
        std::string_view view;  // a word as a view of the line, the others copied
        r.count = fixed ? ScanReportRow<kFixedMixed>(line, &r.u, &r.lf, &view, &r.f[0])
                        : ScanReportLine(line, kFixedMixed.View(), {&r.u, &r.lf, &view, &r.f[0]});
        // Copied into the struct because Describe prints only its own fields. A view that was
        // never filled is empty and prints as [].
        r.s[0] = view;
        return r.Describe();
    };
    // One word for each of the 16 fields of the group row, each fitting its field, so a changed
    // row below differs from a good one in a single place.
    const std::vector<std::string> base = {"12",    "5",      "Cruiser", "3.50",      "2.10",     "1.80",
                                           "1.20",  "CAP",    "2.00",    "Krellhome", "Zorgonia", "40.50",
                                           "12.00", "123.33", "Armada",  "In_Space"};
    // The length is given because a string built from the bare literal would stop at the NUL and
    // hold just "N".
    const std::string nul("N\0L", 3);
    const std::string longWord(CTextScan::kMaxWord + 1, 'w');
    // Words on the border of being a number: a sign or a point alone, exponents without digits,
    // digit runs of many lengths, values beyond a field's range, and bytes above 127. What each
    // should give is not written down; the readers only have to agree.
    const std::string tokens[] = {"+5",
                                  "-5",
                                  "-0",
                                  "1234567890",
                                  "99999999999",
                                  "-99999999999",
                                  "1.",
                                  ".5",
                                  "-.5",
                                  ".",
                                  "1e3",
                                  "1.5E-2",
                                  "2e",
                                  "1e+",
                                  "0.1234567890123456",
                                  "1234567890123456",
                                  "123456789012345",
                                  "1.2.3",
                                  "1,5",
                                  "-",
                                  "+-1",
                                  "inf",
                                  "nan",
                                  "0x10",
                                  "5x",
                                  nul,
                                  "\xA0",
                                  "\xC0\xE1",
                                  longWord,
                                  "1e400",
                                  "-1e-400",
                                  "340282356779733661637539395458142568448",
                                  "12345678",
                                  "123456789",
                                  "1234.567",
                                  "1234.5678",
                                  ".1234567",
                                  "9999999.",
                                  "00000007",
                                  "0.000001",
                                  "1..5",
                                  "5-",
                                  "1.5x",
                                  "9:00",
                                  "/5"};
    std::vector<std::string> lines;
    auto join = [](const std::vector<std::string>& words, const std::string& gap) {
        std::string line;
        for (const std::string& w : words) line += (line.empty() ? "" : gap) + w;
        return line;
    };
    // With the last gap the 15 spaces between words take 1050 bytes, so this also covers rows much
    // longer than a real table has.
    for (const std::string& gap : {std::string("  "), std::string("\t"), std::string(" \v\f "), std::string(70, ' ')}) {
        lines.push_back(join(base, gap) + "\r\n");
        lines.push_back(" " + join(base, gap));
    }
    // Each word goes into each place, so number fields get text and name fields get digits: 16
    // places by 45 words make 720 rows.
    for (size_t at = 0; at < base.size(); ++at)
        for (const std::string& token : tokens) {
            std::vector<std::string> words = base;
            words[at] = token;
            lines.push_back(join(words, "  ") + "\r\n");
        }
    // From no words at all up to all 16. The three blanks at the end make the reader look for a
    // further word and find none.
    for (size_t n = 0; n <= base.size(); ++n)  // rows that end early, and one word more
        lines.push_back(join(std::vector<std::string>(base.begin(), base.begin() + long(n)), " ") + (n ? "   " : ""));
    lines.push_back(join(base, " ") + " extra 7");
    lines.push_back("");
    lines.push_back(" \r\n");
    // Words across the 64-byte steps of the word search, and across the
    // 16-byte steps and the 128-byte bound of the mapping of a row's blanks.
    for (size_t pad = 55; pad < 75; ++pad)
        lines.push_back(std::string(pad, ' ') + join(base, std::string(pad % 5 + 1, ' ')));
    // Blanks before and after the row move its words over the step borders one byte at a time,
    // with spaces and tabs taking turns at the end.
    for (size_t pad = 0; pad < 40; ++pad) {
        lines.push_back(std::string(pad, ' ') + join(base, " "));
        lines.push_back(join(base, " ") + std::string(pad, pad % 2 ? ' ' : '\t') + "\r\n");
        // The first four words, "12 5 Cruiser 3.50", are a complete row of the four-field fixed
        // format and a group row that ends early.
        lines.push_back(std::string(pad % 9, ' ') +
                        join(std::vector<std::string>(base.begin(), base.begin() + 4), " "));
    }
    // Short rows on both sides of 64 bytes, the most a row read with one word of bits holds.
    for (size_t pad = 44; pad < 72; ++pad) {
        // The row itself is 15 bytes, so the lengths run from 59 to 86 and pass 64 at a pad of 49.
        lines.push_back(std::string(pad, ' ') + "7 2.5 word 1.25");
        // Here the blanks stand before the last word, so it is this word that moves over the
        // border while the first three stay in place.
        lines.push_back("7 2.5 word" + std::string(pad, ' ') + "1.25\r\n");
    }
    // The overlong word falls on the skipped field of kMixed, where any length is allowed; the
    // other formats meet it in a field that stores.
    lines.push_back("7 " + longWord + " 2.5 9 word 1.25");
    lines.push_back("7 skipped -2.5e3 -9 word 1.25\r\n");
    lines.push_back("-7 skipped 2.5 9 word 1.25");
    // One more than a 32-bit unsigned field can hold.
    lines.push_back("4294967296 s 1 1 w 1");
    // Short rows for the four-field format with one thing changed at a time: a word in a number's
    // place, signs, an exponent, tabs, a missing last field.
    for (const char* row : {"7 2.5 word 1.25", "7 x word 1.25", "x 2.5 word 1", "+7 -2.5 w .5", "7 2.5 w 1.25e1",
                            "7\t2.5\tw\t-0", "7 2.5 w"})
        lines.push_back(row);
    // Each line goes through all the formats, fitting or not, because the readers must also agree
    // on where a wrong row stops and on what was stored before that.
    for (const std::string& line : lines) {
        EXPECT_EQ(readGroup(line, kGroupRow), readGroup(line, kGroupRow.Text())) << line;
        EXPECT_EQ(readMixed(line, kMixed), readMixed(line, kMixed.Text())) << line;
        EXPECT_EQ(readSwapped(line, kSwapped), readSwapped(line, kSwapped.Text())) << line;
        EXPECT_EQ(readFixedGroup(line), readGroup(line, kGroupRow.Text())) << line;
        EXPECT_EQ(readFixedMixed(line, true), readFixedMixed(line, false)) << line;
    }
}

// Rows of the planet and fleet tables as the report writes them and with
// every awkward word and gap swapped in at random (seeded: the same rows on
// every run), from a few bytes to past the 128 that rows are read whole up
// to: the fixed formats read each as the plain reader reads it.
TEST(ReportScan, SeededRowsOfThePlanetAndFleetFormatsReadAsThePlainReaderReadsThem) {
    // kFree is the first eight fields of kOwned and kUnknown the first three, so a full planet row
    // also tests formats that end before the line does.
    static constexpr CFixedRowFormat kOwned("%d %f %f %s %f %f %f %f %s %f %f %f %f");
    static constexpr CFixedRowFormat kFree("%d %f %f %s %f %f %f %f");
    static constexpr CFixedRowFormat kUnknown("%d %f %f");
    static constexpr CFixedRowFormat kFleet("%d %s %d %s %s %s %f %s");
    struct S_READ {
        int count = 0;
        // -7 marks a field that was not stored. Starting from 0 would hide a reader that writes 0
        // into a field the other one leaves alone. Each array has one element more than the widest
        // format fills: two integers, ten floats and five words.
        int32_t d[3] = {-7, -7, -7};
        float f[11];
        // These point into the line being read, so Describe has to run while that line still
        // exists; the lambdas below call it before they return.
        std::string_view s[6];
        // Filled here because an initializer of {-7.f} would set the first element alone and leave
        // the rest 0.
        S_READ() { std::fill(std::begin(f), std::end(f), -7.f); }
        std::string Describe() const {
            std::string out = std::to_string(count) + ":";
            for (int32_t v : d) out += " d" + std::to_string(v);
            for (float v : f) {
                uint32_t bits;
                std::memcpy(&bits, &v, sizeof bits);
                out += " f" + std::to_string(bits);
            }
            for (std::string_view w : s) out += " [" + std::string(w) + "]";
            return out;
        }
    };
    // The flag picks the fixed reader or the plain one, with the same targets in the same order,
    // as in the three lambdas that follow.
    auto owned = [](std::string_view line, bool fixed) {
        S_READ r;
        float* f = r.f;
        r.count = fixed ? ScanReportRow<kOwned>(line, &r.d[0], &f[0], &f[1], &r.s[0], &f[2], &f[3], &f[4], &f[5],
                                                &r.s[1], &f[6], &f[7], &f[8], &f[9])
                        : ScanReportLine(line, kOwned.View(),
                                         {&r.d[0], &f[0], &f[1], &r.s[0], &f[2], &f[3], &f[4], &f[5], &r.s[1], &f[6],
                                          &f[7], &f[8], &f[9]});
        return r.Describe();
    };
    auto free = [](std::string_view line, bool fixed) {
        S_READ r;
        float* f = r.f;
        r.count =
            fixed ? ScanReportRow<kFree>(line, &r.d[0], &f[0], &f[1], &r.s[0], &f[2], &f[3], &f[4], &f[5])
                  : ScanReportLine(line, kFree.View(), {&r.d[0], &f[0], &f[1], &r.s[0], &f[2], &f[3], &f[4], &f[5]});
        return r.Describe();
    };
    auto unknown = [](std::string_view line, bool fixed) {
        S_READ r;
        r.count = fixed ? ScanReportRow<kUnknown>(line, &r.d[0], &r.f[0], &r.f[1])
                        : ScanReportLine(line, kUnknown.View(), {&r.d[0], &r.f[0], &r.f[1]});
        return r.Describe();
    };
    auto fleet = [](std::string_view line, bool fixed) {
        S_READ r;
        std::string_view* w = r.s;
        r.count =
            fixed ? ScanReportRow<kFleet>(line, &r.d[0], &w[0], &r.d[1], &w[1], &w[2], &w[3], &r.f[0], &w[4])
                  : ScanReportLine(line, kFleet.View(), {&r.d[0], &w[0], &r.d[1], &w[1], &w[2], &w[3], &r.f[0], &w[4]});
        return r.Describe();
    };
    const std::vector<std::string> ownedRow = {"17",    "123.40",  "5.00",  "Zorgonia", "1000.00", "900.00", "800.00",
                                               "10.00", "Cruiser", "50.00", "20.00",    "5.00",    "100.00"};
    // "#12" and "40.50" stand in word fields of the fleet format and are kept as text, though the
    // second looks like a number.
    const std::vector<std::string> fleetRow = {"3", "Armada", "4", "Krellhome", "#12", "40.50", "12.00", "In_Space"};
    const std::string awkward[] = {"0",
                                   "7",
                                   "12345678",
                                   "123456789",
                                   "99999999999",
                                   "0.00",
                                   "1234567.8",
                                   ".5",
                                   "5.",
                                   "1.5e3",
                                   "-2.50",
                                   "+3",
                                   "1.2.3",
                                   "-",
                                   "#7",
                                   "12345.678",
                                   "00001.00",
                                   "nan",
                                   "\xC0\xE1",
                                   "word",
                                   std::string(CTextScan::kMaxWord + 1, 'w'),
                                   std::string("N\0L", 3)};
    const std::string gaps[] = {" ", "  ", "\t", " \v\f ", std::string(30, ' ')};
    // The standard fixes the sequence this engine gives for a seed, while the distributions may
    // differ between libraries. Taking the remainder in pick keeps the rows the same everywhere.
    std::mt19937 random(20261217);
    // Gives 0 to n - 1, so n must not be 0.
    auto pick = [&](size_t n) { return size_t(random() % n); };
    // Odd rounds start from the fleet row and even ones from the planet row, yet all four formats
    // read both kinds, so half of the readings are of a row made for another table.
    for (int round = 0; round < 4000; ++round) {
        std::vector<std::string> words = round % 2 ? fleetRow : ownedRow;
        // Some words swapped for awkward ones, some rows cut short or run on.
        for (int swaps = int(pick(3)); swaps > 0; --swaps)
            words[pick(words.size())] = awkward[pick(std::size(awkward))];
        // About one row in eight is cut to between no words and all of them, hence the + 1. This
        // comes after the swaps above, which need at least one word to choose from.
        if (pick(8) == 0) words.resize(pick(words.size() + 1));
        if (pick(8) == 0) words.push_back(awkward[pick(std::size(awkward))]);
        // A quarter of the rows begin with up to 69 blanks, which pushes some of them past 128
        // bytes.
        std::string line = pick(4) == 0 ? std::string(pick(70), ' ') : std::string();
        // Three gaps in four are the plain two spaces at index 1; the others are drawn from the
        // whole list.
        for (size_t i = 0; i < words.size(); ++i)
            line += (i ? gaps[pick(4) == 0 ? pick(std::size(gaps)) : 1] : "") + words[i];
        // A third of the rows have no line end, a third end in CR LF, and a third in two blanks
        // and LF.
        line += pick(3) == 0 ? "" : pick(2) ? "\r\n" : "  \n";
        // Adds the row to the message of any comparison that fails below, since the described
        // fields alone do not show what was read.
        SCOPED_TRACE(line);
        EXPECT_EQ(owned(line, true), owned(line, false));
        EXPECT_EQ(free(line, true), free(line, false));
        EXPECT_EQ(unknown(line, true), unknown(line, false));
        EXPECT_EQ(fleet(line, true), fleet(line, false));
    }
}

TEST(ReportScan, NumbersIgnoreTheUserLocale) {
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because the next setlocale call may overwrite the text that the returned pointer
    // refers to.
    const std::string saved = old ? old : "C";
    // Where this locale exists its decimal mark is a comma, so a reader that followed the locale
    // would stop at the point in "2.5" and give 2.
    std::setlocale(LC_NUMERIC, "ru_RU.UTF-8");  // may be absent; the result must not depend on it
    float x = 0;
    EXPECT_EQ(ScanReportLine("2.5", "%f", {&x}), 1);
    EXPECT_FLOAT_EQ(x, 2.5f);
    // The locale belongs to the whole process and would carry over into later tests. The checks
    // above are EXPECT, which go on after a failure, so this line is still reached.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(ReportScan, AtoiAndCaseHelpers) {
    // Leading blanks are passed over and reading ends at the first character that is no digit.
    EXPECT_EQ(ReportAtoi(" 12x"), 12);
    EXPECT_EQ(ReportAtoi("-4"), -4);
    // Text without a number gives 0, so a caller cannot tell it from "0".
    EXPECT_EQ(ReportAtoi("abc"), 0);
    EXPECT_EQ(ReportAtoi("99999999999"), 2147483647);
    // Only ASCII letters are lowered; a byte such as 0xC0 stays as it is, whatever letter a code
    // page gives it.
    EXPECT_EQ(ReportToLower("In_Space \xC0"), "in_space \xC0");
    EXPECT_TRUE(ReportEqualNoCase("Wiped", "wIPED"));
    EXPECT_FALSE(ReportEqualNoCase("wipe", "wiped"));
}

// Every pair of bytes, at every place of words of 1 to 19 bytes (the eight-byte
// steps and the rest), compares as lowering A-Z alone says.
TEST(ReportScan, EqualNoCaseLowersOnlyAsciiCapitals) {
    // The reference rule: 'A' is 65 and becomes 97. '@' (64) and '`' (96) are also 32 apart but
    // are not letters, so a comparison that merely ignored that bit would wrongly call them equal.
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : int(c); };
    // Lengths 8 and 16 are whole eight-byte steps, while 9 and 19 leave a rest of 1 and 3 bytes.
    // The tested byte stands at the start, in the middle and at the end.
    for (size_t length : {1, 2, 3, 4, 5, 7, 8, 9, 16, 19})
        for (size_t at : {size_t(0), length / 2, length - 1})
            for (int x = 0; x < 256; ++x)
                for (int y = 0; y < 256; ++y) {
                    // The other bytes differ in case throughout, so the words can only match if
                    // those are folded too.
                    std::string a(length, 'q'), b(length, 'Q');
                    a[at] = char(x);
                    b[at] = char(y);
                    // ASSERT stops at the first wrong pair; with nearly two million comparisons,
                    // EXPECT could flood the log.
                    ASSERT_EQ(ReportEqualNoCase(a, b), lower(x) == lower(y))
                        << length << " " << at << " " << x << " " << y;
                }
}

}  // namespace
