#pragma once
// CInputHistory: the texts typed into the filter edits and mode dialogs, one
// list per view or table id, newest first. The application's settings own the
// one store, load it at start and write it back at exit; the table windows
// read and extend it.
//
// Threads: any; every call takes the store's lock only for its own copy.
#include <QString>
#include <cstdint>
#include <map>
#include <vector>

#include "client/foundation/ObjectLock.h"

class CInputHistory {
public:
    static constexpr size_t kMaxEntries = 50;

    // Puts the text first, removing an equal entry (exact comparison) and the
    // oldest entries beyond the limit; an empty text changes nothing.
    static void Add(std::vector<QString>& list, const QString& text);

    // A copy of the id's list (empty when it has none), and the list written back whole.
    std::vector<QString> Copy(int32_t id) const;
    void Store(int32_t id, std::vector<QString> list);
    // Every list, for saving; and all of them replaced, for loading.
    std::map<int32_t, std::vector<QString>> All() const;
    void Replace(std::map<int32_t, std::vector<QString>> lists);

private:
    CLockedMap<int32_t, std::vector<QString>> m_lists;
};
