// A race's groups table row read in one pass gives what the row formats give
// when read by their text, for usual rows and awkward ones alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "client/foundation/TextScan.h"
#include "client/turndata/report/ReportGroupRow.h"
#include "client/turndata/report/ReportScan.h"

namespace {

// A row as the groups table has always been read: by the format of the
// reader's own groups, then, when that does not give all 16 fields, by a
// rival's.
int ReadByFormatText(std::string_view line, S_GROUPROW& r) {
    float* t = r.tech;
    float mass;
    int got = ScanReportLine(line, "%d %d %s %f %f %f %f %s %f %s %s %s %f %f %s %s",
                             {&r.number, &r.ships, &r.type, &t[0], &t[1], &t[2], &t[3], &r.cargo, &r.load,
                              &r.destination, &r.origin, &r.range, &r.speed, &mass, &r.fleet, &r.state});
    if (got != 16) {
        r.number = -1;
        got = ScanReportLine(
            line, "%d %s %f %f %f %f %s %f %s %f",
            {&r.ships, &r.type, &t[0], &t[1], &t[2], &t[3], &r.cargo, &r.load, &r.destination, &r.speed});
    }
    return got;
}

std::string Bits(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return std::to_string(bits);
}

// The count and the fields a reading of that count gives, numbers by their exact bits.
std::string Describe(int count, const S_GROUPROW& r) {
    std::string out = std::to_string(count);
    if (count != 16 && count != 10) return out;
    out += " #" + std::to_string(r.number) + " ships " + std::to_string(r.ships) + " [" + std::string(r.type) + "] [" +
           std::string(r.cargo) + "] [" + std::string(r.destination) + "]";
    for (float v : r.tech) out += " t" + Bits(v);
    out += " load " + Bits(r.load) + " speed " + Bits(r.speed);
    if (count == 16)
        out += " [" + std::string(r.origin) + "] [" + std::string(r.range) + "] [" + std::string(r.fleet) + "] [" +
               std::string(r.state) + "]";
    return out;
}

// The range column's number a row's reading may give: "-" (none) is 0, a
// plain decimal word its nearest float; false for any other word, which the
// reading must leave to its caller.
bool RangeNumber(std::string_view word, float& range) {
    if (word == "-") {
        range = 0;
        return true;
    }
    const bool plain =
        !word.empty() &&
        std::all_of(word.begin(), word.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; }) &&
        std::count(word.begin(), word.end(), '.') <= 1 && word != ".";
    if (!plain) return false;
    range = float(std::strtod(std::string(word).c_str(), nullptr));
    return true;
}

// The range a row of 16 columns was read with, when it was.
std::string DescribeRange(int count, const S_GROUPROW& r) {
    if (count != 16 || !r.rangeRead) return "range left";
    return "range " + Bits(r.rangeNumber);
}

// Every reading of a row: the one the program picks, and each by the
// instructions it may pick (the 32-byte ones only where the processor has them).
struct S_READER {
    const char* name;
    bool (*read)(std::string_view line, S_GROUPROW& row, int& count);  // false: not on this processor
};
const S_READER kReaders[] = {
    {"picked",
     [](std::string_view line, S_GROUPROW& row, int& count) {
         count = ReadGroupRow(line, row);
         return true;
     }},
    {"plain",
     [](std::string_view line, S_GROUPROW& row, int& count) {
         count = ReadGroupRowPlain(line, row);
         return true;
     }},
    {"wide", [](std::string_view line, S_GROUPROW& row, int& count) { return ReadGroupRowWide(line, row, count); }},
};

