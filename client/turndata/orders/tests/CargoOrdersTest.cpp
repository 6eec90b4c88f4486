// What loading and unloading do to groups, planets and the race.
#include <cmath>

#include "client/turndata/orders/tests/OrderFixture.h"

namespace {

TEST(LoadOrder, FillsTheRoomLeftInTheShips) {
    COrderTurn turn;
    const S_PLANETSTATE mars = turn.Planet(u"Mars");
    // Two haulers of capacity 15 with 4 materials each take 22 more.
    EXPECT_EQ(turn.Apply(u"L 2 mat").normalized, QStringLiteral("L 2 MAT"));
    const S_GROUPTECHSTATE g = turn.Groups(u"Alpha").at(2);
    EXPECT_FLOAT_EQ(g.load, 15);
    EXPECT_EQ(g.cargo, 1);
    const S_PLANETSTATE p = turn.Planet(u"Mars");
    EXPECT_FLOAT_EQ(p.materials, mars.materials - 22);
    EXPECT_FLOAT_EQ(p.ownMass, mars.ownMass + 22);
    EXPECT_FLOAT_EQ(g.speed, 20.0f * 5 / (15 + 15)) << "a full hold slows the ships";
}

TEST(LoadOrder, TakesWhatThePlanetHas) {
    COrderTurn turn;
    // Three haulers bound for Venus load its 5.5 colonists.
    EXPECT_EQ(turn.Apply(u"L 7 col").normalized, QStringLiteral("L 7 COL 3 5.50"));
    EXPECT_NEAR(turn.Groups(u"Alpha").at(7).load, 5.5 / 3, 1e-5);
    EXPECT_FLOAT_EQ(turn.Planet(u"Venus").colonists, 0);
}

TEST(LoadOrder, SplitsTheShipsThatLoad) {
    COrderTurn turn;
    EXPECT_EQ(turn.Apply(u"L 7 col 1").normalized, QStringLiteral("L 7 COL 1 5.50"));
    const auto groups = turn.Groups(u"Alpha");
    EXPECT_EQ(groups.at(7).ships, 2);
    EXPECT_EQ(groups.at(7).cargo, 3);
    EXPECT_EQ(groups.at(10).ships, 1);
    EXPECT_FLOAT_EQ(groups.at(10).load, 5.5f);
}

TEST(LoadOrder, AnAmountAboveTheCapacityIsCut) {
    COrderTurn turn;
    const S_ORDEROUTCOME out = turn.Apply(u"L 1 mat 0 40");
    EXPECT_EQ(out.message, OM_ABOVE_CAPACITY);
    EXPECT_EQ(out.status, 4);
    EXPECT_EQ(out.normalized, QStringLiteral("L 1 MAT")) << "five cruisers hold 24 and take 24";
    EXPECT_FLOAT_EQ(turn.Planet(u"Mars").materials, 26);
}

TEST(UnloadOrder, PutsTheCargoOnThePlanet) {
    COrderTurn turn;
    const S_PLANETSTATE mars = turn.Planet(u"Mars");
    EXPECT_EQ(turn.Apply(u"U 2").normalized, QStringLiteral("U 2"));
    const S_GROUPTECHSTATE g = turn.Groups(u"Alpha").at(2);
    EXPECT_EQ(g.cargo, 3);
    EXPECT_EQ(g.load, 0);
    const S_PLANETSTATE p = turn.Planet(u"Mars");
    EXPECT_FLOAT_EQ(p.materials, mars.materials + 8);
    EXPECT_FLOAT_EQ(p.ownMass, mars.ownMass - 8);
}

TEST(UnloadOrder, PartsAndSmallAmounts) {
    COrderTurn turn;
    EXPECT_EQ(turn.Apply(u"U 2 1").normalized, QStringLiteral("U 2 1"));
    auto groups = turn.Groups(u"Alpha");
    EXPECT_EQ(groups.at(2).ships, 1);
    EXPECT_FLOAT_EQ(groups.at(2).load, 4);
    EXPECT_EQ(groups.at(10).cargo, 3);

    COrderTurn small;
    const S_ORDEROUTCOME out = small.Apply(u"U 2 0 0.001");
    EXPECT_EQ(out.message, OM_BELOW_HUNDREDTH);
    EXPECT_EQ(out.normalized, QStringLiteral("U 2 2 0.02"));
    EXPECT_FLOAT_EQ(small.Groups(u"Alpha").at(2).load, 3.99f);

    // What is left below 0.005 per ship counts as no cargo.
    COrderTurn rest;
    rest.Apply(u"U 2 0 7.992");
    EXPECT_EQ(rest.Groups(u"Alpha").at(2).cargo, 3);
}

TEST(UnloadOrder, ColonistsSettleAFreePlanetAndDistancesFollow) {
    for (const auto& [options, rigelia] : {std::pair{0u, std::sqrt(1000.0f)}, std::pair{0x4u, std::sqrt(1800.0f)}}) {
        COrderTurn turn(options);
        turn.Patch<RK_GROUP>(turn.alphaGroups[2], [&](S_GROUPTECHSTATE& g) {
            g.origin = g.destination = turn.planets[u"Terra"];
            g.cargo = 2;
        });
        const uint16_t planets = turn.Race(u"Alpha").planets;
        EXPECT_EQ(turn.Apply(u"U 2").normalized, QStringLiteral("U 2"));
        const S_PLANETSTATE terra = turn.Planet(u"Terra");
        EXPECT_EQ(terra.state, 2);
        EXPECT_EQ(terra.owner, turn.races[u"Alpha"]);
        EXPECT_EQ(terra.production, 0);
        EXPECT_EQ(turn.Race(u"Alpha").planets, planets + 1);
        EXPECT_EQ(terra.nearestDistance, 0);
        EXPECT_NEAR(turn.Planet(u"Rigelia").nearestDistance, rigelia, 1e-3);
        // Terra's new colonists grew its population at once.
        EXPECT_GT(terra.population, 500);
    }
}

TEST(UnloadOrder, ColonistsMayNotLandOnAnotherRacesPlanet) {
    COrderTurn turn;
    turn.Patch<RK_GROUP>(turn.alphaGroups[2], [&](S_GROUPTECHSTATE& g) {
        g.origin = g.destination = turn.planets[u"Rigelia"];
        g.cargo = 2;
    });
    const QByteArray before = turn.Bytes();
    EXPECT_EQ(turn.Apply(u"U 2").message, OM_COLONISTS_MAY_NOT_LAND);
    EXPECT_TRUE(turn.Bytes() == before);
}

}  // namespace
