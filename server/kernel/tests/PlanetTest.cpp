/*
 * Checks the planet on its own and inside a game: settling, resetting, changing hands, its text
 * properties, its binary record, and the small function objects that are run over all planets of a
 * game. Ownership is kept in two places, the planet's owner and the race's ownedPlanets, and the
 * tests check that both change together. Owner -1 means uninhabited and a route of -1 means none.
 * Race, planet and ship type numbers are indexes, so several cases pass one that is out of range
 * and expect it to be ignored.
 */
#include <gtest/gtest.h>

#include <regex>

#include "KernelFixture.h"

using namespace kerneltest;

namespace {

// A new planet belongs to no game and has number -1 until it is attached, yet its names and
// production power can already be asked for.
TEST(PlanetTest, DefaultPlanet) {
    Planet p;
    EXPECT_TRUE(p.IsUninhabited());
    EXPECT_EQ(p.number, -1);
    EXPECT_EQ(p.GetProductionName(), "Drive_Research");
    EXPECT_EQ(p.GetPreviousProductionName(), "Drive_Research");
    for (int k = 0; k < 4; ++k) EXPECT_EQ(p.GetRoute(k), -1);
    EXPECT_FALSE(p.HasRoutes());
    EXPECT_DOUBLE_EQ(Planet().GetProductionPower(), 0);
}

TEST(PlanetTest, SettleUnpacksColonistsAndCapital) {
    // One unit of colonists unpacks into 8 population, up to the planet's size. In the first case
    // 10 are missing, which takes 10 / 8 = 1.25 units and leaves 3.75, and industry takes 50 of
    // the 80 capital to reach 100. In the second the stocks run out first: 10 + 8 = 18 and 5 + 2 =
    // 7. At size 0 there is no room, so everything stays packed.
    struct Case {
        double size, pop, col, ind, cap;
        double ePop, eCol, eInd, eCap;
    } cases[] = {
        {100, 90, 5, 50, 80, 100, 3.75, 100, 30},
        {100, 10, 1, 5, 2, 18, 0, 7, 0},
        {100, 100, 0, 100, 0, 100, 0, 100, 0},  // strict comparisons: nothing packed
        {0, 0, 2, 0, 4, 0, 2, 0, 4},
    };
    for (const auto& c : cases) {
        Planet p;
        p.size = c.size;
        p.population = c.pop;
        p.colonists = c.col;
        p.industry = c.ind;
        p.capital = c.cap;
        p.Settle();
        EXPECT_DOUBLE_EQ(p.population, c.ePop);
        EXPECT_DOUBLE_EQ(p.colonists, c.eCol);
        EXPECT_DOUBLE_EQ(p.industry, c.eInd);
        EXPECT_DOUBLE_EQ(p.capital, c.eCap);
    }
}

// Reset returns the flag it was given, and the flag decides only about capital; materials and size
// survive either way. Present and previous production both become Capital, unlike the
// Drive_Research of a new planet.
TEST(PlanetTest, ResetKeepsOrClearsTheCapital) {
    for (bool clear : {false, true}) {
        Planet p;
        p.owner = 2;
        p.capital = 9;
        p.materials = 7;
        p.population = p.industry = p.L = p.colonists = p.shipProgress = 5;
        p.size = 80;
        p.SetRoute(1, 4);
        p.productionKind = ProduceShips;
        EXPECT_EQ(p.Reset(clear), clear);
        EXPECT_TRUE(p.IsUninhabited());
        EXPECT_EQ(p.capital, clear ? 0 : 9);
        EXPECT_EQ(p.materials, 7);
        EXPECT_EQ(p.size, 80);
        EXPECT_EQ(p.population + p.industry + p.L + p.colonists + p.shipProgress, 0);
        EXPECT_EQ(p.GetRoute(1), -1);
        EXPECT_EQ(p.productionSubject, "Capital");
        EXPECT_EQ(p.GetPreviousProductionName(), "Capital");
    }
}

// Planet numbers match their owners' race numbers for 0 to 2, and planet 3 has no owner.
class PlanetGameTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* n : {"Winner", "Loser", "Bystander"}) AddRace(game, n);
        AddPlanet(game, "W", 0, 0, 0);
        AddPlanet(game, "L", 10, 0, 1).size = 60;
        AddPlanet(game, "B", 20, 0, 2);
        AddPlanet(game, "Free", 30, 0);
    }
    Game game;
};