// Each reading gives what the row formats give by their text.
void ExpectReadAsByFormatText(const std::string& line) {
    S_GROUPROW expected;
    const int expectedCount = ReadByFormatText(line, expected);
    for (const S_READER& reader : kReaders) {
        S_GROUPROW read;
        int count = 0;
        if (!reader.read(line, read, count)) continue;
        EXPECT_EQ(Describe(count, read), Describe(expectedCount, expected)) << reader.name << ": " << line;
        // A range read with the row is the number its word holds.
        float range = 0;
        if (count == 16 && read.rangeRead) {
            EXPECT_TRUE(RangeNumber(expected.range, range) && DescribeRange(count, read) == "range " + Bits(range))
                << reader.name << ": " << DescribeRange(count, read) << " from [" << std::string(expected.range)
                << "]: " << line;
        }
    }
}

std::string Join(const std::vector<std::string>& words, const std::string& gap) {
    std::string line;
    for (const std::string& w : words) line += (line.empty() ? "" : gap) + w;
    return line;
}

// Rows of the reader's own groups and of a rival's, usual and awkward.
std::vector<std::string> GroupRows() {
    const std::vector<std::string> own = {"12",   "5",     "Cruiser", "3.50",  "2.10",  "1.80",   "1.20",   "CAP",
                                          "2.00", "P1203", "#4471",   "40.50", "12.00", "123.33", "Armada", "In_Space"};
    const std::vector<std::string> rival = {"3",    "Freighter", "2.00", "1.50", "1.20",
                                            "1.10", "COL",       "3.00", "P88",  "10.00"};
    const std::string nul("N\0L", 3);
    // Words a number field may meet: signs, exponents, long and short
    // numbers, a lone or a second point (two places before the end, where
    // the usual number has it, too), code-page letters, a NUL.
    const std::string tokens[] = {
        "+5", "-5", "-0", "1234567890", "99999999999", "1.", ".5", "-.5", ".", "1e3", "1.5E-2", "2e", "12345678",
        "123456789", "1234.567", "1234.5678", ".1234567", "9999999.", "00000007", "0.000001", "1..5", "5-", "1.5x",
        "9:00", "/5", "-", "inf", "0x10", nul, "\xC0\xE1", "Scout", "7Scout", "12345678.9", "0.0000001", "2147483648",
        "4294967296", ".50", "0.00", "1.2.34", "12.34.", "123456.78", "1234567.89", "1.5.", "..50", "5.0",
        // Bytes that share their low four bits with a blank, a tab, LF, VT,
        // FF or CR without being white space.
        "\x01\x08\x0E\x0F\x10\x19\x1A\x1D\x29\x2C\x3A\x7D\x89\x8C\xA0\xAD\xE9\xFF"};
    std::vector<std::string> lines;
    for (const std::vector<std::string>* base : {&own, &rival}) {
        for (const std::string& gap :
             {std::string("  "), std::string("\t"), std::string(" \v\f "), std::string(9, ' ')})
            lines.push_back(Join(*base, gap) + "\r\n");
        for (size_t at = 0; at < base->size(); ++at)
            for (const std::string& token : tokens) {
                std::vector<std::string> words = *base;
                words[at] = token;
                lines.push_back(Join(words, "  ") + "\r\n");
            }
        // Rows that end early, and rows with a word or two more.
        for (size_t n = 0; n <= base->size(); ++n)
            lines.push_back(Join(std::vector<std::string>(base->begin(), base->begin() + long(n)), " ") + "\r\n");
        lines.push_back(Join(*base, " ") + " extra 7\r\n");
        // Rows shifted up to the 128-byte bound of a row's map of blanks (and just past it).
        for (size_t pad = 0; pad < 80; ++pad) {
            lines.push_back(std::string(pad, ' ') + Join(*base, " ") + "\r\n");
            lines.push_back(Join(*base, std::string(pad % 6 + 1, ' ')) + std::string(pad, ' ') + "\n");
        }
        // Each word in turn moved to start around the 64-byte halves of that
        // map (and the 32-byte parts it is mapped by), so that it lies across
        // them, or begins or ends at them.
        for (size_t at = 0; at < base->size(); ++at)
            for (size_t start : {30, 31, 32, 33, 58, 60, 62, 63, 64, 65, 95, 96, 97, 120, 124, 126}) {
                std::string before = Join(std::vector<std::string>(base->begin(), base->begin() + long(at)), " ");
                if (at > 0) before += ' ';
                if (before.size() > start) continue;
                before += std::string(start - before.size(), ' ');
                lines.push_back(before + Join(std::vector<std::string>(base->begin() + long(at), base->end()), " ") +
                                "\r\n");
            }
    }
    // A rival's row whose type is a number, and rows of 15 and 17 words.
    lines.push_back("3  42  2.00  1.50  1.20  1.10  COL  3.00  P88  10.00\r\n");
    lines.push_back(Join(std::vector<std::string>(own.begin(), own.end() - 1), " ") + "\r\n");
    lines.push_back(Join(own, " ") + " In_Orbit\r\n");
    lines.push_back("");
    lines.push_back(" \r\n");
    return lines;
}

