// The table view's own filter path (its view pass filtering the rows of a
// refill into the rows it shows, TABLE_RASTERIZATOR::FilterRows) with a
// typical filter - a comparison of two columns, a function call and a string
// match - over 1,000,000 rows, against Lua 5.4 at its best over the same
// data: the loop and the filter written inline in Lua. The two sides run
// alternately, pass after pass, in the same process, so that both see the
// same machine load; the figure that counts is the ratio of the median times
// (Lua / ours), whose goal is 2 or more. Ours does what a view does: the
// filter set as the view's manual filter, the evaluation scope, the rows that
// pass collected in order; Lua only counts them.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/support/BenchSupport.h"
#include "bench/support/FilterAgainstLua.h"
#include "client/tables/TableFill.h"

namespace {

using benchsupport::CFilterAgainstLua;
constexpr int kPairs = 11;

// The rows as a refill hands them to a view.
S_TABLEDATA& Table() {
    static S_TABLEDATA table = [] {
        S_TABLEDATA t;
        t.rows = CFilterAgainstLua::Shared().Rows();
        return t;
    }();
    return table;
}

// The view pass's filter: the view's manual filter over every row of the refill.
size_t RunOurs(S_TABLEVIEWDATA& view) {
    TABLE_RASTERIZATOR::FilterRows(nullptr, CFilterAgainstLua::kTable, Table(), view, nullptr);
    return view.visibleRows.size();
}

// One benchmark iteration is kPairs alternated passes of both sides; the
// counters give each side's median pass and Lua's median over ours.
void BM_ViewFilterAgainstLuaAlternated(benchmark::State& state) {
    CFilterAgainstLua& d = CFilterAgainstLua::Shared();
    Table();
    S_TABLEVIEWDATA settings;
    if (!settings.manualFilter.SetExpression(CFilterAgainstLua::kFilter, CFilterAgainstLua::kTable, true) ||
        !settings.manualFilter.IsCompiled()) {
        state.SkipWithError("the filter did not compile");
        return;
    }
    std::vector<double> ours, lua;
    size_t matchedOurs = 0, matchedLua = 0;
    for (auto _ : state) {
        for (int pair = 0; pair < kPairs; ++pair) {
            // A pass starts from the view's settings, as the view pass does; the
            // rows the last pass showed are let go before (the view drops them
            // when it takes the new ones).
            S_TABLEVIEWDATA view = settings.CopySettings();
            ours.push_back(benchsupport::MillisecondsOf([&] { return RunOurs(view); }, matchedOurs));
            lua.push_back(benchsupport::MillisecondsOf([&] { return d.RunLua(); }, matchedLua));
        }
    }
    if (matchedOurs != matchedLua) state.SkipWithError("the two sides disagree on the matching rows");
    const double mo = benchsupport::Median(ours), ml = benchsupport::Median(lua);
    state.counters["ours_ms"] = mo;
    state.counters["lua_ms"] = ml;
    state.counters["ours_ns_per_row"] = mo * 1e6 / double(CFilterAgainstLua::kRows);
    state.counters["lua_ns_per_row"] = ml * 1e6 / double(CFilterAgainstLua::kRows);
    state.counters["lua_over_ours"] = ml / mo;
    state.counters["matched"] = double(matchedOurs);
    state.counters["load"] = benchsupport::MachineLoad();
}

}  // namespace

BENCHMARK(BM_ViewFilterAgainstLuaAlternated)->Unit(benchmark::kMillisecond)->Iterations(1);
