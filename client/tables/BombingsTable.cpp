/*
 * Supplies the bombings table's column set and its row iteration. First takes a storage iterator
 * from the turn reader, and Next hands that same iterator to the row source, which fills one row
 * against the header and whose bool is passed on unchanged.
 */
#include "client/tables/BombingsTable.h"

#include "client/turndata/readers/TurnReader.h"
#include "client/turndata/readers/TurnRows.h"

std::span<const S_BUILTINCOLUMN> S_BOMBINGSKIND::Columns() {
    // id, group, fixed width, hidden, alignment, aggregate, width
    static const S_BUILTINCOLUMN kColumns[] = {
        {40132, 0, 0, 0, 0, 0, 120}, {40133, 0, 0, 0, 0, 0, 120}, {40134, 0, 0, 0, 0, 0, 100},
        {40135, 0, 0, 1, 1, 0, 30},  {40048, 0, 0, 0, 1, 1, 90},  {40049, 0, 0, 0, 1, 1, 80},
        {40051, 0, 0, 0, 2, 0, 100}, {40053, 0, 0, 0, 1, 0, 60},  {40054, 0, 0, 0, 1, 0, 60},
        {40055, 0, 0, 0, 1, 0, 60},  {40023, 0, 0, 0, 1, 0, 60},  {40034, 0, 0, 0, 2, 0, 80},
    };
    // The span only points at the array, which is static so that it outlives the call.
    return kColumns;
}

S_STORAGEITERATOR S_BOMBINGSKIND::First(CTurnReader& reader) { return reader.GetFirstBombing(); }

bool S_BOMBINGSKIND::Next(CTurnRows& rows, S_STORAGEITERATOR& it, CTableItem& row, const CTableHeader& header) {
    return rows.GetNextBombingRow(it, row, header);
}
