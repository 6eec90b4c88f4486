/*
 * Supplies the columns, the fill routine and the mode handling for the table of one battle's
 * groups. A fill takes the battle from the mode record, finds that turn's database, and under its
 * lock walks the battle's groups, adding a row for each. The same record says whether figures
 * cover whole groups and whether other races get a colour. Only those two flags are written to and
 * read from a window context.
 */
#include "client/objectviews/windows/GroupsInBattleTable.h"

#include "client/foundation/ColumnIds.h"
#include "client/foundation/ObjectLock.h"
#include "client/objectviews/windows/GroupColumns.h"
#include "client/script/TableCatalog.h"
#include "client/tables/TableCells.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/turndata/readers/TurnRows.h"
#include "client/widgets/WindowContext.h"
#include "platform/Event.h"

using namespace TABLE_RASTERIZATOR;

CTableHeader CGroupsInBattleTable::DefaultColumns() {
    // id, group, keeps its width, hidden, alignment (0 left, 1 right, 2 centred), aggregate, width
    static const S_BUILTINCOLUMN kLead[] = {
        {COLUMNID::Race, 0, 1, 0, 0, 0, 60},
        {COLUMNID::Num, 0, 0, 0, 1, 1, 50},
        {COLUMNID::SurvivingShare, 0, 0, 0, 1, 1, 50},
        {COLUMNID::Name, 0, 1, 0, 0, 0, 120},
    };
    static const S_BUILTINCOLUMN kPlace[] = {
        {COLUMNID::Planet, 0, 0, 1, 2, 0, 90},
        {COLUMNID::PlanetNumber, 0, 0, 1, 1, 0, 30},
    };
    static const S_BUILTINCOLUMN kSpeeds[] = {
        {COLUMNID::SpeedEmpty, COLUMNID::Speed, 0, 1, 1, 0, 60},
        {COLUMNID::Speed, COLUMNID::Speed, 0, 1, 1, 0, 60},
        {COLUMNID::SpeedFull, COLUMNID::Speed, 0, 1, 1, 0, 60},
    };
    // The order of the runs is the default order of the columns.
    return MakeTableColumns(
        JoinColumns({kLead, kGroupShipColumns, kPlace, kGroupCombatColumns, kSpeeds, kGroupClosingColumns}));
}

void CGroupsInBattleTable::InstallDefaultColumns(CTableCatalog& catalog, int32_t tableId) {
    catalog.InstallDefaultHeader(tableId, DefaultColumns());
}

AUTO::CSmartPtr<IBaseViewMode> CGroupsInBattleTable::MakeMode(const CGroupsInBattleMode& values) {
    return MakeModeRecord(values);
}

CGroupsInBattleMode CGroupsInBattleTable::ModeOf(const AUTO::CSmartPtr<IBaseViewMode>& mode) {
    return ModeOfRecord<CGroupsInBattleMode>(mode);
}

FillRoutine CGroupsInBattleTable::FillRoutine() {
    return [](CTableFillContext& context, const S_TABLEFILLPARAMS& params, IDescriptionsAccess*) {
        const CTableHeader header = context.Header();
        const CGroupsInBattleMode mode = ModeOf(context.Mode());
        // The table shows its battle's turn, not the document's current one.
        context.Output()->key = mode.battleKey;
        context.Output()->link = mode.battle;
        if (mode.battle.page == -1 || !params.gameData) return;
        AUTO::CSmartPtr<CGameDB> db = params.gameData->Find(mode.battleKey);
        if (!db) return;
        // A copy, because the lookup below uses emplace, which adds a race that has no colour yet.
        std::map<std::u16string, uint32_t> colours = params.raceColors;
        // Held until the routine returns, so it covers the whole walk through the groups.
        CObjectLock<CGameDB> lock(db.Get());
        S_STORAGEITERATOR it = CTurnReader(*db).GetFirstGroupInBattle(mode.battle);
        if (it.page == -1) return;
        CTurnRows rows(*db);
        CTurnRows::CBatch batch(rows);
        const int raceIndex = header.GetCellIndex(kRaceColumn);
        for (;;) {
            // Checked before each row, so a cancelled fill stops early; rows already added stay in
            // the output.
            if (params.abort && params.abort->IsSet()) return;
            TableRow row;
            row.CreateNew();
            // Answers false when there is no further row, which is the normal end of the loop.
            if (!rows.GetNextGroupInBattleRow(it, *row, header, mode.groupTotals)) return;
            for (uint32_t& v : row->values) v = 0;
            row->flag = 0;
            // The owner is read from the row's own race cell, so without that column in the header
            // no row is coloured.
            if (mode.colorOtherRaces && raceIndex >= 0 && size_t(raceIndex) < row->m_cells.size()) {
                S_TABLECELL& cell = row->m_cells[size_t(raceIndex)];
                cell.UpdateText();
                // Races other than the one whose turn this is get their colour in values[0]; a
                // race missing from the map gets 0. The flag is 1 only for these rows.
                if (cell.m_text != mode.battleKey.raceName) {
                    row->values[0] = colours.emplace(cell.m_text, 0).first->second;
                    row->flag = 1;
                }
            }
            context.AddItem(row);
        }
    };
}

void CGroupsInBattleTable::SaveMode(const CGroupsInBattleMode& mode, S_WINDOWCONTEXT& context) {
    S_GROUPSINBATTLEVIEWMODE stored;
    // The positions in flags must match those RestoreMode reads.
    stored.flags[0] = mode.colorOtherRaces;
    stored.flags[1] = mode.groupTotals;
    StoreViewMode(context, stored);
}

void CGroupsInBattleTable::RestoreMode(S_WINDOWCONTEXT& context, CGroupsInBattleMode& mode) {
    S_GROUPSINBATTLEVIEWMODE stored;
    // The defaults go in first, so they hold when nothing usable is stored. The battle and its key
    // in mode are left as they were.
    stored.flags[0] = false;
    stored.flags[1] = true;
    RestoreViewMode(context, stored);
    mode.colorOtherRaces = stored.flags[0];
    mode.groupTotals = stored.flags[1];
}
