/*
 * Feeds small literal texts to the text helpers and compares whole results: code page conversions
 * in both directions, number recognition, rounding, splitting, trimming and the clean-up of mail
 * addresses. Where a helper has many edge cases, a table of inputs and expected results is run in
 * one loop. The tests share no data; the one that parses under another locale changes a
 * process-wide setting and has to put it back.
 */
#include <gtest/gtest.h>

#include <clocale>

#include "client/foundation/Text.h"

namespace {

using V = std::vector<std::u16string>;

TEST(Text, MultiByteToWStringInCodePage1251) {
    const char bytes[] = "\xCF\xF0\xE8\xE2\xE5\xF2";  // Привет
    EXPECT_EQ(MultiByteToWString(6, bytes, 1251), u"\u041F\u0440\u0438\u0432\u0435\u0442");
    // The given length is 3, yet the result stops at the NUL, so "a\0b" gives just "a". The Ansi
    // conversions tested further down keep the NUL and what follows it.
    EXPECT_EQ(MultiByteToWString(3, "a\0b", 1251), u"a");
    EXPECT_EQ(MultiByteToWString(0, "", 1251), u"");
    EXPECT_EQ(MultiByteToWString(2, "\xC0\xE1", 9999), u"\u0410\u0431") << "an unknown page falls back to ANSI";
    EXPECT_EQ(WideToCp1251(QStringLiteral("\u0410x")), "\xC0x");
    EXPECT_EQ(CStringToWString(QString(QStringLiteral("ab")) + QChar(0) + QStringLiteral("c")), u"ab");
}

// The ANSI code page's texts (Windows-1251 unless set) convert whole, both ways.
TEST(Text, AnsiConversionsKeepTheWholeText) {
    // The length 8 has to be spelled out: built from the bare literal, the string would end before
    // the NUL and the test would no longer cover it.
    const std::string bytes("\xCF\xF0\xE8\xE2\xE5\xF2\0!", 8);  // Привет NUL !
    const std::u16string wide(u"\u041F\u0440\u0438\u0432\u0435\u0442\0!", 8);
    EXPECT_EQ(AnsiToWString(bytes), wide);
    EXPECT_EQ(AnsiToCString(bytes), WStringToCString(wide));
    EXPECT_EQ(WStringToCString(wide).size(), 8);
    // Starts false so the first check proves that the conversion sets it; the last call must then
    // turn it from true back to false.
    bool exact = false;
    EXPECT_EQ(WStringToAnsi(wide, &exact), bytes);
    EXPECT_TRUE(exact);
    EXPECT_EQ(CStringToAnsi(WStringToCString(wide)), bytes);
    // A character the code page has no byte for.
    EXPECT_EQ(CStringToAnsi(QStringLiteral("a\u4E2Db"), &exact), "a?b");
    EXPECT_FALSE(exact);
}

TEST(Text, IsNumberIsStrictAndLocaleIndependent) {
    struct Case {
        const char16_t* text;
        bool number;
    };
    // Empty text counts as a number and leading blanks are skipped, but a trailing blank is
    // refused. An exponent needs digits, so "1e3" passes and "1e" fails.
    const Case cases[] = {
        {u"12.5", true},      {u"12,5", false}, {u"", true},       {u" 7", true},   {u"7 ", false},
        {u"-3", true},        {u"+3", true},    {u"1e3", true},    {u"1e", false},  {u".5", true},
        {u"5.", true},        {u".", false},    {u"inf", false},   {u"nan", false}, {u"0x10", false},
        {u"INFINITY", false}, {u"-", false},    {u"1.2.3", false}, {u"\t42", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsNumber(c.text), c.number)
            << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
}

TEST(Text, ParseNumberIgnoresTheUserLocale) {
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because the next setlocale call may overwrite the buffer the returned pointer refers
    // to.
    std::string saved = old ? old : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // may be absent; the point is it must not matter
    size_t n = 0;
    EXPECT_DOUBLE_EQ(ParseNumber(u"2.5", &n), 2.5);
    // The count is the number of characters read. A parser that followed a comma locale would stop
    // at the point and report 2 with a count of 1.
    EXPECT_EQ(n, 3u);
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(Text, RoundToHundredths) {
    struct Case {
        float in, out;
    };
    // Halves round away from zero: 0.125 is exact in binary, so it is a true tie and gives 0.13,
    // and -0.125 gives -0.13.
    const Case cases[] = {{2.345f, 2.35f}, {-2.345f, -2.35f}, {0.125f, 0.13f},  {-0.125f, -0.13f},
                          {0.f, 0.f},      {1.f, 1.f},        {3.14159f, 3.14f}};
    for (const Case& c : cases) EXPECT_NEAR(RoundToHundredths(c.in), c.out, 1e-5) << c.in;
}

TEST(Text, SplitLines) {
    // A line end at the very end of the text adds no empty last line, while an empty line in the
    // middle is kept.
    EXPECT_EQ(SplitLines(u"a\r\nb\r\n"), (V{u"a", u"b"}));
    EXPECT_EQ(SplitLines(u"a\n\nb"), (V{u"a", u"", u"b"}));
    EXPECT_EQ(SplitLines(u""), V{});
    EXPECT_EQ(SplitLines(u"one"), V{u"one"});
    // Line ends of both kinds in one text each end a line.
    EXPECT_EQ(SplitLines(u"a\r\nb\nc\r\n"), (V{u"a", u"b", u"c"}));
    EXPECT_EQ(SplitLines(u"a\nb\r\n\nc"), (V{u"a", u"b", u"", u"c"}));
    // A lone carriage return ends a line too.
    EXPECT_EQ(SplitLines(u"a\rb\r\n"), (V{u"a", u"b"}));
}

TEST(Text, SplitStringKeepsQuotedParts) {
    struct Case {
        std::u16string text;
        V pieces;
    };
    // Runs of separators and a leading one give no empty pieces, and a tab splits although only
    // the space is passed. Quoted parts keep their quote marks, and an unclosed quote still gives
    // a piece.
    const Case cases[] = {
        {u"x  y", {u"x", u"y"}},
        {u"\"p q\" r", {u"\"p q\"", u"r"}},
        {u"a \"b c\" d", {u"a", u"\"b c\"", u"d"}},
        {u" lead", {u"lead"}},
        {u"a\tb", {u"a", u"b"}},
        {u"a \"open", {u"a", u"\"open"}},
        {u"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitString(c.text, u' '), c.pieces);
    EXPECT_EQ(SplitStringAny(u"a.b,c", u".,"), (V{u"a", u"b", u"c"}));
}

TEST(Text, SplitToList) {
    std::list<QString> out;
    // Unlike SplitString, a leading separator gives an empty first entry here, and a part whose
    // quote is never closed is dropped. The same list is passed each time, so the checks also
    // prove that old entries are replaced, not added to.
    SplitToList(QStringLiteral(" a b"), QLatin1Char(' '), out);
    EXPECT_EQ(out, (std::list<QString>{QString(), QStringLiteral("a"), QStringLiteral("b")}));
    SplitToList(QStringLiteral("a \"b"), QLatin1Char(' '), out);
    EXPECT_EQ(out, (std::list<QString>{QStringLiteral("a")}));
    SplitToList(QStringLiteral("x \"y z\" w"), QLatin1Char(' '), out);
    EXPECT_EQ(out, (std::list<QString>{QStringLiteral("x"), QStringLiteral("\"y z\""), QStringLiteral("w")}));
}

TEST(Text, Trimming) {
    std::u16string s = u"name::";
    TrimTrailingColons(s);
    EXPECT_EQ(s, u"name");
    // Text made up entirely of the trimmed character must come out empty, which is where a search
    // for the first character to keep finds nothing.
    s = u"::";
    TrimTrailingColons(s);
    EXPECT_EQ(s, u"");
    s = u" \t \t";
    TrimChars(u" \t", s);
    EXPECT_EQ(s, u"");
    s = u"  x y ";
    TrimChars(u" ", s);
    EXPECT_EQ(s, u"x y");
    s = u"###";
    TrimLeftChar(s, u'#');
    EXPECT_EQ(s, u"");
    s = u"##a#";
    TrimLeftChar(s, u'#');
    EXPECT_EQ(s, u"a#");
}

TEST(Text, CheckMailAddress) {
    struct Case {
        const char* text;
        bool ok;
    };
    // Digits may end the last part of the host but not begin it: "org42" passes and "9org" fails.
    // The name may begin with odd characters but may not be missing.
    const Case cases[] = {
        {"user1@host2.org", true}, {".user@host.org", true}, {"<<user@host.org", true},
        {"user@host.org42", true}, {"user@.org", false},     {"user@hostorg", false},
        {"user@host.9org", false}, {"@host.org", false},     {"", false},
        {"a@b.c.d", true},
    };
    for (const Case& c : cases) {
        QString t = QString::fromLatin1(c.text);
        EXPECT_EQ(CheckMailAddress(t), c.ok ? t : QString()) << c.text;
    }
}

TEST(Text, NormalizeMailAddressList) {
    // Names, brackets and commas go and only addresses and spaces remain. The spaces are not
    // collapsed, so three stand between these two addresses.
    QString s = QStringLiteral("Name <a@b.cc>, c@d.ee");
    NormalizeMailAddressList(s);
    EXPECT_EQ(s, QStringLiteral(" a@b.cc   c@d.ee"));
    s = QStringLiteral("\"Joe Bloggs\" x@y.zz");
    NormalizeMailAddressList(s);
    EXPECT_EQ(s, QStringLiteral(" x@y.zz"));
    // The ")" inside the quotes does not close the comment; the one after "here" does.
    s = QStringLiteral("x@y.zz (comment \"with ) inside\" here) q@r.ss");
    NormalizeMailAddressList(s);
    EXPECT_EQ(s, QStringLiteral("x@y.zz  q@r.ss"));
    // An unclosed comment runs to the end of the text, and a word that is no address goes as well.
    s = QStringLiteral("bad (unclosed");
    NormalizeMailAddressList(s);
    EXPECT_EQ(s, QStringLiteral(" "));
}

}  // namespace