TEST(ReportGroupRow, ReadsEveryRowAsTheRowFormatsText) {
    for (const std::string& line : GroupRows()) ExpectReadAsByFormatText(line);
}

// Rows at the edges of the usual numbers the report writes, each read in one
// pass and by the formats' text.
TEST(ReportGroupRow, ReadsNumbersAtTheirLimitsAsTheRowFormatsText) {
    const std::string typeLong(60, 'W');
    const std::vector<std::string> rows = {
        // The widest usual numbers: eight digits, five before the "." and two after.
        "99999999  99999999  Cruiser  99999.99  99999.99  99999.99  99999.99  CAP  99999.99  P1  P2  -  99999.99  "
        "99999.99  -  In_Orbit",
        "00000000  00000000  Cruiser  00000.00  0.00  .00  .99  CAP  0.01  P1  P2  -  0.10  9.99  -  In_Orbit",
        // One byte more than the usual reading takes, and whole numbers and
        // other decimals where a "%f" usually has two places.
        "123456789  5  Cruiser  123456.78  1.50  1.00  1.00  CAP  2.00  P1  P2  -  12.00  123.33  -  In_Orbit",
        "12  5  Cruiser  1  12.5  1.234  0.000001  CAP  2  P1  P2  -  12.0  1234567  -  In_Orbit",
        // A "." where a "%d" is, and where a "%f" has its usual "." but more besides.
        "12.50  5  Cruiser  1.50  1.10  1.00  1.00  CAP  2.00  P1  P2  -  12.00  123.33  -  In_Orbit",
        "12  5.00  Cruiser  1.50  1.10  1.00  1.00  CAP  2.00  P1  P2  -  12.00  123.33  -  In_Orbit",
        "12  5  Cruiser  1.50  1.1.00  1.00  1.00  CAP  2.00  P1  P2  -  12.00  1.2.34  -  In_Orbit",
        // Signs, exponents and words that only start like numbers.
        "+12  5  Cruiser  -1.50  +1.10  1.00  1.00  CAP  2.00  P1  P2  -  12.00  123.33  -  In_Orbit",
        "12  5  Cruiser  1.50e2  1.10  1.00  1.00  CAP  2.00  P1  P2  -  1e2  123.33  -  In_Orbit",
        "12  5  Cruiser  1.50  1.10  1.00  1.00  CAP  2.00x  P1  P2  -  12.00  123.33  -  In_Orbit",
        "12  5  Cruiser  1.50  1.10  1.00  1.00  CAP  2.00  P1  P2  -  12.00  123.33\xA0  -  In_Orbit",
        // A rival's row with a sign or a number where its type is, and with its speed odd.
        "3  -Freighter  2.00  1.50  1.20  1.10  COL  3.00  P88  10.00",
        "3  +Freighter  2.00  1.50  1.20  1.10  COL  3.00  P88  10.00",
        "3  .Freighter  2.00  1.50  1.20  1.10  COL  3.00  P88  10.00",
        "3  Freighter  2.00  1.50  1.20  1.10  COL  3.00  P88  1e1",
        "3  Freighter  2.00  1.50  1.20  1.10  COL  3.00  P88  -",
        "99999999  Freighter  99999.99  .50  1.20  1.10  COL  00000.00  P88  99999.99",
        // A rival's ships are read beside its first techs, its last tech beside
        // its load and speed: a "." where the techs have theirs is no count,
        // and an odd word in either part leaves the whole row to the fields.
        "12.50  Freighter  2.00  1.50  1.20  1.10  COL  3.00  P88  10.00",
        "00000007  Freighter  12345.67  1.50  1.20  99999.99  COL  .00  P88  0.01",
        "7  Freighter  2.00  1.50  1.20  1.1x  COL  3.00  P88  10.00",
        "7  Freighter  2.00  1.50  1.20  1.10  COL  3.00  P88  1050",
        "7  Freighter  2.00  1.50  1.20  1.10  COL  300  P88  10.00",
        "7  Freighter  2.00  1.50  1.20  1.10  COL  3.00  P88  10.00  12.50",
        // Code-page names, long names and names made of digits.
        "12  5  \xD1\xEA\xE0\xF3\xF2  1.50  1.10  1.00  1.00  \xC3\xD0\xC7  2.00  \xCF"
        "1  \xCF"
        "2  -  12.00  123.33  "
        "\xD4\xEB\xEE\xF2  In_Orbit",
        "12  5  " + typeLong + "  1.50  1.10  1.00  1.00  CAP  2.00  P1  P2  -  12.00  123.33  -  In_Orbit",
        "3  " + typeLong + "  2.00  1.50  1.20  1.10  COL  3.00  P88  10.00",
        "12  5  1234  1.50  1.10  1.00  1.00  5  2.00  6  7  8  12.00  123.33  9  10",
        // The shortest rows read in one pass, and one byte shorter.
        "1 a 1.00 1 1 1 a 1 a 1",
        "1 a 1 1 1 1 a 1 a 1",
        "1 a 1 1 1 1 a 1 a",
    };
    for (const std::string& text : rows)
        for (const std::string& end : {std::string(), std::string("\r\n"), std::string("\t \n")})
            ExpectReadAsByFormatText(text + end);
}

