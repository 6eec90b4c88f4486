#pragma once
// Internals shared by the evaluator and the system functions: the context of
// one run and the helpers that read the scope's context values.
#include <cstdint>
#include <string>

#include "client/script/GameKey.h"
#include "client/script/Variable.h"

class CEvent;
class CTableCatalog;
class CTableItem;
class IBasicAccess;
class IConsoleAccess;
class IObjectsAccess;
class IVariablesAccess;

struct S_RUNCONTEXT {
    VALUE_STACK& stack;
    IBasicAccess* context;
    int32_t tableId;
    CEvent* stop;
    VARIABLE_SCOPE* scope;
    CTableItem* row = nullptr;
    bool rowResolved = false;
    // The catalog the running expression was compiled against (its filters); may be null.
    CTableCatalog* tables = nullptr;
};

// The value stack's pops: the top value goes when there is one; the second
// form then fails the run when nothing is left for the operation.
void PopValue(VALUE_STACK& stack);
// PopValue, then throws CPostfixProcException "Stack is invalid or empty." when the stack is left empty.
void PopValueRequiringMore(VALUE_STACK& stack);

namespace ScriptRuntime {

// Throws "Stack is invalid or empty." when the stack holds fewer than n values.
void Require(const VALUE_STACK& stack, size_t n);
// The "game" object of the scope, or null.
IVariablesAccess* Game(VARIABLE_SCOPE* scope);
IConsoleAccess* Console(VARIABLE_SCOPE* scope);
// The current game key from the scope's "turn", "section" and "racename".
S_GAMEKEY CurrentKey(VARIABLE_SCOPE* scope);
IObjectsAccess* ObjectsOf(const S_VARIABLE& v);
// The text of a value without copying it when it is a string or number.
const std::u16string& TextOf(S_VARIABLE& v, std::u16string& scratch);

void CallSystemFunction(S_RUNCONTEXT& rc, uint16_t code, int32_t argc);
// True when the code has a body (every function of the vocabulary has one).
bool HasSystemFunction(uint16_t code);

// Bounds the nesting of evaluations (filters calling filters, user
// functions calling themselves) on one thread. Once the limit is met, every
// nested run on the thread fails at once until the outermost one ends.
class CNestingGuard {
public:
    CNestingGuard();
    ~CNestingGuard();
    CNestingGuard(const CNestingGuard&) = delete;
    CNestingGuard& operator=(const CNestingGuard&) = delete;
    static constexpr int kMaxDepth = 32;
    // True once while the limit's error has not been logged on this thread.
    static bool ShouldLogAbort();
    static bool Aborting();
};

}  // namespace ScriptRuntime
