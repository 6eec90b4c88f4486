/*
 * Supplies the damages table with its default columns and its rows. First takes an iterator from
 * the turn reader, and Next passes it on to CTurnRows with the row to fill.
 */
#include "client/tables/DamagesTable.h"

#include "client/turndata/readers/TurnReader.h"
#include "client/turndata/readers/TurnRows.h"

// The array is static because the returned span only points at it.
std::span<const S_BUILTINCOLUMN> S_DAMAGESKIND::Columns() {
    // id, group, fixed width, hidden, alignment, aggregate, width
    static const S_BUILTINCOLUMN kColumns[] = {
        {40469, 0, 1, 0, 0, 0, 80}, {40025, 0, 0, 0, 1, 0, 60}, {40052, 0, 0, 0, 1, 0, 60}, {40134, 0, 0, 0, 2, 0, 100},
        {40135, 0, 0, 1, 1, 0, 30}, {40047, 0, 0, 0, 1, 0, 60}, {40050, 0, 0, 0, 1, 0, 60}, {40048, 0, 0, 0, 1, 0, 60},
        {40049, 0, 0, 0, 1, 0, 60}, {40053, 0, 0, 0, 1, 0, 60}, {40054, 0, 0, 0, 1, 0, 60}, {40055, 0, 0, 0, 1, 0, 60},
        {40468, 0, 0, 0, 1, 1, 30}, {40034, 0, 0, 0, 2, 0, 80},
    };
    return kColumns;
}

S_STORAGEITERATOR S_DAMAGESKIND::First(CTurnReader& reader) { return reader.GetFirstDamage(); }

// The iterator comes by reference, so its position carries over between calls.
bool S_DAMAGESKIND::Next(CTurnRows& rows, S_STORAGEITERATOR& it, CTableItem& row, const CTableHeader& header) {
    return rows.GetNextDamageRow(it, row, header);
}
