#include "client/turndata/ShipFormulas.h"

#include "client/turndata/GameDBRegistry.h"

namespace FORMULA {

double WeaponsMass(int32_t armament, double weapons) { return (double(armament) + 1) * weapons * 0.5; }

double WeaponsMass(const S_SHIPTYPERECORD& t) { return WeaponsMass(t.armament, t.weapons); }

std::array<double, 4> BlockMasses(const S_SHIPTYPERECORD& t) {
    return {double(t.drive), WeaponsMass(t), double(t.shields), double(t.cargo)};
}

double EmptyMass(double drive, int32_t armament, double weapons, double shields, double cargo) {
    return drive + WeaponsMass(armament, weapons) + shields + cargo;
}

double EmptyMass(const S_SHIPTYPERECORD& t) { return EmptyMass(t.drive, t.armament, t.weapons, t.shields, t.cargo); }

double ShipMass(const S_SHIPTYPERECORD& t, const S_GROUPTECHSTATE& g) {
    return LoadMass(g.load, g.tech[3]) + EmptyMass(t);
}

double GroupMass(const S_SHIPTYPERECORD& t, const S_GROUPTECHSTATE& g) { return GroupMassOfEmpty(EmptyMass(t), g); }

double FullHoldMass(double cargo, double cargoTech) { return cargoTech > 0 ? cargo + 0.05 * cargo * cargo : 0.0; }

double HoldCapacity(double cargo, double cargoTech) { return FullHoldMass(cargo, cargoTech) * cargoTech; }

double HoldCapacity(const S_SHIPTYPERECORD& t, const S_GROUPTECHSTATE& g) { return HoldCapacity(t.cargo, g.tech[3]); }

double Speed(double drive, double driveTech, double mass) { return mass > 0 ? 20.0 * drive * driveTech / mass : 0.0; }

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
    return IndustryWeighted(options) ? 0.1 * population + 0.9 * industry : 0.25 * population + 0.75 * industry;
}

}  // namespace FORMULA
