#include "client/script/ScriptGlobals.h"

#include <QString>
#include <atomic>

#include "client/script/UserFunctions.h"

CLockedMap<int32_t, CTableHeader> g_TableHeaders;
CLockedMap<std::u16string, int32_t> g_TableNames;
CLockedMap<int32_t, std::map<QString, S_COMPILEDEXPRESSION>> g_TableFilters;

namespace {
std::atomic<IUserFunctions*> g_userFunctions{nullptr};
}

IUserFunctions* GetUserFunctions() { return g_userFunctions.load(); }
void SetUserFunctions(IUserFunctions* functions) { g_userFunctions.store(functions); }

CTableHeader CopyTableHeader(int32_t tableId) {
    CObjectLock lock(&g_TableHeaders);
    return g_TableHeaders.Value()[tableId];
}

int32_t FindTableId(const std::u16string& name) {
    QString lower = QString::fromUtf16(name.data(), qsizetype(name.size())).toLower();
    std::u16string key(reinterpret_cast<const char16_t*>(lower.utf16()), size_t(lower.size()));
    CObjectLock lock(&g_TableNames);
    auto it = g_TableNames.Value().find(key);
    return it != g_TableNames.Value().end() ? it->second : -1;
}

bool CopyTableFilter(int32_t tableId, const QString& name, S_COMPILEDEXPRESSION& out) {
    CObjectLock lock(&g_TableFilters);
    auto t = g_TableFilters.Value().find(tableId);
    if (t == g_TableFilters.Value().end()) return false;
    auto f = t->second.find(name);
    if (f == t->second.end()) return false;
    out = f->second;
    return true;
}
