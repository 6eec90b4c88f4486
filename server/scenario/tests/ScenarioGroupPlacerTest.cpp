/*
 * Checks how a scenario's groups and heroes are put on the planets of a game's races. A test
 * describes them in scenarioRace, calls Construct to give the race that many blank groups, and
 * then places them; the order matters because placing fills groups that already exist. The later
 * tests go through ScenarioGroupPlacer, which picks the scenario race for a game race and decides
 * from the scenario's planet list whether locations are relative.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "server/kernel/Game.h"
#include "server/kernel/ScenarioPlacement.h"
#include "server/scenario/ScenarioException.h"
#include "server/scenario/ScenarioGroupPlacer.h"

using namespace VORLAX_KERNEL;
using SCENARIO::CScenario;
using SCENARIO::CScenarioException;

namespace {

class ScenarioGroupPlacerTest : public ::testing::Test {
protected:
    void SetUp() override {
        game.Size = 100;
        game.Races.emplace_back(&game, 0, "Alpha", "pw", "", "-", "", 0);
        Race& r = game.Races[0];
        r.shipTypes.emplace_back("Freighter", 5, 0, 0, 0, 10);  // cargo 10: 15 per ship at cargo technology 1
        r.shipTypes.emplace_back("Hero", 5, 1, 1, 1, 0);
        r.shipTypes.emplace_back("Freighter", 6, 0, 0, 0, 10);  // the later design of that name counts
        // Alpha owns planets 0, 1 and 2 with sizes 50, 10 and 30, so by rising size they stand as
        // 1, 2, 0. Planet 3 has no owner and is the largest.
        const double sizes[] = {50, 10, 30, 70};
        for (int i = 0; i < 4; ++i) {
            Planet p;
            p.SetParent(&game);
            p.number = i;
            p.size = sizes[i];
            p.x = i * 10;
            p.y = 5;
            p.owner = i < 3 ? 0 : -1;
            game.Planets.push_back(p);
            if (i < 3) r.ownedPlanets.insert(i);
        }
        scenarioRace.name = "Alpha";
    }
    // The race's groups as its constructor leaves them: one per scenario group and hero.
    void Construct(int count, int cargoType = 3, double load = 0) {
        Race& r = game.Races[0];
        // The whole list is replaced, so a loop over cases starts each one with fresh groups.
        r.groups.assign(count, Group());
        for (Group& g : r.groups) {
            g.cargoType = cargoType;
            g.cargoLoad = load;
            // A number no test expects, so a group that placing failed to renumber shows up.
            g.number = 99;
        }
    }
    // Groups take the first places in the race's list and heroes follow, whatever order the Add
    // calls are made in.
    void AddScenarioGroup(const std::string& type, int location) {
        CScenario::Race::Group g;
        g.name = type;
        g.location = location;
        scenarioRace.groups.push_back(g);
    }
    void AddScenarioHero(const std::string& type, int location) {
        CScenario::Race::Hero h;
        h.name = type;
        h.location = location;
        scenarioRace.heroes.push_back(h);
    }
    void Place(bool relative) { game.Races[0].PlaceScenarioGroups<CScenarioException>(scenarioRace, relative); }
    // Gives "" when nothing is raised, so a fault that fails to appear shows as a text mismatch.
    std::string Fault(bool relative) {
        try {
            Place(relative);
        } catch (const CScenarioException& e) {
            return e.what();
        }
        return "";
    }
    Game game;
    CScenario::Race scenarioRace;
};

TEST_F(ScenarioGroupPlacerTest, GroupsAndHeroesAreNumberedInOrder) {
    AddScenarioGroup("Freighter", 0);
    AddScenarioGroup("Freighter", 2);
    AddScenarioHero("Hero", 3);
    Construct(3);
    Place(false);
    const Race& r = game.Races[0];
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(r.groups[i].number, i);
        EXPECT_EQ(r.groups[i].owner, 0);
        EXPECT_EQ(r.groups[i].builder, 0);
        // A placed group is at rest: origin and destination are the same planet.
        EXPECT_EQ(r.groups[i].origin, r.groups[i].destination);
    }
    // "Freighter" is the name of designs 0 and 2, and the later one is taken.
    EXPECT_EQ(r.groups[0].shipType, 2);
    EXPECT_EQ(r.groups[1].destination, 2);
    EXPECT_DOUBLE_EQ(r.groups[1].x, 20);
    EXPECT_EQ(r.groups[2].shipType, 1);
    // Absolute locations are planet numbers and need not belong to the race: planet 3 has no
    // owner.
    EXPECT_EQ(r.groups[2].destination, 3);
}

TEST_F(ScenarioGroupPlacerTest, RelativeLocationsCountOwnPlanetsSmallestFirst) {
    AddScenarioGroup("Freighter", 0);
    AddScenarioGroup("Freighter", 2);
    Construct(2);
    Place(true);
    EXPECT_EQ(game.Races[0].groups[0].destination, 1);  // size 10
    EXPECT_EQ(game.Races[0].groups[1].destination, 0);  // size 50
}

// The valid range depends on the mode. Relative locations run over Alpha's three planets, so 3 is
// already too high; absolute ones run over all four, so 3 would pass and 4 fails. -1 fails in
// both.
TEST_F(ScenarioGroupPlacerTest, Faults) {
    struct Case {
        bool relative;
        bool hero;
        std::string type;
        int location;
        std::string text;
    } cases[] = {
        {true, false, "Freighter", 3, "Invalid group location 3 in \"Alpha\" description."},
        {true, false, "Freighter", -1, "Invalid group location -1 in \"Alpha\" description."},
        {false, false, "Freighter", -1, "Invalid group location -1 in \"Alpha\" description."},
        {false, false, "Freighter", 4, "Invalid group location 4 in \"Alpha\" description."},
        {false, false, "Cruiser", 1, "Unspecified ship type \"Cruiser\" in \"Alpha\" description."},
        {false, true, "Angel", 1, "Unspecified heroes type \"Angel\" in \"Alpha\" description."},
        {true, true, "Hero", 7, "Invalid heroes location 7 in \"Alpha\" description."},
    };
    for (const auto& c : cases) {
        scenarioRace.groups.clear();
        scenarioRace.heroes.clear();
        if (c.hero) {
            // A valid group goes first, so the fault is met only after the groups are done and the
            // text has to name the hero.
            AddScenarioGroup("Freighter", 0);
            AddScenarioHero(c.type, c.location);
        } else {
            AddScenarioGroup(c.type, c.location);
        }
        Construct(c.hero ? 2 : 1);
        EXPECT_EQ(Fault(c.relative), c.text);
    }
}

TEST_F(ScenarioGroupPlacerTest, NamesInTheTextAreReadAsCodePage866) {
    // Only the game race is renamed while scenarioRace stays "Alpha", so the expected text also
    // shows that the name comes from the game race.
    game.Races[0].name = "\x80";  // Cyrillic A in code page 866
    AddScenarioGroup("Freighter", 9);
    Construct(1);
    // Fault() gives only the narrow text, and this test needs the wide one.
    try {
        Place(false);
        FAIL() << "no exception";
    } catch (const CScenarioException& e) {
        EXPECT_EQ(e.WideText(), u"Invalid group location 9 in \"\u0410\" description.");
    }
}

TEST_F(ScenarioGroupPlacerTest, CargoIsTrimmedToCapacity) {
    struct Case {
        int cargoType;
        // The capacity is 15. With cargo type 2 a load of 20 is cut to 15 and a load of 10 stays,
        // while with type 3 the load becomes 0 even though 15 would fit.
        double load, placed;
    } cases[] = {{2, 20, 15}, {2, 10, 10}, {3, 20, 0}};
    for (const auto& c : cases) {
        scenarioRace.groups.clear();
        AddScenarioGroup("Freighter", 0);
        Construct(1, c.cargoType, c.load);
        Place(false);
        EXPECT_DOUBLE_EQ(game.Races[0].groups[0].cargoLoad, c.placed) << c.cargoType << " " << c.load;
    }
}

TEST_F(ScenarioGroupPlacerTest, PlacerWalksTheScenarioRaces) {
    CScenario scenario;
    AddScenarioGroup("Freighter", 1);
    scenario.races.push_back(scenarioRace);
    // Four planets are stated and none listed, so location 1 means the second smallest of Alpha's
    // own planets: after planet 1 with size 10 comes planet 2 with size 30.
    scenario.planets_num = 4;  // no planets listed: relative locations
    game.Races.emplace_back(&game, 1, "Beta", "pw", "", "-", "", 1);
    Construct(1);
    // Beta gets a blank group to show that a race without a scenario entry is passed over: its
    // owner keeps the -1 of a new Group.
    game.Races[1].groups.assign(1, Group());
    SCENARIO::ScenarioGroupPlacer placer(scenario);
    for (Race& r : game.Races) placer(r);
    EXPECT_EQ(game.Races[0].groups[0].destination, 2);  // the second smallest own planet
    EXPECT_EQ(game.Races[1].groups[0].owner, -1);       // beyond the scenario's races: untouched
}

TEST_F(ScenarioGroupPlacerTest, EachRaceTakesTheScenarioRaceOfItsNumber) {
    // Listed out of order: Beta (id 1) first, Alpha (id 0) second.
    CScenario scenario;
    scenario.planets_num = 5;  // fewer planets listed: relative locations
    CScenario::Race beta;
    // The id, not the place in the list, has to decide. Matched by place, Alpha would take Beta's
    // location 0 and land on planet 1 instead of 2, and Beta would get location 1 with only one
    // planet of its own.
    beta.id = 1;
    beta.name = "Beta";
    CScenario::Race::Group betaGroup;
    betaGroup.name = "Freighter";
    betaGroup.location = 0;
    beta.groups.push_back(betaGroup);
    scenario.races.push_back(beta);
    AddScenarioGroup("Freighter", 1);
    scenarioRace.id = 0;
    scenario.races.push_back(scenarioRace);

    Construct(1);
    game.Races.emplace_back(&game, 1, "Beta", "pw", "", "-", "", 1);
    Race& b = game.Races[1];
    b.shipTypes.emplace_back("Freighter", 5, 0, 0, 0, 10);
    // Construct serves only the first race, so Beta's group is made by hand.
    b.groups.assign(1, Group());
    // Ownership is held twice, in the planet's owner and in the race's ownedPlanets, and both are
    // set as in SetUp.
    game.Planets[3].owner = 1;
    b.ownedPlanets.insert(3);

    // The algorithm takes the placer by value, so it has to work as a copy too.
    std::for_each(game.Races.begin(), game.Races.end(), SCENARIO::ScenarioGroupPlacer(scenario));
    EXPECT_EQ(game.Races[0].groups[0].destination, 2);  // Alpha's second smallest own planet
    EXPECT_EQ(game.Races[1].groups[0].destination, 3);  // Beta's only planet
    EXPECT_EQ(game.Races[1].groups[0].owner, 1);
}

}  // namespace