TEST_F(PlanetGameTest, TransferGoesOnlyFromListedLosers) {
    // The first race in the list wins and the others lose. Only a planet of a listed loser changes
    // hands: the bystander's, the winner's own and the free one stay. Winner 7 does not exist and
    // an empty list has no winner, so neither moves anything.
    struct Case {
        int planet;
        std::vector<int> races;
        int newOwner;
    } cases[] = {{1, {0, 1}, 0}, {2, {0, 1}, 2}, {0, {0, 1}, 0}, {3, {0, 1}, -1}, {2, {7, 2}, 2}, {2, {}, 2}};
    for (const auto& c : cases) {
        Planet& p = game.Planets[c.planet];
        int before = p.owner;
        p.materials = 3;
        p.TransferFrom(c.races);
        EXPECT_EQ(p.owner, c.newOwner) << c.planet;
        // A planet that changes hands loses its 3 materials and has population and L filled to its
        // size, here 60. The block is never entered with before at -1, since the free planet keeps
        // its owner, so the index is valid.
        if (before != c.newOwner) {
            EXPECT_EQ(p.materials, 0);
            EXPECT_EQ(p.population, p.size);
            EXPECT_EQ(p.L, p.size);
            EXPECT_EQ(game.Races[before].ownedPlanets.count(c.planet), 0u);
            EXPECT_EQ(game.Races[c.newOwner].ownedPlanets.count(c.planet), 1u);
        }
    }
}

TEST_F(PlanetGameTest, PropertiesWrittenAndApplied) {
    Planet& p = game.Planets[1];
    p.population = 12.5;
    p.x = 10;
    std::map<std::string, std::string> props;
    p.WriteProperties(props);
    EXPECT_EQ(props.at("num"), "1");
    EXPECT_EQ(props.at("owner"), "Loser");
    EXPECT_EQ(props.at("pop"), "12.5");
    EXPECT_EQ(props.at("coord_x"), "10");
    EXPECT_EQ(props.size(), 13u);
    // Written into the same map on purpose: a planet without an owner must overwrite the earlier
    // name with an empty one, not leave Loser standing.
    game.Planets[3].WriteProperties(props);
    EXPECT_EQ(props.at("owner"), "");

    // Only the keys present change; a changed owner moves the planet between owners.
    p.productionSubject = "Weapons";
    // Unlike TransferFrom, a new owner set this way leaves the population of 12.5 and the
    // production subject alone. An infinite number is not let through: resources read 0
    // afterwards.
    p.ReadProperties({{"owner", "Winner"}, {"size", "75.5"}, {"res", "inf"}});
    EXPECT_EQ(p.owner, 0);
    EXPECT_EQ(p.size, 75.5);
    EXPECT_EQ(p.resources, 0.0);
    EXPECT_EQ(p.population, 12.5);
    EXPECT_EQ(p.name, "L");
    EXPECT_EQ(p.productionSubject, "Weapons");
    EXPECT_EQ(game.Races[1].ownedPlanets.count(1), 0u);
    EXPECT_EQ(game.Races[0].ownedPlanets.count(1), 1u);

    // A name that no race bears leaves the planet uninhabited, and the former owner must drop it
    // from ownedPlanets too.
    p.ReadProperties({{"owner", "Nobody"}, {"name", ""}});
    EXPECT_TRUE(p.IsUninhabited());
    EXPECT_EQ(p.name, "L");  // an empty name never replaces one
    EXPECT_EQ(game.Races[0].ownedPlanets.count(1), 0u);
    EXPECT_EQ(p.productionSubject, "Weapons");

    // Naming the present owner again must not drop the planet from its set.
    game.Planets[0].ReadProperties({{"owner", "Winner"}});
    EXPECT_EQ(game.Races[0].ownedPlanets.count(0), 1u);
}

TEST_F(PlanetGameTest, ShipTypeChangesUnderTurboProduction) {
    Race& owner = game.Races[0];
    AddShipType(owner, "Scout", 1, 0, 0, 0, 0);
    AddShipType(owner, "Cruiser", 1, 0, 0, 0, 0);
    Planet& p = game.Planets[0];
    // A change counts only if the planet now builds one of its owner's ship types, so the unknown
    // Nope gives false, or if its kind of production is another, as with kind 2. Under option u,
    // +Scout and Scout are the same type; without it they differ.
    struct Case {
        const char* options;
        int kind;
        const char* current;
        const char* next;
        bool changes;
    } cases[] = {
        {"u", 3, "+Scout", "Scout", false}, {"", 3, "+Scout", "Scout", true}, {"", 3, "Scout", "Cruiser", true},
        {"", 3, "Nope", "Other", false},    {"", 2, "Scout", "Scout", true},  {"u", 3, "+Nope", "Nope", false},
    };
    for (const auto& c : cases) {
        game.Options = c.options;
        p.productionKind = c.kind;
        p.productionSubject = c.current;
        EXPECT_EQ(p.ChangesShipType(c.next), c.changes) << c.options << " " << c.current << " " << c.next;
    }
    game.Planets[3].productionKind = 3;  // no owner: no ship types to compare
    EXPECT_FALSE(game.Planets[3].ChangesShipType("Scout"));
}

