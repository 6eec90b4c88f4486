#pragma once
// The ship, group and production rules of the game, written once: every part
// of the client that needs a mass, a hold, a speed or a planet's production
// asks here. Pure functions in double precision; callers that store a 32-bit
// figure round the result once. A division by a quantity that is not
// positive answers 0, never NaN or infinity.
#include <array>
#include <cstdint>

#include "client/turndata/GameDBRecords.h"

namespace FORMULA {

// ---- Ships ----------------------------------------------------------------------------
// The short rules are inline: the figures after an import ask for them for
// every group and fleet member.

// The weapons block: one gun weighs W, every further gun W / 2, so (A + 1) × W × 0.5.
inline double WeaponsMass(int32_t armament, double weapons) { return (double(armament) + 1) * weapons * 0.5; }
double WeaponsMass(const S_SHIPTYPERECORD& type);
// The four blocks' masses: drive, weapons block, shields, cargo.
std::array<double, 4> BlockMasses(const S_SHIPTYPERECORD& type);
// Empty mass of one ship: D + (A + 1) × W × 0.5 + S + C.
inline double EmptyMass(double drive, int32_t armament, double weapons, double shields, double cargo) {
    return drive + WeaponsMass(armament, weapons) + shields + cargo;
}
inline double EmptyMass(const S_SHIPTYPERECORD& type) {
    return EmptyMass(type.drive, type.armament, type.weapons, type.shields, type.cargo);
}
// What the load of one ship weighs: load / cargo technology, 0 when that technology is not above 0.
inline double LoadMass(double load, double cargoTech) { return cargoTech > 0 ? load / cargoTech : 0.0; }
// Mass of one ship of the group: its empty mass and its load.
double ShipMass(const S_SHIPTYPERECORD& type, const S_GROUPTECHSTATE& group);
// Mass of the whole group: ships × the mass of one ship.
double GroupMass(const S_SHIPTYPERECORD& type, const S_GROUPTECHSTATE& group);
// The same from the empty mass of the group's ship type (EmptyMass), for a
// walk of many groups of a few types.
inline double GroupMassOfEmpty(double emptyMass, const S_GROUPTECHSTATE& group) {
    return double(group.ships) * (LoadMass(group.load, group.tech[3]) + emptyMass);
}
// What a full hold adds to a ship's mass: C + 0.05 × C², 0 when the cargo technology is not above 0.
inline double FullHoldMass(double cargo, double cargoTech) {
    return cargoTech > 0 ? cargo + 0.05 * cargo * cargo : 0.0;
}
// What one ship carries at most: (C + 0.05 × C²) × cargo technology, 0 when that technology is not above 0.
double HoldCapacity(double cargo, double cargoTech);
double HoldCapacity(const S_SHIPTYPERECORD& type, const S_GROUPTECHSTATE& group);

// ---- Speeds ---------------------------------------------------------------------------
// 20 × D × drive technology / mass; 0 when the mass is not positive.
inline double Speed(double drive, double driveTech, double mass) {
    return mass > 0 ? 20.0 * drive * driveTech / mass : 0.0;
}
// Speed of a ship of the group with its present load.
double ShipSpeed(const S_SHIPTYPERECORD& type, const S_GROUPTECHSTATE& group);
// Speed of an empty ship of the type at that drive technology.
double EmptySpeed(const S_SHIPTYPERECORD& type, double driveTech);
// Speed of a ship of the group with a full hold.
double FullSpeed(const S_SHIPTYPERECORD& type, const S_GROUPTECHSTATE& group);

// ---- Production -----------------------------------------------------------------------
// Production weighs 0.25 population + 0.75 industry; games with the option
// GO_HASHNUMBERSARENAMES weigh 0.1 population + 0.9 industry, unless the
// option GO_USUALPRODUCTIONWEIGHTS keeps the usual weights.
bool IndustryWeighted(uint32_t options);
double Production(uint32_t options, double population, double industry);

}  // namespace FORMULA
