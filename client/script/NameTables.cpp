/*
 * Holds constant lookup tables, each a function-local static that C++ initialises once on the
 * first call, even when several threads arrive together. Callers get a const reference to the
 * shared table, so no copy is made. Codes need not be contiguous, and Lookup turns a gap into an
 * empty text.
 */
#include "client/script/NameTables.h"

namespace NameTables {

// IObjectsAccess::GetCommonMember switches on these two codes, so a code changed here must be
// changed there too.
const NameToCode& CommonMembers() {
    static const NameToCode t{{u"members", 0}, {u"methods", 1}};
    return t;
}

const NameToCode& TableRowMembers() {
    static const NameToCode t{{u"size", 0}, {u"is_selected", 1}, {u"is_important", 2}, {u"appendix", 3}};
    return t;
}

const NameToCode& TableRowMethods() {
    static const NameToCode t{{u"CELL", 0}};
    return t;
}

// Keyed by the codes of TableRowMethods, not by name: "CELL" gives 0, and 0 gives one parameter.
const CodeToCount& TableRowMethodParams() {
    static const CodeToCount t{{0, 1}};
    return t;
}

const CodeToText& CargoKinds() {
    static const CodeToText t{{0, u"CAP"}, {1, u"MAT"}, {2, u"COL"}, {3, u"EMP"}};
    return t;
}

// Codes 6 to 8 have no word.
const CodeToText& GroupStates() {
    static const CodeToText t{{0, u"inorbit"},  {1, u"launched"},    {2, u"inspace"},   {3, u"upgrade"},
                              {4, u"inbattle"}, {5, u"outofbattle"}, {9, u"frombattle"}};
    return t;
}

const CodeToText& RaceRelations() {
    static const CodeToText t{{0, u"war"}, {1, u"pease"}, {2, u"-"}};
    return t;
}

// Here 0 is "peace" and 1 is "war", while in RaceRelations 0 is "war", so one table cannot stand
// in for the other.
const CodeToText& SimulatorRelationWords() {
    static const CodeToText t{{0, u"peace"}, {1, u"war"}, {2, u"peace"}, {3, u"peace"}};
    return t;
}

// Code 5 has no text, so Lookup gives an empty one for it.
const CodeToText& ChatConnectionStates() {
    static const CodeToText t{{0, u"Idle"},
                              {1, u"Connecting..."},
                              {2, u"Connection established."},
                              {3, u"Authentication..."},
                              {4, u"Authentication has been successfully completed."},
                              {6, u"Synchronizing..."},
                              {7, u"Context has been synchronized successfully."},
                              {8, u"Races list synchronizing..."},
                              {9, u"All races have been synchronized successfully."}};
    return t;
}

const NameToCode& ChatColorItems() {
    static const NameToCode t{{u"Map", 0}, {u"Odd lines", 8}, {u"Even lines", 9}, {u"Selected", 10}};
    return t;
}

const CodeToText& RaceStatusImageKeys() {
    static const CodeToText t{{1, u"lostinspace"}, {2, u"ally"},     {3, u"barbarian"}, {4, u"emperor"},
                              {5, u"president"},   {6, u"mahority"}, {7, u"opposition"}};
    return t;
}

const CodeToText& CodePagesShort() {
    static const CodeToText t{{0, u"ANSI"}, {1, u"KOI8"}, {2, u"ALT"}};
    return t;
}

const NameToCode& GameInfoSections() {
    static const NameToCode t{{u"*** Schedule ***", 1}, {u"*** Information ***", 2}, {u"Options list:", 3}};
    return t;
}

// The map sorts by code, so iteration runs 0, 1, 2 whatever the order written here.
const CodeToText& RelationKinds() {
    static const CodeToText t{{0, u"none"}, {2, u"to planets"}, {1, u"to races"}};
    return t;
}

// None of the tables here holds an empty text, so for them an empty result means an unknown code.
std::u16string Lookup(const CodeToText& table, int32_t code) {
    auto it = table.find(code);
    return it != table.end() ? it->second : std::u16string();
}

}  // namespace NameTables
