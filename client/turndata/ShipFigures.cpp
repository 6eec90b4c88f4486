/*
 * Works out a ship type's mass and folds a group's technology states, one call per state, into a
 * range of attack and defence. The caller keeps the range between calls: its first update sets
 * both ends, and later ones can only widen them.
 */
#include "client/turndata/ShipFigures.h"

#include <algorithm>

#include "client/turndata/GameFormulas.h"

float CalcTypeMassWithoutDrive(const S_SHIPTYPERECORD& t) {
    // Armament 3 with weapons 10 gives (3 + 1) x 10 x 0.5 = 20.
    const long double guns = static_cast<long double>(t.armament) + 1;
    return float(guns * t.weapons * 0.5L + static_cast<long double>(t.cargo) + t.shields);
}

float CalcTypeMass(const S_SHIPTYPERECORD& t) {
    return float(static_cast<long double>(CalcTypeMassWithoutDrive(t)) + t.drive);
}

void UpdateAttackDefenceRange(const S_GROUPTECHSTATE& state, S_ATTACKDEFENCERANGE& range) {
    if (!range.type) return;
    const float attack = range.type->weapons * state.tech[1];
    const float defence = CalcShipDefence(*range.type, state);
    if (range.first) {
        range.minAttack = range.maxAttack = attack;
        range.minDefence = range.maxDefence = defence;
        range.first = false;
        return;
    }
    range.minAttack = std::min(range.minAttack, attack);
    range.maxAttack = std::max(range.maxAttack, attack);
    range.minDefence = std::min(range.minDefence, defence);
    range.maxDefence = std::max(range.maxDefence, defence);
}
