#pragma once
// CGroupsInBattleTable: what the table of one battle's groups (table id
// STRID::GroupsInBattleTable, a pane of the battle viewer) does without a window: its default
// columns, its mode (figures per group or per ship, other races coloured)
// with the battle it shows, the fill routine and the mode's stored form.
// The battle travels inside the mode record, which is never changed in place,
// so a fill on the document's worker never sees it change.
#include <map>
#include <string>

#include "client/foundation/ColumnIds.h"
#include "client/foundation/StringIds.h"
#include "client/tables/TableFill.h"

struct S_WINDOWCONTEXT;

struct CGroupsInBattleMode : public IBaseViewMode {
    bool colorOtherRaces = false;
    bool groupTotals = true;
    // The battle shown (page -1: none) and the turn it belongs to; not stored.
    S_GAMEKEY battleKey;
    S_STORAGELINK battle;
};

class CGroupsInBattleTable {
public:
    static constexpr int32_t kTableId = STRID::GroupsInBattleTable;
    static constexpr int kRaceColumn = COLUMNID::Race, kShipsColumn = COLUMNID::Num,
                         kShipsLeftColumn = COLUMNID::SurvivingShare, kTypeColumn = COLUMNID::Name,
                         kMassColumn = COLUMNID::Mass, kStateColumn = COLUMNID::Status;
    static constexpr char kModeEntry[] = "GroupsInBattleViewMode";

    static CTableHeader DefaultColumns();
    static void InstallDefaultColumns(CTableCatalog& catalog, int32_t tableId);
    static AUTO::CSmartPtr<IBaseViewMode> MakeMode(const CGroupsInBattleMode& mode);
    static CGroupsInBattleMode ModeOf(const AUTO::CSmartPtr<IBaseViewMode>& mode);

    static TABLE_RASTERIZATOR::FillRoutine FillRoutine();

    // "%d,%d" of the two flags; restoring needs both numbers, else the defaults stay.
    static void SaveMode(const CGroupsInBattleMode& mode, S_WINDOWCONTEXT& context);
    static void RestoreMode(S_WINDOWCONTEXT& context, CGroupsInBattleMode& mode);
};
