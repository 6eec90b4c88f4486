/*
 * Builds a table with one row per turn of a single race's history. Follow tells the document which
 * race to track, and the fill routine later asks the document for that race's history and lays
 * each entry out by the table's header. The race thus travels through the document, not through
 * the table's own parameters.
 */
#include "client/objectviews/RacesHistoryTable.h"

#include "client/document/ZELKDoc.h"
#include "client/script/ScriptGlobals.h"
#include "platform/Event.h"

using namespace TABLE_RASTERIZATOR;

CTableHeader CRacesHistoryTable::DefaultColumns() {
    // id, group, fixed width, hidden, alignment, aggregate, width
    static const S_BUILTINCOLUMN kColumns[] = {
        {40187, 0, 0, 0, 1, 0, 45}, {40014, 0, 0, 0, 1, 0, 55}, {40015, 0, 0, 0, 1, 0, 55}, {40016, 0, 0, 0, 1, 0, 55},
        {40017, 0, 0, 0, 1, 0, 55}, {40048, 0, 0, 0, 1, 1, 80}, {40049, 0, 0, 0, 1, 1, 80}, {40061, 0, 0, 0, 1, 1, 45},
        {40034, 0, 0, 0, 0, 0, 60}, {40062, 0, 0, 0, 1, 1, 55}, {40013, 0, 0, 0, 1, 1, 70}, {40384, 0, 0, 0, 1, 1, 70},
    };
    CTableHeader header;
    int position = 0;
    for (const auto& c : kColumns) header.SetColumn(position++, c);
    header.Rebuild();
    return header;
}

void CRacesHistoryTable::InstallDefaultColumns(int32_t tableId) {
    CObjectLock lock(&g_TableHeaders);
    auto& headers = g_TableHeaders.Value();
    // Columns already stored under the id are kept; the defaults go in only where the id is
    // missing or its column list is empty.
    if (headers.find(tableId) == headers.end() || headers[tableId].m_columns.empty())
        headers[tableId] = DefaultColumns();
}

FillRoutine CRacesHistoryTable::FillRoutine() {
    return [](CTableFillContext& context, const S_TABLEFILLPARAMS& params, IDescriptionsAccess* descriptions) {
        const CTableHeader header = CopyTableHeader(context.TableId());
        context.SetGameKey(params);
        // The history comes from the document itself, so any other implementation of the interface
        // yields no rows.
        auto* document = dynamic_cast<CZELKDoc*>(descriptions);
        if (!document) return;
        std::map<int16_t, S_RACEHISTORY> history;
        std::u16string race;
        document->GetRaceHistory(history, race);
        if (race.empty()) return;
        const int lostIndex = header.GetCellIndex(40384);
        for (const auto& [turn, entry] : history) {
            // Tested before each row, so an abort takes effect between two turns.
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

void CRacesHistoryTable::Follow(CZELKDoc& document, const S_MARKEDROWS& marked) {
    // The first marked row decides the race, however many are marked; with none, a default link
    // goes to the document.
    document.SetHistoryRace(marked.key, marked.rows.empty() ? S_STORAGELINK() : marked.rows.front().link);
}
