/*
 * Checks what is worked out from a selection of planets: a hypercast request, the speeds and reach
 * towards a move target, the same selection in another game, and the names of the owner races.
 * Most tests open a sample game, read its planets into a map keyed by number and pass links from
 * that map to the function under test. The links are looked up in the database given with them.
 * The reach test needs no game and builds its planets by hand.
 */
#include <gtest/gtest.h>

#include "client/mapview/MapSelection.h"
#include "client/mapview/tests/MapTestSupport.h"
#include "client/turndata/readers/TurnReader.h"

namespace {
// The links of the sample turn's planets by number.
std::map<int, DROP::S_DROPPLANET> PlanetsByNumber(CGameDB& db) {
    std::map<int, DROP::S_DROPPLANET> out;
    // The lock covers the whole walk and ends on return; the records handed back are copies that
    // the tests use without it.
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
    // With the last argument false the request goes to a single planet, so two selected links, or
    // none, give no request at all.
    EXPECT_FALSE(BuildHypercastRequest(game.DB(), game.Key(), u"Nebula", from,
                                       {planets[7].planetLink, planets[8].planetLink}, false)
                     .has_value());
    EXPECT_FALSE(BuildHypercastRequest(game.DB(), game.Key(), u"Nebula", from, {}, false).has_value());
}

TEST(MapHypercast, SeveralPlanetsNeverIncludeTheSenderAndUnnamedOnesGetTheirNumber) {
    CMapTestGame game;
    auto planets = PlanetsByNumber(game.DB());
    DROP::S_DROPPLANET from = planets[1];
    // Clearing the name in this copy forces the fallback: a sender without a name is shown by its
    // number, as #1.
    from.name.clear();
    const auto request = BuildHypercastRequest(game.DB(), game.Key(), u"Nebula", from,
                                               {from.planetLink, planets[8].planetLink, planets[7].planetLink}, true);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->from.name, u"#1");
    // Three links go in and two planets come out: the sender's own is dropped, and the others keep
    // the order of the selection, 8 before 7, not that of their numbers.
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
    // Both picks are kept, but the speeds come from the last one only. Planet 1 has to stand last
    // here: with planet 7 last, as further down, they would be 0.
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
    // The game carried to comes first and the one the links belong to second. Both have the same
    // type, so swapping them would still compile.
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

namespace {
DROP::S_DROPPLANET MovedPlanet(float x, float y, float size, float industry, float population, float tech) {
    DROP::S_DROPPLANET p;
    p.planet.x = x;
    p.planet.y = y;
    p.planet.size = size;
    p.planet.industry = industry;
    p.planet.population = population;
    p.owner.race.tech[0] = tech;
    return p;
}
}  // namespace

TEST(MapMoveTarget, ReachOfThePickedPlanetsAtTheTarget) {
    // Travel of a turn: (1 - 0.0004 size) * P * 10 * tech / size, P = 0.75 industry + 0.25
    // population (light mix: 0.9 and 0.1). The map is 100 units square.
    const DROP::S_DROPPLANET slow = MovedPlanet(10, 10, 100, 100, 100, 1);  // 9.6 a turn
    const DROP::S_DROPPLANET fast = MovedPlanet(50, 50, 50, 50, 50, 2);     // 19.6 a turn
    // Industry 200 without population is what makes the two mixes differ: P is 150 or 180. Equal
    // industry and population, as in the two planets above, give the same P with either.
    const DROP::S_DROPPLANET mixed = MovedPlanet(10, 10, 100, 200, 0, 1);   // 14.4, light mix 17.28
    struct S_CASE {
        const char* name;
        std::vector<DROP::S_DROPPLANET> planets;
        uint32_t options;
        S_MOVETARGETREACH expected;
    };
    // The target is (95, 10). From x = 10 that is 85 units straight or 15 across the map's edge,
    // and 15 / 9.6 = 1.56 rounds up to 2 turns. Least and greatest are taken separately for speed,
    // turns and distance: of the two planets the faster one needs more turns, 60.2 / 19.6 rounding
    // up to 4.
    const S_CASE cases[] = {
        {"the short way round the map", {slow}, 0, {9.6f, 9.6f, 2, 2, 15, 15}},
        {"plain distances", {slow}, 0x4, {9.6f, 9.6f, 9, 9, 85, 85}},
        {"light mix", {mixed}, 0x10, {17.28f, 17.28f, 1, 1, 15, 15}},
        {"no light mix with the later rule", {mixed}, 0x10 | 0x10000, {14.4f, 14.4f, 2, 2, 15, 15}},
        {"several planets", {slow, fast}, 0, {9.6f, 19.6f, 2, 4, 15, std::sqrt(45.0f * 45 + 40 * 40)}},
        {"a planet without size does not move", {MovedPlanet(10, 10, 0, 100, 100, 1)}, 0, {0, 0, 0, 0, 15, 15}},
    };
    for (const S_CASE& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = MeasureMoveTarget(c.planets, 95, 10, 100, c.options);
        ASSERT_TRUE(r.has_value());
        EXPECT_NEAR(r->minSpeed, c.expected.minSpeed, 1e-3);
        EXPECT_NEAR(r->maxSpeed, c.expected.maxSpeed, 1e-3);
        EXPECT_EQ(r->minTurns, c.expected.minTurns);
        EXPECT_EQ(r->maxTurns, c.expected.maxTurns);
        EXPECT_NEAR(r->minDistance, c.expected.minDistance, 1e-3);
        EXPECT_NEAR(r->maxDistance, c.expected.maxDistance, 1e-3);
    }
    EXPECT_FALSE(MeasureMoveTarget({}, 95, 10, 100, 0).has_value());
}
