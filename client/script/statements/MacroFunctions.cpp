/*
 * Turns entries of a shared macro map into callable function objects for expressions. A caller can
 * ask for the parameter count first, then take a function object that holds its own copy of the
 * macro. The map's lock is held for lookup, compiling and copying, and is released before the copy
 * runs.
 */
#include "client/script/statements/MacroFunctions.h"

#include <list>

#include "client/script/PostfixProcException.h"
#include "client/script/statements/Macro.h"

namespace {

class CMacroFunction : public IUserFunction {
public:
    explicit CMacroFunction(S_MACRO macro) : m_macro(std::move(macro)) {}

    bool IsCallable() const override { return m_macro.m_compiled == 1 && m_macro.m_kind == S_MACRO::KIND_FUNCTION; }
    int ParamCount() const override { return int(m_macro.m_params.size()); }
    void Run(VARIABLE_SCOPE& scope, IBasicAccess* context, int32_t tableId, std::vector<S_VARIABLE>& args, CEvent& stop,
             S_VARIABLE& result) override {
        // The macro takes its arguments as a list, so these are copies of the caller's vector
        // elements.
        std::list<S_VARIABLE> list(args.begin(), args.end());
        const QString error = m_macro.Run(&stop, context, scope, tableId, &list, &result);
        if (!error.isEmpty()) throw CPostfixProcException(error.toStdString());
    }

private:
    S_MACRO m_macro;
};

}  // namespace

int CMacroFunctions::FunctionParamCount(const std::u16string& lowerName) {
    CObjectLock lock(&m_macros);
    auto it = m_macros.Value().find(lowerName);
    // A macro of another kind is reported like an unknown name, with -1; 0 means a function
    // without parameters.
    if (it == m_macros.Value().end() || it->second.m_kind != S_MACRO::KIND_FUNCTION) return -1;
    return int(it->second.m_params.size());
}

std::unique_ptr<IUserFunction> CMacroFunctions::Take(const std::u16string& lowerName) {
    CObjectLock lock(&m_macros);
    auto it = m_macros.Value().find(lowerName);
    if (it == m_macros.Value().end()) return nullptr;
    // Compiling the map's own entry before it is copied lets the copy carry the result. Whether
    // that worked is told by IsCallable, not by a null return.
    it->second.Compile(m_tables);
    return std::make_unique<CMacroFunction>(it->second);
}
