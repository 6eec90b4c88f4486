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
