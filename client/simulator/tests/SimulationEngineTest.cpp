/*
 * Checks the figures a simulated battle rests on (hit chance, attack, defence) and then whole
 * battles. The fixture gathers sides and relations, Load hands them to an engine built with a
 * fixed seed, each RunBattle fights one battle and adds it to the running sums, and Shown, Raw and
 * Sides give the figures back. Load has to come first, and calling it again clears the statistics.
 * Many set-ups are chosen so that chance plays no part: against a defence of 0 every shot kills,
 * and against four times the attack or more no shot does.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "client/simulator/SimulationEngine.h"
#include "client/simulator/tests/SimulatorTestSupport.h"
#include "client/turndata/GameFormulas.h"

TEST(HitChance, FollowsTheGameFormula) {
    // Values the game's own battle gives for the same attack and defence.
    struct Case {
        double attack, defence, chance;
    };
    // The values fit (1 + log4(attack / defence)) / 2. For 2 against 1 that is (1 + 0.5) / 2 =
    // 0.75, and for 8 against 1 it is (1 + 1.5) / 2 = 1.25, so the result is not capped at 1. A
    // defence of 0 would divide by zero and has its own answer, 1.0, even when the attack is 0
    // too.
    const Case cases[] = {
        {1, 1, 0.5}, {4, 1, 1.0}, {2, 1, 0.75}, {1, 2, 0.25}, {10, 0, 1.0}, {0, 0, 1.0}, {8, 1, 1.25},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(SimulatorHitChance(c.attack, c.defence), c.chance, 1e-9) << c.attack << " vs " << c.defence;
    // Four times the attack and above: the shot has no effect at all.
    for (double defence : {4.0, 4.5, 100.0}) EXPECT_LT(SimulatorHitChance(1, defence), 0) << defence;
    // Just inside the limit the chance is tiny (about 0.0009) but positive. At exactly 4 the
    // formula would give 0, yet the result there must be negative, so callers can tell "no effect"
    // by the sign alone.
    EXPECT_GT(SimulatorHitChance(1, 3.99), 0);
}

TEST(ShipFigures, AttackAndDefenceOfAGroup) {
    S_GROUPINSIMULATOR g;
    g.data = MakeGroup(
        {.ships = 1, .guns = 2, .weapons = 3, .shields = 4, .drive = 5, .weaponsTech = 2, .shieldsTech = 1.5f});
    // Weapons 3 x technology 2. The two guns do not enter the attack, which is a figure per shot;
    // they count only in the mass, where the weapons weigh (2 + 1) / 2 = 1.5 times their size.
    EXPECT_DOUBLE_EQ(SimulatorAttack(g), 6.0);
    // mass 5 + 1.5 x 3 + 4 = 13.5; defence 4 x 1.5 x (30 / 13.5)^(1/3)
    EXPECT_NEAR(SimulatorDefence(g), 6.0 * std::cbrt(30.0 / 13.5), 1e-4);
}

class EngineTest : public ::testing::Test {
protected:
    SimulatorSides sides;
    SimulatorRelations relations;
    int32_t counter = 0;

    // Uses emplace, so adding a number that is already present leaves the first side in place. A
    // test that builds several set-ups has to clear the sides in between.
    void Add(uint8_t number, std::initializer_list<GroupSpec> groups) {
        sides.emplace(number, MakeSide(number, groups, counter));
    }
};

// Side 0 has a defence of 10 x (30 / 12)^(1/3), about 13.6, but nobody shoots at it. Side 1 has a
// defence of 0, so all 20 battles must end the same way whatever the seed.
TEST_F(EngineTest, UnarmedSideNeverFiresButIsATarget) {
    Add(0, {{.ships = 3, .guns = 1, .weapons = 1, .shields = 10}});
    Add(1, {{.ships = 2}});  // no guns, no shields: every shot destroys a ship
    relations.push_back({0, 1, kRelationAll});
    CSimulationEngine engine(7, false);
    engine.Load(sides, relations);
    for (int i = 0; i < 20; ++i) engine.RunBattle();
    const S_SIMULATOR_STATISTICS& s = engine.Shown();
    EXPECT_EQ(s.battles, 20);
    EXPECT_EQ(s.undecided, 0);
    EXPECT_EQ(s.sides.at(0).wins, 20);
    // With no wins and nothing undecided, all 20 battles are left as losses.
    EXPECT_EQ(s.sides.at(1).Losses(20), 20);
    EXPECT_EQ(Alive(engine.Sides(), 0, 0), 3);
    EXPECT_EQ(Alive(engine.Sides(), 1, 0), 0);
    // Still 3 after 20 battles: the shown figures are averages per battle, not sums.
    EXPECT_EQ(s.sides.at(0).gunsAtStart, 3);
    EXPECT_EQ(s.sides.at(0).survivingGuns, 3);
    const S_SIMULATOR_GROUP_RESULT& winner = engine.Sides().at(0).groups[0].result;
    // For a group, win is the average number of ships that survive a battle, not a number of
    // battles won; alive and dead are percentages.
    EXPECT_EQ(winner.win, 3);
    EXPECT_NEAR(winner.alive, 100.0f, 1e-3);
    EXPECT_NEAR(winner.dead, 0.0f, 1e-3);
    const S_SIMULATOR_GROUP_RESULT& loser = engine.Sides().at(1).groups[0].result;
    EXPECT_EQ(loser.win, 0);
    EXPECT_NEAR(loser.dead, 100.0f, 1e-3);
    // Mass figures: 1 + 1 x 1 + 10 = 12 per ship of side 0.
    EXPECT_NEAR(s.sides.at(0).massAtStart, 36.0f, 1e-4);
    EXPECT_NEAR(s.sides.at(0).survivingMass, 36.0f, 1e-4);
}

// Each ship weighs 1 + 1 + 50 = 52, so its defence is 50 x (30 / 52)^(1/3), about 41.6. That is
// far above four times the attack of 1, and the engine has to notice that no shot can count
// instead of fighting on forever.
TEST_F(EngineTest, SidesThatCannotHurtEachOtherEndUndecidedAfterOneRound) {
    Add(0, {{.ships = 5, .guns = 1, .weapons = 1, .shields = 50}});
    Add(1, {{.ships = 5, .guns = 1, .weapons = 1, .shields = 50}});
    relations.push_back({0, 1, kRelationAll});
    CSimulationEngine engine(3, false);
    engine.Load(sides, relations);
    for (int i = 0; i < 5; ++i) engine.RunBattle();
    EXPECT_EQ(engine.Shown().undecided, 5);
    for (uint8_t side : {0, 1}) {
        EXPECT_EQ(engine.Shown().sides.at(side).undecided, 5);
        EXPECT_EQ(engine.Shown().sides.at(side).wins, 0);
        EXPECT_EQ(Alive(engine.Sides(), side, 0), 5);
    }
}

// Only side 0 may open fire here, and it has no guns. Side 1 could kill with every shot, since
// side 0 has a defence of 0, so four survivors prove that its guns stayed silent.
TEST_F(EngineTest, OneWayRelationOfAnUnarmedFromSideLetsNobodyFire) {
    Add(0, {{.ships = 4}});                           // unarmed
    Add(1, {{.ships = 4, .guns = 2, .weapons = 5}});  // armed, defence 0
    relations.push_back({0, 1, kRelationFromTo});
    CSimulationEngine engine(1, false);
    engine.Load(sides, relations);
    EXPECT_FALSE(engine.IsEngaged(1));
    engine.RunBattle();
    EXPECT_EQ(Alive(engine.Sides(), 0, 0), 4);
    EXPECT_EQ(Alive(engine.Sides(), 1, 0), 4);
}

TEST_F(EngineTest, OneWayRelationsFireTheWayTheySay) {
    struct Case {
        int32_t state;
        bool fromSideLoses, toSideLoses;
    };
    // Both sides armed and defenceless; one-way relations let the other side fire back only because it is armed.
    const Case cases[] = {{kRelationAll, true, true},
                          {kRelationFromTo, true, true},
                          {kRelationToFrom, true, true},
                          {kRelationNone, false, false}};
    for (const Case& c : cases) {
        // Without this, Add would keep the damaged or older sides of the previous case, because it
        // does not overwrite.
        sides.clear();
        relations.assign(1, S_SIMULATOR_RELATION(0, 1, c.state));
        Add(0, {{.ships = 50, .guns = 1, .weapons = 1}});
        Add(1, {{.ships = 50, .guns = 1, .weapons = 1}});
        CSimulationEngine engine(11, false);
        engine.Load(sides, relations);
        engine.RunBattle();
        // Compares "lost at least one ship" with the expectation, so the case table needs no exact
        // survivor counts, which depend on the seed.
        EXPECT_EQ(Alive(engine.Sides(), 0, 0) < 50, c.fromSideLoses) << c.state;
        EXPECT_EQ(Alive(engine.Sides(), 1, 0) < 50, c.toSideLoses) << c.state;
    }
    // A one-way relation towards an unarmed side: the unarmed side is hit, never fires.
    sides.clear();
    // Here the armed side 1 is the one allowed to fire. Side 0 cannot shoot back, so side 1 keeps
    // both ships and the battle goes on until all six targets are gone.
    relations.assign(1, S_SIMULATOR_RELATION(0, 1, kRelationToFrom));
    Add(0, {{.ships = 6}});
    Add(1, {{.ships = 2, .guns = 1, .weapons = 1, .shields = 30}});
    CSimulationEngine engine(5, false);
    engine.Load(sides, relations);
    engine.RunBattle();
    EXPECT_EQ(Alive(engine.Sides(), 0, 0), 0);
    EXPECT_EQ(Alive(engine.Sides(), 1, 0), 2);
}

TEST_F(EngineTest, RocketKillsTakeEffectOnlyAtALaterRoundStart) {
    // Everything is defenceless, so every shot kills and the outcome is fixed.
    Add(0, {{.ships = 10, .guns = 1, .weapons = 1, .type = u"_Rocket"}});
    // Five ships with one gun each fire 5 shots a round, so the two rounds they are sure to get
    // give 10 shots, just enough for the 10 rockets.
    Add(1, {{.ships = 5, .guns = 1, .weapons = 1}});
    relations.push_back({0, 1, kRelationAll});
    CSimulationEngine rockets(9, true);
    rockets.Load(sides, relations);
    for (int i = 0; i < 10; ++i) rockets.RunBattle();
    // The rocket salvo cannot stop side 1 from firing all its ships in the first two rounds.
    EXPECT_EQ(Alive(rockets.Sides(), 0, 0), 0);
    EXPECT_EQ(Alive(rockets.Sides(), 1, 0), 0);
    // When both sides are wiped out, the battle counts as lost for each of them, not as undecided.
    EXPECT_EQ(rockets.Shown().sides.at(0).Losses(10), 10);
    EXPECT_EQ(rockets.Shown().sides.at(1).Losses(10), 10);

    // Without the setting the same group fires as ordinary ships and one side always survives.
    CSimulationEngine plain(9, false);
    plain.Load(sides, relations);
    for (int i = 0; i < 10; ++i) {
        plain.RunBattle();
        // Ordinary kills take effect at once, so whoever fires the last shot is still alive and
        // the sum cannot reach 0.
        EXPECT_GT(Alive(plain.Sides(), 0, 0) + Alive(plain.Sides(), 1, 0), 0);
    }
}

TEST_F(EngineTest, DisabledGroupsNeitherFightNorCountAsLost) {
    Add(0, {{.ships = 3, .guns = 1, .weapons = 1, .shields = 10}});
    Add(1, {{.ships = 2}, {.ships = 7, .guns = 3, .weapons = 9}});
    // Has to be set before Load, which passes the groups to the engine. If this group did fight,
    // its 21 guns with attack 9 would hit side 0 (defence about 13.6) with a chance of about 0.35,
    // and the three survivors below would be unlikely.
    sides.at(1).groups[1].enabled = false;
    relations.push_back({0, 1, kRelationAll});
    CSimulationEngine engine(2, false);
    engine.Load(sides, relations);
    for (int i = 0; i < 4; ++i) engine.RunBattle();
    EXPECT_EQ(Alive(engine.Sides(), 0, 0), 3);
    const S_SIMULATOR_GROUP_RESULT& disabled = engine.Sides().at(1).groups[1].result;
    EXPECT_EQ(disabled.win, 0);
    EXPECT_EQ(disabled.dead, 0.0f);
    EXPECT_EQ(engine.Shown().sides.at(1).gunsAtStart, 0);
    EXPECT_EQ(engine.Shown().sides.at(0).wins, 4);
}

TEST_F(EngineTest, MissingSideOfARelationIsAddedEmpty) {
    Add(0, {{.ships = 2, .guns = 1, .weapons = 1}});
    // Side 3 is named only by the relation. The engine must create it, or looking it up during the
    // battle and in the statistics would fail.
    relations.push_back({0, 3, kRelationAll});
    CSimulationEngine engine(4, false);
    engine.Load(sides, relations);
    engine.RunBattle();
    ASSERT_TRUE(engine.Sides().count(3));
    EXPECT_TRUE(engine.Sides().at(3).groups.empty());
    const S_SIMULATOR_SIDE_FIGURES& empty = engine.Shown().sides.at(3);
    // None of the three counts can be negative, so a sum of 0 means that each one is 0. The empty
    // side thus takes the battle as a loss, and side 0 wins without a target.
    EXPECT_EQ(empty.wins + empty.undecided + empty.gunsAtStart, 0);
    EXPECT_EQ(engine.Shown().sides.at(0).wins, 1);
}

TEST_F(EngineTest, SameSeedSameOutcomeAndLoadClearsStatistics) {
    Add(0, {{.ships = 40, .guns = 2, .weapons = 2, .shields = 2}, {.ships = 10, .guns = 1, .weapons = 4}});
    Add(1, {{.ships = 30, .guns = 3, .weapons = 2, .shields = 3}});
    relations.push_back({0, 1, kRelationAll});
    CSimulationEngine a(1234, false), b(1234, false);
    a.Load(sides, relations);
    b.Load(sides, relations);
    for (int i = 0; i < 50; ++i) {
        a.RunBattle();
        b.RunBattle();
    }
    for (uint8_t side : {0, 1}) {
        EXPECT_EQ(a.Shown().sides.at(side).wins, b.Shown().sides.at(side).wins);
        // The raw figures are sums over all battles, so a difference in a single battle shows here
        // even where an average might hide it.
        EXPECT_EQ(a.Raw().sides.at(side).survivingGuns, b.Raw().sides.at(side).survivingGuns);
    }
    const auto& f0 = a.Shown().sides.at(0);
    const auto& f1 = a.Shown().sides.at(1);
    EXPECT_EQ(f0.wins + f1.wins + a.Shown().undecided, 50);  // two sides: one winner or none per battle
    // Loading the same set-up again must drop the statistics and the group totals, otherwise
    // figures of different set-ups would mix.
    a.Load(sides, relations);
    EXPECT_EQ(a.Shown().battles, 0);
    EXPECT_TRUE(a.Shown().sides.empty());
    EXPECT_EQ(a.Sides().at(0).totals[0].win, 0);
}

TEST_F(EngineTest, AStopRequestEndsAHugeBattleAtOnce) {
    // Both sides almost out of each other's reach: the battle would run for a very long time.
    Add(0, {{.ships = 100000, .guns = 1, .weapons = 1, .shields = 2}});
    // The defence is 2 x (30 / 4)^(1/3), about 3.91, just below the limit of 4, so only about 0.8%
    // of the shots hit.
    Add(1, {{.ships = 100000, .guns = 1, .weapons = 1, .shields = 2}});
    relations.push_back({0, 1, kRelationAll});
    CSimulationEngine engine(8, false);
    engine.Load(sides, relations);
    std::atomic<int> asked{0};
    EXPECT_FALSE(engine.RunBattle([&] { return ++asked > 1000; }));
    // The first 1000 answers are false and the next one is true. Exactly 1001 calls mean that the
    // engine does not ask again once it is told to stop.
    EXPECT_EQ(asked.load(), 1001);
    // RunBattle returns false for the interrupted battle, yet the battle is counted.
    EXPECT_EQ(engine.Shown().battles, 1);
}

// Puts the sums of a run of many battles in place, as if they had been fought.
struct SimulationEngineProbe {
    // Call it after Load and before RunBattle: Load clears the statistics, and the loop below
    // indexes one sums entry per group, which must already exist. All earlier battles are entered
    // as undecided with every ship alive, as this set-up would really have ended.
    static void Continue(CSimulationEngine& engine, int32_t battles) {
        engine.m_raw.battles = engine.m_shown.battles = battles;
        engine.m_raw.undecided = engine.m_shown.undecided = battles;
        for (auto& [number, side] : engine.m_sides) {
            S_SIMULATOR_SIDE_FIGURES& f = engine.m_raw.sides[number];
            f.undecided = battles;
            std::vector<S_SIMULATOR_GROUP_SUMS>& sums = engine.m_groupSums[number];
            for (size_t i = 0; i < side.groups.size(); ++i) {
                const S_GROUPINSIMULATOR& g = side.groups[i];
                const double mass = std::round(CalcShipMass(g.data.shipType, g.data.group) * 100) * 0.01;
                // The cast comes first so that the whole product is computed in 64 bits:
                // 2,000,000,000 x 66 = 132,000,000,000 is far beyond a 32-bit integer.
                f.survivingGuns += int64_t(battles) * g.Ships() * g.data.shipType.armament;
                f.survivingMass += double(battles) * g.Ships() * mass;
                sums[i].win += int64_t(battles) * g.Ships();
                sums[i].alive += double(battles) * g.Ships() * mass;
            }
        }
    }
};

TEST_F(EngineTest, TensOfMillionsOfBattlesKeepTheAveragesOfEveryBattle) {
    // One ship out of reach of 66 armed ships of mass 3: nobody is ever hurt.
    Add(0, {{.ships = 1, .shields = 1000}});
    Add(1, {{.ships = 66, .guns = 1, .weapons = 1, .shields = 1}});
    relations.push_back({0, 1, kRelationAll});
    // The counts cross different number limits. 18 million is above 2^24, where a float no longer
    // holds every whole number; 39 million x 66 = 2,574,000,000 ships is above 2^31; and 2
    // billion, plus the one battle fought here, still fits the 32-bit battle counter.
    for (int32_t battles : {18'000'000, 39'000'000, 2'000'000'000}) {
        CSimulationEngine engine(5, false);
        engine.Load(sides, relations);
        SimulationEngineProbe::Continue(engine, battles);
        engine.RunBattle();
        const S_SIMULATOR_SIDE_FIGURES& f = engine.Shown().sides.at(1);
        EXPECT_EQ(engine.Shown().battles, battles + 1);
        // The probe does not fill in the figures at the start, so this holds only if they are not
        // divided by the number of battles as a sum would be.
        EXPECT_EQ(f.gunsAtStart, 66) << battles;
        EXPECT_EQ(f.survivingGuns, 66) << battles;
        EXPECT_DOUBLE_EQ(f.massAtStart, 198.0) << battles;
        EXPECT_NEAR(f.survivingMass, 198.0, 1e-6) << battles;
        const S_SIMULATOR_GROUP_RESULT& r = engine.Sides().at(1).groups[0].result;
        EXPECT_EQ(r.win, 66) << battles;
        EXPECT_FLOAT_EQ(r.alive, 100.0f) << battles;
        EXPECT_FLOAT_EQ(r.dead, 0.0f) << battles;
        // The stored totals keep their form: a whole count that cannot wrap below zero.
        EXPECT_GT(engine.Sides().at(1).totals[0].win, 0) << battles;
    }
}
