#include "client/tables/sections/TeamsTable.h"

#include "client/foundation/ColumnIds.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/turndata/readers/TurnRows.h"

std::span<const S_BUILTINCOLUMN> S_TEAMSKIND::Columns() {
    // The team's name, its living races, its four technologies, then what its
    // races hold together. id, group, fixed width, hidden, alignment, aggregate, width
    static const S_BUILTINCOLUMN kColumns[] = {
        {COLUMNID::Name, 0, 0, 0, 0, 0, 110},       {COLUMNID::Num, 0, 0, 0, 1, 1, 40},
        {COLUMNID::DriveTech, 0, 0, 0, 1, 0, 55},   {COLUMNID::WeaponsTech, 0, 0, 0, 1, 0, 55},
        {COLUMNID::ShieldsTech, 0, 0, 0, 1, 0, 55}, {COLUMNID::CargoTech, 0, 0, 0, 1, 0, 55},
        {COLUMNID::Population, 0, 0, 0, 1, 1, 80},  {COLUMNID::Industry, 0, 0, 0, 1, 1, 80},
        {COLUMNID::Planets, 0, 0, 0, 1, 1, 40},     {COLUMNID::Votes, 0, 0, 0, 1, 1, 55},
    };
    return kColumns;
}

S_STORAGEITERATOR S_TEAMSKIND::First(CTurnReader& reader) { return reader.GetFirstTeam(); }

bool S_TEAMSKIND::Next(CTurnRows& rows, S_STORAGEITERATOR& it, CTableItem& row, const CTableHeader& header) {
    return rows.GetNextTeamRow(it, row, header);
}
