// The ship calculator's spins and typed results: the step rules (Control
// 0.01, Shift 0.1, parts whole or none, a load never below 0, guns and weapons
// keeping each other possible), the Shift and Control search for the limit
// of a planet's build time, and the mode a typed result chooses.
#include <gtest/gtest.h>

#include <cmath>

#include "client/simulator/shipcalc/ShipCalcSpins.h"

using namespace SHIPCALC;

TEST(ShipCalcSpins, StepRulesOfOneClick) {
    struct Case {
        ESpinField field;
        double value;
        int direction;
        bool ctrl, shift;
        double expected;
        float weapons = 2;
        int32_t guns = 1;
        float weaponsAfter = 2;
        int32_t gunsAfter = 1;
    } const cases[] = {
        {ESpinField::Drive, 3.5, +1, true, false, 3.51},
        {ESpinField::Drive, 3.5, -1, false, true, 3.4},
        {ESpinField::Drive, 3.5, +1, false, false, 4.5},
        {ESpinField::Drive, 1, -1, false, false, 0},             // a part below 1 is none going down
        {ESpinField::Drive, 0, +1, true, false, 1},              // and a whole unit going up, not 0.01
        {ESpinField::Speed, 0.5, -1, false, true, 0},            // the results follow the same rule
        {ESpinField::Load, 0.005, -1, true, false, 0},           // a load never below 0
        {ESpinField::Load, 0.5, -1, false, true, 0.4},           // but keeps its fractions
        {ESpinField::Guns, 0, +1, true, false, 1, 0, 0, 1, 0},   // guns by 1 whatever is held; a weapon of 1
        {ESpinField::Guns, 1, -1, false, false, 0, 2, 1, 0, 0},  // no gun: no weapons
        {ESpinField::Guns, 0, -1, false, false, 0, 0, 0, 0, 0},
        {ESpinField::Weapons, 0, +1, false, false, 1, 0, 0, 0, 1},  // weapons get a gun
        {ESpinField::Weapons, 1, -1, false, false, 0, 1, 3, 1, 0},  // no weapons: no guns
    };
    for (const Case& c : cases) {
        S_SHIPCALCFORM form;
        form.weapons = c.weapons;
        form.guns = c.guns;
        const double v = SpinValue(form, c.field, c.value, c.direction, c.ctrl, c.shift);
        const std::string shown = std::to_string(int(c.field)) + " " + std::to_string(c.value);
        EXPECT_NEAR(v, c.expected, 1e-9) << shown;
        if (c.field == ESpinField::Guns) {
            EXPECT_FLOAT_EQ(form.weapons, c.weaponsAfter) << shown;
        }
        if (c.field == ESpinField::Weapons) {
            EXPECT_EQ(form.guns, c.gunsAfter) << shown;
        }
    }
}

namespace {

// A planet producing `per` mass a turn, a ship of the value plus `rest`.
std::function<S_BUILDTIME(double)> Planet(double per, double rest, int* calls = nullptr) {
    return [=](double value) {
        if (calls) ++*calls;
        const double mass = value + rest;
        S_BUILDTIME t;
        t.shipsPerTurn = float(per / mass);
        t.turnsPerShip = int32_t(std::ceil(mass / per - 1e-9));
        return t;
    };
}

}  // namespace

TEST(ShipCalcSpins, ShiftAndControlFindTheLimitOfTheBuildTime) {
    struct Case {
        const char* name;
        double per, rest, value;
        int direction;
        double expected, tolerance;
    } const cases[] = {
        // 4 a turn, a ship of 11: 3 turns. Up: the largest part that still takes 3 turns (mass 12).
        {"turns up", 4, 2, 9, +1, 10, 0.011},
        // Down: one turn fewer, 2 turns (mass 8).
        {"turns down", 4, 2, 9, -1, 6, 0.011},
        // 40 a turn, a ship of 8: 5 a turn. Up keeps 5 a turn (mass 8 at most).
        {"ships up", 40, 2, 5.5, +1, 6, 0.002},
        // Down: 6 a turn (mass 6.667 at most).
        {"ships down", 40, 2, 6, -1, 40.0 / 6 - 2, 0.002},
    };
    for (const Case& c : cases) {
        const auto planet = Planet(c.per, c.rest);
        const double v = SearchProductionLimit(c.value, c.direction, false, 1, planet);
        EXPECT_NEAR(v, c.expected, c.tolerance) << c.name;
        // The limit holds at the value found.
        const S_BUILDTIME at = planet(v), start = planet(c.value);
        if (start.shipsPerTurn < 1) {
            EXPECT_EQ(at.turnsPerShip, c.direction > 0 ? start.turnsPerShip : start.turnsPerShip - 1) << c.name;
        } else {
            EXPECT_GE(at.shipsPerTurn, c.direction > 0 ? int(start.shipsPerTurn) : int(start.shipsPerTurn) + 1)
                << c.name;
        }
    }
    // Guns are whole.
    const double guns = SearchProductionLimit(3, +1, true, 1, Planet(4, 2));
    EXPECT_EQ(guns, std::floor(guns));
    EXPECT_EQ(guns, 6);  // a ship of 8 at most still takes 2 turns
    // Without producible mass nothing is tried.
    int calls = 0;
    EXPECT_EQ(SearchProductionLimit(9, +1, false, 0, Planet(4, 2, &calls)), 9);
    EXPECT_EQ(calls, 0);
}

TEST(ShipCalcSpins, ATypedResultChoosesItsModeOrLock) {
    struct Case {
        ESpinField field;
        int32_t mode;
        bool lockBefore;
        int32_t modeAfter;
        bool attackLock, defenceLock, cargoLock;
    } const cases[] = {
        {ESpinField::Speed, 0, false, 1, false, false, false},
        {ESpinField::LoadedSpeed, 3, false, 2, false, false, false},
        {ESpinField::Attack, 0, false, 3, false, false, false},
        {ESpinField::Attack, 2, false, 2, true, false, false},  // in a speed mode: the lock
        {ESpinField::Defence, 1, false, 1, false, true, false},
        {ESpinField::Capacity, 6, false, 7, false, false, false},
        {ESpinField::Mass, 0, false, 6, false, false, false},
        {ESpinField::Mass, 1, true, 1, true, false, false},  // a lock keeps the speed mode
        {ESpinField::Defence, 1, true, 1, true, true, false},
    };
    for (const Case& c : cases) {
        S_SHIPCALCFORM form;
        form.mode = c.mode;
        form.attackLock = c.lockBefore;
        ResultFieldChanged(form, c.field);
        const std::string shown = std::to_string(int(c.field)) + " in mode " + std::to_string(c.mode);
        EXPECT_EQ(form.mode, c.modeAfter) << shown;
        EXPECT_EQ(form.attackLock, c.attackLock) << shown;
        EXPECT_EQ(form.defenceLock, c.defenceLock) << shown;
        EXPECT_EQ(form.cargoLock, c.cargoLock) << shown;
    }
    // Bombing asks for a gun and a weapon of at least 1.
    S_SHIPCALCFORM form;
    form.bombing = 5;
    ResultFieldChanged(form, ESpinField::Bombing);
    EXPECT_EQ(form.mode, 4);
    EXPECT_EQ(form.guns, 1);
    EXPECT_FLOAT_EQ(form.weapons, 1);
}
