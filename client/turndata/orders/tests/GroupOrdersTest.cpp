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
    EXPECT_EQ(Val(turn.Apply(u"B 1 2").normalized), Val(QStringLiteral("B 1 2")));
    auto groups = turn.Groups(u"Alpha");
    EXPECT_EQ(Val(groups.at(1).ships), Val(3));
    ASSERT_TRUE(groups.count(10));
    EXPECT_EQ(Val(groups.at(10).ships), Val(2));
    EXPECT_TRUE(groups.at(10).fleet.IsNone());
    EXPECT_EQ(Val(groups.at(10).state), Val(GS_INORBIT));
    EXPECT_EQ(Val(turn.ReportGroups(u"Alpha").at(10).state), Val(GS_CREATEDBYORDER));
    EXPECT_EQ(Val(turn.Planet(u"Mars").ownMass), Val(marsMass));
    // The new group is found by later lines, as "max" too.
    EXPECT_EQ(Val(turn.Apply(u"B max 1").normalized), Val(QStringLiteral("B 10 1")));
    EXPECT_EQ(Val(turn.Groups(u"Alpha").count(11)), Val(1u));
}

TEST(BreakOrder, TakesAGroupOutOfItsFleetAndRecomputesTheFleet) {
    COrderTurn turn;
    EXPECT_EQ(Val(turn.Fleets(u"Alpha").at(u"Red").groups), Val(2));
    const S_ORDEROUTCOME out = turn.Apply(u"B 3 7");
    EXPECT_EQ(Val(out.message), Val(OM_COUNT_ABOVE_SHIPS));
    EXPECT_EQ(Val(out.status), Val(2));
    EXPECT_TRUE(turn.Groups(u"Alpha").at(3).fleet.IsNone());
    const S_FLEETRECORD red = turn.Fleets(u"Alpha").at(u"Red");
    EXPECT_EQ(Val(red.groups), Val(1));
    EXPECT_FLOAT_EQ(Val(red.mass), Val(2 * kCruiser));
}

TEST(MaxInOrders, NamesAGroupMadeByAnEarlierLine) {
    COrderTurn turn(0x8);
    turn.Apply(u"B 1 2");
    EXPECT_EQ(Val(turn.Apply(u"S 10 Terra").normalized), Val(QStringLiteral("S max #3")));
    EXPECT_EQ(Val(turn.Apply(u"B 9").normalized), Val(QStringLiteral("B 9"))) << "group 9 comes from the report";
    COrderTurn plain;
    plain.Apply(u"B 1 2");
    EXPECT_EQ(Val(plain.Apply(u"S 10 Terra").normalized), Val(QStringLiteral("S 10 #3")));
}

TEST(GiftOrder, TheReceiverGetsTheShipsAndTheirMassAtThePlanet) {
    COrderTurn turn;
    const S_PLANETSTATE mars = turn.Planet(u"Mars");
    EXPECT_EQ(Val(turn.Apply(u"G 1 Vega 2").normalized), Val(QStringLiteral("G 1 Vega 2")));
    EXPECT_EQ(Val(turn.Groups(u"Alpha").at(1).ships), Val(3));
    const auto vega = turn.Groups(u"Vega");
    ASSERT_EQ(Val(vega.count(0)), Val(1u)) << "the receiver's first group is number 0";
    EXPECT_EQ(Val(vega.at(0).ships), Val(2));
    EXPECT_EQ(Val(vega.at(0).owner), Val(turn.races[u"Vega"]));
    // Vega had no ship types: it gets a copy of the design, created by the order.
    const auto types = turn.Types(u"Vega");
    ASSERT_EQ(Val(types.count(u"Cruiser")), Val(1u));
    EXPECT_EQ(Val(types.at(u"Cruiser").drive), Val(10));
    EXPECT_EQ(Val(types.at(u"Cruiser").owner), Val(turn.races[u"Vega"]));
    const S_PLANETSTATE after = turn.Planet(u"Mars");
    EXPECT_FLOAT_EQ(Val(after.ownMass), Val(mars.ownMass - 2 * kCruiser));
    // Vega is at war: its new ships count among the enemies at the planet.
    EXPECT_FLOAT_EQ(Val(after.warMass), Val(mars.warMass + 2 * kCruiser));
    EXPECT_FLOAT_EQ(Val(after.peaceMass), Val(mars.peaceMass));
}

