#pragma once
// The planets within a race's drive reach, with the few figures the order
// generators weigh, by planet number. Entries hold planets of the section
// they were read from and must not outlive it.
#include <map>
#include <memory>

#include "aiplayer/TurnData.h"

namespace TELD {

struct PlanetEntry {
    bool taken = false;
    float range = 0;
    float sparePopulation = 0;
    float freeRoom = 0;
    float size = 0;
    std::shared_ptr<IPlanet> planet;

    PlanetEntry() = default;
    explicit PlanetEntry(const std::shared_ptr<IPlanet>& p);
    bool operator<(const PlanetEntry& other) const { return range < other.range; }
};

using TargetTable = std::map<int32_t, PlanetEntry>;

void BuildTargetTable(IRaceSection& section, IRace& race, TargetTable& table);

// Entries neither taken nor at range 0, ascending by range.
std::vector<PlanetEntry> CandidateList(const TargetTable& table);

}  // namespace TELD