TEST_F(PlanetGameTest, RoutesBattlesAndSubjects) {
    game.Planets[0].SetRoute(2, 3);
    EXPECT_TRUE(game.Planets[0].HasRoutes());
    // The arguments are the route's kind and the planet it starts from. Kinds run from 0 to 3 and
    // the game has four planets, so kind 4 and planet 9 must give false without an index past the
    // end.
    EXPECT_TRUE(game.Planets[3].IsRouteTargetOf(2, 0));
    EXPECT_FALSE(game.Planets[3].IsRouteTargetOf(1, 0));
    EXPECT_FALSE(game.Planets[3].IsRouteTargetOf(4, 0));
    EXPECT_FALSE(game.Planets[3].IsRouteTargetOf(2, 9));
    game.Planets[3].SetRoute(0, 1);
    // The route is set, but a planet without an owner reports none.
    EXPECT_FALSE(game.Planets[3].HasRoutes());  // uninhabited

    Planet& p = game.Planets[1];
    // Indexed by race, each set holding the numbers of the ship types seen in battle. Races 1 and
    // 3 have sets that are not empty, so they are the battle races.
    p.battleShipTypes = {{}, {2, 3}, {}, {0}};
    EXPECT_EQ(p.GetBattleRaces(), (std::set<int32_t>{1, 3}));
    // Takes a ship type and then a race, and counts the planets where that race's set holds the
    // type. Race 9 lies past the end of the list and counts as nothing.
    ShipTypeCounter counter(3, 1);
    ShipTypeCounter outside(3, 9);
    for (const Planet& planet : game.Planets) {
        counter(planet);
        outside(planet);
    }
    EXPECT_EQ(counter.Count(), 1);
    EXPECT_EQ(outside.Count(), 0);
    // Types 2 and 3 of race 1 each move down by one.
    ShipTypeRenumberer renumber(3, 1, 1);
    renumber(p);
    EXPECT_EQ(p.battleShipTypes[1], (std::set<int32_t>{1, 2}));
    ShipTypeRenumberer(0, 5, 9)(p);

    // Both subjects read Old, but only the one whose kind is ship production is renamed; a
    // research subject may share a ship type's name.
    p.productionKind = ProduceShips;
    p.productionSubject = "Old";
    p.previousProductionKind = ProduceResearch;
    p.previousProductionSubject = "Old";
    ShipTypeRenamer(game, "Old", "New")(p);
    EXPECT_EQ(p.productionSubject, "New");
    EXPECT_EQ(p.previousProductionSubject, "Old");

    p.productionSubject = "_WEAPONS";
    EXPECT_TRUE(p.HasResearchSubject());
    // Any subject beginning with Move counts, and here letter case matters, unlike in the research
    // subject above.
    p.productionSubject = "Movement";
    EXPECT_TRUE(p.IsMoveSubject());
    p.productionSubject = "move";
    EXPECT_FALSE(p.IsMoveSubject());
    EXPECT_FALSE(p.IsNumberOutOfRange());
    p.number = 4;
    EXPECT_TRUE(p.IsNumberOutOfRange());
    // Put back because the distance check below identifies the nearest planet by its number.
    p.number = 1;

    std::multimap<double, SLocation> around;
    // Entries are keyed by squared distance, so the multimap begins with the nearest planet: from
    // x 12 to planet 1 at x 10 is 2, stored as 4.
    for (const Planet& planet : game.Planets) planet.AddDistanceEntry(PointT<double>(12, 0), around);
    EXPECT_EQ(around.begin()->second.planet, 1);
    EXPECT_EQ(around.begin()->first, 4);
}