TEST(GiftOrder, AWholeGroupIsGoneAndTheReceiversTypeIsMadeOnce) {
    COrderTurn turn;
    const S_PLANETSTATE mars = turn.Planet(u"Mars");
    EXPECT_EQ(Val(turn.Apply(u"G 2 Rigel").normalized), Val(QStringLiteral("G 2 Rigel")));
    EXPECT_EQ(Val(turn.Groups(u"Alpha").at(2).state), Val(GS_GONE));
    const auto rigel = turn.Groups(u"Rigel");
    ASSERT_EQ(Val(rigel.count(1)), Val(1u));
    EXPECT_EQ(Val(rigel.at(1).ships), Val(2));
    EXPECT_EQ(Val(rigel.at(1).cargo), Val(1)) << "the cargo goes with the ships";
    EXPECT_EQ(Val(turn.Types(u"Rigel").size()), Val(2u));
    EXPECT_FLOAT_EQ(Val(turn.Planet(u"Mars").peaceMass), Val(mars.peaceMass + 2 * (kHauler + 4)));
    // A second gift of the same design uses the type made by the first.
    turn.Apply(u"G 7 Rigel");
    EXPECT_EQ(Val(turn.Types(u"Rigel").size()), Val(2u));
    EXPECT_EQ(Val(turn.Groups(u"Rigel").at(2).shipType), Val(turn.Groups(u"Rigel").at(1).shipType));
}

TEST(GiftOrder, RefusedWhenTheReceiverHasAnotherDesignOfThatName) {
    COrderTurn turn;
    const QByteArray before = turn.Bytes();
    const S_ORDEROUTCOME out = turn.Apply(u"G 1 Rigel");
    EXPECT_EQ(Val(out.message), Val(OM_SHIPTYPE_DIFFERS));
    EXPECT_EQ(Val(out.status), Val(2));
    EXPECT_TRUE(turn.Bytes() == before);
}

TEST(RepeatedOrders, AGroupThatIsGoneIsNotGivenOrScrappedTwice) {
    COrderTurn turn;
    turn.Apply(u"G 1 Vega");
    const S_ORDEROUTCOME again = turn.Apply(u"G 1 Vega");
    EXPECT_EQ(Val(again.message), Val(OM_GROUP_NOT_FOUND));
    EXPECT_EQ(Val(turn.Groups(u"Vega").size()), Val(1u));
    EXPECT_EQ(Val(turn.Types(u"Vega").size()), Val(1u));

    const float materials = turn.Planet(u"Mars").materials;
    turn.Apply(u"K 3");
    const float once = turn.Planet(u"Mars").materials;
    EXPECT_FLOAT_EQ(Val(once), Val(materials + 5 * kCruiser));
    EXPECT_EQ(Val(turn.Apply(u"K 3").message), Val(OM_GROUP_NOT_FOUND));
    EXPECT_EQ(Val(turn.Apply(u"S 3 Terra").message), Val(OM_GROUP_NOT_FOUND));
    EXPECT_FLOAT_EQ(Val(turn.Planet(u"Mars").materials), Val(once));
}

TEST(GiftOrder, RefusedWhenTheOwnTypeOfThatNameDiffers) {
    COrderTurn turn;
    turn.Patch<RK_GROUP>(turn.alphaGroups[9], [&](S_GROUPTECHSTATE& g) { g.shipType = turn.types[u"Rigel.Cruiser"]; });
    const QByteArray before = turn.Bytes();
    const S_ORDEROUTCOME out = turn.Apply(u"G 9 Vega");
    EXPECT_EQ(Val(out.message), Val(OM_SHIPTYPE_DIFFERS));
    EXPECT_EQ(Val(out.values), Val((QStringList{QStringLiteral("Vega"), QStringLiteral("Cruiser")})));
    EXPECT_EQ(Val(out.status), Val(2));
    EXPECT_TRUE(turn.Bytes() == before) << "no chain or type is made for a refused gift";
}

