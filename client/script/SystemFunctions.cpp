/*
 * Holds the script language's words as three constant tables and turns them into maps keyed by
 * name. Operators get their own builder because they carry a class, while functions and variables
 * share BuildEntries because they have the same row type. The tables are the source for everything
 * here: LongestOperator and FunctionName read them directly, without building a map. The tables
 * hold only numbers and pointers to literals, so they are ready before any code runs, and the maps
 * can be asked for even while other statics are being set up.
 */
#include "client/script/SystemFunctions.h"

namespace ScriptVocabulary {

// Each row is text, code, class. The classes group the operators: 1 for the bitwise ones and "!",
// 2 for "*", "/" and "%", 3 for "+" and "-", 4 for comparisons and ":", 5 for the logical ones, 6
// for brackets and the quote, 7 for blank and comma. Codes 26 and 27 have no row because no text
// stands for them: "-" is entered only as OP_SUB. The row count must equal kOperatorCount; a
// shorter list would compile and leave rows with a null text, which the loops below cannot turn
// into a string.
const S_OPERATORDEF kOperators[kOperatorCount] = {
    {u"&&", OP_AND, 5},   {u"||", OP_OR, 5},      {u"^^", OP_XOR, 5},     {u"==", OP_EQ, 4},    {u"!=", OP_NE, 4},
    {u">=", OP_GE, 4},    {u"<=", OP_LE, 4},      {u"+", OP_ADD, 3},      {u"-", OP_SUB, 3},    {u"*", OP_MUL, 2},
    {u"/", OP_DIV, 2},    {u"%", OP_MOD, 2},      {u"&", OP_BITAND, 1},   {u"|", OP_BITOR, 1},  {u"^", OP_BITXOR, 1},
    {u"!", OP_NOT, 1},    {u"(", OP_LPAREN, 6},   {u"{", OP_LBRACE, 6},   {u"\"", OP_QUOTE, 6}, {u")", OP_RPAREN, 6},
    {u"}", OP_RBRACE, 6}, {u"<", OP_LT, 4},       {u">", OP_GT, 4},       {u":", OP_CONCAT, 4}, {u" ", OP_BLANK, 7},
    {u",", OP_COMMA, 7},  {u"[", OP_LBRACKET, 6}, {u"]", OP_RBRACKET, 6},
};

// Variables use the function row type with 0 arguments and no parameter names. Their codes form a
// numbering of their own that overlaps the function codes: 2 is "turn" here and "left" among the
// functions, so a code means something only together with its kind. The rows "item" and "sid" must
// keep 20 and 21, which SV_ITEM and SV_SID repeat.
const S_SYSTEMFUNCTION kVariables[kVariableCount] = {
    {u"gamename", 0, 1, u"", u"Name of the current game"},
    {u"turn", 0, 2, u"", u"Current turn"},
    {u"racename", 0, 3, u"", u"Name of the current race"},
    {u"allvotes", 0, 4, u"", u"Total number of votes"},
    {u"mail", 0, 5, u"", u"Mail table"},
    {u"section", 0, 6, u"", u"Number of databases sction"},
    {u"battlegroups", 0, 7, u"", u"Groups in battles table"},
    {u"calculator", 0, 8, u"", u"Calculator"},
    {u"fleets", 0, 9, u"", u"Fleets table"},
    {u"routes", 0, 10, u"", u"Routes table"},
    {u"simulator", 0, 11, u"", u"Simulator"},
    {u"bombings", 0, 12, u"", u"Bombings table"},
    {u"planetgroups", 0, 13, u"", u"Groups on planets table"},
    {u"groups", 0, 14, u"", u"Groups table"},
    {u"incomings", 0, 15, u"", u"Incomings table"},
    {u"planets", 0, 16, u"", u"Planets table"},
    {u"races", 0, 17, u"", u"Races table"},
    {u"sciences", 0, 18, u"", u"Sciences table"},
    {u"types", 0, 19, u"", u"Shiptypes table"},
    {u"item", 0, 20, u"", u"Current item"},
    {u"sid", 0, 21, u"", u"ID of the current table"},
    {u"gametype", 0, 22, u"", u"Type of the current game"},
    {u"drive_increment", 0, 23, u"", u"Drive increases forecast"},
    {u"weapon_increment", 0, 24, u"", u"Weapon increases forecast"},
    {u"shield_increment", 0, 25, u"", u"Shield increases forecast"},
    {u"cargo_increment", 0, 26, u"", u"Cargo increases forecast"},
};

// Each row is name, argument count, code, parameter names, description. The code must match the
// FN_ constant for that function, and since saved programs and macro files keep these numbers, a
// new function needs an unused code rather than a renumbering. The parameter text is only for
// display and nothing here compares it with the count, so both have to be edited together. A count
// of 0 does not by itself mean a call without arguments: "extfunc" shows "..." and has 0 as well,
// just like "getconsolewidth".
const S_SYSTEMFUNCTION kFunctions[kFunctionCount] = {
    {u"range", 2, 1, u"from,to", u"Calculates range between 'from' and 'to' planets"},
    {u"left", 2, 2, u"string,num", u"Gets the first 'number' of symbols from 'string'"},
    {u"right", 2, 3, u"string,num", u"Gets the last 'number' of symbols from 'string'"},
    {u"mid", 3, 4, u"string,pos,size",
     u"Gets the substring from the 'string' starts from 'pos' and with length is 'size'"},
    {u"len", 1, 5, u"string", u"Gets length of the 'string'"},
    {u"getplanet", 2, 6, u"planet,field", u"Gets the 'field' from 'planet' row of the planets table"},
    {u"currentplanet", 1, 7, u"field", u"Gets the 'field' from current planets row of the planets table"},
    {u"getrace", 2, 8, u"name,field", u"Gets the 'field' from 'race' row of the races table"},
    {u"getshiptype", 3, 9, u"race,name,field",
     u"Gets the 'field' from 'name' row of the shiptypes table for the 'race'"},
    {u"getgroup", 2, 10, u"num,field", u"Gets the 'field' from 'num' row of yours groups table"},
    {u"getscience", 3, 11, u"race,name,field",
     u"Gets the 'field' from 'name' row of the sciences table for the 'race'"},
    {u"sin", 1, 12, u"angle", u"Calculates sine of the 'angle'"},
    {u"sinh", 1, 13, u"angle", u"Calculates hyperbolic sine of the 'angle' "},
    {u"asin", 1, 14, u"number", u"Returns the arcsine of 'number' in the range \u2013pi/2 to pi/2 radians"},
    {u"cos", 1, 15, u"angle", u"Calculates cosine of the 'angle'"},
    {u"cosh", 1, 16, u"angle", u"Calculates hyperbolic cosine of the 'angle'"},
    {u"acos", 1, 17, u"number", u"Returns the arccosine of 'number' in the range 0 to pi radians"},
    {u"tan", 1, 18, u"angle", u"Calculates tangent of the 'angle'"},
    {u"tanh", 1, 19, u"angle", u"Calculates hyperbolic tangent of the 'angle'"},
    {u"atan", 1, 20, u"number", u"Returns a value in the range \u2013pi/2 to pi/2 radians"},
    {u"pow", 2, 21, u"base,exponent", u"Computes 'base' raised to the power of 'exponent'"},
    {u"exp", 1, 22, u"number", u"Returns the exponential value of the 'number'"},
    {u"log", 1, 23, u"number", u"Returns the logarithm of the 'number'"},
    {u"log10", 1, 24, u"number", u"Returns base-10 logarithm of the 'number'"},
    {u"sqrt", 1, 25, u"number", u"Returns the square-root of the 'number'"},
    {u"choice", 4, 26, u"expr,val1,val2,val3",
     u"Returns 'val1' when 'expr' is less than 0, 'val2' when 'expr' is 0 or 'var3' otherwise"},
    {u"sign", 1, 27, u"number", u"Returns an integer indicating the sign of the 'number'"},
    {u"abs", 1, 28, u"number", u"Returns the absolute value of the 'number'"},
    {u"mkupr", 1, 29, u"string", u"Makes uppercase of the 'string'"},
    {u"mklwr", 1, 30, u"string", u"Makes lowercase of the 'string'"},
    {u"getracemass", 2, 31, u"race,planet", u"Calculates total mass of all groups of 'race' on the 'planet'"},
    {u"filter", 1, 32, u"string", u"Calls filter"},
    {u"round", 1, 33, u"number", u"Rounds the 'number'"},
    {u"int", 1, 34, u"number", u"Returns the largest integer that is less than or equal to 'number'"},
    {u"kill", 2, 35, u"attack,defence",
     u"Calculates probability of destroy some group with 'defence' by the group with 'attack'"},
    {u"getroute", 3, 36, u"planet,type,field",
     u"Gets the 'field' of the row in the routes table from 'planet' and with 'type'"},
    {u"if", 3, 37, u"expr,val1,val2", u"Returns 'val1' when 'expr' is true or 'val2' otherwise"},
    {u"isfight", 3, 38, u"planet,battle,race", u"Checks the 'race' is fight in 'battle' at the 'planet'"},
    {u"ispresent", 3, 39, u"planet,battle,race", u"Checks the 'race' is present in 'battle' at the 'planet'"},
    {u"extfunc", 0, 40, u"...", u"Calls an extern function"},
    {u"getgroupscount", 1, 41, u"race", u"Gets total groups number for the 'race'"},
    {u"expand", 2, 42, u"array,item", u"Gets specified 'item' from the 'array'"},
    {u"size", 1, 43, u"array", u"Calculates size of 'array'"},
    {u"getmassprod", 2, 44, u"planet,turns", u"Calculates of mass production for the 'planet' by 'turns'"},
    {u"getbombing", 1, 45, u"planet", u"Gets total size of bombings on the 'planet'"},
    {u"getcap", 2, 46, u"planet,turns", u"Calculates produce of CAP on the 'planet' by 'turns'"},
    {u"getcol", 2, 47, u"planet,turns", u"Calculates produce of COL on the 'planet' by 'turns'"},
    {u"sort", 1, 48, u"array", u"Sorts an 'array' by ascendant"},
    {u"sortd", 1, 49, u"array", u"Sorts an 'array' by decrease"},
    {u"str", 2, 50, u"string,number", u"Generates string by the 'number' of 'string' sequences"},
    {u"warstatefrombattles", 1, 51, u"race", u"Checks war state for 'race' by battes"},
    {u"peacestatefrombattles", 1, 52, u"race", u"Checks peace state for 'race' by battes"},
    {u"getconsolewidth", 0, 53, u"", u"Gets consoles width"},
    {u"getconsoleheight", 0, 54, u"", u"Gets consoles height"},
    {u"isvalidcolor", 1, 55, u"name", u"Checks for the 'name' is valid colors name"},
    {u"getracescolor", 1, 56, u"race", u"Gets predefined color for the 'race'"},
    {u"getminspeed", 2, 57, u"race,planet", u"Gets the minimal speed of groups for 'race' on the 'planet'"},
    {u"getmaxspeed", 2, 58, u"race,planet", u"Gets the maximal speed of groups for 'race' on the 'planet'"},
    {u"find", 3, 59, u"string,string2,number", u"Finds the 'number' of sequence 'string2' in the 'string'"},
    {u"getplanetinfo", 2, 60, u"n/a", u"This is not implemented yet"},
    {u"getpredominaterace", 1, 61, u"planet",
     u"Returns the name of race who has got the maximum total mass of groups on the 'planet'"},
    {u"ispresentonplanet", 3, 62, u"planet,race,shiptype",
     u"Checks the 'shiptype' of 'race' is present on the 'planet'"},
    {u"method", 0, 63, u"", u"Calls the method of the object"},
};

namespace {
// The count has to match the table's real length, as the loop has no other end. The class stays 0,
// which is what marks an entry as not being an operator, and the text field stays empty because
// the name becomes the map key.
EntryMap BuildEntries(const S_SYSTEMFUNCTION* table, int count) {
    EntryMap m;
    for (int i = 0; i < count; ++i) {
        S_FUNCTIONENTRY e;
        e.code = table[i].code;
        e.argCount = table[i].argCount;
        // The counter starts at the full argument count, 2 for "pow", so a copy of the entry is
        // ready for counting down.
        e.counter = table[i].argCount;
        e.description = table[i].description;
        e.params = table[i].params;
        // A repeated name would be dropped silently: emplace keeps the first row, and the later
        // code could no longer be reached by name.
        m.emplace(table[i].name, std::move(e));
    }
    return m;
}
}  // namespace

// The map is ordered by text and not by table row or class, so "&" comes before "&&". Finding "&"
// therefore does not rule out a longer operator at the same place.
const EntryMap& Operators() {
    // A local static is initialised once even when several threads arrive together; the others
    // wait until the map is complete.
    static const EntryMap m = [] {
        EntryMap out;
        for (const auto& op : kOperators) {
            S_FUNCTIONENTRY e;
            e.code = op.code;
            e.cls = op.cls;
            // Only code and class are filled; the argument count and counter stay 0, and the
            // operator's text survives only as the key.
            out.emplace(op.text, std::move(e));
        }
        return out;
    }();
    return m;
}

const EntryMap& Functions() {
    static const EntryMap m = BuildEntries(kFunctions, kFunctionCount);
    return m;
}

const EntryMap& Variables() {
    static const EntryMap m = BuildEntries(kVariables, kVariableCount);
    return m;
}

// Bounds how many characters need to be compared when looking for an operator. It is computed from
// the table, so a longer operator added there raises it without a change here.
size_t LongestOperator() {
    static const size_t n = [] {
        size_t longest = 0;
        for (const auto& op : kOperators) longest = std::max(longest, std::u16string(op.text).size());
        return longest;
    }();
    return n;
}

// Searches the table by code, since the map is keyed by name. Pass function codes only: 20 gives
// "atan", although variable 20 is "item".
std::u16string FunctionName(uint16_t code) {
    for (const auto& f : kFunctions)
        if (f.code == code) return f.name;
    // Reached for a code without a row, such as 0 or 64.
    return {};
}

}  // namespace ScriptVocabulary
