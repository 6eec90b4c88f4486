#pragma once
// CTeamsTable: the teams of the turn on show as its report states them,
// read-only: the default columns of the table and its fill routine (one row
// per team record of the turn database; none when the turn is not open).
#include "client/foundation/ViewIds.h"
#include "client/tables/ReportRecordsTable.h"

struct S_TEAMSKIND {
    static constexpr int32_t kTableId = VIEWID::Teams;
    static std::span<const S_BUILTINCOLUMN> Columns();
    static S_STORAGEITERATOR First(CTurnReader& reader);
    static bool Next(CTurnRows& rows, S_STORAGEITERATOR& it, CTableItem& row, const CTableHeader& header);
};

using CTeamsTable = TReportRecordsTable<S_TEAMSKIND>;
