#pragma once
// CDamagesTable: the damages that explosions did to planets, as the turn
// report lists them, read-only: the default columns of the table and its fill
// routine (one row per damage record of the turn). A record's result 1 reads
// "damaged", anything else "wiped" (the opposite coding of the bombings).
#include "client/foundation/ViewIds.h"
#include "client/tables/ReportRecordsTable.h"

struct S_DAMAGESKIND {
    static constexpr int32_t kTableId = VIEWID::Damages;
    static std::span<const S_BUILTINCOLUMN> Columns();
    static S_STORAGEITERATOR First(CTurnReader& reader);
    static bool Next(CTurnRows& rows, S_STORAGEITERATOR& it, CTableItem& row, const CTableHeader& header);
};

using CDamagesTable = TReportRecordsTable<S_DAMAGESKIND>;
