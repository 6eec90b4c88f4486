// The ship calculator worked backwards: the root finder against a brute-force
// scan, each target mode on the figures of a known design, and the gun
// optimisations.
#include <gtest/gtest.h>

#include <cmath>

#include "client/foundation/Text.h"
#include "client/script/TableCatalog.h"
#include "client/simulator/shipcalc/ShipCalcSolver.h"
#include "client/turndata/GameFormulas.h"
#include "client/turndata/ShipFigures.h"

namespace {

// A model whose form holds D10 A1 W2 S3 C4 with all technologies 1 and no load.
CShipCalcModel Sample(CTableCatalog& catalog, int mode) {
    CShipCalcModel m(catalog);
    m.form.drive = 10;
    m.form.guns = 1;
    m.form.weapons = 2;
    m.form.shields = 3;
    m.form.cargo = 4;
    m.ApplyFields();
    m.Recompute();
    m.form.mode = mode;
    return m;
}

// The last point (in steps of 0.0001 from 0.01) where f keeps the sign it has at 0.01.
double BruteForceRoot(const std::function<double(double)>& f, double limit) {
    const bool negative = f(0.01) < 0;
    double last = 0.01;
    for (double y = 0.01; y < limit; y += 0.0001) {
        if ((f(y) < 0) != negative) break;
        last = y;
    }
    return last;
}

}  // namespace

TEST(ShipCalcSolver, RootFinderAgreesWithABruteForceScan) {
    struct Case {
        const char* name;
        std::function<double(double)> f;
    };
    const Case cases[] = {
        {"capacity 4.8", [](double y) { return y * (y + 20) - 20 * 4.8; }},
        {"capacity 0.3", [](double y) { return y * (y + 20) - 20 * 0.3; }},
        {"capacity 61", [](double y) { return y * (y + 20) - 20 * 61.0; }},
        {"defence 3.24", [](double y) { return 30 * y * y * y - std::pow(3.24, 3) * (y + 16); }},
        {"bombing 2.28", [](double y) { return y * (1 + 0.1 * std::sqrt(y)) - 2.28; }},
        {"falling", [](double y) { return 7 - y; }},
    };
    for (const Case& c : cases) {
        const double root = FindRootBySteps(c.f);
        EXPECT_NEAR(root, BruteForceRoot(c.f, 200), 2e-4) << c.name;
    }
    // The rounded root of the capacity equation is the capacity's cargo part.
    EXPECT_FLOAT_EQ(RoundToHundredths(float(FindRootBySteps(cases[0].f))), 4.0f);
    // Without a root in reach the search stops after 1000 steps of the same sign.
    EXPECT_GT(FindRootBySteps([](double) { return -1.0; }), 1e6);
}

TEST(ShipCalcSolver, CargoTargetIsTheSmallestHoldThatCarriesIt) {
    CTableCatalog catalog;
    // Brute force: the smallest cargo part in hundredths whose capacity reaches the target.
    for (double tech : {1.0, 1.7}) {
        for (double target : {2.1, 4.8, 13.0, 40.0}) {
            CShipCalcModel m = Sample(catalog, 7);
            m.form.tech[3] = float(tech);
            m.form.capacity = float(target);
            SolveTarget(m, 0);
            double smallest = 0;
            while (tech * (smallest + 0.05 * smallest * smallest) < target - 1e-9) smallest += 0.01;
            EXPECT_NEAR(m.design.cargo, smallest, 0.0101) << tech << " " << target;
            EXPECT_FLOAT_EQ(m.form.capacity, float(target));  // the target stays in its field
        }
    }
}

TEST(ShipCalcSolver, SpeedAttackDefenceAndCargoTargets) {
    CTableCatalog catalog;
    {  // The drive for a speed of 10.53 is the drive of 10, rounded up by the search.
        CShipCalcModel m = Sample(catalog, 1);
        m.form.speed = 10.53f;
        SolveTarget(m, 0);
        EXPECT_FLOAT_EQ(m.design.drive, 10.01f);
    }
    {  // A speed a drive cannot reach is lowered below 20 x the drive technology.
        CShipCalcModel m = Sample(catalog, 1);
        m.form.speed = 25;
        SolveTarget(m, 0);
        EXPECT_FLOAT_EQ(m.form.speed, 19.0f);
        EXPECT_GT(m.design.drive, 0);
    }
    struct AttackCase {
        float attack, weapons;
        int guns;
        float field;
    };
    for (const AttackCase& c :
         {AttackCase{0.5f, 1, 1, 1}, AttackCase{0, 0, 0, 0}, AttackCase{3.456f, 3.46f, 1, 3.46f}}) {
        CShipCalcModel m = Sample(catalog, 3);
        m.form.attack = c.attack;
        SolveTarget(m, 0);
        EXPECT_FLOAT_EQ(m.design.weapons, c.weapons) << c.attack;
        EXPECT_EQ(m.design.armament, c.guns) << c.attack;
        EXPECT_FLOAT_EQ(m.form.attack, c.field) << c.attack;
    }
    {  // Defence: the shields found give the target defence (to the hundredth) for a full hold.
        CShipCalcModel m = Sample(catalog, 5);
        m.form.defence = 5;
        SolveTarget(m, 0);
        S_GROUPTECHSTATE full = m.tech;
        full.load = 4 + 0.05f * 16;
        EXPECT_NEAR(CalcShipDefence(m.design, full), 5.0, 0.02);
        m.form.defence = 0;
        SolveTarget(m, 0);
        EXPECT_EQ(m.design.shields, 0);
    }
}