TEST(JoinOrder, JoinsSplitsAndCreatesFleets) {
    COrderTurn turn;
    turn.Apply(u"J 1 Red");
    auto fleets = turn.Fleets(u"Alpha");
    EXPECT_EQ(Val(fleets.at(u"Red").groups), Val(3));
    EXPECT_FLOAT_EQ(Val(fleets.at(u"Red").mass), Val(12 * kCruiser));
    EXPECT_EQ(Val(turn.Apply(u"J 9 Gold").normalized), Val(QStringLiteral("J 9 Gold")));
    fleets = turn.Fleets(u"Alpha");
    ASSERT_EQ(Val(fleets.count(u"Gold")), Val(1u));
    EXPECT_EQ(Val(fleets.at(u"Gold").groups), Val(1));
    EXPECT_EQ(Val(turn.Apply(u"J 1 Gold 2").normalized), Val(QStringLiteral("J 1 Gold 2")));
    const auto groups = turn.Groups(u"Alpha");
    EXPECT_EQ(Val(groups.at(1).ships), Val(3));
    EXPECT_EQ(Val(groups.at(10).ships), Val(2));
    EXPECT_EQ(Val(turn.Fleets(u"Alpha").at(u"Red").groups), Val(3)) << "group 1 keeps its place in Red";
    // Gold holds a group at Venus and one at Mars now: states agree (in orbit).
    EXPECT_EQ(Val(turn.Fleets(u"Alpha").at(u"Gold").groups), Val(2));
    EXPECT_EQ(Val(turn.Fleets(u"Alpha").size()), Val(3u)) << "the second line found Gold";
}

TEST(JoinOrder, AFleetOfGroupsInAnotherStateRefusesTheGroup) {
    COrderTurn turn;
    EXPECT_EQ(Val(turn.Apply(u"J 7 Red").message), Val(OM_FLEET_OTHER_STATE));
    // Groups that are gone keep their fleet link but no longer belong to it.
    turn.Apply(u"B 3");
    turn.Apply(u"K 4");
    const S_ORDEROUTCOME out = turn.Apply(u"J 7 Red");
    EXPECT_FALSE(out.HasMessage()) << out.message;
    EXPECT_EQ(Val(turn.Fleets(u"Alpha").at(u"Red").groups), Val(1));
}

TEST(JoinOrder, MergingMovesEveryGroupAndMarksTheFirstFleetMerged) {
    COrderTurn turn;
    EXPECT_EQ(Val(turn.Apply(u"J Red Gold").normalized), Val(QStringLiteral("J Red Gold")));
    const auto fleets = turn.Fleets(u"Alpha");
    EXPECT_EQ(Val(fleets.at(u"Red").state), Val(GS_GONE));
    EXPECT_EQ(Val(fleets.at(u"Gold").groups), Val(2));
    const auto groups = turn.Groups(u"Alpha");
    EXPECT_EQ(Val(groups.at(3).fleet), Val(groups.at(4).fleet));
    EXPECT_NE(Val(groups.at(3).fleet), Val(turn.fleets[u"Red"]));
}

TEST(ScrapOrder, ShipsBecomeMaterialsAndCargoIsUnloaded) {
    COrderTurn turn;
    const S_PLANETSTATE mars = turn.Planet(u"Mars");
    const S_RACESTATE alpha = turn.Race(u"Alpha");
    EXPECT_EQ(Val(turn.Apply(u"K 1 2").normalized), Val(QStringLiteral("K 1 2")));
    EXPECT_EQ(Val(turn.Groups(u"Alpha").at(1).ships), Val(3));
    S_PLANETSTATE p = turn.Planet(u"Mars");
    EXPECT_FLOAT_EQ(Val(p.materials), Val(mars.materials + 2 * kCruiser));
    EXPECT_FLOAT_EQ(Val(p.ownMass), Val(mars.ownMass - 2 * kCruiser));
    // The planet grew from its colonists; the race's totals follow.
    EXPECT_FLOAT_EQ(Val(p.population), Val(544));
    EXPECT_FLOAT_EQ(Val(turn.Race(u"Alpha").population), Val(alpha.population + 44));

    // A hauler group with 4 materials per ship: cargo and hulls to the planet.
    EXPECT_EQ(Val(turn.Apply(u"K 2").normalized), Val(QStringLiteral("K 2")));
    const S_GROUPTECHSTATE hauler = turn.Groups(u"Alpha").at(2);
    EXPECT_EQ(Val(hauler.state), Val(GS_GONE));
    EXPECT_EQ(Val(hauler.cargo), Val(3));
    EXPECT_EQ(Val(hauler.load), Val(0));
    const S_PLANETSTATE q = turn.Planet(u"Mars");
    EXPECT_FLOAT_EQ(Val(q.materials), Val(p.materials + 8 + 2 * kHauler));
    EXPECT_FLOAT_EQ(Val(q.ownMass), Val(p.ownMass - 8 - 2 * kHauler)) << "the whole cargo's mass leaves the planet";
}

