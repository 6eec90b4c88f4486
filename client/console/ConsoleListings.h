#pragma once
// The text layouts of the console's listings: the blocks of the show command,
// the variables of a shared group, the group names in columns, the command
// help and the pager's closing lines. Pure functions of their input.
#include <string>
#include <utility>
#include <vector>

namespace ConsoleListings {

// One block of rows of the show command for a console of the width: a header
// of the column names, a rule line and one line per row. Columns whose widths
// added from the left would reach the width are left out, and "...>" marks it.
std::vector<std::u16string> ShowBlock(const std::vector<std::u16string>& names,
                                      const std::vector<std::vector<std::u16string>>& rows, int width);

// True when the whole text reads as a number (such values are right-aligned).
bool IsNumberText(const std::u16string& text);

// Name, blanks up to the longest name, " : " and the value; long values go on
// in further lines indented under the value.
std::vector<std::u16string> GroupLines(const std::vector<std::pair<std::u16string, std::u16string>>& variables,
                                       int width);

// The names one a line when they fit in height - 2 rows, else in columns of
// that many rows put side by side while they fit in the width.
std::vector<std::u16string> NameColumns(const std::vector<std::u16string>& names, int width, int height);

// One help entry: the syntax text and the help text.
struct S_HELPENTRY {
    std::u16string syntax;
    std::u16string text;
};
// The help lines, each ended with "\r\n".
std::vector<std::u16string> HelpLines(const std::vector<S_HELPENTRY>& entries, int width);

// The pager's prompt to go on, centred for the width.
std::u16string ContinueLine(int width);
// The total line shown after the last page.
std::u16string TotalLine(int total);

}  // namespace ConsoleListings
