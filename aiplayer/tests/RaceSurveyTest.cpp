/*
 * Checks the helpers that sum up the state of the game for the order generators: the best
 * technology levels and the leading race, technology factors, fleet balance, bombing losses, and
 * the tests on single planet entries. The inputs are hand-built fakes or plain structs, with
 * values placed at the edges of the rules.
 */
#include <gtest/gtest.h>

#include "aiplayer/RaceSurvey.h"
#include "aiplayer/tests/FakeTurnData.h"

using namespace TELD;

TEST(RaceSurvey, LevelsNeverFallBelowOneAndTheLastRaceCounts) {
    fake::World w;
    auto a = w.NewRace(QStringLiteral("A")), b = w.NewRace(QStringLiteral("B"));
    a->drives = a->weapons = a->shields = a->cargo = 0.5f;
    b->drives = b->weapons = b->shields = b->cargo = 0.5f;
    // Only the last race rises above the floor of 1, so a loop that stopped early would miss it.
    b->cargo = 3;
    const RaceSurvey s = SurveyRaces(std::make_shared<IRaceCollection>(std::vector<std::shared_ptr<IRace>>{a, b}));
    EXPECT_FLOAT_EQ(s.maxTech.drives, 1);
    EXPECT_FLOAT_EQ(s.maxTech.cargo, 3);
    // No race is flagged here, so there is no leader.
    EXPECT_EQ(s.leader, nullptr);
}

TEST(RaceSurvey, TheLeaderIsTheLaterOfEqualFlaggedRaces) {
    fake::World w;
    auto a = w.NewRace(QStringLiteral("A")), b = w.NewRace(QStringLiteral("B")), c = w.NewRace(QStringLiteral("C"));
    for (auto& r : {a, b}) {
        // A nonzero value is the flag that admits a race to the comparison. With equal strength
        // and weight, b replaces a because it comes later.
        r->excluded = 1;
        r->strength = 4;
        r->weight = 4;
    }
    c->strength = 100;  // not flagged
    const RaceSurvey s = SurveyRaces(std::make_shared<IRaceCollection>(std::vector<std::shared_ptr<IRace>>{a, b, c}));
    EXPECT_EQ(s.leader, b);
}

TEST(RaceSurvey, TechFactorsAreSquaredRatiosOfAtLeastOne) {
    // For drives (4 / 2) squared is 4. For shields 1 / 2 would give 0.25, which is raised to 1.
    const TechLevels f = TechFactors({4, 2, 1, 1}, {2, 2, 2, 1});
    EXPECT_FLOAT_EQ(f.drives, 4);
    EXPECT_FLOAT_EQ(f.weapons, 1);
    EXPECT_FLOAT_EQ(f.shields, 1);
    EXPECT_FLOAT_EQ(f.cargo, 1);
}

TEST(RaceSurvey, ABalancedFleetHasEnoughOfEachClassAndOfDrones) {
    struct Case {
        float c2, c5;
        bool balanced;
    };
    // With class 2 at 60, a class 5 mass of 180 is still too little and 181 is enough. At 59.9
    // even 1000 in class 5 does not help, nor does the 1000 in class 7.
    for (const Case c : {Case{60, 180, false}, Case{60, 181, true}, Case{59.9f, 1000, false}}) {
        ForceCensus census;
        census.classMass = {50, 49, c.c2, 99, 0, c.c5, 0, 1000};
        EXPECT_EQ(ForcesBalanced(census), c.balanced) << c.c2 << " " << c.c5;
    }
}

TEST(RaceSurvey, BombingsOfOnePlanetSumAndKeepOnePlanet) {
    fake::World w;
    auto p = w.NewPlanet(3);
    auto b1 = std::make_shared<fake::Bombing>(), b2 = std::make_shared<fake::Bombing>();
    b1->planet = b2->planet = p;
    b1->amount = 5;
    b2->amount = 7;
    const BombingLosses l =
        CountBombingLosses(std::make_shared<IBombingList>(std::vector<std::shared_ptr<IBombing>>{b1, b2}));
    EXPECT_FLOAT_EQ(l.total, 12);
    // The amounts add up to 12, but the planet hit twice is counted once.
    EXPECT_EQ(l.planets.size(), 1u);
    b2->planet = nullptr;
    EXPECT_THROW(CountBombingLosses(std::make_shared<IBombingList>(std::vector<std::shared_ptr<IBombing>>{b1, b2})),
                 CComError);
}

TEST(RaceSurvey, EntryTests) {
    fake::World w;
    auto vacant = w.NewPlanet(1);
    vacant->vacant = true;
    PlanetEntry e;
    e.planet = vacant;
    e.range = 5;
    e.size = 10;
    EXPECT_TRUE(IsUnvisitedTarget(e));
    EXPECT_FALSE(IsVisitedVacancy(e));
    e.taken = true;
    EXPECT_FALSE(IsUnvisitedTarget(e));
    EXPECT_TRUE(IsVisitedVacancy(e));
    e.size = 0;
    EXPECT_FALSE(IsVisitedVacancy(e));
    e.size = 1;
    e.planet = nullptr;
    // With size 1 the check goes on to the planet, and the null pointer is an error.
    EXPECT_THROW(IsVisitedVacancy(e), CComError);
    e.range = 0;
    // The planet is still null, yet a range of 0 settles the answer before the planet is read.
    EXPECT_FALSE(IsUnvisitedTarget(e));
}