TEST(ScrapOrder, DismantlementToCapitalSharesByCargoTechnology) {
    COrderTurn turn(0x20);
    const S_PLANETSTATE mars = turn.Planet(u"Mars");
    const S_RACESTATE alpha = turn.Race(u"Alpha");
    turn.Apply(u"K 1");
    const S_PLANETSTATE p = turn.Planet(u"Mars");
    // Cargo technology 2: half of each ship to materials, half to capital,
    // which the growth turns into industry at once (not counted for the race).
    EXPECT_FLOAT_EQ(Val(p.materials), Val(mars.materials + 2.5f * kCruiser));
    EXPECT_FLOAT_EQ(Val(p.industry), Val(mars.industry + 2.5f * kCruiser));
    EXPECT_FLOAT_EQ(Val(p.capital), Val(0));
    EXPECT_FLOAT_EQ(Val(turn.Race(u"Alpha").industry), Val(alpha.industry));
}

TEST(SendOrder, SendsAGroupAndMovesItsMass) {
    COrderTurn turn;
    const S_PLANETSTATE mars = turn.Planet(u"Mars"), terra = turn.Planet(u"Terra");
    turn.Apply(u"S 1 Terra");
    const S_GROUPTECHSTATE g = turn.Groups(u"Alpha").at(1);
    EXPECT_EQ(Val(g.state), Val(GS_LAUNCHED));
    EXPECT_EQ(Val(g.destination), Val(turn.planets[u"Terra"]));
    EXPECT_NEAR(Val(g.range), Val(std::sqrt(3200.0)), 1e-3);
    EXPECT_FLOAT_EQ(Val(turn.Planet(u"Mars").ownMass), Val(mars.ownMass - 5 * kCruiser));
    EXPECT_FLOAT_EQ(Val(turn.Planet(u"Terra").ownMass), Val(terra.ownMass + 5 * kCruiser));
    // Sent back where it stands: in orbit again, its mass back at Mars.
    turn.Apply(u"S 1 Mars");
    EXPECT_EQ(Val(turn.Groups(u"Alpha").at(1).state), Val(GS_INORBIT));
    EXPECT_FLOAT_EQ(Val(turn.Planet(u"Mars").ownMass), Val(mars.ownMass));
    EXPECT_FLOAT_EQ(Val(turn.Planet(u"Terra").ownMass), Val(terra.ownMass));
}

TEST(SendOrder, ALaunchedGroupIsSentAgainFromItsOrigin) {
    COrderTurn turn;
    const S_PLANETSTATE venus = turn.Planet(u"Venus"), terra = turn.Planet(u"Terra");
    turn.Apply(u"S 7 Terra");
    EXPECT_FLOAT_EQ(Val(turn.Planet(u"Venus").ownMass), Val(venus.ownMass - 3 * kHauler));
    EXPECT_FLOAT_EQ(Val(turn.Planet(u"Terra").ownMass), Val(terra.ownMass + 3 * kHauler));
}

TEST(SendOrder, DistancesWrapRoundTheMapUnlessItIsPlain) {
    for (const auto& [options, distance] : {std::pair{0u, 15.0f}, std::pair{0x4u, 85.0f}}) {
        COrderTurn turn(options);
        EXPECT_EQ(Val(turn.Apply(u"S 1 Venus 2").normalized), Val(QStringLiteral("S 1 #2 2")));
        const auto groups = turn.Groups(u"Alpha");
        EXPECT_EQ(Val(groups.at(1).ships), Val(3));
        EXPECT_EQ(Val(groups.at(10).ships), Val(2));
        EXPECT_FLOAT_EQ(Val(groups.at(10).range), Val(distance));
    }
}

TEST(SendOrder, AFleetMovesAsOneAndStaysAFleet) {
    COrderTurn turn;
    EXPECT_EQ(Val(turn.Apply(u"S Red Terra").normalized), Val(QStringLiteral("S Red #3")));
    const auto groups = turn.Groups(u"Alpha");
    EXPECT_EQ(Val(groups.at(3).state), Val(GS_LAUNCHED));
    EXPECT_EQ(Val(groups.at(4).state), Val(GS_LAUNCHED));
    EXPECT_EQ(Val(groups.at(3).fleet), Val(turn.fleets[u"Red"]));
    EXPECT_EQ(Val(turn.Fleets(u"Alpha").at(u"Red").destination), Val(turn.planets[u"Terra"]));

    COrderTurn stuck;
    stuck.Patch<RK_GROUP>(stuck.alphaGroups[4], [](S_GROUPTECHSTATE& g) { g.state = GS_INSPACE; });
    EXPECT_EQ(Val(stuck.Apply(u"S Red Terra").message), Val(OM_FLEET_CANNOT_MOVE));
    EXPECT_EQ(Val(stuck.Groups(u"Alpha").at(3).state), Val(GS_INORBIT));
}

