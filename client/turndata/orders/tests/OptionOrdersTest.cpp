/*
 * Runs single order lines through the COptionOrders parsers and compares the whole outcome:
 * normalised text, message id, status and first message value. Three tables of cases feed one
 * parameterised test, which picks the parser by the line's first letter and passes the option bits
 * on. A last test calls the mail address check directly. No turn database is opened, so a case
 * depends only on its line and options.
 */
#include <gtest/gtest.h>

#include "client/turndata/orders/OptionOrders.h"

namespace {

constexpr uint32_t kListed = COptionOrders::kOptionsListed;

// A row with message 0 expects an accepted line. Status 255 alone does not mean that: a bare "O"
// also expects 255, together with OM_BAD_FORM.
struct OptionCase {
    const char16_t* line;
    uint32_t options;
    const char* normalized;
    int message;
    int status;
    const char16_t* value;  // first value formatted into the message, when any
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// OptionCase; otherwise a failing case prints as raw bytes.
void PrintTo(const OptionCase& c, std::ostream* os) {
    *os << QString::fromStdU16String(c.line).toStdString() << " options " << c.options;
}

S_ORDEROUTCOME Apply(const std::u16string& line, uint32_t options) {
    S_ORDEROUTCOME out;
    // A line of blanks only makes the search return npos, and at() then throws instead of reading
    // past the text. The parser still gets the line with its leading blanks, which "  #x" expects
    // back.
    switch (line.at(line.find_first_not_of(u" \t"))) {
        case u'#':
            COptionOrders::Comment(line, out);
            break;
        case u'Q':
        case u'q':
            COptionOrders::Quit(line, options, out);
            break;
        case u'Z':
        case u'z':
            COptionOrders::ReportLayout(line, out);
            break;
        default:
            COptionOrders::Options(line, options, out);
    }
    return out;
}

class OptionOrderLines : public ::testing::TestWithParam<OptionCase> {};

TEST_P(OptionOrderLines, NormaliseAndJudge) {
    const OptionCase& c = GetParam();
    S_ORDEROUTCOME out = Apply(c.line, c.options);
    EXPECT_EQ(out.normalized.toStdString(), c.normalized);
    EXPECT_EQ(out.message, c.message);
    EXPECT_EQ(int(out.status), c.status);
    // A null value skips this check; it does not demand an empty list.
    if (c.value) {
        // ASSERT leaves the test here, since front() on an empty list is undefined.
        ASSERT_FALSE(out.values.isEmpty());
        EXPECT_EQ(out.values.front(), QString::fromStdU16String(c.value));
    }
}

// Q stands alone with kListed and needs exactly three words without it. A bad layout letter cuts
// the text there: "Z AWz" keeps "Z AW" and reports z, while "Z qA" loses the valid A too and keeps
// just "Z".
INSTANTIATE_TEST_SUITE_P(
    CommentQuitLayout, OptionOrderLines,
    ::testing::Values(
        OptionCase{u"# a remark  ", 0, "# a remark  ", 0, 255, nullptr},
        OptionCase{u"  #x", 0, "  #x", 0, 255, nullptr}, OptionCase{u"Q", kListed, "Q", 0, 255, nullptr},
        OptionCase{u"Q", 0, "", OM_BAD_FORM, 1, nullptr},
        OptionCase{u"q Game Race pwd", 0, "Q Game Race pwd", 0, 255, nullptr},
        OptionCase{u"Q Game Race pwd", kListed, "", OM_BAD_FORM, 4, nullptr},
        OptionCase{u"Q a b c d", 0, "", OM_BAD_FORM, 4, nullptr},
        OptionCase{u"Q a b c d", kListed, "", OM_BAD_FORM, 4, nullptr},
        OptionCase{u"Q a", kListed, "", OM_BAD_FORM, 2, nullptr}, OptionCase{u"Z", 0, "Z", 0, 255, nullptr},
        OptionCase{u"Z AWvsStTBbmiharwpPFGguZL", 0, "Z AWvsStTBbmiharwpPFGguZL", 0, 255, nullptr},
        OptionCase{u"Z AWz", 0, "Z AW", OM_BAD_LAYOUT, 1, u"z"}, OptionCase{u"z Wq", 0, "Z W", OM_BAD_LAYOUT, 1, u"q"},
        OptionCase{u"Z qA", 0, "Z", OM_BAD_LAYOUT, 1, u"q"}, OptionCase{u"Z A W", 0, "", OM_BAD_FORM, 3, nullptr}));

// A bad value for a known option still yields a usable line with the fallback: "O PACK rar"
// becomes "O PACK ZIP" and reports RAR in upper case. An unknown option leaves no text. NEWS is
// known only without kListed, TREATY only with it. Keywords are upper-cased, but race names such
// as Rigel keep their case.
INSTANTIATE_TEST_SUITE_P(
    Options, OptionOrderLines,
    ::testing::Values(OptionCase{u"O CODE koi8", 0, "O CODE KOI8", 0, 255, nullptr},
                      OptionCase{u"o code Alt", kListed, "O CODE ALT", 0, 255, nullptr},
                      OptionCase{u"O CODE utf8", 0, "O CODE KOI8", OM_BAD_CODE_PAGE, 2, u"UTF8"},
                      OptionCase{u"O PACK GZIP", 0, "O PACK GZIP", 0, 255, nullptr},
                      OptionCase{u"O PACK GZIP", kListed, "O PACK ZIP", OM_BAD_PACKER, 2, u"GZIP"},
                      OptionCase{u"O pack zip", kListed, "O PACK ZIP", 0, 255, nullptr},
                      OptionCase{u"O PACK rar", 0, "O PACK ZIP", OM_BAD_PACKER, 2, u"RAR"},
                      OptionCase{u"O NEWS yes", 0, "O NEWS YES", 0, 255, nullptr},
                      OptionCase{u"O NEWS maybe", 0, "O NEWS NO", OM_BAD_NEWS, 2, u"MAYBE"},
                      OptionCase{u"O NEWS YES", kListed, "", OM_UNKNOWN_OPTION, 1, u"NEWS"},
                      OptionCase{u"O COLOR red", 0, "", OM_UNKNOWN_OPTION, 1, u"COLOR"},
                      OptionCase{u"O CODE", 0, "", OM_BAD_FORM, 255, nullptr},
                      OptionCase{u"O", 0, "", OM_BAD_FORM, 255, nullptr},
                      OptionCase{u"O TREATY sign 17", kListed, "O TREATY SIGN 17", 0, 255, nullptr},
                      OptionCase{u"O TREATY Refuse 4", kListed, "O TREATY REFUSE 4", 0, 255, nullptr},
                      OptionCase{u"O TREATY sign 17", 0, "", OM_UNKNOWN_OPTION, 1, u"TREATY"},
                      OptionCase{u"O TREATY keep 17", kListed, "", OM_UNKNOWN_OPTION, 1, u"TREATY"},
                      OptionCase{u"O truston", kListed, "O TRUSTON", 0, 255, nullptr},
                      OptionCase{u"O TRUSTOFF  Rigel Vega", kListed, "O TRUSTOFF Rigel Vega", 0, 255, nullptr},
                      OptionCase{u"O TRUSTON", 0, "", OM_BAD_FORM, 255, nullptr},
                      OptionCase{u"Option TRUSTON Rigel", kListed, "", OM_BAD_FORM, 1, nullptr}));

INSTANTIATE_TEST_SUITE_P(
    Addresses, OptionOrderLines,
    ::testing::Values(OptionCase{u"O ADDR a@b.cc", 0, "O ADDR a@b.cc", 0, 255, nullptr},
                      OptionCase{u"O ADDR john.doe@mail.example.com  x-y@b.org", 0,
                                 "O ADDR john.doe@mail.example.com x-y@b.org", 0, 255, nullptr},
                      OptionCase{u"O ADDR Joe<joe@b.cc>", 0, "O ADDR joe@b.cc", 0, 255, nullptr},
                      // A check that matched anywhere in the text would pass it whole.
                      OptionCase{u"O ADDR ;rm@b.cc|x", 0, "", OM_BAD_ADDRESS, 2, u";rm@b.cc|x"},
                      OptionCase{u"O ADDR a@b.cc -exec@x.y.z9", 0, "O ADDR a@b.cc", OM_BAD_ADDRESS, 3, u"-exec@x.y.z9"},
                      // Bracketed text was appended unchecked.
                      OptionCase{u"O ADDR <$(reboot)>", 0, "", OM_BAD_ADDRESS, 2, u"<$(reboot)>"},
                      OptionCase{u"O ADDR a@b.cc<junk>", 0, "", OM_BAD_ADDRESS, 2, u"a@b.cc<junk>"},
                      OptionCase{u"O ADDR nobody x@y", 0, "", OM_BAD_ADDRESS, 2, u"x@y"}));

TEST(OptionOrders, WholeMailAddresses) {
    for (const char* good : {"a@b.cc", "A.b+c_d-e@x-y.example.org", "9@9.z"})
        EXPECT_TRUE(COptionOrders::IsMailAddress(QString::fromLatin1(good))) << good;
    // The entry ending in a line feed matters because a regular expression's plain $ also matches
    // just before a final line feed.
    for (const char* bad : {"", "a@b", "@b.cc", "a@@b.cc", "a@b.c9", ".a@b.cc", "a.@b.cc", "a..b@c.de", "a@-b.cc",
                            "a@b..cc", "a b@c.de", "a@b.cc\n", "a\"@b.cc", "x;y@b.cc"})
        EXPECT_FALSE(COptionOrders::IsMailAddress(QString::fromLatin1(bad))) << bad;
    // "@example.com" has 12 characters, so 52 letters make 64, the longest accepted; 53 make 65.
    EXPECT_TRUE(COptionOrders::IsMailAddress(QString(52, QLatin1Char('a')) + QStringLiteral("@example.com")));
    EXPECT_FALSE(COptionOrders::IsMailAddress(QString(53, QLatin1Char('a')) + QStringLiteral("@example.com")))
        << "the server keeps 64 characters of a word";
}

}  // namespace
