#pragma once
// The aligned text table of every report section, statistics table and battle
// table. Columns are headed by one character and fixed before the first cell;
// cells are filled row by row, left to right, and each column measures its
// width while it is filled. The client's report parser reads these tables by
// their titles and headers, so the printed bytes are a file format.
//
// A plain value: one table per section, on the caller's stack; not shared
// between threads. Nothing here throws except std::bad_alloc.
#include <zlib.h>

#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/report/ReportVocabulary.h"

namespace VORLAX_KERNEL {

class ReportTable {
public:
    enum ColumnKind : int { TextColumn = 0, RealColumn = 1, IntegerColumn = 2 };

    explicit ReportTable(std::string title = std::string());

    // Appends a column (a zero header character becomes a blank); columns come before the first cell.
    ReportTable& AddColumn(char header, int kind);
    // Appends the columns of one of the report's tables, in their order.
    ReportTable& AddColumns(ReportVocabulary::Columns columns);
    // One cell into the next column of the last row (a new row when it is full);
    // a table without columns drops the cell.
    ReportTable& AddCell(const std::string& text);
    ReportTable& AddCell(const char* text) { return AddCell(std::string(text ? text : "")); }
    ReportTable& AddCell(int value);
    ReportTable& AddCell(double value);
    // One text cell of the numbers in their order, each behind the prefix,
    // separated by "," alone ("#3,#5,#8"); empty for no numbers. A table
    // without columns adds nothing.
    ReportTable& AddNumberListCell(const std::set<int32_t>& numbers, const std::string& prefix);
    ReportTable& AddNumberListCell(const std::vector<int32_t>& numbers, const std::string& prefix);

    // The printed form: nothing at all for a table without rows, else an empty
    // line, the title after two tabs, an empty line, the header line and one
    // line per row, each ending with a line feed.
    std::string ToText() const;
    void Print(std::ostream& out) const;
    // The same bytes into an open gzip file; false when zlib refuses a write.
    bool PrintGz(gzFile file) const;

    // New title, no rows, and every column measured afresh (width 0, whole numbers).
    void Reset(std::string title);

    const std::string& Title() const { return m_title; }
    bool HasRows() const { return !m_rows.empty(); }
    size_t RowCount() const { return m_rows.size(); }
    size_t ColumnCount() const { return m_columns.size(); }
    int ColumnWidth(size_t column) const { return column < m_columns.size() ? m_columns[column].width : 0; }

private:
    struct Column {
        char header = ' ';
        int width = 0;
        int kind = TextColumn;
        bool wholeNumbers = true;
    };
    struct Cell {
        std::string text;
        double real = 0;
        int integer = 0;
    };

    template <class Numbers>
    ReportTable& AddNumberList(const Numbers& numbers, const std::string& prefix);
    Cell& NextCell();
    void ShowReal(Column& column, double value);
    void Measure(Column& column, size_t length);
    std::string CellText(const Column& column, const Cell& cell) const;

    std::string m_title;
    std::vector<std::vector<Cell>> m_rows;
    std::vector<Column> m_columns;
    size_t m_current = 0;
};

// Number texts of the reports, independent of the C locale: "%d" and "%.02f".
std::string ReportInt(long long value);
std::string ReportFixed2(double value);

}  // namespace VORLAX_KERNEL
