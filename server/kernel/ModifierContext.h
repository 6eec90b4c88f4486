#pragma once
// The heroes that act on other groups in a turn, as the turn engine collects
// them when it recomputes modifiers: heroes in orbit by planet, launched heroes
// by their origin planet, and heroes in fleets by (race, fleet name). Each
// entry is (race number, group number). Lookups give the modifier a group of
// race R takes at a place; neutral where no hero is recorded.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "server/kernel/TechState.h"

namespace VORLAX_KERNEL {

class Race;

class ModifierContext {
public:
    using Entries = std::vector<std::pair<int, int>>;

    ModifierPair InOrbit(int planet, int race, std::vector<Race>& races) const {
        return AtPlanet(orbit, planet, race, races);
    }
    ModifierPair Launched(int planet, int race, std::vector<Race>& races) const {
        return AtPlanet(launched, planet, race, races);
    }
    ModifierPair InFleet(int race, const std::string& fleet, std::vector<Race>& races) const;

    std::map<int, Entries> orbit;
    std::map<int, Entries> launched;
    std::map<std::pair<int, std::string>, Entries> fleets;

private:
    static ModifierPair AtPlanet(const std::map<int, Entries>& table, int planet, int race, std::vector<Race>& races);
};

}  // namespace VORLAX_KERNEL