TEST(UpgradeOrder, RaisesToTheRaceLevelAndChargesThePlanet) {
    COrderTurn turn;
    EXPECT_EQ(Val(turn.Apply(u"X 1 drive").normalized), Val(QStringLiteral("X 1 DRIVE")));
    const S_GROUPTECHSTATE g = turn.Groups(u"Alpha").at(1);
    EXPECT_EQ(Val(g.tech[0]), Val(2.0f));
    EXPECT_EQ(Val(g.tech[1]), Val(1.0f));
    EXPECT_EQ(Val(g.state), Val(GS_UPGRADE));
    // (1 - 1/2) x 10 x drive block 10 = 50 per ship, five ships.
    EXPECT_FLOAT_EQ(Val(turn.Planet(u"Mars").freeProduction), Val(300 - 250));
    // Nothing is left to raise: a warning, the group stays upgrading.
    const S_ORDEROUTCOME again = turn.Apply(u"X 1 drive");
    EXPECT_EQ(Val(again.message), Val(OM_NOTHING_TO_UPGRADE));
    EXPECT_EQ(Val(again.normalized), Val(QStringLiteral("X 1 DRIVE")));
}

TEST(UpgradeOrder, ALevelAskedIsTheTarget) {
    COrderTurn turn;
    EXPECT_EQ(Val(turn.Apply(u"X 1 drive 0 1.5").normalized), Val(QStringLiteral("X 1 DRIVE 5 1.50")));
    EXPECT_FLOAT_EQ(Val(turn.Groups(u"Alpha").at(1).tech[0]), Val(1.5f));
    EXPECT_NEAR(Val(turn.Planet(u"Mars").freeProduction), Val(300 - 5 * (1 - 1 / 1.5) * 100), 1e-3);
}

TEST(UpgradeOrder, ProductionForFewerShipsSplitsThem) {
    COrderTurn turn;
    // All four blocks cost 100 per ship: 300 pays for three of the five.
    EXPECT_EQ(Val(turn.Apply(u"X 1 all").normalized), Val(QStringLiteral("X 1 ALL 0")));
    const auto groups = turn.Groups(u"Alpha");
    EXPECT_EQ(Val(groups.at(1).ships), Val(2));
    EXPECT_EQ(Val(groups.at(1).tech[0]), Val(1.0f));
    ASSERT_EQ(Val(groups.count(10)), Val(1u));
    EXPECT_EQ(Val(groups.at(10).ships), Val(3));
    EXPECT_EQ(Val(groups.at(10).tech[0]), Val(2.0f));
    EXPECT_EQ(Val(groups.at(10).tech[1]), Val(1.5f));
    EXPECT_EQ(Val(groups.at(10).state), Val(GS_UPGRADE));
    EXPECT_NEAR(Val(turn.Planet(u"Mars").freeProduction), Val(0), 1e-3);
}

