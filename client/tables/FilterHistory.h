#pragma once
// The filter edits' and mode dialogs' rule for their lists of typed texts.
// The lists themselves are the application's input history (CInputHistory,
// owned by the application's settings), which the program hands to the table
// views' open views and to the windows that edit filters.
#include <QString>
#include <cstdint>
#include <vector>

#include "client/foundation/InputHistory.h"

class CFilterHistory {
public:
    static constexpr size_t kMaxEntries = CInputHistory::kMaxEntries;

    // The one rule for adding a typed text (see CInputHistory::Add).
    static void Add(std::vector<QString>& list, const QString& text) { CInputHistory::Add(list, text); }
};
