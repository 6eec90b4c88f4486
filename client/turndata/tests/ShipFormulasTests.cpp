// The one home of the ship, group and production rules.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/ShipFormulas.h"

namespace {

// Fields not set here keep the defaults of S_SHIPTYPERECORD.
S_SHIPTYPERECORD Type(float d, int32_t a, float w, float s, float c) {
    S_SHIPTYPERECORD t;
    t.drive = d;
    t.armament = a;
    t.weapons = w;
    t.shields = s;
    t.cargo = c;
    return t;
}

// Fills slots 0 (drive) and 3 (cargo), the two technologies that the mass and speed rules below
// take; weapons and shields technology keep their defaults.
S_GROUPTECHSTATE Group(float driveTech, float cargoTech, float load, int32_t ships) {
    S_GROUPTECHSTATE g;
    g.tech[0] = driveTech;
    g.tech[3] = cargoTech;
    g.load = load;
    g.ships = ships;
    return g;
}

// The first row checks the chain by hand: a ship weighs 29 + 3 = 32 and four of them 128. Speed is
// 20 × drive 10 × technology 2 = 400 over the mass, so 400 / 32 = 12.5. A full hold of 30 weighs
// 30 / 2 = 15, hence 400 / 44.
TEST(ShipRules, MassesHoldsAndSpeeds) {
    const struct {
        const char* name;
        S_SHIPTYPERECORD type;
        S_GROUPTECHSTATE group;
        double empty, ship, whole, capacity, speed, emptySpeed, fullSpeed;
    } cases[] = {
        // empty 10 + 4 × 2 × 0.5 + 5 + 10 = 29; load 6 / 2 = 3; hold (10 + 5) × 2 = 30.
        {"armed cargo ship", Type(10, 3, 2, 5, 10), Group(2, 2, 6, 4), 29, 32, 128, 30, 12.5, 400.0 / 29, 400.0 / 44},
        {"no guns count half a gun", Type(10, 0, 2, 0, 0), Group(1, 1, 0, 1), 11, 11, 11, 0, 200.0 / 11, 200.0 / 11,
         200.0 / 11},
        // No cargo technology: the load weighs nothing and nothing can be carried.
        {"load without cargo technology", Type(1, 0, 0, 0, 1), Group(1, 0, 50, 3), 2, 2, 6, 0, 10, 10, 10},
        {"negative cargo technology", Type(1, 0, 0, 0, 10), Group(1, -2, 50, 1), 11, 11, 11, 0, 20.0 / 11, 20.0 / 11,
         20.0 / 11},
        {"nothing at all", Type(0, 0, 0, 0, 0), Group(3, 3, 0, 2), 0, 0, 0, 0, 0, 0, 0},
    };
    // The row's name is streamed into each check, since a failure would otherwise not tell which
    // ship it concerns.
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(FORMULA::EmptyMass(c.type), c.empty) << c.name;
        EXPECT_DOUBLE_EQ(FORMULA::ShipMass(c.type, c.group), c.ship) << c.name;
        EXPECT_DOUBLE_EQ(FORMULA::GroupMass(c.type, c.group), c.whole) << c.name;
        EXPECT_DOUBLE_EQ(FORMULA::HoldCapacity(c.type, c.group), c.capacity) << c.name;
        EXPECT_DOUBLE_EQ(FORMULA::ShipSpeed(c.type, c.group), c.speed) << c.name;
        EXPECT_DOUBLE_EQ(FORMULA::EmptySpeed(c.type, c.group.tech[0]), c.emptySpeed) << c.name;
        EXPECT_DOUBLE_EQ(FORMULA::FullSpeed(c.type, c.group), c.fullSpeed) << c.name;
    }
}

TEST(ShipRules, FiguresStayInDoublePrecision) {
    // Blocks whose sum no float holds: the mass is the exact sum, not a float on the way.
    const S_SHIPTYPERECORD t = Type(1.1f, 2, 1.3f, 2.7f, 3.3f);
    // Two guns give the factor (2 + 1) / 2 = 1.5. The float literals are widened one by one,
    // because double(1.1f) differs from 1.1.
    const double exact = double(1.1f) + 1.5 * double(1.3f) + double(2.7f) + double(3.3f);
    EXPECT_EQ(FORMULA::EmptyMass(t), exact);
    // Shows that the figures above can tell the two ways apart: a sum rounded to float would
    // differ.
    EXPECT_NE(FORMULA::EmptyMass(t), double(float(exact)));
    const S_GROUPTECHSTATE g = Group(1.7f, 1.9f, 0.7f, 3);
    EXPECT_EQ(FORMULA::ShipMass(t, g), double(0.7f) / double(1.9f) + exact);
    // Exact equality holds only while the factors are multiplied in this order, as another order
    // may round differently.
    EXPECT_EQ(FORMULA::ShipSpeed(t, g), 20.0 * double(1.1f) * double(1.7f) / FORMULA::ShipMass(t, g));
}

TEST(ShipRules, SpeedOfNoMassIsZero) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN fails every ordered comparison, so a guard that merely asks for mass <= 0 would let it
    // through to the division.
    for (double mass : {0.0, -1.0, -0.0, nan}) EXPECT_EQ(FORMULA::Speed(10, 2, mass), 0.0) << mass;
    EXPECT_DOUBLE_EQ(FORMULA::Speed(10, 2, 8), 50);
}

TEST(ShipRules, BlocksOfTheUpgradeRule) {
    const std::array<double, 4> blocks = FORMULA::BlockMasses(Type(4, 3, 2, 5, 6));
    // Weapons 2 with three guns weigh 2 × (3 + 1) / 2 = 4; the other three blocks pass unchanged.
    EXPECT_EQ(blocks, (std::array<double, 4>{4, 4, 5, 6}));
    EXPECT_EQ(FORMULA::WeaponsMass(0, 3), 1.5);
}

// The expected figures fit 0.75 × 400 + 0.25 × 1000 = 550 and, with industry weighted, 0.9 × 400 +
// 0.1 × 1000 = 460. The second bit cancels the first and has no effect alone.
TEST(ProductionRule, WeightsFollowTheTwoOptionBits) {
    const struct {
        const char* name;
        uint32_t options;
        bool industryWeighted;
        double production;  // population 1000, industry 400
    } cases[] = {
        {"no options", 0, false, 550},
        {"industry weights", GO_HASHNUMBERSARENAMES, true, 460},
        {"usual weights kept", GO_HASHNUMBERSARENAMES | GO_USUALPRODUCTIONWEIGHTS, false, 550},
        {"the keeping bit alone", GO_USUALPRODUCTIONWEIGHTS, false, 550},
        {"other bits change nothing", 0xFFFFFFFFu & ~uint32_t(GO_USUALPRODUCTIONWEIGHTS), true, 460},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FORMULA::IndustryWeighted(c.options), c.industryWeighted) << c.name;
        EXPECT_DOUBLE_EQ(FORMULA::Production(c.options, 1000, 400), c.production) << c.name;
    }
}

}  // namespace