// A row read into a row used for a full row before holds what a new one
// would: the readers of a table pass the same row for each of its rows, and
// a row that stops short must not keep the row before's numbers or words.
// Only a rival's row leaves its last four views as they were.
TEST(ReportGroupRow, ReadsIntoARowUsedBeforeAsIntoANewOne) {
    const std::string full =
        "12  5  Cruiser  3.50  2.10  1.80  1.20  CAP  2.00  P1203  #4471  40.50  12.00  123.33  Armada  In_Space";
    for (const std::string& line : GroupRows())
        for (const S_READER& reader : kReaders) {
            S_GROUPROW fresh, used;
            int freshCount = 0, usedCount = 0;
            if (!reader.read(line, fresh, freshCount)) continue;
            reader.read(full, used, usedCount);
            reader.read(line, used, usedCount);
            ASSERT_EQ(usedCount, freshCount) << reader.name << ": " << line;
            if (freshCount == 10) {
                EXPECT_EQ(Describe(10, used), Describe(10, fresh)) << reader.name << ": " << line;
            } else {  // every field, whatever the count
                EXPECT_EQ(Describe(16, used), Describe(16, fresh)) << reader.name << ": " << line;
                EXPECT_EQ(DescribeRange(16, used), DescribeRange(16, fresh)) << reader.name << ": " << line;
            }
        }
}

