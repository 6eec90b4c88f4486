// A typical table filter - a comparison of two columns, a function call and a
// string match - evaluated over 250,000, 500,000 and 1,000,000 rows by our
// evaluator and, over the same data, by Lua 5.4 at its best: the loop and the
// filter written inline in Lua. The two sides run alternately, pass after
// pass, in the same process, so that both see the same machine load; the
// figure that counts is the ratio of the median times (Lua / ours), whose goal
// is 1.5 or more. Ours is the
// evaluator's own figure: all rows in one call (FilterRows); the row-by-row
// figure (IsTrue once per row) is shown beside it. The table view's filter
// path, with its scope and the rows it keeps, is measured against Lua by
// bench/tables (tables_filter_bench).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "bench/support/BenchSupport.h"
#include "bench/support/FilterAgainstLua.h"
#include "client/script/CompiledExpression.h"
#include "client/script/TableCatalog.h"

// Allocations made while counting is on: the filter's hot path should make none.
namespace {
std::atomic<bool> g_counting{false};
std::atomic<size_t> g_allocations{0};
}  // namespace

void* operator new(size_t size) {
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

using benchsupport::CFilterAgainstLua;
constexpr int kPairs = 11;

// The table's way: all rows in one call.
size_t RunOurs(const S_COMPILEDEXPRESSION& filter, VALUE_STACK& stack, size_t n) {
    const auto& rows = CFilterAgainstLua::Shared().Rows();
    std::vector<uint8_t> pass;
    return filter.FilterRows(stack, rows.data(), n, CFilterAgainstLua::kTable, nullptr, nullptr, pass);
}

// One row at a time, as a script asks.
size_t RunOursRowByRow(const S_COMPILEDEXPRESSION& filter, VALUE_STACK& stack, size_t n) {
    size_t matched = 0;
    const auto& rows = CFilterAgainstLua::Shared().Rows();
    for (size_t i = 0; i < n; ++i)
        matched += filter.IsTrue(stack, rows[i].Get(), CFilterAgainstLua::kTable, nullptr, nullptr);
    return matched;
}

// One benchmark iteration is kPairs alternated passes of both sides; the
// counters give each side's median pass and Lua's median over ours.
void BM_FilterAgainstLuaAlternated(benchmark::State& state) {
    const size_t n = size_t(state.range(0));
    CFilterAgainstLua& d = CFilterAgainstLua::Shared();
    S_COMPILEDEXPRESSION filter;
    if (!filter.SetExpression(&d.Catalog(), CFilterAgainstLua::kFilter, CFilterAgainstLua::kTable, true)) {
        state.SkipWithError("the filter did not compile");
        return;
    }
    VALUE_STACK stack;
    std::vector<double> ours, lua, rowByRow;
    size_t matchedOurs = 0, matchedLua = 0, matchedRowByRow = 0;
    for (auto _ : state) {
        for (int pair = 0; pair < kPairs; ++pair) {
            ours.push_back(benchsupport::MillisecondsOf([&] { return RunOurs(filter, stack, n); }, matchedOurs));
            lua.push_back(benchsupport::MillisecondsOf([&] { return d.RunLua(n); }, matchedLua));
            rowByRow.push_back(
                benchsupport::MillisecondsOf([&] { return RunOursRowByRow(filter, stack, n); }, matchedRowByRow));
        }
    }
    // Allocations of one more pass each way, beyond the table's answer vector.
    std::vector<uint8_t> pass;
    pass.reserve(n);
    g_allocations = 0;
    g_counting = true;
    filter.FilterRows(stack, d.Rows().data(), n, CFilterAgainstLua::kTable, nullptr, nullptr, pass);
    RunOursRowByRow(filter, stack, n);
    g_counting = false;
    state.counters["allocations_per_pass"] = double(g_allocations.load());
    if (matchedOurs != matchedLua || matchedRowByRow != matchedLua)
        state.SkipWithError("the two sides disagree on the matching rows");
    const double mo = benchsupport::Median(ours), ml = benchsupport::Median(lua), mr = benchsupport::Median(rowByRow);
    state.counters["ours_ms"] = mo;
    state.counters["lua_ms"] = ml;
    state.counters["ours_ns_per_row"] = mo * 1e6 / double(n);
    state.counters["lua_ns_per_row"] = ml * 1e6 / double(n);
    state.counters["lua_over_ours"] = ml / mo;
    // For comparison: IsTrue called once per row from outside.
    state.counters["row_by_row_ms"] = mr;
    state.counters["lua_over_row_by_row"] = ml / mr;
    state.counters["matched"] = double(matchedOurs);
    state.counters["load"] = benchsupport::MachineLoad();
    state.SetComplexityN(int64_t(n));
    benchsupport::NoteGrowth("evaluator's batch filter", n, mo);
    if (n == CFilterAgainstLua::kRows)
        benchsupport::NoteGoal("evaluator's batch filter over 1,000,000 rows, Lua / ours", ml / mo, "x", true, 1.5);
}

}  // namespace

BENCHMARK(BM_FilterAgainstLuaAlternated)
    ->Arg(250000)
    ->Arg(500000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
