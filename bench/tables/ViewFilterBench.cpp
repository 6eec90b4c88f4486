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

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <lua.hpp>
#include <string>
#include <vector>

#include "client/foundation/StringTable.h"
#include "client/script/ScriptGlobals.h"
#include "client/tables/TableFill.h"

namespace {

constexpr int32_t kTable = 40149;
constexpr size_t kRows = 1000000;
constexpr int kPairs = 11;
const char16_t* const kFilter = u"{Mass}>{Speed} && len({Name})>3 && {Owner}==\"Zorg\"";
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

// The one-minute load average of the machine; a loaded machine explains a slow figure.
double MachineLoad() {
    std::ifstream in("/proc/loadavg");
    double load = 0;
    in >> load;
    return load;
}

struct Data {
    S_TABLEDATA table;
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
        table.rows.reserve(kRows);
        L = luaL_newstate();
        luaL_openlibs(L);
        lua_createtable(L, int(kRows), 0);
        for (size_t i = 0; i < kRows; ++i) {
            const char* name = kNames[i % 8];
            const char* owner = kOwners[i % 5];
            TableRow row;
            row.CreateNew();
            row->GetCell(0).SetFloat(MassOf(i));
            row->GetCell(1).SetFloat(SpeedOf(i));
            row->GetCell(2).SetText(std::u16string(name, name + std::char_traits<char>::length(name)));
            row->GetCell(3).SetText(std::u16string(owner, owner + std::char_traits<char>::length(owner)));
            // A view shows its rows before it filters them: the texts are formatted.
            for (auto& c : row->m_cells) c.UpdateText();
            table.rows.push_back(row);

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

    // The view pass's filter: the view's manual filter over every row of the refill.
    size_t RunOurs(S_TABLEVIEWDATA& view) const {
        TABLE_RASTERIZATOR::FilterRows(nullptr, kTable, table, view, nullptr);
        return view.visibleRows.size();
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
void BM_ViewFilterAgainstLuaAlternated(benchmark::State& state) {
    Data& d = Shared();
    S_TABLEVIEWDATA settings;
    if (!settings.manualFilter.SetExpression(kFilter, kTable, true) || !settings.manualFilter.IsCompiled()) {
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
            ours.push_back(MillisecondsOf([&] { return d.RunOurs(view); }, matchedOurs));
            lua.push_back(MillisecondsOf([&] { return d.RunLua(); }, matchedLua));
        }
    }
    if (matchedOurs != matchedLua) state.SkipWithError("the two sides disagree on the matching rows");
    const double mo = Median(ours), ml = Median(lua);
    state.counters["ours_ms"] = mo;
    state.counters["lua_ms"] = ml;
    state.counters["ours_ns_per_row"] = mo * 1e6 / double(kRows);
    state.counters["lua_ns_per_row"] = ml * 1e6 / double(kRows);
    state.counters["lua_over_ours"] = ml / mo;
    state.counters["matched"] = double(matchedOurs);
    state.counters["load"] = MachineLoad();
}

}  // namespace

BENCHMARK(BM_ViewFilterAgainstLuaAlternated)->Unit(benchmark::kMillisecond)->Iterations(1);
