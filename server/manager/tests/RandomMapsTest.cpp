/*
 * Generates maps from many fixed seeds and checks the finished Game objects against rules on
 * ownership, spacing and counts. A test seeds the kernel's shared random generator, fills a fresh
 * Game through NewGame, hands it to one of the Generate methods and passes the result to CheckMap
 * or to checks of its own layout. Seeding has to come before generation, because the random state
 * is global and carries over from one test to the next. Generation may fail for a seed, so the
 * seed loops skip failures and then demand a minimum number of successes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "server/kernel/CriticalSectionGuard.h"
#include "server/kernel/KernelRandom.h"
#include "server/manager/RandomMaps.h"
#include "server/manager/tests/ManagerTestSupport.h"

using namespace VORLAX_KERNEL;
using namespace managertest;

namespace {

void SeedKernel(uint32_t seed) {
    // The guard holds the shared generator for the length of this function, so it is free again
    // when a map generator draws its numbers.
    CriticalSectionGuard<rand250> generator(&g_KernelRandom());
    generator->Seed(seed);
}

// A new game as the builders hand it to a generator: races, options, size.
void NewGame(Game& game, int races, double size, const std::string& options) {
    game.Name = "map";
    game.Size = size;
    game.Options = options;
    for (int i = 0; i < races; ++i)
        game.Races.emplace_back(&game, i, "r" + std::to_string(i), "p", "", "-", std::to_string(i), i);
    // Races are attached in a second pass, when the list no longer grows and their addresses stay
    // put.
    for (Race& r : game.Races) r.AttachToGame(&game);
}

double Distance(const Game& game, const Planet& a, const Planet& b) {
    return std::sqrt(game.GetDistance2({a.x, a.y}, {b.x, b.y}));
}

// What every generated map must hold.
void CheckMap(const Game& game, int planets, int worldsPerRace, const std::string& what) {
    // A failed assertion leaves this function but not the calling test, which goes on with its own
    // checks.
    ASSERT_EQ(game.GetPlanetCount(), planets) << what;
    std::set<std::string> names;
    std::map<int, int> worlds;
    for (int i = 0; i < game.GetPlanetCount(); ++i) {
        const Planet& p = game.GetPlanet(i);
        EXPECT_EQ(p.number, i) << what;
        EXPECT_TRUE(names.insert(p.name).second) << what << " " << p.name;
        EXPECT_GE(p.x, 0) << what;
        // The upper bound is exclusive: on a wrapped map a coordinate equal to the size is the
        // same place as 0.
        EXPECT_LT(p.x, game.Size) << what;
        EXPECT_GE(p.y, 0) << what;
        EXPECT_LT(p.y, game.Size) << what;
        if (p.owner < 0) {
            EXPECT_EQ(p.kind, 0) << what;
            EXPECT_EQ(p.productionSubject, "Capital") << what;
        } else {
            ++worlds[p.owner];
            EXPECT_TRUE(game.GetRace(p.owner).ownedPlanets.count(i)) << what;
        }
    }
    for (const Race& r : game.Races) {
        // A race without planets has no entry, so the lookup gives 0 and the comparison fails.
        // Together with the membership test above, equal counts mean that ownedPlanets holds
        // exactly the planets naming this race as owner.
        EXPECT_EQ(worlds[r.number], worldsPerRace) << what << " race " << r.number;
        EXPECT_EQ(static_cast<int>(r.ownedPlanets.size()), worldsPerRace) << what;
    }
}

// The pointers lead into game.Planets and hold only while that list is unchanged.
std::vector<const Planet*> Homes(const Game& game) {
    std::vector<const Planet*> homes;
    for (const Planet& p : game.Planets)
        if (p.kind == 1) homes.push_back(&p);
    return homes;
}

TEST(RandomMaps, PointsKeepTheirDistanceOnTheWrappedMap) {
    Game game;
    game.Size = 100;
    const std::vector<PointT<double>> list = {{1, 1}};
    // Across the edges the offsets are 2 and 2, not 98 and 98, so the points are sqrt(8) = 2.83
    // apart, which is below 3.
    EXPECT_FALSE(RandomMapGenerator::CanPlacePoint({99, 99}, game, 3, list));
    EXPECT_TRUE(RandomMapGenerator::CanPlacePoint({4, 1}, game, 3, list));  // exactly d away
    EXPECT_TRUE(RandomMapGenerator::CanPlacePoint({50, 50}, game, 3, {}));
    // An empty list does not make every point acceptable: a distance as large as the map itself is
    // refused.
    EXPECT_FALSE(RandomMapGenerator::CanPlacePoint({50, 50}, game, 100, {}));
}

TEST(RandomMaps, ScatteredSingleWorldMapsOverManySeeds) {
    RandomMapGenerator generator;
    int made = 0;
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        SeedKernel(seed);
        Game game;
        NewGame(game, 8, 250, "");
        if (!generator.GenerateSinglePlanetMap(game, 60, false)) continue;
        ++made;
        CheckMap(game, 60, 1, "scattered seed " + std::to_string(seed));
        const auto homes = Homes(game);
        // Each pair of homes is compared once; the 0.01 absorbs rounding in the coordinates and
        // the square root.
        for (size_t a = 0; a < homes.size(); ++a)
            for (size_t b = a + 1; b < homes.size(); ++b) EXPECT_GE(Distance(game, *homes[a], *homes[b]), 36 - 0.01);
        for (const Planet& p : game.Planets) {
            for (const Planet& q : game.Planets) {
                if (&p == &q) continue;
                EXPECT_GE(Distance(game, p, q), 3 - 0.01);
            }
        }
    }
    // At most 9 of the 200 seeds may fail. Without this floor a generator that gives up on every
    // seed would pass.
    EXPECT_GT(made, 190);
}

TEST(RandomMaps, ThreeWorldMapsGiveEachRaceAHomeAndTwoSecondaryWorlds) {
    RandomMapGenerator generator;
    for (const char* options : {"3", "3K"}) {
        int made = 0;
        for (uint32_t seed = 1; seed <= 200; ++seed) {
            SeedKernel(seed);
            Game game;
            NewGame(game, 6, 300, options);
            if (!generator.GenerateThreePlanetMap(game, 60, false)) continue;
            ++made;
            CheckMap(game, 60, 3, std::string(options) + " seed " + std::to_string(seed));
            for (const Planet& p : game.Planets)
                if (p.kind == 2) {
                    // A secondary world finds its home through the common owner, and the assertion
                    // below stops before a missing home is dereferenced.
                    const Planet* home = nullptr;
                    for (const Planet* h : Homes(game))
                        if (h->owner == p.owner) home = h;
                    ASSERT_NE(home, nullptr);
                    EXPECT_LE(Distance(game, p, *home), 10.01);
                }
        }
        EXPECT_GT(made, 150) << options;
    }
}

TEST(RandomMaps, ClusteredSingleWorldMapsShareThePlanetsOut) {
    RandomMapGenerator generator;
    int made = 0;
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        SeedKernel(seed);
        Game game;
        NewGame(game, 5, 400, "K");
        if (!generator.GenerateSinglePlanetMap(game, 50, false)) continue;
        ++made;
        CheckMap(game, 50, 1, "clustered seed " + std::to_string(seed));
    }
    EXPECT_GT(made, 150);
}

TEST(RandomMaps, TeamMapsPlaceEveryRaceOnceNearItsTeam) {
    RandomMapGenerator generator;
    int made = 0;
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        SeedKernel(seed);
        Game game;
        NewGame(game, 6, 300, "t3");
        game.Teams = {STeam("a"), STeam("b")};
        game.Teams[0].members = {0, 1, 2};
        game.Teams[1].members = {3, 4, 5};
        if (!generator.GenerateTeamMap(game, 60, false)) continue;
        ++made;
        CheckMap(game, 60, 3, "team seed " + std::to_string(seed));
        int supers = 0, bigs = 0;
        for (const Planet& p : game.Planets) {
            // rfind with position 0 matches at the start of the name only, and the bool adds 1 for
            // a match.
            supers += p.name.rfind("Super-", 0) == 0;
            bigs += p.name.rfind("Big-", 0) == 0;
        }
        // S = 60 - 18 = 42: RoundToInt(2.52) = 3 super and RoundToInt(7.56) = 8 big planets.
        EXPECT_EQ(supers, 3);
        EXPECT_EQ(bigs, 8);
        for (const Planet* home : Homes(game)) {
            for (const Planet& p : game.Planets) {
                if (p.name.rfind("Super-", 0) != 0 && p.name.rfind("Big-", 0) != 0) continue;
                EXPECT_GE(Distance(game, *home, p), 30 - 0.01);
            }
        }
    }
    EXPECT_GT(made, 150);
}

TEST(RandomMaps, TeamListsMustHoldEveryRaceExactlyOnce) {
    std::vector<std::string> log;
    RandomMapGenerator generator([&](const std::string& text) { log.push_back(text); });
    Game game;
    NewGame(game, 4, 300, "t3");
    game.Teams = {STeam("a"), STeam("b")};
    // Four entries for four races, yet race 1 is listed twice and race 3 not at all, so comparing
    // counts alone would not notice.
    game.Teams[0].members = {0, 1, 1};
    game.Teams[1].members = {2};
    EXPECT_FALSE(generator.GenerateTeamMap(game, 30, true));
    game.Teams[0].members = {0, 1};
    // 9 is no race of this game, and race 3 is still missing.
    game.Teams[1].members = {2, 9};
    EXPECT_FALSE(generator.GenerateTeamMap(game, 30, true));
    game.Teams[1].members = {2, 3};
    // The teams are right now, but 4 races need 4 * 3 = 12 planets, one more than given.
    EXPECT_FALSE(generator.GenerateTeamMap(game, 11, true));  // fewer than three planets a race
    EXPECT_EQ(log.back(), "Not enough planets to placing all HWs and DWs.\n");
    EXPECT_EQ(log[0], "Every race must be in exactly one team.\n");
}

TEST(RandomMaps, TheHexagonalLayoutFitsItsRacesExactly) {
    RandomMapGenerator generator;
    SeedKernel(3);
    Game game;
    NewGame(game, 8, 500, "6");
    // The layout sets both numbers itself: the requested 999 planets and the size of 500 give way
    // to 12 planets on a map of 104.
    ASSERT_TRUE(generator.GenerateSinglePlanetMap(game, 999, false));
    EXPECT_DOUBLE_EQ(game.Size, 104);
    CheckMap(game, 12, 1, "hexagonal");
    // Columns d = 34.67 apart, rows 26 apart, odd rows moved on by 1.5 d; a contestable planet between.
    std::multiset<std::pair<double, double>> homes, contestable;
    // With d = 104 / 3, row 1 has homes at 52 and 86.67 and its contestable planet at 121.33,
    // which wraps to 17.33 and rounds to 17. Multisets keep duplicates, so two planets on one spot
    // would show.
    for (const Planet& p : game.Planets) (p.kind == 1 ? homes : contestable).insert({std::round(p.x), std::round(p.y)});
    EXPECT_EQ(homes, (std::multiset<std::pair<double, double>>{
                         {0, 0}, {35, 0}, {52, 26}, {87, 26}, {0, 52}, {35, 52}, {52, 78}, {87, 78}}));
    EXPECT_EQ(contestable, (std::multiset<std::pair<double, double>>{{69, 0}, {17, 26}, {69, 52}, {17, 78}}));
    for (int races : {10, 6}) {
        Game other;
        NewGame(other, races, 500, "6");
        EXPECT_FALSE(generator.GenerateSinglePlanetMap(other, 20, false)) << races;
        EXPECT_EQ(other.GetRaceCount(), races);
    }
    // Eight races fit the layout above, so here it is the three worlds for each race that the
    // layout refuses.
    Game three;
    NewGame(three, 8, 500, "36");
    EXPECT_FALSE(generator.GenerateThreePlanetMap(three, 40, false));
}

TEST(RandomMaps, ClusteredMapsNeedRoomForTheirClusters) {
    std::vector<std::string> log;
    RandomMapGenerator generator([&](const std::string& text) { log.push_back(text); });
    Game game;
    NewGame(game, 10, 100, "3K");
    EXPECT_FALSE(generator.GenerateThreePlanetMap(game, 40, true));
    EXPECT_EQ(log.back(), "Can't create clustering map for 10 races with size 100.00\n");
}

}  // namespace
