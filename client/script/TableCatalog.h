#pragma once
// CTableCatalog: the definitions of the report tables that expressions, the
// script's queries and the table views work from: the column set of every
// table id, the table ids by lower-case table name (a query names its table
// by one word), and the named filters of every table id.
//
// One catalog per application: its settings own it (the column sets and
// filters are kept in the profile, the names are set at start from the
// string table) and hand it by reference to whatever compiles expressions,
// fills or shows tables. It outlives every reader.
//
// Threads: workers read it while the user edits columns and filters. Each
// store has its own lock, held only while an entry is looked up, copied or
// replaced (CObjectLock<...>(&catalog.headers) around Value()); the members
// below take it themselves.
#include <QString>
#include <cstdint>
#include <map>
#include <string>

#include "client/foundation/ObjectLock.h"
#include "client/script/CompiledExpression.h"
#include "client/script/TableHeader.h"

class CTableCatalog {
public:
    using FilterSet = std::map<QString, S_COMPILEDEXPRESSION>;

    CLockedMap<int32_t, CTableHeader> headers;
    CLockedMap<std::u16string, int32_t> names;
    CLockedMap<int32_t, FilterSet> filters;

    CTableCatalog() = default;
    CTableCatalog(const CTableCatalog&) = delete;
    CTableCatalog& operator=(const CTableCatalog&) = delete;

    // A copy of the table's column set; a table without one gets an empty
    // set, which is kept (and written back with the others).
    CTableHeader Header(int32_t tableId);
    // A copy of the table's column set; empty when it has none, and nothing is added.
    CTableHeader FindHeader(int32_t tableId) const;
    // The cell index of the table's column of that name, -1 when it has none
    // (the table gets an empty column set when it had none, as Header).
    int32_t CellOfColumn(int32_t tableId, const QString& name);
    // Replaces the table's column set.
    void SetHeader(int32_t tableId, const CTableHeader& header);
    // Puts the table's default columns in place when it has none, an empty set, or a set
    // with a column that could not be read back (a column without a name).
    void InstallDefaultHeader(int32_t tableId, const CTableHeader& columns);
    // -1 when the name (any case) is not a table.
    int32_t FindTableId(const std::u16string& name) const;
    // False when the table has no filter of that name.
    bool CopyFilter(int32_t tableId, const QString& name, S_COMPILEDEXPRESSION& out) const;
    // A copy of the table's named filters (none: empty); SetFilters replaces them.
    FilterSet Filters(int32_t tableId) const;
    void SetFilters(int32_t tableId, FilterSet set);
};
