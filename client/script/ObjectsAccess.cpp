/*
 * Gives script objects their default behaviour: no methods, no indexing, and the member names
 * common to all objects. GetCommonMember turns such a name into a code and calls the virtual
 * GetMembers or GetMethods, so the derived class supplies the list.
 */
#include "client/script/ObjectsAccess.h"

#include "client/script/NameTables.h"
#include "client/script/PostfixProcException.h"

void IObjectsAccess::GetMethods(S_VARIABLE& result) {
    result = S_VARIABLE(VK_ARRAY);
    result.GetElements().clear();
}

void IObjectsAccess::CallMethod(S_VARIABLE& result, const std::u16string&, VARIABLE_LIST&) {
    result = S_VARIABLE(0.0f);
}

int IObjectsAccess::GetMethodParamCount(const std::u16string&) { return 0; }

void IObjectsAccess::GetItem(S_VARIABLE&, S_VARIABLE&) { throw CPostfixProcException(ScriptErrors::kNotContainer); }

bool IObjectsAccess::IsCommonMember(const std::u16string& name) { return NameTables::CommonMembers().count(name) != 0; }

bool IObjectsAccess::IsContainer() { return false; }

void IObjectsAccess::GetCommonMember(S_VARIABLE& result, const std::u16string& name) {
    result = S_VARIABLE(0.0f);
    // This check keeps at() from throwing std::out_of_range, so an override of IsCommonMember must
    // not accept names the table lacks.
    if (!IsCommonMember(name)) return;
    switch (NameTables::CommonMembers().at(name)) {
        case 0:
            GetMembers(result);
            break;
        case 1:
            GetMethods(result);
            break;
        default:
            break;
    }
}

int IObjectsAccess::GetObjectType() { return 0; }

// "CELL" with 1 gives "CELL(a)"; after the 26th parameter the letters start again at a.
std::u16string IObjectsAccess::MethodSignature(const std::u16string& name, int paramCount) {
    std::u16string out = name + u'(';
    for (int i = 0; i < paramCount; ++i) {
        if (i) out += u',';
        out += char16_t(u'a' + (i % 26));
    }
    out += u')';
    return out;
}
