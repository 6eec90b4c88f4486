/*
 * Keeps the lists behind one lock and hands out copies. Add works on the caller's copy alone, so
 * an entry reaches the store only when Store writes that list back.
 */
#include "client/foundation/InputHistory.h"

#include <algorithm>

void CInputHistory::Add(std::vector<QString>& list, const QString& text) {
    if (text.isEmpty()) return;
    list.erase(std::remove(list.begin(), list.end(), text), list.end());
    list.insert(list.begin(), text);
    // The newest entry is first, so cutting the tail drops the oldest.
    if (list.size() > kMaxEntries) list.resize(kMaxEntries);
}

std::vector<QString> CInputHistory::Copy(int32_t id) const {
    CObjectLock lock(&m_lists);
    auto it = m_lists.Value().find(id);
    return it == m_lists.Value().end() ? std::vector<QString>() : it->second;
}

void CInputHistory::Store(int32_t id, std::vector<QString> list) {
    CObjectLock lock(&m_lists);
    m_lists.Value()[id] = std::move(list);
}

std::map<int32_t, std::vector<QString>> CInputHistory::All() const { return m_lists.Get(); }

void CInputHistory::Replace(std::map<int32_t, std::vector<QString>> lists) { m_lists.Set(lists); }
