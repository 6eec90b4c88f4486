/*
 * Rebuilds single fleets from the groups that carry their name, keeping the numbers of the fleets
 * behind a dropped one equal to their places in the list.
 */
#include "server/turn/FleetRefresh.h"

#include "server/kernel/Race.h"

namespace VORLAX_TURN {

using namespace VORLAX_KERNEL;

void RefreshFleet(Race& race, const std::string& name) {
    if (name.empty()) return;
    const int f = race.FindFleet(name);
    Fleet* fleet = race.GetFleet(f);
    if (!fleet) return;
    fleet->Update();
    if (!fleet->members.empty()) return;
    race.fleets.erase(race.fleets.begin() + f);
    // Later fleets moved down one place: dropping fleet 1 of four turns 2 and 3 into 1 and 2.
    for (size_t i = f; i < race.fleets.size(); ++i) race.fleets[i].number = static_cast<int32_t>(i);
}

Fleet* FleetOfGroups(Race& race, const std::string& name) {
    if (name.empty()) return nullptr;
    if (race.FindFleet(name) < 0) {
        Fleet fleet;
        fleet.name = name;
        fleet.owner = race.number;
        fleet.SetParent(race.GetParent());
        fleet.number = static_cast<int32_t>(race.fleets.size());
        race.fleets.push_back(fleet);
    }
    // A new fleet that no group names is dropped again here, so the lookup below finds nothing.
    RefreshFleet(race, name);
    return race.GetFleet(race.FindFleet(name));
}

}  // namespace VORLAX_TURN
