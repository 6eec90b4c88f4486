#pragma once
// CBombingsTable: the bombings of planets a turn report lists, read-only: the
// default columns of the table and its fill routine (one row per bombing
// record of the turn). Activating rows shows the first row's planet on the
// star map (CRoutesTable::MapSearchText with the planet number column).
#include "client/tables/TableFill.h"

class CBombingsTable {
public:
    static constexpr int32_t kTableId = 40127;
    static constexpr int kPlanetNumberColumn = 40135;

    static CTableHeader DefaultColumns();
    // Puts the default columns in place when the application holds none for the table.
    static void InstallDefaultColumns(int32_t tableId = kTableId);
    static TABLE_RASTERIZATOR::FillRoutine FillRoutine();
};
