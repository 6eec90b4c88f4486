#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <random>

#include "client/foundation/TextScan.h"

namespace {

struct Case {
    const char16_t* text;
    const char* format;
    int count;
    const char* fields;  // each field as text, "|" between
};

std::string Render(const std::vector<S_SCANFIELD>& fields, std::string_view format) {
    // Which conversions the format holds, so each field is shown by its kind.
    std::string kinds;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        ++i;
        if (format[i] == '%') continue;
        bool suppressed = format[i] == '*';
        while (i < format.size() && std::string_view("*0123456789lLh").find(format[i]) != std::string_view::npos) ++i;
        if (!suppressed) kinds += format[i] == '[' ? 's' : format[i];
        if (format[i] == '[')
            while (i < format.size() && format[i] != ']') ++i;
    }
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) out += '|';
        switch (kinds[i]) {
            case 'd':
            case 'u':
            case 'x':
            case 'X':
                out += std::to_string(fields[i].integer);
                break;
            case 'f': {
                char buf[32];
                std::snprintf(buf, sizeof buf, "%g", fields[i].real);
                out += buf;
                break;
            }
            default:
                for (char16_t c : fields[i].text) out += c < 128 ? char(c) : '?';
        }
    }
    return out;
}

TEST(TextScan, CountsFieldsAsTheCLibraryDoes) {
    const Case cases[] = {
        {u"12\tbold\tnormal\tTimes New Roman", "%d%9s%9s%*c%32[^\t]s", 4, "12|bold|normal|Times New Roman"},
        {u"14", "%d%9s%9s%*c%32[^\t]s", 1, "14"},
        {u"", "%d%9s", 0, ""},
        {u"x12", "%d", 0, ""},
        {u"verylongword", "%4s%4s", 2, "very|long"},
        {u"2 10:1.5 5:1 40 8", "%d %f:%f %f:%f %f %d", 7, "2|10|1.5|5|1|40|8"},
        {u"2 10:1.5 5:1 40", "%d %f:%f %f:%f %f %d", 6, "2|10|1.5|5|1|40"},
        {u"2 10 1.5", "%d %f:%f", 2, "2|10"},
        {u"#A0b1C2,#000000", "#%02X%02X%02X,#%02X%02X%02X", 6, "160|177|194|0|0|0"},
        {u"#A0B1C2", "#%02X%02X%02X,#%02X%02X%02X", 3, "160|177|194"},
        {u"1e3 1e", "%f %f", 2, "1000|1"},
        {u"-7,+8", "%d,%d", 2, "-7|8"},
        {u"; Race: Zorg extra", "; Race: %255s", 1, "Zorg"},
        {u";Race:Zorg", "; Race: %255s", 1, "Zorg"},
        {u"* Own=A Nm=B", "* Own=%s Nm=%s", 2, "A|B"},
        {u"99999999999", "%d", 1, "2147483647"},
        {u"50%", "%d%%", 1, "50"},
    };
    for (const Case& c : cases) {
        std::vector<S_SCANFIELD> fields;
        const int n = CTextScan::Scan(c.text, c.format, fields);
        EXPECT_EQ(n, c.count) << c.format;
        EXPECT_EQ(Render(fields, c.format), c.fields) << c.format;
    }
}

TEST(TextScan, AWordLongerThanTheLimitStopsTheReadingInsteadOfBeingCut) {
    const std::u16string fits(CTextScan::kMaxWord, u'x');
    const std::u16string tooLong(CTextScan::kMaxWord + 50, u'x');
    std::vector<S_SCANFIELD> fields;
    EXPECT_EQ(CTextScan::Scan(u"1 " + fits + u" tail", "%d %s %s", fields), 3);
    EXPECT_EQ(fields[1].text.size(), CTextScan::kMaxWord);
    // Never split into two fields: the reading ends at the long word.
    EXPECT_EQ(CTextScan::Scan(u"1 " + tooLong + u" tail", "%d %s %s", fields), 1);
    EXPECT_EQ(CTextScan::Scan(u"1 " + tooLong + u" tail", "%d %[x] %s", fields), 1);
    // A width is the format's own bound: the word is taken up to it, the rest read on.
    EXPECT_EQ(CTextScan::Scan(u"abcdef", "%3s%s", fields), 2);
    EXPECT_EQ(fields[0].text, u"abc");
    EXPECT_EQ(fields[1].text, u"def");
    // A skipped word stores nothing, so it may be of any length.
    EXPECT_EQ(CTextScan::Scan(tooLong + u" 7", "%*s %d", fields), 1);
    EXPECT_EQ(fields[0].integer, 7);
}

