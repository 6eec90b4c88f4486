#pragma once
// The ship mass of a set of groups and what a set of planets' yards add in one
// turn, class by class, and the planets fortified by stations.
#include <array>
#include <set>

#include "aiplayer/TurnData.h"

namespace TELD {

struct ForceCensus {
    std::array<float, 8> classMass{};
    std::set<int32_t> fortified;
};

ForceCensus TakeForceCensus(const std::shared_ptr<IGroupList>& groups, const std::shared_ptr<IPlanetList>& planets);

}  // namespace TELD
