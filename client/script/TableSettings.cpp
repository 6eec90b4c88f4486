/*
 * Reads and replaces colour names and custom columns under each map's own lock, handing out copies
 * so that callers work on them after the lock is released.
 */
#include "client/script/TableSettings.h"

bool CTableSettings::FindColorName(const QString& name, COLORREF& color) const {
    // The dictionary holds lower-case names, so " Red " is looked up as "red".
    const QString key = name.trimmed().toLower();
    CSingleLock lock(colorNames.m_cs);
    auto it = colorNames.Value().find(key);
    if (it == colorNames.Value().end()) return false;
    color = it->second;
    return true;
}

std::vector<QString> CTableSettings::ColorNames() const {
    std::vector<QString> names;
    CSingleLock lock(colorNames.m_cs);
    for (const auto& entry : colorNames.Value()) names.push_back(entry.first);
    return names;
}

std::vector<S_NAMEDEXPRESSION> CTableSettings::CustomColumns(int32_t tableId) const {
    CSingleLock lock(customColumns.m_cs);
    auto it = customColumns.Value().find(tableId);
    // The copy is complete before the lock's destructor runs.
    return it == customColumns.Value().end() ? std::vector<S_NAMEDEXPRESSION>() : it->second;
}

void CTableSettings::SetCustomColumns(int32_t tableId, std::vector<S_NAMEDEXPRESSION> list) {
    CSingleLock lock(customColumns.m_cs);
    customColumns.Value()[tableId] = std::move(list);
}
