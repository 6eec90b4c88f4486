#pragma once
// The game document's descriptions and its context for scripts. The document
// owns the other description look-ups; scripts rely only on this one.
#include "client/script/Variable.h"

class IDescriptionsAccess {
public:
    // Puts "application", "common", "game", "racename", "turn" and "section" into the scope.
    virtual void FillScriptContext(VARIABLE_SCOPE& scope) = 0;

protected:
    ~IDescriptionsAccess() = default;
};
