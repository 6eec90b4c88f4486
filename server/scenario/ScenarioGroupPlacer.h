#pragma once
// Applied to a new game's races in number order: places each race's groups and
// heroes as the scenario race of the same number describes them (a game's races
// are numbered by their scenario ids, which a scenario may list in any order).
// A race without a scenario race of its number is left as it is. Locations
// are relative (positions among the race's own planets, smallest first) when
// the scenario lists fewer planets than it declares, planet numbers otherwise.
// Raises CScenarioException on the first bad location or unknown design.
#include "server/kernel/Race.h"
#include "server/scenario/Scenario.h"

namespace SCENARIO {

class ScenarioGroupPlacer {
public:
    explicit ScenarioGroupPlacer(const CScenario& scenario)
        : m_scenario(scenario), m_relative(static_cast<int64_t>(scenario.planets.size()) != scenario.planets_num) {}
    void operator()(VORLAX_KERNEL::Race& race);

private:
    const CScenario& m_scenario;
    bool m_relative;
};

}  // namespace SCENARIO
