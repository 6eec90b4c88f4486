#include "client/tables/TeamsTable.h"

#include "client/turndata/readers/TurnReader.h"
#include "client/turndata/readers/TurnRows.h"

std::span<const S_BUILTINCOLUMN> S_TEAMSKIND::Columns() {
    // The team's name, its living races, its four technologies, then what its
    // races hold together. id, group, fixed width, hidden, alignment, aggregate, width
    static const S_BUILTINCOLUMN kColumns[] = {
        {40012, 0, 0, 0, 0, 0, 110}, {40007, 0, 0, 0, 1, 1, 40}, {40014, 0, 0, 0, 1, 0, 55}, {40015, 0, 0, 0, 1, 0, 55},
        {40016, 0, 0, 0, 1, 0, 55},  {40017, 0, 0, 0, 1, 0, 55}, {40048, 0, 0, 0, 1, 1, 80}, {40049, 0, 0, 0, 1, 1, 80},
        {40061, 0, 0, 0, 1, 1, 40},  {40062, 0, 0, 0, 1, 1, 55},
    };
    return kColumns;
}

S_STORAGEITERATOR S_TEAMSKIND::First(CTurnReader& reader) { return reader.GetFirstTeam(); }

bool S_TEAMSKIND::Next(CTurnRows& rows, S_STORAGEITERATOR& it, CTableItem& row, const CTableHeader& header) {
    return rows.GetNextTeamRow(it, row, header);
}
