// What the group and fleet orders do to the turn: groups split, given, joined,
// scrapped, sent and upgraded, fleets and planet masses kept in step.
#include <cmath>

#include "client/turndata/orders/tests/OrderFixture.h"

namespace {

constexpr float kCruiser = 23;  // empty mass of Alpha's Cruiser
constexpr float kHauler = 15;

TEST(BreakOrder, SplitsShipsOffIntoANewGroupCreatedByTheOrder) {
    COrderTurn turn;
    const float marsMass = turn.Planet(u"Mars").ownMass;
    EXPECT_EQ(turn.Apply(u"B 1 2").normalized, QStringLiteral("B 1 2"));
    auto groups = turn.Groups(u"Alpha");
    EXPECT_EQ(groups.at(1).ships, 3);
    ASSERT_TRUE(groups.count(10));
    EXPECT_EQ(groups.at(10).ships, 2);
    EXPECT_TRUE(groups.at(10).fleet.IsNone());
    EXPECT_EQ(groups.at(10).state, GS_INORBIT);
    EXPECT_EQ(turn.ReportGroups(u"Alpha").at(10).state, GS_CREATEDBYORDER);
    EXPECT_EQ(turn.Planet(u"Mars").ownMass, marsMass);
    // The new group is found by later lines, as "max" too.
    EXPECT_EQ(turn.Apply(u"B max 1").normalized, QStringLiteral("B 10 1"));
    EXPECT_EQ(turn.Groups(u"Alpha").count(11), 1u);
}

TEST(BreakOrder, TakesAGroupOutOfItsFleetAndRecomputesTheFleet) {
    COrderTurn turn;
    EXPECT_EQ(turn.Fleets(u"Alpha").at(u"Red").groups, 2);
    const S_ORDEROUTCOME out = turn.Apply(u"B 3 7");
    EXPECT_EQ(out.message, OM_COUNT_ABOVE_SHIPS);
    EXPECT_EQ(out.status, 2);
    EXPECT_TRUE(turn.Groups(u"Alpha").at(3).fleet.IsNone());
    const S_FLEETRECORD red = turn.Fleets(u"Alpha").at(u"Red");
    EXPECT_EQ(red.groups, 1);
    EXPECT_FLOAT_EQ(red.mass, 2 * kCruiser);
}

TEST(MaxInOrders, NamesAGroupMadeByAnEarlierLine) {
    COrderTurn turn(0x8);
    turn.Apply(u"B 1 2");
    EXPECT_EQ(turn.Apply(u"S 10 Terra").normalized, QStringLiteral("S max #3"));
    EXPECT_EQ(turn.Apply(u"B 9").normalized, QStringLiteral("B 9")) << "group 9 comes from the report";
    COrderTurn plain;
    plain.Apply(u"B 1 2");
    EXPECT_EQ(plain.Apply(u"S 10 Terra").normalized, QStringLiteral("S 10 #3"));
}

TEST(GiftOrder, TheReceiverGetsTheShipsAndTheirMassAtThePlanet) {
    COrderTurn turn;
    const S_PLANETSTATE mars = turn.Planet(u"Mars");
    EXPECT_EQ(turn.Apply(u"G 1 Vega 2").normalized, QStringLiteral("G 1 Vega 2"));
    EXPECT_EQ(turn.Groups(u"Alpha").at(1).ships, 3);
    const auto vega = turn.Groups(u"Vega");
    ASSERT_EQ(vega.count(0), 1u) << "the receiver's first group is number 0";
    EXPECT_EQ(vega.at(0).ships, 2);
    EXPECT_EQ(vega.at(0).owner, turn.races[u"Vega"]);
    // Vega had no ship types: it gets a copy of the design, created by the order.
    const auto types = turn.Types(u"Vega");
    ASSERT_EQ(types.count(u"Cruiser"), 1u);
    EXPECT_EQ(types.at(u"Cruiser").drive, 10);
    EXPECT_EQ(types.at(u"Cruiser").owner, turn.races[u"Vega"]);
    const S_PLANETSTATE after = turn.Planet(u"Mars");
    EXPECT_FLOAT_EQ(after.ownMass, mars.ownMass - 2 * kCruiser);
    // Vega is at war: its new ships count among the enemies at the planet.
    EXPECT_FLOAT_EQ(after.warMass, mars.warMass + 2 * kCruiser);
    EXPECT_FLOAT_EQ(after.peaceMass, mars.peaceMass);
}

TEST(GiftOrder, AWholeGroupIsGoneAndTheReceiversTypeIsMadeOnce) {
    COrderTurn turn;
    const S_PLANETSTATE mars = turn.Planet(u"Mars");
    EXPECT_EQ(turn.Apply(u"G 2 Rigel").normalized, QStringLiteral("G 2 Rigel"));
    EXPECT_EQ(turn.Groups(u"Alpha").at(2).state, GS_GONE);
    const auto rigel = turn.Groups(u"Rigel");
    ASSERT_EQ(rigel.count(1), 1u);
    EXPECT_EQ(rigel.at(1).ships, 2);
    EXPECT_EQ(rigel.at(1).cargo, 1) << "the cargo goes with the ships";
    EXPECT_EQ(turn.Types(u"Rigel").size(), 2u);
    EXPECT_FLOAT_EQ(turn.Planet(u"Mars").peaceMass, mars.peaceMass + 2 * (kHauler + 4));
    // A second gift of the same design uses the type made by the first.
    turn.Apply(u"G 7 Rigel");
    EXPECT_EQ(turn.Types(u"Rigel").size(), 2u);
    EXPECT_EQ(turn.Groups(u"Rigel").at(2).shipType, turn.Groups(u"Rigel").at(1).shipType);
}

TEST(GiftOrder, RefusedWhenTheReceiverHasAnotherDesignOfThatName) {
    COrderTurn turn;
    const QByteArray before = turn.Bytes();
    const S_ORDEROUTCOME out = turn.Apply(u"G 1 Rigel");
    EXPECT_EQ(out.message, OM_SHIPTYPE_DIFFERS);
    EXPECT_EQ(out.status, 2);
    EXPECT_TRUE(turn.Bytes() == before);
}

TEST(RepeatedOrders, AGroupThatIsGoneIsNotGivenOrScrappedTwice) {
    COrderTurn turn;
    turn.Apply(u"G 1 Vega");
    const S_ORDEROUTCOME again = turn.Apply(u"G 1 Vega");
    EXPECT_EQ(again.message, OM_GROUP_NOT_FOUND);
    EXPECT_EQ(turn.Groups(u"Vega").size(), 1u);
    EXPECT_EQ(turn.Types(u"Vega").size(), 1u);

    const float materials = turn.Planet(u"Mars").materials;
    turn.Apply(u"K 3");
    const float once = turn.Planet(u"Mars").materials;
    EXPECT_FLOAT_EQ(once, materials + 5 * kCruiser);
    EXPECT_EQ(turn.Apply(u"K 3").message, OM_GROUP_NOT_FOUND);
    EXPECT_EQ(turn.Apply(u"S 3 Terra").message, OM_GROUP_NOT_FOUND);
    EXPECT_FLOAT_EQ(turn.Planet(u"Mars").materials, once);
}

TEST(GiftOrder, RefusedWhenTheOwnTypeOfThatNameDiffers) {
    COrderTurn turn;
    turn.Patch<RK_GROUP>(turn.alphaGroups[9], [&](S_GROUPTECHSTATE& g) { g.shipType = turn.types[u"Rigel.Cruiser"]; });
    const QByteArray before = turn.Bytes();
    const S_ORDEROUTCOME out = turn.Apply(u"G 9 Vega");
    EXPECT_EQ(out.message, OM_SHIPTYPE_DIFFERS);
    EXPECT_EQ(out.values, (QStringList{QStringLiteral("Vega"), QStringLiteral("Cruiser")}));
    EXPECT_EQ(out.status, 2);
    EXPECT_TRUE(turn.Bytes() == before) << "no chain or type is made for a refused gift";
}

TEST(JoinOrder, JoinsSplitsAndCreatesFleets) {
    COrderTurn turn;
    turn.Apply(u"J 1 Red");
    auto fleets = turn.Fleets(u"Alpha");
    EXPECT_EQ(fleets.at(u"Red").groups, 3);
    EXPECT_FLOAT_EQ(fleets.at(u"Red").mass, 12 * kCruiser);
    EXPECT_EQ(turn.Apply(u"J 9 Gold").normalized, QStringLiteral("J 9 Gold"));
    fleets = turn.Fleets(u"Alpha");
    ASSERT_EQ(fleets.count(u"Gold"), 1u);
    EXPECT_EQ(fleets.at(u"Gold").groups, 1);
    EXPECT_EQ(turn.Apply(u"J 1 Gold 2").normalized, QStringLiteral("J 1 Gold 2"));
    const auto groups = turn.Groups(u"Alpha");
    EXPECT_EQ(groups.at(1).ships, 3);
    EXPECT_EQ(groups.at(10).ships, 2);
    EXPECT_EQ(turn.Fleets(u"Alpha").at(u"Red").groups, 3) << "group 1 keeps its place in Red";
    // Gold holds a group at Venus and one at Mars now: states agree (in orbit).
    EXPECT_EQ(turn.Fleets(u"Alpha").at(u"Gold").groups, 2);
    EXPECT_EQ(turn.Fleets(u"Alpha").size(), 3u) << "the second line found Gold";
}

TEST(JoinOrder, AFleetOfGroupsInAnotherStateRefusesTheGroup) {
    COrderTurn turn;
    EXPECT_EQ(turn.Apply(u"J 7 Red").message, OM_FLEET_OTHER_STATE);
    // Groups that are gone keep their fleet link but no longer belong to it.
    turn.Apply(u"B 3");
    turn.Apply(u"K 4");
    const S_ORDEROUTCOME out = turn.Apply(u"J 7 Red");
    EXPECT_FALSE(out.HasMessage()) << out.message;
    EXPECT_EQ(turn.Fleets(u"Alpha").at(u"Red").groups, 1);
}

TEST(JoinOrder, MergingMovesEveryGroupAndMarksTheFirstFleetMerged) {
    COrderTurn turn;
    EXPECT_EQ(turn.Apply(u"J Red Gold").normalized, QStringLiteral("J Red Gold"));
    const auto fleets = turn.Fleets(u"Alpha");
    EXPECT_EQ(fleets.at(u"Red").state, GS_GONE);
    EXPECT_EQ(fleets.at(u"Gold").groups, 2);
    const auto groups = turn.Groups(u"Alpha");
    EXPECT_EQ(groups.at(3).fleet, groups.at(4).fleet);
    EXPECT_NE(groups.at(3).fleet, turn.fleets[u"Red"]);
}

TEST(ScrapOrder, ShipsBecomeMaterialsAndCargoIsUnloaded) {
    COrderTurn turn;
    const S_PLANETSTATE mars = turn.Planet(u"Mars");
    const S_RACESTATE alpha = turn.Race(u"Alpha");
    EXPECT_EQ(turn.Apply(u"K 1 2").normalized, QStringLiteral("K 1 2"));
    EXPECT_EQ(turn.Groups(u"Alpha").at(1).ships, 3);
    S_PLANETSTATE p = turn.Planet(u"Mars");
    EXPECT_FLOAT_EQ(p.materials, mars.materials + 2 * kCruiser);
    EXPECT_FLOAT_EQ(p.ownMass, mars.ownMass - 2 * kCruiser);
    // The planet grew from its colonists; the race's totals follow.
    EXPECT_FLOAT_EQ(p.population, 544);
    EXPECT_FLOAT_EQ(turn.Race(u"Alpha").population, alpha.population + 44);

    // A hauler group with 4 materials per ship: cargo and hulls to the planet.
    EXPECT_EQ(turn.Apply(u"K 2").normalized, QStringLiteral("K 2"));
    const S_GROUPTECHSTATE hauler = turn.Groups(u"Alpha").at(2);
    EXPECT_EQ(hauler.state, GS_GONE);
    EXPECT_EQ(hauler.cargo, 3);
    EXPECT_EQ(hauler.load, 0);
    const S_PLANETSTATE q = turn.Planet(u"Mars");
    EXPECT_FLOAT_EQ(q.materials, p.materials + 8 + 2 * kHauler);
    EXPECT_FLOAT_EQ(q.ownMass, p.ownMass - 8 - 2 * kHauler) << "the whole cargo's mass leaves the planet";
}

TEST(ScrapOrder, DismantlementToCapitalSharesByCargoTechnology) {
    COrderTurn turn(0x20);
    const S_PLANETSTATE mars = turn.Planet(u"Mars");
    const S_RACESTATE alpha = turn.Race(u"Alpha");
    turn.Apply(u"K 1");
    const S_PLANETSTATE p = turn.Planet(u"Mars");
    // Cargo technology 2: half of each ship to materials, half to capital,
    // which the growth turns into industry at once (not counted for the race).
    EXPECT_FLOAT_EQ(p.materials, mars.materials + 2.5f * kCruiser);
    EXPECT_FLOAT_EQ(p.industry, mars.industry + 2.5f * kCruiser);
    EXPECT_FLOAT_EQ(p.capital, 0);
    EXPECT_FLOAT_EQ(turn.Race(u"Alpha").industry, alpha.industry);
}

TEST(SendOrder, SendsAGroupAndMovesItsMass) {
    COrderTurn turn;
    const S_PLANETSTATE mars = turn.Planet(u"Mars"), terra = turn.Planet(u"Terra");
    turn.Apply(u"S 1 Terra");
    const S_GROUPTECHSTATE g = turn.Groups(u"Alpha").at(1);
    EXPECT_EQ(g.state, GS_LAUNCHED);
    EXPECT_EQ(g.destination, turn.planets[u"Terra"]);
    EXPECT_NEAR(g.range, std::sqrt(3200.0), 1e-3);
    EXPECT_FLOAT_EQ(turn.Planet(u"Mars").ownMass, mars.ownMass - 5 * kCruiser);
    EXPECT_FLOAT_EQ(turn.Planet(u"Terra").ownMass, terra.ownMass + 5 * kCruiser);
    // Sent back where it stands: in orbit again, its mass back at Mars.
    turn.Apply(u"S 1 Mars");
    EXPECT_EQ(turn.Groups(u"Alpha").at(1).state, GS_INORBIT);
    EXPECT_FLOAT_EQ(turn.Planet(u"Mars").ownMass, mars.ownMass);
    EXPECT_FLOAT_EQ(turn.Planet(u"Terra").ownMass, terra.ownMass);
}

TEST(SendOrder, ALaunchedGroupIsSentAgainFromItsOrigin) {
    COrderTurn turn;
    const S_PLANETSTATE venus = turn.Planet(u"Venus"), terra = turn.Planet(u"Terra");
    turn.Apply(u"S 7 Terra");
    EXPECT_FLOAT_EQ(turn.Planet(u"Venus").ownMass, venus.ownMass - 3 * kHauler);
    EXPECT_FLOAT_EQ(turn.Planet(u"Terra").ownMass, terra.ownMass + 3 * kHauler);
}

TEST(SendOrder, DistancesWrapRoundTheMapUnlessItIsPlain) {
    for (const auto& [options, distance] : {std::pair{0u, 15.0f}, std::pair{0x4u, 85.0f}}) {
        COrderTurn turn(options);
        EXPECT_EQ(turn.Apply(u"S 1 Venus 2").normalized, QStringLiteral("S 1 #2 2"));
        const auto groups = turn.Groups(u"Alpha");
        EXPECT_EQ(groups.at(1).ships, 3);
        EXPECT_EQ(groups.at(10).ships, 2);
        EXPECT_FLOAT_EQ(groups.at(10).range, distance);
    }
}

TEST(SendOrder, AFleetMovesAsOneAndStaysAFleet) {
    COrderTurn turn;
    EXPECT_EQ(turn.Apply(u"S Red Terra").normalized, QStringLiteral("S Red #3"));
    const auto groups = turn.Groups(u"Alpha");
    EXPECT_EQ(groups.at(3).state, GS_LAUNCHED);
    EXPECT_EQ(groups.at(4).state, GS_LAUNCHED);
    EXPECT_EQ(groups.at(3).fleet, turn.fleets[u"Red"]);
    EXPECT_EQ(turn.Fleets(u"Alpha").at(u"Red").destination, turn.planets[u"Terra"]);

    COrderTurn stuck;
    stuck.Patch<RK_GROUP>(stuck.alphaGroups[4], [](S_GROUPTECHSTATE& g) { g.state = GS_INSPACE; });
    EXPECT_EQ(stuck.Apply(u"S Red Terra").message, OM_FLEET_CANNOT_MOVE);
    EXPECT_EQ(stuck.Groups(u"Alpha").at(3).state, GS_INORBIT);
}

TEST(UpgradeOrder, RaisesToTheRaceLevelAndChargesThePlanet) {
    COrderTurn turn;
    EXPECT_EQ(turn.Apply(u"X 1 drive").normalized, QStringLiteral("X 1 DRIVE"));
    const S_GROUPTECHSTATE g = turn.Groups(u"Alpha").at(1);
    EXPECT_EQ(g.tech[0], 2.0f);
    EXPECT_EQ(g.tech[1], 1.0f);
    EXPECT_EQ(g.state, GS_UPGRADE);
    // (1 - 1/2) x 10 x drive block 10 = 50 per ship, five ships.
    EXPECT_FLOAT_EQ(turn.Planet(u"Mars").freeProduction, 300 - 250);
    // Nothing is left to raise: a warning, the group stays upgrading.
    const S_ORDEROUTCOME again = turn.Apply(u"X 1 drive");
    EXPECT_EQ(again.message, OM_NOTHING_TO_UPGRADE);
    EXPECT_EQ(again.normalized, QStringLiteral("X 1 DRIVE"));
}

TEST(UpgradeOrder, ALevelAskedIsTheTarget) {
    COrderTurn turn;
    EXPECT_EQ(turn.Apply(u"X 1 drive 0 1.5").normalized, QStringLiteral("X 1 DRIVE 5 1.50"));
    EXPECT_FLOAT_EQ(turn.Groups(u"Alpha").at(1).tech[0], 1.5f);
    EXPECT_NEAR(turn.Planet(u"Mars").freeProduction, 300 - 5 * (1 - 1 / 1.5) * 100, 1e-3);
}

TEST(UpgradeOrder, ProductionForFewerShipsSplitsThem) {
    COrderTurn turn;
    // All four blocks cost 100 per ship: 300 pays for three of the five.
    EXPECT_EQ(turn.Apply(u"X 1 all").normalized, QStringLiteral("X 1 ALL 0"));
    const auto groups = turn.Groups(u"Alpha");
    EXPECT_EQ(groups.at(1).ships, 2);
    EXPECT_EQ(groups.at(1).tech[0], 1.0f);
    ASSERT_EQ(groups.count(10), 1u);
    EXPECT_EQ(groups.at(10).ships, 3);
    EXPECT_EQ(groups.at(10).tech[0], 2.0f);
    EXPECT_EQ(groups.at(10).tech[1], 1.5f);
    EXPECT_EQ(groups.at(10).state, GS_UPGRADE);
    EXPECT_NEAR(turn.Planet(u"Mars").freeProduction, 0, 1e-3);
}

}  // namespace
