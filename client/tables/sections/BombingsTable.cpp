/*
 * Tells the shared report-records table how to show bombings: which columns it starts with, where
 * the turn's records begin and how to step through them. First supplies the iterator that Next
 * then takes by reference, so a walk has to begin with First.
 */
#include "client/tables/sections/BombingsTable.h"

#include "client/foundation/ColumnIds.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/turndata/readers/TurnRows.h"

std::span<const S_BUILTINCOLUMN> S_BOMBINGSKIND::Columns() {
    // id, group, fixed width, hidden, alignment, aggregate, width
    static const S_BUILTINCOLUMN kColumns[] = {
        {COLUMNID::Attacker, 0, 0, 0, 0, 0, 120},     {COLUMNID::Owner, 0, 0, 0, 0, 0, 120},
        {COLUMNID::TargetPlanet, 0, 0, 0, 0, 0, 100}, {COLUMNID::TargetPlanetNumber, 0, 0, 1, 1, 0, 30},
        {COLUMNID::Population, 0, 0, 0, 1, 1, 90},    {COLUMNID::Industry, 0, 0, 0, 1, 1, 80},
        {COLUMNID::Production, 0, 0, 0, 2, 0, 100},   {COLUMNID::Capital, 0, 0, 0, 1, 0, 60},
        {COLUMNID::Materials, 0, 0, 0, 1, 0, 60},     {COLUMNID::Colonists, 0, 0, 0, 1, 0, 60},
        {COLUMNID::Attack, 0, 0, 0, 1, 0, 60},        {COLUMNID::Status, 0, 0, 0, 2, 0, 80},
    };
    // The span points into the static array, so it stays valid after the return.
    return kColumns;
}

S_STORAGEITERATOR S_BOMBINGSKIND::First(CTurnReader& reader) { return reader.GetFirstBombing(); }

bool S_BOMBINGSKIND::Next(CTurnRows& rows, S_STORAGEITERATOR& it, CTableItem& row, const CTableHeader& header) {
    return rows.GetNextBombingRow(it, row, header);
}