// Usual rows of either kind at every length from their shortest to past the
// 128 bytes a row's map of blanks holds, widened a byte at a time at the
// start, after the first word, in the middle or at the end, with and without
// a line end: the reader maps a row by parts that overlap by another count
// at each length, and by other parts from 32 and from 64 bytes on.
TEST(ReportGroupRow, ReadsUsualRowsOfEveryLengthAsTheRowFormatsText) {
    const std::vector<std::string> own = {"1",   "2", "a", ".00", "1.50", ".10", "9.99", "b",
                                          ".01", "c", "d", "e",   "1.00", ".50", "f",    "g"};
    const std::vector<std::string> rival = {"3", "a", ".00", "1.50", ".10", "9.99", "b", ".01", "c", "7.25"};
    for (const std::vector<std::string>* base : {&own, &rival})
        for (size_t before : {size_t(0), size_t(1), base->size() / 2, base->size()})
            for (size_t pad = 0; pad < 110; ++pad)
                for (const std::string& end : {std::string(), std::string("\r\n")}) {
                    const auto split = base->begin() + long(before);
                    std::string line = Join(std::vector<std::string>(base->begin(), split), " ");
                    line += std::string(pad, ' ') + (before > 0 && split != base->end() ? " " : "");
                    line += Join(std::vector<std::string>(split, base->end()), " ") + end;
                    ExpectReadAsByFormatText(line);
                }
}

// Rows made at random from a fixed seed, of either kind, with words of every
// sort where numbers belong and white space of every sort between them.
TEST(ReportGroupRow, ReadsRandomRowsAsTheRowFormatsText) {
    std::mt19937 random(20261217);
    auto below = [&](uint32_t n) { return uint32_t(random() % n); };
    auto digits = [&](uint32_t count) {
        std::string d;
        for (uint32_t i = 0; i < count; ++i) d += char('0' + below(10));
        return d;
    };
    auto number = [&](bool real) -> std::string {
        switch (below(40)) {  // mostly the usual form, so that many rows are all of it
            case 0:
                return digits(1 + below(10));
            case 1:
                return (below(2) ? "-" : "+") + digits(1 + below(3));
            case 2:
                return digits(below(4)) + "." + digits(below(4));
            case 3:
                return digits(1 + below(3)) + "e" + digits(1);
            case 4:
                return std::string(1, "Xx-.#"[below(5)]) + digits(below(3));
            case 5:
                return digits(1 + below(4)) + "." + digits(2) + std::string(1, "x.,"[below(3)]);
            default:
                return real ? digits(below(6)) + "." + digits(2) : digits(1 + below(8));
        }
    };
    auto name = [&]() {
        static const char* const kNames[] = {"Cruiser", "P1203", "#4471", "-", "In_Space", "\xC0\xE1\xE2", "7", "1.50"};
        return std::string(kNames[below(8)]);
    };
    static const char* const kGaps[] = {" ", "  ", "\t", " \t ", "\v", "\f", "   "};
    const std::string ownFields = "dds ffff sfsss ffss";
    const std::string otherFields = "ds ffff sfsf";
    for (int n = 0; n < 4000; ++n) {
        std::string fields = below(2) ? ownFields : otherFields;
        fields.erase(std::remove(fields.begin(), fields.end(), ' '), fields.end());
        // Most rows whole; some end early or have a word more.
        size_t words = fields.size();
        if (below(8) == 0) words = below(uint32_t(words));
        std::string line(below(4) == 0 ? below(6) : 0, ' ');
        for (size_t i = 0; i < words; ++i) {
            if (i > 0) line += kGaps[below(7)];
            line += fields[i] == 's' ? name() : number(fields[i] == 'f');
        }
        if (below(10) == 0) line += " extra";
        line += below(2) ? "\r\n" : "";
        ExpectReadAsByFormatText(line);
    }
}

