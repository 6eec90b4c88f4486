/*
 * Checks the text grid of the console and the functions that lay out listings for it, without a
 * window, a thread or a game. The screen tests print into a small grid and then read back rows,
 * cursor, prompt row and mark, since printing, scrolling and resizing change these together. The
 * listing tests pass in plain texts and a width and compare the finished lines, as these functions
 * keep no state between calls. Most expected texts follow from small width sums, so a change to a
 * gap or a margin shows up as a shifted column.
 */
#include <gtest/gtest.h>

#include "client/console/ConsoleListings.h"
#include "client/console/ConsoleScreen.h"

namespace {

// Narrows each character to one byte, which is right for the ASCII texts used here and lets a
// failed comparison print readable text.
std::string N(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// Strips the blanks at the row's end, so expectations need not be padded to the screen's width. An
// unused row reads as an empty string.
std::string Row(const CConsoleScreen& screen, int row) {
    std::string text = N(screen.RowText(row));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// Twenty columns by five rows: small enough that a few short lines reach the wrap and the scroll.
CConsoleScreen Small(int width = 20, int height = 5) {
    CConsoleScreen screen;
    screen.Resize(width, height);
    return screen;
}

}  // namespace

TEST(ConsoleScreen, PrintWrapsAtTheRowEndAndScrollsBelowTheLastRow) {
    CConsoleScreen screen = Small();
    int scrolls = 0;
    // The first callback is left empty, as just the second, called for each scroll, is counted.
    screen.SetListener({{}, [&] { ++scrolls; }});
    // Four lines, each with its line end, leave the cursor on the fifth and last row. Reaching
    // that row does not scroll yet.
    screen.Print(u"line0\r\nline1\r\nline2\r\nline3\r\n");
    EXPECT_EQ(scrolls, 0);
    EXPECT_EQ(screen.CursorRow(), 4);
    screen.Print(std::u16string(20, u'x') + u"y");  // fills the last row, wraps and scrolls
    EXPECT_EQ(scrolls, 1);
    EXPECT_EQ(Row(screen, 0), "line1");
    EXPECT_EQ(Row(screen, 3), std::string(20, 'x'));
    EXPECT_EQ(Row(screen, 4), "y");
    EXPECT_EQ(screen.CursorColumn(), 1);
}

// In "\r\n" it is the "\r" that moves to the next row. The lone "\n" between a and b leaves no
// gap, so they join as "ab".
TEST(ConsoleScreen, LineFeedsAreSkippedAndCarriageReturnsStartARow) {
    CConsoleScreen screen = Small();
    screen.Print(u"a\nb\rc");
    EXPECT_EQ(Row(screen, 0), "ab");
    EXPECT_EQ(Row(screen, 1), "c");
}

// The letters run from a to w. The first four lines bring the cursor to the last row and the other
// 19 scroll once each. As 19 is not a multiple of 5, the buffer's start does not end up back at
// its first row, so a mix-up of stored and shown rows would be seen.
TEST(ConsoleScreen, RingBufferKeepsRowsInOrderAfterManyScrolls) {
    CConsoleScreen screen = Small(20, 5);
    for (int i = 0; i < 23; ++i) screen.Print(u"r" + std::u16string(1, char16_t(u'a' + i)) + u"\r");
    // 23 lines on 5 rows: the last four stay above an empty cursor row.
    EXPECT_EQ(Row(screen, 0), "rt");
    EXPECT_EQ(Row(screen, 3), "rw");
    EXPECT_EQ(Row(screen, 4), "");
}

// The prompt row follows its text up, from 4 to 3. The mark is dropped because its cells now hold
// other text.
TEST(ConsoleScreen, ScrollMovesThePromptRowAndDropsTheMark) {
    CConsoleScreen screen = Small();
    screen.SetPromptRow(4);
    screen.SetMark({0, 0, 3, 2});
    screen.Scroll();
    EXPECT_EQ(screen.PromptRow(), 3);
    EXPECT_TRUE(screen.Mark().IsEmpty());
}

// Filling a row moves the cursor on at once, to column 0 of row 1, instead of waiting for the next
// character. Going back must therefore cross to column 19 of row 0 and blank that cell, which
// leaves 19 of the 20 characters.
TEST(ConsoleScreen, BackSpaceGoesToThePreviousRowEnd) {
    CConsoleScreen screen = Small();
    screen.Print(std::u16string(20, u'x'));
    ASSERT_EQ(screen.CursorRow(), 1);
    ASSERT_EQ(screen.CursorColumn(), 0);
    screen.BackSpace();
    EXPECT_EQ(screen.CursorRow(), 0);
    EXPECT_EQ(screen.CursorColumn(), 19);
    EXPECT_EQ(Row(screen, 0), std::string(19, 'x'));
    screen.SetCursor(0, 0);
    screen.BackSpace();  // top left: nothing to go back to
    EXPECT_EQ(screen.CursorColumn(), 0);
    EXPECT_EQ(screen.CursorRow(), 0);
}

TEST(ConsoleScreen, ClearsToTheEndOfLineAndScreen) {
    CConsoleScreen screen = Small();
    screen.Print(u"aaaa\rbbbb\rcccc");
    // The column comes first, then the row: this is the third cell of the "bbbb" row, so two
    // letters stay in front of it.
    screen.SetCursor(2, 1);
    screen.ClearToEndOfLine();
    EXPECT_EQ(Row(screen, 1), "bb");
    EXPECT_EQ(Row(screen, 2), "cccc");
    screen.ClearToEndOfScreen();  // the whole cursor row, its start included
    EXPECT_EQ(Row(screen, 0), "aaaa");
    EXPECT_EQ(Row(screen, 1), "");
    EXPECT_EQ(Row(screen, 2), "");
    screen.Cls();
    EXPECT_EQ(Row(screen, 0), "");
    EXPECT_EQ(screen.CursorRow(), 0);
}

// Zero and negative sizes rise to the minimum and oversized ones drop to the maximum, each side by
// itself: 70000 by 3 becomes the greatest width with 5 rows.
TEST(ConsoleScreen, SizesAreHeldToBoundsAndTheCursorStaysInside) {
    struct Case {
        int width, height, expectWidth, expectHeight;
    };
    for (const Case& c : {Case{0, 0, CConsoleScreen::kMinWidth, CConsoleScreen::kMinHeight},
                          Case{-5, 100000, CConsoleScreen::kMinWidth, CConsoleScreen::kMaxHeight},
                          Case{100, 40, 100, 40}, Case{70000, 3, CConsoleScreen::kMaxWidth, 5}}) {
        CConsoleScreen screen;
        // Cursor and prompt row are put far out before the resize, so shrinking has to pull both
        // back inside the new grid.
        screen.SetCursor(79, 24);
        screen.SetPromptRow(24);
        screen.Resize(c.width, c.height);
        EXPECT_EQ(screen.Width(), c.expectWidth);
        EXPECT_EQ(screen.Height(), c.expectHeight);
        EXPECT_LT(screen.CursorColumn(), screen.Width());
        EXPECT_LT(screen.CursorRow(), screen.Height());
        EXPECT_LT(screen.PromptRow(), screen.Height());
        // Writes at the corrected cursor position; an index left over from the old size would show
        // here.
        screen.Print(u"still writable");
    }
}

TEST(ConsoleScreen, MarkFromPixelsAndCopyTrimsEachRow) {
    CConsoleScreen screen = Small();
    screen.Print(u"hello world\rsecond\r" + std::u16string(20, u'z') + u"next");
    // Dragging right to left and bottom to top gives the same rectangle.
    const S_CELLRECT r = screen.CellsBetween(55, 25, 0, 0, 8, 10);
    // Pixels are divided by the cell size of 8 by 10: 55 falls in column 6 and 25 in row 2. Right
    // and bottom are exclusive, hence 7 and 3.
    EXPECT_EQ(r, (S_CELLRECT{0, 0, 7, 3}));
    screen.SetMark(r);
    // Each row is cut at column 7, loses its trailing blanks and gets a line end. "second" has six
    // letters, so its seventh cell, a blank, is not copied.
    EXPECT_EQ(N(screen.MarkedText()), "hello w\r\nsecond\r\nzzzzzzz\r\n");
    // A mark reaching the right edge copies only the screen's columns.
    screen.SetMark(screen.CellsBetween(150, 20, 500, 20, 8, 10));
    // Pixel 150 is in column 18, while 500 would be column 62 and is held to the right edge, 20.
    EXPECT_EQ(screen.Mark(), (S_CELLRECT{18, 2, 20, 3}));
    EXPECT_EQ(N(screen.MarkedText()), "zz\r\n");
    screen.ClearMark();
    EXPECT_EQ(N(screen.MarkedText()), "");
}

TEST(ConsoleListings, ShowBlockPadsNamesAlignsNumbersAndCutsColumns) {
    const std::vector<std::u16string> names{u"Name", u"Size", u"Owner"};
    const std::vector<std::vector<std::u16string>> rows{{u"Earth", u"1000.5", u"Zorg"}, {u"Mars", u"7", u"x1"}};
    const auto wide = ConsoleListings::ShowBlock(names, rows, 80);
    ASSERT_EQ(wide.size(), 4u);
    EXPECT_EQ(N(wide[0]), "Name  Size   Owner ");
    EXPECT_EQ(N(wide[1]), "----- ------ ----- ");
    EXPECT_EQ(N(wide[2]), "Earth 1000.5 Zorg  ");
    EXPECT_EQ(N(wide[3]), "Mars       7 x1    ");
    // Width 13: Name (6) + Size (7) reaches 13, so only Name is shown.
    const auto narrow = ConsoleListings::ShowBlock(names, rows, 13);
    EXPECT_EQ(N(narrow[0]), "Name  ...>");
    EXPECT_EQ(N(narrow[2]), "Earth ");
    // Narrower than the first column: only the marker and empty rows.
    const auto tiny = ConsoleListings::ShowBlock(names, rows, 4);
    EXPECT_EQ(N(tiny[0]), "...>");
    EXPECT_EQ(N(tiny[2]), "");
}

// The whole text has to be a number: "12a" starts with one and still fails, and so does an empty
// text. The answer decides how a cell is aligned.
TEST(ConsoleListings, NumbersAreWholeNumericTexts) {
    for (auto [text, number] : std::vector<std::pair<std::u16string, bool>>{
             {u"12", true}, {u"-3.5", true}, {u"1e3", true}, {u"12a", false}, {u"", false}, {u"abc", false}})
        EXPECT_EQ(ConsoleListings::IsNumberText(text), number) << N(text);
}

// Names are padded to the longest one, here 4. With the separator of three characters the values
// start at column 7, where the continuation lines start too.
TEST(ConsoleListings, GroupLinesBreakLongValues) {
    const auto lines = ConsoleListings::GroupLines({{u"a", u"1"}, {u"long", u"abcdefghij"}}, 12);
    // Pieces of 12 - 4 - 4 = 4 characters, further ones under the value.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(N(lines[0]), "a    : 1");
    EXPECT_EQ(N(lines[1]), "long : abcd");
    EXPECT_EQ(N(lines[2]), "       efgh");
    EXPECT_EQ(N(lines[3]), "       ij");
}

// A list that fits the height comes back one name a line. Otherwise each column is its longest
// name plus two blanks: 7 and 6 make 13, and another 7 would pass 16, so the third column starts
// again below the first two.
TEST(ConsoleListings, NameColumnsFillTopToBottomThenSideBySide) {
    const std::vector<std::u16string> few{u"a", u"b"};
    EXPECT_EQ(ConsoleListings::NameColumns(few, 40, 5), few);
    const std::vector<std::u16string> names{u"one", u"two", u"three", u"four", u"five", u"six", u"seven"};
    // Three rows a column (height 5); columns 7, 6 and 7 wide; width 16 holds two of them.
    const auto lines = ConsoleListings::NameColumns(names, 16, 5);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(N(lines[0]), "one    four");
    EXPECT_EQ(N(lines[1]), "two    five");
    EXPECT_EQ(N(lines[2]), "three  six");
    EXPECT_EQ(N(lines[3]), "seven");
}

// "clears the" fills the ten characters but is cut back to "clears", then "the screen" to "the",
// and "screen now" is the rest and stays whole. Continuation lines are indented by 14, the syntax
// width and its separator.
TEST(ConsoleListings, HelpBreaksAtBlanksAndIndentsUnderTheText) {
    const auto lines = ConsoleListings::HelpLines({{u"cls", u"clears the screen now"}, {u"sl,savelist", u"x"}}, 25);
    // Longest syntax 11, text width 25 - 11 - 4 = 10. A piece is cut back to
    // its last blank even when the next character is one; the last piece fits whole.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(N(lines[0]), "cls         - clears\r\n");
    EXPECT_EQ(N(lines[1]), "              the\r\n");
    EXPECT_EQ(N(lines[2]), "              screen now\r\n");
    EXPECT_EQ(N(lines[3]), "sl,savelist - x\r\n");
    // With no blank to cut at, the text is split at the full width: 10 - 1 - 4 = 5 characters.
    const auto unbroken = ConsoleListings::HelpLines({{u"a", u"abcdefghijklmnop"}}, 10);
    EXPECT_EQ(N(unbroken[0]), "a - abcde\r\n");
}

// The prompt has 44 characters, so at width 80 it is centred by (80 - 44) / 2 = 18 blanks. At
// width 40 it is longer than the row and gets no padding.
TEST(ConsoleListings, PagerLines) {
    EXPECT_EQ(N(ConsoleListings::ContinueLine(80)),
              "\r\n\r\n" + std::string(18, ' ') + "Press any key to continue or Ctrl+X to stop.");
    EXPECT_EQ(N(ConsoleListings::ContinueLine(40)), "\r\n\r\nPress any key to continue or Ctrl+X to stop.");
    EXPECT_EQ(N(ConsoleListings::TotalLine(12)), "\r\n*** Total item(s): 12 ***\r\n");
}
