#pragma once
// The named locks that one script run holds, released when the run ends.
#include <string>

#include "client/script/BasicAccess.h"

class ICommonVarAccess;

class ICommonLockersAccess : public IBasicAccess {
public:
    // Takes the owner's named lock once for the run; may block.
    virtual void AddLocker(const std::u16string& name, ICommonVarAccess* owner) = 0;
};
