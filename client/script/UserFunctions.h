#pragma once
// The bridge from expressions to the user's function macros. The macro store
// installs one IUserFunctions at start-up; without one no user function
// exists. Implementations look the macro map up under its lock and hand out
// copies, so a call runs with no lock held. Any thread.
#include <memory>
#include <string>
#include <vector>

#include "client/script/Variable.h"

class CEvent;
class IBasicAccess;

// A copy of one user function, taken out of the macro store for one call.
class IUserFunction {
public:
    virtual ~IUserFunction() = default;
    // Compiled without error and a function (not a procedure).
    virtual bool IsCallable() const = 0;
    virtual int ParamCount() const = 0;
    // Runs the function with its arguments in written order; the return value goes to result.
    virtual void Run(VARIABLE_SCOPE& scope, IBasicAccess* context, int32_t tableId, std::vector<S_VARIABLE>& args,
                     CEvent& stop, S_VARIABLE& result) = 0;
};

class IUserFunctions {
public:
    virtual ~IUserFunctions() = default;
    // The declared parameter count of the function macro of that lower-case
    // name; -1 when there is no such function macro.
    virtual int FunctionParamCount(const std::u16string& lowerName) = 0;
    // A copy of the macro (compiled first when it needs it); null when gone.
    virtual std::unique_ptr<IUserFunction> Take(const std::u16string& lowerName) = 0;
};

// The installed store, or null. The pointer must outlive every script run.
IUserFunctions* GetUserFunctions();
void SetUserFunctions(IUserFunctions* functions);
