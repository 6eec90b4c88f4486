/*
 * Turns names, values and help texts into finished console lines. The layouts share one pattern:
 * measure the longest entry, derive the column or piece width from it, then pad with blanks.
 * Widths count UTF-16 units, and most limits stay below the console width, so a full line leaves
 * the last cell free. Widths too small for the layout are clamped before they become unsigned,
 * which keeps the loops finite.
 */
#include "client/console/ConsoleListings.h"

#include <QString>
#include <algorithm>
#include <cstdlib>
#include <cwchar>

namespace ConsoleListings {

namespace {

std::u16string Blanks(size_t n) { return std::u16string(n, u' '); }

std::u16string PadRight(const std::u16string& text, size_t width) {
    return text.size() >= width ? text : text + Blanks(width - text.size());
}

std::u16string LeftTrimmed(const std::u16string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
    return text.substr(i);
}

}  // namespace

bool IsNumberText(const std::u16string& text) {
    if (text.empty()) return false;
    // Numbers the console shows are ASCII; the C locale keeps '.' the decimal point.
    std::string narrow;
    for (char16_t ch : text) {
        // Leaving here on non-ASCII text also makes the narrowing cast below lossless.
        if (ch > 0x7F) return false;
        narrow.push_back(char(ch));
    }
    char* end = nullptr;
    std::strtod(narrow.c_str(), &end);
    // The first test rejects text where nothing could be converted, the second rejects anything
    // left over. So "-3.5" and "1e5" are numbers, while "12 pcs" and "12%" are not.
    return end != narrow.c_str() && *end == '\0';
}

std::vector<std::u16string> ShowBlock(const std::vector<std::u16string>& names,
                                      const std::vector<std::vector<std::u16string>>& rows, int width) {
    // Each width is the longest name or value plus one separating blank. Rows may be shorter than
    // the list of names; their missing cells count as empty.
    std::vector<size_t> widths(names.size());
    for (size_t c = 0; c < names.size(); ++c) {
        size_t w = names[c].size();
        for (const auto& row : rows)
            if (c < row.size()) w = std::max(w, row[c].size());
        widths[c] = w + 1;
    }
    // The comparison is strict: with widths 5 and 7 and a console of 12, the first column fits (5
    // < 12) but 5 + 7 = 12 does not, so one column is shown and the block is cut.
    size_t visible = 0, total = 0;
    while (visible < names.size() && total + widths[visible] < size_t(std::max(width, 0))) total += widths[visible++];
    const bool cut = visible < names.size();

    std::vector<std::u16string> lines;
    std::u16string header;
    for (size_t c = 0; c < visible; ++c) header += PadRight(names[c], widths[c]);
    if (cut) {
        // Makes room for the four characters of the mark. At width 20 a header of 17 is cut to 15,
        // and with the mark it ends at 19. The condition guarantees that resize only shortens.
        if (int(header.size()) + 5 >= width) header.resize(size_t(std::max(width - 5, 0)));
        header += u"...>";
    }
    lines.push_back(header);
    std::u16string rule;
    for (size_t c = 0; c < visible; ++c) rule += std::u16string(widths[c] - 1, u'-') + u" ";
    lines.push_back(rule);
    for (const auto& row : rows) {
        std::u16string line;
        for (size_t c = 0; c < visible; ++c) {
            const std::u16string value = c < row.size() ? row[c] : std::u16string();
            // Numbers get their blanks in front and keep one behind, so their last digits line up
            // under the end of the rule. The min keeps the unsigned subtraction from wrapping.
            if (IsNumberText(value))
                line += Blanks(widths[c] - 1 - std::min(value.size(), widths[c] - 1)) + value + u" ";
            else
                line += PadRight(value, widths[c]);
        }
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::u16string> GroupLines(const std::vector<std::pair<std::u16string, std::u16string>>& variables,
                                       int width) {
    size_t longest = 0;
    for (const auto& [name, value] : variables) longest = std::max(longest, name.size());
    // The name column and " : " take longest + 3 cells and one more stays free. At width 80 with a
    // longest name of 10, a piece is 66 characters, so a value of 200 needs four lines. The
    // minimum of 1 makes the loop below advance even on a very narrow console.
    const size_t piece = size_t(std::max(width - int(longest) - 4, 1));
    std::vector<std::u16string> lines;
    for (const auto& [name, value] : variables) {
        size_t at = 0;
        lines.push_back(PadRight(name, longest) + u" : " + value.substr(0, piece));
        for (at = piece; at < value.size(); at += piece) lines.push_back(Blanks(longest + 3) + value.substr(at, piece));
    }
    return lines;
}

std::vector<std::u16string> NameColumns(const std::vector<std::u16string>& names, int width, int height) {
    // With a height of 25 a column holds 23 names, so 50 names make columns of 23, 23 and 4.
    const size_t rowsPerColumn = size_t(std::max(height - 2, 1));
    if (names.size() <= rowsPerColumn) return names;
    // Columns of R names, top to bottom; then side by side while they fit.
    std::vector<std::vector<std::u16string>> columns;
    for (size_t i = 0; i < names.size(); i += rowsPerColumn)
        columns.emplace_back(names.begin() + ptrdiff_t(i),
                             names.begin() + ptrdiff_t(std::min(names.size(), i + rowsPerColumn)));
    std::vector<size_t> widths;
    for (const auto& column : columns) {
        size_t w = 0;
        for (const auto& n : column) w = std::max(w, n.size());
        widths.push_back(w + 2);
    }
    std::vector<std::u16string> lines;
    size_t c = 0;
    while (c < columns.size()) {
        // One block: at least one column, then more while the width allows.
        size_t last = c + 1, accumulated = widths[c];
        // The column at c is taken without a test, so a name wider than the console still gets
        // printed and the outer loop always advances.
        while (last < columns.size() && accumulated + widths[last] < size_t(std::max(width, 0)))
            accumulated += widths[last++];
        // Only the very last column can be short, so the first column of a block has as many rows
        // as the block needs.
        for (size_t r = 0; r < columns[c].size(); ++r) {
            std::u16string line;
            for (size_t k = c; k < last; ++k)
                if (r < columns[k].size()) line += PadRight(columns[k][r], widths[k]);
            while (!line.empty() && line.back() == u' ') line.pop_back();
            lines.push_back(line);
        }
        c = last;
    }
    return lines;
}

std::vector<std::u16string> HelpLines(const std::vector<S_HELPENTRY>& entries, int width) {
    size_t longest = 0;
    for (const auto& e : entries) longest = std::max(longest, e.syntax.size());
    const size_t textWidth = size_t(std::max(width - int(longest) - 4, 1));
    std::vector<std::u16string> lines;
    for (const auto& e : entries) {
        std::u16string rest = e.text;
        bool first = true;
        // The body runs at least once, so an entry without help text still shows its syntax.
        do {
            size_t take = std::min(textWidth, rest.size());
            if (take < rest.size()) {
                // Breaks at the last blank inside the piece: with a text width of 10, "print the
                // list" has it at index 9, giving "print the" and then "list". Without a usable
                // blank the word is split at the full width, and a blank at index 0 is ignored
                // because it would give an empty piece.
                const size_t blank = rest.find_last_of(u' ', take - 1);
                if (blank != std::u16string::npos && blank > 0) take = blank;
            }
            std::u16string piece = rest.substr(0, take);
            rest = LeftTrimmed(rest.substr(take));
            lines.push_back((first ? PadRight(e.syntax, longest + 1) + u"- " : Blanks(longest + 3)) + piece + u"\r\n");
            first = false;
        } while (!rest.empty());
    }
    return lines;
}

std::u16string ContinueLine(int width) {
    std::u16string line = u"\r\n\r\n";
    // 44 is the length of the prompt text below; at width 80 it gets 18 blanks in front.
    if (width > 44) line += Blanks(size_t((width - 44) / 2));
    return line + u"Press any key to continue or Ctrl+X to stop.";
}

std::u16string TotalLine(int total) {
    return u"\r\n*** Total item(s): " + QString::number(total).toStdU16String() + u" ***\r\n";
}

}  // namespace ConsoleListings
