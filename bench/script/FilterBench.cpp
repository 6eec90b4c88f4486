// A typical table filter - a comparison of two columns, a function call and a
// string match - evaluated over 1,000,000 rows by our evaluator and, over the
// same data, by the same expression in Lua 5.4. Each reports time_per_row; the
// evaluator's goal is to be at least as fast as Lua per row.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <lua.hpp>
#include <string>
#include <vector>

#include "client/foundation/SmartPtr.h"
#include "client/foundation/StringTable.h"
#include "client/script/CompiledExpression.h"
#include "client/script/ScriptGlobals.h"
#include "client/script/TableItem.h"

namespace {

constexpr int32_t kTable = 40149;
constexpr size_t kRows = 1000000;
const char16_t* const kFilter = u"{Mass}>{Speed} && len({Name})>3 && {Owner}==\"Zorg\"";
const char* const kLuaFilter = "return function(r) return r.mass > r.speed and #r.name > 3 and r.owner == 'Zorg' end";

const char* const kNames[] = {"Io", "Mars", "Betelgeuse", "Xi", "Antares", "Sol", "Proxima Centauri", "Vega"};
const char* const kOwners[] = {"Zorg", "Vox", "Zorgons", "Ulm", "Zorg"};

float MassOf(size_t i) { return float((i * 37) % 1000) / 10.0f; }
float SpeedOf(size_t i) { return float((i * 91) % 1000) / 10.0f; }

struct Data {
    std::vector<AUTO::CSmartPtr<CTableItem>> rows;
    lua_State* L = nullptr;
    int luaRows = LUA_NOREF;
    int luaFilter = LUA_NOREF;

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
        if (luaL_dostring(L, kLuaFilter) != LUA_OK) std::fprintf(stderr, "lua: %s\n", lua_tostring(L, -1));
        luaFilter = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    ~Data() { lua_close(L); }
};

Data& Shared() {
    static Data data;
    return data;
}

void BM_ZelkEvaluator(benchmark::State& state) {
    Data& d = Shared();
    S_COMPILEDEXPRESSION filter;
    if (!filter.SetExpression(kFilter, kTable, true)) {
        state.SkipWithError("the filter did not compile");
        return;
    }
    VALUE_STACK stack;
    size_t matched = 0;
    for (auto _ : state) {
        matched = 0;
        for (const auto& row : d.rows) matched += filter.IsTrue(stack, row.Get(), kTable, nullptr, nullptr);
        benchmark::DoNotOptimize(matched);
    }
    state.counters["time_per_row"] = benchmark::Counter(double(kRows) * double(state.iterations()),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["matched"] = double(matched);
}

void BM_Lua54(benchmark::State& state) {
    Data& d = Shared();
    lua_State* L = d.L;
    size_t matched = 0;
    for (auto _ : state) {
        matched = 0;
        lua_rawgeti(L, LUA_REGISTRYINDEX, d.luaRows);
        const int rowsIndex = lua_gettop(L);
        for (size_t i = 1; i <= kRows; ++i) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, d.luaFilter);
            lua_rawgeti(L, rowsIndex, lua_Integer(i));
            lua_call(L, 1, 1);
            matched += lua_toboolean(L, -1);
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        benchmark::DoNotOptimize(matched);
    }
    state.counters["time_per_row"] = benchmark::Counter(double(kRows) * double(state.iterations()),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["matched"] = double(matched);
}

}  // namespace

BENCHMARK(BM_ZelkEvaluator)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Lua54)->Unit(benchmark::kMillisecond)->MinTime(2.0);
