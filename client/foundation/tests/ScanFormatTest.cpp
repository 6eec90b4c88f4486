// A format read once (textscan::CScanFormat) must read every line exactly as
// the same format given as text: the same calls to the sink in the same
// order, the same count, the same -1 for a line that ends first. Rows of the
// usual form take the word-by-word way; every other line falls back.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "client/foundation/TextScan.h"

namespace {

// Writes down every field it is handed; refuses the field at refuseAt.
struct RecordingSink {
    std::vector<std::string> calls;
    int refuseAt = -1;
    bool Take(std::string call) {
        if (int(calls.size()) == refuseAt) return false;
        calls.push_back(std::move(call));
        return true;
    }
    bool Integer(char conversion, int64_t value) { return Take(std::string(1, conversion) + std::to_string(value)); }
    bool Real(bool isLong, double value) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%s%.17g", isLong ? "lf" : "f", value);
        return Take(buf);
    }
    template <typename Char>
    bool Text(std::basic_string_view<Char> word) {
        return Take("s" + std::string(word.begin(), word.end()));
    }
};

template <typename Char>
void ExpectSameReading(std::basic_string_view<Char> line, const char* format, int refuseAt = -1) {
    RecordingSink byText, byFormat;
    byText.refuseAt = byFormat.refuseAt = refuseAt;
    const int a = textscan::Scan(line, std::string_view(format), byText);
    const textscan::CScanFormat compiled(format);
    const int b = textscan::Scan(line, compiled, byFormat);
    const std::string shown(line.begin(), line.end());
    EXPECT_EQ(a, b) << format << " on \"" << shown << "\"";
    EXPECT_EQ(byText.calls, byFormat.calls) << format << " on \"" << shown << "\"";
}

const char* const kFormats[] = {
    "%d %d %s %f %f %f %f %s %f %s %s %s %f %f %s %s",
    "%d %s %f %f %f %f %s %f %s %f",
    "%s %f %d %lf",
    "%u %d",
    "%*s %d %*d %s",
    "%f%s",
    "  %d\t%s  ",
    "",
    "%s at (#%d) %s",
    "%255s %d",
    "%d%%",
};

const char* const kLines[] = {
    "1  3  Cruiser  1.50  1.10  1.00  1.00  CAP  2.00  P7  P1  40.50  12.00  123.33  Fleet0  In_Space\r\n",
    "2  Fighter  2.00  1.50  1.20  1.10  -  0.00  #17  10.00",
    "Zorgons 2.5 7 1e3",
    "4294967296 -2147483649",
    "99999999999999999999 12",
    "-1 +2",
    "12abc 5",
    "1.5e 3",
    "1.5e3 word",
    ". 5",
    "- 5",
    "+ 5",
    "1.2.3 x",
    "0.1 0.2 0.3",
    "-0.0 -0",
    "123456789012345678901234567890 1",
    "  \t ",
    "",
    "7",
    "Battle at (#12) Home",
    "5%",
    "word1 word2 word3 word4 word5",
};

TEST(ScanFormat, ReadsEveryLineAsTheFormatTextDoes) {
    for (const char* format : kFormats)
        for (const char* line : kLines) {
            ExpectSameReading(std::string_view(line), format);
            const std::string narrow(line);
            ExpectSameReading(std::u16string_view(std::u16string(narrow.begin(), narrow.end())), format);
        }
}

// Numbers of every length around the short forms read in one pass (up to 15
// digits, up to 9 for integers), with signs, points and exponents.
TEST(ScanFormat, NumbersOfEveryShapeReadAsTheFormatTextReadsThem) {
    std::mt19937 random(2024);
    auto digits = [&](int n) {
        std::string t;
        for (int k = 0; k < n; ++k) t += char('0' + random() % 10);
        return t;
    };
    for (int i = 0; i < 4000; ++i) {
        std::string real = random() % 4 == 0 ? "-" : random() % 8 == 0 ? "+" : "";
        const int whole = int(random() % 18);
        real += digits(whole);
        if (random() % 2 || whole == 0) real += "." + digits(int(random() % 18));
        if (random() % 6 == 0) real += "e" + std::to_string(int(random() % 60) - 30);
        std::string integer = random() % 3 == 0 ? "-" : "";
        integer += digits(int(random() % 13));
        const std::string line = real + " " + integer + " " + integer + "\r\n";
        ExpectSameReading(std::string_view(line), "%f %d %u");
        ExpectSameReading(std::string_view(line), "%lf %*d %s");
    }
}

TEST(ScanFormat, ASinkThatRefusesEndsTheReadingAtTheSameField) {
    for (int refuse = 0; refuse < 5; ++refuse) {
        ExpectSameReading(std::string_view(kLines[0]), kFormats[0], refuse);
        ExpectSameReading(std::string_view(kLines[1]), kFormats[1], refuse);
    }
}

TEST(ScanFormat, WordsAtTheLimitAndBeyond) {
    const std::string atLimit(CTextScan::kMaxWord, 'w'), beyond(CTextScan::kMaxWord + 1, 'w');
    for (const std::string& word : {atLimit, beyond}) {
        ExpectSameReading(std::string_view("1 " + word + " 2.5"), "%d %s %f");
        ExpectSameReading(std::string_view("1 " + word + " 2.5"), "%d %*s %f");
    }
}

TEST(ScanFormat, OnlyPlainConversionsAreReadWordByWord) {
    const struct {
        const char* format;
        bool byWords;
    } cases[] = {
        {"%d %d %s %f %lf %u", true},
        {"%*s %*d", true},
        {"", true},
        {"%255s", false},
        {"%s at %d", false},
        {"%c", false},
        {"%[a-z]", false},
        {"%x", false},
        {"%ld", false},
        {"%%", false},
        {"%", false},
        {"%e", false},
    };
    for (const auto& c : cases) EXPECT_EQ(textscan::CScanFormat(c.format).ByWords(), c.byWords) << c.format;
    // More conversions than the word-by-word list holds: the text reads them.
    std::string many, line;
    for (size_t i = 0; i <= textscan::CScanFormat::kMaxOps; ++i) {
        many += "%d ";
        line += std::to_string(i) + " ";
    }
    EXPECT_FALSE(textscan::CScanFormat(many).ByWords());
    ExpectSameReading(std::string_view(line), many.c_str());
}

}  // namespace
