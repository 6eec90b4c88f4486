#pragma once
// The application's stores that the script engine reads: column sets by table
// id, table ids by lower-case table name, and named filters by table id. Each
// is guarded by its own critical section, held only while an entry is looked
// up, copied or replaced (CObjectLock<...>(&g_TableHeaders) around Value()).
#include <QString>
#include <cstdint>
#include <map>
#include <string>

#include "client/foundation/ObjectLock.h"
#include "client/script/CompiledExpression.h"
#include "client/script/TableHeader.h"

extern CLockedMap<int32_t, CTableHeader> g_TableHeaders;
extern CLockedMap<std::u16string, int32_t> g_TableNames;
extern CLockedMap<int32_t, std::map<QString, S_COMPILEDEXPRESSION>> g_TableFilters;

// Copies of the entries, each taken under its store's lock.
CTableHeader CopyTableHeader(int32_t tableId);
// -1 when the name (any case) is not a table.
int32_t FindTableId(const std::u16string& name);
// False when the table has no filter of that name.
bool CopyTableFilter(int32_t tableId, const QString& name, S_COMPILEDEXPRESSION& out);
