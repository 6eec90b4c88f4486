#pragma once
// A store of shared variable groups and named locks (the application's and
// each game document's). Implementations guard their own data; any thread.
#include <functional>
#include <string>
#include <vector>

#include "client/script/BasicAccess.h"
#include "client/script/Variable.h"

class ICommonVarAccess : public IBasicAccess {
public:
    using Collector = std::function<void(const std::u16string& groupName, const VARIABLE_SCOPE& group,
                                         std::vector<std::u16string>& list)>;
    // Makes each named scope variable a reference to the group's variable of that name.
    virtual void BindCommon(const std::vector<std::u16string>& names, const std::u16string& groupName,
                            VARIABLE_SCOPE& scope) = 0;
    virtual void Lock(const std::u16string& name) = 0;
    virtual void Unlock(const std::u16string& name) = 0;
    virtual void EnumCommon(const Collector& collector, std::vector<std::u16string>& list) = 0;
    virtual void GetGroup(const std::u16string& groupName, VARIABLE_SCOPE& scope) = 0;
    virtual void Clear() = 0;
    virtual void Remove(const std::u16string& name) = 0;
};
