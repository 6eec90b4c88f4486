#pragma once
// Objects with named members and methods, and containers indexed by value.
// Every failure a script causes throws CPostfixProcException with one of the
// fixed texts ("Invalid members name.", "Invalid methods name.",
// "Invalid numver of parameters.", "Internal error.",
// "This object is not a container") and leaves the object unchanged.
// Called on the thread that runs the script; no locking here.
#include <string>
#include <vector>

#include "client/script/BasicAccess.h"
#include "client/script/Variable.h"

using VARIABLE_LIST = std::vector<S_VARIABLE>;

class IObjectsAccess : public IBasicAccess {
public:
    // An array (kind 6) of the member names.
    virtual void GetMembers(S_VARIABLE& result) = 0;
    // An array of "name(a,b,...)" texts, one per method in name order. Default: empty.
    virtual void GetMethods(S_VARIABLE& result);
    virtual void GetMember(S_VARIABLE& result, const std::u16string& name) = 0;
    // The script's method call hands the arguments last first. Default: the number 0.
    virtual void CallMethod(S_VARIABLE& result, const std::u16string& name, VARIABLE_LIST& args);
    // Default: 0.
    virtual int GetMethodParamCount(const std::u16string& name);
    // Default: throws "This object is not a container".
    virtual void GetItem(S_VARIABLE& result, S_VARIABLE& index);
    // "members" and "methods", the same for every object.
    virtual bool IsCommonMember(const std::u16string& name);
    virtual bool IsContainer();
    // "members" gives GetMembers, "methods" GetMethods; any other name the number 0.
    virtual void GetCommonMember(S_VARIABLE& result, const std::u16string& name);
    virtual int GetObjectType();

    // "name(a,b)" for a method of two parameters: the method-list rule.
    static std::u16string MethodSignature(const std::u16string& name, int paramCount);
};
