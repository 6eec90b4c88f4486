// The table view's filter path - a view pass (CTableViewPass::Run: the rows
// of a refill filtered into the rows the view shows, their totals, the sort)
// with a typical filter set as the view's manual filter: a comparison of two
// columns, a function call and a string match, over 250,000, 500,000 and
// 1,000,000 rows - against Lua 5.4 at its best over the same data: the loop
// and the filter written inline in Lua. Ours does all a view does: a new pass
// made from the view's settings each time, the rows that pass collected in
// order; Lua only counts them.
//
// Each iteration is a new refill's rows. Its first pass, which also copies the
// cells the filter reads into compact columns, is timed alone (first_pass_ms,
// the median over the iterations; goal under 100 ms for 1,000,000 rows; the
// process's very first one, at the first size run, which also maps memory
// the process has not used before, is shown as first_pass_cold_ms). Then later passes over the same
// rows (the user editing the filter, a second view of the table) run
// alternately with Lua's loop, so that both see the same machine load: the
// figure that counts is the ratio of the median times (Lua / ours), whose
// goal is 2 or more. The heap returns large blocks to the system as the
// program's does, so that a pass pays for the fresh memory it takes there.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/support/BenchSupport.h"
#include "bench/support/FilterAgainstLua.h"
#include "client/script/TableCatalog.h"
#include "client/tables/TableFill.h"
#include "client/turndata/GameDBRegistry.h"
#include "platform/Memory.h"

namespace {

using benchsupport::CFilterAgainstLua;
constexpr int kPairs = 5;

// The first n rows as a refill hands them to a view.
TableDataPtr Table(size_t n) {
    const auto& rows = CFilterAgainstLua::Shared().Rows();
    TableDataPtr table;
    table.CreateNew();
    table->rows.assign(rows.begin(), rows.begin() + ptrdiff_t(n));
    return table;
}

// One view pass, as the view makes it from its settings; the rows shown.
size_t RunOurs(const TableDataPtr& table, const S_TABLEVIEWDATA& settings, TableViewDataPtr& shown) {
    TABLE_RASTERIZATOR::CTableViewPass pass(CFilterAgainstLua::Shared().Catalog(), SubscriptionId{},
                                            CFilterAgainstLua::kTable, table, settings);
    pass.Run({}, nullptr, nullptr);
    shown = pass.ViewData();
    return shown->visibleRows.size();
}

void BM_ViewFilterAgainstLua(benchmark::State& state) {
    Memory::ReturnLargeBlocks(size_t(4) << 20);  // as the program sets its heap at start
    const size_t n = size_t(state.range(0));
    CFilterAgainstLua& d = CFilterAgainstLua::Shared();
    S_TABLEVIEWDATA settings;
    if (!settings.manualFilter.SetExpression(&d.Catalog(), CFilterAgainstLua::kFilter, CFilterAgainstLua::kTable,
                                             true) ||
        !settings.manualFilter.IsCompiled()) {
        state.SkipWithError("the filter did not compile");
        return;
    }
    static bool cold = true;  // no first pass run yet in this process
    double coldMs = 0;
    std::vector<double> ours, lua, first;
    size_t matchedOurs = 0, matchedLua = 0, matchedFirst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const TableDataPtr table = Table(n);
        state.ResumeTiming();
        TableViewDataPtr shown;
        first.push_back(benchsupport::MillisecondsOf([&] { return RunOurs(table, settings, shown); }, matchedFirst));
        if (cold) coldMs = first.back();
        cold = false;
        for (int pair = 0; pair < kPairs; ++pair) {
            // The rows the last pass showed are let go before (the view drops
            // them when it takes the new ones).
            shown = TableViewDataPtr();
            ours.push_back(benchsupport::MillisecondsOf([&] { return RunOurs(table, settings, shown); }, matchedOurs));
            lua.push_back(benchsupport::MillisecondsOf([&] { return d.RunLua(n); }, matchedLua));
        }
    }
    if (matchedOurs != matchedLua || matchedFirst != matchedLua)
        state.SkipWithError("the two sides disagree on the matching rows");
    const double mo = benchsupport::Median(ours), ml = benchsupport::Median(lua), mf = benchsupport::Median(first);
    state.counters["first_pass_ms"] = mf;
    if (coldMs > 0) state.counters["first_pass_cold_ms"] = coldMs;
    state.counters["ours_ms"] = mo;
    state.counters["lua_ms"] = ml;
    state.counters["ours_ns_per_row"] = mo * 1e6 / double(n);
    state.counters["lua_ns_per_row"] = ml * 1e6 / double(n);
    state.counters["lua_over_ours"] = ml / mo;
    state.counters["matched"] = double(matchedOurs);
    state.counters["load"] = benchsupport::MachineLoad();
    state.SetComplexityN(int64_t(n));
    benchsupport::NoteGrowth("table view's first filter pass", n, mf);
    benchsupport::NoteGrowth("table view's later filter passes", n, mo);
    if (n == CFilterAgainstLua::kRows) {
        benchsupport::NoteGoal("table view's first filter pass over 1,000,000 rows", mf, "ms", false, 100);
        benchsupport::NoteGoal("table view's later filter passes, Lua / ours", ml / mo, "x", true, 2);
    }
}

}  // namespace

BENCHMARK(BM_ViewFilterAgainstLua)
    ->Arg(250000)
    ->Arg(500000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
