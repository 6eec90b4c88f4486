/*
 * Checks map geometry, relations between races, the draw of firing groups and the visibility of
 * planets. The games are tiny and made by hand, with races A, B and C at indices 0 to 2 in both
 * fixtures. Relations are one-sided numbers, 1 for peace and 0 for war, and votes, roles and the
 * war test are worked out from them. Visibility is computed in one pass by UpdatePlanetVisibility
 * from ownership, groups, turn locations, trust and teams, so a test sets all of these first and
 * reads the marks afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "KernelFixture.h"

using namespace kerneltest;

namespace {

TEST(GeometryTest, WrappedDistances) {
    Game game;
    // The map wraps at 100, so distance takes the shorter way round: 5 and 95 are 90 apart
    // directly but 10 across the edge, which gives 100 squared. Half the map, 50, is the longest
    // stretch along one axis.
    game.Size = 100;
    struct Case {
        double ax, ay, bx, by, d2;
    } cases[] = {{5, 0, 95, 0, 100}, {0, 0, 50, 0, 2500}, {0, 5, 0, 95, 100}, {10, 10, 13, 14, 25}, {0, 0, 0, 0, 0}};
    for (const auto& c : cases) {
        PointT<double> a(c.ax, c.ay), b(c.bx, c.by);
        EXPECT_DOUBLE_EQ(game.GetDistance2(a, b), c.d2);
        EXPECT_DOUBLE_EQ(game.GetDistance(a, b) * game.GetDistance(a, b), c.d2);
    }
}

TEST(GeometryTest, NormalizingPoints) {
    Game game;
    game.Size = 100;
    // The two ways of normalizing differ. The game's moves a point by one map size at most, so
    // -250 becomes -150 and 100 stays as it is; the planet's brings any of these into 0 up to but
    // not including 100.
    struct Case {
        double in;
        double game;
        double planet;
    } cases[] = {{-5, 95, 95}, {100, 100, 0}, {105, 5, 5}, {50, 50, 50}, {-250, -150, 50}};
    for (const auto& c : cases) {
        PointT<double> p(c.in, c.in);
        game.NormalizePoint(p);
        EXPECT_DOUBLE_EQ(p.x, c.game) << c.in;
        Planet planet;
        planet.x = c.in;
        planet.Normalize(100);
        EXPECT_DOUBLE_EQ(planet.x, c.planet) << c.in;
    }
    Planet untouched;
    untouched.x = -3;
    // A map of size 0 must leave the coordinate alone, as a remainder by zero is not a number.
    untouched.Normalize(0);
    EXPECT_EQ(untouched.x, -3);

    // Far away and out of range in one step, never a loop.
    struct FarCase {
        double in;
        double planet;
    } far[] = {{1e300, std::fmod(1e300, 100.0)},
               {-1e300, 100.0 - std::fmod(1e300, 100.0)},
               {1e17 + 50, std::fmod(1e17 + 50, 100.0)},
               {-1e-17, 0},
               {std::numeric_limits<double>::infinity(), 0},
               {-std::numeric_limits<double>::infinity(), 0},
               {std::numeric_limits<double>::quiet_NaN(), 0}};
    // The tiny negative -1e-17 is the subtle one: adding 100 to it rounds to exactly 100, which is
    // off the map, so it must end as 0. Infinities and NaN have no remainder and become 0 as well.
    for (const auto& c : far) {
        Planet planet;
        planet.x = c.in;
        // An ordinary value on the other axis, which must still come out as 50 when x is infinite
        // or not a number.
        planet.y = 250;
        planet.Normalize(100);
        EXPECT_DOUBLE_EQ(planet.x, c.planet) << c.in;
        EXPECT_GE(planet.x, 0) << c.in;
        EXPECT_LT(planet.x, 100) << c.in;
        EXPECT_DOUBLE_EQ(planet.y, 50);
    }
}

class RelationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* n : {"A", "B", "C"}) AddRace(game, n);
    }
    Race& R(int i) { return game.Races[i]; }
    Game game;
};

TEST_F(RelationsTest, WarPeaceAndEngagement) {
    // War is asked from one side: A's own setting decides whether A is at war with B. Engagement
    // adds to this: in the last row A keeps peace with B, but B has engaged A, so both directions
    // count as war.
    struct Case {
        int aToB, bToA, bEngagedA;
        bool war;
        bool warReverse;
    } cases[] = {
        {1, 1, 0, false, false},
        {0, 1, 0, true, false},
        {1, 0, 0, false, true},
        {1, 0, 1, true, true},  // B is at war with A and has engaged it
    };
    for (const auto& c : cases) {
        R(0).relations[1] = c.aToB;
        R(1).relations[0] = c.bToA;
        R(1).engagedBy[0] = c.bEngagedA;
        EXPECT_EQ(game.IsAtPeace(0, 1), c.aToB == 1);
        EXPECT_EQ(game.AreAtWar(0, 1), c.war);
        EXPECT_EQ(game.AreAtWar(1, 0), c.warReverse);
    }
    // For a race that does not exist both questions answer no, so "not at war" must not be read as
    // "at peace".
    EXPECT_FALSE(game.AreAtWar(0, 7));
    EXPECT_FALSE(game.IsAtPeace(-1, 0));
}

TEST_F(RelationsTest, VotesCountPopulationOfRacesAtPeaceLastTurn) {
    R(1).voteFor = 0;
    R(2).voteFor = 0;
    R(1).totalPopulation = 2000;
    R(2).totalPopulation = 500;
    R(0).totalPopulation = 1000;
    // The relations of the previous turn decide whose votes count. C also votes for A, but its 500
    // are left out: 1000 + 2000 give 3.0, one vote per thousand people.
    R(0).previousRelations = {1, 1, 0};  // at war with C at the start of the turn
    R(0).CountVotes();
    EXPECT_DOUBLE_EQ(R(0).votes, 1.0 + 2.0);
    EXPECT_EQ(game.CountVotesFor(9), 0.0);
    EXPECT_TRUE(game.AreMutualVoters(0, 0) == false);
    R(0).voteFor = 1;
    // Votes must point both ways: A and B name each other, while C names A without an answer.
    EXPECT_TRUE(game.AreMutualVoters(0, 1));
    EXPECT_FALSE(game.AreMutualVoters(0, 2));
}

// The role depends on the vote and on the president's relation to the voter. A and C both vote for
// B, but B is at war with C, which puts C in the opposition.
TEST_F(RelationsTest, RolesAfterElections) {
    R(0).voteFor = 1;
    R(1).relations[0] = 1;
    R(2).voteFor = 1;
    R(1).relations[2] = 0;  // the president is at war with C
    for (Race& r : game.Races) r.SetRolePresident(1);
    EXPECT_EQ(R(0).role, "Majority");
    EXPECT_EQ(R(1).role, "President");
    EXPECT_EQ(R(2).role, "Opposition");
    // Being out of the game overrides the outcome of the election.
    R(2).isOut = true;
    for (Race& r : game.Races) r.SetRoleEmperor(0);
    EXPECT_EQ(R(0).role, "Emperor");
    EXPECT_EQ(R(1).role, "Barbarian");
    EXPECT_EQ(R(2).role, "Lost in time");
    R(0).SetRoleBarbarian();
    EXPECT_EQ(R(0).role, "Barbarian");
    R(1).SetRolePresident(42);  // no such race
    EXPECT_EQ(R(1).role, "Opposition");
}

TEST_F(RelationsTest, Candidacy) {
    AddPlanet(game, "P", 0, 0, 0).population = 3000;
    // The population of 3000 counts as 3, and reaching the threshold exactly is enough. A
    // candidate must also vote for itself and still be in the game.
    struct Case {
        double threshold;
        int voteFor;
        bool out;
        bool candidate;
    } cases[] = {{3, 0, false, true}, {3.5, 0, false, false}, {1, 1, false, false}, {1, 0, true, false}};
    for (const auto& c : cases) {
        R(0).voteFor = c.voteFor;
        R(0).isOut = c.out;
        EXPECT_EQ(R(0).IsCandidate(c.threshold), c.candidate) << c.threshold;
        // The test does not set this total, so IsCandidate has to fill it in from the planets.
        EXPECT_EQ(R(0).totalPopulation, 3000);
    }
}

TEST_F(RelationsTest, KarmaTable) {
    // A's karma moves by one each time. If A and B vote for each other, B may be pulled along by
    // two: from 5 to 7 when A stands at 25, from -5 to -7 when A is at -25. B stays put when it is
    // already further out than A, as with 30 against 25.
    struct Case {
        int k, kv;
        bool mutual;
        bool increment;
        int expectedK, expectedKv;
    } cases[] = {
        {25, 5, true, true, 26, 7},      {25, 30, true, true, 26, 30},    {25, 5, false, true, 26, 5},
        {-25, -5, true, false, -26, -7}, {-5, -25, true, false, -6, -25}, {0, 5, true, true, 1, 5},
        {-3, 4, true, false, -4, 4},
    };
    for (const auto& c : cases) {
        R(0).karma = c.k;
        R(1).karma = c.kv;
        R(0).voteFor = 1;
        R(1).voteFor = c.mutual ? 0 : 1;
        if (c.increment)
            R(0).IncrementKarma("");
        else
            R(0).DecrementKarma("");
        EXPECT_EQ(R(0).karma, c.expectedK) << c.k << "/" << c.kv;
        EXPECT_EQ(R(1).karma, c.expectedKv) << c.k << "/" << c.kv;
    }
}

// The name passed in must equal the race's role mode; on a mismatch the call changes nothing.
TEST_F(RelationsTest, KarmaActionsOnlyTouchTheNamedRole) {
    R(0).roleMode = "knight";
    R(0).karma = 5;
    R(0).IncrementKarma("");
    R(0).IncrementExperience("");
    EXPECT_EQ(R(0).karma, 5);
    EXPECT_EQ(R(0).experience, 0);
    R(0).IncrementExperience("knight");
    EXPECT_EQ(R(0).experience, 1);
    R(1).IncrementKarma("");  // empty role mode meets an empty role name
    EXPECT_EQ(R(1).karma, 1);
}

TEST_F(RelationsTest, NormalizeKarmaSteps) {
    // Karma drifts towards zero and stops there: by 10 for a race without planets, so 25 becomes
    // 15 and 7 becomes 0, and by 1 for a race that owns one.
    struct Case {
        int karma;
        bool planets;
        int expected;
    } cases[] = {{7, false, 0}, {-3, true, -2}, {0, true, 0}, {25, false, 15}, {-12, false, -2}, {1, true, 0}};
    for (const auto& c : cases) {
        R(0).karma = c.karma;
        // The race is shared by all rows, so the planet set by the row before has to go first.
        R(0).ownedPlanets.clear();
        if (c.planets) R(0).ownedPlanets.insert(0);
        R(0).NormalizeKarma("");
        EXPECT_EQ(R(0).karma, c.expected) << c.karma;
    }
}

TEST(BattleDrawTest, FiringGroupsByWeight) {
    Game game;
    Race& r = AddRace(game, "A");
    AddPlanet(game, "P", 0, 0, 0);
    int gun = AddShipType(r, "Gun", 1, 1, 1, 1, 0);
    int unarmed = AddShipType(r, "Box", 1, 0, 0, 1, 0);
    // A group weighs as many shots as it has ships that have not fired, if it is armed and in
    // battle. That leaves the first row with 3 and the last with 2 of its 6 ships.
    struct Case {
        int type, ships, unfired, inBattle;
    } cases[] = {{gun, 3, 3, 1}, {unarmed, 5, 5, 1}, {gun, 2, 0, 1}, {gun, 4, 4, 0}, {gun, 6, 2, 1}};
    for (const auto& s : cases) {
        Group& g = AddGroupAt(r, s.type, s.ships, 0);
        g.unfiredShips = s.unfired;
        g.inBattle = s.inBattle;
        if (s.type == unarmed) g.weapons = 0;
    }
    // The pointers are collected after all groups exist, so adding a group cannot leave them
    // pointing at an old place.
    std::vector<Group*> list;
    for (Group& g : r.groups) list.push_back(&g);
    EXPECT_EQ(TotalFiringWeight(list), 3 + 2);
    int counts[5] = {};
    for (int k = 0; k < 5000; ++k) {
        int i = ChooseFiringGroup(list);
        // The result is a position in the list passed in, and just the two groups with weight may
        // be drawn.
        ASSERT_TRUE(i == 0 || i == 4) << i;
        ++counts[i];
    }
    // About 3000 against 2000 draws are expected, far enough apart that chance will not turn the
    // order round.
    EXPECT_GT(counts[0], counts[4]);  // weights 3 : 2

    // A null entry is passed over, and the group in position 1 is the only one that can fire, so
    // each draw must return 1.
    std::vector<Group*> single = {list[1], list[4], nullptr};
    for (int k = 0; k < 20; ++k) EXPECT_EQ(ChooseFiringGroup(single), 1);
    std::vector<Group*> none = {list[1], list[2], list[3]};
    EXPECT_EQ(TotalFiringWeight(none), 0);
    // With no weight to draw from there is no group to name, which is told by -1.
    EXPECT_EQ(ChooseFiringGroup(none), -1);
}

class VisibilityTest : public ::testing::Test {
protected:
    // Races A, B, C; planets 0..5. A owns 0, B owns 1, C owns 2.
    void SetUp() override {
        game.Size = 100;
        for (const char* n : {"A", "B", "C"}) AddRace(game, n);
        for (int i = 0; i < 6; ++i) AddPlanet(game, "P" + std::to_string(i), i * 10, 0, i < 3 ? i : -1);
        for (Race& r : game.Races) AddShipType(r, "Ship", 1, 0, 0, 0, 0);
    }
    // Reads one mark: 0 is unseen, 1 is seen at first hand and 2 is seen through another race's
    // trust.
    int Seen(int planet, int race) const { return game.Planets[planet].visibleTo[race]; }
    Game game;
};

TEST_F(VisibilityTest, OwnershipPresenceAndLocations) {
    AddGroupAt(game.Races[0], 0, 2, 3);                   // in orbit at 3
    AddGroupAt(game.Races[0], 0, 2, 4, Launched);         // launched from 4
    AddGroupAt(game.Races[0], 0, 0, 5);                   // destroyed group: no presence
    game.AddTurnLocation(SLocation(5, 1, 0));             // B's event at 5
    // Added straight to the list, because it needs a distance from the event. At distance 12 it
    // must not show planet 4 to C.
    game.TurnLocations.emplace_back(SLocation(4, 2, 0));  // a record around an event
    game.TurnLocations.back().Distance = 12;
    // The fight is recorded for race A, yet the observer C must see planet 3 too.
    game.AddTurnLocationWith(SLocation(3, 0, 0), 2);  // C observed a fight at 3
    game.UpdatePlanetVisibility();
    struct Case {
        int planet, race, seen;
    } cases[] = {
        {0, 0, 1}, {1, 0, 0}, {3, 0, 1}, {4, 0, 1}, {5, 0, 0},  // A: own planet and presence
        {5, 1, 1}, {4, 2, 0}, {3, 2, 1}, {2, 2, 1}, {0, 2, 0},  // locations and observers
    };
    for (const auto& c : cases)
        EXPECT_EQ(Seen(c.planet, c.race), c.seen) << "planet " << c.planet << " race " << c.race;
}

TEST_F(VisibilityTest, TrustSharesFirstHandSightOnly) {
    // Trust gives sight away: the holder's view goes to the races listed. A shows its planets to B
    // and gets nothing back.
    game.Races[0].trust = {1};
    game.Races[1].trust = {2};
    game.UpdatePlanetVisibility();
    EXPECT_EQ(Seen(0, 1), 2);  // B sees A's planet through A's trust
    EXPECT_EQ(Seen(0, 2), 0);  // ...and does not pass it on to C
    EXPECT_EQ(Seen(1, 2), 2);
    EXPECT_EQ(Seen(1, 0), 0);
}

TEST_F(VisibilityTest, OutRacesKeepTheirPlanetsButNoPresence) {
    game.Races[0].isOut = true;
    game.Races[0].trust = {1};
    AddGroupAt(game.Races[0], 0, 1, 3);
    game.UpdatePlanetVisibility();
    EXPECT_EQ(Seen(0, 0), 1);
    EXPECT_EQ(Seen(3, 0), 0);
    EXPECT_EQ(Seen(0, 1), 0);  // an out race shares nothing
}

TEST_F(VisibilityTest, TeamModeSharesAmongMembers) {
    game.Options = "t";
    game.Teams = {STeam("Duo")};
    // Membership is kept on both sides, in the team's member list and in each race's team number,
    // so both are set.
    game.Teams[0].members = {0, 1};
    game.Races[0].team = 0;
    game.Races[1].team = 0;
    AddGroupAt(game.Races[1], 0, 1, 4);
    AddGroupAt(game.Races[2], 0, 1, 5);  // C has no team
    game.UpdatePlanetVisibility();
    // A teammate's view counts as first-hand, 1 and not the 2 that trust gives.
    EXPECT_EQ(Seen(1, 0), 1);  // teammate's planet
    EXPECT_EQ(Seen(4, 0), 1);  // teammate's presence
    EXPECT_EQ(Seen(5, 2), 0);  // without a team: own planets and locations only
    EXPECT_EQ(Seen(2, 2), 1);
}

TEST_F(VisibilityTest, CompletedGameShowsEverything) {
    game.Completed = true;
    game.UpdatePlanetVisibility();
    // Covers the unowned planets 3 to 5 as well, which no race would see otherwise here.
    for (int p = 0; p < 6; ++p)
        for (int r = 0; r < 3; ++r) EXPECT_EQ(Seen(p, r), 1);
}

TEST_F(VisibilityTest, TurnLocationsAreUniqueByKey) {
    game.AddTurnLocation(SLocation(1, 0, 2));
    game.AddTurnLocation(SLocation(1, 0, 2));
    // The same key again adds no record, just the observer, and the weight stays 1.0. The next
    // call differs in the last number alone and so makes a second record.
    game.AddTurnLocationWith(SLocation(1, 0, 2), 1);
    game.AddTurnLocationWith(SLocation(1, 0, 3), 2);
    ASSERT_EQ(game.TurnLocations.size(), 2u);
    EXPECT_EQ(game.TurnLocations[0].Observers, std::set<int32_t>{1});
    EXPECT_EQ(game.TurnLocations[0].Weight, 1.0);
    EXPECT_TRUE(game.TurnLocationIsAt(1, 0));
    game.TurnLocations[0].Distance = 3;
    game.TurnLocations[1].Distance = 3;
    // Both records now lie 3 away, and a record counts as being at the planet when its distance is
    // zero.
    EXPECT_FALSE(game.TurnLocationIsAt(1, 0));

    STurnLocation loc(SLocation(4, 1, 7));
    loc.extra[7] = 2.5;
    loc.flag = 1;
    loc.Observers = {0, 2};
    GameDbWriter out;
    loc.Write(out);
    GameDbReader in(out.Bytes());
    STurnLocation back;
    back.Read(in);
    EXPECT_TRUE(back.key == loc.key);
    EXPECT_EQ(back.extra[7], 2.5);
    EXPECT_EQ(back.Observers, loc.Observers);
    // Reading must use up exactly what was written; a byte left over would shift whatever follows
    // this record in a stream.
    EXPECT_TRUE(in.AtEnd());
}

}  // namespace
