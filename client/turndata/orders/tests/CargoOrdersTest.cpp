// What loading and unloading do to groups, planets and the race.
#include <cmath>

#include "client/turndata/orders/tests/OrderFixture.h"

namespace {

// Without a ship count or amount, the whole group loads up to its capacity.
TEST(LoadOrder, FillsTheRoomLeftInTheShips) {
    COrderTurn turn;
    const S_PLANETSTATE mars = turn.Planet(u"Mars");
    // Two haulers of capacity 15 with 4 materials each take 22 more.
    EXPECT_EQ(Val(turn.Apply(u"L 2 mat").normalized), Val(QStringLiteral("L 2 MAT")));
    // Load is kept per ship: 2 ships with 4 each plus 22 more make 30, or 15 apiece. Cargo code 1
    // is materials.
    const S_GROUPTECHSTATE g = turn.Groups(u"Alpha").at(2);
    EXPECT_FLOAT_EQ(Val(g.load), Val(15));
    EXPECT_EQ(Val(g.cargo), Val(1));
    const S_PLANETSTATE p = turn.Planet(u"Mars");
    EXPECT_FLOAT_EQ(Val(p.materials), Val(mars.materials - 22));
    // The planet's own mass rises by the 22 that moved into the ships.
    EXPECT_FLOAT_EQ(Val(p.ownMass), Val(mars.ownMass + 22));
    // The cargo adds to the mass that divides the drive: 20 * 5 / 30 gives about 3.33.
    EXPECT_FLOAT_EQ(Val(g.speed), Val(20.0f * 5 / (15 + 15))) << "a full hold slows the ships";
}

// When the planet runs short, the normalised line spells out the ship count and the total loaded.
// The 5.5 are spread evenly, about 1.83 per ship.
TEST(LoadOrder, TakesWhatThePlanetHas) {
    COrderTurn turn;
    // Three haulers bound for Venus load its 5.5 colonists.
    EXPECT_EQ(Val(turn.Apply(u"L 7 col").normalized), Val(QStringLiteral("L 7 COL 3 5.50")));
    EXPECT_NEAR(Val(turn.Groups(u"Alpha").at(7).load), Val(5.5 / 3), 1e-5);
    EXPECT_FLOAT_EQ(Val(turn.Planet(u"Venus").colonists), Val(0));
}

// The one ship that loads leaves group 7 and becomes group 10. The two that stay behind keep an
// empty hold, cargo code 3.
TEST(LoadOrder, SplitsTheShipsThatLoad) {
    COrderTurn turn;
    EXPECT_EQ(Val(turn.Apply(u"L 7 col 1").normalized), Val(QStringLiteral("L 7 COL 1 5.50")));
    const auto groups = turn.Groups(u"Alpha");
    EXPECT_EQ(Val(groups.at(7).ships), Val(2));
    EXPECT_EQ(Val(groups.at(7).cargo), Val(3));
    EXPECT_EQ(Val(groups.at(10).ships), Val(1));
    EXPECT_FLOAT_EQ(Val(groups.at(10).load), Val(5.5f));
}

// The order is carried out in spite of its message. A ship count of 0 means the whole group, and
// status 4 points at the amount, the fourth word after the order letter.
TEST(LoadOrder, AnAmountAboveTheCapacityIsCut) {
    COrderTurn turn;
    const S_ORDEROUTCOME out = turn.Apply(u"L 1 mat 0 40");
    EXPECT_EQ(Val(out.message), Val(OM_ABOVE_CAPACITY));
    EXPECT_EQ(Val(out.status), Val(4));
    EXPECT_EQ(Val(out.normalized), Val(QStringLiteral("L 1 MAT"))) << "five cruisers hold 24 and take 24";
    // The 26 left are what remains after 24 were taken, not the 40 asked for.
    EXPECT_FLOAT_EQ(Val(turn.Planet(u"Mars").materials), Val(26));
}

// Two ships with 4 each put down 8, which moves from the mass of the groups to the planet's
// materials.
TEST(UnloadOrder, PutsTheCargoOnThePlanet) {
    COrderTurn turn;
    const S_PLANETSTATE mars = turn.Planet(u"Mars");
    EXPECT_EQ(Val(turn.Apply(u"U 2").normalized), Val(QStringLiteral("U 2")));
    const S_GROUPTECHSTATE g = turn.Groups(u"Alpha").at(2);
    EXPECT_EQ(Val(g.cargo), Val(3));
    EXPECT_EQ(Val(g.load), Val(0));
    const S_PLANETSTATE p = turn.Planet(u"Mars");
    EXPECT_FLOAT_EQ(Val(p.materials), Val(mars.materials + 8));
    EXPECT_FLOAT_EQ(Val(p.ownMass), Val(mars.ownMass - 8));
}

TEST(UnloadOrder, PartsAndSmallAmounts) {
    COrderTurn turn;
    EXPECT_EQ(Val(turn.Apply(u"U 2 1").normalized), Val(QStringLiteral("U 2 1")));
    auto groups = turn.Groups(u"Alpha");
    // The ship that unloads is split off as group 10, so group 2 keeps one ship with its 4
    // untouched.
    EXPECT_EQ(Val(groups.at(2).ships), Val(1));
    EXPECT_FLOAT_EQ(Val(groups.at(2).load), Val(4));
    EXPECT_EQ(Val(groups.at(10).cargo), Val(3));

    COrderTurn small;
    const S_ORDEROUTCOME out = small.Apply(u"U 2 0 0.001");
    EXPECT_EQ(Val(out.message), Val(OM_BELOW_HUNDREDTH));
    // The amount is raised to 0.01 per ship. For two ships that makes 0.02 in total and leaves
    // 3.99 in each.
    EXPECT_EQ(Val(out.normalized), Val(QStringLiteral("U 2 2 0.02")));
    EXPECT_FLOAT_EQ(Val(small.Groups(u"Alpha").at(2).load), Val(3.99f));

    // What is left below 0.005 per ship counts as no cargo.
    COrderTurn rest;
    // 7.992 over two ships is 3.996 each, which leaves 0.004.
    rest.Apply(u"U 2 0 7.992");
    EXPECT_EQ(Val(rest.Groups(u"Alpha").at(2).cargo), Val(3));
}

TEST(UnloadOrder, ColonistsSettleAFreePlanetAndDistancesFollow) {
    // Both option values run the same landing and differ only in Rigelia's expected distance,
    // about 31.62 and 42.43.
    for (const auto& [options, rigelia] : {std::pair{0u, std::sqrt(1000.0f)}, std::pair{0x4u, std::sqrt(1800.0f)}}) {
        COrderTurn turn(options);
        // Places the group at Terra with colonists aboard (cargo code 2) directly in the data,
        // without any order.
        turn.Patch<RK_GROUP>(turn.alphaGroups[2], [&](S_GROUPTECHSTATE& g) {
            g.origin = g.destination = turn.planets[u"Terra"];
            g.cargo = 2;
        });
        const uint16_t planets = turn.Race(u"Alpha").planets;
        EXPECT_EQ(Val(turn.Apply(u"U 2").normalized), Val(QStringLiteral("U 2")));
        const S_PLANETSTATE terra = turn.Planet(u"Terra");
        EXPECT_EQ(Val(terra.state), Val(2));
        EXPECT_EQ(Val(terra.owner), Val(turn.races[u"Alpha"]));
        // Production 0 is the code that a P order stores for CAP.
        EXPECT_EQ(Val(terra.production), Val(0));
        EXPECT_EQ(Val(turn.Race(u"Alpha").planets), Val(planets + 1));
        // Terra now belongs to Alpha, so its distance to the nearest own planet is 0, and other
        // planets must be measured again.
        EXPECT_EQ(Val(terra.nearestDistance), Val(0));
        EXPECT_NEAR(Val(turn.Planet(u"Rigelia").nearestDistance), Val(rigelia), 1e-3);
        // Terra's new colonists grew its population at once.
        EXPECT_GT(Val(terra.population), Val(500));
    }
}

TEST(UnloadOrder, ColonistsMayNotLandOnAnotherRacesPlanet) {
    COrderTurn turn;
    turn.Patch<RK_GROUP>(turn.alphaGroups[2], [&](S_GROUPTECHSTATE& g) {
        g.origin = g.destination = turn.planets[u"Rigelia"];
        g.cargo = 2;
    });
    // Taken after the patch, so the comparison covers the order alone: a refused landing must
    // leave every byte as it was.
    const QByteArray before = turn.Bytes();
    EXPECT_EQ(Val(turn.Apply(u"U 2").message), Val(OM_COLONISTS_MAY_NOT_LAND));
    EXPECT_TRUE(turn.Bytes() == before);
}

}  // namespace
