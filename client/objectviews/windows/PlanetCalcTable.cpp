/*
 * Works out how a planet develops over the coming turns and shows it as one table row per turn.
 * The fill routine takes the document's current development, Project steps a copy of the planet's
 * state through the turns while applying the planned changes, and WriteRow turns each step into
 * cells. The plan is a map keyed by turn number: the setters write it and Project reads it, so an
 * edit shows at the next fill. The number of turns travels in the view mode and is kept in the
 * window context.
 */
#include "client/objectviews/windows/PlanetCalcTable.h"

#include <array>

#include "client/document/DocumentPlanetDevelopments.h"
#include "client/document/DocumentScript.h"
#include "client/document/GameParts.h"
#include "client/foundation/ColumnIds.h"
#include "client/foundation/ObjectLock.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/script/TableCatalog.h"
#include "client/tables/TableCells.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/GameFormulas.h"
#include "client/turndata/ShipFormulas.h"
#include "client/widgets/WindowContext.h"

using namespace TABLE_RASTERIZATOR;

namespace {

// The kind is the index into the table. A 0 entry marks a kind without a text, so kind 3 gives an
// empty string, as does a kind outside 0 to 4.
std::u16string KindText(int kind) {
    static const int kTexts[] = {COLUMNID::Capital, COLUMNID::Materials, STRID::PlanetCalcResearch, 0,
                                 STRID::PlanetCalcShips};
    if (kind < 0 || kind > 4 || kTexts[kind] == 0) return {};
    return LoadResString(kTexts[kind]).toStdU16String();
}

void SetFloat(CTableItem& row, const CTableHeader& header, int column, float value) {
    const int index = header.GetCellIndex(column);
    // A negative index means the header has no cell for this column, so the value is dropped.
    if (index < 0) return;
    S_TABLECELL& cell = row.GetCell(index);
    cell.SetFloat(value);
}

}  // namespace

// Capital, colonists and materials each appear twice, once as arrivals and once as stock, under
// different column ids so that WriteRow can fill both.
CTableHeader CPlanetCalcTable::DefaultColumns() {
    // id, group, keeps its width, hidden, alignment (0 left, 1 right, 2 centred), aggregate, width
    static const S_BUILTINCOLUMN kColumns[] = {
        {COLUMNID::Turn, 0, 0, 0, 1, 0, 30},
        {COLUMNID::Production, 0, 1, 0, 2, 0, 80},
        {COLUMNID::Capital, STRID::PlanetCalcArriving, 1, 0, 1, 0, 50},
        {COLUMNID::Colonists, STRID::PlanetCalcArriving, 1, 0, 1, 0, 50},
        {COLUMNID::Materials, STRID::PlanetCalcArriving, 1, 0, 1, 0, 50},
        {COLUMNID::ShipMassPerTurn, STRID::PlanetCalcGrowth, 0, 0, 1, 0, 60},
        {COLUMNID::Population100, STRID::PlanetCalcGrowth, 0, 0, 1, 0, 60},
        {COLUMNID::Size, 0, 0, 0, 1, 0, 60},
        {COLUMNID::Resources, 0, 0, 0, 1, 0, 60},
        {COLUMNID::Population, 0, 0, 0, 1, 0, 60},
        {COLUMNID::Industry, 0, 0, 0, 1, 0, 60},
        {COLUMNID::FreeProduction, 0, 0, 0, 1, 0, 60},
        {COLUMNID::StockColonists, STRID::PlanetCalcStock, 0, 0, 1, 0, 60},
        {COLUMNID::StockCapital, STRID::PlanetCalcStock, 0, 0, 1, 0, 60},
        {COLUMNID::StockMaterials, STRID::PlanetCalcStock, 0, 0, 1, 0, 60},
    };
    return MakeTableColumns(kColumns);
}

void CPlanetCalcTable::InstallDefaultColumns(CTableCatalog& catalog, int32_t tableId) {
    catalog.InstallDefaultHeader(tableId, DefaultColumns());
}

AUTO::CSmartPtr<IBaseViewMode> CPlanetCalcTable::MakeMode(int turns) {
    AUTO::CSmartPtr<IBaseViewMode> mode;
    auto* m = new CPlanetCalcMode;
    m->turns = turns;
    mode.Attach(m);
    return mode;
}

// A null mode or one of another type fails the cast and gives 20 turns, the same default
// RestoreMode starts from.
int CPlanetCalcTable::TurnsOf(const AUTO::CSmartPtr<IBaseViewMode>& mode) {
    if (const auto* m = dynamic_cast<const CPlanetCalcMode*>(mode.Get())) return m->turns;
    return 20;
}

// Each row records the state after that turn's arrivals but before the turn is simulated, and the
// simulated state starts the next row. With element.turn 10 and 3 turns the rows are 10, 11 and
// 12. Zero or negative turns give no rows. The element itself stays unchanged, since the state is
// a copy.
std::vector<CPlanetCalcTable::S_ROW> CPlanetCalcTable::Project(const CPlanetDevElement& element, uint32_t options,
                                                               int turns) {
    std::vector<S_ROW> rows;
    S_PLANETSTATE state = element.planet;
    int running = state.production;
    // A restored mode is taken as it stands; a table of more than the panel's 50 rows is still bounded.
    turns = std::min(turns, 0xFFFF);
    for (int i = 0; i < turns; ++i) {
        S_ROW row;
        row.turn = uint16_t(element.turn + i);
        row.kind = running;
        auto plan = element.m_Changes.find(row.turn);
        if (plan != element.m_Changes.end()) {
            const S_PLANET_TURN_CHANGING& p = plan->second;
            state.capital += p.values[CAPITAL];
            state.materials += p.values[MATERIALS];
            state.colonists += p.values[COLONISTS];
            // A planned production kind holds for the following turns too, until another plan
            // replaces it: a change at turn 12 also shows in 13 and 14. kUnchanged keeps the kind
            // that was running, so a plan may carry arrivals alone.
            if (p.production != kUnchanged) {
                running = p.production;
                state.production = p.production;
            }
            std::array<float, 3> grown{};
            ComputePlanetGrowth(options, state, grown);
            for (int k = 0; k < 3; ++k) row.arriving[k] = p.values[k];
            row.kind = running;
        }
        row.state = state;
        // The first row takes the free production the planet's state already carries; later rows
        // compute it from the simulated population and industry.
        row.points =
            i == 0 ? state.freeProduction : float(FORMULA::Production(options, state.population, state.industry));
        rows.push_back(row);
        // Must follow the push, or the row would show the figures of the turn after. The flag
        // tells the simulation that this is the first turn.
        SimulatePlanetTurn(options, state, i == 0);
    }
    return rows;
}

