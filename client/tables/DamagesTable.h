#pragma once
// CDamagesTable: the damages that explosions did to planets, as the turn
// report lists them, read-only: the default columns of the table and its fill
// routine (one row per damage record of the turn).
#include "client/tables/TableFill.h"

class CDamagesTable {
public:
    static constexpr int32_t kTableId = 40467;
    static constexpr int kPlanetNumberColumn = 40135;

    static CTableHeader DefaultColumns();
    // Puts the default columns in place when the application holds none for the table.
    static void InstallDefaultColumns(int32_t tableId = kTableId);
    static TABLE_RASTERIZATOR::FillRoutine FillRoutine();
};
