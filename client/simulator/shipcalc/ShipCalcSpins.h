#pragma once
// The ship calculator's spin buttons and typed result fields, without the
// form: which value one click of a field's spin gives (and what it changes
// beside it: the guns follow the weapons and the weapons the guns), the
// search that Shift and Control together start for the limit of a planet's
// build time, and the target mode a typed (or spun) result field chooses.
// Plain functions over the form's values; user-interface thread.
#include <cstdint>
#include <functional>

#include "client/simulator/shipcalc/ShipCalcModel.h"

namespace SHIPCALC {

// The fields that have a spin: the design's blocks and load, and the seven results.
enum class ESpinField {
    Drive,
    Guns,
    Weapons,
    Shields,
    Cargo,
    Load,
    Speed,
    LoadedSpeed,
    Attack,
    Bombing,
    Defence,
    Mass,
    Capacity
};

// One click (direction +1 or -1) without both Shift and Control: the field's
// new value. Control steps by 0.01, Shift by 0.1, else by 1; the guns always
// by 1. The load never goes below 0; any other value below 1 becomes 0 going
// down and 1 going up. The guns and the weapons keep each other possible
// (weapons without guns get one gun, guns without weapons get a weapon of 1).
double SpinValue(S_SHIPCALCFORM& form, ESpinField field, double value, int direction, bool ctrl, bool shift);

// The build time a value gives: turns per ship and ships per turn.
struct S_BUILDTIME {
    int32_t turnsPerShip = 0;
    float shipsPerTurn = 0;
};
// Shift and Control: from the value, the largest value (to 0.01) that keeps
// the planet's build time at the limit the click aims at: going up, the
// present number of turns per ship (or of whole ships per turn); going down,
// one turn fewer (or one ship more). evaluate sets a value in the form,
// solves the design and answers its build time; every value tried has gone
// through it, the answer last. guns: values are whole numbers. Nothing
// changes without producible mass (the value is answered as it is).
double SearchProductionLimit(double value, int direction, bool guns, float producibleMass,
                             const std::function<S_BUILDTIME(double value)>& evaluate);

// A result field typed into or spun: the target mode (and lock) it chooses.
// Speeds choose their mode; attack, defence and capacity set their lock in
// the speed modes, else choose their mode when no lock is set; bombing asks
// for a gun and a weapon of at least 1; mass chooses its mode when no lock is
// set. A lock keeps the mode at one of the two speeds.
void ResultFieldChanged(S_SHIPCALCFORM& form, ESpinField field);

}  // namespace SHIPCALC
