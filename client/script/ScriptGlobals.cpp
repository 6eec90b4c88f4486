/*
 * Holds the process-wide pointer to the store of user functions and the one shared table catalog,
 * to which the look-ups forward.
 */
#include "client/script/ScriptGlobals.h"

#include <QString>
#include <atomic>

#include "client/script/UserFunctions.h"

namespace {
// Not owned: replacing the pointer does not delete the previous store.
std::atomic<IUserFunctions*> g_userFunctions{nullptr};
}

IUserFunctions* GetUserFunctions() { return g_userFunctions.load(); }
void SetUserFunctions(IUserFunctions* functions) { g_userFunctions.store(functions); }

CTableCatalog& ProcessTableCatalog() {
    // Built on first use, which C++ makes thread-safe.
    static CTableCatalog catalog;
    return catalog;
}

CTableHeader CopyTableHeader(int32_t tableId) { return ProcessTableCatalog().Header(tableId); }

int32_t FindTableId(const std::u16string& name) { return ProcessTableCatalog().FindTableId(name); }

bool CopyTableFilter(int32_t tableId, const QString& name, S_COMPILEDEXPRESSION& out) {
    return ProcessTableCatalog().CopyFilter(tableId, name, out);
}
