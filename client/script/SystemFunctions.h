#pragma once
// The fixed vocabulary of the script language: the 28 operators, 63 system
// functions and 26 system variables, and the maps built from them that the
// compiler resolves names against and the console lists. The maps are built
// once on first use and only read afterwards; any thread.
#include <cstdint>
#include <map>
#include <string>

// One entry of the static tables.
struct S_SYSTEMFUNCTION {
    const char16_t* name;
    uint16_t argCount;
    uint16_t code;
    const char16_t* params;
    const char16_t* description;
};

// The record of the compiler's stacks and of the maps.
struct S_FUNCTIONENTRY {
    uint16_t code = 0;
    uint16_t argCount = 0;
    uint16_t counter = 0;  // arguments still expected while a call is compiled
    uint16_t cls = 0;      // operator class; 0 for functions and variables
    std::u16string text;
    std::u16string description;
    std::u16string params;
};

// Operator codes, including the two that exist only in programs.
enum : uint16_t {
    OP_AND = 0,
    OP_OR = 1,
    OP_XOR = 2,
    OP_EQ = 3,
    OP_NE = 4,
    OP_GE = 5,
    OP_LE = 6,
    OP_ADD = 7,
    OP_SUB = 8,
    OP_MUL = 9,
    OP_DIV = 10,
    OP_MOD = 11,
    OP_BITAND = 12,
    OP_BITOR = 13,
    OP_BITXOR = 14,
    OP_NOT = 15,
    OP_LPAREN = 16,
    OP_LBRACE = 17,
    OP_QUOTE = 18,
    OP_RPAREN = 19,
    OP_RBRACE = 20,
    OP_LT = 21,
    OP_GT = 22,
    OP_CONCAT = 23,
    OP_BLANK = 24,
    OP_COMMA = 25,
    OP_CALLMARK = 26,
    OP_NEGATE = 27,
    OP_LBRACKET = 28,
    OP_RBRACKET = 29,
};

// System function codes (the numbers programs and macro files keep).
enum : uint16_t {
    FN_RANGE = 1,
    FN_LEFT = 2,
    FN_RIGHT = 3,
    FN_MID = 4,
    FN_LEN = 5,
    FN_GETPLANET = 6,
    FN_CURRENTPLANET = 7,
    FN_GETRACE = 8,
    FN_GETSHIPTYPE = 9,
    FN_GETGROUP = 10,
    FN_GETSCIENCE = 11,
    FN_SIN = 12,
    FN_SINH = 13,
    FN_ASIN = 14,
    FN_COS = 15,
    FN_COSH = 16,
    FN_ACOS = 17,
    FN_TAN = 18,
    FN_TANH = 19,
    FN_ATAN = 20,
    FN_POW = 21,
    FN_EXP = 22,
    FN_LOG = 23,
    FN_LOG10 = 24,
    FN_SQRT = 25,
    FN_CHOICE = 26,
    FN_SIGN = 27,
    FN_ABS = 28,
    FN_MKUPR = 29,
    FN_MKLWR = 30,
    FN_GETRACEMASS = 31,
    FN_FILTER = 32,
    FN_ROUND = 33,
    FN_INT = 34,
    FN_KILL = 35,
    FN_GETROUTE = 36,
    FN_IF = 37,
    FN_ISFIGHT = 38,
    FN_ISPRESENT = 39,
    FN_EXTFUNC = 40,
    FN_GETGROUPSCOUNT = 41,
    FN_EXPAND = 42,
    FN_SIZE = 43,
    FN_GETMASSPROD = 44,
    FN_GETBOMBING = 45,
    FN_GETCAP = 46,
    FN_GETCOL = 47,
    FN_SORT = 48,
    FN_SORTD = 49,
    FN_STR = 50,
    FN_WARSTATEFROMBATTLES = 51,
    FN_PEACESTATEFROMBATTLES = 52,
    FN_GETCONSOLEWIDTH = 53,
    FN_GETCONSOLEHEIGHT = 54,
    FN_ISVALIDCOLOR = 55,
    FN_GETRACESCOLOR = 56,
    FN_GETMINSPEED = 57,
    FN_GETMAXSPEED = 58,
    FN_FIND = 59,
    FN_GETPLANETINFO = 60,
    FN_GETPREDOMINATERACE = 61,
    FN_ISPRESENTONPLANET = 62,
    FN_METHOD = 63,
};

// System variable codes answered by the evaluator itself.
enum : int32_t { SV_ITEM = 20, SV_SID = 21 };

namespace ScriptVocabulary {

struct S_OPERATORDEF {
    const char16_t* text;
    uint16_t code;
    uint16_t cls;
};

constexpr int kOperatorCount = 28;
constexpr int kFunctionCount = 63;
constexpr int kVariableCount = 26;

extern const S_OPERATORDEF kOperators[kOperatorCount];
extern const S_SYSTEMFUNCTION kFunctions[kFunctionCount];
extern const S_SYSTEMFUNCTION kVariables[kVariableCount];

using EntryMap = std::map<std::u16string, S_FUNCTIONENTRY>;
const EntryMap& Operators();
const EntryMap& Functions();
const EntryMap& Variables();
// Length of the longest operator text (2).
size_t LongestOperator();
// The name of a function code, empty when unknown.
std::u16string FunctionName(uint16_t code);

}  // namespace ScriptVocabulary
