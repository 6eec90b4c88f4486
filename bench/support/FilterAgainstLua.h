// The data both filter benchmarks run over: 1,000,000 table rows of four
// columns for our evaluator, made as a table's refill makes them, the same
// rows as Lua 5.4 tables for Lua at its best (the whole loop inside Lua,
// string keys interned, the filter inline), and the one filter written for
// each side. Built once per process; a smaller size runs over the first rows.
#pragma once

#include <cstdio>
#include <lua.hpp>
#include <map>
#include <string>
#include <vector>

#include "bench/support/BenchSupport.h"
#include "client/foundation/SmartPtr.h"
#include "client/foundation/StringTable.h"
#include "client/script/TableCatalog.h"
#include "client/script/TableItem.h"

namespace benchsupport {

// Whether a figure grows with its size alone: the time per row at each size
// is kept, and at the largest size (four times the smallest) the ratio of its
// time per row to the smallest's is stated against 1.25 (linear: about 1).
inline void NoteGrowth(const std::string& what, size_t rows, double ms) {
    static std::map<std::string, std::map<size_t, double>> perRow;
    auto& sizes = perRow[what];
    sizes[rows] = ms / double(rows);
    const auto smallest = sizes.find(rows / 4);
    if (smallest == sizes.end() || !(smallest->second > 0)) return;
    NoteGoal(what + ", time per row at " + std::to_string(rows) + " rows over " + std::to_string(rows / 4),
             sizes[rows] / smallest->second, "x", false, 1.25);
}

class CFilterAgainstLua {
public:
    static constexpr int32_t kTable = 40149;
    static constexpr size_t kRows = 1000000;
    // A typical table filter: a comparison of two columns, a function call and a string match.
    static constexpr const char16_t* kFilter = u"{Mass}>{Speed} && len({Name})>3 && {Owner}==\"Zorg\"";

    // The rows, shared by every benchmark of the process.
    static CFilterAgainstLua& Shared() {
        static CFilterAgainstLua data;
        return data;
    }

    const std::vector<AUTO::CSmartPtr<CTableItem>>& Rows() const { return m_rows; }
    // The catalog that holds the rows' column set, which the filter compiles against.
    CTableCatalog& Catalog() { return m_catalog; }

    // How many of the first n rows pass the filter, counted by Lua.
    size_t RunLua(size_t n = kRows) const {
        lua_rawgeti(L, LUA_REGISTRYINDEX, m_luaLoop);
        lua_rawgeti(L, LUA_REGISTRYINDEX, m_luaRows);
        lua_pushinteger(L, lua_Integer(n));
        lua_call(L, 2, 1);
        const size_t matched = size_t(lua_tointeger(L, -1));
        lua_pop(L, 1);
        return matched;
    }

    ~CFilterAgainstLua() { lua_close(L); }
    CFilterAgainstLua(const CFilterAgainstLua&) = delete;
    CFilterAgainstLua& operator=(const CFilterAgainstLua&) = delete;

private:
    static float MassOf(size_t i) { return float((i * 37) % 1000) / 10.0f; }
    static float SpeedOf(size_t i) { return float((i * 91) % 1000) / 10.0f; }

    CFilterAgainstLua() {
        static const char* const names[] = {"Io",      "Mars", "Betelgeuse",       "Xi",
                                            "Antares", "Sol",  "Proxima Centauri", "Vega"};
        static const char* const owners[] = {"Zorg", "Vox", "Zorgons", "Ulm", "Zorg"};
        static const char* const loop =
            "return function(rows, count)\n"
            "  local n = 0\n"
            "  for i = 1, count do\n"
            "    local r = rows[i]\n"
            "    if r.mass > r.speed and #r.name > 3 and r.owner == 'Zorg' then n = n + 1 end\n"
            "  end\n"
            "  return n\n"
            "end";
        CStringTable::Set(50001, QStringLiteral("Mass"));
        CStringTable::Set(50002, QStringLiteral("Speed"));
        CStringTable::Set(50003, QStringLiteral("Name"));
        CStringTable::Set(50004, QStringLiteral("Owner"));
        CTableHeader header;
        for (int i = 0; i < 4; ++i) header.SetColumn(i, S_BUILTINCOLUMN{50001 + i, 0, 0, 0, 0, 0, 50});
        m_catalog.SetHeader(kTable, header);
        // Our rows as a refill makes them: cut from the blocks of a row arena,
        // one after another (see CTableRowArena).
        m_rows.reserve(kRows);
        {
            CTableRowArena arena;
            for (size_t i = 0; i < kRows; ++i) {
                const char* name = names[i % 8];
                const char* owner = owners[i % 5];
                AUTO::CSmartPtr<CTableItem> row;
                row.CreateNew();
                // The table refill sizes a row's cells once, with room for every column of the
                // header and eight more (CRowSource(header) then Next), so they lie together, as far
                // apart as the program's rows.
                row->m_cells.reserve(header.CellCount() + 8);
                row->GetCell(0).SetFloat(MassOf(i));
                row->GetCell(1).SetFloat(SpeedOf(i));
                row->GetCell(2).SetText(std::u16string(name, name + std::char_traits<char>::length(name)));
                row->GetCell(3).SetText(std::u16string(owner, owner + std::char_traits<char>::length(owner)));
                // A view shows its rows before it filters them: the texts are formatted.
                for (auto& c : row->m_cells) c.UpdateText();
                m_rows.push_back(row);
            }
        }
        // Lua's rows in a loop of their own, so that its tables lie together as well.
        L = luaL_newstate();
        luaL_openlibs(L);
        lua_createtable(L, int(kRows), 0);
        for (size_t i = 0; i < kRows; ++i) {
            lua_createtable(L, 0, 4);
            lua_pushnumber(L, MassOf(i));
            lua_setfield(L, -2, "mass");
            lua_pushnumber(L, SpeedOf(i));
            lua_setfield(L, -2, "speed");
            lua_pushstring(L, names[i % 8]);
            lua_setfield(L, -2, "name");
            lua_pushstring(L, owners[i % 5]);
            lua_setfield(L, -2, "owner");
            lua_rawseti(L, -2, lua_Integer(i + 1));
        }
        m_luaRows = luaL_ref(L, LUA_REGISTRYINDEX);
        if (luaL_dostring(L, loop) != LUA_OK) std::fprintf(stderr, "lua: %s\n", lua_tostring(L, -1));
        m_luaLoop = luaL_ref(L, LUA_REGISTRYINDEX);
    }

    CTableCatalog m_catalog;
    std::vector<AUTO::CSmartPtr<CTableItem>> m_rows;
    lua_State* L = nullptr;
    int m_luaRows = LUA_NOREF;
    int m_luaLoop = LUA_NOREF;
};

}  // namespace benchsupport
