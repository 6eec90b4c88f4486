#pragma once
// What the turn engine collects from heroes: where they are (for their
// visibility) and which artefacts wait for their owner to regain them.
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "server/kernel/KernelRecords.h"

namespace VORLAX_KERNEL {

struct HeroFleetEntry {
    int race = -1;
    std::string fleetName;
    int group = -1;
};

// Filled by Group::ReportHeroPlace: places (planet, race, group) and fleet entries.
struct HeroPlaces {
    std::vector<SLocation> places;
    std::vector<HeroFleetEntry> fleets;
};

// In: the races whose artefacts are restored. Out: artefacts of other races that lost ships (race, group).
struct HeroRegeneration {
    std::set<int> races;
    std::vector<std::pair<int, int>> waiting;
};

}  // namespace VORLAX_KERNEL
