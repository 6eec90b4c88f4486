#pragma once
// CDocumentRaces: the races the player plays in a game, each with the password
// its orders are sent with (a race may be listed before the player gave one).
// Kept in the game document file. Any thread.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "client/document/DocumentRecords.h"
#include "platform/CriticalSection.h"

class CDocumentRaces {
public:
    std::vector<S_RACEENTRY> All() const;
    // Replaces the list; of two entries of one race the first counts.
    void SetAll(const std::vector<S_RACEENTRY>& races);
    // Lists the race; false for an empty name or one listed already.
    bool Add(const S_RACEENTRY& entry);
    // Lists the race without a password (the player gives one later).
    bool Add(const std::u16string& race);
    bool SetPassword(const std::u16string& race, const std::u16string& password);
    // The race's password (perhaps empty), or nothing when the race is not listed.
    std::optional<std::u16string> PasswordOf(const std::u16string& race) const;
    // The race's password; empty when it has none or is not listed.
    std::u16string Password(const std::u16string& race) const { return PasswordOf(race).value_or(std::u16string()); }
    // The race whose password it is; empty when none.
    std::u16string RaceByPassword(const std::u16string& password) const;

private:
    mutable CCriticalSection m_Lock;
    std::vector<S_RACEENTRY> m_Races;
    std::map<std::u16string, size_t> m_Index;
};
