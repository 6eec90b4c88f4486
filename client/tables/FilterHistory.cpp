#include "client/tables/FilterHistory.h"

#include <algorithm>

#include "platform/Profile.h"

CLockedMap<int32_t, std::vector<QString>> g_TableHistory;

void CFilterHistory::Add(std::vector<QString>& list, const QString& text) {
    if (text.isEmpty()) return;
    list.erase(std::remove(list.begin(), list.end(), text), list.end());
    list.insert(list.begin(), text);
    if (list.size() > kMaxEntries) list.resize(kMaxEntries);
}

std::vector<QString> CFilterHistory::Copy(int32_t tableId) {
    CObjectLock lock(&g_TableHistory);
    auto it = g_TableHistory.Value().find(tableId);
    return it == g_TableHistory.Value().end() ? std::vector<QString>() : it->second;
}

void CFilterHistory::Store(int32_t tableId, const std::vector<QString>& list) {
    CObjectLock lock(&g_TableHistory);
    g_TableHistory.Value()[tableId] = list;
}

void CFilterHistory::Save(CProfile& profile) {
    CObjectLock lock(&g_TableHistory);
    for (const auto& [table, list] : g_TableHistory.Value()) {
        QStringList values;
        for (const QString& text : list) values << text;
        profile.WriteList(QStringLiteral("History\\%1").arg(table), values);
    }
}

void CFilterHistory::Load(const CProfile& profile) {
    CObjectLock lock(&g_TableHistory);
    for (const QString& name : profile.Subsections(QStringLiteral("History"))) {
        bool ok = false;
        const int32_t table = name.toInt(&ok);
        if (!ok) continue;
        std::vector<QString> list;
        const QStringList values = profile.GetList(QStringLiteral("History\\") + name);
        // Oldest first, so that the stored order survives and the limit holds.
        for (auto it = values.rbegin(); it != values.rend(); ++it) Add(list, *it);
        g_TableHistory.Value()[table] = list;
    }
}
