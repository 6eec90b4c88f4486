// A group's figures in the cells of a table row.
#include <gtest/gtest.h>

#include "client/script/TableHeader.h"
#include "client/script/TableItem.h"
#include "client/turndata/GameFormulas.h"

namespace {

TEST(GroupRowCells, EachFigureGoesToItsColumnAndMissingColumnsAreAppended) {
    CTableHeader header;
    // Only three of the group's columns, in an order of their own.
    const int ids[] = {40012, 40007, 40027};
    for (int i = 0; i < 3; ++i) header.SetColumn(i, S_BUILTINCOLUMN{ids[i], 0, 0, 0, 0, 0, 50});
    header.Rebuild();

    DROP::S_DROPGROUP g;
    g.owner.raceName = u"Alpha";
    g.shipTypeName = u"Cruiser";
    g.group.ships = 3;
    for (int i = 0; i < 4; ++i) g.group.tech[i] = 2;
    g.group.load = 4;
    g.shipType.drive = 10;
    g.shipType.armament = 2;
    g.shipType.weapons = 2;
    g.shipType.cargo = 5;  // empty mass 10 + 3 + 5 = 18, load mass 2
    CTableItem row;
    FillGroupRowCells(g, row, header);
    ASSERT_GE(row.m_cells.size(), 3u);
    EXPECT_EQ(row.m_cells[0].m_text, u"Cruiser");
    EXPECT_EQ(row.m_cells[1].m_int, 3);
    EXPECT_FLOAT_EQ(row.m_cells[2].m_float, 20.0f * 10 * 2 / 20);
    // The other columns went to new cells at the end, in the order they are written.
    ASSERT_EQ(row.m_cells.size(), 3u + 12u);
    EXPECT_EQ(row.m_cells[3].m_text, u"Alpha");                        // 40010
    EXPECT_FLOAT_EQ(row.m_cells[4].m_float, 3 * 20.0f);                // 40013
    EXPECT_FLOAT_EQ(row.m_cells[9].m_float, 3 * 2 * (5 + 1.25f));      // 40018 hold capacity
    EXPECT_FLOAT_EQ(row.m_cells[10].m_float, 12);                      // 40020
    EXPECT_EQ(row.m_cells[11].m_int, 6);                               // 40022 guns
    EXPECT_FLOAT_EQ(row.m_cells[12].m_float, 4);                       // 40023
    EXPECT_FLOAT_EQ(row.m_cells[14].m_float, 2 * 4 * (1 + 0.1f * 2));  // 40036
    // A row that already has cells of its own keeps them before the group's.
    CTableItem simulatorRow;
    for (int i = 0; i < 5; ++i) simulatorRow.GetCell(i).SetInt(100 + i);
    FillGroupRowCells(g, simulatorRow, header);
    EXPECT_EQ(simulatorRow.m_cells[3].m_int, 103);
    EXPECT_EQ(simulatorRow.m_cells[5].m_text, u"Alpha");

    CTableItem empty;
    FillGroupRowCells(DROP::S_DROPGROUP(), empty, header);
    for (const S_TABLECELL& c : empty.m_cells) EXPECT_TRUE(std::isfinite(c.m_float));
}

}  // namespace
