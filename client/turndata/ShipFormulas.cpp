/*
 * Applies the header's inline rules to whole records: the functions pick the fields out of a ship
 * type and a technology state, taking tech[0] for the drive and tech[3] for the cargo, and leave
 * the guards against division by zero to the inline rules.
 */
#include "client/turndata/ShipFormulas.h"

#include "client/turndata/GameDBRegistry.h"

namespace FORMULA {

double WeaponsMass(const S_SHIPTYPERECORD& t) { return WeaponsMass(t.armament, t.weapons); }

std::array<double, 4> BlockMasses(const S_SHIPTYPERECORD& t) {
    return {double(t.drive), WeaponsMass(t), double(t.shields), double(t.cargo)};
}

double ShipMass(const S_SHIPTYPERECORD& t, const S_GROUPTECHSTATE& g) {
    return LoadMass(g.load, g.tech[3]) + EmptyMass(t);
}

double GroupMass(const S_SHIPTYPERECORD& t, const S_GROUPTECHSTATE& g) { return GroupMassOfEmpty(EmptyMass(t), g); }

// Needs no test of its own, as FullHoldMass is already 0 without cargo technology. Cargo 10 at
// technology 2 holds (10 + 5) x 2 = 30.
double HoldCapacity(double cargo, double cargoTech) { return FullHoldMass(cargo, cargoTech) * cargoTech; }

double HoldCapacity(const S_SHIPTYPERECORD& t, const S_GROUPTECHSTATE& g) { return HoldCapacity(t.cargo, g.tech[3]); }

double ShipSpeed(const S_SHIPTYPERECORD& t, const S_GROUPTECHSTATE& g) {
    return Speed(t.drive, g.tech[0], ShipMass(t, g));
}

double EmptySpeed(const S_SHIPTYPERECORD& t, double driveTech) { return Speed(t.drive, driveTech, EmptyMass(t)); }

double FullSpeed(const S_SHIPTYPERECORD& t, const S_GROUPTECHSTATE& g) {
    return Speed(t.drive, g.tech[0], EmptyMass(t) + FullHoldMass(t.cargo, g.tech[3]));
}

bool IndustryWeighted(uint32_t options) {
    return (options & GO_HASHNUMBERSARENAMES) && !(options & GO_USUALPRODUCTIONWEIGHTS);
}

double Production(uint32_t options, double population, double industry) {
    // Population 1000 with industry 400 gives 550 by the usual weights and 460 by the industry
    // weights.
    return IndustryWeighted(options) ? 0.1 * population + 0.9 * industry : 0.25 * population + 0.75 * industry;
}

}  // namespace FORMULA
