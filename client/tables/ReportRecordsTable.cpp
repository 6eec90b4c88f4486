#include "client/tables/ReportRecordsTable.h"

#include "client/script/ScriptGlobals.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/turndata/readers/TurnRows.h"

using namespace TABLE_RASTERIZATOR;

namespace REPORTRECORDS {

CTableHeader MakeColumns(std::span<const S_BUILTINCOLUMN> columns) {
    CTableHeader header;
    int position = 0;
    for (const S_BUILTINCOLUMN& c : columns) header.SetColumn(position++, c);
    header.Rebuild();
    return header;
}

void InstallColumns(int32_t tableId, const CTableHeader& columns) {
    CObjectLock lock(&g_TableHeaders);
    auto& headers = g_TableHeaders.Value();
    auto it = headers.find(tableId);
    if (it == headers.end() || it->second.m_columns.empty()) headers[tableId] = columns;
}

FillRoutine MakeFillRoutine(FirstRecord first, NextRow next) {
    return [first, next](CTableFillContext& context, const S_TABLEFILLPARAMS& params, IDescriptionsAccess*) {
        S_STORAGEITERATOR it;
        FillFromDatabase(
            context, params,
            [&](CGameDB& db) {
                CTurnReader reader(db);
                it = first(reader);
            },
            [&](CGameDB&, CTurnRows& rows, const CTableHeader& header, CTableItem& row) {
                return next(rows, it, row, header);
            });
    };
}

}  // namespace REPORTRECORDS
