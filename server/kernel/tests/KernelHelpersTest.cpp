// Race number range, planet order by size, and the ranking of races at a planet.
#include <gtest/gtest.h>

#include "server/kernel/Game.h"
#include "server/kernel/PlanetRanking.h"
#include "server/kernel/tests/KernelFixture.h"

namespace {

using namespace VORLAX_KERNEL;

TEST(KernelHelpers, RaceNumberRange) {
    Game game;
    for (const char* n : {"A", "B", "C"}) kerneltest::AddRace(game, n);
    // With three races the valid numbers are 0 to 2. The value 3 is the first one past the end,
    // and INT32_MIN is the lowest a number can be.
    const std::pair<int, bool> cases[] = {{-1, true}, {3, true}, {2, false}, {0, false}, {INT32_MIN, true}};
    for (const auto& [number, invalid] : cases) {
        Race r = game.Races[0];
        r.number = number;
        EXPECT_EQ(r.HasInvalidNumber(), invalid) << number;
    }
    Race moved = game.Races[0];
    moved.number = 2;  // in range, though not its index: valid
    EXPECT_FALSE(moved.HasInvalidNumber());
    // A default race belongs to no game, so there is no range it could be in.
    EXPECT_TRUE(Race().HasInvalidNumber());
}

TEST(KernelHelpers, PlanetsBySize) {
    Game game;
    kerneltest::AddPlanet(game, "a", 0, 0, -1, 10);
    kerneltest::AddPlanet(game, "b", 0, 0, -1, 20);
    kerneltest::AddPlanet(game, "c", 0, 0, -1, 20);
    EXPECT_TRUE(game.IsPlanetSmaller(0, 1));
    EXPECT_FALSE(game.IsPlanetSmaller(1, 0));
    // Planets 1 and 2 both have size 20. Neither is smaller than the other, as a sort needs from a
    // strict order.
    EXPECT_FALSE(game.IsPlanetSmaller(1, 2));
    EXPECT_FALSE(game.IsPlanetSmaller(2, 1));
    EXPECT_FALSE(game.IsPlanetSmaller(0, 0));
    EXPECT_FALSE(game.IsPlanetSmaller(0, 7)) << "no such planet";
    kerneltest::AddRace(game, "A");
    EXPECT_TRUE(game.Races[0].IsPlanetSmaller(0, 1));
    EXPECT_FALSE(game.Races[0].IsPlanetSmaller(2, 1));
}

TEST(KernelHelpers, RankingAtAPlanet) {
    Game game;
    for (const char* n : {"A", "B", "C", "D", "E"}) kerneltest::AddRace(game, n);
    // One list of battle ship types per race, indexed by race number; a list that is not empty
    // marks a race that fought here.
    kerneltest::AddPlanet(game, "field", 0, 0).battleShipTypes.resize(5);
    for (Race& r : game.Races) kerneltest::AddShipType(r, "Ship", 1, 0, 0, 0, 0);
    Planet& p = game.Planets[0];
    // D fought and has 2 ships in orbit; B and E fought with nothing left; A has 5 ships and did not fight.
    p.battleShipTypes[3] = {0};
    p.battleShipTypes[1] = {0};
    p.battleShipTypes[4] = {0};
    kerneltest::AddGroupAt(game.Races[3], 0, 2, 0);
    kerneltest::AddGroupAt(game.Races[0], 0, 5, 0);
    PlanetRanking ranking(game, 0);
    const std::multimap<double, int>& result = ranking.FinishRanking();
    std::vector<std::pair<double, int>> order(result.begin(), result.end());
    // The key is the number of ships at the planet. C neither fought nor has ships, so it is
    // absent. B and E share key 0 and keep the order in which they were inserted.
    EXPECT_EQ(order, (std::vector<std::pair<double, int>>{{0, 1}, {0, 4}, {2, 3}, {5, 0}}));
    EXPECT_EQ(ranking.candidates, (std::set<int>{1, 4}));

    PlanetRanking empty(game, 0);
    // With both fields emptied nothing is ranked, although ships are still in orbit: finishing
    // works from these fields and does not scan the game again.
    empty.candidates.clear();
    empty.ranking.clear();
    EXPECT_TRUE(empty.FinishRanking().empty());
}

}  // namespace
