// Relations and votes: race records and the planets' peace and war totals.
#include "client/turndata/orders/tests/OrderFixture.h"

namespace {

constexpr float kRigelFleet = 3 * 4;  // three Rigel cruisers of empty mass 4 at Mars

TEST(RelationOrders, WarAndPeaceMoveTheRacesMassesOnce) {
    COrderTurn turn;
    const S_PLANETSTATE mars = turn.Planet(u"Mars");
    turn.Apply(u"W Rigel");
    EXPECT_EQ(Val(turn.Race(u"Rigel").relation), Val(0));
    EXPECT_FLOAT_EQ(Val(turn.Planet(u"Mars").peaceMass), Val(mars.peaceMass - kRigelFleet));
    EXPECT_FLOAT_EQ(Val(turn.Planet(u"Mars").warMass), Val(mars.warMass + kRigelFleet));
    // A repeated "W" finds the race at war already: nothing moves twice.
    turn.Apply(u"W Rigel");
    EXPECT_FLOAT_EQ(Val(turn.Planet(u"Mars").warMass), Val(mars.warMass + kRigelFleet));
    turn.Apply(u"A Rigel");
    EXPECT_EQ(Val(turn.Race(u"Rigel").relation), Val(1));
    EXPECT_FLOAT_EQ(Val(turn.Planet(u"Mars").peaceMass), Val(mars.peaceMass));
    EXPECT_FLOAT_EQ(Val(turn.Planet(u"Mars").warMass), Val(mars.warMass));
}

TEST(RelationOrders, TheOwnNameMeansEveryOtherRace) {
    COrderTurn turn;
    turn.Apply(u"A Alpha");
    EXPECT_EQ(Val(turn.Race(u"Vega").relation), Val(1));
    EXPECT_EQ(Val(turn.Race(u"Rigel").relation), Val(1));
    EXPECT_EQ(Val(turn.Race(u"Alpha").relation), Val(2)) << "the own race keeps its own relation";
    turn.Apply(u"W Alpha");
    EXPECT_EQ(Val(turn.Race(u"Vega").relation), Val(0));
    EXPECT_EQ(Val(turn.Race(u"Rigel").relation), Val(0));
}

TEST(RelationOrders, RevertRestoresRelationsAndTotals) {
    COrderTurn turn;
    const S_PLANETSTATE mars = turn.Planet(u"Mars");
    ASSERT_TRUE(turn.Import(u"W Rigel\nA Vega\nV Rigel\n"));
    ASSERT_TRUE(turn.DB().RevertToReport());
    EXPECT_EQ(Val(turn.Race(u"Rigel").relation), Val(1));
    EXPECT_EQ(Val(turn.Race(u"Vega").relation), Val(0));
    EXPECT_FLOAT_EQ(Val(turn.Planet(u"Mars").warMass), Val(mars.warMass));
    EXPECT_TRUE(turn.Race(u"Alpha").votedFor.IsNone());
}

}  // namespace
