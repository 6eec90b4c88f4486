// The read-only report tables over a real turn database: bombings, damages
// by explosions and teams, with their default columns, their rows as the
// report gives them, the two opposite result codings, and a turn without
// such records.
#include <gtest/gtest.h>

#include "client/tables/sections/BombingsTable.h"
#include "client/tables/sections/DamagesTable.h"
#include "client/tables/sections/RoutesTable.h"
#include "client/tables/sections/TeamsTable.h"
#include "client/tables/tests/RoutesTestSupport.h"

using namespace tablestest;

namespace {

// The expected settings of one default column, in the order the lists below give them; aggregate
// is compared with the header's m_displayOption.
struct S_COLUMN {
    int id, keepWidth, hidden, alignment, aggregate, width;
};

// Compares a header with the expected list column by column. A column's place in the list is also
// its expected cell index, so inserting a column in the middle shifts all that follow. No column
// may have a group text.
void ExpectColumns(const CTableHeader& h, const std::vector<S_COLUMN>& expected, const char* table) {
    // Stops this helper when the counts differ, so the loop never indexes past the shorter list;
    // the calling test goes on with its next table.
    ASSERT_EQ(h.m_columns.size(), expected.size()) << table;
    for (size_t i = 0; i < expected.size(); ++i) {
        const S_TABLECELLHEADER& c = h.m_columns[i];
        const S_COLUMN& e = expected[i];
        // Names the table and column in each failure, since the checks below share their lines
        // between all tables.
        SCOPED_TRACE(std::string(table) + " column " + std::to_string(i));
        EXPECT_EQ(c.m_nameId, e.id);
        EXPECT_EQ(c.m_cellIndex, int(i));
        EXPECT_EQ(c.m_keepWidth, e.keepWidth);
        EXPECT_EQ(c.m_hidden, e.hidden);
        EXPECT_EQ(c.m_alignment, e.alignment);
        EXPECT_EQ(c.m_displayOption, e.aggregate);
        EXPECT_EQ(c.m_width, e.width);
        EXPECT_EQ(c.m_groupTextId, 0);
    }
}

TEST(ReportTableColumns, DefaultColumnsOfBombingsDamagesAndTeams) {
    // Column 40135 is hidden here and in the damages table, yet its cell is filled: the activation
    // test below reads the planet's number from it.
    ExpectColumns(CBombingsTable::DefaultColumns(),
                  {{40132, 0, 0, 0, 0, 120},
                   {40133, 0, 0, 0, 0, 120},
                   {40134, 0, 0, 0, 0, 100},
                   {40135, 0, 1, 1, 0, 30},
                   {40048, 0, 0, 1, 1, 90},
                   {40049, 0, 0, 1, 1, 80},
                   {40051, 0, 0, 2, 0, 100},
                   {40053, 0, 0, 1, 0, 60},
                   {40054, 0, 0, 1, 0, 60},
                   {40055, 0, 0, 1, 0, 60},
                   {40023, 0, 0, 1, 0, 60},
                   {40034, 0, 0, 2, 0, 80}},
                  "bombings");
    // Several ids are shared with the bombings but set up differently: 40134 has alignment 2 here
    // and 0 there, and 40048 and 40049 are aggregated there but not here. One list cannot serve
    // both tables.
    ExpectColumns(CDamagesTable::DefaultColumns(),
                  {{40469, 1, 0, 0, 0, 80},
                   {40025, 0, 0, 1, 0, 60},
                   {40052, 0, 0, 1, 0, 60},
                   {40134, 0, 0, 2, 0, 100},
                   {40135, 0, 1, 1, 0, 30},
                   {40047, 0, 0, 1, 0, 60},
                   {40050, 0, 0, 1, 0, 60},
                   {40048, 0, 0, 1, 0, 60},
                   {40049, 0, 0, 1, 0, 60},
                   {40053, 0, 0, 1, 0, 60},
                   {40054, 0, 0, 1, 0, 60},
                   {40055, 0, 0, 1, 0, 60},
                   {40468, 0, 0, 1, 1, 30},
                   {40034, 0, 0, 2, 0, 80}},
                  "damages");
    // The team's columns in the order its row is filled.
    const CTableHeader teams = CTeamsTable::DefaultColumns();
    // For the teams only the ids and their order are checked, not widths, alignment or aggregates.
    std::vector<int> ids;
    for (const auto& c : teams.m_columns) ids.push_back(c.m_nameId);
    EXPECT_EQ(ids, (std::vector<int>{40012, 40007, 40014, 40015, 40016, 40017, 40048, 40049, 40061, 40062}));
}

// Reads filled rows back as text through the columns installed in the catalog, so one string
// comparison covers a whole row, column order included.
class ReportTablesTest : public ReportDocumentTest {
protected:
    // The base set-up comes first, then the default columns go into the catalog; Rows takes its
    // column list from there.
    void SetUp() override {
        ReportDocumentTest::SetUp();
        CBombingsTable::InstallDefaultColumns(catalog);
        CDamagesTable::InstallDefaultColumns(catalog);
        CTeamsTable::InstallDefaultColumns(catalog);
    }
    // Every row's cells of the table's columns, in column order, joined by "|".
    std::vector<QString> Rows(int32_t tableId, const TableDataPtr& data) {
        std::vector<QString> out;
        // Hidden columns are not skipped, so their cells appear in the joined text too.
        const CTableHeader h = catalog.Header(tableId);
        for (const auto& r : data->rows) {
            QStringList cells;
            for (const auto& c : h.m_columns) cells << Cell(tableId, r, c.m_nameId);
            out.push_back(cells.join(QLatin1Char('|')));
        }
        return out;
    }
};

TEST_F(ReportTablesTest, BombingsShowTheReportsRowsWithCapitalisedResults) {
    const TableDataPtr data = Fill(CBombingsTable::kTableId, CBombingsTable::FillRoutine());
    EXPECT_TRUE(data->key == key);
    // Twelve cells for the twelve default columns. In the first row the 5 after Outpost is the
    // hidden column 40135, and the last cell is the result, with a capital here and in lower case
    // in the damages table.
    EXPECT_EQ(Rows(CBombingsTable::kTableId, data),
              (std::vector<QString>{
                  "Zorgons|Krell|Outpost|5|50.00|40.00|Capital|1.50|0.00|0.00|12.50|Damaged",
                  "Krell|Vexa|Rock|6|0.00|0.00|-|0.00|0.00|0.00|3.00|Wiped",
              }));
    // Each row must also carry a storage link that is set, which the texts above would not show.
    for (const auto& r : data->rows) EXPECT_FALSE(static_cast<const S_STORAGELINK&>(*r).IsNone());
}

TEST_F(ReportTablesTest, DamagesShowTheReportsRowsWithLowerCaseResults) {
    const TableDataPtr data = Fill(CDamagesTable::kTableId, CDamagesTable::FillRoutine());
    // The same two planets as in the bombings, Outpost 5 and Rock 6, but with fourteen cells in
    // this table's own order, so the number in the hidden column 40135 is the fifth cell here.
    EXPECT_EQ(Rows(CDamagesTable::kTableId, data),
              (std::vector<QString>{
                  "Krell|5.00|50.00|Outpost|5|100.00|1.00|40.00|30.00|0.00|0.00|0.00|12.00|damaged",
                  "Vexa|1.00|100.00|Rock|6|80.00|1.00|0.00|0.00|0.00|0.00|0.00|0.00|wiped",
              }));
}

TEST_F(ReportTablesTest, TeamsShowOneRowPerTeam) {
    const TableDataPtr data = Fill(CTeamsTable::kTableId, CTeamsTable::FillRoutine());
    // Ten cells per team, matching the order of ids checked in the column test above: a change in
    // the order the row is filled or in the default columns shows up here as shifted values.
    EXPECT_EQ(Rows(CTeamsTable::kTableId, data), (std::vector<QString>{
                                                     "Alpha|2|3.00|2.00|1.50|1.00|3000.00|2500.00|4|20.00",
                                                     "Beta|1|2.00|1.50|1.20|1.10|1000.00|800.00|2|8.00",
                                                 }));
}

TEST_F(ReportTablesTest, ActivatingABombingOrDamageSearchesItsPlanet) {
    for (auto [table, routine] : {std::pair{CBombingsTable::kTableId, CBombingsTable::FillRoutine()},
                                  std::pair{CDamagesTable::kTableId, CDamagesTable::FillRoutine()}}) {
        const TableDataPtr data = Fill(table, routine);
        // Both rows are indexed below, so a short table must end the test here.
        ASSERT_EQ(data->rows.size(), 2u);
        // The rows are handed over in reverse, and the expected text is the number of the one
        // passed first: Rock, 6, and not Outpost, 5, which comes first in the table. Column 40135
        // supplies the number in both tables although it is hidden.
        EXPECT_EQ(CRoutesTable::MapSearchText({data->rows[1], data->rows[0]}, catalog.Header(table), 40135),
                  QStringLiteral("#6"));
    }
}

// A turn whose database holds none of these records, and a turn without a
// database: empty tables, each with the turn's key.
TEST_F(ReportTablesTest, TurnsWithoutRecordsOrDatabaseGiveEmptyTables) {
    // Turn 8 gets a database with nothing imported into it, while turn 9 is never created; 0xFFFF
    // would mean that the creation failed and both turns were the same case.
    ASSERT_NE(registry->Create(u"Zorgons", 8, 0), 0xFFFF);
    for (const S_GAMEKEY& k : {S_GAMEKEY(8, 0, u"Zorgons"), S_GAMEKEY(9, 0, u"Zorgons")}) {
        for (auto [table, routine] : {std::pair{CBombingsTable::kTableId, CBombingsTable::FillRoutine()},
                                      std::pair{CDamagesTable::kTableId, CDamagesTable::FillRoutine()},
                                      std::pair{CTeamsTable::kTableId, CTeamsTable::FillRoutine()}}) {
            const TableDataPtr data = Fill(table, routine, k);
            EXPECT_TRUE(data->rows.empty()) << table << " turn " << k.turn;
            // The key must be set even when there was nothing to read, so that an empty table
            // still tells which turn it belongs to.
            EXPECT_TRUE(data->key == k) << table;
        }
    }
}

TEST_F(ReportTablesTest, ACancelStopsTheFillBeforeTheNextRow) {
    // Set before the fill begins, so the next row is the very first one and the tables stay empty,
    // although the same turn gives two rows each in the tests above.
    abort.Set();
    EXPECT_TRUE(Fill(CBombingsTable::kTableId, CBombingsTable::FillRoutine())->rows.empty());
    EXPECT_TRUE(Fill(CTeamsTable::kTableId, CTeamsTable::FillRoutine())->rows.empty());
}

}  // namespace
