/*
 * Builds kernel ship types from scenario records, with the overload chosen by the record's type.
 * Both overloads pass the same five design values to the constructor; the hero one then marks the
 * design and fills its two modifiers through ToModifier.
 */
#include "server/scenario/KernelShipTypes.h"

namespace SCENARIO {

VORLAX_KERNEL::ModifierPair ToModifier(const ScenarioRecords::Race::TechModifier& m) {
    VORLAX_KERNEL::ModifierPair pair;
    // Values are matched by position, so both lists must keep the order drive, weapons, shields,
    // cargo.
    pair.multiplier = {m.factors.drive, m.factors.weapons, m.factors.shields, m.factors.cargo};
    pair.addend = {m.addends.drive, m.addends.weapons, m.addends.shields, m.addends.cargo};
    return pair;
}

VORLAX_KERNEL::ShipType ToKernelShipType(const std::string& name, const ScenarioRecords::Race::ShipType& design) {
    // locked, deleted, heroDesign and heroKind stay 0 and both modifiers neutral.
    return VORLAX_KERNEL::ShipType(name, design.drive, design.arm, design.weapons, design.shields, design.cargo);
}

VORLAX_KERNEL::ShipType ToKernelShipType(const std::string& name, const ScenarioRecords::Race::HeroesType& design) {
    VORLAX_KERNEL::ShipType type(name, design.drive, design.arm, design.weapons, design.shields, design.cargo);
    type.heroDesign = 1;
    type.heroKind = design.kind;
    type.friendsModifier = ToModifier(design.to_friends);
    type.enemiesModifier = ToModifier(design.to_enemies);
    return type;
}

}  // namespace SCENARIO
