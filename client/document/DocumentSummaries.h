#pragma once
// What the game keeps beside its turn databases for the races views and
// scripts: sums of race values over turns, the history of one chosen race
// (kept with the game's file and completed from the open turn databases the
// first time a turn is met), the races graph's settings, and a small cache of
// per-turn planet summaries. Any thread unless a member says otherwise.
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <tuple>

#include "client/foundation/ObjectLock.h"
#include "client/foundation/SmartPtr.h"
#include "client/records/RaceHistory.h"
#include "client/script/GameKey.h"
#include "client/turndata/tools/GroupMasses.h"
#include "platform/CriticalSection.h"

class CGameDB;
class CGameDBRegistry;

class CDocumentSummaries {
public:
    // gameData answers the game's open turn databases (null before they are open).
    explicit CDocumentSummaries(std::function<AUTO::CSmartPtr<CGameDBRegistry>()> gameData)
        : m_GameData(std::move(gameData)) {}
    CDocumentSummaries(const CDocumentSummaries&) = delete;
    CDocumentSummaries& operator=(const CDocumentSummaries&) = delete;

    // Sums of each race's mass lost over the key's turn and the count turns before it.
    void SumRaceValues(std::map<std::u16string, float>& out, const S_GAMEKEY& key, int count) const;
    // The race of the history (page -1 clears it; a closed turn database changes nothing).
    void SetHistoryRace(const S_GAMEKEY& key, const S_STORAGELINK& race);
    std::u16string GetHistoryRace() const { return m_strHistoryRace.Get(); }
    // The history race's figures per turn, read from the open turn databases the
    // first time a turn is met, with the changes against the turn before.
    void GetRaceHistory(std::map<int16_t, S_RACEHISTORY>& out, std::u16string& race);
    // The planet summary of the key's turn (built when missing); the caller holds the database's lock.
    S_PLANETMASSENTRY PlanetSummaryEntry(CGameDB& db, const S_GAMEKEY& key, const S_STORAGELINK& planet);
    // Orders were added to the key's turn: its cached summary is stale.
    void ForgetTurn(const S_GAMEKEY& key);

    // The races graph's chart mode and chosen races (UI thread), kept with the game's file.
    int32_t m_nRacesGraphMode = 0;
    std::list<std::u16string> m_RacesGraphRaces;
    CLockedValue<std::u16string> m_strHistoryRace;

    // The game's file stores and restores the history.
    friend struct S_DOCFILEBLOCKS;

private:
    std::function<AUTO::CSmartPtr<CGameDBRegistry>()> m_GameData;
    CLockedMap<std::u16string, std::map<int16_t, S_RACEHISTORY>> m_RaceHistory;
    // Planet summaries per turn database, under their own lock (never held while taking another).
    mutable CCriticalSection m_PlanetSummaryLock;
    std::map<std::tuple<uint16_t, uint16_t, std::u16string>, S_GROUPMASSSUMMARY> m_PlanetSummaries;
};
