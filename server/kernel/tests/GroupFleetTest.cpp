/*
 * Checks ship groups and the fleets that tie them together on a 100 by 100 map with two races and
 * three planets. The group tests set fields by hand and compare what the getters derive from them:
 * effective technology, mass, capacity, speed, names and the merge rule. The fleet tests add a
 * second layer: a fleet holds indexes into its race's group list, finds them by fleet name, and
 * imposes one place and one speed on its members. Both layers are also written to a byte record
 * and read back, to show which fields survive and which start afresh.
 */
#include <gtest/gtest.h>

#include "KernelFixture.h"

using namespace kerneltest;

namespace {

class GroupTest : public ::testing::Test {
protected:
    // Planet 0 belongs to race 0, planet 1 to nobody and planet 2 to race 1, and later tests rely
    // on these indexes. Home and Away differ by 30 and 40, so they lie exactly 50 apart.
    void SetUp() override {
        game.Size = 100;
        AddRace(game, "R");
        AddRace(game, "Other");
        Race& r = race();
        AddPlanet(game, "Home", 10, 10, 0);
        AddPlanet(game, "Away", 40, 50);
        AddPlanet(game, "Enemy", 70, 70, 1);
        // drive 10, 1 gun of weapons 4 (mass 4), shields 2, cargo 4: empty mass 20.
        ship = AddShipType(r, "Freighter", 10, 1, 4, 2, 4);
    }
    Race& race() { return game.Races[0]; }
    Game game;
    int ship = 0;
};

// A level below 1 counts as no technology, whatever the modifier: 0.5 x 2 + 5 would be 6, yet the
// result is 0. From 1 upward the result is level x mult + add, but at least 1: 2 x 1.5 + 0.5 =
// 3.5, while 3 x 1 - 10 is lifted to 1.
TEST_F(GroupTest, EffectiveTechnologies) {
    struct Case {
        double level, mult, add, effective;
    } cases[] = {{0.5, 2, 5, 0}, {1, 0.5, 0, 1}, {2, 1.5, 0.5, 3.5}, {3, 1, -10, 1}, {0, 1, 0, 0}};
    Group& g = AddGroupAt(race(), ship, 1, 0);
    for (const auto& c : cases) {
        g.shields = c.level;
        g.modifierInForce.multiplier.shields = c.mult;
        g.modifierInForce.addend.shields = c.add;
        EXPECT_DOUBLE_EQ(g.GetShields(), c.effective) << c.level << " " << c.mult << " " << c.add;
    }
}

// Mass and capacity are those of one ship, although the group has 3. The load is divided by the
// cargo level before it is weighed: 8 at level 2 adds 4 to the empty 20. Speed is 20 x drive x
// drive level x speedFactor / mass, so that heavier ship makes 200 / 24.
TEST_F(GroupTest, MassCapacityAndSpeed) {
    struct Case {
        double cargoTech, load, drive, speedFactor;
        double mass, capacity, speed;
    } cases[] = {
        {1, 0, 1, 1, 20, 4.8, 10},                                   // 20 x 10 x 1 / 20
        {2, 8, 1, 1, 24, 9.6, 200.0 / 24}, {0, 8, 1, 1, 20, 0, 10},  // no cargo technology: the load weighs nothing
        {0.004, 8, 2, 0.5, 20, 0, 10},                               // a cargo level that rounds to 0
        {1, 0, 0.5, 1, 20, 4.8, 0},                                  // drive level below 1: effective drive 0
    };
    for (const auto& c : cases) {
        Group& g = AddGroupAt(race(), ship, 3, 0);
        g.cargo = c.cargoTech;
        g.cargoLoad = c.load;
        g.drive = c.drive;
        g.speedFactor = c.speedFactor;
        EXPECT_DOUBLE_EQ(g.GetMass(), c.mass) << c.cargoTech;
        EXPECT_DOUBLE_EQ(g.GetCargoCapacity(), c.capacity) << c.cargoTech;
        EXPECT_DOUBLE_EQ(g.GetOwnSpeed(), c.speed) << c.cargoTech;
        // The group is in no fleet, so nothing slows it below its own speed.
        EXPECT_DOUBLE_EQ(g.GetSpeed(), c.speed);
    }
}

// Owners and ship types outside their lists, and a ship without mass, must give speed 0 and a mass
// that is not negative. The massless type covers the division by mass in the speed formula.
TEST_F(GroupTest, BadIndexesHaveDefinedResults) {
    int massless = AddShipType(race(), "Nothing", 0, 0, 0, 0, 0);
    struct Case {
        int owner, type;
    } cases[] = {{0, 99}, {0, -1}, {7, 0}, {-1, 0}, {0, massless}};
    for (const auto& c : cases) {
        // Built by hand and given the game directly, because these owners and types do not exist
        // in it.
        Group g;
        g.SetParent(&game);
        g.owner = c.owner;
        g.shipType = c.type;
        g.cargoLoad = 5;
        EXPECT_EQ(g.GetOwnSpeed(), 0.0);
        EXPECT_EQ(g.GetSpeed(), 0.0);
        EXPECT_GE(g.GetMass(), 0.0);
        // No result is checked here: the two calls only have to return when the owner or the type
        // cannot be looked up.
        g.NormaliseTech();
        g.RemoveIfStrayDrone();
    }
    // Races and planets are reached through the parent game, so a group without one has no owner,
    // no speed and nowhere to go.
    Group orphan;  // no game at all
    EXPECT_EQ(orphan.GetOwner(), nullptr);
    EXPECT_EQ(orphan.GetOwnSpeed(), 0.0);
    EXPECT_FALSE(orphan.SendTo(0));
}

TEST_F(GroupTest, NamesOfStatesAndCargo) {
    Group g;
    // The position in the array is the state's number. State 5 is past the last known one and
    // gives an empty name.
    const char* states[] = {"In_Orbit", "Launched", "In_Space", "Upgrade", "Transferred", ""};
    for (int s = 0; s < 6; ++s) {
        g.state = s;
        EXPECT_EQ(g.GetStateName(), states[s]);
    }
    // The load decides first: type 0 without load shows "-", and with load 1 it shows "CAP". A
    // type past the last known one shows "-" even when something is loaded.
    struct Case {
        int type;
        double load;
        const char* name;
    } cases[] = {{0, 0, "-"}, {0, 1, "CAP"}, {1, 1, "MAT"}, {2, 0.5, "COL"}, {3, 1, "-"}};
    for (const auto& c : cases) {
        g.cargoType = c.type;
        g.cargoLoad = c.load;
        EXPECT_EQ(g.GetCargoTypeName(), c.name);
    }
    // With heroKind 2 the group counts as an artefact and not as a hero, although isHero is set.
    g.isHero = 1;
    g.heroKind = 2;
    EXPECT_TRUE(g.IsArtefact());
    EXPECT_FALSE(g.IsHero());
}

TEST_F(GroupTest, MergeTest) {
    int bomb = AddShipType(race(), "_bomb", 1, 0, 0, 0, 0);
    Group& a = AddGroupAt(race(), ship, 3, 0);
    // A copy, not a reference, so changing its ship count leaves the original alone. The count is
    // no bar to merging: 3 and 9 ships still count as the same.
    Group b = a;
    b.ships = 9;
    EXPECT_TRUE(a.IsSameAs(b));
    // Each change goes to a fresh copy, so a failure points at one field. Every value has to
    // differ from what AddGroupAt sets; ship type 1, for instance, is the bomb added above, while
    // the group uses type 0.
    struct Change {
        void (*apply)(Group&);
    } changes[] = {
        {[](Group& g) { g.shipType = 1; }},     {[](Group& g) { g.cargoType = 0; }},
        {[](Group& g) { g.cargoLoad = 1; }},    {[](Group& g) { g.destination = 1; }},
        {[](Group& g) { g.state = 3; }},        {[](Group& g) { g.fleetName = "F"; }},
        {[](Group& g) { g.distanceLeft = 1; }}, {[](Group& g) { g.weapons = 2; }},
    };
    for (const auto& c : changes) {
        Group other = a;
        c.apply(other);
        EXPECT_FALSE(a.IsSameAs(other));
    }
    Group bombA = AddGroupAt(race(), bomb, 1, 0);
    Group bombB = bombA;
    EXPECT_TRUE(bombA.IsSameAs(bombB));
    // Under option b even two identical bomb groups do not count as the same, though they did a
    // moment before.
    game.Options = "b";
    EXPECT_FALSE(bombA.IsSameAs(bombB));
}

TEST_F(GroupTest, TechNormalisationAndStrayDrones) {
    // The design has shields of 0.5 and no cargo, and both technologies end at 0. Its drive and
    // weapons are of size 1, so those levels stay, and the weapons level of 0.5 is raised to 1.
    int partial = AddShipType(race(), "Partial", 1, 2, 1, 0.5, 0);
    Group& g = AddGroupAt(race(), partial, 1, 0);
    g.weapons = 0.5;
    g.NormaliseTech();
    EXPECT_EQ(g.shields, 0);
    EXPECT_EQ(g.cargo, 0);
    EXPECT_EQ(g.weapons, 1);
    EXPECT_EQ(g.drive, 1);

    int drone = AddShipType(race(), "Drone", 1, 0, 0, 0, 0);
    // Drones survive only at a planet of their own race. They lose all 4 ships at the unowned
    // planet 1, at the other race's planet 2, and at 9, which is no planet.
    struct Case {
        int planet;
        int ships;
    } cases[] = {{0, 4}, {1, 0}, {2, 0}, {9, 0}};
    for (const auto& c : cases) {
        Group& d = AddGroupAt(race(), drone, 4, c.planet);
        d.destination = c.planet;
        d.RemoveIfStrayDrone();
        EXPECT_EQ(d.ships, c.ships) << c.planet;
    }
}

TEST_F(GroupTest, SendingSetsStateAndDistance) {
    Group& g = AddGroupAt(race(), ship, 2, 0);
    EXPECT_TRUE(g.SendTo(1));
    EXPECT_EQ(g.state, Launched);
    EXPECT_DOUBLE_EQ(g.distanceLeft, 50);
    // Sending a group that has not left yet back to its origin undoes the launch: it is in orbit
    // again with no distance to go.
    EXPECT_TRUE(g.SendTo(0));
    EXPECT_EQ(g.state, In_Orbit);
    EXPECT_EQ(g.distanceLeft, 0);
    // There are only planets 0 to 2. A refused order must leave the earlier destination in place.
    EXPECT_FALSE(g.SendTo(3));
    EXPECT_EQ(g.destination, 0);
}

TEST_F(GroupTest, RecordsAtLayouts27And28) {
    Group& g = AddGroupAt(race(), ship, 7, 0);
    // The fields set below fall into three kinds: kept in both layouts (name, load, ships), kept
    // only from 28 on (hero data, initial ships, modifiers), and never kept (speedFactor,
    // unfiredShips).
    g.fleetName = "Armada";
    g.cargoLoad = 2.5;
    g.isHero = 1;
    g.heroKind = 1;
    g.initialShips = 7;
    g.friendsModifier.addend.weapons = 3;
    g.speedFactor = 0.5;
    g.unfiredShips = 4;
    for (int version : {27, 28}) {
        game.FormatVersion = version;
        GameDbWriter out;
        g.Write(out, game);
        // The fleet name adds one byte per character, 6 for "Armada". That makes 110 bytes at
        // layout 27 and 244 at layout 28.
        EXPECT_EQ(out.Bytes().size(), 104u + 6 + (version >= 28 ? 6 + 128 : 0));
        Game target;
        // Read takes the layout from the game it is given, so reader and writer must agree on the
        // version before the record is read.
        target.FormatVersion = version;
        GameDbReader in(out.Bytes());
        Group back;
        back.Read(in, target);
        EXPECT_TRUE(in.AtEnd());
        EXPECT_EQ(back.GetParent(), &target);
        EXPECT_EQ(back.fleetName, "Armada");
        EXPECT_EQ(back.ships, 7);
        EXPECT_EQ(back.cargoLoad, 2.5);
        // Not part of the record in either layout: 0.5 and 4 went in, and the defaults 1 and 0
        // come back.
        EXPECT_EQ(back.speedFactor, 1.0);
        EXPECT_EQ(back.unfiredShips, 0);
        EXPECT_EQ(back.isHero, version >= 28 ? 1 : 0);
        EXPECT_EQ(back.initialShips, version >= 28 ? 7 : 0);
        // At layout 27 the modifier is not in the record, so the addend keeps its default of 1
        // instead of the 3 set above.
        EXPECT_EQ(back.friendsModifier.addend.weapons, version >= 28 ? 3.0 : 1.0);
    }
}

// Race 0 has groups 0 and 2 in fleet "F" and the loose group 1 between them, so member indexes are
// not simply consecutive. The fleet is stored without calling Update, so its member list is still
// empty when a test begins. Each group reference is finished with before the next AddGroupAt,
// which may move the groups.
class FleetTest : public GroupTest {
protected:
    void SetUp() override {
        GroupTest::SetUp();
        slowType = AddShipType(race(), "Slow", 4, 0, 0, 0, 16);  // mass 20, speed 4
        Group& fast = AddGroupAt(race(), ship, 2, 0);            // speed 10, mass 20
        fast.fleetName = "F";
        Group& loose = AddGroupAt(race(), ship, 1, 0);
        loose.x = 99;
        Group& slow = AddGroupAt(race(), slowType, 3, 1);
        slow.fleetName = "F";
        slow.distanceLeft = 9;
        Fleet f;
        f.SetParent(&game);
        f.name = "F";
        f.owner = 0;
        race().fleets.push_back(f);
    }
    Fleet& fleet() { return race().fleets[0]; }
    int slowType = 0;
};

// Update lists the groups that carry the fleet's name and have ships, in group order. The first
// one gives the fleet its place, which is then written to the others: group 2 started at x 40 with
// distance 9 and ends at x 10 with distance 0.
TEST_F(FleetTest, UpdateGathersMembersAtTheFirst) {
    fleet().Update();
    EXPECT_EQ(fleet().members, (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(fleet().origin, 0);
    EXPECT_EQ(fleet().x, 10);
    EXPECT_EQ(race().groups[2].x, 10);
    EXPECT_EQ(race().groups[2].distanceLeft, 0);
    EXPECT_EQ(race().groups[2].origin, 1);  // origin and state stay the member's own

    // A group without ships is passed over, so group 2 becomes the first and the fleet takes over
    // its origin, 1.
    race().groups[0].ships = 0;
    fleet().Update();
    EXPECT_EQ(fleet().members, std::vector<int32_t>{2});
    EXPECT_EQ(fleet().origin, 1);
}

// RemoveEmptyFleets has to give the same result as calling Update on each fleet in turn and then
// erasing those without members. The test does the slow way on a copy of the game and compares
// fleets and groups.
TEST_F(FleetTest, RemovingEmptyFleetsUpdatesThemAsOneByOne) {
    // The race's groups: fleet names and ships; each group at its own place and flight.
    struct Member {
        const char* fleet;
        int ships;
    };
    struct Case {
        const char* name;
        std::vector<Member> groups;
        std::vector<std::pair<const char*, int>> fleets;  // name, owner
    };
    const Case cases[] = {
        {"several fleets", {{"A", 1}, {"B", 2}, {"A", 3}, {"", 1}, {"B", 0}, {"B", 4}}, {{"B", 0}, {"A", 0}, {"C", 0}}},
        {"two fleets of one name", {{"A", 1}, {"A", 2}, {"", 1}, {"A", 3}}, {{"A", 0}, {"A", 0}}},
        {"a fleet without a name gathers the groups without one", {{"", 1}, {"A", 2}, {"", 3}}, {{"", 0}, {"A", 0}}},
        {"a fleet of another race", {{"A", 1}, {"A", 2}}, {{"A", 1}, {"A", 0}, {"A", 7}}},
        {"no group has ships", {{"A", 0}, {"B", 0}}, {{"A", 0}, {"B", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fleet and groups from SetUp, and those of the previous case, must not mix with this
        // one.
        for (Race& r : game.Races) {
            r.groups.clear();
            r.fleets.clear();
        }
        for (size_t i = 0; i < c.groups.size(); ++i) {
            // Place, distance and state depend on the index, so gathering at the wrong member
            // shows. Group 4, for example, is at planet 1 with x 40 + 4 = 44, distance 8 and state
            // 1.
            Group& g = AddGroupAt(race(), ship, c.groups[i].ships, static_cast<int>(i % 3));
            g.fleetName = c.groups[i].fleet;
            g.x += static_cast<double>(i);
            g.distanceLeft = static_cast<double>(i) * 2;
            g.state = static_cast<int32_t>(i % 3);
        }
        // The other race has groups of the same names, which only its own fleets may gather.
        for (int i = 0; i < 2; ++i) AddGroupAt(game.Races[1], ship, 1, 2).fleetName = "A";
        for (const auto& [name, owner] : c.fleets) {
            Fleet f;
            f.SetParent(&game);
            f.name = name;
            f.owner = owner;
            race().fleets.push_back(f);
        }
        // The copy is taken before RemoveEmptyFleets runs and attached to its own game, so each
        // side gathers only its own groups.
        Game expected;
        expected.Size = game.Size;
        expected.Planets = game.Planets;
        expected.Races = game.Races;
        for (Race& r : expected.Races) r.AttachToGame(&expected);
        Race& one = expected.Races[0];
        for (Fleet& f : one.fleets) f.Update();
        std::erase_if(one.fleets, [](const Fleet& f) { return f.members.empty(); });

        race().RemoveEmptyFleets();
        ASSERT_EQ(race().fleets.size(), one.fleets.size());
        for (size_t f = 0; f < one.fleets.size(); ++f) {
            const Fleet& got = race().fleets[f];
            const Fleet& want = one.fleets[f];
            EXPECT_EQ(got.name, want.name);
            EXPECT_EQ(got.owner, want.owner);
            // Compared with the position, not with the other side: after the removal the remaining
            // fleets are numbered from 0 without gaps.
            EXPECT_EQ(got.number, static_cast<int32_t>(f));
            EXPECT_EQ(got.members, want.members) << f;
            EXPECT_EQ(got.x, want.x);
            EXPECT_EQ(got.y, want.y);
            EXPECT_EQ(got.distanceLeft, want.distanceLeft);
            EXPECT_EQ(got.origin, want.origin);
            EXPECT_EQ(got.destination, want.destination);
            EXPECT_EQ(got.state, want.state);
        }
        // Gathering also writes to the groups. Going through both races shows that members were
        // moved alike and that the rest kept their place.
        for (size_t r = 0; r < game.Races.size(); ++r)
            for (size_t k = 0; k < game.Races[r].groups.size(); ++k) {
                const Group& got = game.Races[r].groups[k];
                const Group& want = expected.Races[r].groups[k];
                EXPECT_EQ(got.x, want.x) << r << " " << k;
                EXPECT_EQ(got.y, want.y) << r << " " << k;
                EXPECT_EQ(got.distanceLeft, want.distanceLeft) << r << " " << k;
            }
    }
}

TEST_F(FleetTest, SpeedWithAndWithoutTowing) {
    EXPECT_DOUBLE_EQ(fleet().GetSpeed(), 4);  // the slowest sets the pace
    EXPECT_DOUBLE_EQ(race().groups[0].GetSpeed(), 4);
    game.Options = "T";
    // With option T the fleet shares its pull: (400 + 240) / (40 + 60) = 6.4, which is above the
    // slowest ship's 4 and below the fastest one's 10.
    double pull = 20 * 10 * 1 * 2 + 20 * 4 * 1 * 3;
    double mass = 20 * 2 + 20 * 3;
    EXPECT_DOUBLE_EQ(fleet().GetSpeed(), pull / mass);
    race().groups[0].speedFactor = 0.1;  // no part in towing
    EXPECT_DOUBLE_EQ(fleet().GetSpeed(), pull / mass);

    race().groups[0].fleetName.clear();
    race().groups[2].fleetName.clear();
    EXPECT_EQ(fleet().GetSpeed(), 0.0);  // members that left count no more
    // With an empty list the query looks for members by name, finds none and leaves the list
    // empty.
    fleet().members.clear();
    EXPECT_EQ(fleet().GetSpeed(), 0.0);
    EXPECT_TRUE(fleet().members.empty());
}

// The only member has neither drive nor mass, so pull / mass would be 0 / 0. The speed must come
// out as 0, not as NaN.
TEST_F(FleetTest, MassLessFleetHasSpeedZeroWhenTowing) {
    int nothing = AddShipType(race(), "Ghost", 0, 0, 0, 0, 0);
    race().groups.clear();
    Group& g = AddGroupAt(race(), nothing, 1, 0);
    g.fleetName = "F";
    game.Options = "T";
    fleet().members.clear();
    EXPECT_EQ(fleet().GetSpeed(), 0.0);
}

TEST_F(FleetTest, MembersSendAndNames) {
    fleet().Update();
    // Group 0 is already a member and is not listed twice. Index 5 is accepted although the race
    // has only three groups.
    fleet().AddGroup(0);
    fleet().AddGroup(5);
    EXPECT_EQ(fleet().members, (std::vector<int32_t>{0, 2, 5}));
    EXPECT_TRUE(fleet().RemoveGroup(5));
    EXPECT_FALSE(fleet().RemoveGroup(5));
    fleet().AddGroup(42);  // a stale index is skipped when sending
    // There is no planet 17, so the order is refused and the fleet's destination does not change.
    EXPECT_FALSE(fleet().SendTo(17));
    EXPECT_EQ(fleet().destination, 0);
    EXPECT_TRUE(fleet().SendTo(1));
    EXPECT_EQ(fleet().state, 1);
    EXPECT_EQ(race().groups[0].destination, 1);
    EXPECT_EQ(race().groups[2].destination, 1);
    EXPECT_DOUBLE_EQ(fleet().distanceLeft, race().groups[0].distanceLeft);
    EXPECT_EQ(fleet().GetStateName(), "Launched");
    fleet().state = 9;
    EXPECT_EQ(fleet().GetStateName(), "");
    fleet().owner = 7;
    EXPECT_EQ(fleet().GetOwner(), nullptr);
    EXPECT_EQ(fleet().GetSpeed(), 0.0);
}

TEST_F(FleetTest, RecordReadsBackWithoutMembers) {
    fleet().Update();
    fleet().number = 3;
    fleet().destination = 2;
    GameDbWriter out;
    fleet().Write(out, game);
    // The fixed part takes 48 bytes and the name "F" one more. The member list is not written.
    EXPECT_EQ(out.Bytes().size(), 48u + 1);
    Fleet back;
    GameDbReader in(out.Bytes());
    back.Read(in, game);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(back.name, "F");
    EXPECT_EQ(back.number, 3);
    EXPECT_EQ(back.destination, 2);
    EXPECT_EQ(back.owner, 0);
    EXPECT_TRUE(back.members.empty());
    EXPECT_DOUBLE_EQ(back.GetSpeed(), 4);  // rebuilt on the first query
    EXPECT_EQ(back.members.size(), 2u);
}

}  // namespace
