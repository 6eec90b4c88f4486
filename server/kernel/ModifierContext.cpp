/*
 * Turns the recorded heroes of one place into a single modifier: find the place, feed its (race,
 * group) pairs to a collector in recorded order, return the collector's result. A place without an
 * entry gives a default ModifierPair.
 */
#include "server/kernel/ModifierContext.h"

#include "server/kernel/FriendsEffectCollector.h"
#include "server/kernel/HeroEffectCollector.h"

namespace VORLAX_KERNEL {

ModifierPair ModifierContext::AtPlanet(const std::map<int, Entries>& table, int planet, int race,
                                       std::vector<Race>& races) {
    auto it = table.find(planet);
    if (it == table.end()) return ModifierPair();
    HeroEffectCollector collector(race, races);
    for (const auto& [r, g] : it->second) collector(r, g);
    return collector.Result();
}

ModifierPair ModifierContext::InFleet(int race, const std::string& fleet, std::vector<Race>& races) const {
    auto it = fleets.find({race, fleet});
    if (it == fleets.end()) return ModifierPair();
    // No race is passed on: the fleet key already names it.
    FriendsEffectCollector collector(races);
    for (const auto& [r, g] : it->second) collector(r, g);
    return collector.Result();
}

}  // namespace VORLAX_KERNEL
