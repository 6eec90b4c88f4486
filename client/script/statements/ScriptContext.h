#pragma once
// Small pieces shared by the statement language and its hosts: the context of
// one console run, the value stack's pop helpers, the macro compiler's list
// of expressions to compile, the pick of the heaviest entry of a weighted map
// and the float trigonometry of the angle tables. All plain values; no locks.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "client/foundation/SmartPtr.h"
#include "client/foundation/ViewIds.h"
#include "client/script/ListAccess.h"
#include "client/script/ScriptRuntime.h"  // the value stack's pops
#include "client/script/Variable.h"

// The table id under which the console view is registered: statement
// expressions compile with it unless a macro says otherwise.
inline constexpr int32_t kConsoleTableId = VIEWID::Console;

// The context of one console or mini-console run; owned by its console.
struct S_SCRIPTCONTEXT {
    VALUE_STACK m_stack;
    // The console's current item list, handed to runs that select without a table.
    AUTO::CSmartPtr<IListAccess> m_list;
    VARIABLE_SCOPE m_scope;
    int32_t m_tableId = kConsoleTableId;

    S_SCRIPTCONTEXT() = default;
};

// One expression the macro compiler will compile; equal when all three fields are.
struct S_EXPRESSIONENTRY {
    std::u16string text;
    int32_t tableId = 0;
    uint8_t isDefault = 1;  // 1: compile with the macro's default table id

    friend bool operator==(const S_EXPRESSIONENTRY&, const S_EXPRESSIONENTRY&) = default;
};
using EXPRESSION_ENTRIES = std::vector<S_EXPRESSIONENTRY>;

// An index never handed out: 0xFFFF marks "no expression" in stored code.
inline constexpr uint16_t kNoIndex = 0xFFFF;
// Index of (text, 0, default), appended when missing; kNoIndex when the list is full.
uint16_t InternDefaultExpression(const std::u16string& text, EXPRESSION_ENTRIES& entries);
// Index of (text, tableId, not default), appended when missing; kNoIndex when full.
uint16_t InternTableExpression(const std::u16string& text, EXPRESSION_ENTRIES& entries, int32_t tableId);

// Key -> (value, weight).
using WEIGHTED_MAP = std::map<int, std::pair<int, float>>;
struct S_HEAVIEST {
    int key = -1;
    int value = 0;
};
// The entry of the greatest weight; ties go to the smallest key; (-1, 0) when empty.
void PickHeaviest(const WEIGHTED_MAP& map, S_HEAVIEST& result);

// The float trigonometry the application's angle tables are filled with.
float Cos(float angle);
float Sin(float angle);
