#pragma once
// CBombingsTable: the bombings of planets a turn report lists, read-only: the
// default columns of the table and its fill routine (one row per bombing
// record of the turn). A record's result 1 reads "Wiped", 0 "Damaged".
#include "client/foundation/ViewIds.h"
#include "client/tables/ReportRecordsTable.h"

struct S_BOMBINGSKIND {
    static constexpr int32_t kTableId = VIEWID::Bombings;
    static std::span<const S_BUILTINCOLUMN> Columns();
    static S_STORAGEITERATOR First(CTurnReader& reader);
    static bool Next(CTurnRows& rows, S_STORAGEITERATOR& it, CTableItem& row, const CTableHeader& header);
};

using CBombingsTable = TReportRecordsTable<S_BOMBINGSKIND>;
