#include "client/tables/DamagesTable.h"

#include "client/script/ScriptGlobals.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/turndata/readers/TurnRows.h"

using namespace TABLE_RASTERIZATOR;

CTableHeader CDamagesTable::DefaultColumns() {
    // id, group, fixed width, hidden, alignment, aggregate, width
    static const S_BUILTINCOLUMN kColumns[] = {
        {40469, 0, 1, 0, 0, 0, 80}, {40025, 0, 0, 0, 1, 0, 60}, {40052, 0, 0, 0, 1, 0, 60}, {40134, 0, 0, 0, 2, 0, 100},
        {40135, 0, 0, 1, 1, 0, 30}, {40047, 0, 0, 0, 1, 0, 60}, {40050, 0, 0, 0, 1, 0, 60}, {40048, 0, 0, 0, 1, 0, 60},
        {40049, 0, 0, 0, 1, 0, 60}, {40053, 0, 0, 0, 1, 0, 60}, {40054, 0, 0, 0, 1, 0, 60}, {40055, 0, 0, 0, 1, 0, 60},
        {40468, 0, 0, 0, 1, 1, 30}, {40034, 0, 0, 0, 2, 0, 80},
    };
    CTableHeader header;
    int position = 0;
    for (const auto& c : kColumns) header.SetColumn(position++, c);
    header.Rebuild();
    return header;
}

void CDamagesTable::InstallDefaultColumns(int32_t tableId) {
    CObjectLock lock(&g_TableHeaders);
    auto& headers = g_TableHeaders.Value();
    if (headers.find(tableId) == headers.end() || headers[tableId].m_columns.empty())
        headers[tableId] = DefaultColumns();
}

FillRoutine CDamagesTable::FillRoutine() {
    return [](CTableFillContext& context, const S_TABLEFILLPARAMS& params, IDescriptionsAccess*) {
        S_STORAGEITERATOR it;
        FillFromDatabase(
            context, params, [&](CGameDB& db) { it = CTurnReader(db).GetFirstDamage(); },
            [&](CGameDB&, CTurnRows& rows, const CTableHeader& header, CTableItem& row) {
                return rows.GetNextDamageRow(it, row, header);
            });
    };
}