TEST(TextScan, NumbersAreStrictDecimalsInTheCLocaleAndSaturate) {
    const Case cases[] = {
        {u"1,5", "%f%s", 2, "1|,5"},      // a comma is no decimal separator, whatever the locale
        {u"inf 2", "%f %d", 0, ""},       // only decimal numbers
        {u"nan", "%f", 0, ""},            //
        {u"0x1p3", "%f%s", 2, "0|x1p3"},  // no hexadecimal floats
        {u"-.5 +3.", "%f %f", 2, "-0.5|3"},
        {u"12.345", "%3f%f", 2, "12|345"},  // a width bounds the number too
        {u"-1", "%u", 0, ""},               // an unsigned field takes no minus sign
        {u"+7 99999999999", "%u %u", 2, "7|4294967295"},
        {u"-99999999999", "%d", 1, "-2147483648"},
        {u"1e400 -1e400", "%f %f", 2, "1.79769e+308|-1.79769e+308"},  // beyond a double: its largest value
        {u"1e-400", "%f", 1, "0"},
    };
    for (const Case& c : cases) {
        std::vector<S_SCANFIELD> fields;
        EXPECT_EQ(CTextScan::Scan(c.text, c.format, fields), c.count) << c.format;
        EXPECT_EQ(Render(fields, c.format), c.fields) << c.format;
    }
}

// The quick reading of a short integer word refuses a long run of digits
// before its value could overflow: checked at compile time, where an
// overflow would make the reading no constant at all.
constexpr bool ShortIntegerWordIsRead(std::string_view word, int64_t& value) {
    const char* p = word.data();
    return textscan::ReadShortIntegerWord(p, word.data() + word.size(), true, value);
}
constexpr int64_t ShortIntegerWordValue(std::string_view word) {
    int64_t value = -1;
    return ShortIntegerWordIsRead(word, value) ? value : -1;
}
static_assert(ShortIntegerWordValue("999999999") == 999999999);
static_assert(ShortIntegerWordValue("-123456789") == -123456789);
static_assert(ShortIntegerWordValue("1234567890") == -1);
static_assert(ShortIntegerWordValue("99999999999999999999999999999999") == -1);
static_assert(ShortIntegerWordValue("-99999999999999999999999999999999") == -1);

TEST(TextScan, NarrowTextIsReadByTheSameRules) {
    std::vector<S_NARROWSCANFIELD> fields;
    ASSERT_EQ(CTextScan::Scan(std::string_view("Zorg 12 2.5 \xC0\xC1 x"), "%s %d %f %s %d", fields), 4);
    EXPECT_EQ(fields[0].text, "Zorg");
    EXPECT_EQ(fields[1].integer, 12);
    EXPECT_EQ(fields[2].real, 2.5);
    EXPECT_EQ(fields[3].text, "\xC0\xC1") << "bytes above 0x7F are letters of a code page";
    ASSERT_EQ(CTextScan::Scan(std::string_view("#A0B1C2"), "#%02X%02X%02X", fields), 3);
    EXPECT_EQ(fields[2].integer, 0xC2);
    EXPECT_EQ(CTextScan::Scan(std::string(CTextScan::kMaxWord + 1, 'y'), "%s", fields), 0);
}

// The reader converts short decimals itself and hands the rest to the C
// library: both ways must give the correctly rounded double, bit for bit, as
// strtod does in the C locale.
TEST(TextScan, DecimalsConvertExactlyAsTheCLibraryDoes) {
    std::vector<std::string> texts = {"0",
                                      "-0",
                                      "0.1",
                                      "2.675",
                                      "9007199254740993",
                                      "9007199254740992.5",
                                      "123456789012345678901234567890",
                                      "0.000000000000000000000000001234",
                                      "1e22",
                                      "1e23",
                                      "4.9e-324",
                                      "2.2250738585072011e-308",
                                      "1.7976931348623157e308",
                                      "00000000000000000000000000001.5",
                                      "1.00000000000000000000000000001",
                                      "3.4028235677973366e38",
                                      "-12.5e-3"};
    std::mt19937 random(12345);
    for (int i = 0; i < 20000; ++i) {
        std::string t = random() % 4 == 0 ? "-" : "";
        const int intDigits = int(random() % 21);
        for (int k = 0; k < intDigits; ++k) t += char('0' + random() % 10);
        if (random() % 2 || intDigits == 0) {
            t += '.';
            const int fracDigits = int(random() % 21) + (intDigits == 0);
            for (int k = 0; k < fracDigits; ++k) t += char('0' + random() % 10);
        }
        if (random() % 3 == 0) t += "e" + std::to_string(int(random() % 80) - 40);
        texts.push_back(t);
    }
    locale_t c = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    for (const std::string& t : texts) {
        std::vector<S_NARROWSCANFIELD> fields;
        ASSERT_EQ(CTextScan::Scan(std::string_view(t), "%f", fields), 1) << t;
        const double expected = strtod_l(t.c_str(), nullptr, c);
        EXPECT_EQ(std::memcmp(&fields[0].real, &expected, sizeof expected), 0)
            << t << ": " << fields[0].real << " instead of " << expected;
        std::vector<S_SCANFIELD> wide;
        ASSERT_EQ(CTextScan::Scan(std::u16string(t.begin(), t.end()), "%f", wide), 1) << t;
        EXPECT_EQ(wide[0].real, fields[0].real) << t;
    }
    freelocale(c);
}

}  // namespace
