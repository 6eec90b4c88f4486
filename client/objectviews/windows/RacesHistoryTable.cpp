/*
 * Supplies the columns and the fill routine of a table with one row per turn of a race's history.
 * Which race is meant is not a fill parameter: Follow stores it in the document's summaries, and
 * the fill reads it back from there together with the history. A new race therefore shows up when
 * the table is next filled.
 */
#include "client/objectviews/windows/RacesHistoryTable.h"

#include "client/document/DocumentScript.h"
#include "client/document/DocumentSummaries.h"
#include "client/document/GameParts.h"
#include "client/foundation/ColumnIds.h"
#include "client/script/TableCatalog.h"
#include "client/tables/TableCells.h"
#include "platform/Event.h"

using namespace TABLE_RASTERIZATOR;

// Population, for example, has alignment 1, aggregate 1 and width 80. Turn, the four tech levels
// and Status carry aggregate 0.
CTableHeader CRacesHistoryTable::DefaultColumns() {
    // id, group, fixed width, hidden, alignment, aggregate, width
    static const S_BUILTINCOLUMN kColumns[] = {
        {COLUMNID::Turn, 0, 0, 0, 1, 0, 45},        {COLUMNID::DriveTech, 0, 0, 0, 1, 0, 55},
        {COLUMNID::WeaponsTech, 0, 0, 0, 1, 0, 55}, {COLUMNID::ShieldsTech, 0, 0, 0, 1, 0, 55},
        {COLUMNID::CargoTech, 0, 0, 0, 1, 0, 55},   {COLUMNID::Population, 0, 0, 0, 1, 1, 80},
        {COLUMNID::Industry, 0, 0, 0, 1, 1, 80},    {COLUMNID::Planets, 0, 0, 0, 1, 1, 45},
        {COLUMNID::Status, 0, 0, 0, 0, 0, 60},      {COLUMNID::Votes, 0, 0, 0, 1, 1, 55},
        {COLUMNID::Mass, 0, 0, 0, 1, 1, 70},        {COLUMNID::ThisTurn, 0, 0, 0, 1, 1, 70},
    };
    return MakeTableColumns(kColumns);
}

void CRacesHistoryTable::InstallDefaultColumns(CTableCatalog& catalog, int32_t tableId) {
    catalog.InstallDefaultHeader(tableId, DefaultColumns());
}

FillRoutine CRacesHistoryTable::FillRoutine() {
    return [](CTableFillContext& context, const S_TABLEFILLPARAMS& params, IDescriptionsAccess* descriptions) {
        const CTableHeader header = context.Header();
        // Set before the early returns, so a fill that adds no rows has still set its game key.
        context.SetGameKey(params);
        auto* document = CDocumentScript::DocumentOf(descriptions);
        if (!document) return;
        std::map<int16_t, S_RACEHISTORY> history;
        std::u16string race;
        document->Summaries().GetRaceHistory(history, race);
        if (race.empty()) return;
        // Looked up once for all turns; negative when the header in use lacks the column, and then
        // no cell is touched.
        const int lostIndex = header.GetCellIndex(COLUMNID::ThisTurn);
        for (const auto& [turn, entry] : history) {
            // Checked per turn, so a cancelled fill stops between rows.
            if (params.abort && params.abort->IsSet()) return;
            TableRow row;
            row.CreateNew();
            if (!FillRaceHistoryRow(entry, *row, header, turn)) continue;
            // A turn without losses shows nothing there, as every other unchanged figure.
            if (lostIndex >= 0 && entry.race.massLost == 0.0f) row->GetCell(lostIndex).SetText(u"");
            context.AddItem(row);
        }
    };
}

void CRacesHistoryTable::Follow(CGameParts& document, const S_MARKEDROWS& marked) {
    document.Summaries().SetHistoryRace(marked.key, marked.rows.empty() ? S_STORAGELINK() : marked.rows.front().link);
}
