#pragma once
// The table catalog of the code that is not handed one yet: one
// process-wide catalog, reached through ProcessTableCatalog(), and the
// lookups on it. Readers move to the catalog their owner hands them.
#include <QString>
#include <cstdint>
#include <string>

#include "client/script/TableCatalog.h"

CTableCatalog& ProcessTableCatalog();

// Copies of the entries, each taken under its store's lock.
CTableHeader CopyTableHeader(int32_t tableId);
// -1 when the name (any case) is not a table.
int32_t FindTableId(const std::u16string& name);
// False when the table has no filter of that name.
bool CopyTableFilter(int32_t tableId, const QString& name, S_COMPILEDEXPRESSION& out);
