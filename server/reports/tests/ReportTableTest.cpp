/*
 * Checks how ReportTable turns a stream of cells into aligned text. The tests define columns by
 * header character and kind, add cells that fill the rows from left to right, and compare the
 * result exactly, blanks included. Widths and the number of decimals follow from the cells, so a
 * later cell can change how earlier ones look. Printed gives the whole output, while BodyLines
 * checks and strips the title block so that a test can compare header and rows alone. The last
 * tests cover the gzip output and cells that hold a list of numbers.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "server/reports/ReportTable.h"

using VORLAX_KERNEL::ReportTable;

namespace {

std::string Printed(const ReportTable& t) {
    std::ostringstream out;
    t.Print(out);
    return out.str();
}

// The lines of a printed table after its title block ("\n\t\tTitle\n\n").
std::vector<std::string> BodyLines(const ReportTable& t) {
    std::string text = Printed(t);
    const std::string head = "\n\t\t" + t.Title() + "\n\n";
    // An empty print fails here without an exception, because compare cuts its count to the length
    // of the text.
    EXPECT_EQ(text.compare(0, head.size(), head), 0) << text;
    text.erase(0, head.size());
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        EXPECT_NE(end, std::string::npos) << "every line ends with a line feed";
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return lines;
}

}  // namespace

TEST(ReportTable, EmptyTablePrintsNothingEvenWithColumns) {
    // Columns alone do not count as content: with no cell added, title and header are held back
    // too, so a section can print its table without asking first whether there is anything in it.
    ReportTable t("Your Planets");
    t.AddColumn('#', ReportTable::IntegerColumn).AddColumn('N', ReportTable::TextColumn);
    EXPECT_EQ(Printed(t), "");
    EXPECT_EQ(t.ToText(), "");
}

TEST(ReportTable, CellsWithoutColumnsAreDropped) {
    ReportTable t("Nothing");
    // One call for each of the text, int and double overloads. Without a column there is no kind
    // to convert to and no row to fill.
    t.AddCell("x").AddCell(3).AddCell(2.5);
    EXPECT_FALSE(t.HasRows());
    EXPECT_EQ(Printed(t), "");
}

TEST(ReportTable, RealColumnStaysWholeWithinTolerance) {
    ReportTable t("R");
    t.AddColumn('V', ReportTable::RealColumn);
    // 4.002 is close enough to 4 to count as whole, so the column shows no decimals and is one
    // character wide.
    t.AddCell(3.0).AddCell(4.002).AddCell(5.0);
    EXPECT_EQ(BodyLines(t), (std::vector<std::string>{"V", "3", "4", "5"}));
    EXPECT_EQ(t.ColumnWidth(0), 1);

    // A single 2.5 turns the whole column to two decimals, the three earlier cells included. The
    // width grows from 1 to 4 and the header moves right with it, so a cell's text is not settled
    // when the cell is added.
    t.AddCell(2.5);
    EXPECT_EQ(BodyLines(t), (std::vector<std::string>{"   V", "3.00", "4.00", "5.00", "2.50"}));
    EXPECT_EQ(t.ColumnWidth(0), 4);
}

TEST(ReportTable, CellConversionsByColumnKind) {
    struct Case {
        const char* what;
        int kind;
        int argType;  // 0 text, 1 int, 2 double
        const char* text;
        int i;
        double d;
        const char* shown;
    };
    // An integer column cuts toward zero: the text 12.7 gives 12 and -7.9 gives -7, not -8. Text
    // without a number reads as 0. In a real column 12.7 is far from whole and shows 12.70, while
    // -2.003 is 0.003 away and shows -2.
    const Case cases[] = {
        {"text into text", ReportTable::TextColumn, 0, "Zorgonia", 0, 0, "Zorgonia"},
        {"int into text", ReportTable::TextColumn, 1, nullptr, -42, 0, "-42"},
        {"double into text", ReportTable::TextColumn, 2, nullptr, 0, 2.345, "2.35"},
        {"text 12.7 into integer", ReportTable::IntegerColumn, 0, "12.7", 0, 0, "12"},
        {"text garbage into integer", ReportTable::IntegerColumn, 0, "abc", 0, 0, "0"},
        {"int into integer", ReportTable::IntegerColumn, 1, nullptr, 17, 0, "17"},
        {"double truncated into integer", ReportTable::IntegerColumn, 2, nullptr, 0, -7.9, "-7"},
        {"text 12.7 into real switches to decimals", ReportTable::RealColumn, 0, "12.7", 0, 0, "12.70"},
        {"text dash into real reads 0", ReportTable::RealColumn, 0, "-", 0, 0, "0"},
        {"int into real", ReportTable::RealColumn, 1, nullptr, 250, 0, "250"},
        {"negative fraction into real", ReportTable::RealColumn, 2, nullptr, 0, -1.5, "-1.50"},
        {"tiny negative stays whole", ReportTable::RealColumn, 2, nullptr, 0, -2.003, "-2"},
    };
    for (const Case& c : cases) {
        // A new table for each case, as one fractional value would switch the column's format for
        // the cases after it.
        ReportTable t("T");
        t.AddColumn('X', c.kind);
        if (c.argType == 0)
            t.AddCell(std::string(c.text));
        else if (c.argType == 1)
            t.AddCell(c.i);
        else
            t.AddCell(c.d);
        const std::vector<std::string> lines = BodyLines(t);
        // Header and one row. This check is fatal because lines[1] is read next.
        ASSERT_EQ(lines.size(), 2u) << c.what;
        EXPECT_EQ(lines[1], c.shown) << c.what;
        // The width is that of the shown text, not of the argument: 12.7 shown as 12.70 makes 5.
        EXPECT_EQ(t.ColumnWidth(0), static_cast<int>(std::string(c.shown).size())) << c.what;
    }
}

TEST(ReportTable, HeadersStandOverTextLeftAndNumbersRight) {
    ReportTable t("Align");
    t.AddColumn('N', ReportTable::TextColumn).AddColumn('N', ReportTable::IntegerColumn);
    t.AddColumn('C', ReportTable::RealColumn);
    t.AddCell("Krell").AddCell(12345).AddCell(1.0);
    t.AddCell("Zo").AddCell(7).AddCell(10.0);
    // Columns are joined by two blanks. Between the first two headers stand ten blanks: four that
    // pad N to the width of Krell, two of the gap, and four that push the second N to the right
    // edge of 12345.
    EXPECT_EQ(BodyLines(t), (std::vector<std::string>{"N          N   C", "Krell  12345   1", "Zo         7  10"}));
}

TEST(ReportTable, TextCellsArePaddedEvenInTheLastColumn) {
    ReportTable t("Pad");
    // A header character of 0 prints as a blank, so the header line is filled up to the same 16
    // characters as the rows.
    t.AddColumn('#', ReportTable::IntegerColumn).AddColumn(0, ReportTable::TextColumn);
    t.AddCell(1).AddCell("In_Orbit").AddCell(22).AddCell("Launched_far");
    EXPECT_EQ(BodyLines(t), (std::vector<std::string>{" #              ", " 1  In_Orbit    ", "22  Launched_far"}));
}

TEST(ReportTable, ZeroWidthColumnPrintsHeaderAlone) {
    // The header keeps its character while the empty cells below take no room.
    ReportTable t("Empty cells");
    t.AddColumn('A', ReportTable::TextColumn).AddColumn('B', ReportTable::TextColumn);
    t.AddCell("").AddCell("x");
    // Column A has width 0, so the row starts directly with the two blanks of the gap. The header
    // line is one character longer, and B therefore stands one place to the right of x.
    EXPECT_EQ(BodyLines(t), (std::vector<std::string>{"A  B", "  x"}));
}

TEST(ReportTable, CellsFillRowMajorAndAShortLastRowKeepsDefaults) {
    ReportTable t("Rows");
    t.AddColumn('A', ReportTable::IntegerColumn).AddColumn('B', ReportTable::TextColumn);
    // The third cell opens a second row, which counts in RowCount although it is incomplete. Its
    // absent text prints as three blanks, the width of "one", after the gap of two.
    t.AddCell(1).AddCell("one").AddCell(2);
    EXPECT_EQ(t.RowCount(), 2u);
    EXPECT_EQ(BodyLines(t), (std::vector<std::string>{"A  B  ", "1  one", "2     "}));
}

TEST(ReportTable, ResetMeasuresAgainFromNothing) {
    ReportTable t("First");
    t.AddColumn('V', ReportTable::RealColumn).AddColumn('N', ReportTable::TextColumn);
    t.AddCell(1234.5).AddCell("LongName");
    // Reset gives a new title and drops the rows but keeps the columns. The switch to decimals
    // made by 1234.5 is forgotten as well: 7.0 prints as 7 afterwards.
    t.Reset("Second");
    EXPECT_FALSE(t.HasRows());
    EXPECT_EQ(t.ColumnWidth(0), 0);
    EXPECT_EQ(t.ColumnWidth(1), 0);
    t.AddCell(7.0).AddCell("A");
    EXPECT_EQ(t.Title(), "Second");
    EXPECT_EQ(BodyLines(t), (std::vector<std::string>{"V  N", "7  A"}));
}

TEST(ReportTable, TitleBlockAndNoTrailingEmptyLine) {
    ReportTable t("Your vote:");
    t.AddColumn('R', ReportTable::TextColumn).AddColumn('V', ReportTable::RealColumn);
    t.AddCell("Krell").AddCell(12.0);
    EXPECT_EQ(Printed(t), "\n\t\tYour vote:\n\nR       V\nKrell  12\n");
}

TEST(ReportTable, NumbersIgnoreTheUserLocale) {
    const char* saved = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because the string setlocale returns may be overwritten by the next call.
    const std::string keep = saved ? saved : "C";
    // Returns null and changes nothing where this locale is not installed. The test then runs
    // under the current one, and the flag merely words the failure message.
    const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    ReportTable t("L");
    t.AddColumn('V', ReportTable::RealColumn).AddColumn('T', ReportTable::TextColumn);
    // Under a German locale the C functions use a decimal comma. The text 3.75 must still be read
    // up to its last digit, and 0.126 in the text column must become 0.13 with a point.
    t.AddCell(2.5).AddCell(0.126);
    t.AddCell("3.75").AddCell("x");
    // The locale belongs to the whole process, so it goes back before anything is compared and
    // before other tests run.
    std::setlocale(LC_NUMERIC, keep.c_str());
    EXPECT_EQ(BodyLines(t), (std::vector<std::string>{"   V  T   ", "2.50  0.13", "3.75  x   "}))
        << (german ? "under de_DE" : "C locale only");
}

TEST(ReportTable, GzipFormHoldsTheSameBytes) {
    ReportTable t("Krell Groups");
    t.AddColumn('#', ReportTable::IntegerColumn).AddColumn('T', ReportTable::TextColumn);
    t.AddColumn('L', ReportTable::RealColumn).AddColumn(0, ReportTable::TextColumn);
    // A table much longer than 4096 bytes goes through whole.
    for (int i = 0; i < 400; ++i)
        t.AddCell(i).AddCell(std::string(20, 'a' + i % 26)).AddCell(i / 3.0).AddCell("In_Battle");
    // The process id keeps test runs that go on at the same time from sharing a file.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("reporttable_" + std::to_string(::getpid()) + ".gz");
    gzFile out = gzopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(t.PrintGz(out));
    // PrintGz leaves the file open for its caller. Closing writes the buffered rest and the gzip
    // trailer, so the file can be checked only after this succeeds.
    ASSERT_EQ(gzclose(out), Z_OK);

    // The file is whole for the standard tool as well.
    if (std::filesystem::exists("/bin/gzip") || std::filesystem::exists("/usr/bin/gzip")) {
        // gzip -t unpacks without writing and verifies checksum and length. The quotes keep a
        // folder name with blanks in one piece.
        EXPECT_EQ(std::system(("gzip -t '" + path.string() + "'").c_str()), 0);
    }

    gzFile in = gzopen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    std::string back;
    char buffer[4096];
    int n;
    while ((n = gzread(in, buffer, sizeof buffer)) > 0) back.append(buffer, n);
    gzclose(in);
    std::filesystem::remove(path);
    // Each row takes 45 bytes: cells of 3, 20, 6 and 9, three gaps of two and the line feed. 400
    // rows make 18,000 bytes, so the loop above needs several reads.
    EXPECT_GT(back.size(), 4096u);
    EXPECT_EQ(back, Printed(t));
}

TEST(ReportTable, GzipFormWithoutAFile) {
    ReportTable empty("Nothing");
    EXPECT_TRUE(empty.PrintGz(nullptr)) << "an empty table writes nothing, wherever";
    ReportTable t("One");
    t.AddColumn('A', ReportTable::TextColumn).AddCell("x");
    // With a row to write, a null file is a failure, unlike for the empty table above.
    EXPECT_FALSE(t.PrintGz(nullptr));
}

TEST(ReportTable, ANumberListIsOneCellOfPrefixedNumbersInTheirOrder) {
    ReportTable t("Hyperchannels");
    t.AddColumn('F', ReportTable::TextColumn).AddColumn('T', ReportTable::TextColumn);
    // A set delivers its numbers in ascending order, a vector keeps the order given. The prefix
    // stands before the sign, as in #-5.
    t.AddNumberListCell(std::set<int32_t>{8, 3, 5}, "p").AddNumberListCell(std::vector<int32_t>{8, 3, -5}, "#");
    // An empty list still takes its cell. Were it skipped, 12 would land in the first column.
    t.AddNumberListCell(std::set<int32_t>{}, "p").AddNumberListCell(std::vector<int32_t>{12}, "");
    const std::vector<std::string> expected{"F         T        ", "p3,p5,p8  #8,#3,#-5", "          12       "};
    EXPECT_EQ(BodyLines(t), expected);
    EXPECT_EQ(t.ColumnWidth(0), 8);
    // A table without columns takes no list either.
    ReportTable none("Nothing");
    none.AddNumberListCell(std::set<int32_t>{1, 2}, "p");
    EXPECT_FALSE(none.HasRows());
}
