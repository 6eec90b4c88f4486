// A typical table filter - a comparison of two columns, a function call and a
// string match - evaluated over 1,000,000 rows by our evaluator and, over the
// same data, by Lua 5.4 at its best: the loop and the filter written inline in
// Lua. The two sides run alternately, pass after pass, in the same process, so
// that both see the same machine load; the figure that counts is the ratio of
// the median times (Lua / ours), whose goal is 2 or more. Ours is the
// evaluator's own figure: all rows in one call (FilterRows); the row-by-row
// figure (IsTrue once per row) is shown beside it. The table view's filter
// path, with its scope and the rows it keeps, is measured against Lua by
// bench/tables (tables_filter_bench).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <lua.hpp>
#include <new>
#include <string>
#include <vector>

#include "client/foundation/SmartPtr.h"
#include "client/foundation/StringTable.h"
#include "client/script/CompiledExpression.h"
#include "client/script/ScriptGlobals.h"
#include "client/script/TableItem.h"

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

constexpr int32_t kTable = 40149;
constexpr size_t kRows = 1000000;
constexpr int kPairs = 11;
const char16_t* const kFilter = u"{Mass}>{Speed} && len({Name})>3 && {Owner}==\"Zorg\"";
// Lua's best form: the whole loop runs inside Lua, rows are tables with
// string keys (interned), the filter is inline.
const char* const kLuaLoop =
    "return function(rows)\n"
    "  local n = 0\n"
    "  for i = 1, #rows do\n"
    "    local r = rows[i]\n"
    "    if r.mass > r.speed and #r.name > 3 and r.owner == 'Zorg' then n = n + 1 end\n"
    "  end\n"
    "  return n\n"
    "end";

const char* const kNames[] = {"Io", "Mars", "Betelgeuse", "Xi", "Antares", "Sol", "Proxima Centauri", "Vega"};
const char* const kOwners[] = {"Zorg", "Vox", "Zorgons", "Ulm", "Zorg"};

float MassOf(size_t i) { return float((i * 37) % 1000) / 10.0f; }
float SpeedOf(size_t i) { return float((i * 91) % 1000) / 10.0f; }

struct Data {
    std::vector<AUTO::CSmartPtr<CTableItem>> rows;
    lua_State* L = nullptr;
    int luaRows = LUA_NOREF;
    int luaLoop = LUA_NOREF;

