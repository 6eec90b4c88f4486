#include <gtest/gtest.h>

#include "client/mapview/MapSelection.h"
#include "client/mapview/tests/MapTestSupport.h"
#include "client/turndata/readers/TurnReader.h"

namespace {
// The links of the sample turn's planets by number.
std::map<int, DROP::S_DROPPLANET> PlanetsByNumber(CGameDB& db) {
    std::map<int, DROP::S_DROPPLANET> out;
    CSingleLock lock(db.m_cs);
    CTurnReader reader(db);
    S_STORAGEITERATOR it = reader.GetFirstPlanet();
    DROP::S_DROPPLANET p;
    while (reader.GetNextPlanet(it, p)) out[int(p.planet.number)] = p;
    return out;
}
}  // namespace

TEST(MapHypercast, OnePlanetNeedsExactlyOneSelectedObject) {
    CMapTestGame game;
    auto planets = PlanetsByNumber(game.DB());
    ASSERT_TRUE(planets.count(1) && planets.count(7) && planets.count(11));
    const DROP::S_DROPPLANET& from = planets[1];
    const auto request = BuildHypercastRequest(game.DB(), game.Key(), u"Nebula", from, {planets[7].planetLink}, false);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->gameName, u"Nebula");
    EXPECT_EQ(request->key, game.Key());
    ASSERT_EQ(request->to.size(), 1u);
    EXPECT_EQ(request->to[0].name, u"Krellhome");
    EXPECT_TRUE(request->text.empty());
    EXPECT_FALSE(BuildHypercastRequest(game.DB(), game.Key(), u"Nebula", from,
                                       {planets[7].planetLink, planets[8].planetLink}, false)
                     .has_value());
    EXPECT_FALSE(BuildHypercastRequest(game.DB(), game.Key(), u"Nebula", from, {}, false).has_value());
}

TEST(MapHypercast, SeveralPlanetsNeverIncludeTheSenderAndUnnamedOnesGetTheirNumber) {
    CMapTestGame game;
    auto planets = PlanetsByNumber(game.DB());
    DROP::S_DROPPLANET from = planets[1];
    from.name.clear();
    const auto request = BuildHypercastRequest(game.DB(), game.Key(), u"Nebula", from,
                                               {from.planetLink, planets[8].planetLink, planets[7].planetLink}, true);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->from.name, u"#1");
    ASSERT_EQ(request->to.size(), 2u);
    EXPECT_EQ(request->to[0].name, u"Outpost");
    EXPECT_EQ(request->to[1].name, u"Krellhome");
    EXPECT_FALSE(BuildHypercastRequest(game.DB(), game.Key(), u"Nebula", from, {}, true).has_value());
}

TEST(MapMoveTarget, SpeedsOfTheRacesGroupsAtTheLastPickedPlanet) {
    CMapTestGame game;
    auto planets = PlanetsByNumber(game.DB());
    // Two scouts of drive 1 at technology 3.5 orbit Zorgonia: 70 units a turn loaded, as they are and empty.
    const S_MOVETARGETPICK pick =
        BuildMoveTargetPick(game.DB(), game.Key(), {planets[7].planetLink, planets[1].planetLink});
    ASSERT_EQ(pick.planets.size(), 2u);
    EXPECT_NEAR(pick.speeds[0], 70.0f, 0.01f);
    EXPECT_NEAR(pick.speeds[1], 70.0f, 0.01f);
    EXPECT_NEAR(pick.speeds[2], 70.0f, 0.01f);
    // No groups of the race at Krellhome: all three speeds are 0.
    const S_MOVETARGETPICK none = BuildMoveTargetPick(game.DB(), game.Key(), {planets[7].planetLink});
    EXPECT_EQ(none.speeds, (std::array<float, 3>{0, 0, 0}));
    EXPECT_TRUE(BuildMoveTargetPick(game.DB(), game.Key(), {}).planets.empty());
}

TEST(MapCarriedSelection, PlanetsAreCarriedByNumber) {
    CMapTestGame game;
    CMapTestGame other;
    auto planets = PlanetsByNumber(game.DB());
    auto others = PlanetsByNumber(other.DB());
    const auto carried = CarrySelection(other.DB(), game.DB(), {planets[7].planetLink, planets[10].planetLink});
    ASSERT_EQ(carried.size(), 2u);
    EXPECT_EQ(carried.front(), others[7].planetLink);
    EXPECT_EQ(carried.back(), others[10].planetLink);
    EXPECT_TRUE(CarrySelection(other.DB(), game.DB(), {S_STORAGELINK(-1, 0)}).empty());
}

TEST(MapRaceColours, OwnerRacesOfTheSelectionEachOnce) {
    CMapTestGame game;
    auto planets = PlanetsByNumber(game.DB());
    const auto races = CollectSelectedRaces(
        game.DB(), {planets[7].planetLink, planets[8].planetLink, planets[1].planetLink, planets[10].planetLink});
    ASSERT_EQ(races.size(), 2u);
    EXPECT_EQ(races[0].first, u"Krell");
    EXPECT_EQ(races[1].first, u"Zorgons");
    EXPECT_TRUE(CollectSelectedRaces(game.DB(), {planets[10].planetLink}).empty());  // uninhabited
}

TEST(MapOwners, OwnedPlanetsGiveTheirRacesOnceJoinedBySemicolons) {
    CMapTestGame game;
    auto planets = PlanetsByNumber(game.DB());
    EXPECT_EQ(CollectOwnerNames(game.DB(), {planets[7].planetLink, planets[10].planetLink, planets[8].planetLink,
                                            planets[1].planetLink}),
              u"Krell;Zorgons");
    EXPECT_EQ(CollectOwnerNames(game.DB(), {planets[10].planetLink, planets[11].planetLink}), u"");
    EXPECT_EQ(ReadSelectedPlanets(game.DB(), {planets[10].planetLink, S_STORAGELINK(-1, 0)}).size(), 1u);
}
