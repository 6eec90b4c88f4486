#include "server/scenario/ScenarioGroupPlacer.h"

#include "server/kernel/ScenarioPlacement.h"
#include "server/scenario/ScenarioException.h"

namespace SCENARIO {

void ScenarioGroupPlacer::operator()(VORLAX_KERNEL::Race& race) {
    if (m_next >= m_scenario.races.size()) return;
    race.PlaceScenarioGroups<CScenarioException>(m_scenario.races[m_next++], m_relative);
}

}  // namespace SCENARIO
