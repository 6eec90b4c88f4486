/*
 * Runs text through CodePage in both directions, bytes to UTF-16 and back, and checks the result
 * along with the exact flag that tells whether each character had a counterpart. A byte without a
 * character reads as kUnmappedChar, and a character without a byte is written as a question mark.
 * Recode and the UTF-8 functions are compared with the same UTF-16 text. The ANSI page is state
 * shared by the whole process, so the last test puts back the value it found.
 */
#include <gtest/gtest.h>

#include "platform/CodePage.h"

namespace {

// One byte of page cp and the character it stands for. A single row serves both directions, so a
// pair belongs here only if the byte and the character map to each other.
struct Mapping {
    int cp;
    uint8_t byte;
    char16_t ch;
};

TEST(CodePage, TablesOfTheCyrillicPages) {
    const Mapping cases[] = {
        {CodePage::Cp1251, 0xC0, u'\u0410'},  // А
        {CodePage::Cp1251, 0xFF, u'\u044F'},  // я
        {CodePage::Cp1251, 0xA8, u'\u0401'},  // Ё
        {CodePage::Cp1251, 0xB9, u'\u2116'},  // №
        {CodePage::Cp1251, 0x41, u'A'},      {CodePage::Cp866, 0x80, u'\u0410'},
        {CodePage::Cp866, 0xAF, u'\u043F'},  {CodePage::Cp866, 0xE0, u'\u0440'},
        {CodePage::Cp866, 0xF0, u'\u0401'},  {CodePage::Cp866, 0xC4, u'\u2500'},  // box drawing
        {CodePage::Koi8R, 0xE1, u'\u0410'},  {CodePage::Koi8R, 0xC1, u'\u0430'},
        {CodePage::Koi8R, 0xB3, u'\u0401'},  {CodePage::Koi8R, 0xFF, u'\u042A'},
        {CodePage::Koi8U, 0xA4, u'\u0454'},  {CodePage::Iso88595, 0xB0, u'\u0410'},
    };
    for (const Mapping& m : cases) {
        std::string b(1, char(m.byte));
        // Starts false so that the first check passes only if the conversion sets the flag itself.
        bool exact = false;
        EXPECT_EQ(CodePage::ToUtf16(b, m.cp, &exact), std::u16string(1, m.ch)) << m.cp << " " << int(m.byte);
        EXPECT_TRUE(exact);
        EXPECT_EQ(CodePage::FromUtf16(std::u16string(1, m.ch), m.cp, &exact), b) << m.cp << " " << int(m.byte);
        EXPECT_TRUE(exact);
    }
}

TEST(CodePage, UnmappedBytesAndCharacters) {
    bool exact = true;
    // 0x98 has no character in Windows-1251.
    EXPECT_EQ(CodePage::ToUtf16(std::string("a\x98", 2), CodePage::Cp1251, &exact),
              (std::u16string{u'a', CodePage::kUnmappedChar}));
    EXPECT_FALSE(exact);
    // A Greek letter has no byte in any Cyrillic page.
    for (int cp : {CodePage::Cp1251, CodePage::Cp866, CodePage::Koi8R}) {
        // The previous pass left the flag false, so it is raised again for each page.
        exact = true;
        // The x has a byte and stays, while the Greek letter becomes a question mark, so two
        // characters still give two bytes.
        EXPECT_EQ(CodePage::FromUtf16(u"x\u03A9", cp, &exact), "x?") << cp;
        EXPECT_FALSE(exact);
    }
}

TEST(CodePage, EmbeddedNulIsKeptAndUnknownPagesConvertNothing) {
    // The length of 3 is given because a string built from the bare literal would end at the NUL
    // and hold just the a.
    EXPECT_EQ(CodePage::ToUtf16(std::string("a\0b", 3), CodePage::Cp1251).size(), 3u);
    bool exact = true;
    // A page number that is not known gives an empty result and clears the flag, even for plain
    // ASCII that other pages would accept.
    EXPECT_TRUE(CodePage::ToUtf16("abc", 12345, &exact).empty());
    EXPECT_FALSE(exact);
}

TEST(CodePage, RecodeBetweenPagesAndUtf8) {
    const std::u16string word = u"\u041F\u0440\u0438\u0432\u0435\u0442";  // Привет
    std::string cp1251 = CodePage::FromUtf16(word, CodePage::Cp1251);
    std::string koi = CodePage::Recode(cp1251, CodePage::Cp1251, CodePage::Koi8R);
    // The letters go from Windows-1251 order to KOI8-R order: the first one, U+041F, is 0xCF in
    // the former and 0xF0 in the latter.
    EXPECT_EQ(koi, "\xF0\xD2\xC9\xD7\xC5\xD4");
    EXPECT_EQ(CodePage::ToUtf16(koi, CodePage::Koi8R), word);
    std::string utf8 = CodePage::Utf16ToUtf8(word);
    // Six Cyrillic letters take two bytes each in UTF-8.
    EXPECT_EQ(utf8.size(), 12u);
    EXPECT_EQ(CodePage::Utf8ToUtf16(utf8), word);
    bool exact = true;
    // 0xFF cannot occur in UTF-8. It costs one kUnmappedChar and the flag, and the text before it
    // is kept.
    EXPECT_EQ(CodePage::ToUtf16("ok\xFF", CodePage::Utf8, &exact),
              (std::u16string{u'o', u'k', CodePage::kUnmappedChar}));
    EXPECT_FALSE(exact);
}

TEST(CodePage, EverySingleBytePageRoundTripsItsDefinedBytes) {
    for (int cp :
         {CodePage::Cp1251, CodePage::Cp866, CodePage::Koi8R, CodePage::Koi8U, CodePage::Iso88595, CodePage::Cp855}) {
        std::string all;
        for (int b = 1; b < 256; ++b) all += char(b);
        bool exact = true;
        std::u16string wide = CodePage::ToUtf16(all, cp, &exact);
        std::string back = CodePage::FromUtf16(wide, cp);
        // Byte b sits at index b - 1 in all, wide and back. This needs one character for each byte
        // and one byte for each character, unmapped ones included. Unmapped bytes are skipped,
        // since they cannot come back as themselves.
        for (int b = 1; b < 256; ++b)
            if (wide[b - 1] != CodePage::kUnmappedChar) {
                // The cast matters where char is signed: byte 0xC0 would otherwise compare as -64
                // with 192.
                EXPECT_EQ(uint8_t(back[b - 1]), b) << cp;
            }
    }
}

// ASCII reads and writes as itself in every page, and text with other
// characters too converts as its ASCII and its other characters do apart.
TEST(CodePage, AsciiReadsAsItselfInEveryPage) {
    std::string ascii;
    for (int b = 0; b < 0x80; ++b) ascii += char(b);
    const std::u16string wide(ascii.begin(), ascii.end());
    for (int cp : {CodePage::Cp1251, CodePage::Cp866, CodePage::Cp855, CodePage::Cp1252, CodePage::MacCyrillic,
                   CodePage::Koi8R, CodePage::Koi8U, CodePage::Iso88595, CodePage::Utf8}) {
        bool exact = false;
        EXPECT_EQ(CodePage::ToUtf16(ascii, cp, &exact), wide) << cp;
        EXPECT_TRUE(exact) << cp;
        // A lone 0xC0 is not valid UTF-8, so that page gets the two-byte form of U+0410 instead.
        const std::string high = cp == CodePage::Utf8 ? "\xD0\x90" : "\xC0";
        EXPECT_EQ(CodePage::ToUtf16(ascii + high, cp), wide + CodePage::ToUtf16(high, cp)) << cp;
        EXPECT_EQ(CodePage::FromUtf16(wide, cp, &exact), ascii) << cp;
        EXPECT_TRUE(exact) << cp;
        const std::u16string letter = u"\u0410";  // А, in every page but 1252
        // The expected tail is converted by the same page rather than written out, so the check
        // also holds for a page that lacks the letter.
        EXPECT_EQ(CodePage::FromUtf16(wide + letter, cp), ascii + CodePage::FromUtf16(letter, cp)) << cp;
    }
}

TEST(CodePage, AnsiCodePageIsASetting) {
    EXPECT_EQ(CodePage::AnsiCodePage(), CodePage::Cp1251);
    CodePage::SetAnsiCodePage(CodePage::Koi8R);
    EXPECT_EQ(CodePage::AnsiCodePage(), CodePage::Koi8R);
    CodePage::SetAnsiCodePage(4242);  // unknown pages are refused
    EXPECT_EQ(CodePage::AnsiCodePage(), CodePage::Koi8R);
    // Later tests in this process would otherwise see KOI8-R as the ANSI page.
    CodePage::SetAnsiCodePage(CodePage::Cp1251);
}

}  // namespace
