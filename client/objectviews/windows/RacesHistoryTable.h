#pragma once
// CRacesHistoryTable: the races history table (view id STRID::RacesHistoryTable) without a
// window: one row per turn of the game for the race the document follows,
// with the changes of its figures since the turn before (an unchanged value
// shows nothing), its relation in that turn and the mass it lost in battles
// there. The rows come from the document's race history; marking races in
// the races table makes the first marked race the one followed (none when
// nothing is marked).
//
// The fill routine runs on the document's worker; Follow on the UI thread.
#include "client/foundation/ColumnIds.h"
#include "client/foundation/StringIds.h"
#include "client/tables/MarkedRows.h"
#include "client/tables/TableFill.h"
#include "client/tables/TableView.h"

class CGameParts;

class CRacesHistoryTable {
public:
    static constexpr int32_t kTableId = STRID::RacesHistoryTable;
    static constexpr int kTurnColumn = COLUMNID::Turn;

    static CTableHeader DefaultColumns();
    static void InstallDefaultColumns(CTableCatalog& catalog, int32_t tableId = kTableId);
    static TABLE_RASTERIZATOR::FillRoutine FillRoutine();
    // The marked races of the races table: the first one is followed, none clears the race.
    static void Follow(CGameParts& document, const S_MARKEDROWS& marked);
};
