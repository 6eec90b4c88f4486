/*
 * Checks trimming of characters from both ends of a text and the replacement of characters that
 * may not appear in a name. Trimming works in place, and TrimBlanks must agree with TrimAny for a
 * set of space and tab.
 */
#include <gtest/gtest.h>

#include "server/kernel/TextTrim.h"

using namespace SCENARIO;

TEST(TextTrim, TrimCases) {
    struct Case {
        std::string input;
        std::string set;
        std::string expected;
    } cases[] = {
        {"  word\t ", " \t", "word"},
        {"   ", " \t", "   "},  // only set characters: left as it is
        {"", " \t", ""},
        {"line\r\n", " \t\n\r", "line"},
        {"\t a b \t", " \t", "a b"},
        {"word", " \t", "word"},
        {"xxaxx", "x", "a"},
    };
    for (const auto& c : cases) {
        std::string text = c.input;
        TrimAny(text, c.set);
        EXPECT_EQ(text, c.expected) << "input \"" << c.input << "\"";
        // Rows with the blank set are run again from the untrimmed input, as TrimAny has already
        // changed the text.
        if (c.set == " \t") {
            text = c.input;
            TrimBlanks(text);
            EXPECT_EQ(text, c.expected) << "TrimBlanks \"" << c.input << "\"";
        }
    }
}

TEST(TextTrim, SafeNameCharKeepsLettersDigitsAndTheFourteenSigns) {
    for (char c : std::string("xZ7#$_-.+<>*@!:{}aA09")) EXPECT_EQ(SafeNameChar(c), c) << c;
    // Checked apart from the loop, because a string built from a literal stops at its first zero
    // byte.
    EXPECT_EQ(SafeNameChar('\0'), '\0');
}

TEST(TextTrim, SafeNameCharReplacesEverythingElse) {
    for (char c : std::string(" /\\,;'\"?%&()=~`^|[]\t\n")) EXPECT_EQ(SafeNameChar(c), '_') << int(c);
    // Where char is signed these bytes are negative, so a range check or table lookup has to cope
    // with values below zero.
    for (int c = 0x80; c < 0x100; ++c) EXPECT_EQ(SafeNameChar(static_cast<char>(c)), '_') << c;
}
