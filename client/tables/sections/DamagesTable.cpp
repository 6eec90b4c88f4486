/*
 * Gives the shared report-records table its damage columns and its walk over the turn's damage
 * records. First supplies the iterator and Next passes it by reference to the row reader, which
 * fills one row per call.
 */
#include "client/tables/sections/DamagesTable.h"

#include "client/foundation/ColumnIds.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/turndata/readers/TurnRows.h"

// The planet number column starts hidden but has to be in the set: activating a row looks up its
// cell for the map search, which stays empty without it.
std::span<const S_BUILTINCOLUMN> S_DAMAGESKIND::Columns() {
    // id, group, fixed width, hidden, alignment, aggregate, width
    static const S_BUILTINCOLUMN kColumns[] = {
        {COLUMNID::Last, 0, 1, 0, 0, 0, 80},
        {COLUMNID::Range, 0, 0, 0, 1, 0, 60},
        {COLUMNID::VotesPercent, 0, 0, 0, 1, 0, 60},
        {COLUMNID::TargetPlanet, 0, 0, 0, 2, 0, 100},
        {COLUMNID::TargetPlanetNumber, 0, 0, 1, 1, 0, 30},
        {COLUMNID::Size, 0, 0, 0, 1, 0, 60},
        {COLUMNID::Resources, 0, 0, 0, 1, 0, 60},
        {COLUMNID::Population, 0, 0, 0, 1, 0, 60},
        {COLUMNID::Industry, 0, 0, 0, 1, 0, 60},
        {COLUMNID::Capital, 0, 0, 0, 1, 0, 60},
        {COLUMNID::Materials, 0, 0, 0, 1, 0, 60},
        {COLUMNID::Colonists, 0, 0, 0, 1, 0, 60},
        {COLUMNID::Value, 0, 0, 0, 1, 1, 30},
        {COLUMNID::Status, 0, 0, 0, 2, 0, 80},
    };
    return kColumns;
}

S_STORAGEITERATOR S_DAMAGESKIND::First(CTurnReader& reader) { return reader.GetFirstDamage(); }

bool S_DAMAGESKIND::Next(CTurnRows& rows, S_STORAGEITERATOR& it, CTableItem& row, const CTableHeader& header) {
    return rows.GetNextDamageRow(it, row, header);
}