// Where an upgraded group ends up. In a game whose reports list its options (as this
// server's do) a whole group raised one technology at a time leaves its fleet (the
// fleet's figures recomputed without it), raised in all technologies at once it
// stays, as the server takes them. In a game whose reports list none the group stays
// in its fleet whatever it raises, and the fleet's state follows its first group: a
// fleet that upgrades cannot be sent. Ships split off are in no fleet either way.
// Groups 3 (5 ships) and 4 (2) are Red.
TEST(UpgradeOrder, WhetherAnUpgradedGroupStaysInItsFleet) {
    struct S_CASE {
        const char16_t* line;
        uint32_t options;
        int32_t group;
        bool inRed;
        int32_t redGroups;
    };
    const S_CASE cases[] = {
        {u"X 3 drive", GO_OPTIONSREAD, 3, false, 1},
        {u"X 3 DRIVE 5 1.5", GO_OPTIONSREAD, 3, false, 1},
        {u"X 4 weapons", GO_OPTIONSREAD, 4, false, 1},
        {u"X 4 all", GO_OPTIONSREAD, 4, true, 2},
        {u"X 3 drive 2", GO_OPTIONSREAD, 3, true, 2},
        {u"X 3 drive 2", GO_OPTIONSREAD, 10, false, 2},
        {u"X 3 drive", 0, 3, true, 2},
        {u"X 3 DRIVE 5 1.5", 0, 3, true, 2},
        {u"X 4 weapons", 0, 4, true, 2},
        {u"X 4 all", 0, 4, true, 2},
        {u"X 3 drive 2", 0, 3, true, 2},
        {u"X 3 drive 2", 0, 10, false, 2},
    };
    for (const S_CASE& c : cases) {
        const std::string what =
            QString::fromStdU16String(c.line).toStdString() + " options " + std::to_string(c.options);
        COrderTurn turn(c.options);
        const S_ORDEROUTCOME out = turn.Apply(c.line);
        EXPECT_FALSE(out.normalized.isEmpty()) << what;
        const auto groups = turn.Groups(u"Alpha");
        ASSERT_EQ(Val(groups.count(c.group)), Val(1u)) << what;
        EXPECT_EQ(Val(groups.at(c.group).fleet == turn.fleets[u"Red"]), Val(c.inRed)) << what << " group " << c.group;
        const S_FLEETRECORD red = turn.Fleets(u"Alpha").at(u"Red");
        EXPECT_EQ(Val(red.groups), Val(c.redGroups)) << what;
        EXPECT_NE(Val(red.state), Val(GS_GONE));
        if (c.inRed && groups.at(c.group).state == GS_UPGRADE) {
            // The fleet's state is its first group's (group 3), and an upgrading group holds it.
            EXPECT_EQ(Val(red.state), Val(c.group == 3 ? GS_UPGRADE : groups.at(3).state)) << what;
            const S_ORDEROUTCOME send = turn.Apply(u"S Red Venus");
            EXPECT_EQ(Val(send.status), Val(uint8_t(1))) << what;
            EXPECT_EQ(Val(turn.Groups(u"Alpha").at(3 + 4 - c.group).state), Val(groups.at(3 + 4 - c.group).state))
                << what << ": the other group of the fleet did not move";
        }
    }
}

// A fleet whose last group left it by an upgrade goes, as after "B": the tables no longer show it.
TEST(UpgradeOrder, AFleetLeftEmptyByUpgradesGoes) {
    COrderTurn turn(GO_OPTIONSREAD);
    ASSERT_TRUE(turn.Import(u"X 3 drive\nX 4 weapons\n"));
    for (const S_ORDERLINE& l : turn.Orders())
        EXPECT_EQ(Val(l.status), Val(uint8_t(255))) << QString::fromStdU16String(l.line).toStdString();
    const auto groups = turn.Groups(u"Alpha");
    EXPECT_TRUE(groups.at(3).fleet.IsNone());
    EXPECT_TRUE(groups.at(4).fleet.IsNone());
    const S_FLEETRECORD red = turn.Fleets(u"Alpha").at(u"Red");
    EXPECT_EQ(Val(red.groups), Val(0));
    EXPECT_EQ(Val(red.state), Val(GS_GONE));
}

// A race that has no groups at all has no group chain: a line naming a group
// says the group is missing, not that the race or the change is at fault.
TEST(GroupLines, ARaceWithoutGroupsIsToldTheGroupIsMissing) {
    for (const std::u16string line :
         {u"G 99 #5", u"G 99 Rigel 2", u"B 99", u"K 99 1", u"X 99 drive", u"S 99 Mars", u"L 99 MAT", u"U 99"}) {
        COrderTurn turn;
        turn.Patch<RK_RACE>(turn.races[u"Alpha"], [](S_RACESTATE& r) { r.groups = S_STORAGELINK(); });
        const QByteArray before = turn.Bytes();
        const S_ORDEROUTCOME out = turn.Apply(line);
        EXPECT_EQ(Val(out.message), Val(OM_GROUP_NOT_FOUND)) << QString::fromStdU16String(line).toStdString();
        EXPECT_EQ(Val(out.status), Val(1)) << QString::fromStdU16String(line).toStdString();
        EXPECT_EQ(out.values, QStringList{QStringLiteral("99")});
        EXPECT_TRUE(turn.Bytes() == before) << QString::fromStdU16String(line).toStdString();
    }
}

}  // namespace
