#pragma once
// The filter edits' and mode dialogs' way to the application's input history
// (CInputHistory, owned by the application's settings and handed over by the
// program once it is made). Until it is handed over, as in tests of the windows
// alone, a store of the tables' own stands in.
#include <QString>
#include <cstdint>
#include <vector>

#include "client/foundation/InputHistory.h"

class CFilterHistory {
public:
    static constexpr size_t kMaxEntries = CInputHistory::kMaxEntries;

    // The one rule for adding a typed text (see CInputHistory::Add).
    static void Add(std::vector<QString>& list, const QString& text) { CInputHistory::Add(list, text); }

    // Copies of the table's list, and the list written back whole.
    static std::vector<QString> Copy(int32_t tableId);
    static void Store(int32_t tableId, const std::vector<QString>& list);

    // The application's history (null: the stand-in again). User-interface
    // thread, before the first window and after the last one is gone.
    static void SetStore(CInputHistory* store);
};
