#pragma once
// CTeamsTable: the teams of the turn on show as its report states them,
// read-only: the default columns of the table and its fill routine (one row
// per team record of the turn database; none when the turn is not open).
#include "client/tables/TableFill.h"

class CTeamsTable {
public:
    static constexpr int32_t kTableId = 40143;

    static CTableHeader DefaultColumns();
    // Puts the default columns in place when the application holds none for the table.
    static void InstallDefaultColumns(int32_t tableId = kTableId);
    static TABLE_RASTERIZATOR::FillRoutine FillRoutine();
};
