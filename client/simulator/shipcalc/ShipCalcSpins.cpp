/*
 * Turns spin clicks and typed results of the ship calculator into changed form values. SpinValue
 * answers the new value for the caller to store and writes just the companion field, guns or
 * weapons, into the form. SearchProductionLimit runs trial values through the caller's evaluate,
 * and ResultFieldChanged sets the mode and locks that decide what is solved for.
 */
#include "client/simulator/shipcalc/ShipCalcSpins.h"

#include <cmath>

namespace SHIPCALC {

namespace {

// Below 1 a part is none (going down) or one whole unit (going up).
double WholeOrNone(double value, int direction) { return value < 1 ? (direction < 0 ? 0 : 1) : value; }

bool AnyLock(const S_SHIPCALCFORM& f) { return f.attackLock || f.defenceLock || f.cargoLock; }

}  // namespace

double SpinValue(S_SHIPCALCFORM& form, ESpinField field, double value, int direction, bool ctrl, bool shift) {
    direction = direction < 0 ? -1 : 1;
    if (field == ESpinField::Guns) {
        // Floored before the step, so 2.7 guns spun up give 3.
        value = std::max(0.0, std::floor(value) + direction);
        if (form.weapons > 0 && value < 1)
            form.weapons = 0;
        else if (form.weapons < 1 && value > 0)
            form.weapons = 1;
        return value;
    }
    const double step = direction * (ctrl ? 0.01 : shift ? 0.1 : 1.0);
    value += step;
    if (field == ESpinField::Load) return std::max(0.0, value);
    // From 1, a step down of 0.01 gives 0.99 and so 0; from 0, a step up of 0.01 jumps to 1.
    value = WholeOrNone(value, direction);
    if (field == ESpinField::Weapons) {
        if (form.guns == 0 && value > 0)
            form.guns = 1;
        else if (form.guns != 0 && value < 1)
            form.guns = 0;
    }
    return value;
}

double SearchProductionLimit(double value, int direction, bool guns, float producibleMass,
                             const std::function<S_BUILDTIME(double value)>& evaluate) {
    if (!(producibleMass > 0) || !evaluate) return value;
    const bool down = direction < 0;
    S_BUILDTIME now = evaluate(value);
    // Evaluates after each change, so value and now stay a matching pair.
    auto set = [&](double v) {
        v = WholeOrNone(v, direction);
        if (guns) v = std::floor(v);
        value = v;
        now = evaluate(value);
    };
    // Coarse to fine: a step too far goes back and on by a tenth; at the finest step
    // the value settles on the last one that held.
    const auto refine = [&](const auto& tooFar, double step, double finest) {
        for (int pass = 0; pass < 100; ++pass) {
            // From 5 with step 10, a failing 15 goes back and on to 6, and the step becomes 1. The
            // pass limit bounds the calls to evaluate.
            if (tooFar()) {
                if (step <= finest) {
                    set(value - step);
                    break;
                }
                set(value - step + step / 10);
                step /= 10;
            } else {
                set(value + step);
            }
        }
        return value;
    };
    if (now.shipsPerTurn > 0 && now.shipsPerTurn < 1) {
        // More than one turn per ship: hold (or reach) a number of turns.
        const int32_t target = down ? now.turnsPerShip - 1 : now.turnsPerShip;
        if (target <= 0) return value;
        // Spinning down from 3 turns aims at 2: the value drops by whole units until 2 turns are
        // reached, then refine climbs to the largest value that keeps them.
        if (down)
            for (int i = 0; i < 300 && now.turnsPerShip > target; ++i) set(value - 1);
        // The small excess on the finest step absorbs the rounding left by repeated division by
        // 10.
        return refine([&] { return now.turnsPerShip > target; }, 1000, 0.01 + 1e-9);
    }
    // Whole ships per turn: hold (or reach) a number of them.
    const int32_t whole = int32_t(now.shipsPerTurn);
    // At 2.4 ships per turn, going up keeps 2 and going down aims at 3.
    const int32_t target = down ? whole + 1 : whole;
    if (down)
        for (int i = 0; i < 100 && now.shipsPerTurn < target; ++i) set(value - 1);
    return refine([&] { return now.shipsPerTurn < target; }, 10, 0.001 + 1e-12);
}

void ResultFieldChanged(S_SHIPCALCFORM& form, ESpinField field) {
    const bool speedMode = form.mode == 1 || form.mode == 2;
    switch (field) {
        case ESpinField::Speed:
            form.mode = 1;
            break;
        case ESpinField::LoadedSpeed:
            form.mode = 2;
            break;
        case ESpinField::Attack:
        case ESpinField::Defence:
        case ESpinField::Capacity: {
            bool& lock = field == ESpinField::Attack    ? form.attackLock
                         : field == ESpinField::Defence ? form.defenceLock
                                                        : form.cargoLock;
            // In a speed mode the drive is solved for the speed, so the typed figure becomes an
            // extra condition; otherwise it is the target itself.
            if (speedMode)
                lock = true;
            else if (!AnyLock(form))
                form.mode = field == ESpinField::Attack ? 3 : field == ESpinField::Defence ? 5 : 7;
            break;
        }
        case ESpinField::Bombing:
            if (AnyLock(form)) break;
            // Bombing of 0 asks for an unarmed design, so no gun is forced on a form already in
            // this mode.
            if (form.mode == 4 && (!(form.bombing > 0) || (form.guns >= 1 && form.weapons >= 1))) break;
            if (form.guns < 1) form.guns = 1;
            if (form.weapons < 1) form.weapons = 1;
            form.mode = 4;
            break;
        case ESpinField::Mass:
            if (!AnyLock(form)) form.mode = 6;
            break;
        default:
            break;
    }
    // A lock keeps one of the two speed modes.
    if (AnyLock(form) && form.mode != 1 && form.mode != 2) form.mode = 1;
}

}  // namespace SHIPCALC
