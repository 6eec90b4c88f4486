/*
 * Looks up, copies and replaces table definitions, with each member locking just the one store it
 * uses. Results leave as copies made before the lock is released, so a caller can go on using them
 * while the user edits the originals.
 */
#include "client/script/TableCatalog.h"

#include <algorithm>

CTableHeader CTableCatalog::Header(int32_t tableId) {
    CObjectLock lock(&headers);
    // The index operator adds an empty set for an unknown id, which is why this member is not
    // const; FindHeader searches instead.
    return headers.Value()[tableId];
}

CTableHeader CTableCatalog::FindHeader(int32_t tableId) const {
    CObjectLock lock(&headers);
    const auto it = headers.Value().find(tableId);
    return it != headers.Value().end() ? it->second : CTableHeader();
}

int32_t CTableCatalog::CellOfColumn(int32_t tableId, const QString& name) {
    CObjectLock lock(&headers);
    return headers.Value()[tableId].GetColumnByName(name).m_cellIndex;
}

void CTableCatalog::SetHeader(int32_t tableId, const CTableHeader& header) {
    CObjectLock lock(&headers);
    headers.Value()[tableId] = header;
}

void CTableCatalog::InstallDefaultHeader(int32_t tableId, const CTableHeader& columns) {
    CObjectLock lock(&headers);
    // This reference points into the shared map, so it may be used only while the lock is held.
    CTableHeader& kept = headers.Value()[tableId];
    // A column whose saved line could not be read back has no name: it would show as a
    // blank caption over nothing, so such a set gives way to the defaults as an empty one does.
    const bool unread = std::any_of(kept.m_columns.begin(), kept.m_columns.end(),
                                    [](const S_TABLECELLHEADER& c) { return c.m_name.trimmed().isEmpty(); });
    // The empty test is needed separately, because any_of gives false for a set without columns.
    if (kept.m_columns.empty() || unread) kept = columns;
}

int32_t CTableCatalog::FindTableId(const std::u16string& name) const {
    const QString lower = QString::fromUtf16(name.data(), qsizetype(name.size())).toLower();
    // The keys are lower case, so "Planets" is searched as "planets". This is done before locking
    // to keep the lock short.
    const std::u16string key(reinterpret_cast<const char16_t*>(lower.utf16()), size_t(lower.size()));
    CObjectLock lock(&names);
    auto it = names.Value().find(key);
    return it != names.Value().end() ? it->second : -1;
}

// The filter name must match in case, unlike a table name. When the result is false, out is left
// untouched.
bool CTableCatalog::CopyFilter(int32_t tableId, const QString& name, S_COMPILEDEXPRESSION& out) const {
    CObjectLock lock(&filters);
    auto t = filters.Value().find(tableId);
    if (t == filters.Value().end()) return false;
    auto f = t->second.find(name);
    if (f == t->second.end()) return false;
    out = f->second;
    return true;
}

CTableCatalog::FilterSet CTableCatalog::Filters(int32_t tableId) const {
    CObjectLock lock(&filters);
    const auto it = filters.Value().find(tableId);
    return it != filters.Value().end() ? it->second : FilterSet();
}

void CTableCatalog::SetFilters(int32_t tableId, FilterSet set) {
    CObjectLock lock(&filters);
    // Replaces the whole set, so a filter missing from the new one is gone.
    filters.Value()[tableId] = std::move(set);
}
