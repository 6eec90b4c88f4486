/*
 * Writes race ids into a team's members in place, so a throw midway leaves the earlier members
 * already resolved.
 */
#include "server/scenario/ScenarioTeam.h"

#include "server/scenario/ScenarioException.h"

namespace SCENARIO {

void ResolveTeamMembers(ScenarioTeam& team, const std::map<std::u16string, int32_t>& raceIds) {
    for (auto& [id, raceName] : team.members) {
        auto it = raceIds.find(raceName);
        if (it == raceIds.end()) throw CScenarioException(u"Unresolved race name\"" + raceName + u"\"");
        id = it->second;
    }
    // Must follow the loop: until then the first member's id may still be the -1 of AddMember.
    if (team.name.empty() && !team.members.empty()) team.captain = team.members.front().first;
}

}  // namespace SCENARIO
