#pragma once
// What a kernel ship type receives from a scenario race's designs: an ordinary
// design from a ship type, a predefined hero design (which the rename and
// delete orders refuse) from a heroes type.
#include <string>

#include "server/kernel/ShipType.h"
#include "server/scenario/ScenarioRecords.h"

namespace SCENARIO {

// A hero's modifier towards friends or enemies, factors and addends value by value.
VORLAX_KERNEL::ModifierPair ToModifier(const ScenarioRecords::Race::TechModifier& modifier);
VORLAX_KERNEL::ShipType ToKernelShipType(const std::string& name, const ScenarioRecords::Race::ShipType& design);
VORLAX_KERNEL::ShipType ToKernelShipType(const std::string& name, const ScenarioRecords::Race::HeroesType& design);

}  // namespace SCENARIO
