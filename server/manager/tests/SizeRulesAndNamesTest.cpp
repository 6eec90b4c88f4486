/*
 * Checks the figures for setting up a new game, and the names drawn at random from a tagged word
 * list. The size functions answer 0 for a setup they cannot lay out. A name generator must be
 * loaded before it gives names, and each load replaces the levels of the one before.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "server/manager/BredoGenerator.h"
#include "server/manager/NewGameSizeRules.h"

using namespace VORLAX_KERNEL;

namespace {

struct SizeCase {
    const char* options;
    int planets;
    int races;
    int size;
};

TEST(NewGameSizeRules, TheFewestPlanetsFollowTheLayout) {
    // With 10 races, K adds one planet per race and 3 adds two, so 3K needs 10 + 10 + 20 = 40.
    EXPECT_EQ(GetMinimumPlanets("", 10), 10);
    EXPECT_EQ(GetMinimumPlanets("K", 10), 20);
    EXPECT_EQ(GetMinimumPlanets("3", 10), 30);
    EXPECT_EQ(GetMinimumPlanets("3K", 10), 40);
    EXPECT_EQ(GetMinimumPlanets("6", 8), 12);
    EXPECT_EQ(GetMinimumPlanets("6", 10), 12);
    EXPECT_EQ(GetMinimumPlanets("6", 20), 30);
    const HexLayout hex = HexFigures(8);
    EXPECT_EQ(hex.columns, 2);
    EXPECT_EQ(hex.rows, 4);
    EXPECT_EQ(hex.step, 26);
    // Six races have no hex layout: zero columns mark that, and the minimum below becomes 0.
    EXPECT_EQ(HexFigures(6).columns, 0);
    EXPECT_EQ(GetMinimumPlanets("6", 6), 0);
}

TEST(NewGameSizeRules, TheSmallestMapLeavesRoomForEveryPlanet) {
    const SizeCase cases[] = {
        {"", 40, 10, 212},   {"", 10, 10, 202},   {"", 5, 10, 0},     {"3", 30, 10, 169},   {"3", 60, 10, 201},
        {"K", 40, 10, 215},  {"3K", 40, 10, 203}, {"", 400, 10, 303}, {"3K", 400, 10, 370}, {"6", 0, 8, 104},
        {"6", 999, 10, 104}, {"K", 40, 0, 0},     {"6", 40, 3, 0},
    };
    // Hex maps ignore the planet count: 0 and 999 both give 104, which for 8 races equals 4 rows
    // of step 26.
    for (const SizeCase& c : cases)
        EXPECT_EQ(GetMinimumMapSize(c.options, c.planets, c.races), c.size)
            << c.options << " " << c.planets << " " << c.races;
}

TEST(BredoGenerator, NamesAreMadeOfOnePieceOfEachChosenLevel) {
    CBredoGenerator names(12345);
    names.LoadText("ignored [1c] Kar Tor\n[2v] a e\n[3c] dun n [3v] o");
    ASSERT_EQ(names.Levels().size(), 3u);
    EXPECT_EQ(names.Levels()[2].size(), 2u);
    // Level 2 may be left out, as in Tor + n, while [3c] and [3v] are two entries of the same
    // level.
    const std::regex form("(Kar|Tor)(a|e)?(dun|n|o)");
    std::set<std::string> seen;
    for (int i = 0; i < 400; ++i) {
        const std::string name = names.Generate();
        EXPECT_TRUE(std::regex_match(name, form)) << name;
        seen.insert(name);
    }
    for (const char* name : {"Karadun", "Torn", "Kareo", "Toro"}) EXPECT_TRUE(seen.count(name)) << name;
}

TEST(BredoGenerator, ThreeEntriesOfOneClassNeverFollowEachOther) {
    CBredoGenerator names(7);
    names.LoadText("[1c] a [2c] b [3c] c [3v] v");
    for (int i = 0; i < 200; ++i) {
        const std::string name = names.Generate();
        // "abc" would need class c on all three levels.
        EXPECT_NE(name, "abc");
    }
}

TEST(BredoGenerator, EmptyAndMissingPartsGiveNoNameOrAreSkipped) {
    CBredoGenerator names(1);
    EXPECT_EQ(names.Generate(), "");
    names.Load("/nonexistent/names.dic");
    EXPECT_EQ(names.Generate(), "");
    // Level 2 has no entry and level 1 an entry without pieces: only level 3 gives a piece.
    names.LoadText("[1x] [3y] end [0z] ignored words");
    for (int i = 0; i < 20; ++i) EXPECT_EQ(names.Generate(), "end");
    // A header asking for a huge number of levels is not taken.
    names.LoadText("[4294967295x] a [99999999999y] b [1z] only");
    // Only [1z] counts, so the three levels loaded before are gone too.
    EXPECT_EQ(names.Levels().size(), 1u);
    EXPECT_EQ(names.Generate(), "only");
    names.LoadText("[1a] one [2b] two");
    EXPECT_EQ(names.Generate(), "onetwo");
}

}  // namespace