// The range of a usual row is read in the wide reading's one pass when it
// is "-" or a number of the usual form (its caller reads any other range
// itself), and the number read is the word's.
TEST(ReportGroupRow, ReadsTheUsualRangesWithTheRow) {
    struct S_CASE {
        const char* range;
        bool read;  // by the wide reading's pass
    };
    const S_CASE cases[] = {
        {"-", true},        {"40.50", true},  {".00", true}, {"0.01", true},       {"99999.99", true},
        {"00000.00", true}, {"40.5", false},  {"40", false}, {"123456.78", false}, {"1e2", false},
        {"-1.00", false},   {"+1.00", false}, {"--", false}, {"4x.50", false},     {"40.50.", false},
    };
    for (const S_CASE& c : cases) {
        const std::string line = std::string("12  5  Cruiser  3.50  2.10  1.80  1.20  CAP  2.00  P1203  #4471  ") +
                                 c.range + "  12.00  123.33  Armada  In_Space\r\n";
        ExpectReadAsByFormatText(line);
        S_GROUPROW row;
        int count = 0;
        if (!ReadGroupRowWide(line, row, count)) GTEST_SKIP() << "no 32-byte instructions here";
        ASSERT_EQ(count, 16) << line;
        EXPECT_EQ(row.rangeRead, c.read) << line;
    }
}

// The fields a reading of `count` columns gives, exactly: every view by its
// place in the line and its size, every number by its bits. A rival's row
// leaves its last four views and the range unspecified.
std::string Exactly(int count, const S_GROUPROW& r) {
    auto view = [](std::string_view v) {
        return std::to_string(reinterpret_cast<uintptr_t>(v.data())) + "+" + std::to_string(v.size());
    };
    std::string out = std::to_string(count) + " #" + std::to_string(r.number) + " " + std::to_string(r.ships) + " " +
                      view(r.type) + " " + view(r.cargo) + " " + view(r.destination);
    for (float v : r.tech) out += " " + Bits(v);
    out += " " + Bits(r.load) + " " + Bits(r.speed);
    if (count != 10)
        out += " " + view(r.origin) + " " + view(r.range) + " " + view(r.fleet) + " " + view(r.state) + " " +
               DescribeRange(count, r);
    return out;
}

// Two rows read together give what two readings one after the other give,
// for every pairing of rows of either kind, usual and not, rows refused,
// and rows too short or too long for the wide reading.
TEST(ReportGroupRow, ReadsTwoRowsAsTwoReadingsOfOne) {
    std::vector<std::string> lines;
    const std::vector<std::string> all = GroupRows();
    // Every kind of row GroupRows makes, in turn, at a stride that steps
    // through its words and tokens.
    for (size_t i = 0; i < all.size(); i += 13) lines.push_back(all[i]);
    const std::string own =
        "12  5  Cruiser  3.50  2.10  1.80  1.20  CAP  2.00  P1203  #4471  40.50  12.00  123.33  Armada  In_Space\r\n";
    const std::string rival = "3  Freighter  2.00  1.50  1.20  1.10  COL  3.00  P88  10.00\r\n";
    lines.insert(lines.end(), {own, rival, own.substr(0, 20), rival.substr(0, 31), rival.substr(0, 32),
                               own + std::string(40, ' '), "", "1 a 1.00 1 1 1 a 1 a 1",
                               "12  5  Cruiser  3.50  2.10  1.80  1.20  CAP  2.00  P1  P2  1e2  12.00  123.33  -  x",
                               "12  5  Cruiser  3.50  2.10  1.80  1.20  CAP  2.00  P1  P2  -  12.00  1.2.3  -  x",
                               "3  Freighter  2.00  1.50  1.20  1.10  COL  3.00  P88  10.0"});
    for (const std::string& first : lines)
        for (const std::string& second : lines) {
            S_GROUPROW pairFirst, pairSecond, oneFirst, oneSecond;
            int pairFirstCount = 0, pairSecondCount = 0;
            ReadGroupRowPair(first, second, pairFirst, pairSecond, pairFirstCount, pairSecondCount);
            const int oneFirstCount = ReadGroupRow(first, oneFirst);
            const int oneSecondCount = ReadGroupRow(second, oneSecond);
            ASSERT_EQ(Exactly(pairFirstCount, pairFirst), Exactly(oneFirstCount, oneFirst))
                << "first of [" << first << "] [" << second << "]";
            ASSERT_EQ(Exactly(pairSecondCount, pairSecond), Exactly(oneSecondCount, oneSecond))
                << "second of [" << first << "] [" << second << "]";
        }
}

}  // namespace
