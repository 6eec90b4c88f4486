#pragma once
// The race history the game's file keeps, put in place or read as the file's
// blocks do (an explicit instantiation may name the private member).
#include "client/document/DocumentSummaries.h"

namespace {
using RaceHistoryStore = CLockedMap<std::u16string, std::map<int16_t, S_RACEHISTORY>>;
template <RaceHistoryStore CDocumentSummaries::*Member>
struct S_HISTORYSTORE {
    friend RaceHistoryStore& StoredRaceHistory(CDocumentSummaries& summaries) { return summaries.*Member; }
};
template struct S_HISTORYSTORE<&CDocumentSummaries::m_RaceHistory>;
RaceHistoryStore& StoredRaceHistory(CDocumentSummaries& summaries);
}  // namespace
