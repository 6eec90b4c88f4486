#pragma once
// CMacroFunctions: the user functions that expressions call by name, served
// from a macro map it does not own (which outlives it). Entries are looked up
// (and compiled against the table catalog, which outlives it too, when they
// need it) under the map's lock; every call runs on a copy with no lock held. Any
// thread. Install one at start-up with SetUserFunctions.
#include "client/script/UserFunctions.h"
#include "client/script/statements/Macro.h"

class CTableCatalog;

class CMacroFunctions : public IUserFunctions {
public:
    CMacroFunctions(MACRO_MAP& macros, CTableCatalog& tables) : m_macros(macros), m_tables(tables) {}

    int FunctionParamCount(const std::u16string& lowerName) override;
    // A copy of the entry; a statement runtime error of the call is thrown
    // on as CPostfixProcException.
    std::unique_ptr<IUserFunction> Take(const std::u16string& lowerName) override;

private:
    MACRO_MAP& m_macros;
    CTableCatalog& m_tables;
};
