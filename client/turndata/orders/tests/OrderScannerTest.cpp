/*
 * Pins down how an order line is cut into typed fields, how a group word is read and which names
 * an order can carry. Rows of ScanCase run through one parameterised test that compares the
 * returned count, the vector's size and the leading texts; the remaining tests look at values,
 * limits and names. In the formats "%*s" swallows the command word without storing it, so counts
 * and indices start at the word after it. A trailing "%s" serves as a detector: if it is filled,
 * the line held more than the order takes.
 */
#include <gtest/gtest.h>

#include "client/foundation/TextScan.h"
#include "client/turndata/orders/OrderScanner.h"

namespace {

struct ScanCase {
    const char16_t* line;
    const char* format;
    // Stored fields expected. Neither the skipped command word nor a literal such as TREATY
    // counts, so "O TREATY sign 17" gives 2.
    int count;
    std::vector<std::u16string> words;  // texts of the "%s" fields, "" for numeric ones
};

class OrderScannerCount : public ::testing::TestWithParam<ScanCase> {};

TEST_P(OrderScannerCount, ReadsFieldsUntilTheFirstThatDoesNotFit) {
    const ScanCase& c = GetParam();
    std::vector<S_SCANFIELD> fields;
    EXPECT_EQ(CTextScan::Scan(c.line, c.format, fields), c.count);
    // The return value and the vector must agree, and a mismatch ends the row here, before any
    // text is compared.
    ASSERT_EQ(fields.size(), size_t(c.count));
    // A row may list fewer words than there are fields; "D C 10 3 2 5 4" stores six and compares
    // just the "C".
    for (size_t i = 0; i < c.words.size() && i < fields.size(); ++i)
        EXPECT_EQ(fields[i].text, c.words[i]) << "field " << i;
}

// Fields need no blank between them, since a number ends at the first character that cannot belong
// to it. In "D C 10 3.5 2 5 4" the "%d" takes 3, the next "%f" takes .5, then 2 and 5 follow, and
// the 4 lands in the final "%s". That makes 7 instead of 6, which is how a fraction in the
// integer's place shows up.
INSTANTIATE_TEST_SUITE_P(
    Forms, OrderScannerCount,
    ::testing::Values(ScanCase{u"B", "%*s %s %d %s", 0, {}},                              // command word only
                      ScanCase{u"B 7", "%*s %s %d %s", 1, {u"7"}},                        //
                      ScanCase{u"B 7 3", "%*s %s %d %s", 2, {u"7", u""}},                 //
                      ScanCase{u"B 7 3 9", "%*s %s %d %s", 3, {u"7", u"", u"9"}},         // a word too many
                      ScanCase{u"B 7 x 9", "%*s %s %d %s", 1, {u"7"}},                    // "%d" does not fit: stop
                      ScanCase{u"B 7 3x", "%*s %s %d %s", 3, {u"7", u"", u"x"}},          // "%d" stops inside a word
                      ScanCase{u"SEND 12 Mars", "%*s %s %s %d %s", 2, {u"12", u"Mars"}},  // long command word
                      ScanCase{u"  S\t12   Mars  ", "%*s %s %s %d %s", 2, {u"12", u"Mars"}},  // tabs and runs of blanks
                      ScanCase{u"D C 10 3 2 5 4", "%*s %s %f %d %f %f %f %s", 6, {u"C"}},     //
                      ScanCase{
                          u"D C 10 3.5 2 5 4", "%*s %s %f %d %f %f %f %s", 7, {u"C"}},  // "%d" takes 3, "%f" takes .5
                      ScanCase{u"D C 1e1 3 2 5 4", "%*s %s %f %d %f %f %f %s", 6, {u"C"}},  //
                      ScanCase{u"D C inf 3 2 5 4", "%*s %s %f %d %f %f %f %s", 1, {u"C"}},  // only decimal numbers
                      ScanCase{u"O TREATY sign 17", "%*s TREATY %s %lu", 2, {u"sign"}},     //
                      ScanCase{u"O treaty sign 17", "%*s TREATY %s %lu", 0, {}},            // literal is case-sensitive
                      ScanCase{u"O TREATY sign -1", "%*s TREATY %s %lu", 1, {u"sign"}},  // no negative treaty numbers
                      ScanCase{u"Z", "%*s %s %s", 0, {}}));

TEST(OrderScanner, NumbersAreReadInTheCLocaleAndSaturate) {
    std::vector<S_SCANFIELD> f;
    ASSERT_EQ(CTextScan::Scan(u"U 3 -2 0.25", "%*s %s %d %f %s", f), 3);
    EXPECT_EQ(f[1].integer, -2);
    EXPECT_DOUBLE_EQ(f[2].real, 0.25);
    // The vector is reused, and its indices start from 0 again after each scan. 99999999999 is
    // clamped to the largest signed 32-bit value and still counts as a field, so reading goes on.
    ASSERT_EQ(CTextScan::Scan(u"U 3 99999999999 1,5", "%*s %s %d %f %s", f), 4);
    EXPECT_EQ(f[1].integer, 2147483647);
    EXPECT_DOUBLE_EQ(f[2].real, 1.0) << "a comma is no decimal separator";
    EXPECT_EQ(f[3].text, u",5");
    ASSERT_EQ(CTextScan::Scan(u"O TREATY SIGN 99999999999", "%*s TREATY %s %lu", f), 2);
    // "%lu" clamps at the unsigned 32-bit limit, so the integer member has to be wider than a
    // signed 32-bit number.
    EXPECT_EQ(f[1].integer, 4294967295LL);
}

TEST(OrderScanner, AWordLongerThanTheBufferStopsTheReading) {
    std::vector<S_SCANFIELD> f;
    std::u16string fits(CTextScan::kMaxWord, u'a');
    std::u16string tooLong(CTextScan::kMaxWord + 1, u'a');
    EXPECT_EQ(CTextScan::Scan(u"J 1 " + fits, "%*s %s %s %d %s", f), 2);
    EXPECT_EQ(f[1].text.size(), CTextScan::kMaxWord);
    // The overlong word is neither cut to fit nor passed over: reading ends there, and the 3
    // behind it is not reached.
    EXPECT_EQ(CTextScan::Scan(u"J 1 " + tooLong + u" 3", "%*s %s %s %d %s", f), 1);
    // The command word itself is skipped whatever its length.
    EXPECT_EQ(CTextScan::Scan(tooLong + u" 1", "%*s %s", f), 1);
}

TEST(OrderScanner, GroupWords) {
    struct {
        const char16_t* word;
        int32_t number;
        bool isMax;
    } cases[] = {{u"12", 12, false}, {u"max", 0, true}, {u"MaX", 0, true},  {u"maxi", 0, false},
                 {u"7th", 7, false}, {u"x7", 0, false}, {u"-3", -3, false}, {u"+4", 4, false}};
    for (const auto& c : cases) {
        // Start from the opposite of the expected flag, so that a call which leaves it unwritten
        // fails the test.
        bool isMax = !c.isMax;
        // A result of 0 is ambiguous: "max" gives it with the flag set, "x7" and "maxi" without.
        // Digits at the front are enough for a number, so "7th" is 7.
        EXPECT_EQ(COrderScanner::GroupNumber(c.word, isMax), c.number) << std::string(c.word, c.word + 0);
        EXPECT_EQ(isMax, c.isMax);
    }
}

// Names the user gives must stand as one word that the reader and the server take as that name.
TEST(OrderScanner, NamesThatCannotStandAsOneOrderWord) {
    struct {
        QString name;
        bool fits;
    } cases[] = {
        {QStringLiteral("Home"), true},
        {QStringLiteral("Home_2"), true},
        {QStringLiteral("a$b(c)%{d}#"), true},
        {QString::fromUtf8("\xd0\x94\xd0\xbe\xd0\xbc"), true},
        {QString(64, QLatin1Char('n')), true},
        {QString(65, QLatin1Char('n')), false},
        {QStringLiteral("My_Home!!"), false},
        {QStringLiteral("a b"), false},
        {QStringLiteral("a\tb"), false},
        {QStringLiteral("a,b"), false},
        {QStringLiteral("a\"b"), false},
        {QStringLiteral("a\x01"
                        "b"),
         false},
        {QStringLiteral("#12"), false},
        {QStringLiteral("max"), false},
        {QStringLiteral("Ship"), false},
        {QStringLiteral("-"), false},
        {QString(), true},
    };
    // NameProblem returns a text that is empty when the name is acceptable. The rows put the
    // length limit between 64 and 65 characters.
    for (const auto& c : cases) EXPECT_EQ(COrderScanner::NameProblem(c.name).isEmpty(), c.fits) << c.name.toStdString();
}

}  // namespace
