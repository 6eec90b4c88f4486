#pragma once
// Measures the production generator decides by: technology levels, a survey
// of all races, how far the race lags, whether its fleet is balanced, what
// bombing cost it, and two tests on target table entries.
#include <map>

#include "aiplayer/ForceCensus.h"
#include "aiplayer/TargetTable.h"

namespace TELD {

struct TechLevels {
    float drives = 0, weapons = 0, shields = 0, cargo = 0;
};

struct RaceSurvey {
    TechLevels maxTech{1, 1, 1, 1};
    std::shared_ptr<IRace> leader;
};

struct BombingLosses {
    float total = 0;
    std::map<int32_t, std::shared_ptr<IPlanet>> planets;
};

TechLevels TechLevelsOf(IRace& race);
RaceSurvey SurveyRaces(const std::shared_ptr<IRaceCollection>& races);
TechLevels TechFactors(const TechLevels& a, const TechLevels& b);
bool ForcesBalanced(const ForceCensus& census);
BombingLosses CountBombingLosses(const std::shared_ptr<IBombingList>& bombings);
bool IsUnvisitedTarget(const PlanetEntry& entry);
bool IsVisitedVacancy(const PlanetEntry& entry);

}  // namespace TELD