    Data() {
        CStringTable::Set(50001, QStringLiteral("Mass"));
        CStringTable::Set(50002, QStringLiteral("Speed"));
        CStringTable::Set(50003, QStringLiteral("Name"));
        CStringTable::Set(50004, QStringLiteral("Owner"));
        CTableHeader header;
        for (int i = 0; i < 4; ++i) header.SetColumn(i, S_BUILTINCOLUMN{50001 + i, 0, 0, 0, 0, 0, 50});
        {
            CObjectLock lock(&g_TableHeaders);
            g_TableHeaders.Value()[kTable] = header;
        }
        rows.reserve(kRows);
        L = luaL_newstate();
        luaL_openlibs(L);
        lua_createtable(L, int(kRows), 0);
        for (size_t i = 0; i < kRows; ++i) {
            const char* name = kNames[i % 8];
            const char* owner = kOwners[i % 5];
            AUTO::CSmartPtr<CTableItem> row;
            row.CreateNew();
            row->GetCell(0).SetFloat(MassOf(i));
            row->GetCell(1).SetFloat(SpeedOf(i));
            row->GetCell(2).SetText(std::u16string(name, name + std::char_traits<char>::length(name)));
            row->GetCell(3).SetText(std::u16string(owner, owner + std::char_traits<char>::length(owner)));
            // A view shows its rows before it filters them: the texts are formatted.
            for (auto& c : row->m_cells) c.UpdateText();
            rows.push_back(row);

            lua_createtable(L, 0, 4);
            lua_pushnumber(L, MassOf(i));
            lua_setfield(L, -2, "mass");
            lua_pushnumber(L, SpeedOf(i));
            lua_setfield(L, -2, "speed");
            lua_pushstring(L, name);
            lua_setfield(L, -2, "name");
            lua_pushstring(L, owner);
            lua_setfield(L, -2, "owner");
            lua_rawseti(L, -2, lua_Integer(i + 1));
        }
        luaRows = luaL_ref(L, LUA_REGISTRYINDEX);
        if (luaL_dostring(L, kLuaLoop) != LUA_OK) std::fprintf(stderr, "lua: %s\n", lua_tostring(L, -1));
        luaLoop = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    ~Data() { lua_close(L); }

    // The table's way: all rows in one call.
    size_t RunOurs(const S_COMPILEDEXPRESSION& filter, VALUE_STACK& stack) const {
        std::vector<uint8_t> pass;
        return filter.FilterRows(stack, rows.data(), rows.size(), kTable, nullptr, nullptr, pass);
    }

    // One row at a time, as a script asks.
    size_t RunOursRowByRow(const S_COMPILEDEXPRESSION& filter, VALUE_STACK& stack) const {
        size_t matched = 0;
        for (const auto& row : rows) matched += filter.IsTrue(stack, row.Get(), kTable, nullptr, nullptr);
        return matched;
    }

    size_t RunLua() const {
        lua_rawgeti(L, LUA_REGISTRYINDEX, luaLoop);
        lua_rawgeti(L, LUA_REGISTRYINDEX, luaRows);
        lua_call(L, 1, 1);
        size_t matched = size_t(lua_tointeger(L, -1));
        lua_pop(L, 1);
        return matched;
    }
};

Data& Shared() {
    static Data data;
    return data;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

template <typename F>
double MillisecondsOf(F&& f, size_t& result) {
    const auto start = std::chrono::steady_clock::now();
    result = f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// One benchmark iteration is kPairs alternated passes of both sides; the
// counters give each side's median pass and Lua's median over ours.
void BM_FilterAgainstLuaAlternated(benchmark::State& state) {
    Data& d = Shared();
    S_COMPILEDEXPRESSION filter;
    if (!filter.SetExpression(kFilter, kTable, true)) {
        state.SkipWithError("the filter did not compile");
        return;
    }
    VALUE_STACK stack;
    std::vector<double> ours, lua, rowByRow;
    size_t matchedOurs = 0, matchedLua = 0, matchedRowByRow = 0;
    for (auto _ : state) {
        for (int pair = 0; pair < kPairs; ++pair) {
            ours.push_back(MillisecondsOf([&] { return d.RunOurs(filter, stack); }, matchedOurs));
            lua.push_back(MillisecondsOf([&] { return d.RunLua(); }, matchedLua));
            rowByRow.push_back(MillisecondsOf([&] { return d.RunOursRowByRow(filter, stack); }, matchedRowByRow));
        }
    }
    // Allocations of one more pass each way, beyond the table's answer vector.
    std::vector<uint8_t> pass;
    pass.reserve(kRows);
    g_allocations = 0;
    g_counting = true;
    filter.FilterRows(stack, d.rows.data(), d.rows.size(), kTable, nullptr, nullptr, pass);
    d.RunOursRowByRow(filter, stack);
    g_counting = false;
    state.counters["allocations_per_pass"] = double(g_allocations.load());
    if (matchedOurs != matchedLua || matchedRowByRow != matchedLua)
        state.SkipWithError("the two sides disagree on the matching rows");
    const double mo = Median(ours), ml = Median(lua), mr = Median(rowByRow);
    state.counters["ours_ms"] = mo;
    state.counters["lua_ms"] = ml;
    state.counters["ours_ns_per_row"] = mo * 1e6 / double(kRows);
    state.counters["lua_ns_per_row"] = ml * 1e6 / double(kRows);
    state.counters["lua_over_ours"] = ml / mo;
    // For comparison: IsTrue called once per row from outside.
    state.counters["row_by_row_ms"] = mr;
    state.counters["lua_over_row_by_row"] = ml / mr;
    state.counters["matched"] = double(matchedOurs);
}

}  // namespace

BENCHMARK(BM_FilterAgainstLuaAlternated)->Unit(benchmark::kMillisecond)->Iterations(1);
