/*
 * Plays out what happens to groups during a turn: flight, battle, hero effects, regeneration and
 * migration to another race. A movement test launches a group at a chosen speed and calls MoveStep
 * until it arrives. A battle test pits a shooter of known attack against a target of known
 * defence, so the kill probability can be worked out by hand. Where chance plays a part, the
 * game's random generator is seeded, which keeps the runs repeatable. The last tests look at lists
 * gathered from many groups, where entries name a race and a group number instead of holding
 * references.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "KernelFixture.h"
#include "server/kernel/FriendsEffectCollector.h"
#include "server/kernel/GroupMigration.h"
#include "server/kernel/HeroEffectCollector.h"
#include "server/kernel/KernelTables.h"
#include "server/kernel/ModifierContext.h"

using namespace kerneltest;

namespace {

class GroupRulesTest : public ::testing::Test {
protected:
    // P0 at x 99 and P1 at x 1 lie on either side of the map's edge, 2 apart across it and 98 the
    // other way.
    void SetUp() override {
        game.Size = 100;
        game.Random.Seed(12345);
        AddRace(game, "A");
        AddRace(game, "B");
        AddRace(game, "C");
        AddPlanet(game, "P0", 99, 50, 0);
        AddPlanet(game, "P1", 1, 50, 1);
        AddPlanet(game, "P2", 50, 10);
        // drive 1 only: mass 1, own speed 20 x speedFactor.
        scout = AddShipType(race(0), "Scout", 1, 0, 0, 0, 0);
    }
    Race& race(int i) { return game.Races[i]; }
    // Since a scout's own speed is 20 x speedFactor, dividing by 20 gives exactly the speed asked
    // for: 0.5 becomes a factor of 0.025. The returned reference holds only until another group is
    // added to race 0.
    Group& Launch(int planet, double speed, int from = 0) {
        Group& g = AddGroupAt(race(0), scout, 1, from);
        g.speedFactor = speed / 20;
        g.SendTo(planet);
        return g;
    }
    Game game;
    int scout = 0;
};

TEST_F(GroupRulesTest, MovementWrapsAcrossTheEdge) {
    Group& g = Launch(1, 0.5);
    EXPECT_EQ(g.state, Launched);
    EXPECT_DOUBLE_EQ(g.distanceLeft, 2);
    g.MoveStep();
    EXPECT_EQ(g.state, In_Space);
    EXPECT_DOUBLE_EQ(g.x, 99.5);  // toward larger x, the short way round
    EXPECT_DOUBLE_EQ(g.distanceLeft, 1.5);
    // Speed is now 1: from 99.5 the step leads to 100.5, which is 0.5 past the edge.
    g.speedFactor = 1.0 / 20;
    g.MoveStep();
    EXPECT_DOUBLE_EQ(g.x, 0.5);  // wrapped
    EXPECT_DOUBLE_EQ(g.distanceLeft, 0.5);
    // Only 0.5 is left for a step of 1. The group stops exactly on the planet instead of
    // overshooting, and the planet becomes its new origin.
    g.MoveStep();
    EXPECT_EQ(g.state, In_Orbit);
    EXPECT_EQ(g.origin, 1);
    EXPECT_DOUBLE_EQ(g.x, 1);
    EXPECT_DOUBLE_EQ(g.distanceLeft, 0);
}

// A remainder of 0.003 after the step still counts as arrived, and one of 0.006 does not.
TEST_F(GroupRulesTest, ArrivalWithinTolerance) {
    struct Case {
        double distance, speed;
        bool arrives;
    } cases[] = {{10.003, 10, true}, {10.006, 10, false}, {5, 10, true}};
    for (const auto& c : cases) {
        Group& g = Launch(2, c.speed);
        // The real distance to P2 is about 63, so arrival is decided by distanceLeft and not by
        // the coordinates.
        g.distanceLeft = c.distance;
        g.MoveStep();
        EXPECT_EQ(g.state == In_Orbit, c.arrives) << c.distance;
    }
}

// Both events have number 0, and the race's favoured flag decides which one applies. Favoured, a
// group of speed 1 covers about 63 in a single step. Not favoured, it changes to In_Space but gets
// no nearer.
TEST_F(GroupRulesTest, StarGateAndPilotsWalkout) {
    game.FavourableEvent = 0;
    game.UnfavourableEvent = 0;
    race(0).favoured = true;
    Group& fast = Launch(2, 1);
    fast.MoveStep();
    EXPECT_EQ(fast.state, In_Orbit);
    race(0).favoured = false;
    Group& held = Launch(2, 1);
    double before = held.distanceLeft;
    held.MoveStep();
    EXPECT_EQ(held.state, In_Space);
    EXPECT_DOUBLE_EQ(held.distanceLeft, before);
}

TEST_F(GroupRulesTest, NegativeSpeedNeverMovesBackwards) {
    // Drive -3 and shields 5 give mass 2, so the speed formula yields 20 x -3 / 2 = -30. Taken as
    // a step, that would add to the distance left.
    int broken = AddShipType(race(0), "Broken", -3, 0, 0, 5, 0);
    Group& g = AddGroupAt(race(0), broken, 1, 0);
    g.SendTo(2);
    double before = g.distanceLeft;
    g.MoveStep();
    EXPECT_DOUBLE_EQ(g.distanceLeft, before);
    EXPECT_TRUE(std::isfinite(g.x) && std::isfinite(g.y));
}

TEST_F(GroupRulesTest, BombArrivalRegistersItsPlace) {
    game.Options = "b";
    int bomb = AddShipType(race(0), std::string(BombName), 1, 0, 0, 0, 0);
    Group& g = AddGroupAt(race(0), bomb, 1, 0);
    // Speed 20 x 10 = 200 covers the way of about 63 in one step, so the arrival happens in the
    // single MoveStep below.
    g.speedFactor = 10;
    g.SendTo(2);
    g.MoveStep();
    ASSERT_EQ(game.TurnLocations.size(), 1u);
    // The key names the planet, the owner and the group's number, so the bomb can be found again
    // without a reference to it.
    EXPECT_EQ(game.TurnLocations[0].key, SLocation(2, 0, g.number));
    EXPECT_TRUE(g.IsBombAt(2));
}

TEST_F(GroupRulesTest, RecallsLandingsAndKills) {
    Group& g = Launch(2, 1);
    g.CancelLaunch({1}, {});
    EXPECT_EQ(g.state, Launched);  // not leaving from a listed planet
    // Now its origin 0 and its destination 2 are both listed, so the group returns to orbit as if
    // it had never been sent.
    g.CancelLaunch({0}, {2});
    EXPECT_EQ(g.state, In_Orbit);
    EXPECT_EQ(g.destination, 0);
    EXPECT_DOUBLE_EQ(g.distanceLeft, 0);

    // One step at speed 1 leaves the group far from P2. LandInSpace then puts it straight into
    // orbit there, at the planet's own coordinates.
    Group& h = Launch(2, 1);
    h.MoveStep();
    h.LandInSpace();
    EXPECT_EQ(h.state, In_Orbit);
    EXPECT_EQ(h.origin, 2);
    EXPECT_DOUBLE_EQ(h.x, 50);

    Group& k = Launch(2, 1);
    k.KillAt(2);
    EXPECT_EQ(k.ships, 1);  // a launched group is still at its origin
    k.KillAt(0);
    EXPECT_EQ(k.ships, 0);
}

// Adds shooters and targets whose attack and defence are plain numbers. All races are flagged as
// in battle, and both helpers flag their group as well, since each flag matters by itself.
// Everyone is placed at planet 2.
class BattleTest : public GroupRulesTest {
protected:
    void SetUp() override {
        GroupRulesTest::SetUp();
        for (Race& r : game.Races) r.inBattle = 1;
    }
    // A gunship whose attack is `attack` (1 gun, technology 1).
    Group& Shooter(double attack) {
        // The number of designs so far goes into the name, so each call makes a design with a name
        // of its own.
        int t = AddShipType(race(0), "Gun" + std::to_string(race(0).shipTypes.size()), 1, 1, attack, 0, 0);
        Group& g = AddGroupAt(race(0), t, 10, 2);
        g.inBattle = 1;
        return g;
    }
    // A target of mass 30 whose defence is `defence` (shields technology 1).
    Group& Target(double defence, int ships = 10, int owner = 1) {
        Race& r = race(owner);
        // The drive makes up whatever the shields leave of the mass: defence 8 goes with drive 22,
        // so the total stays 30 and mass does not disturb the comparison.
        int t = AddShipType(r, "Hull" + std::to_string(r.shipTypes.size()), 30 - defence, 0, 0, defence, 0);
        Group& g = AddGroupAt(r, t, ships, 2);
        g.inBattle = 1;
        return g;
    }
};

// The probability is (log4(attack / defence) + 1) / 2. Equal values give 0.5, a ratio of 4 gives 1
// and a ratio of 1/4 gives 0. The result is not capped: 16 against 2 is a ratio of 8, which gives
// 1.25. A defence of 0 or less counts as a sure kill.
TEST_F(BattleTest, KillProbabilityTable) {
    struct Case {
        double attack, defence, p;
    } cases[] = {
        {8, 2, 1}, {2, 2, 0.5}, {2, 8, 0}, {4, 0, 1}, {16, 2, 1.25}, {3, -2, 1}, {4, 1, 1},
    };
    for (const auto& c : cases) {
        Group& shooter = Shooter(c.attack);
        Group target = Target(c.defence);
        EXPECT_NEAR(shooter.GetAttack(), c.attack, 1e-12);
        EXPECT_NEAR(shooter.KillProbability(target), c.p, 1e-12) << c.attack << " vs " << c.defence;
    }
    // With attack 0 the logarithm has no finite value, and the answer must be 0.
    Group& none = Shooter(0);
    EXPECT_EQ(none.KillProbability(Target(2)), 0);
    // The overload that takes bare numbers must agree with the one that derives them from two
    // groups.
    for (const auto& c : cases) EXPECT_NEAR(Group::KillProbability(c.attack, c.defence), c.p, 1e-12);
}

// The negative design has mass -10 + 2 = -8 and the ghost has none, so neither allows a sensible
// defence per mass. Both must yield 0, which makes every shot at them a kill.
TEST_F(BattleTest, DefenceOfMasslessOrNegativeGroupsIsNeverNaN) {
    int ghost = AddShipType(race(1), "Ghost", 0, 0, 0, 0, 0);
    int negative = AddShipType(race(1), "Negative", -10, 0, 0, 2, 0);
    Group& shooter = Shooter(2);
    for (int t : {ghost, negative}) {
        Group& g = AddGroupAt(race(1), t, 3, 2);
        EXPECT_EQ(g.GetDefence(), 0);
        EXPECT_EQ(shooter.KillProbability(g), 1);
        EXPECT_TRUE(shooter.TryKill(g));
    }
}

TEST_F(BattleTest, SeededShotsMatchTheKillProbability) {
    Group& shooter = Shooter(3);
    // Twice as many ships as shots, so the target cannot run out and change the rate.
    Group& target = Target(2, 200000);
    // The ratio 3 / 2 gives about 0.646. Over 100000 shots sigma is about 0.0015, so the tolerance
    // of 5 sigma is about 0.0076.
    const double p = (std::log(1.5) / LogOfFour + 1) / 2;
    const int shots = 100000;
    int kills = 0;
    for (int i = 0; i < shots; ++i) kills += shooter.TryKill(target) ? 1 : 0;
    const double sigma = std::sqrt(p * (1 - p) / shots);
    EXPECT_NEAR(static_cast<double>(kills) / shots, p, 5 * sigma);
    EXPECT_EQ(target.ships, 200000 - kills);
}

TEST_F(BattleTest, KilledShipIsUnfiredWithItsShare) {
    // Attack 8 against defence 1 gives a probability of 1.25, so each shot is certain to kill and
    // chance only enters through the unfired ships.
    Group& shooter = Shooter(8);
    Group& target = Target(1, 1000);
    target.unfiredShips = 1000;
    EXPECT_TRUE(shooter.TryKill(target));
    EXPECT_EQ(target.ships, 999);
    EXPECT_EQ(target.unfiredShips, 999);
    // With all ships unfired the lost one must have been unfired, and with none unfired the count
    // has to stay at 0. These are the two ends where the share leaves nothing to chance.
    target.unfiredShips = 0;
    EXPECT_TRUE(shooter.TryKill(target));
    EXPECT_EQ(target.unfiredShips, 0);
}

TEST_F(BattleTest, TargetsCountAndChoice) {
    Group& shooter = Shooter(2);
    // Copies, because adding the next target to the same race may move the groups, and the list
    // below holds pointers.
    Group strong = Target(8, 5);  // out of reach: defence four times the attack
    Group weak = Target(1, 15);   // vulnerable
    Group friendly = Target(1, 7, 2);
    // Peace takes both directions: each of the two races has to list the other.
    race(0).relations[2] = 1;
    race(2).relations[0] = 1;
    std::vector<Group*> all = {&shooter, &strong, &friendly};
    // The strong group is an enemy, but attack 2 against defence 8 has probability 0. With nobody
    // to hurt there is no target, and the choice is -1.
    EXPECT_EQ(shooter.CountTargets(all), 0);
    EXPECT_EQ(shooter.ChooseTarget(all), -1);
    all.push_back(&weak);
    EXPECT_EQ(shooter.CountTargets(all), 20);  // every enemy ship counts once one can be hurt
    int hits[4] = {0, 0, 0, 0};
    // A vulnerable enemy is in the list now, so the result is a valid index into it and never -1.
    // The strong group at index 1 has 5 of the 20 ships and should be drawn a quarter of the time,
    // even though it cannot be hurt.
    for (int i = 0; i < 4000; ++i) ++hits[shooter.ChooseTarget(all)];
    EXPECT_EQ(hits[0] + hits[2], 0);
    EXPECT_NEAR(hits[1] / 4000.0, 0.25, 0.05);

    Group& unarmed = Shooter(2);
    // Its gun works like the first shooter's. Being out of the battle is what leaves it without
    // targets.
    unarmed.inBattle = 0;
    EXPECT_EQ(unarmed.CountTargets(all), 0);
}

// A battle asks the war table instead of the game for every candidate: it
// must agree with the game's own test for every pair (peace both ways, war
// one way, a peaceful race engaged by its attacker) and give the same draws.
TEST_F(BattleTest, WarTableAgreesWithTheGameAndDrawsTheSameTargets) {
    struct Case {
        int8_t relation01, relation10, engaged10;
    } cases[] = {{1, 1, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 0}, {1, 0, 1}, {0, 1, 1}};
    for (const Case& c : cases) {
        race(0).relations[1] = c.relation01;
        race(1).relations[0] = c.relation10;
        race(0).engagedBy.assign(3, 0);
        race(1).engagedBy.assign(3, 0);
        race(1).engagedBy[0] = c.engaged10;
        // Built only after the relations and engagements of this case are in place, since the
        // table is made from the game's state.
        const WarTable war(game);
        // The range goes one past both ends of the three races, so the table must also agree with
        // the game on indexes that name no race.
        for (int a = -1; a <= 3; ++a)
            for (int b = -1; b <= 3; ++b) EXPECT_EQ(war.AtWar(a, b), game.AreAtWar(a, b)) << a << " " << b;
    }
    race(0).relations[1] = race(1).relations[0] = 0;
    Group& shooter = Shooter(2);
    Group weak = Target(1, 15);
    Group other = Target(1, 5);
    std::vector<Group*> all = {&shooter, &weak, &other};
    const WarTable war(game);
    EXPECT_EQ(shooter.CountTargets(all, nullptr, &war), shooter.CountTargets(all));
    std::vector<int> plain, tabled;
    // The same seed before both loops makes the sequences comparable draw by draw. An extra or
    // missing random number on one side would shift every later choice.
    game.Random.Seed(5);
    for (int i = 0; i < 50; ++i) plain.push_back(shooter.ChooseTarget(all));
    game.Random.Seed(5);
    for (int i = 0; i < 50; ++i) tabled.push_back(shooter.ChooseTarget(all, nullptr, &war));
    EXPECT_EQ(plain, tabled);
}

// The helper has already set the flag, so SetInBattle must clear it as well as set it. It stays 0
// while the race is not in battle or the group is in the Upgrade state.
TEST_F(BattleTest, InBattleFlagsAndOwners) {
    Group& g = Shooter(2);
    race(0).inBattle = 0;
    g.SetInBattle();
    EXPECT_EQ(g.inBattle, 0);
    race(0).inBattle = 1;
    g.state = Upgrade;
    g.SetInBattle();
    EXPECT_EQ(g.inBattle, 0);
    g.state = In_Orbit;
    g.SetInBattle();
    EXPECT_EQ(g.inBattle, 1);
    std::set<int> owners;
    g.AddOwnerIfInOrbit(owners);
    EXPECT_EQ(owners, std::set<int>{0});
}

TEST_F(BattleTest, StrengthExperienceAndBombPower) {
    int t = AddShipType(race(0), "Bomber", 10, 2, 4, 5, 1);
    Group& g = AddGroupAt(race(0), t, 2, 2);
    EXPECT_DOUBLE_EQ(g.GetBombPower(), 2 * 4 * (2.0 / 10 + 1));
    g.ComputeBattleStrength();
    EXPECT_DOUBLE_EQ(g.battleStrength.weapons, 6);  // (2 + 1) x 4 / 2
    EXPECT_DOUBLE_EQ(g.battleStrengthTotal.drive, 20);
    g.battleDamage = TechState(0, 0, 0, 0);
    g.battleDamage.weapons = 15.5;
    // The sum is 44, so the gain is 15.5 / 44 x 0.2, about 0.07. Drive and cargo rise by that same
    // amount, although only the weapons part of the damage is set.
    const double total = 20 + 12 + 10 + 2;  // drive, weapons mass, shields and cargo strength of 2 ships
    const double a = g.battleDamage.weapons / total * 0.2;
    g.ApplyExperience();
    EXPECT_DOUBLE_EQ(g.drive, 1 + a);
    EXPECT_DOUBLE_EQ(g.cargo, 1 + a);
    // A total of 0 would be a division by zero, so the technologies must stay as they are.
    g.battleStrengthTotal = TechState(0, 0, 0, 0);
    g.ApplyExperience();  // nothing without strength
    EXPECT_DOUBLE_EQ(g.drive, 1 + a);
}

TEST_F(GroupRulesTest, HeroEffectsAndCollectors) {
    Group& hero = AddGroupAt(race(0), scout, 1, 0);
    hero.isHero = 1;
    hero.heroKind = 1;
    hero.friendsModifier.multiplier = TechState(2, 2, 2, 2);
    hero.enemiesModifier.multiplier = TechState(0.5, 0.5, 0.5, 0.5);
    hero.friendsModifier.addend = hero.enemiesModifier.addend = TechState(0, 0, 0, 0);
    ModifierPair plain = hero.GetFriendsEffect();
    EXPECT_EQ(plain.addend.weapons, 0);

    race(0).roleMode = "Knight";
    race(0).karma = 10;
    race(0).experience = 5;
    race(0).weapons = 3;
    race(0).drive = 2;
    ModifierPair f = hero.GetFriendsEffect();
    // The factor 1.0 is the multiplier 2 less 1. Weapons grow with karma, 10 / 50 x 3 = 0.6, and
    // the drive with experience, 5 / 50 x 2 = 0.2.
    EXPECT_DOUBLE_EQ(f.addend.weapons, 10 * 1.0 / 50 * 3);
    EXPECT_DOUBLE_EQ(f.addend.drive, 5 * 1.0 / 50 * 2);
    EXPECT_DOUBLE_EQ(hero.GetEnemiesEffect().addend.weapons, 0);  // positive karma does not touch enemies
    race(0).karma = -10;
    // Here the multiplier 0.5 less 1 gives -0.5, so negative karma takes 0.3 off the enemies'
    // weapons.
    EXPECT_DOUBLE_EQ(hero.GetEnemiesEffect().addend.weapons, 10 * -0.5 / 50 * 3);

    race(0).roleMode.clear();
    // Race 1 has no design yet. Type 0 becomes valid with the next line, before anything looks it
    // up.
    Group& other = AddGroupAt(race(1), 0, 1, 1);
    race(1).shipTypes.emplace_back("S", 1, 0, 0, 0, 0);
    other.isHero = 1;
    other.friendsModifier.multiplier = TechState(3, 1, 1, 1);
    other.enemiesModifier.multiplier = TechState(0.25, 1, 1, 1);

    FriendsEffectCollector friends(game.Races);
    friends(0, race(0).groups[0].number);
    friends(1, other.number);
    // Multipliers of 2 and 3 give 3: the stronger hero counts, and the effects are not multiplied
    // together.
    EXPECT_DOUBLE_EQ(friends.Result().multiplier.drive, 3);

    // Race 1 was at war with race 0 last turn: its hero is an enemy of race 0's groups.
    HeroEffectCollector collector(0, game.Races);
    collector(0, race(0).groups[0].number);
    collector(1, other.number);
    EXPECT_DOUBLE_EQ(collector.Friends().multiplier.drive, 2);
    EXPECT_DOUBLE_EQ(collector.Enemies().multiplier.drive, 0.25);
    // Friends and enemies are combined by multiplying: 2 x 0.25 = 0.5.
    EXPECT_DOUBLE_EQ(collector.Result().multiplier.drive, 0.5);
}

// Kinds 1 and 3 return to their initial ships at once and kind 0 never does. Kind 2 is refilled
// only if its owner is in the list of races; otherwise it keeps its ships and is entered as
// waiting, unless it is already complete.
TEST_F(GroupRulesTest, HeroRegeneration) {
    struct Case {
        int kind, ships, initial;
        bool ownerListed;
        int after;
        size_t waiting;
    } cases[] = {
        {1, 2, 5, false, 5, 0}, {2, 5, 5, false, 5, 0}, {2, 1, 5, true, 5, 0},
        {2, 1, 5, false, 1, 1}, {3, 2, 5, false, 5, 0}, {0, 1, 5, false, 1, 0},
    };
    for (const auto& c : cases) {
        Group& g = AddGroupAt(race(0), scout, c.ships, 0);
        g.isHero = 1;
        g.heroKind = c.kind;
        g.initialShips = c.initial;
        HeroRegeneration data;
        if (c.ownerListed) data.races.insert(0);
        g.RegenerateHero(data);
        EXPECT_EQ(g.ships, c.after) << c.kind;
        EXPECT_EQ(data.waiting.size(), c.waiting) << c.kind;
    }
    // A group of kind 3 that has lost every ship comes back at a planet. Which planet is left
    // open, so the test only asks that it exists and that origin, destination and position agree.
    Group& dead = AddGroupAt(race(0), scout, 0, 0);
    dead.isHero = 1;
    dead.heroKind = 3;
    dead.initialShips = 4;
    HeroRegeneration data;
    dead.RegenerateHero(data);
    EXPECT_EQ(dead.ships, 4);
    ASSERT_NE(game.PlanetAt(dead.destination), nullptr);
    EXPECT_EQ(dead.origin, dead.destination);
    EXPECT_DOUBLE_EQ(dead.x, game.Planets[dead.destination].x);
}

TEST_F(GroupRulesTest, HeroPlaces) {
    // Adding a group may move the others: keep numbers, not references.
    Group& orbit = AddGroupAt(race(0), scout, 1, 0);
    orbit.isHero = 1;
    const auto orbitNumber = orbit.number;
    Group& launched = Launch(2, 1);
    launched.isHero = 1;
    launched.fleetName = "F";
    const auto launchedNumber = launched.number;
    Group& plain = Launch(2, 1);
    plain.fleetName = "F";
    ModifierContext places;
    // One pass over the groups sorts the heroes by where they are. A launched hero is filed under
    // planet 0, which it is leaving, and not under its destination 2.
    race(0).ApplyGroupStep(places);
    using Entries = ModifierContext::Entries;
    EXPECT_EQ(places.orbit, (std::map<int, Entries>{{0, {{0, orbitNumber}}}}));
    EXPECT_EQ(places.launched, (std::map<int, Entries>{{0, {{0, launchedNumber}}}}));
    // The launched hero still belongs to its fleet; the plain group is no hero.
    EXPECT_EQ(places.fleets, (std::map<std::pair<int, std::string>, Entries>{{{0, "F"}, {{0, launchedNumber}}}}));
}

TEST_F(GroupRulesTest, MigrationTakesACompatibleRace) {
    Group& g = AddGroupAt(race(0), scout, 3, 0);
    g.initialShips = 5;
    // Race 1 already has a "Scout" with drive 2 instead of 1. The name is taken by a different
    // design, so the group cannot move there.
    race(1).shipTypes.emplace_back("Scout", 2, 0, 0, 0, 0);  // another design of that name
    GroupMigration(game, {{0, g.number}}, {1}).Run();
    EXPECT_EQ(race(0).groups[0].ships, 3);  // nowhere to go
    EXPECT_TRUE(race(1).groups.empty());

    // With race 2 also on offer the group moves there, and its design is copied along as type 0.
    // It arrives with its 5 initial ships, not the 3 it had left, and the old group stays in race
    // 0's list with no ships.
    GroupMigration(game, {{0, 0}}, {1, 2}).Run();
    EXPECT_EQ(race(0).groups[0].ships, 0);
    ASSERT_EQ(race(2).groups.size(), 1u);
    const Group& moved = race(2).groups[0];
    EXPECT_EQ(moved.ships, 5);
    EXPECT_EQ(moved.owner, 2);
    ASSERT_EQ(race(2).shipTypes.size(), 1u);
    EXPECT_EQ(moved.shipType, 0);
    EXPECT_EQ(race(2).shipTypes[0].name, "Scout");
}

}  // namespace
