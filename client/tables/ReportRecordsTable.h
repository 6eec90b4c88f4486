#pragma once
// TReportRecordsTable: a read-only report table that shows one row per record
// of one kind of the turn database (bombings, damages by explosions, teams).
// The tables differ only in what their Kind gives:
//   kTableId                    the table id (and view id) of the table;
//   Columns()                   its default columns (id, group, fixed width,
//                               hidden, alignment, aggregate, width);
//   First(reader)               the iterator at the kind's first record;
//   Next(rows, it, row, header) fills one row and advances, false at the end.
// Stateless; the fill routine runs on the document's worker.
#include <span>

#include "client/script/TableCatalog.h"
#include "client/tables/TableCells.h"
#include "client/tables/TableFill.h"

class CTurnReader;
struct S_STORAGEITERATOR;

namespace REPORTRECORDS {

using FirstRecord = S_STORAGEITERATOR (*)(CTurnReader& reader);
using NextRow = bool (*)(CTurnRows& rows, S_STORAGEITERATOR& it, CTableItem& row, const CTableHeader& header);

// One row per record, from the first record of the kind to the last.
TABLE_RASTERIZATOR::FillRoutine MakeFillRoutine(FirstRecord first, NextRow next);

}  // namespace REPORTRECORDS

template <class Kind>
class TReportRecordsTable {
public:
    static constexpr int32_t kTableId = Kind::kTableId;

    static CTableHeader DefaultColumns() { return MakeTableColumns(Kind::Columns()); }
    static void InstallDefaultColumns(CTableCatalog& catalog, int32_t tableId = kTableId) {
        catalog.InstallDefaultHeader(tableId, DefaultColumns());
    }
    static TABLE_RASTERIZATOR::FillRoutine FillRoutine() {
        return REPORTRECORDS::MakeFillRoutine(&Kind::First, &Kind::Next);
    }
};
