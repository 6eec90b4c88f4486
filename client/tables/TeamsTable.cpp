#include "client/tables/TeamsTable.h"

#include "client/script/ScriptGlobals.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/turndata/readers/TurnRows.h"

using namespace TABLE_RASTERIZATOR;

CTableHeader CTeamsTable::DefaultColumns() {
    // The team's name, its living races, its four technologies, then what its
    // races hold together. id, group, fixed width, hidden, alignment, aggregate, width
    static const S_BUILTINCOLUMN kColumns[] = {
        {40012, 0, 0, 0, 0, 0, 110}, {40007, 0, 0, 0, 1, 1, 40}, {40014, 0, 0, 0, 1, 0, 55}, {40015, 0, 0, 0, 1, 0, 55},
        {40016, 0, 0, 0, 1, 0, 55},  {40017, 0, 0, 0, 1, 0, 55}, {40048, 0, 0, 0, 1, 1, 80}, {40049, 0, 0, 0, 1, 1, 80},
        {40061, 0, 0, 0, 1, 1, 40},  {40062, 0, 0, 0, 1, 1, 55},
    };
    CTableHeader header;
    int position = 0;
    for (const auto& c : kColumns) header.SetColumn(position++, c);
    header.Rebuild();
    return header;
}

void CTeamsTable::InstallDefaultColumns(int32_t tableId) {
    CObjectLock lock(&g_TableHeaders);
    auto& headers = g_TableHeaders.Value();
    if (headers.find(tableId) == headers.end() || headers[tableId].m_columns.empty())
        headers[tableId] = DefaultColumns();
}

FillRoutine CTeamsTable::FillRoutine() {
    return [](CTableFillContext& context, const S_TABLEFILLPARAMS& params, IDescriptionsAccess*) {
        S_STORAGEITERATOR it;
        FillFromDatabase(
            context, params, [&](CGameDB& db) { it = CTurnReader(db).GetFirstTeam(); },
            [&](CGameDB&, CTurnRows& rows, const CTableHeader& header, CTableItem& row) {
                return rows.GetNextTeamRow(it, row, header);
            });
    };
}
