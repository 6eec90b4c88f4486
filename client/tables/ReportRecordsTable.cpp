/*
 * Wraps the two functions of a record kind, one that finds the first record and one that fills the
 * next row, into a fill routine for the table rasterizer.
 */
#include "client/tables/ReportRecordsTable.h"

#include "client/script/TableCatalog.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/turndata/readers/TurnRows.h"

using namespace TABLE_RASTERIZATOR;

namespace REPORTRECORDS {

FillRoutine MakeFillRoutine(FirstRecord first, NextRow next) {
    return [first, next](CTableFillContext& context, const S_TABLEFILLPARAMS& params, IDescriptionsAccess*) {
        // The iterator belongs to one run, so every fill starts from first again and shares no
        // position with another.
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
