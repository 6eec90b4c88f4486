// Unidentified groups named at one place are stored as one record that
// counts them: a place is one when both of its numbers are equal (-0 and 0
// too), whatever rows lie between, and keeps the numbers of its first row.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "client/turndata/report/ReportParser.h"
#include "client/turndata/report/tests/ReportTestSupport.h"

namespace {

// Checks what an import makes of the rows of the unidentified groups table. Each case puts its
// rows into the sample report, imports the result into a fresh game and compares the stored
// records with the expected ones in order, so no case sees the records of another.
struct S_PLACE {
    float x, y;
    int groups;
};

struct S_CASE {
    const char* name;
    std::vector<const char*> rows;
    std::vector<S_PLACE> stored;
};

// The sample report with its unidentified groups table holding these rows.
std::string WithUnidentifiedRows(const std::vector<const char*>& rows) {
    std::string report = ReadReportFixture();
    const std::string head = "Unidentified Groups\r\n\r\n X       Y\r\n";
    const size_t from = report.find(head);
    // An empty string tells the test that the table's head was not found, so it stops instead of
    // importing a report without the case's rows.
    if (from == std::string::npos) return {};
    const size_t start = from + head.size();
    const size_t end = report.find("\r\n\r\n", start);
    std::string table;
    for (const char* row : rows) table += std::string(" ") + row + "\r\n";
    // The replaced range ends with the last old row's line end; the second line end stays and
    // forms the blank line after the table.
    report.replace(start, end + 2 - start, table);
    return report;
}

TEST(UnidentifiedGroups, PlacesNamedTwiceAreOneRecord) {
    const S_CASE cases[] = {
        {"twice, then another",
         {"150.00  30.00", "150.00  30.00", "170.50  80.25"},
         {{150, 30, 2}, {170.5f, 80.25f, 1}}},
        {"-0 and 0 are one place, stored as first named",
         {"-0.00  5.00", "0.00  5.00", "0.00  -0.00", "0  0"},
         {{-0.f, 5, 2}, {0, -0.f, 2}}},
        {"the numbers swapped are another place", {"1.00  2.00", "2.00  1.00", "1.00  2.00"}, {{1, 2, 2}, {2, 1, 1}}},
        {"a row left out between, and words after the two numbers",
         {"1.00  2.00", "1.00", "1.00  2.00  7"},
         {{1, 2, 2}}},
        {"nearly equal numbers are two places",
         {"1.00  2.00", "1.01  2.00", "1.00  2.01"},
         {{1, 2, 1}, {1.01f, 2, 1}, {1, 2.01f, 1}}},
    };
    for (const S_CASE& c : cases) {
        const std::string report = WithUnidentifiedRows(c.rows);
        ASSERT_FALSE(report.empty());
        CTestGame game;
        ASSERT_TRUE(ImportReport(game.DB(), report)) << c.name;
        const auto points = game.All<RK_UNIDENTIFIED>();
        // The loop below indexes both lists with one counter, so a different count must end the
        // test here.
        ASSERT_EQ(points.size(), c.stored.size()) << c.name;
        for (size_t i = 0; i < points.size(); ++i) {
            const S_UNIDENTIFIEDRECORD& p = points[i].second;
            EXPECT_EQ(p.x, c.stored[i].x) << c.name << " " << i;
            EXPECT_EQ(p.y, c.stored[i].y) << c.name << " " << i;
            // -0 == 0 holds for floats, so the comparisons above accept either zero; only the sign
            // bit shows that the first row's -0.00 was kept.
            EXPECT_EQ(std::signbit(p.x), std::signbit(c.stored[i].x)) << c.name << " " << i;
            EXPECT_EQ(std::signbit(p.y), std::signbit(c.stored[i].y)) << c.name << " " << i;
            EXPECT_EQ(+p.groups, c.stored[i].groups) << c.name << " " << i;
        }
    }
}

}  // namespace