TEST(PlanetAttachTest, AttacherNamerAndHomeWorlds) {
    Game game;
    game.Options = "S";
    AddRace(game, "R");
    game.Planets.resize(40);
    for (int i = 0; i < 40; ++i) {
        game.Planets[i].x = i + 0.123;
        game.Planets[i].y = 1.005;
        game.Planets[i].kind = i == 0 ? 1 : (i == 1 ? 2 : 0);
    }
    game.Planets[0].owner = 0;
    // The namer attaches as well as names: numbers, ownedPlanets and the Capital subject are
    // filled in with no other pass, and coordinates are rounded to two decimals, 5.123 to 5.12.
    // The prefix follows kind: 1 gives HW, 2 gives DW and the rest Planet.
    PlanetNamer namer(game);
    for (Planet& p : game.Planets) namer(p);
    std::set<std::string> names;
    for (const Planet& p : game.Planets) names.insert(p.name);
    EXPECT_EQ(names.size(), 40u);
    EXPECT_TRUE(std::regex_match(game.Planets[0].name, std::regex("HW-\\d{4}-\\d{4}")));
    EXPECT_TRUE(std::regex_match(game.Planets[1].name, std::regex("DW-\\d{4}-\\d{4}")));
    EXPECT_TRUE(std::regex_match(game.Planets[2].name, std::regex("Planet-\\d{4}-\\d{4}")));
    EXPECT_EQ(game.Planets[5].number, 5);
    EXPECT_DOUBLE_EQ(game.Planets[5].x, 5.12);
    EXPECT_EQ(game.Planets[5].productionSubject, "Capital");
    EXPECT_EQ(game.Races[0].ownedPlanets, std::set<int32_t>{0});

    // Moved after naming, so that the values found in the race can only come from the planet's
    // present place.
    game.Planets[0].x = 7;
    game.Planets[0].y = 8;
    HomeWorldSetter setter(game);
    for (Planet& p : game.Planets) setter(p);
    EXPECT_EQ(game.Races[0].homePlanet, 0);
    EXPECT_EQ(game.Races[0].origin.x, 7);
    EXPECT_EQ(game.Races[0].y, 8);

    Game other;
    AddRace(other, "Owner");
    other.Planets.resize(3);
    other.Planets[1].owner = 0;
    other.Planets[2].owner = 5;  // out of range: ignored
    PlanetAttacher attach(other);
    for (Planet& p : other.Planets) attach(p);
    EXPECT_EQ(other.Planets[2].number, 2);
    EXPECT_EQ(other.Planets[2].GetParent(), &other);
    EXPECT_EQ(other.Races[0].ownedPlanets, std::set<int32_t>{1});
}

// Most numbers are different, so two fields swapped between writing and reading would show up.
TEST(PlanetRecordTest, WrittenAndReadBackEqual) {
    Game game;
    AddRace(game, "R");
    Planet& p = AddPlanet(game, "Record", 1.5, 2.5, 0, 99);
    p.kind = 1;
    p.routes[3] = 7;
    p.population = 1;
    p.industry = 2;
    p.resources = 3;
    p.capital = 4;
    p.materials = 5;
    p.colonists = 6;
    p.L = 7;
    p.shipProgress = 8;
    p.productionKind = 3;
    p.productionSubject = "Ship";
    p.previousProductionKind = 1;
    p.previousProductionSubject = "Materials";
    p.spentProduction = 9;
    p.battleInRound1 = 1;
    p.battleInRound2 = 0;
    p.battleShipTypes = {{1, 4}, {}};
    PlanetBombing b;
    b.attacker = 0;
    b.victim = 1;
    b.power = 12.5;
    b.productionSubject = "Drive";
    b.wiped = 1;
    p.bombings = {b, PlanetBombing()};
    p.visibleTo = {1};
    GameDbWriter out;
    p.Write(out, game);
    Game target;
    Planet back;
    GameDbReader in(out.Bytes());
    back.Read(in, target);
    // Reading must use up exactly the bytes written; a remainder would shift whatever is read next
    // from the same stream.
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(back.GetParent(), &target);
    EXPECT_EQ(back.kind, 0);  // not stored
    EXPECT_TRUE(back.visibleTo.empty());
    EXPECT_EQ(back.name, "Record");
    EXPECT_EQ(back.routes[3], 7);
    EXPECT_EQ(back.owner, 0);
    EXPECT_EQ(back.number, p.number);
    for (auto [a, c] : {std::pair{back.size, p.size},
                        {back.population, p.population},
                        {back.colonists, p.colonists},
                        {back.L, p.L},
                        {back.shipProgress, p.shipProgress},
                        {back.spentProduction, p.spentProduction}})
        EXPECT_EQ(a, c);
    EXPECT_EQ(back.productionSubject, "Ship");
    EXPECT_EQ(back.previousProductionKind, 1);
    EXPECT_EQ(back.battleShipTypes, p.battleShipTypes);
    ASSERT_EQ(back.bombings.size(), 2u);
    EXPECT_EQ(back.bombings[0].power, 12.5);
    EXPECT_EQ(back.bombings[0].productionSubject, "Drive");
    EXPECT_EQ(back.bombings[0].wiped, 1);
    // The second bombing was written with its default values, so -1 for no attacker must survive
    // the round trip.
    EXPECT_EQ(back.bombings[1].attacker, -1);

    const auto& bytes = out.Bytes();
    // Every fifth length short of the whole record is tried, from 0 up. Each must end in
    // GameDbError, so that a cut record is never taken for a complete planet.
    for (size_t cut = 0; cut < bytes.size(); cut += 5) {
        Planet partial;
        GameDbReader short_in(bytes.data(), cut);
        EXPECT_THROW(partial.Read(short_in, target), GameDbError) << cut;
    }
}

}  // namespace
