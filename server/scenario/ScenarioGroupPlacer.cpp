/*
 * Finds the scenario race whose id equals the game race's number and has the kernel place its
 * groups, relying on ids being unique.
 */
#include "server/scenario/ScenarioGroupPlacer.h"

#include "server/kernel/ScenarioPlacement.h"
#include "server/scenario/ScenarioException.h"

namespace SCENARIO {

void ScenarioGroupPlacer::operator()(VORLAX_KERNEL::Race& race) {
    for (const CScenario::Race& described : m_scenario.races)
        if (described.id == race.number) {
            race.PlaceScenarioGroups<CScenarioException>(described, m_relative);
            return;
        }
}

}  // namespace SCENARIO
