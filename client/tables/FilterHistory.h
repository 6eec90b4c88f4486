#pragma once
// The application's expression history of each table (the manual filters the
// user typed), keyed by table id under its own lock, and the one rule for
// adding to it: the newest text first, each text once, at most kMaxEntries
// (the profile must not grow without end). Plain values; any thread.
#include <QString>
#include <cstdint>
#include <vector>

#include "client/foundation/ObjectLock.h"

class CProfile;

class CFilterHistory {
public:
    static constexpr size_t kMaxEntries = 50;

    // Puts the text first, removing an equal entry (exact comparison) and
    // the oldest entries beyond the limit; an empty text changes nothing.
    static void Add(std::vector<QString>& list, const QString& text);

    // Copies of the table's list, and the list written back whole.
    static std::vector<QString> Copy(int32_t tableId);
    static void Store(int32_t tableId, const std::vector<QString>& list);
    // Profile form: section "History\<table id>", "Count" and "1".."n".
    static void Save(CProfile& profile);
    static void Load(const CProfile& profile);
};

extern CLockedMap<int32_t, std::vector<QString>> g_TableHistory;
