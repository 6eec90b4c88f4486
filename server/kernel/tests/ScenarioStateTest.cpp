/*
 * Checks how scenario entries (conditions, counters, actions and messages) become active, resolve
 * planet names, act on a game and survive storage. The first tests build a lone entry or a small
 * game by hand. Those on CounterTest share one four-race setup, where ship mass at planet 0
 * decides who is winner or loser. There a test changes the fixture's game, runs an entry against
 * it and reads the effect back from races and planets. The last test writes the four entry types
 * through GameDbWriter at several format versions and reads them back in the same order.
 */
#include <gtest/gtest.h>

#include "KernelFixture.h"

using namespace kerneltest;

namespace {

// Rows give the turn ranges, the suspended, even and odd flags, and the turns expected to be
// active. Suspension beats everything else, ranges beat the parity flags, and with no range both
// flags off means the same as both on: active on every turn. Ranges include both ends, so {2, 3}
// and {7, 8} yield turns 2, 3, 7 and 8.
TEST(ScenarioEntryTest, ActivityWindows) {
    struct Case {
        std::vector<std::pair<int32_t, int32_t>> ranges;
        uint8_t suspended, even, odd;
        std::vector<int> activeTurns;  // checked over turns 0..9
    } cases[] = {
        {{}, 0, 0, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {{}, 0, 1, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {{}, 0, 1, 0, {0, 2, 4, 6, 8}},
        {{}, 0, 0, 1, {1, 3, 5, 7, 9}},
        {{{5, 5}}, 0, 0, 0, {5}},
        {{{2, 3}, {7, 8}}, 0, 1, 0, {2, 3, 7, 8}},  // ranges win over the even flag
        {{{0, 9}}, 1, 0, 0, {}},
        {{}, 1, 1, 1, {}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        ScenarioCounter e;
        e.Ranges = cases[i].ranges;
        e.Suspended = cases[i].suspended;
        e.EvenTurns = cases[i].even;
        e.OddTurns = cases[i].odd;
        std::vector<int> active;
        // Turn 0 is included because it counts as even and can be the start of a range, as in {0,
        // 9}.
        for (int t = 0; t < 10; ++t)
            if (e.IsActiveAt(t)) active.push_back(t);
        EXPECT_EQ(active, cases[i].activeTurns) << "case " << i;
    }
}

// Each test method answers for its own kinds and is false for the others, so callers may ask any
// of them without looking at Kind first. With Value 5 and an observed 6, kinds 3 and 5 hold as
// upper limits that were passed, while kinds 2 and 4 are lower limits and stay false.
TEST(ScenarioConditionTest, TestsByKind) {
    ScenarioCondition c;
    c.Value = 5;
    struct Case {
        uint8_t kind;
        bool t1, t23, t45, k67;
    } cases[] = {{1, true, false, false, false},  {2, false, false, false, false}, {3, false, true, false, false},
                 {4, false, false, false, false}, {5, false, false, true, false},  {6, false, false, false, true},
                 {7, false, false, false, true},  {8, false, false, false, false}};
    for (const auto& k : cases) {
        c.Kind = k.kind;
        EXPECT_EQ(c.TestKind1(1, 6), k.t1) << int(k.kind);
        EXPECT_EQ(c.TestKinds2And3(1, 6), k.t23) << int(k.kind);
        EXPECT_EQ(c.TestKinds4And5(1, 6), k.t45) << int(k.kind);
        EXPECT_EQ(c.IsKind6Or7(1), k.k67) << int(k.kind);
    }
    c.Kind = 2;
    EXPECT_TRUE(c.TestKinds2And3(1, 4));  // lower bound 5 above 4
    c.Kind = 4;
    EXPECT_TRUE(c.TestKinds4And5(1, 4));
    // The same call was true just above, so the false result here comes from the suspension alone.
    c.Suspended = 1;
    EXPECT_FALSE(c.TestKinds4And5(1, 4));
}

// Resolve turns the planet name from the scenario text into what the game uses later. For most
// kinds that is a planet number, but a special vote keeps the text in Name and leaves Planet at
// -1, because it is matched by name.
TEST(ScenarioConditionTest, ResolutionAndMatching) {
    Game game;
    AddPlanet(game, "Terra", 0, 0);
    AddPlanet(game, "Mars", 1, 1);
    ScenarioCondition vote;
    vote.Kind = SpecialVote;
    vote.PlanetName = "Mars";
    vote.Resolve(game);
    EXPECT_EQ(vote.Name, "Mars");
    EXPECT_EQ(vote.Planet, -1);
    EXPECT_TRUE(vote.PlanetName.empty());
    // Name matching ignores case, so "MARS" finds the stored "Mars".
    EXPECT_TRUE(vote.MatchesName(3, "MARS"));
    EXPECT_FALSE(vote.MatchesName(3, "Terra"));

    ScenarioCondition move;
    move.Kind = DisableMovement;
    move.PlanetName = "Mars";
    move.Resolve(game);
    EXPECT_EQ(move.Planet, 1);
    EXPECT_TRUE(move.MatchesKind8(0, 1));
    EXPECT_FALSE(move.MatchesKind8(0, 0));
    // The planet fits here, yet the answer is false: a matcher looks at the kind as well as the
    // place, so a movement ban must not count as another ban on the same planet.
    EXPECT_FALSE(move.MatchesKind6(0, 1));
    EXPECT_FALSE(move.MatchesName(0, "Mars"));

    ScenarioCondition unknown;
    unknown.Kind = DisallowToSend;
    unknown.PlanetName = "Pluto";
    unknown.Resolve(game);
    // A name that fits no planet is no error; the number simply stays at -1, which later code has
    // to treat as no planet.
    EXPECT_EQ(unknown.Planet, -1);

    ScenarioMessage m;
    m.PlanetName1 = "Terra";
    // The two names resolve independently: the failed second lookup does not disturb the first,
    // and both texts are emptied even though one of them found nothing.
    m.PlanetName2 = "Nowhere";
    m.Resolve(game);
    EXPECT_EQ(m.Planet1, 0);
    EXPECT_EQ(m.Planet2, -1);
    EXPECT_TRUE(m.PlanetName1.empty() && m.PlanetName2.empty());
}

// Winner decisions depend on Kind, SubKind and Operation together: with kind 1 and operation 8,
// sub-kinds 5 and 6 fall in class A, 11 and 15 in class B, while kind 2 with the same operation
// decides nothing. Permissions work by exclusion: of these rows only three refuse anything, and
// each refuses exactly one of A, B and C.
TEST(ScenarioActionTest, ClassesAndPermissions) {
    struct Case {
        uint8_t kind, sub, op;
        bool a, b, allowA, allowB, allowC;
    } cases[] = {
        {1, 5, 8, true, false, true, true, true},    {1, 6, 8, true, false, true, true, true},
        {1, 11, 8, false, true, true, true, true},   {1, 15, 8, false, true, true, true, true},
        {2, 5, 8, false, false, true, true, true},   {4, 8, 10, false, false, false, true, true},
        {4, 10, 9, false, false, true, false, true}, {4, 9, 2, false, false, true, true, false},
        {4, 8, 2, false, false, true, true, true},
    };
    for (const auto& c : cases) {
        ScenarioAction a;
        a.Kind = c.kind;
        a.SubKind = c.sub;
        a.Operation = c.op;
        EXPECT_EQ(a.DecidesWinnerA(), c.a);
        EXPECT_EQ(a.DecidesWinnerB(), c.b);
        EXPECT_EQ(a.AllowsA(1), c.allowA);
        EXPECT_EQ(a.AllowsB(1), c.allowB);
        EXPECT_EQ(a.AllowsC(1), c.allowC);
        a.Suspended = 1;  // an inactive action forbids nothing
        EXPECT_TRUE(a.AllowsA(1) && a.AllowsB(1) && a.AllowsC(1));
    }
}

// Without deciding actions the shares keep their defaults of 0.67 and 0.75. With deciding actions
// present both rise to 1.0 and FinishByScenario is set, so the scenario ends the game.
TEST(ScenarioActionTest, DecidingActionsSetTheGameShares) {
    Game plain;
    plain.ResolveScenarioState();
    EXPECT_EQ(plain.ElectionShare1, 0.67);
    EXPECT_EQ(plain.ElectionShare2, 0.75);
    EXPECT_FALSE(plain.FinishByScenario);

    Game decided;
    ScenarioAction a;
    a.Kind = 1;
    a.SubKind = 6;
    a.Operation = 8;
    decided.Actions.push_back(a);
    // The list holds its own copy of the first action, so the object can be changed and reused for
    // the second list without altering it.
    a.SubKind = 12;
    decided.PreActions.push_back(a);
    decided.ResolveScenarioState();
    EXPECT_EQ(decided.ElectionShare1, 1.0);
    EXPECT_EQ(decided.ElectionShare2, 1.0);
    EXPECT_TRUE(decided.FinishByScenario);
}

class CounterTest : public ::testing::Test {
protected:
    // Races A (mass 10), B (mass 30), C (mass 30) and D (no ships) at planet 0.
    void SetUp() override {
        // Planets and races are addressed by their position, so the order of these calls fixes the
        // numbers used throughout the tests: Arena is 0, Elsewhere is 1, and races A to D are 0 to
        // 3.
        AddPlanet(game, "Arena", 0, 0);
        AddPlanet(game, "Elsewhere", 10, 0);
        for (const char* n : {"A", "B", "C", "D"}) {
            Race& r = AddRace(game, n);
            AddShipType(r, "Hull", 10, 0, 0, 0, 0);  // mass 10 each
        }
        AddGroupAt(game.Races[0], 0, 1, 0);
        AddGroupAt(game.Races[1], 0, 3, 0);
        AddGroupAt(game.Races[2], 0, 3, 0);
        // D has the largest fleet, five ships, but at planet 1. It would win any ranking that
        // forgot to look at the location.
        AddGroupAt(game.Races[3], 0, 5, 1);
        // The turn decides whether ranged entries are active and is the value recorded when a race
        // is put out.
        game.Turn = 4;
    }
    // Adds the win and punish scores, so a row can state one number per race whichever of the two
    // fields a counter used. Both fields must be cleared between runs.
    std::vector<double> Scores() const {
        std::vector<double> s;
        for (const Race& r : game.Races) s.push_back(r.winScore + r.punishScore);
        return s;
    }
    Game game;
};

// The ranking runs from the smallest mass to the largest and leaves out D, which has no ships
// here. Equal masses keep race order, so the last entry, the winner, is the later of two equally
// strong races.
TEST_F(CounterTest, RankingByMass) {
    auto ranking = RankByMassAtPlanet(game, 0);
    ASSERT_EQ(ranking.size(), 3u);
    EXPECT_EQ(ranking[0], (std::pair<int32_t, double>(0, 10)));
    EXPECT_EQ(ranking[1].first, 1);  // equal masses in race order
    EXPECT_EQ(ranking[2].first, 2);
}

TEST_F(CounterTest, ARaceBeatenAtThePlanetRanksFirstWithNothing) {
    // The list is indexed by race, and a non-empty entry marks a race that fought at this planet.
    // It needs one slot for each of the four races before single slots are filled.
    game.Planets[0].battleShipTypes.assign(4, {});
    game.Planets[0].battleShipTypes[3] = {0};  // D fought at the arena and has nothing left there
    game.Planets[0].battleShipTypes[2] = {0};  // C fought too and still has its ships
    auto ranking = RankByMassAtPlanet(game, 0);
    // C is both a fighter and still present, and must appear once, not twice. The order is D with
    // 0, A with 10, then B and C with 30 each.
    ASSERT_EQ(ranking.size(), 4u);
    EXPECT_EQ(ranking[0], (std::pair<int32_t, double>(3, 0)));
    EXPECT_EQ(ranking[1], (std::pair<int32_t, double>(0, 10)));
    EXPECT_EQ(ranking[3].first, 2);
}

TEST_F(CounterTest, CatchLoosersTakesThePlanetsOfARaceBeatenThere) {
    game.Planets[0].battleShipTypes.assign(4, {});
    game.Planets[0].battleShipTypes[3] = {0};  // D lost everything at the arena
    game.Planets[1].owner = 3;
    // Ownership is kept twice, in the planet's owner field and in the race's set, so a test that
    // hands out a planet by hand has to set both.
    game.Races[3].ownedPlanets.insert(1);
    game.Races[3].groups.clear();
    ScenarioAction a;
    a.Kind = 3;
    a.Operation = 3;  // catch_loosers_planets
    a.Target = 0;
    a.Run(game);
    EXPECT_EQ(game.Planets[1].owner, 2) << "the strongest at the arena takes it";
}

// Each row runs one counter on the same fleets. Mass scoring multiplies: 0.5 times masses 10, 30
// and 30 gives 5, 15 and 15. The other sub-kinds give the plain value to the races they select. D
// scores nothing in any row, not even as a loser, because it has no ships at the planet.
TEST_F(CounterTest, ScoresByCounterType) {
    struct Case {
        uint8_t kind;
        uint8_t subKind;
        double value;
        int planet;
        std::vector<double> scores;
    } cases[] = {
        {3, 1, 0.5, 0, {5, 15, 15, 0}},  // mass_on_planet
        {3, 4, 2, 0, {2, 2, 2, 0}},      // for_survived_on_planet
        {3, 5, 7, 0, {0, 0, 7, 0}},      // winner by mass: of equal largest, the later race
        {3, 2, 7, 0, {0, 0, 7, 0}},      // winner
        {3, 3, -1, 0, {-1, -1, 0, 0}},   // the losers: all but the winner
        {3, 6, -4, 0, {-4, 0, 0, 0}},    // the smallest mass
        {3, 1, 1, -1, {0, 0, 0, 0}},     // unresolved planet
        {1, 1, 1, 0, {0, 0, 0, 0}},      // game counters give no score
        {3, 1, 1, 7, {0, 0, 0, 0}},      // a planet number that is no planet
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Both fields are cleared first, so that a row is judged on its own scores and not on
        // those of the row before.
        for (Race& r : game.Races) r.winScore = r.punishScore = 0;
        ScenarioCounter c;
        c.Kind = cases[i].kind;
        c.SubKind = cases[i].subKind;
        c.Value = cases[i].value;
        c.Planet = cases[i].planet;
        c.RunCounter(game);
        EXPECT_EQ(Scores(), cases[i].scores) << "case " << i;
    }
    ScenarioCounter stopped;
    stopped.Kind = 3;
    stopped.SubKind = 4;
    stopped.Value = 1;
    stopped.Planet = 0;
    for (Race& r : game.Races) r.winScore = r.punishScore = 0;
    // With the second argument true the counter gives nothing, although sub-kind 4 with value 1
    // would otherwise give A, B and C one point each.
    stopped.RunCounter(game, true);
    EXPECT_EQ(Scores(), (std::vector<double>{0, 0, 0, 0}));

    ScenarioCounter inactive;
    inactive.Kind = 3;
    inactive.SubKind = 4;
    inactive.Planet = 0;
    inactive.Ranges = {{1, 3}};
    for (Race& r : game.Races) r.winScore = r.punishScore = 0;
    inactive.RunCounter(game);
    EXPECT_EQ(Scores(), (std::vector<double>{0, 0, 0, 0}));
}

TEST_F(CounterTest, CatchLosersPlanetsAndWipeOut) {
    // The new planets get numbers 2 and 3, after the two from the fixture. The size of 50 set here
    // is also the population expected once the planet has changed hands.
    AddPlanet(game, "A-home", 20, 0, 0).size = 50;
    AddPlanet(game, "B-home", 30, 0, 1);
    ScenarioAction catchAll;
    catchAll.Operation = 3;
    catchAll.Target = 0;
    EXPECT_TRUE(catchAll.Run(game));
    // C is strongest (the later of the equal largest): it takes A's and B's planets.
    EXPECT_EQ(game.Planets[2].owner, 2);
    EXPECT_EQ(game.Planets[3].owner, 2);
    EXPECT_EQ(game.Planets[2].population, 50);
    // The capture has to update the old owner's set as well as the new one's, or the planet would
    // be listed under two races.
    EXPECT_TRUE(game.Races[0].ownedPlanets.empty());
    EXPECT_EQ(game.Races[2].ownedPlanets, (std::set<int32_t>{2, 3}));

    ScenarioAction wipe;
    wipe.Operation = 4;
    wipe.Target = 0;
    EXPECT_TRUE(wipe.Run(game));
    // Everyone with ships at the target goes out, including C, which has just won. The emptied
    // groups stay in the list with 0 ships, so group positions remain valid. D survives since its
    // fleet is elsewhere.
    for (int r : {0, 1, 2}) {
        EXPECT_TRUE(game.Races[r].isOut);
        EXPECT_EQ(game.Races[r].quitTurn, 4);
        EXPECT_EQ(game.Races[r].groups[0].ships, 0);
    }
    EXPECT_FALSE(game.Races[3].isOut);
    EXPECT_EQ(game.Planets[2].owner, 2);  // planets keep their owner field

    ScenarioAction flagged;
    flagged.Operation = 6;
    flagged.Flag = 1;
    game.Planets[0].colonists = 3;
    // Run reports whether it acted. With Flag set, operation 6 does nothing and returns false;
    // with Flag 0 it clears the colonists and returns true.
    EXPECT_FALSE(flagged.Run(game));
    EXPECT_EQ(game.Planets[0].colonists, 3);
    flagged.Flag = 0;
    EXPECT_TRUE(flagged.Run(game));
    EXPECT_EQ(game.Planets[0].colonists, 0);
}

// Sub-kind 16 selects races whose role equals Text, and sub-kind 17 selects races without planets.
// The planet sets are therefore arranged so that A owns one and B none. The karma step comes first
// because it needs B to be a knight still.
TEST_F(CounterTest, RoleActions) {
    game.Races[1].roleMode = "knight";
    game.Races[1].karma = 3;
    game.Races[1].ownedPlanets.clear();
    game.Races[0].ownedPlanets = {0};
    ScenarioAction karma;
    karma.Operation = 12;
    karma.SubKind = 16;
    karma.Text = "knight";
    EXPECT_TRUE(karma.Run(game));
    EXPECT_EQ(game.Races[1].karma, 2);
    EXPECT_EQ(game.Races[0].karma, 0);
    // Sub-kind 1 is no way of selecting races by role, so nothing is changed and Run returns
    // false.
    karma.SubKind = 1;
    EXPECT_FALSE(karma.Run(game));

    ScenarioAction role;
    role.Operation = 15;
    role.SubKind = 17;
    role.Text = "nomad";
    EXPECT_TRUE(role.Run(game));
    EXPECT_EQ(game.Races[0].roleMode, "");
    EXPECT_EQ(game.Races[1].roleMode, "nomad");
    ScenarioAction other;
    other.Operation = 7;
    EXPECT_FALSE(other.Run(game));
}

TEST(ScenarioRecordTest, EntriesRoundTripAtEachLayout) {
    ScenarioCondition c;
    c.Ranges = {{1, 5}};
    c.EvenTurns = 1;
    c.Comment = "note";
    c.Kind = 9;
    c.Value = 2.5;
    c.Planet = 3;
    c.Name = "Mars";
    ScenarioCounter n;
    n.Kind = 3;
    n.SubKind = 5;
    n.Value = 0.25;
    n.Planet = 2;
    ScenarioAction a;
    a.Kind = 1;
    a.SubKind = 16;
    a.Operation = 11;
    a.Target = 4;
    a.Set1 = {1, 2};
    a.Set2 = {3};
    a.Factor = 1.5;
    a.Values = {7, 8};
    a.Flag = 1;
    a.Text = "knight";
    a.Amount = 9;
    a.WideText = u"memory only";
    ScenarioMessage m;
    m.Kind = 2;
    m.SubKind = 1;
    m.Text = "hello";
    m.Target = 1;
    m.Planet1 = 2;
    m.Planet2 = 3;
    // The versions lie on both sides of the points where fields were added. At 24, for example,
    // Set1 comes back but Values, stored from 26 on, is empty. A field the layout lacks must
    // return to its default and must not shift the fields after it.
    for (int version : {23, 24, 26, 27, 29, 31}) {
        Game game;
        game.FormatVersion = version;
        GameDbWriter out;
        c.Write(out, game);
        n.Write(out, game);
        a.Write(out, game);
        m.Write(out, game);
        GameDbReader in(out.Bytes());
        ScenarioCondition c2;
        ScenarioCounter n2;
        ScenarioAction a2;
        ScenarioMessage m2;
        // The entries carry no type mark that this test relies on, so they are read in the order
        // they were written, with the same game supplying the version.
        c2.Read(in, game);
        n2.Read(in, game);
        a2.Read(in, game);
        m2.Read(in, game);
        // A reader that consumed too few bytes could still give correct fields in the last entry;
        // only the end check shows it.
        EXPECT_TRUE(in.AtEnd()) << version;
        EXPECT_EQ(c2.Ranges, c.Ranges);
        EXPECT_EQ(c2.EvenTurns, version >= 27 ? 1 : 0);
        EXPECT_EQ(c2.Comment, "note");
        // The default is -1, not 0, since 0 would name a real planet.
        EXPECT_EQ(c2.Planet, version >= 29 ? 3 : -1);
        EXPECT_EQ(c2.Name, version >= 31 ? "Mars" : "");
        EXPECT_EQ(n2.Kind, 3);
        EXPECT_EQ(n2.SubKind, 5);
        EXPECT_EQ(n2.Planet, 2);
        EXPECT_EQ(a2.Target, 4);
        EXPECT_EQ(a2.Set1, version >= 24 ? a.Set1 : std::set<int32_t>{});
        EXPECT_EQ(a2.Values, version >= 26 ? a.Values : std::vector<int32_t>{});
        EXPECT_EQ(a2.Text, version >= 31 ? "knight" : "");
        EXPECT_TRUE(a2.WideText.empty());
        EXPECT_EQ(m2.Text, "hello");
        EXPECT_EQ(m2.Planet2, 3);
    }
    // The counter stores its bytes as SubKind, then Kind.
    Game game;
    GameDbWriter out;
    n.Write(out, game);
    const auto& b = out.Bytes();
    // The round trip above cannot notice two bytes swapped in both Write and Read, so the order is
    // checked on the raw bytes: offset 7 holds the 5 and offset 8 the 3.
    EXPECT_EQ(b[1 + 4 + 2], 5);
    EXPECT_EQ(b[1 + 4 + 2 + 1], 3);
}

}  // namespace
