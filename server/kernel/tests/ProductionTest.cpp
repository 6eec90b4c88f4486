/*
 * Checks how a planet turns its production L into capital, technology, materials and ships, how
 * its population grows, and how game options, universe events and scenario conditions change the
 * results. The tests share a small game whose only planet belongs to race 0. They set fields
 * directly, run a production method and compare the fields it leaves behind. Produce chooses the
 * work by productionKind, while ProduceCapital, BuildShips, GrowPopulation and ComputeTechGain are
 * also called alone. Loops reuse one game, so a case must reset whatever an earlier case changed.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "KernelFixture.h"
#include "server/kernel/KernelRandom.h"

using namespace kerneltest;

namespace {

// GoogleTest makes a new fixture object for each test, so state carries over between the cases of
// a loop but not from one test to the next.
class ProductionTest : public ::testing::Test {
protected:
    void SetUp() override {
        game.Size = 100;
        AddRace(game, "A");
        AddRace(game, "B");
        AddRace(game, "C");
        // The owner argument is 0, which makes race() without an index the owner of planet().
        AddPlanet(game, "Home", 10, 10, 0, 1000);
        Planet& p = planet();
        p.population = 1000;
        p.industry = 0;
        p.resources = 1;
    }
    // Hands out a reference into the game, so whatever a test writes through it is what the
    // production methods read.
    Planet& planet() { return game.Planets[0]; }
    Race& race(int i = 0) { return game.Races[i]; }
    Game game;
};

// A number raises one event flag or none, so a row shows one flag per active number. Artefact 6
// and disaster 14 raise none, and later tests use that pair as the quiet state. One active number
// is enough for IsUniverseUnstableNow, as 0/14 and 6/7 show.
TEST_F(ProductionTest, UniverseEventTests) {
    struct Case {
        int artefact, disaster;
        bool unstable, starGate, academy, good, cloning, duplicator, ground, pilots, sclerosis, bad, castration,
            walkout, hiroshima;
    } cases[] = {
        {6, 14, false, false, false, false, false, false, false, false, false, false, false, false, false},
        {0, 14, true, true, false, false, false, false, false, false, false, false, false, false, false},
        {1, 0, true, false, true, false, false, false, false, true, false, false, false, false, false},
        {2, 1, true, false, false, true, false, false, false, false, true, false, false, false, false},
        {3, 2, true, false, false, false, true, false, false, false, false, true, false, false, false},
        {4, 3, true, false, false, false, false, true, false, false, false, false, true, false, false},
        {5, 4, true, false, false, false, false, false, true, false, false, false, false, true, false},
        {6, 7, true, false, false, false, false, false, false, false, false, false, false, false, true},
    };
    for (const auto& c : cases) {
        game.FavourableEvent = c.artefact;
        game.UnfavourableEvent = c.disaster;
        SCOPED_TRACE(testing::Message() << c.artefact << "/" << c.disaster);
        EXPECT_EQ(game.IsUniverseUnstableNow(), c.unstable);
        EXPECT_EQ(game.IsStarGate(), c.starGate);
        EXPECT_EQ(game.IsAcademy(), c.academy);
        EXPECT_EQ(game.IsGoodQualityOfShips(), c.good);
        EXPECT_EQ(game.IsCloning(), c.cloning);
        EXPECT_EQ(game.IsShipsDuplicator(), c.duplicator);
        EXPECT_EQ(game.IsAbsoluteGroundDefence(), c.ground);
        EXPECT_EQ(game.IsPilotsWalkout(), c.pilots);
        EXPECT_EQ(game.IsSclerosisScientists(), c.sclerosis);
        EXPECT_EQ(game.IsBadQualityOfShips(), c.bad);
        EXPECT_EQ(game.IsCastration(), c.castration);
        EXPECT_EQ(game.IsWalkout(), c.walkout);
        EXPECT_EQ(game.IsHiroshima(), c.hiroshima);
    }
}

TEST_F(ProductionTest, SpeedAllowedByConditionsOfTheTurn) {
    game.Turn = 5;
    // Its Ranges stay at their default, and the bound is still in force at turn 5.
    ScenarioCondition lower;
    lower.Kind = LowerBoundSpeedToProduce;
    lower.Value = 10;
    ScenarioCondition upper;
    upper.Kind = UpperBoundSpeedToProduce;
    upper.Value = 20;
    upper.Ranges = {{1, 3}};  // not this turn
    game.Conditions = {lower, upper};
    EXPECT_FALSE(game.IsSpeedAllowed(9.9));
    // The lower bound is inclusive: 10 passes where 9.9 did not.
    EXPECT_TRUE(game.IsSpeedAllowed(10));
    // 30 is above the upper bound of 20, but turn 5 lies outside the range 1 to 3, so that bound
    // is ignored.
    EXPECT_TRUE(game.IsSpeedAllowed(30));
    // Turn 5 is inside 1 to 9, so the same speed of 30 is now refused.
    game.Conditions[1].Ranges = {{1, 9}};
    EXPECT_FALSE(game.IsSpeedAllowed(30));
}

// One unit of industry takes 5 of L and 1 of materials. In the second row 10 materials use up 50
// of L, and the other 50 buys units at 1 / 2 + 5 = 5.5 each, about 9.09 more. L drops only by the
// part spent on scarce materials, so the first row leaves it at 100.
TEST_F(ProductionTest, CapitalFromMaterialsOrResources) {
    struct Case {
        double L, materials, resources;
        double industryGain, materialsAfter, LAfter;
    } cases[] = {
        {100, 30, 1, 20, 10, 100},                     // enough materials: L / 5 of them become industry
        {100, 10, 2, 10 + 50 / (1 / 2.0 + 5), 0, 50},  // the rest is made from resources
        {100, 10, 0, 10, 0, 50},                       // no resources: only the materials
        {100, 10, 0.004, 10, 0, 50},                   // resources that round to 0 make nothing (and no NaN)
    };
    for (const auto& c : cases) {
        Planet& p = planet();
        // ProduceCapital adds to the industry already there, so without this reset a row would
        // also show the gains of earlier rows.
        p.industry = 0;
        p.capital = 0;
        p.L = c.L;
        p.materials = c.materials;
        p.resources = c.resources;
        p.ProduceCapital();
        EXPECT_DOUBLE_EQ(p.industry, c.industryGain) << c.materials << " " << c.resources;
        EXPECT_DOUBLE_EQ(p.materials, c.materialsAfter);
        EXPECT_DOUBLE_EQ(p.L, c.LAfter);
        // Industry stays far below the population of 1000 here, so nothing spills over into
        // capital.
        EXPECT_DOUBLE_EQ(p.capital, 0);
    }
}

// L / 5 adds 20 to the industry of 95. The population of 100 caps it, and the remaining 15 of the
// 115 goes to capital.
TEST_F(ProductionTest, IndustryAboveThePopulationBecomesCapital) {
    Planet& p = planet();
    p.population = 100;
    p.industry = 95;
    p.L = 100;
    p.materials = 30;
    p.ProduceCapital();
    EXPECT_DOUBLE_EQ(p.industry, 100);
    EXPECT_DOUBLE_EQ(p.capital, 15);
}

// Linear research gains L / 5000, so 5000 lifts drive from 1 to 2. Under option L, 20000 would
// reach 5 but stops at 4. Under option W, 3000 is already enough for a whole level. A subject that
// matches nothing leaves the technologies alone, while the population still grows.
TEST_F(ProductionTest, ProduceByKind) {
    struct Case {
        const char* name;
        std::string options;
        int kind;
        std::string subject;
        double L;
        double drive, weapons, shields, cargo, materials, population, industry;
    } cases[] = {
        {"drive research", "", 2, "Drive", 5000, 2, 1, 1, 1, 0, 1080, 0},
        {"drive limit", "L", 2, "Drive", 20000, 4, 1, 1, 1, 0, 1000, 0},
        {"nonlinear", "W", 2, "Weapons", 3000, 1, 2, 1, 1, 0, 1000, 0},
        {"researching disabled", "R", 2, "Shields", 5000, 1, 1, 1, 1, 0, 1000, 0},
        {"science shares", "", 2, "Mix", 4000, 1.2, 1.2, 1, 1.4, 0, 1000, 0},
        {"unknown science", "", 2, "Nothing", 4000, 1, 1, 1, 1, 0, 1000, 0},
        {"materials", "", 1, "Materials", 100, 1, 1, 1, 1, 100, 1000, 0},
        {"turbo research", "u", 2, "+Drive", 5000, 3.5, 1, 1, 1, 0, 1000, 70},
        {"plus without turbo", "", 2, "+Drive", 5000, 1, 1, 1, 1, 0, 1000, 100},
        {"ships only grow", "", 3, "Ship", 5000, 1, 1, 1, 1, 0, 1000, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        game.Options = c.options;
        Race& r = race();
        r.drive = r.weapons = r.shields = r.cargo = 1;
        // L is divided by the weights 1, 1, 0 and 2 out of 4. From 4000, drive and weapons get
        // 1000 each (+0.2), cargo gets 2000 (+0.4) and shields get nothing.
        r.sciences = {Science("Mix", 1, 1, 0, 2)};
        Planet& p = planet();
        // Leaves room for the growth to 1080, so the size does not limit the population in these
        // rows.
        p.size = 2000;
        // Growth is 8 percent, so starting at 1000 / 1.08 ends at 1000. Only the first row starts
        // at a full 1000 and ends at 1080.
        p.population = c.name == std::string("drive research") ? 1000 : 1000 / 1.08;
        // Starts at 100 where a row watches for lost industry. Turbo research costs 30 of it and
        // multiplies the gain by 2.5, hence drive 3.5. The plus sign without option u, and the
        // ship row, leave it at 100.
        p.industry = c.kind == 2 && c.subject[0] == '+' ? 100 : c.kind == 3 ? 100 : 0;
        p.capital = 0;
        p.materials = 0;
        p.productionKind = c.kind;
        p.productionSubject = c.subject;
        p.L = c.L;
        p.Produce();
        EXPECT_NEAR(r.drive, c.drive, 1e-12);
        EXPECT_NEAR(r.weapons, c.weapons, 1e-12);
        EXPECT_NEAR(r.shields, c.shields, 1e-12);
        EXPECT_NEAR(r.cargo, c.cargo, 1e-12);
        EXPECT_NEAR(p.materials, c.materials, 1e-9);
        if (c.options == "u") {
            EXPECT_NEAR(p.population, 1000 / 1.08, 1e-9);  // no growth under turbo production
        } else {
            EXPECT_NEAR(p.population, c.population, 1e-9);
        }
        EXPECT_NEAR(p.industry, c.industry, 1e-9);
    }
}

// The normal growth of 8 percent doubles to 16 for a favoured race under artefact 3, and halves to
// 4 under disaster 3 for a race that is not favoured. With both active, a favoured race gets the
// bonus and escapes the penalty.
TEST_F(ProductionTest, GrowthUnderCloningAndCastration) {
    struct Case {
        int artefact, disaster;
        bool favoured;
        double growth;
    } cases[] = {{6, 14, false, 1.08}, {3, 14, true, 1.16}, {3, 14, false, 1.08},
                 {6, 3, false, 1.04},  {6, 3, true, 1.08},  {3, 3, true, 1.16}};
    for (const auto& c : cases) {
        game.FavourableEvent = c.artefact;
        game.UnfavourableEvent = c.disaster;
        race().favoured = c.favoured;
        // GrowPopulation changes the value in place, so each case has to start again from 100.
        planet().population = 100;
        planet().GrowPopulation();
        EXPECT_DOUBLE_EQ(planet().population, 100 * c.growth) << c.artefact << " " << c.disaster << " " << c.favoured;
    }
}

// 5000 gives a gain of 1. Artefact 1 doubles it for a favoured race only, and disaster 1 halves it
// unless the race is favoured.
TEST_F(ProductionTest, TechGainUnderEvents) {
    struct Case {
        int artefact, disaster;
        bool favoured;
        double gain;
    } cases[] = {{6, 14, false, 1}, {1, 14, true, 2}, {1, 14, false, 1}, {6, 1, false, 0.5}, {6, 1, true, 1}};
    for (const auto& c : cases) {
        game.FavourableEvent = c.artefact;
        game.UnfavourableEvent = c.disaster;
        race().favoured = c.favoured;
        EXPECT_DOUBLE_EQ(planet().ComputeTechGain(1, 5000), c.gain) << c.artefact << " " << c.disaster;
    }
    // Back to the quiet pair, so that the checks below measure option W alone.
    game.FavourableEvent = 6;
    game.UnfavourableEvent = 14;
    game.Options = "W";
    EXPECT_DOUBLE_EQ(planet().ComputeTechGain(1, 3000), 1);
    // A negative amount that would take the logarithm of a negative number gains nothing.
    EXPECT_EQ(planet().ComputeTechGain(1, -10000), 0);
}

// 3000 is worth 0.6 of a level, and three members split it into 0.2 each, so every race goes from
// 1 to 1.2 although only race 0 owns the planet.
TEST_F(ProductionTest, TeamResearchIsShared) {
    game.Options = "t";
    game.Teams = {STeam("Blue")};
    // Membership is held on both sides: the team lists race indices and each race stores its team
    // index. The test keeps the two in step.
    game.Teams[0].members = {0, 1, 2};
    for (Race& r : game.Races) r.team = 0;
    Planet& p = planet();
    p.productionKind = ProduceResearch;
    p.productionSubject = "Cargo";
    p.L = 3000;
    p.Produce();
    for (Race& r : game.Races) EXPECT_DOUBLE_EQ(r.cargo, 1.2) << r.name;

    race().team = -1;
    p.Produce();
    for (Race& r : game.Races) EXPECT_DOUBLE_EQ(r.cargo, 1.2) << r.name;  // an owner without a team researches nothing
}

TEST_F(ProductionTest, TerraformingSubject) {
    Planet& p = planet();
    p.productionKind = ProduceResearch;
    p.productionSubject = "_TerraForming";
    // Set once for the next three Produce calls, which all work with this same 100. As an ordinary
    // science it gives 100 / 5000 = 0.02 of shields.
    p.L = 100;
    p.size = 1000;
    p.resources = 2;
    p.materials = 7;
    // Without the option it is an ordinary science: none of that name, nothing happens.
    p.Produce();
    EXPECT_DOUBLE_EQ(p.size, 1000);
    EXPECT_DOUBLE_EQ(p.materials, 7);
    race().sciences = {Science("_TerraForming", 0, 0, 5000, 0)};
    p.Produce();
    EXPECT_DOUBLE_EQ(race().shields, 1.02);
    // With it the planet grows and its resources shrink.
    game.Options = "F";
    p.Produce();
    EXPECT_DOUBLE_EQ(p.materials, 0);
    EXPECT_DOUBLE_EQ(p.size, 1010);
    // The loss is measured against the size before it grew: 2 * 0.3 * 100 / 1000 = 0.06, leaving
    // 1.94. Dividing by the new size of 1010 would give a different result.
    EXPECT_DOUBLE_EQ(p.resources, 2 - 2 * 0.3 * 100 / 1000);
    // Industry far above the size takes the resources to 0, not below.
    p.size = 10;
    // The loss factor is now 0.3 * 500 / 10 = 15 times the resources, which would go negative
    // without the lower limit.
    p.L = 500;
    p.Produce();
    EXPECT_DOUBLE_EQ(p.resources, 0);
}

TEST_F(ProductionTest, BombDesignOnceAtCargoThree) {
    game.Options = "b";
    race().cargo = 3;
    Planet& p = planet();
    p.productionKind = ProduceResearch;
    p.productionSubject = "Weapons";
    // No research is paid for, so the design comes from the cargo level of 3 alone, even though
    // the subject is Weapons.
    p.L = 0;
    p.Produce();
    // The second call must find the existing design and not add another one.
    p.Produce();
    ASSERT_EQ(race().shipTypes.size(), 1u);
    const ShipType& bomb = race().shipTypes[0];
    EXPECT_EQ(bomb.name, "_Bomb");
    EXPECT_EQ(bomb.drive, 346);
    EXPECT_EQ(bomb.armament, 1);
    EXPECT_EQ(bomb.weapons, 1);
    EXPECT_EQ(bomb.shields, 0);
    EXPECT_EQ(bomb.cargo, 346);
}

// Adds a design and a ship order to the shared setup. The base SetUp has to run first, because it
// creates the race and planet used here.
class ShipBuildingTest : public ProductionTest {
protected:
    void SetUp() override {
        ProductionTest::SetUp();
        // mass 10: drive 5, 1 gun of 2 (weapons mass 2), shields 3, no cargo
        ship = AddShipType(race(), "Ship", 5, 1, 2, 3, 0);
        Planet& p = planet();
        p.productionKind = ProduceShips;
        p.productionSubject = "Ship";
        // With nothing to spend, BuildShips only turns shipProgress into ships, so a test can set
        // the progress by hand.
        p.L = 0;
        p.materials = 0;
    }
    int ship = 0;
};

// Progress slightly short of the mass of 10 still completes a ship: 9.996 does and 9.99 does not.
// Option B widens the tolerance, so 9.1 is enough but 8.9 is not. The remainder then becomes 0 and
// not a negative number. Progress of 35 gives three ships and keeps 5.
TEST_F(ShipBuildingTest, MassToleranceAndCount) {
    struct Case {
        std::string options;
        double progress;
        int ships;
        double left;
    } cases[] = {
        {"", 9.996, 1, 0}, {"", 9.99, 0, 9.99}, {"B", 9.1, 1, 0}, {"B", 8.9, 0, 8.9}, {"", 35, 3, 5}, {"", 10, 1, 0},
    };
    for (const auto& c : cases) {
        // Makes groups[0] below the group of this case and not one left by an earlier case.
        race().groups.clear();
        game.Options = c.options;
        planet().shipProgress = c.progress;
        planet().BuildShips();
        int built = race().groups.empty() ? 0 : race().groups[0].ships;
        EXPECT_EQ(built, c.ships) << c.options << " " << c.progress;
        EXPECT_NEAR(planet().shipProgress, c.left, 1e-9) << c.progress;
    }
}

// A unit of ship mass costs 10 of L and 1 of materials, so 50 yields 5. With only 2 materials,
// they take 20 of L, and the other 30 pays 12 per unit for 2.5 more. Both results stay under 10,
// so no ship comes off the progress.
TEST_F(ShipBuildingTest, SpendingFromMaterialsOrResources) {
    Planet& p = planet();
    p.L = 50;
    p.materials = 100;
    p.BuildShips();
    EXPECT_DOUBLE_EQ(p.shipProgress, 5);
    EXPECT_DOUBLE_EQ(p.materials, 95);
    p.shipProgress = 0;
    p.materials = 2;
    p.resources = 0.5;
    p.BuildShips();  // rest 30 at 10 + 1 / 0.5 per unit
    EXPECT_DOUBLE_EQ(p.shipProgress, 2 + 30 / 12.0);
    EXPECT_DOUBLE_EQ(p.materials, 0);
    // Turbo production spends 2.5 times L.
    game.Options = "u";
    // The plus sign asks for turbo. 2.5 * 50 = 125 pays for 12.5 of mass, one ship takes 10 and
    // 2.5 remains.
    p.productionSubject = "+Ship";
    p.shipProgress = 0;
    p.materials = 1000;
    p.BuildShips();
    EXPECT_DOUBLE_EQ(p.shipProgress, 2.5);
}

// The new group takes the technology of the race plus its pending techGain, so drive is 2 + 0.5. A
// part missing from the design is stored as 0: the carrier has no guns, so the weapons level of 3
// does not show up.
TEST_F(ShipBuildingTest, NewGroupTakesTheRaceTechnology) {
    race().drive = 2;
    race().techGain.drive = 0.5;
    race().weapons = 3;
    int carrier = AddShipType(race(), "Carrier", 5, 0, 0, 0, 5);
    planet().productionSubject = "Carrier";
    planet().shipProgress = 10;
    planet().BuildShips();
    ASSERT_EQ(race().groups.size(), 1u);
    const Group& g = race().groups[0];
    EXPECT_EQ(g.shipType, carrier);
    EXPECT_DOUBLE_EQ(g.drive, 2.5);
    EXPECT_DOUBLE_EQ(g.weapons, 0);
    EXPECT_DOUBLE_EQ(g.shields, 0);
    EXPECT_DOUBLE_EQ(g.cargo, 1);
    EXPECT_EQ(g.state, In_Orbit);
    EXPECT_EQ(g.origin, 0);
    EXPECT_EQ(g.destination, 0);
    EXPECT_EQ(g.cargoType, 3);
    EXPECT_EQ(g.owner, 0);
    EXPECT_EQ(g.builder, 0);
    EXPECT_EQ(g.number, 0);
}

// Progress of 20 is two ships. Artefact 4 doubles the count and artefact 2 doubles the weapons
// level, both shown for a favoured race. Disaster 2 halves that level, and disaster 4 loses the
// group unless the race is favoured.
TEST_F(ShipBuildingTest, EventsSpeedLimitsAndHeroes) {
    struct Case {
        const char* name;
        int artefact, disaster;
        bool favoured;
        int ships;
        double weapons;
    } cases[] = {
        {"duplicator", 4, 14, true, 4, 1},
        {"good quality", 2, 14, true, 2, 2},
        {"walkout", 6, 4, false, 0, 0},
        {"bad quality", 6, 2, false, 2, 0.5},
        {"walkout spares favoured", 6, 4, true, 2, 1},
    };
    for (const auto& c : cases) {
        race().groups.clear();
        game.FavourableEvent = c.artefact;
        game.UnfavourableEvent = c.disaster;
        race().favoured = c.favoured;
        planet().shipProgress = 20;
        planet().BuildShips();
        EXPECT_DOUBLE_EQ(planet().shipProgress, 0) << c.name;  // the mass is spent even when the group is lost
        int built = race().groups.empty() ? 0 : race().groups[0].ships;
        EXPECT_EQ(built, c.ships) << c.name;
        if (built) {
            EXPECT_DOUBLE_EQ(race().groups[0].weapons, c.weapons) << c.name;
        }
    }
    // Clears the events so that the speed limit below is the only thing that can stop the group.
    game.FavourableEvent = 6;
    game.UnfavourableEvent = 14;

    race().groups.clear();
    ScenarioCondition slow;
    slow.Kind = LowerBoundSpeedToProduce;
    // Far above the speed of this design, so a full ship of progress still creates no group.
    slow.Value = 1000;
    game.Conditions = {slow};
    planet().shipProgress = 10;
    planet().BuildShips();
    EXPECT_TRUE(race().groups.empty());
    game.Conditions.clear();

    ShipType hero("Hero", 5, 1, 2, 3, 0);
    hero.heroDesign = 1;
    hero.heroKind = 3;
    // Gives the modifier a value that can be recognised when it is copied from the design to the
    // group.
    hero.friendsModifier.addend.drive = 7;
    race().shipTypes.push_back(hero);
    planet().productionSubject = "Hero";
    // Two full ships of progress in turn; the second must not add another group or another ship to
    // the first one.
    for (int turn = 0; turn < 2; ++turn) {
        planet().shipProgress = 10;
        planet().BuildShips();
    }
    ASSERT_EQ(race().groups.size(), 1u);  // the unique hero is built once
    EXPECT_EQ(race().groups[0].isHero, 1);
    EXPECT_EQ(race().groups[0].initialShips, 1);
    EXPECT_EQ(race().groups[0].friendsModifier.addend.drive, 7);

    race().shipTypes.back().heroKind = 0;
    race().groups.clear();
    planet().shipProgress = 10;
    planet().BuildShips();
    EXPECT_TRUE(race().groups.empty());  // a predefined design of hero kind 0 is never built
}

TEST_F(ShipBuildingTest, NothingForMissingOrMasslessDesigns) {
    planet().productionSubject = "Unknown";
    // Set once for all three designs. The later checks for 100 therefore also show that the
    // unknown name spent nothing.
    planet().shipProgress = 100;
    planet().BuildShips();
    EXPECT_TRUE(race().groups.empty());
    AddShipType(race(), "Ghost", 0, 0, 0, 0, 0);
    // A mass of 0 or less cannot be divided into the progress to get a ship count, so such designs
    // must be turned away before that step.
    AddShipType(race(), "Negative", -5, 0, 0, 0, 0);
    for (const char* name : {"Ghost", "Negative"}) {
        planet().productionSubject = name;
        planet().BuildShips();
        EXPECT_TRUE(race().groups.empty()) << name;
        EXPECT_DOUBLE_EQ(planet().shipProgress, 100);
    }
}

}  // namespace