void CPlanetCalcTable::WriteRow(const S_ROW& r, CTableItem& item, const CTableHeader& header) {
    // The turn number goes into page and slot stays 0, so rows differ by page alone.
    item.page = r.turn;
    item.slot = 0;
    // Figures a turn does not have show as empty cells.
    for (const auto& column : header.m_columns)
        if (column.m_cellIndex >= 0) item.GetCell(column.m_cellIndex).SetText(std::u16string());
    if (int index = header.GetCellIndex(kTurnColumn); index >= 0) item.GetCell(index).SetInt(r.turn);
    if (int index = header.GetCellIndex(kProductionColumn); index >= 0) item.GetCell(index).SetText(KindText(r.kind));
    const std::pair<int, int> arriving[] = {
        {kCapitalInColumn, CAPITAL}, {kColonistsInColumn, COLONISTS}, {kMaterialsInColumn, MATERIALS}};
    // Only amounts above zero are written, so the other arrival cells keep the empty text set
    // above.
    for (const auto& [column, k] : arriving)
        if (r.arriving[k] > 0) SetFloat(item, header, column, r.arriving[k]);
    const S_PLANETSTATE& s = r.state;
    if (s.population - s.industry > 0) SetFloat(item, header, kSpareColumn, s.population - s.industry);
    // Growth is an eighth of the room left: size 1000 and population 600 give 50. A full planet
    // leaves the cell empty.
    if ((s.size - s.population) * 0.125f > 0) SetFloat(item, header, kGrowthColumn, (s.size - s.population) * 0.125f);
    SetFloat(item, header, kSizeColumn, s.size);
    SetFloat(item, header, kResourcesColumn, s.resources);
    SetFloat(item, header, kPopulationColumn, s.population);
    SetFloat(item, header, kIndustryColumn, s.industry);
    SetFloat(item, header, kPointsColumn, r.points);
    SetFloat(item, header, kColonistsColumn, s.colonists);
    SetFloat(item, header, kCapitalColumn, s.capital);
    SetFloat(item, header, kMaterialsColumn, s.materials);
}

FillRoutine CPlanetCalcTable::FillRoutine() {
    return [](CTableFillContext& context, const S_TABLEFILLPARAMS& params, IDescriptionsAccess* descriptions) {
        const CTableHeader header = context.Header();
        auto* document = CDocumentScript::DocumentOf(descriptions);
        if (!document) return;
        CPlanetDevElement element;
        // Without a document or a current development the table stays empty. Without game data the
        // projection still runs, with options 0.
        if (!document->PlanetDevelopments().GetCurrent(element)) return;
        const uint32_t options = params.gameData ? params.gameData->GetOptions() : 0;
        for (const S_ROW& r : Project(element, options, TurnsOf(context.Mode()))) {
            TableRow row;
            row.CreateNew();
            WriteRow(r, *row, header);
            context.AddItem(row);
        }
    };
}

// Indexing the map creates a plan for a turn that has none and leaves the amounts of an existing
// plan alone.
void CPlanetCalcTable::SetKind(CPlanetDevElement& element, const std::vector<uint16_t>& turns, int kind) {
    for (uint16_t t : turns) element.m_Changes[t].production = kind;
}

// Replaces one amount in each given turn rather than adding to it; the plan's kind and its other
// amounts stay.
void CPlanetCalcTable::SetAmount(CPlanetDevElement& element, const std::vector<uint16_t>& turns, EAmount which,
                                 float value) {
    for (uint16_t t : turns) element.m_Changes[t].values[which] = value;
}

// Gives the amount the given turns share. Turns without a plan are skipped, not counted as zero:
// 40, no plan, 40 gives 40, while 40 and 10 give 0. When no turn has a plan the answer is also 0.
float CPlanetCalcTable::InitialAmount(const CPlanetDevElement& element, const std::vector<uint16_t>& turns,
                                      EAmount which) {
    std::optional<float> first;
    for (uint16_t t : turns) {
        auto plan = element.m_Changes.find(t);
        if (plan == element.m_Changes.end()) continue;
        if (!first)
            first = plan->second.values[which];
        else if (*first != plan->second.values[which])
            return 0;
    }
    return first.value_or(0);
}

void CPlanetCalcTable::SaveMode(int turns, S_WINDOWCONTEXT& context) {
    S_PLANETCALCVIEWMODE stored;
    stored.mode = uint16_t(turns);
    StoreViewMode(context, stored);
}

int CPlanetCalcTable::RestoreMode(S_WINDOWCONTEXT& context) {
    S_PLANETCALCVIEWMODE stored;
    // Set before the restore, so 20 stands if the context changes nothing.
    stored.mode = 20;
    RestoreViewMode(context, stored);
    return stored.mode;
}
