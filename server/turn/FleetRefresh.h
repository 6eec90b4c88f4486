#pragma once
// Keeping a race's fleets in step after an order changed the fleet names of
// some groups, touching only the fleets concerned: rebuilding every fleet
// walks all groups once per fleet, which a file of join orders cannot afford.
#include <string>

namespace VORLAX_KERNEL {
class Fleet;
class Race;
}  // namespace VORLAX_KERNEL

namespace VORLAX_TURN {

// Rebuilds the named fleet from its groups and drops it when none is left.
void RefreshFleet(VORLAX_KERNEL::Race& race, const std::string& name);
// The named fleet rebuilt from its groups, created first when the race has
// none of that name; null when no group carries the name.
VORLAX_KERNEL::Fleet* FleetOfGroups(VORLAX_KERNEL::Race& race, const std::string& name);

}  // namespace VORLAX_TURN