TEST(ShipCalcSolver, LockedPartsHoldWhileTheDriveIsSolved) {
    CTableCatalog catalog;
    CShipCalcModel m = Sample(catalog, 1);
    m.form.cargoLock = true;
    m.form.attackLock = true;
    m.form.capacity = 4.8f;  // cargo 4
    m.form.attack = 0.2f;    // below one weapons unit: raised to 1
    m.form.speed = 10;
    SolveTarget(m, 0);
    EXPECT_FLOAT_EQ(m.design.cargo, 4.0f);
    EXPECT_FLOAT_EQ(m.design.weapons, 1.0f);
    EXPECT_FLOAT_EQ(m.form.attack, 1.0f);
    // Drive = parts x r / (1 - r) with r = 0.5: as heavy as the rest.
    EXPECT_NEAR(m.design.drive, 0.5 * 2 * 1 + 3 + 4, 0.011);
}

TEST(ShipCalcSolver, MassTargetsMoveMassBetweenParts) {
    CTableCatalog catalog;
    struct Case {
        const char* name;
        float mass;
        int field;
        float d, w, s, c;
    };
    const Case cases[] = {
        {"shields edited, heavier", 30, SHIPCALC::kShieldsField, 10, 13, 3, 4},
        {"drive edited, lighter", 15, SHIPCALC::kDriveField, 10, 1, 1, 3},
        {"weapons edited, heavier", 25, SHIPCALC::kWeaponsField, 10, 2, 9, 4},
        {"cargo edited, lighter", 17, SHIPCALC::kCargoSpin, 10, 1, 2, 4},
    };
    for (const Case& c : cases) {
        CShipCalcModel m = Sample(catalog, 6);
        m.form.mass = c.mass;
        SolveTarget(m, c.field);
        EXPECT_FLOAT_EQ(m.design.drive, c.d) << c.name;
        EXPECT_FLOAT_EQ(m.design.weapons, c.w) << c.name;
        EXPECT_FLOAT_EQ(m.design.shields, c.s) << c.name;
        EXPECT_FLOAT_EQ(m.design.cargo, c.c) << c.name;
        EXPECT_NEAR(CalcTypeMass(m.design), c.mass, 1e-4) << c.name;
    }
    {  // An empty design typed to a mass of 7 gets a first split.
        CShipCalcModel m(catalog);
        m.form.mode = 6;
        m.form.mass = 7;
        SolveTarget(m, SHIPCALC::kMassField);
        EXPECT_FLOAT_EQ(m.design.drive, 3.5f);
        EXPECT_FLOAT_EQ(m.design.weapons, 1.75f);
        EXPECT_FLOAT_EQ(m.design.shields, 1.75f);
        EXPECT_EQ(m.design.armament, 1);
    }
    {  // A design scaled to a new mass keeps its empty speed.
        CShipCalcModel m = Sample(catalog, 6);
        const float speed = m.form.speed;
        m.form.mass = 38;
        SolveTarget(m, SHIPCALC::kMassField);
        EXPECT_NEAR(CalcTypeMass(m.design), 38, 1e-3);
        EXPECT_NEAR(20 * m.design.drive / CalcTypeMass(m.design), speed, 0.01);
    }
}

TEST(ShipCalcSolver, BombingTargetFindsTheWeaponsForTheGuns) {
    CTableCatalog catalog;
    CShipCalcModel m = Sample(catalog, 4);
    m.form.bombing = 10;
    SolveTarget(m, 0);
    const double u = m.design.weapons;
    EXPECT_NEAR(m.design.armament * u * (1 + 0.1 * std::sqrt(u)), 10, 0.02);
    m.form.bombing = 0;
    SolveTarget(m, 0);
    EXPECT_EQ(m.design.weapons, 0);
    EXPECT_EQ(m.design.armament, 0);
}

TEST(ShipCalcSolver, GunOptimisations) {
    CTableCatalog catalog;
    {  // The most bombing for the weapons mass: checked against every gun count.
        CShipCalcModel m = Sample(catalog, 0);
        m.form.guns = 1;
        m.form.weapons = 30;
        m.ApplyFields();
        const double mass = 30;
        ASSERT_TRUE(OptimiseGunsForBombing(m));
        auto bombing = [&](int a) {
            const double w = mass / (0.5 * (a - 1) + 1);
            return a * w * (1 + 0.1 * std::sqrt(w));
        };
        int best = 1;
        for (int a = 1; a <= 30; ++a)
            if (bombing(a) > bombing(best)) best = a;
        EXPECT_NEAR(bombing(m.design.armament), bombing(best), bombing(best) * 0.01);
        EXPECT_NEAR(0.5 * (m.design.armament + 1) * m.design.weapons, mass, 0.01);
    }
    {  // No guns: nothing to split.
        CShipCalcModel m = Sample(catalog, 0);
        m.form.guns = 0;
        m.form.weapons = 0;
        m.ApplyFields();
        EXPECT_FALSE(OptimiseGunsForBombing(m));
        EXPECT_FALSE(OptimiseGunsAgainstDefence(m, 3));
    }
    {  // Against a defence: the gun count with the most expected kills, by brute force.
        CShipCalcModel m = Sample(catalog, 0);
        m.form.guns = 1;
        m.form.weapons = 20;
        m.race.tech[1] = 1;
        m.ApplyFields();
        ASSERT_TRUE(OptimiseGunsAgainstDefence(m, 2));
        const double mass = 20;
        int best = 1;
        double bestValue = -1e9;
        for (int n = 1; n <= 39; ++n) {
            const double v = n * (std::log(2 * mass / ((n + 1) * 2.0)) / std::log(4.0) + 1) / 2;
            if (v > bestValue) {
                bestValue = v;
                best = n;
            }
        }
        EXPECT_EQ(m.design.armament, best);
        EXPECT_FLOAT_EQ(m.design.weapons, RoundToHundredths(float(2 * mass / (best + 1))));
    }
}
