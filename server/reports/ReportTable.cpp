/*
 * Collects the cells of a table and lays them out as aligned text once all widths are known. Each
 * value is stored in the field its column's kind selects and is turned into text only when
 * printing, because a later cell can change how a whole column of real numbers is shown. The
 * cursor m_current ties the filling together: NextCell opens a row when the cursor has passed the
 * last column, and Measure moves it on after widening the column. ToText does the layout for both
 * Print and PrintGz, and Reset readies the same columns for another table.
 */
#include "server/reports/ReportTable.h"

#include <charconv>
#include <climits>
#include <cmath>

#include "server/kernel/KernelText.h"

namespace VORLAX_KERNEL {

// A vocabulary column's kind is the table's column kind by value.
static_assert(static_cast<int>(ReportVocabulary::ColumnKind::Text) == ReportTable::TextColumn);
static_assert(static_cast<int>(ReportVocabulary::ColumnKind::Real) == ReportTable::RealColumn);
static_assert(static_cast<int>(ReportVocabulary::ColumnKind::Integer) == ReportTable::IntegerColumn);

namespace {

// "%d" of a double truncated toward zero; values beyond int saturate instead
// of being undefined, NaN reads as 0.
int TruncateToInt(double v) {
    // NaN compares false with everything, so without this test it would pass both limits and reach
    // the cast. In between, the cast drops the fraction: 2.7 gives 2 and -2.7 gives -2.
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(v);
}

}  // namespace

std::string ReportInt(long long value) {
    // A long long needs at most 20 characters with its sign, so to_chars cannot run out of room
    // and its error code is not looked at. It writes no terminating zero, hence the string from
    // two pointers.
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string ReportFixed2(double value) {
    // The largest double has 309 digits before the point; with sign, point and two decimals that
    // makes 313 characters, so 400 are enough.
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    if (result.ec != std::errc()) return "0.00";
    return std::string(buffer, result.ptr);
}

ReportTable::ReportTable(std::string title) : m_title(std::move(title)) {}

// Rows take their size from m_columns when they are opened, and ToText reads one cell per column
// from each row. That is why the columns have to be complete before the first cell.
ReportTable& ReportTable::AddColumn(char header, int kind) {
    Column c;
    c.header = header == '\0' ? ' ' : header;
    c.kind = kind;
    m_columns.push_back(c);
    m_current = 0;
    return *this;
}

ReportTable& ReportTable::AddColumns(ReportVocabulary::Columns columns) {
    // The cast carries the kind over by value, which holds because of the static_asserts at the
    // top.
    for (const ReportVocabulary::Column& c : columns) AddColumn(c.header, static_cast<int>(c.kind));
    return *this;
}

ReportTable::Cell& ReportTable::NextCell() {
    // After a Reset the cursor is 0 and looks valid though there is no row yet, so emptiness is
    // tested too. Callers must have checked that there are columns, or the new row would have no
    // cell to return. A row is opened at full size, so cells left unfilled print as empty text or
    // zero.
    if (m_rows.empty() || m_current >= m_columns.size()) {
        m_rows.emplace_back(m_columns.size());
        m_current = 0;
    }
    return m_rows.back()[m_current];
}

// Call this exactly once per cell: it also advances the cursor, so a second call would skip a
// column.
void ReportTable::Measure(Column& column, size_t length) {
    if (static_cast<int>(length) > column.width) column.width = static_cast<int>(length);
    ++m_current;
}

// A real column prints whole numbers until a cell differs from its whole part by more than 0.004.
// So 12.003 still counts as 12, while 12.25 switches the column to two decimals until Reset. A
// value beyond int, such as 3e9, differs from its saturated whole number and switches the column
// too.
void ReportTable::ShowReal(Column& column, double value) {
    if (column.wholeNumbers) {
        const int whole = TruncateToInt(value);
        if (std::fabs(value - whole) * 1000 > 4) {
            // Every earlier cell of the column now gains a point and two decimals.
            column.wholeNumbers = false;
            // The widest earlier text, say "100", becomes "100.00", hence 3 more. Measure then
            // widens the column again if the new value is longer.
            column.width += 3;
            Measure(column, ReportFixed2(value).size());
        } else {
            Measure(column, ReportInt(whole).size());
        }
        return;
    }
    Measure(column, ReportFixed2(value).size());
}

template <class Numbers>
ReportTable& ReportTable::AddNumberList(const Numbers& numbers, const std::string& prefix) {
    if (m_columns.empty()) return *this;
    std::string text;
    for (const int32_t n : numbers) {
        // The test also works with an empty prefix, since the first number has left at least one
        // digit.
        if (!text.empty()) text += ',';
        text += prefix + ReportInt(n);
    }
    return AddCell(text);
}

ReportTable& ReportTable::AddNumberListCell(const std::set<int32_t>& numbers, const std::string& prefix) {
    return AddNumberList(numbers, prefix);
}

ReportTable& ReportTable::AddNumberListCell(const std::vector<int32_t>& numbers, const std::string& prefix) {
    return AddNumberList(numbers, prefix);
}

ReportTable& ReportTable::AddCell(const std::string& text) {
    if (m_columns.empty()) return *this;
    Cell& cell = NextCell();
    Column& column = m_columns[m_current];
    switch (column.kind) {
        case RealColumn:
            // The text is parsed in a number column, and the width is measured from the parsed
            // number as it will print, not from the text given.
            cell.real = ParseDouble(text);
            ShowReal(column, cell.real);
            break;
        case IntegerColumn:
            cell.integer = ParseInt(text);
            Measure(column, ReportInt(cell.integer).size());
            break;
        default:
            cell.text = text;
            Measure(column, text.size());
            break;
    }
    return *this;
}

ReportTable& ReportTable::AddCell(int value) {
    if (m_columns.empty()) return *this;
    Cell& cell = NextCell();
    Column& column = m_columns[m_current];
    switch (column.kind) {
        case RealColumn:
            cell.real = value;
            ShowReal(column, cell.real);
            break;
        case IntegerColumn:
            cell.integer = value;
            Measure(column, ReportInt(value).size());
            break;
        default:
            cell.text = ReportInt(value);
            Measure(column, cell.text.size());
            break;
    }
    return *this;
}

ReportTable& ReportTable::AddCell(double value) {
    if (m_columns.empty()) return *this;
    Cell& cell = NextCell();
    Column& column = m_columns[m_current];
    switch (column.kind) {
        case RealColumn:
            cell.real = value;
            ShowReal(column, value);
            break;
        case IntegerColumn:
            // The fraction is dropped, not rounded: 7.9 is stored as 7. In a text column the same
            // value would read "7.90".
            cell.integer = TruncateToInt(value);
            Measure(column, ReportInt(cell.integer).size());
            break;
        default:
            cell.text = ReportFixed2(value);
            Measure(column, cell.text.size());
            break;
    }
    return *this;
}

std::string ReportTable::CellText(const Column& column, const Cell& cell) const {
    switch (column.kind) {
        case RealColumn:
            // The form follows the column's final state, so cells added while it still held whole
            // numbers also get decimals after a switch.
            return column.wholeNumbers ? ReportInt(TruncateToInt(cell.real)) : ReportFixed2(cell.real);
        case IntegerColumn:
            return ReportInt(cell.integer);
        default:
            return cell.text;
    }
}

std::string ReportTable::ToText() const {
    std::string out;
    if (m_rows.empty()) return out;
    // An estimate of ten bytes per cell that merely saves regrowing; longer text still fits.
    out.reserve(64 + m_rows.size() * (m_columns.size() * 10 + 1));
    out += "\n\t\t";
    out += m_title;
    out += "\n\n";
    for (size_t i = 0; i < m_columns.size(); ++i) {
        const Column& c = m_columns[i];
        if (i) out += "  ";
        // The header is one character, so a column of width 5 gets 4 blanks, after the header for
        // text and before it for numbers. Width 0 or 1 needs none.
        const size_t pad = c.width > 1 ? static_cast<size_t>(c.width - 1) : 0;
        if (c.kind == TextColumn) {
            out += c.header;
            out.append(pad, ' ');
        } else {
            out.append(pad, ' ');
            out += c.header;
        }
    }
    out += '\n';
    for (const std::vector<Cell>& row : m_rows) {
        for (size_t i = 0; i < m_columns.size(); ++i) {
            const Column& c = m_columns[i];
            if (i) out += "  ";
            const std::string text = CellText(c, row[i]);
            // Compared before subtracting, because the sizes are unsigned and a longer text would
            // wrap to a huge padding.
            const size_t pad = text.size() < static_cast<size_t>(c.width) ? c.width - text.size() : 0;
            if (c.kind == TextColumn) {
                out += text;
                out.append(pad, ' ');
            } else {
                out.append(pad, ' ');
                out += text;
            }
        }
        out += '\n';
    }
    return out;
}

void ReportTable::Print(std::ostream& out) const {
    if (m_rows.empty()) return;
    const std::string text = ToText();
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

bool ReportTable::PrintGz(gzFile file) const {
    // Tested before the file, so an empty table succeeds even with a null file.
    if (m_rows.empty()) return true;
    if (!file) return false;
    const std::string text = ToText();
    // gzwrite takes an unsigned count: write in pieces so any size goes through whole.
    size_t done = 0;
    while (done < text.size()) {
        const unsigned piece = static_cast<unsigned>(std::min<size_t>(text.size() - done, 1u << 30));
        const int written = gzwrite(file, text.data() + done, piece);
        // gzwrite returns 0 on an error, so 0 counts as failure as well; going on would loop
        // without progress. Pieces written before the failure stay in the file.
        if (written <= 0) return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

void ReportTable::Reset(std::string title) {
    m_title = std::move(title);
    m_rows.clear();
    m_current = 0;
    // Header and kind stay. Without the fresh width and wholeNumbers, a wide or fractional value
    // of one race's table would shape the next race's table.
    for (Column& c : m_columns) {
        c.width = 0;
        c.wholeNumbers = true;
    }
}

}  // namespace VORLAX_KERNEL
