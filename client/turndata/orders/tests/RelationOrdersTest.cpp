// Relations and votes: race records and the planets' peace and war totals.
#include "client/turndata/orders/tests/OrderFixture.h"

namespace {

constexpr float kRigelFleet = 3 * 4;  // three Rigel cruisers of empty mass 4 at Mars

TEST(RelationOrders, WarAndPeaceMoveTheRacesMassesOnce) {
    COrderTurn turn;
    const S_PLANETSTATE mars = turn.Planet(u"Mars");
    turn.Apply(u"W Rigel");
    EXPECT_EQ(turn.Race(u"Rigel").relation, 0);
    EXPECT_FLOAT_EQ(turn.Planet(u"Mars").peaceMass, mars.peaceMass - kRigelFleet);
    EXPECT_FLOAT_EQ(turn.Planet(u"Mars").warMass, mars.warMass + kRigelFleet);
    // A repeated "W" finds the race at war already: nothing moves twice.
    turn.Apply(u"W Rigel");
    EXPECT_FLOAT_EQ(turn.Planet(u"Mars").warMass, mars.warMass + kRigelFleet);
    turn.Apply(u"A Rigel");
    EXPECT_EQ(turn.Race(u"Rigel").relation, 1);
    EXPECT_FLOAT_EQ(turn.Planet(u"Mars").peaceMass, mars.peaceMass);
    EXPECT_FLOAT_EQ(turn.Planet(u"Mars").warMass, mars.warMass);
}

TEST(RelationOrders, TheOwnNameMeansEveryOtherRace) {
    COrderTurn turn;
    turn.Apply(u"A Alpha");
    EXPECT_EQ(turn.Race(u"Vega").relation, 1);
    EXPECT_EQ(turn.Race(u"Rigel").relation, 1);
    EXPECT_EQ(turn.Race(u"Alpha").relation, 2) << "the own race keeps its own relation";
    turn.Apply(u"W Alpha");
    EXPECT_EQ(turn.Race(u"Vega").relation, 0);
    EXPECT_EQ(turn.Race(u"Rigel").relation, 0);
}

TEST(RelationOrders, RevertRestoresRelationsAndTotals) {
    COrderTurn turn;
    const S_PLANETSTATE mars = turn.Planet(u"Mars");
    ASSERT_TRUE(turn.Import(u"W Rigel\nA Vega\nV Rigel\n"));
    ASSERT_TRUE(turn.DB().RevertToReport());
    EXPECT_EQ(turn.Race(u"Rigel").relation, 1);
    EXPECT_EQ(turn.Race(u"Vega").relation, 0);
    EXPECT_FLOAT_EQ(turn.Planet(u"Mars").warMass, mars.warMass);
    EXPECT_TRUE(turn.Race(u"Alpha").votedFor.IsNone());
}

TEST(VoteOrder, VotesMoveFromTheOldChoiceToTheNew) {
    COrderTurn turn;
    turn.Apply(u"V Rigel");
    EXPECT_FLOAT_EQ(turn.Race(u"Rigel").votesGiven, 3);
    EXPECT_EQ(turn.Race(u"Alpha").votedFor, turn.races[u"Rigel"]);
    turn.Apply(u"V Rigel");
    EXPECT_FLOAT_EQ(turn.Race(u"Rigel").votesGiven, 3) << "voting twice for a race counts once";
    turn.Apply(u"V Vega");
    EXPECT_FLOAT_EQ(turn.Race(u"Rigel").votesGiven, 0);
    EXPECT_FLOAT_EQ(turn.Race(u"Vega").votesGiven, 3);
    EXPECT_EQ(turn.Race(u"Alpha").votedFor, turn.races[u"Vega"]);
}

}  // namespace
