/*
 * Answers sums of race values, the history of one race and planet masses from the game's open turn
 * databases. A database is found through the registry by its key and read under its object lock;
 * PlanetSummaryEntry is handed one its caller has already locked. The race set by SetHistoryRace
 * decides which history GetRaceHistory completes and copies out. Planet summaries are cached per
 * turn, revision and race until ForgetTurn drops them or the cache fills up.
 */
#include "client/document/DocumentSummaries.h"

#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/turndata/tools/RaceLists.h"

namespace {
// The race name is lowercased, so keys that differ only in its case share one cache entry; storing
// and forgetting must both build their key here.
std::tuple<uint16_t, uint16_t, std::u16string> SummaryKey(const S_GAMEKEY& key) {
    return {key.turn, key.revision,
            QString::fromUtf16(key.raceName.data(), qsizetype(key.raceName.size())).toLower().toStdU16String()};
}
}  // namespace

void CDocumentSummaries::SumRaceValues(std::map<std::u16string, float>& out, const S_GAMEKEY& key, int count) const {
    out.clear();
    auto registry = m_GameData();
    if (!registry || !registry->Find(key)) return;
    // With turn 5 and count 2 this takes turns 5, 4 and 3; with turn 1 and count 4 it stops at
    // turn 0, so the subtraction below cannot wrap. Earlier turns are looked up at revision 0.
    for (int back = 0; back <= count && back <= int(key.turn); ++back) {
        const S_GAMEKEY k(uint16_t(key.turn - back), back == 0 ? key.revision : uint16_t(0), key.raceName);
        auto db = registry->Find(k);
        if (!db) continue;
        CObjectLock lock(db.Get());
        SumRaceValuesByName(*db, out);
    }
}

void CDocumentSummaries::SetHistoryRace(const S_GAMEKEY& key, const S_STORAGELINK& race) {
    if (race.IsNone()) {
        m_strHistoryRace.Set(std::u16string());
        return;
    }
    auto registry = m_GameData();
    auto db = registry ? registry->Find(key) : AUTO::CSmartPtr<CGameDB>();
    if (!db) return;
    std::u16string name;
    {
        CObjectLock lock(db.Get());
        if (!CTurnReader(*db).GetRaceName(race, name)) return;
    }
    m_strHistoryRace.Set(name);
}

void CDocumentSummaries::GetRaceHistory(std::map<int16_t, S_RACEHISTORY>& out, std::u16string& race) {
    race = m_strHistoryRace.Get();
    if (race.empty()) return;
    CObjectLock lock(&m_RaceHistory);
    auto& turns = m_RaceHistory.Value()[race];
    auto registry = m_GameData();
    std::vector<S_GAMEKEY> keys;
    if (registry) registry->GetKeys(keys);
    for (const S_GAMEKEY& key : keys) {
        S_RACEHISTORY& entry = turns[int16_t(key.turn)];
        if (!entry.pending) continue;
        auto db = registry->Find(S_GAMEKEY(key.turn, registry->GetLastRevision(key.turn), key.raceName));
        if (!db) continue;
        CObjectLock dbLock(db.Get());
        DROP::S_DROPRACE record;
        if (CTurnReader(*db).GetRaceByName(race, record)) entry.race = record.race;
    }
    // The map runs in ascending turn order, so with only turns 3 and 5 known, 5 is compared with
    // 3. The first turn has nothing to be compared with.
    const S_RACEHISTORY* previous = nullptr;
    for (auto& [turn, entry] : turns) {
        if (entry.pending) {
            if (previous) ComputeRaceChanges(entry, *previous);
            entry.pending = 0;
        }
        previous = &entry;
    }
    out = turns;
}

S_PLANETMASSENTRY CDocumentSummaries::PlanetSummaryEntry(CGameDB& db, const S_GAMEKEY& key,
                                                         const S_STORAGELINK& planet) {
    const auto cacheKey = SummaryKey(key);
    {
        CSingleLock lock(m_PlanetSummaryLock);
        auto it = m_PlanetSummaries.find(cacheKey);
        if (it != m_PlanetSummaries.end()) return it->second.planets[planet];
    }
    // Built outside the summary lock (the caller holds only the database's); a
    // summary another thread stored meanwhile is as good as this one.
    S_GROUPMASSSUMMARY summary;
    CollectGroupMasses(db, summary);
    CSingleLock lock(m_PlanetSummaryLock);
    if (m_PlanetSummaries.size() >= 16) m_PlanetSummaries.clear();
    // emplace keeps an entry already stored under this key, and the planet is then read from that
    // one.
    auto& stored = m_PlanetSummaries.emplace(cacheKey, std::move(summary)).first->second;
    return stored.planets[planet];
}

void CDocumentSummaries::ForgetTurn(const S_GAMEKEY& key) {
    CSingleLock lock(m_PlanetSummaryLock);
    m_PlanetSummaries.erase(SummaryKey(key));
}
