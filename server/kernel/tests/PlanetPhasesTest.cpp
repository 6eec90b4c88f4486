/*
 * Puts one planet through the steps a turn takes with it, which are bombing, explosion, movement
 * and turbo research, and compares the outcome with numbers worked out by hand. A BombingTable is
 * keyed by planet and then by attacking race: groups add their power with AddBombing, then
 * SufferBombing applies the planet's entries and leaves a record for each raid that counted. Most
 * bombing tests write the table directly so that the power is known. Each test starts from a fresh
 * game, but loops over cases share one planet and must restore what the last case changed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "KernelFixture.h"
#include "server/kernel/Explosion.h"

using namespace kerneltest;

namespace {

// Race numbers follow the order of the AddRace calls: 0 owns the planet, 1 and 2 attack it, so
// table[0][1] is race 1 bombing planet 0. The fixed seed makes random draws repeat from run to
// run.
class PlanetPhasesTest : public ::testing::Test {
protected:
    void SetUp() override {
        game.Size = 100;
        game.Random.Seed(7);
        AddRace(game, "Owner");
        AddRace(game, "First");
        AddRace(game, "Second");
        AddPlanet(game, "Target", 10, 10, 0, 100);
        // 2 guns of weapons 4: bomb power 9.6 per ship.
        for (int r : {1, 2}) bomber[r] = AddShipType(game.Races[r], "Bomber", 1, 2, 4, 0, 0);
    }
    // Looks the planet up afresh on each call. A Planet& kept across AddPlanet may dangle, because
    // growing Planets can move its elements.
    Planet& target() { return game.Planets[0]; }
    Race& race(int i) { return game.Races[i]; }
    Game game;
    // Indexed by race number; slot 0 stays 0 because the owner gets no bomber type.
    int bomber[3] = {0, 0, 0};
};

// Power 30 exceeds the population of 20, so the planet is wiped, and the record holds the 20 that
// lived there, not the 30. Industry 50 and capital 10 make 60, and the same 60 is found afterwards
// as materials 40 and capital 20.
TEST_F(PlanetPhasesTest, WipedPlanetKeepsItsCapital) {
    Planet& p = target();
    p.population = 20;
    p.industry = 50;
    p.colonists = 0;
    p.capital = 10;
    p.materials = 0;
    BombingTable table;
    table[0][1] = BombingEntry{30, false, false};
    EXPECT_TRUE(p.SufferBombing(table));
    ASSERT_EQ(p.bombings.size(), 1u);
    const PlanetBombing& b = p.bombings[0];
    EXPECT_EQ(b.attacker, 1);
    EXPECT_EQ(b.victim, 0);
    EXPECT_EQ(b.wiped, 1);
    EXPECT_DOUBLE_EQ(b.population, 20);
    EXPECT_DOUBLE_EQ(b.power, 30);
    EXPECT_DOUBLE_EQ(p.materials, 40);
    EXPECT_DOUBLE_EQ(p.capital, 20);
    EXPECT_EQ(p.owner, -1);
    EXPECT_TRUE(race(0).ownedPlanets.empty());
    EXPECT_TRUE(race(0).bombedPlanets.count(0));
}

TEST_F(PlanetPhasesTest, BombingOrderPeaceAndDamage) {
    // Entries are applied in order of race number. Power 200 from race 1 wipes the population of
    // 100, so race 2 finds nobody to bomb and leaves no record; powers 10 and 20 leave 100 - 10 -
    // 20 = 70; with race 1 at peace only the 20 counts, leaving 80.
    struct Case {
        const char* name;
        double power1, power2;
        bool peace1;
        int records;
        int owner;
        double population;
    } cases[] = {
        {"lower race bombs first and wipes", 200, 50, false, 1, -1, 0},
        {"both damage", 10, 20, false, 2, 0, 70},
        {"peace keeps the first away", 10, 20, true, 1, 0, 80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Planet& p = target();
        // A wiped planet has lost its owner and its place in ownedPlanets, so both are set again
        // before the next case.
        p.owner = 0;
        race(0).ownedPlanets = {0};
        p.population = 100;
        p.industry = 100;
        p.bombings.clear();
        race(1).relations[0] = c.peace1 ? 1 : 0;
        BombingTable table;
        table[0][1] = BombingEntry{c.power1, false, false};
        table[0][2] = BombingEntry{c.power2, false, false};
        EXPECT_TRUE(p.SufferBombing(table));
        EXPECT_EQ(p.bombings.size(), static_cast<size_t>(c.records));
        EXPECT_EQ(p.owner, c.owner);
        EXPECT_DOUBLE_EQ(p.population, c.population);
    }
}

TEST_F(PlanetPhasesTest, TheOwnerNotesItsPlanetInItsTurnAmongTheBombers) {
    // The owner takes its place in the same race order, and that is when it notes the planet in
    // bombedPlanets, even with no bomber at all. Race 0 wiping the planet comes before owner 1's
    // turn, so nothing is noted; race 2 comes after it, so the note stands.
    struct Case {
        const char* name;
        std::map<int, double> powers;  // by bombing race
        bool noted;
        size_t records;
        int owner;
    } cases[] = {
        {"no bomber", {}, true, 0, 1},
        {"a lower race wipes it out before its owner's turn", {{0, 200}}, false, 1, -1},
        {"a higher race wipes it out after", {{2, 200}}, true, 1, -1},
        {"both damage", {{0, 10}, {2, 10}}, true, 2, 1},
        {"the owner's own entry and numbers of no race do nothing", {{1, 200}, {5, 200}, {-1, 200}}, true, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Planet& p = target();
        p.owner = 1;
        race(0).ownedPlanets.clear();
        race(1).ownedPlanets = {0};
        race(1).bombedPlanets.clear();
        p.population = 100;
        p.industry = 100;
        p.bombings.clear();
        BombingTable table;
        for (const auto& [race, power] : c.powers) table[0][race] = BombingEntry{power, false, false};
        EXPECT_EQ(p.SufferBombing(table), c.records > 0);
        EXPECT_EQ(race(1).bombedPlanets.count(0) == 1, c.noted);
        EXPECT_EQ(p.bombings.size(), c.records);
        EXPECT_EQ(p.owner, c.owner);
    }
}

// The bombings list is not cleared between steps, so the records sit at indexes 0, 1 and 2 in the
// order of the raids that counted.
TEST_F(PlanetPhasesTest, SkippedEntriesAndEventsAndDefence) {
    Planet& p = target();
    p.population = 100;
    p.industry = 100;
    BombingTable table;
    table[0][1] = BombingEntry{10, true, false};
    EXPECT_FALSE(p.SufferBombing(table));

    table[0][1].skip = false;
    game.Options = "D";
    race(0).shields = 2.5;  // divides by sqrt(2.5 x 1000 / 100) = 5
    p.SufferBombing(table);
    ASSERT_EQ(p.bombings.size(), 1u);
    EXPECT_DOUBLE_EQ(p.bombings[0].power, 2);

    race(0).shields = 0;  // no shields: the power is not divided (and never infinite)
    p.SufferBombing(table);
    EXPECT_DOUBLE_EQ(p.bombings[1].power, 10);

    game.Options.clear();
    // Under this event the entry's power of 10 is recorded as 20.
    game.UnfavourableEvent = 7;
    p.SufferBombing(table);
    EXPECT_DOUBLE_EQ(p.bombings[2].power, 20);
    game.UnfavourableEvent = 14;
    game.FavourableEvent = 5;
    race(0).favoured = true;
    EXPECT_FALSE(p.SufferBombing(table));
}

// Two ships at 9.6 give 19.2. Only the second call for the hero group, made once its type is a
// hero design of kind 4, clears skip and sets annihilate on the entry that already exists.
TEST_F(PlanetPhasesTest, GroupsFillTheBombingTable) {
    Planet& p = target();
    p.population = 100;
    Group& a = AddGroupAt(race(1), bomber[1], 2, 0);
    Group& b = AddGroupAt(race(2), bomber[2], 1, 0);
    b.isHero = 1;  // an ordinary hero adds power but cannot open the entry
    race(2).relations[0] = 0;
    BombingTable table;
    a.AddBombing(table);
    b.AddBombing(table);
    EXPECT_DOUBLE_EQ(table[0][1].power, 19.2);
    EXPECT_FALSE(table[0][1].skip);
    EXPECT_DOUBLE_EQ(table[0][2].power, 9.6);
    EXPECT_TRUE(table[0][2].skip);

    race(2).shipTypes[bomber[2]].heroDesign = 1;
    race(2).shipTypes[bomber[2]].heroKind = 4;
    b.AddBombing(table);
    EXPECT_TRUE(table[0][2].annihilate);
    EXPECT_FALSE(table[0][2].skip);

    race(1).relations[0] = 1;  // at peace: no bombing
    // A fresh table shows that a group at peace adds no row for the planet, not even an empty one.
    BombingTable quiet;
    a.AddBombing(quiet);
    EXPECT_TRUE(quiet.empty());
}

// The entry's power is only 1, yet 1000 is recorded: the annihilate flag overrides the power.
TEST_F(PlanetPhasesTest, AnnihilationEmptiesThePlanet) {
    Planet& p = target();
    p.population = 100;
    BombingTable table;
    table[0][2] = BombingEntry{1, false, true};
    EXPECT_TRUE(p.SufferBombing(table));
    EXPECT_DOUBLE_EQ(p.bombings[0].power, 1000);
    EXPECT_DOUBLE_EQ(p.size, 0.01);
    EXPECT_EQ(p.owner, -1);
}

TEST_F(PlanetPhasesTest, ExplosionShrinksThePlanet) {
    Planet& p = target();
    p.resources = 1;
    p.population = 50;
    p.industry = 40;
    p.capital = 8;
    Explosion x(0, 1, 3, 0, 1.0);
    p.ApplyExplosion(x);
    EXPECT_DOUBLE_EQ(p.size, 50);
    EXPECT_DOUBLE_EQ(x.sizeLost, 50);
    // Halving the size equals ln 2 / ln 1.1 = 7.27 shrinkings by a factor of 1.1, and each divides
    // resources by 0.7, so 1 grows to about 13.38.
    EXPECT_NEAR(p.resources, std::pow(0.7, -std::log(2.0) / std::log(1.1)), 1e-12);
    EXPECT_NEAR(p.resources, 13.38, 0.01);
    EXPECT_TRUE(x.destroyed);
    EXPECT_DOUBLE_EQ(x.populationLost, 50);
    EXPECT_DOUBLE_EQ(x.capitalLost, 8);
    EXPECT_EQ(p.owner, -1);
    EXPECT_TRUE(x.Hits(0, 0));
    EXPECT_FALSE(x.Hits(1, 0));

    Planet& q = AddPlanet(game, "Half", 50, 50, 1, 100);
    q.population = 80;
    // At strength 0.5 a quarter of the size goes (100 to 75) and half of the population (80 to
    // 40), so the planet survives and keeps its owner.
    Explosion half(q.number, 2, 0, 0, 0.5);
    q.ApplyExplosion(half);
    EXPECT_DOUBLE_EQ(q.size, 75);
    EXPECT_DOUBLE_EQ(q.population, 40);
    EXPECT_FALSE(half.destroyed);
    EXPECT_EQ(q.owner, 1);
}

// Adds what a move needs: a research subject beginning with Move and enough production power. The
// base SetUp must run first, as it creates the planet changed here.
class PlanetMoveTest : public PlanetPhasesTest {
protected:
    void SetUp() override {
        PlanetPhasesTest::SetUp();
        game.Options = "M";
        Planet& p = target();
        p.productionKind = ProduceResearch;
        p.productionSubject = "MoveEast";
        p.size = 100;
        p.L = 100;  // step = drive x 10 x 1 x 0.96
    }
};

TEST_F(PlanetMoveTest, StepsTowardTheScienceDestination) {
    // The first two science values serve as the destination, x 50 and y 10. With drive 1 the step
    // is 9.6, taking x from 10 to 19.6.
    race(0).sciences = {Science("MoveEast", 50, 10, 0, 0)};
    Planet& p = target();
    p.Move();
    EXPECT_NEAR(p.x, 19.6, 1e-9);
    EXPECT_NEAR(p.y, 10, 1e-9);
    race(0).drive = 10;  // a step longer than the way lands on the destination
    p.Move();
    EXPECT_DOUBLE_EQ(p.x, 50);
    EXPECT_DOUBLE_EQ(p.y, 10);
    // The owner has no science of this name, so there is no destination and the planet stays put.
    p.productionSubject = "MoveNowhere";
    p.Move();
    EXPECT_DOUBLE_EQ(p.x, 50);
}

TEST_F(PlanetMoveTest, GroupsFollowAndCollisionsPush) {
    race(0).sciences = {Science("MoveEast", 20, 10, 0, 0)};
    race(0).drive = 10;
    // Lies 0.2 from the destination, closer than the 0.5 that planets must keep, so arriving there
    // forces a push.
    Planet& other = AddPlanet(game, "Other", 20.2, 10);
    (void)other;
    Group& orbit = AddGroupAt(race(0), 0, 1, 0);
    race(0).shipTypes.emplace_back("S", 1, 0, 0, 0, 0);
    target().Move();
    Planet& p = target();
    EXPECT_GE(game.GetDistance(p, game.Planets[1]), 0.5);
    EXPECT_GT(p.x, 20);  // pushed by 0.3 to 0.6 on each axis
    EXPECT_GT(p.y, 10);
    EXPECT_DOUBLE_EQ(race(0).groups[orbit.number].x, p.x);
    EXPECT_TRUE(game.TurnLog.empty());
}

TEST_F(PlanetMoveTest, CrowdedMapEndsThePushesAndLogs) {
    game.Size = 1;
    // The grid is a third apart on a wrapped map of size 1, so no point is farther than about 0.24
    // from a grid planet. No push can reach the 0.5 distance, and Move must give up by itself and
    // log it.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) AddPlanet(game, "Grid", i / 3.0, j / 3.0);
    Planet& p = target();
    p.x = p.y = 0.5;
    race(0).sciences = {Science("MoveEast", 0.5, 0.5, 0, 0)};
    p.L = 0.0001;
    p.Move();
    ASSERT_EQ(game.TurnLog.size(), 1u);
    EXPECT_EQ(game.TurnLog[0].substr(0, 2), "! ");
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

TEST_F(PlanetPhasesTest, TurboResearch) {
    struct Case {
        std::string subject;
        double drive, weapons;
    } cases[] = {{"_wEaPoNs", 0, 3}, {"_DRIVE", 3, 0}, {"_Mix", 1.5, 1.5}, {"_TerraForming", 0, 0}, {"Drive", 0, 0}};
    // Equal shares of drive and weapons split the gain of 3 into 1.5 each. The leading underscore
    // is what makes a subject turbo: plain Drive gains nothing, while letter case makes no
    // difference.
    race(0).sciences = {Science("_Mix", 1, 1, 0, 0)};
    for (const auto& c : cases) {
        // Gains add up on the race, so they are zeroed before each case.
        race(0).techGain = TechState(0, 0, 0, 0);
        Planet& p = target();
        p.productionKind = ProduceResearch;
        p.productionSubject = c.subject;
        p.L = 5000;
        p.ResearchTurbo();
        EXPECT_DOUBLE_EQ(race(0).techGain.drive, c.drive) << c.subject;
        EXPECT_DOUBLE_EQ(race(0).techGain.weapons, c.weapons) << c.subject;
    }
}

}  // namespace
