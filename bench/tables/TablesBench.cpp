// The refill and view pass of the planets table (1,000 rows) and the own
// groups table (20,000 rows) of a generated turn, all columns. Goal: under
// 10 ms each, target under 20 ms. Each figure carries the machine's load
// (the one-minute average) it was measured under. The groups window refills
// through its own routine, measured apart (BM_GroupsWindowTable, every
// race's groups; BM_GroupsWindowOwnTable, the player's own 20,000), and
// again over the rows a view shows (BM_GroupsWindowOwnRefillOverShownRows).
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "bench/support/BenchSupport.h"
#include "bench/support/ImportedTurn.h"
#include "client/foundation/StringTable.h"
#include "client/objectviews/windows/GroupsTable.h"
#include "client/script/TableCatalog.h"
#include "client/tables/TableFill.h"
#include "client/turndata/DropRecords.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/turndata/readers/TurnRows.h"
#include "client/turndata/report/PostImport.h"
#include "client/turndata/report/ReportParser.h"
#include "platform/Event.h"
#include "testsupport/GeneratedReport.h"

using namespace TABLE_RASTERIZATOR;

namespace {

constexpr int32_t kPlanets = 9801, kGroups = 9802;

// A turn of 1,000 planets and 20,000 own groups, imported once.
benchsupport::CImportedTurn& Turn() {
    static benchsupport::CImportedTurn turn([] {
        benchreport::S_REPORTSHAPE shape = benchreport::ShapeOfScale(2.5);
        shape.ownGroups = 20000;
        return shape;
    }());
    return turn;
}

void SetHeader(CTableCatalog& catalog, int32_t table, std::initializer_list<int> ids) {
    CTableHeader header;
    int i = 0;
    for (int id : ids) header.SetColumn(i++, S_BUILTINCOLUMN{id, 0, 0, 0, 0, 1, 50});
    header.Rebuild();
    catalog.SetHeader(table, header);
}

void PlanetFill(CTableFillContext& ctx, const S_TABLEFILLPARAMS& params, IDescriptionsAccess*) {
    S_STORAGEITERATOR it;
    FillFromDatabase(
        ctx, params, [&](CGameDB& db) { it = CTurnReader(db).GetFirstPlanet(); },
        [&](CGameDB&, CTurnRows& rows, const CTableHeader& header, CTableItem& row) {
            int32_t kind, marker;
            return rows.GetNextPlanetRow(it, row, header, kind, marker);
        });
}

void GroupFill(CTableFillContext& ctx, const S_TABLEFILLPARAMS& params, IDescriptionsAccess*) {
    S_STORAGEITERATOR it;
    FillFromDatabase(
        ctx, params,
        [&](CGameDB& db) {
            DROP::S_DROPRACE own;
            own.raceLink = db.FindRace(db.GetRaceName());
            it = CTurnReader(db).GetFirstGroupOfRace(own);
        },
        [&](CGameDB&, CTurnRows& rows, const CTableHeader& header, CTableItem& row) {
            int32_t state;
            return rows.GetNextGroupRow(it, row, header, state, 12, false);
        });
}

// Which stages one iteration times: the refill, the view pass or both.
enum EStage { ST_BOTH, ST_FILL, ST_VIEW };

void Run(benchmark::State& state, CTableCatalog& catalog, int32_t table, FillRoutine fill, EStage stage = ST_BOTH,
         AUTO::CSmartPtr<IBaseViewMode> mode = {}) {
    CEvent abort = CEvent::ManualReset();
    S_TABLEFILLPARAMS params;
    params.key = Turn().Key();
    params.gameData = Turn().Registry();
    params.abort = &abort;
    S_TABLEVIEWDATA settings;
    settings.firstSortColumn = 1;
    settings.secondSortColumn = 0;
    size_t rows = 0, cells = 0;
    if (stage != ST_BOTH) {
        AUTO::CSmartPtr<CTableFillContext> filled;
        filled.Attach(new CTableFillContext(catalog, table, fill, 1, mode));
        filled->Run(params, nullptr);
        for (auto _ : state) {
            if (stage == ST_FILL) {
                AUTO::CSmartPtr<CTableFillContext> ctx;
                ctx.Attach(new CTableFillContext(catalog, table, fill, 1, mode));
                ctx->Run(params, nullptr);
                rows = ctx->Output()->rows.size();
                cells = rows ? ctx->Output()->rows[0]->m_cells.size() : 0;
            } else {
                CTableViewPass pass(catalog, 1, table, filled->Output(), settings);
                pass.Run(params.gameData, &abort, nullptr);
                rows = pass.ViewData()->visibleRows.size();
                cells = rows ? pass.ViewData()->visibleRows[0]->m_cells.size() : 0;
            }
            benchmark::DoNotOptimize(rows);
        }
        state.counters["rows"] = double(rows);
        state.counters["cells"] = double(cells);
        state.counters["load"] = benchsupport::MachineLoad();
        return;
    }
    for (auto _ : state) {
        AUTO::CSmartPtr<CTableFillContext> ctx;
        ctx.Attach(new CTableFillContext(catalog, table, fill, 1, mode));
        ctx->Run(params, nullptr);
        CTableViewPass pass(catalog, 1, table, ctx->Output(), settings);
        pass.Run(params.gameData, &abort, nullptr);
        rows = pass.ViewData()->visibleRows.size();
        cells = rows ? pass.ViewData()->visibleRows[0]->m_cells.size() : 0;
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(rows);
    state.counters["cells"] = double(cells);
    state.counters["load"] = benchsupport::MachineLoad();
}

void BM_PlanetsTable(benchmark::State& state) {
    CTableCatalog catalog;
    SetHeader(catalog, kPlanets, {40010, 40011, 40045, 40046, 40012, 40047, 40048, 40049, 40050, 40051, 40155});
    Run(state, catalog, kPlanets, PlanetFill);
}
BENCHMARK(BM_PlanetsTable)->Unit(benchmark::kMillisecond);

void SetGroupsHeader(CTableCatalog& catalog) {
    SetHeader(catalog, kGroups, {40007, 40010, 40011, 40012, 40013, 40014, 40018, 40019, 40020, 40022, 40023, 40024,
                                 40025, 40026, 40027, 40028, 40029, 40030, 40031, 40032, 40033, 40034, 40035, 40036});
}

void BM_GroupsTable(benchmark::State& state) {
    CTableCatalog catalog;
    SetGroupsHeader(catalog);
    Run(state, catalog, kGroups, GroupFill);
}
BENCHMARK(BM_GroupsTable)->Unit(benchmark::kMillisecond);

// The two stages of the groups table alone: where the time of a refill goes.
void BM_GroupsTableFillOnly(benchmark::State& state) {
    CTableCatalog catalog;
    SetGroupsHeader(catalog);
    Run(state, catalog, kGroups, GroupFill, ST_FILL);
}
BENCHMARK(BM_GroupsTableFillOnly)->Unit(benchmark::kMillisecond);

void BM_GroupsTableViewPassOnly(benchmark::State& state) {
    CTableCatalog catalog;
    SetGroupsHeader(catalog);
    Run(state, catalog, kGroups, GroupFill, ST_VIEW);
}
BENCHMARK(BM_GroupsTableViewPassOnly)->Unit(benchmark::kMillisecond);

// The groups window's mode showing every group of the player's own race (race filter 1).
AUTO::CSmartPtr<IBaseViewMode> OwnGroupsMode() {
    CGroupsViewMode mode;
    mode.values.filterBySelection = false;
    mode.values.raceFilter = 1;
    return CGroupsTable::MakeMode(mode);
}

// The groups window's own refill as the program runs it (the group masses,
// zones, race filter and colours, the window's default columns), with the
// view pass: every race's groups, not only those of the selected planets.
void BM_GroupsWindowTable(benchmark::State& state) {
    CTableCatalog catalog;
    CGroupsTable::InstallDefaultColumns(catalog, CGroupsTable::kTableId);
    CGroupsViewMode mode;
    mode.values.filterBySelection = false;
    Run(state, catalog, CGroupsTable::kTableId, CGroupsTable::FillRoutine(), ST_BOTH, CGroupsTable::MakeMode(mode));
}
BENCHMARK(BM_GroupsWindowTable)->Unit(benchmark::kMillisecond);

// The same window showing only the player's own groups (race filter 1):
// exactly the 20,000 rows the goal is set for.
void BM_GroupsWindowOwnTable(benchmark::State& state) {
    CTableCatalog catalog;
    CGroupsTable::InstallDefaultColumns(catalog, CGroupsTable::kTableId);
    Run(state, catalog, CGroupsTable::kTableId, CGroupsTable::FillRoutine(), ST_BOTH, OwnGroupsMode());
}
BENCHMARK(BM_GroupsWindowOwnTable)->Unit(benchmark::kMillisecond);

// The same refill while the view still shows the rows of the one before, as
// a refill of an unchanged turn runs in the program: each row made again is
// compared with the row shown and that row taken again. The counter is the
// share of rows taken again.
void BM_GroupsWindowOwnRefillOverShownRows(benchmark::State& state) {
    CTableCatalog catalog;
    CGroupsTable::InstallDefaultColumns(catalog, CGroupsTable::kTableId);
    const AUTO::CSmartPtr<IBaseViewMode> record = OwnGroupsMode();
    CEvent abort = CEvent::ManualReset();
    S_TABLEFILLPARAMS params;
    params.key = Turn().Key();
    params.gameData = Turn().Registry();
    params.abort = &abort;
    auto refill = [&](const TableDataPtr& shown) {
        AUTO::CSmartPtr<CTableFillContext> ctx;
        ctx.Attach(new CTableFillContext(catalog, CGroupsTable::kTableId, CGroupsTable::FillRoutine(), 1, record));
        ctx->SetPreviousRows(shown);
        ctx->Run(params, nullptr);
        return ctx->Output();
    };
    TableDataPtr shown = refill({});
    size_t taken = 0;
    for (auto _ : state) {
        TableDataPtr next = refill(shown);
        taken = 0;
        for (size_t i = 0; i < next->rows.size() && i < shown->rows.size(); ++i)
            taken += next->rows[i].Get() == shown->rows[i].Get() ? 1 : 0;
        shown = next;
    }
    state.counters["rows"] = double(shown->rows.size());
    state.counters["taken again"] = shown->rows.empty() ? 0 : double(taken) / double(shown->rows.size());
    state.counters["load"] = benchsupport::MachineLoad();
}
BENCHMARK(BM_GroupsWindowOwnRefillOverShownRows)->Unit(benchmark::kMillisecond);

}  // namespace
