// The table view's filter path - a view pass (CTableViewPass::Run: the rows
// of a refill filtered into the rows the view shows, their totals, the sort)
// with a typical filter set as the view's manual filter: a comparison of two
// columns, a function call and a string match, over 1,000,000 rows - against
// Lua 5.4 at its best over the same data: the loop and the filter written
// inline in Lua. The two sides run alternately, pass after pass, in the same
// process, so that both see the same machine load; the figure that counts is
// the ratio of the median times (Lua / ours), whose goal is 2 or more. Ours
// does all a view does: a new pass made from the view's settings on the same
// refill's rows each time (the user editing the filter, a second view of the
// table), the rows that pass collected in order; Lua only counts them. The
// first pass over a refill, which also copies the cells the filter reads into
// compact columns, is shown apart (first_pass_ms).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/support/BenchSupport.h"
#include "bench/support/FilterAgainstLua.h"
#include "client/tables/TableFill.h"
#include "client/turndata/GameDBRegistry.h"

namespace {

using benchsupport::CFilterAgainstLua;
constexpr int kPairs = 11;

// The rows as a refill hands them to a view.
TableDataPtr Table() {
    TableDataPtr table;
    table.CreateNew();
    table->rows = CFilterAgainstLua::Shared().Rows();
    return table;
}

// One view pass, as the view makes it from its settings; the rows shown.
size_t RunOurs(const TableDataPtr& table, const S_TABLEVIEWDATA& settings, TableViewDataPtr& shown) {
    TABLE_RASTERIZATOR::CTableViewPass pass(WindowId{}, CFilterAgainstLua::kTable, table, settings);
    pass.Run({}, nullptr, nullptr);
    shown = pass.ViewData();
    return shown->visibleRows.size();
}

// One benchmark iteration is kPairs alternated passes of both sides; the
// counters give each side's median pass and Lua's median over ours.
void BM_ViewFilterAgainstLuaAlternated(benchmark::State& state) {
    CFilterAgainstLua& d = CFilterAgainstLua::Shared();
    S_TABLEVIEWDATA settings;
    if (!settings.manualFilter.SetExpression(CFilterAgainstLua::kFilter, CFilterAgainstLua::kTable, true) ||
        !settings.manualFilter.IsCompiled()) {
        state.SkipWithError("the filter did not compile");
        return;
    }
    std::vector<double> ours, lua, first;
    size_t matchedOurs = 0, matchedLua = 0;
    for (auto _ : state) {
        // A new refill's rows: its first pass makes the compact columns.
        const TableDataPtr table = Table();
        TableViewDataPtr shown;
        first.push_back(benchsupport::MillisecondsOf([&] { return RunOurs(table, settings, shown); }, matchedOurs));
        for (int pair = 0; pair < kPairs; ++pair) {
            // The rows the last pass showed are let go before (the view drops
            // them when it takes the new ones).
            shown = TableViewDataPtr();
            ours.push_back(benchsupport::MillisecondsOf([&] { return RunOurs(table, settings, shown); }, matchedOurs));
            lua.push_back(benchsupport::MillisecondsOf([&] { return d.RunLua(); }, matchedLua));
        }
    }
    if (matchedOurs != matchedLua) state.SkipWithError("the two sides disagree on the matching rows");
    const double mo = benchsupport::Median(ours), ml = benchsupport::Median(lua);
    state.counters["ours_ms"] = mo;
    state.counters["lua_ms"] = ml;
    state.counters["first_pass_ms"] = benchsupport::Median(first);
    state.counters["ours_ns_per_row"] = mo * 1e6 / double(CFilterAgainstLua::kRows);
    state.counters["lua_ns_per_row"] = ml * 1e6 / double(CFilterAgainstLua::kRows);
    state.counters["lua_over_ours"] = ml / mo;
    state.counters["matched"] = double(matchedOurs);
    state.counters["load"] = benchsupport::MachineLoad();
}

}  // namespace

BENCHMARK(BM_ViewFilterAgainstLuaAlternated)->Unit(benchmark::kMillisecond)->Iterations(1);
