#include "client/tables/FilterHistory.h"

namespace {

CInputHistory* g_store = nullptr;

CInputHistory& Current() {
    static CInputHistory standIn;
    return g_store ? *g_store : standIn;
}

}  // namespace

std::vector<QString> CFilterHistory::Copy(int32_t tableId) { return Current().Copy(tableId); }

void CFilterHistory::Store(int32_t tableId, const std::vector<QString>& list) { Current().Store(tableId, list); }

void CFilterHistory::SetStore(CInputHistory* store) { g_store = store; }
