/*
 * Checks what a Race does to its groups, fleets and planets in the course of a turn: random
 * events, merging, unloading, upgrades, leaving the game and explosions. A shared fixture builds a
 * small seeded game; a test then adds groups, calls a race method and reads the outcome back.
 * Groups sit in one container per race and adding one may move the others, so results are read by
 * index and not through earlier references. Two closing tests build games of their own: one
 * replays a seeded turn and compares its printed outcome, the other recomputes the navigators'
 * choices from a second generator with the same seed.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "KernelFixture.h"
#include "server/kernel/Explosion.h"
#include "server/kernel/ModifierContext.h"

using namespace kerneltest;

namespace {

// Planet numbers follow the AddPlanet order: 0 is Home of race 0, 1 is the ownerless Free, 2 is
// Far of race 1, and race 2 owns nothing. Cargo kinds are 0 for capital, 1 for materials, 2 for
// colonists and 3 for an empty hold, and routes[kind] holds the number of the target planet.
class RaceTurnTest : public ::testing::Test {
protected:
    void SetUp() override {
        game.Size = 100;
        game.Random.Seed(99);
        AddRace(game, "Alpha");
        AddRace(game, "Beta");
        AddRace(game, "Gamma");
        AddPlanet(game, "Home", 10, 10, 0, 1000);
        AddPlanet(game, "Free", 20, 10, -1, 10);
        AddPlanet(game, "Far", 60, 60, 1, 100);
        // drive 10, 1 gun of 4, shields 2, cargo 4: mass 20.
        for (Race& r : game.Races) freighter = AddShipType(r, "Freighter", 10, 1, 4, 2, 4);
        drone = AddShipType(race(0), "Drone", 1, 0, 0, 0, 0);
    }
    Race& race(int i) { return game.Races[i]; }
    Game game;
    // One index serves all three races because the freighter is the first design added to each.
    // Adding another design ahead of it for a single race would make the index wrong for that
    // race.
    int freighter = 0;
    int drone = 0;
};

// The limit climbs by one while the flag is on and stops at 5, so 0 gives 1 and 4 gives 5; -1
// stays -1, and with the flag off 0 stays 0. The order count is cleared and the sleep counter goes
// from 2 to 3 whatever the flag.
TEST_F(RaceTurnTest, StartTurnFlames) {
    struct Case {
        int before;
        bool on;
        int after;
    } cases[] = {{5, true, 5}, {-1, true, -1}, {0, true, 1}, {4, true, 5}, {0, false, 0}};
    for (const auto& c : cases) {
        Race& r = race(0);
        r.flameLimit = c.before;
        r.ordersThisTurn = 3;
        r.sleepTime = 2;
        r.StartTurn(c.on);
        EXPECT_EQ(r.flameLimit, c.after) << c.before << " " << c.on;
        EXPECT_EQ(r.ordersThisTurn, 0);
        EXPECT_EQ(r.sleepTime, 3);
    }
}

TEST_F(RaceTurnTest, UniverseEventsSpareTheFavoured) {
    auto setUp = [&](bool favoured) {
        Race& r = race(0);
        r.favoured = favoured;
        r.groups.clear();
        r.fleets.clear();
        AddGroupAt(r, drone, 2, 1);  // a drone at a foreign planet
        AddGroupAt(r, drone, 3, 0);  // a drone at home
        Group& f = AddGroupAt(r, freighter, 1, 0);
        f.fleetName = "F";
        Fleet fleet;
        fleet.name = "F";
        fleet.owner = 0;
        fleet.SetParent(&game);
        r.fleets.push_back(fleet);
        // Hatred names race 2, so peace leaves that relation at 0, while the entries for races 0
        // and 1, the race itself included, go to 1.
        r.hatred = {2};
        r.relations = {0, 0, 0};
    };
    for (bool favoured : {false, true}) {
        SCOPED_TRACE(favoured);
        setUp(favoured);
        Race& r = race(0);
        r.DeathOfSpies();
        // Lost spies leave a group of 0 ships in place, so the indices used further down still
        // point at the same groups.
        EXPECT_EQ(r.groups[0].ships, favoured ? 2 : 0);
        EXPECT_EQ(r.groups[1].ships, 3);
        r.Disorganization();
        EXPECT_EQ(r.fleets.size(), favoured ? 1u : 0u);
        EXPECT_EQ(r.groups[2].fleetName.empty(), !favoured);
        r.PeacefulMode();
        EXPECT_EQ(r.relations, (favoured ? std::vector<int32_t>{0, 0, 0} : std::vector<int32_t>{1, 1, 0}));
    }
}

// The events have something to act on here: drones at a foreign planet, a fleet name, relations at
// 0 and an explosion at planet 1 where the group stands. The empty owners set shows that the race
// was not recorded as a victim.
TEST_F(RaceTurnTest, RaceOutOfTheGameIsLeftAlone) {
    Race& r = race(0);
    Group& spy = AddGroupAt(r, drone, 2, 1);
    spy.fleetName = "F";
    r.relations = {0, 0, 0};
    r.isOut = true;
    r.DeathOfSpies();
    r.Disorganization();
    r.PeacefulMode();
    r.MetalFatigue();
    Explosion x(1, 1, 0, 0, 1.0);
    r.SufferExplosion(x);
    EXPECT_EQ(r.groups[0].ships, 2);
    EXPECT_EQ(r.groups[0].shipType, drone);
    EXPECT_EQ(r.groups[0].fleetName, "F");
    EXPECT_EQ(r.relations, (std::vector<int32_t>{0, 0, 0}));
    EXPECT_TRUE(x.owners.empty());
}

TEST_F(RaceTurnTest, MetalFatigueTurnsTheHeaviestGroupIntoLightShips) {
    Race& r = race(0);
    r.groups.clear();
    // The freighters weigh 3 x 24 = 72 against 5 x 1 for the drones, so they are the group chosen,
    // and 72 / 1 gives 72 drones of the same total mass. Cargo counts towards that mass and is
    // then gone: kind 3, load 0.
    Group& heavy = AddGroupAt(r, freighter, 3, 0);
    heavy.cargoType = 1;
    heavy.cargoLoad = 4;  // 4 of load at cargo technology 1: unit mass 24
    AddGroupAt(r, drone, 5, 0);
    r.MetalFatigue();
    EXPECT_EQ(r.groups[0].shipType, drone);
    EXPECT_EQ(r.groups[0].ships, 72);
    EXPECT_EQ(r.groups[0].cargoType, 3);
    EXPECT_EQ(r.groups[0].cargoLoad, 0);
    EXPECT_EQ(r.groups[0].weapons, 0);  // normalised to the drone's parts

    Race& b = race(1);
    // The freighter is the one design of race 1, so marking it deleted leaves nothing to convert
    // into, and the group has to come through unchanged.
    b.shipTypes[0].deleted = 1;
    AddGroupAt(b, 0, 2, 2);
    b.MetalFatigue();
    EXPECT_EQ(b.groups[0].ships, 2);  // no eligible design
}

// With planet 0 as origin and planet 1 as old destination, planet 2 is the one choice left, so the
// result is certain whatever is drawn. The two groups share a fleet and must end up with the same
// destination.
TEST_F(RaceTurnTest, DrankNavigatorsOnThreePlanets) {
    Race& r = race(0);
    for (int i = 0; i < 20; ++i) {
        r.groups.clear();
        Group& g = AddGroupAt(r, freighter, 1, 0);
        g.SendTo(1);
        Group& h = AddGroupAt(r, freighter, 1, 0);
        h.SendTo(1);
        // The first group is reached by index because the second AddGroupAt may have moved it,
        // leaving g dangling.
        h.fleetName = r.groups[0].fleetName = "F";
        r.DrankNavigators();
        EXPECT_EQ(r.groups[0].destination, 2);
        EXPECT_EQ(r.groups[1].destination, 2);
        EXPECT_DOUBLE_EQ(r.groups[0].distanceLeft, game.GetDistance(game.Planets[0], game.Planets[2]));
    }
}

TEST_F(RaceTurnTest, DropGoodsUnloadsWhereAllowed) {
    Race& r = race(0);
    Group& col = AddGroupAt(r, freighter, 2, 0);
    col.cargoType = 2;
    col.cargoLoad = 1;
    col.SendTo(2);  // bound for a foreign planet: colonists stay aboard
    Group& mat = AddGroupAt(r, freighter, 2, 0);
    mat.cargoType = 1;
    mat.cargoLoad = 3;
    mat.SendTo(2);
    r.DropGoods();
    EXPECT_EQ(r.groups[0].cargoType, 2);
    EXPECT_EQ(r.groups[1].cargoType, 3);
    // Loads are per ship, so 2 ships with 3 each deliver 6, and they land on the destination
    // planet, not on the one the group is leaving.
    EXPECT_DOUBLE_EQ(game.Planets[2].materials, 6);
}

TEST_F(RaceTurnTest, MergeAndRenumber) {
    Race& r = race(0);
    AddGroupAt(r, freighter, 5, 0);
    AddGroupAt(r, drone, 1, 0);
    AddGroupAt(r, freighter, 7, 0);
    // Merging adds 7 to 5 in the first group and leaves the emptied one in the list, so numbers
    // stay valid until RemoveEmptyGroups closes the gaps and renumbers.
    r.MergeGroups();
    ASSERT_EQ(r.groups.size(), 3u);
    EXPECT_EQ(r.groups[0].ships, 12);
    EXPECT_EQ(r.groups[2].ships, 0);
    r.RemoveEmptyGroups();
    ASSERT_EQ(r.groups.size(), 2u);
    EXPECT_EQ(r.groups[1].shipType, drone);
    EXPECT_EQ(r.groups[1].number, 1);
}

// Groups of one destination merge into the first alike group, whatever lies
// between them; a field that differs keeps them apart, -0 and 0 do not.
TEST_F(RaceTurnTest, MergeJoinsEachKindIntoItsFirstGroup) {
    Race& r = race(0);
    const std::function<void(Group&)> kinds[] = {
        [](Group&) {},
        [](Group& g) { g.fleetName = "F1"; },
        [](Group& g) { g.drive = 2; },
        [](Group& g) { g.cargoType = 1, g.cargoLoad = 1; },
        [](Group& g) { g.origin = 3; },
    };
    // Over 40 rounds the ship counts run 1, 2, 3, 1 and so on: 13 full cycles of 6 plus a last 1
    // make 79 ships per kind. With five kinds the list holds 5 x 40 + 1 = 201 groups, of which the
    // first five and the final drones keep ships.
    constexpr int kRounds = 40;
    for (int round = 0; round < kRounds; ++round)
        for (const auto& kind : kinds) {
            Group& g = AddGroupAt(r, freighter, 1 + round % 3, 0);
            // The negative zero is set before kind runs, so the kind that loads cargo still ends
            // with a load of 1 in each round and stays one kind.
            if (round % 2) g.cargoLoad = -0.0;
            kind(g);
        }
    AddGroupAt(r, drone, 4, 0);
    r.MergeGroups();
    const size_t n = std::size(kinds);
    ASSERT_EQ(r.groups.size(), n * kRounds + 1);
    int expected = 0;
    for (int round = 0; round < kRounds; ++round) expected += 1 + round % 3;
    for (size_t i = 0; i < r.groups.size(); ++i) {
        const int ships = i < n ? expected : (i + 1 == r.groups.size() ? 4 : 0);
        EXPECT_EQ(r.groups[i].ships, ships) << "group " << i;
    }
}

TEST_F(RaceTurnTest, BombsNeverMerge) {
    game.Options = "b";
    Race& r = race(0);
    int bomb = AddShipType(r, "_Bomb", 1, 0, 0, 0, 0);
    // The two groups are alike in design, size and place, so nothing but the bomb design can keep
    // them apart.
    AddGroupAt(r, bomb, 1, 0);
    AddGroupAt(r, bomb, 1, 0);
    r.MergeGroups();
    EXPECT_EQ(r.groups[0].ships, 1);
    EXPECT_EQ(r.groups[1].ships, 1);
}

TEST_F(RaceTurnTest, TidyKeepsNumbersWhileOrdersWait) {
    Race& r = race(0);
    AddGroupAt(r, freighter, 5, 0);
    AddGroupAt(r, freighter, 7, 0);
    // The names are those of races whose orders are still waiting, matched without regard to case:
    // "alpha" finds Alpha. Ships are merged all the same, but the empty group stays and the result
    // is false, so group numbers written in those orders keep their meaning. Another race's name
    // does not hold the renumbering back.
    EXPECT_FALSE(r.TidyGroups({"alpha"}));
    EXPECT_EQ(r.groups.size(), 2u);
    EXPECT_EQ(r.groups[0].ships, 12);
    EXPECT_TRUE(r.TidyGroups({"beta"}));
    EXPECT_EQ(r.groups.size(), 1u);
    // A race out of the game gets false even with no orders waiting.
    r.isOut = true;
    EXPECT_FALSE(r.TidyGroups({}));
}

TEST_F(RaceTurnTest, TowingLosesGroupsThatCannotMove) {
    game.Options = "T";
    Race& r = race(0);
    // A drive of 0 means the design cannot move. The launched group is put back in orbit with its
    // origin as destination, while the group already in space has nowhere to return to and loses
    // its ships.
    int hulk = AddShipType(r, "Hulk", 0, 0, 0, 5, 0);
    Group& launched = AddGroupAt(r, hulk, 1, 0);
    launched.SendTo(2);
    Group& space = AddGroupAt(r, hulk, 2, 0);
    space.SendTo(2);
    space.state = In_Space;
    space.x = 30;
    r.MergeGroups();
    EXPECT_EQ(r.groups[0].state, In_Orbit);
    EXPECT_EQ(r.groups[0].destination, 0);
    EXPECT_EQ(r.groups[1].ships, 0);
}

// Both ways out set isOut and empty ownedPlanets. They differ on the planet itself: Quit hands it
// back as ownerless, WipeOut leaves the owner field as it was.
TEST_F(RaceTurnTest, QuitAndWipeOut) {
    game.Turn = 12;
    Race& a = race(0);
    AddGroupAt(a, freighter, 5, 0);
    a.Quit();
    EXPECT_TRUE(a.isOut);
    EXPECT_EQ(game.Planets[0].owner, -1);
    EXPECT_TRUE(a.ownedPlanets.empty());
    EXPECT_EQ(a.groups[0].ships, 0);

    Race& b = race(1);
    AddGroupAt(b, freighter, 5, 2);
    b.WipeOut();
    EXPECT_TRUE(b.isOut);
    EXPECT_EQ(b.quitTurn, 12);
    EXPECT_EQ(game.Planets[2].owner, 1);  // the planet keeps its owner field
    EXPECT_TRUE(b.ownedPlanets.empty());
    // A second WipeOut must not move the recorded turn forward: 3 stays although the game is at
    // turn 12.
    b.quitTurn = 3;
    b.WipeOut();
    EXPECT_EQ(b.quitTurn, 3);
}

// The larger load takes the free planet, 12 against 10, and equal loads go to race 0. The loser
// keeps its colonists aboard, kind 2, while the winner's hold becomes empty, kind 3.
TEST_F(RaceTurnTest, ColonistRouteContest) {
    struct Case {
        double load0, load1;
        int owner;
    } cases[] = {{10, 12, 1}, {10, 10, 0}, {12, 10, 0}};
    for (const auto& c : cases) {
        Planet& free = game.Planets[1];
        free.owner = -1;
        free.population = 0;
        free.colonists = 0;
        for (int i : {0, 1}) {
            Race& r = race(i);
            r.groups.clear();
            // Whoever won the previous case still lists planet 1 as its own; this and the planet
            // fields reset above make it free again.
            r.ownedPlanets.erase(1);
            game.Planets[i == 0 ? 0 : 2].routes[2] = 1;  // colonist routes to the free planet
            Group& g = AddGroupAt(r, freighter, 1, 1);
            g.cargoType = 2;
            g.cargoLoad = i == 0 ? c.load0 : c.load1;
        }
        // Race 0 goes first, so in the 10 against 12 case it has to notice the rival's bigger load
        // and hold back instead of settling at once.
        race(0).UnloadAtRouteDestinations();
        race(1).UnloadAtRouteDestinations();
        EXPECT_EQ(free.owner, c.owner) << c.load0 << " " << c.load1;
        EXPECT_EQ(race(c.owner).groups[0].cargoType, 3);
        EXPECT_EQ(race(1 - c.owner).groups[0].cargoType, 2);
    }
}

TEST_F(RaceTurnTest, RouteUnloadingNeedsARoute) {
    Race& r = race(0);
    Group& g = AddGroupAt(r, freighter, 2, 2);
    g.cargoType = 0;
    g.cargoLoad = 3;
    r.UnloadAtRouteDestinations();
    EXPECT_EQ(r.groups[0].cargoType, 0);
    game.Planets[0].routes[0] = 2;
    // Industry can grow only up to the population, so 100 leaves room for the full 2 x 3 = 6. The
    // planet belongs to race 1, yet the route is enough for race 0 to unload there.
    game.Planets[2].population = 100;
    game.Planets[2].industry = 0;
    r.UnloadAtRouteDestinations();
    EXPECT_EQ(r.groups[0].cargoType, 3);
    EXPECT_DOUBLE_EQ(game.Planets[2].industry, 6);
}

TEST_F(RaceTurnTest, RouteUnloadingCountsAPlanetColonisedByAnEarlierGroup) {
    // Home sends colonists to the free planet, which still has a materials
    // route of its own to Far: once the first group settles it, the route
    // counts for the groups after it.
    Race& r = race(0);
    game.Planets[0].routes[2] = 1;
    game.Planets[1].routes[1] = 2;
    Group& settlers = AddGroupAt(r, freighter, 2, 1);
    settlers.cargoType = 2;
    settlers.cargoLoad = 1;
    // The ore group must come after the settlers. Its route starts at planet 1, which belongs to
    // race 0 only once the first group has landed, and Home has no materials route that could
    // serve instead.
    Group& ore = AddGroupAt(r, freighter, 2, 2);
    ore.cargoType = 1;
    ore.cargoLoad = 3;
    const double materials = game.Planets[2].materials;
    r.UnloadAtRouteDestinations();
    EXPECT_EQ(game.Planets[1].owner, 0);
    EXPECT_EQ(r.groups[0].cargoType, 3);
    EXPECT_EQ(r.groups[1].cargoType, 3);
    EXPECT_DOUBLE_EQ(game.Planets[2].materials, materials + 6);
}

TEST_F(RaceTurnTest, ExplosionDamagesGroupsAtThePlace) {
    Race& r = race(0);
    int certain = 0;
    const int runs = 2000;
    for (int i = 0; i < runs; ++i) {
        r.groups.clear();
        AddGroupAt(r, freighter, 3, 0);
        Group& away = AddGroupAt(r, freighter, 3, 0);
        away.SendTo(2);
        away.state = In_Space;
        Group& upgrading = AddGroupAt(r, freighter, 4, 0);
        upgrading.state = Upgrade;
        // Half of 3 ships is 1.5, so one ship is lost for certain and a second with an even
        // chance, leaving 2 or 1. The upgrading group is hit at half that rate and loses 1 of 4,
        // and the group in space loses none.
        Explosion x(0, 1, 0, 0, 0.5);
        r.SufferExplosion(x);
        ASSERT_TRUE(r.groups[0].ships == 2 || r.groups[0].ships == 1);
        certain += r.groups[0].ships == 1;
        EXPECT_EQ(r.groups[1].ships, 3);
        EXPECT_EQ(r.groups[2].ships, 3);  // a quarter of 4
        EXPECT_TRUE(x.owners.count(0));
        // The explosion collects the mass destroyed: 20 for each ship lost in the first group plus
        // 20 for the one upgrading ship, so 40 or 60 in total.
        EXPECT_DOUBLE_EQ(x.shipMass, 20.0 * ((3 - r.groups[0].ships) + 1));
    }
    // The share of 2000 even draws has a standard deviation of about 0.011, so the 0.05 tolerance
    // leaves more than four of them.
    EXPECT_NEAR(static_cast<double>(certain) / runs, 0.5, 0.05);
}

TEST_F(RaceTurnTest, ModifiersFromTheContext) {
    Race& r = race(0);
    Group& hero = AddGroupAt(race(1), freighter, 1, 2);
    hero.isHero = 1;
    hero.heroKind = 1;
    hero.friendsModifier.multiplier = TechState(2, 2, 2, 2);
    hero.friendsModifier.addend = TechState(0, 0, 0, 0);
    hero.enemiesModifier.multiplier = TechState(0.5, 0.5, 0.5, 0.5);
    hero.enemiesModifier.addend = TechState(0, 0, 0, 0);
    ModifierContext context;
    context.orbit[2] = {{1, hero.number}};
    // Adding a group may move the others: keep numbers, not references.
    const auto g = AddGroupAt(r, freighter, 1, 2).number;
    Group& home = AddGroupAt(r, freighter, 1, 0);
    // The 9 plays a leftover from an earlier turn. With no hero at Home it has to be reset to 1,
    // not carried over.
    home.modifierInForce.multiplier.drive = 9;
    const auto homeNumber = home.number;
    r.ApplyGroupModifiers(context);
    EXPECT_DOUBLE_EQ(r.groups[g].modifierInForce.multiplier.drive, 0.5);  // at war last turn: an enemy hero
    EXPECT_DOUBLE_EQ(r.groups[homeNumber].modifierInForce.multiplier.drive, 1);
    // What decides is how the hero's owner stood towards race 0 last turn, not the relation in the
    // other direction. The result of 2 also shows that the factors are worked out afresh:
    // multiplying onto the earlier 0.5 would give 1.
    race(1).previousRelations[0] = 1;
    r.ApplyGroupModifiers(context);
    EXPECT_DOUBLE_EQ(r.groups[g].modifierInForce.multiplier.drive, 2);
}

TEST_F(RaceTurnTest, RankByMass) {
    AddGroupAt(race(0), freighter, 2, 2);
    AddGroupAt(race(1), freighter, 1, 2);
    std::multimap<double, int> ranking;
    std::set<int> candidates = {0, 1, 2};
    // Race 0 brings 2 x 20 = 40 and race 1 brings 20; the multimap sorts by mass, so the lightest
    // comes first. A race with ships at the planet is taken out of the candidates, which leaves
    // race 2.
    for (const Race& r : game.Races) r.RankByMassAtPlanet(2, ranking, candidates);
    ASSERT_EQ(ranking.size(), 2u);
    EXPECT_EQ(ranking.begin()->second, 1);
    EXPECT_EQ(candidates, std::set<int>{2});
}

// ---- group and cargo operations ----

TEST_F(RaceTurnTest, UnloadCargoByKind) {
    Planet& p = game.Planets[0];
    p.population = 100;
    p.industry = 98;
    p.capital = 0;
    // Industry is capped by the population: of 5 units, 2 lift it from 98 to 100 and the other 3
    // are kept as capital.
    race(0).UnloadCargo(p, 0, 5);
    EXPECT_DOUBLE_EQ(p.industry, 100);
    EXPECT_DOUBLE_EQ(p.capital, 3);
    race(0).UnloadCargo(p, 1, 4);
    EXPECT_DOUBLE_EQ(p.materials, 4);

    Planet& free = game.Planets[1];
    // One unit of colonists makes 8 population, so 2 units make 16. The planet holds 10, and the
    // remaining 6 are stored as 6 / 8 = 0.75 units. Landing also makes race 2 the owner and sets
    // the production to Capital.
    race(2).UnloadCargo(free, 2, 2);
    EXPECT_DOUBLE_EQ(free.population, 10);
    EXPECT_DOUBLE_EQ(free.colonists, 0.75);
    EXPECT_EQ(free.owner, 2);
    EXPECT_EQ(free.productionSubject, "Capital");
    EXPECT_EQ(free.previousProductionSubject, "Capital");
    EXPECT_EQ(free.productionKind, 0);
    EXPECT_TRUE(race(2).ownedPlanets.count(1));
    race(2).UnloadCargo(free, 3, 100);
    EXPECT_DOUBLE_EQ(free.population, 10);
}

TEST_F(RaceTurnTest, UpgradePaysFromL) {
    Planet& p = game.Planets[0];
    Race& r = race(0);
    Group& g = AddGroupAt(r, freighter, 2, 0);
    g.fleetName = "F";
    r.JoinFleet(Fleet(), 0);
    p.L = 1000;
    double target = 2, current = 1;
    r.UpgradeGroupTech(p, target, current, 10, r.groups[0]);  // (1 - 1/2) x 10 x 10 x 2 = 100
    EXPECT_DOUBLE_EQ(p.L, 900);
    EXPECT_DOUBLE_EQ(p.spentProduction, 100);
    EXPECT_DOUBLE_EQ(current, 2);
    EXPECT_EQ(r.groups[0].state, Upgrade);
    EXPECT_TRUE(r.groups[0].fleetName.empty());

    p.L = 50;
    target = 2;
    current = 1;
    r.UpgradeGroupTech(p, target, current, 10, r.groups[0]);
    EXPECT_DOUBLE_EQ(p.L, 0);
    // The full step to 2 would cost 100, so 50 buys only part of it. Solving (1 - 1/t) x 10 x 10 x
    // 2 = 50 gives t = 1 / (1 - 0.25), about 1.33, which is written back through both references.
    EXPECT_DOUBLE_EQ(target, 1 / (1 - 50.0 / 200));
    EXPECT_DOUBLE_EQ(current, target);

    // A group without ships has a cost of 0, which is also the divisor in the partial case, so the
    // call has to leave the planet's L alone.
    Group& empty = AddGroupAt(r, freighter, 0, 0);
    p.L = 10;
    target = 3;
    current = 1;
    r.UpgradeGroupTech(p, target, current, 10, empty);
    EXPECT_DOUBLE_EQ(p.L, 10);
}

TEST_F(RaceTurnTest, JoinFleetCreatesAndTidies) {
    Race& r = race(0);
    AddGroupAt(r, freighter, 2, 0);
    Group& g = AddGroupAt(r, freighter, 2, 0);
    g.SendTo(2);
    // No group carries the name Old, so JoinFleet drops this fleet, and the new one takes number
    // 0. Its destination and state are copied from the group that joins.
    Fleet stale;
    stale.name = "Old";
    stale.owner = 0;
    stale.SetParent(&game);
    r.fleets.push_back(stale);
    Fleet wanted;
    wanted.name = "New";
    Fleet* f = r.JoinFleet(wanted, 1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->name, "New");
    EXPECT_EQ(f->number, 0);
    EXPECT_EQ(f->destination, 2);
    EXPECT_EQ(f->state, Launched);
    EXPECT_EQ(r.fleets.size(), 1u);
    EXPECT_EQ(f->members, std::vector<int32_t>{1});
    // The pointer returned by this call is read, not f, since JoinFleet may rebuild the list of
    // fleets. Members come out in group order although group 1 joined first.
    EXPECT_EQ(r.JoinFleet(wanted, 0)->members, (std::vector<int32_t>{0, 1}));
}

TEST_F(RaceTurnTest, CloneAndCancel) {
    Race& r = race(0);
    AddGroupAt(r, freighter, 2, 0);
    AddGroupAt(r, freighter, 2, 2);
    // One source and three targets add three clones to the two groups. They are made in order of
    // planet number, not as listed, and stand at their planet at once: x is 20, that of planet 1.
    r.CloneGroups({0}, {1, 2, 0});
    ASSERT_EQ(r.groups.size(), 5u);
    EXPECT_EQ(r.groups[2].destination, 0);
    EXPECT_EQ(r.groups[3].destination, 1);
    EXPECT_DOUBLE_EQ(r.groups[3].x, 20);
    EXPECT_EQ(r.groups[4].number, 4);

    r.groups[0].SendTo(2);
    // The second list selects by destination, and the empty first list does not restrict anything.
    // The cancelled group is back in orbit with its origin as destination.
    r.CancelLaunches({}, {2});
    EXPECT_EQ(r.groups[0].state, In_Orbit);
    EXPECT_EQ(r.groups[0].destination, 0);
}

TEST_F(RaceTurnTest, SpeedInRegion) {
    AddPlanet(game, "C1", 40, 0);
    AddPlanet(game, "C2", 40, 100);
    AddPlanet(game, "Inside", 45, 50);
    Race& r = race(0);
    Group& crossing = AddGroupAt(r, freighter, 1, 0);
    crossing.SendTo(2);  // from (10,10) to (60,60): crosses x = 40
    Group& space = AddGroupAt(r, freighter, 1, 0);
    space.SendTo(2);
    space.state = In_Space;
    Group& local = AddGroupAt(r, freighter, 1, 0);
    local.SendTo(1);  // stays west of the line
    r.ModifySpeedInRegion({3, 4}, false, 0.5, 9);
    EXPECT_DOUBLE_EQ(r.groups[0].speedFactor, 0.5);
    EXPECT_DOUBLE_EQ(r.groups[1].speedFactor, 1);  // code 9 ignores groups in space
    EXPECT_DOUBLE_EQ(r.groups[2].speedFactor, 1);
    r.ModifySpeedInRegion({3, 4}, false, 0.5, 8);
    EXPECT_DOUBLE_EQ(r.groups[1].speedFactor, 0.5);
    // The crossing group was already at 0.5 and must stay there; repeated calls may not shrink it
    // to 0.25.
    r.ModifySpeedInRegion({3, 4}, false, 0.5, 7);
    EXPECT_DOUBLE_EQ(r.groups[0].speedFactor, 0.5);

    EXPECT_TRUE(Race::CheckForInsideRgn::Inside({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {5, 5}));
    EXPECT_FALSE(Race::CheckForInsideRgn::Inside({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {15, 5}));
    EXPECT_TRUE(Race::CheckForInsideRgn({0, 0}, {10, 0}).Crosses({10, 0}, {10, 10}));  // touching counts
    // The second segment meets the line of the first at x = 11, one past its end, so the test is
    // on segments and not on endless lines.
    EXPECT_FALSE(Race::CheckForInsideRgn({0, 0}, {10, 0}).Crosses({11, -1}, {11, 1}));
}

// ---- determinism ----

std::string RunSeededTurn(uint32_t seed) {
    // Plays a reduced turn and returns the resulting state as text. Steps run race by race in a
    // fixed order, because another order would hand the random draws to other groups.
    Game game;
    game.Size = 50;
    game.Options = "bM";
    game.FavourableEvent = 6;
    game.UnfavourableEvent = 13;
    game.Random.Seed(seed);
    for (int i = 0; i < 3; ++i) AddRace(game, "R" + std::to_string(i));
    for (int i = 0; i < 12; ++i) AddPlanet(game, "P", (i * 7) % 50, (i * 11) % 50, i % 4 == 3 ? -1 : i % 3, 100);
    for (Race& r : game.Races) {
        int t = AddShipType(r, "Gun", 5, 2, 3, 2, 0);
        r.sciences = {Science("MoveNE", 40, 40, 0, 0)};
        for (int i = 0; i < 6; ++i) {
            Group& g = AddGroupAt(r, t, 5 + i, (r.number * 5 + i) % 12);
            g.SendTo((i * 5 + 3) % 12);
        }
    }
    for (Planet& p : game.Planets) {
        p.population = 80;
        p.industry = 60;
        p.L = 50;
        p.productionKind = ProduceResearch;
        // Odd planets work on the MoveNE science and even ones on Drive, so the later
        // IsMoveSubject test has both sorts to tell apart.
        p.productionSubject = p.number % 2 ? "MoveNE" : "Drive";
    }
    for (Race& r : game.Races) r.DrankNavigators();
    for (Race& r : game.Races) r.MoveGroups();
    for (Planet& p : game.Planets)
        if (p.IsMoveSubject()) p.Move();
    // The list holds pointers into the races' groups, so no group may be added or removed until
    // the shooting is over.
    std::vector<Group*> battle;
    for (Race& r : game.Races)
        for (Group& g : r.groups) {
            g.inBattle = 1;
            battle.push_back(&g);
        }
    for (int shot = 0; shot < 50; ++shot)
        for (Group* g : battle) {
            int t = g->ChooseTarget(battle);
            if (t >= 0) g->TryKill(*battle[t]);
        }
    Explosion x(3, 0, 0, 0, 0.4);
    for (Race& r : game.Races) r.SufferExplosion(x);
    std::ostringstream out;
    // Seventeen digits are enough to tell any two doubles apart, so even a difference in the last
    // bit shows in the text.
    out.precision(17);
    for (const Planet& p : game.Planets) out << p.x << ',' << p.y << ';';
    for (const Race& r : game.Races)
        for (const Group& g : r.groups) out << g.ships << ',' << g.destination << ',' << g.x << ',' << g.y << ';';
    out << x.shipMass;
    return out.str();
}

TEST(SeededTurnTest, SameSeedSameGame) {
    const std::string first = RunSeededTurn(2024);
    EXPECT_EQ(first, RunSeededTurn(2024));
    // Guards against a result that ignores the seed, which would pass the first comparison just as
    // well.
    EXPECT_NE(first, RunSeededTurn(2025));
}

}  // namespace

namespace {

// The navigators' new destination is one of the ten planets nearest to the old
// one (by squared wrapped distance, then number), the origin left out.
TEST(DrankNavigatorsTest, ChoosesAmongTheTenNearestOnAWrappedMap) {
    Game game;
    game.Size = 60;
    game.Random.Seed(5);
    AddRace(game, "R");
    // Planets are placed by a separate generator, so game.Random is still at its first draw when
    // the navigators start.
    rand250 placement(77);
    for (int i = 0; i < 300; ++i)
        AddPlanet(game, "P", (placement.Next() % 6000) / 100.0, (placement.Next() % 6000) / 100.0);
    AddPlanet(game, "Twin", game.Planets[10].x, game.Planets[10].y);  // equal distances: the lower number first
    Race& r = game.Races[0];
    int t = AddShipType(r, "S", 1, 0, 0, 0, 0);
    for (int i = 0; i < 200; ++i) {
        Group& g = AddGroupAt(r, t, 1, (i * 7) % 301);
        g.SendTo((i * 13 + 1) % 301);
    }
    std::vector<int> before;
    for (const Group& g : r.groups) before.push_back(g.destination);
    // This twin of game.Random follows the kernel draw for draw, one Int(10) per redirected group
    // in group order; an extra draw on either side would upset the groups after it.
    GameRandom draws;
    draws.Seed(5);
    r.DrankNavigators();
    for (size_t i = 0; i < r.groups.size(); ++i) {
        const Group& g = r.groups[i];
        // A group already bound for its origin uses up no draw. Here that is group 50: 350 and 651
        // both leave 49 modulo 301.
        if (before[i] == g.origin) continue;
        const Planet& old = game.Planets[before[i]];
        std::vector<std::pair<double, int>> all;
        for (const Planet& p : game.Planets)
            if (p.number != before[i] && p.number != g.origin) all.emplace_back(game.GetDistance2(p, old), p.number);
        std::sort(all.begin(), all.end());
        // Of 301 planets 299 remain after the two exclusions, so the cap on the index does not
        // come into play on this map.
        int k = std::min(draws.Int(10), static_cast<int>(all.size()) - 1);
        EXPECT_EQ(g.destination, all[k].second) << i;
    }
}

}  // namespace
