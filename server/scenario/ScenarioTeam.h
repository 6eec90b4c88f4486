#pragma once
// The small records that belong to a scenario alone: its teams, its game
// master's account and the entries of its turn schedule.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace SCENARIO {

struct ScenarioTeam {
    using Member = std::pair<int32_t, std::u16string>;  // race id, race name

    std::u16string name;
    int32_t captain = -1;
    std::vector<Member> members;

    // Appends a member not yet resolved to a race id (-1).
    void AddMember(const std::u16string& raceName) { members.emplace_back(-1, raceName); }
    const std::vector<Member>& Members() const { return members; }
    bool operator==(const ScenarioTeam&) const = default;
};

struct GMAccount {
    std::string address;
    std::string password;
    bool operator==(const GMAccount&) const = default;
};

struct ScheduleEntry {
    uint8_t mode = 1;  // 1 at a fixed time ("at"), 0 every period ("every")
    uint8_t day = 0;   // 0 Sunday to 6 Saturday
    std::string time;  // kept as written
    bool operator==(const ScheduleEntry&) const = default;
};

// Gives every member the id of its name in raceIds (exact match); a team
// without a name takes its first member as captain. An unknown name raises
// CScenarioException "Unresolved race name"<name>"".
void ResolveTeamMembers(ScenarioTeam& team, const std::map<std::u16string, int32_t>& raceIds);

}  // namespace SCENARIO
