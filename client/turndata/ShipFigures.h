#pragma once
// Ship figures that the ship calculator and the battle displays share: the
// mass of a ship type with and without its drive, and the range of attack
// and defence over the technology states of one group's ships. Computed in
// extended precision, returned as floats. Pure functions; any thread.
#include "client/turndata/GameDBRecords.h"

// (A + 1) x W x 0.5 + C + S: a type without guns still counts half its weapons.
float CalcTypeMassWithoutDrive(const S_SHIPTYPERECORD& type);
// The empty mass of one ship: the above plus the drive.
float CalcTypeMass(const S_SHIPTYPERECORD& type);

struct S_ATTACKDEFENCERANGE {
    float minAttack = 0, maxAttack = 0;
    float minDefence = 0, maxDefence = 0;
    const S_SHIPTYPERECORD* type = nullptr;  // not owned; must be set before the first update
    bool first = true;
};
// Widens the range by one technology state: attack W x weapons technology,
// defence the game's defence of the type at that state.
void UpdateAttackDefenceRange(const S_GROUPTECHSTATE& state, S_ATTACKDEFENCERANGE& range);
