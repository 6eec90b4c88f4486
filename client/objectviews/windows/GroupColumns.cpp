#include "client/objectviews/windows/GroupColumns.h"

#include <algorithm>

#include "client/foundation/ObjectLock.h"
#include "client/script/TableCatalog.h"

std::vector<S_BUILTINCOLUMN> JoinColumns(std::initializer_list<std::span<const S_BUILTINCOLUMN>> runs) {
    std::vector<S_BUILTINCOLUMN> columns;
    for (std::span<const S_BUILTINCOLUMN> run : runs) columns.insert(columns.end(), run.begin(), run.end());
    return columns;
}

void InstallGroupColumns(CTableCatalog& catalog, int32_t tableId, const CTableHeader& defaults) {
    CObjectLock lock(&catalog.headers);
    CTableHeader& kept = catalog.headers.Value()[tableId];
    const bool unread = std::any_of(kept.m_columns.begin(), kept.m_columns.end(),
                                    [](const S_TABLECELLHEADER& c) { return c.m_name.trimmed().isEmpty(); });
    if (kept.m_columns.empty() || unread) kept = defaults;
}
