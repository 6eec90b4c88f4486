/*
 * Checks the answers a Game gives from its own members: defaults, option letters, lookups of
 * races, teams and planets, readiness for the next turn and the roster. Games are built by hand in
 * memory with small helpers, and nothing is read from disk. Most tests run a table of inputs whose
 * rows sit on either side of a limit, such as the last turn of a temporary password. Lookups that
 * find nothing answer with -1, an empty text or a null pointer, depending on what they return.
 */
#include <gtest/gtest.h>

#include "KernelFixture.h"

using namespace kerneltest;

namespace {

TEST(GameTest, DefaultsOfANewGame) {
    Game game;
    EXPECT_EQ(game.RulesVersion, 3.0);
    EXPECT_EQ(game.FormatVersion, 31);
    EXPECT_TRUE(game.ListNotFinished);
    EXPECT_EQ(game.DatabaseState, DbDetached);
    EXPECT_EQ(game.ElectionShare1, 0.67);
    EXPECT_EQ(game.ElectionShare2, 0.75);
    EXPECT_EQ(game.FavourableEvent, 6);
    EXPECT_EQ(game.UnfavourableEvent, 14);
    // The limit counts as reached: version 31 is at least 31.
    EXPECT_TRUE(game.IsFormatAtLeast(31));
    EXPECT_FALSE(game.IsFormatAtLeast(32));
}

// Checks all pairs of letter and test, 30 by 30, so a test that answers to a second letter fails.
// Pairs that differ in case alone, such as T and t or M and m, must stay apart.
TEST(GameTest, EachOptionLetterHasItsOwnTest) {
    using Test = bool (Game::*)() const;
    struct Case {
        char letter;
        Test test;
    } cases[] = {
        {'6', &Game::HasOption6},
        {'3', &Game::IsThreePlanetsVersion},
        {'K', &Game::IsClusteredMap},
        {'L', &Game::IsDriveLimitEnabled},
        {'V', &Game::IsVCommandDisabled},
        {'H', &Game::IsBlind},
        {'C', &Game::IsKillProduceCapVersion},
        {'T', &Game::IsTowingVersion},
        {'F', &Game::IsTerraformingVersion},
        {'D', &Game::IsPlanetDefenceVersion},
        {'g', &Game::IsGiftCommandDisabled},
        {'A', &Game::IsACommandDisabled},
        {'S', &Game::IsSuperBlind},
        {'_', &Game::IsTurboTechnologies},
        {'U', &Game::IsProductionChangeHidden},
        {'M', &Game::IsPlanetsMovement},
        {'W', &Game::IsNonlinearTechnologies},
        {'B', &Game::IsMassProductionBonus},
        {'P', &Game::IsPoorMap},
        {'N', &Game::IsNoviceMode},
        {'t', &Game::IsTeamMode},
        {'R', &Game::IsResearchingDisabled},
        {'m', &Game::IsMassLimitedByCargoTech},
        {'b', &Game::HasBombs},
        {'d', &Game::IsTrusteeDisabled},
        {'e', &Game::IsCollectingExperience},
        {'f', &Game::IsFlamesLimitation},
        {'u', &Game::IsTurboProduction},
        {'2', &Game::IsWithoutDrones},
        {'v', &Game::IsUnstableUniverse},
    };
    for (const auto& c : cases) {
        Game game;
        game.Options = std::string(1, c.letter);
        for (const auto& other : cases)
            EXPECT_EQ((game.*other.test)(), other.letter == c.letter) << c.letter << " vs " << other.letter;
    }
    // The loop below indexes both tables with the same i, so a length mismatch has to stop the
    // test first. A new option needs a row at the same place in each.
    ASSERT_EQ(std::size(g_GameOptions), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(g_GameOptions[i].letter, cases[i].letter);
}

TEST(GameTest, OptionsTextAndBareOptionTests) {
    Game game;
    // Towing comes out before team although t stands before T here, so the text does not follow
    // the order of the letters. The 6 adds no line.
    game.Options = "tT6";
    EXPECT_EQ(game.OptionsText(), "Towing version.\nTeam mode.\n");
    // These take the bare options text, so they can be asked without a Game.
    EXPECT_TRUE(OptionsHaveOption6("K6"));
    EXPECT_TRUE(OptionsAreClusteredMap("K6"));
    EXPECT_FALSE(OptionsAreThreePlanetsVersion("K6"));
}

// Holds near-duplicates on purpose: race names that differ in case, two teams called Red and two
// planets called Rock.
class GameLookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        AddRace(game, "Alpha", "secret");
        AddRace(game, "alpha", "other");
        AddRace(game, "Gamma", "");
        game.Races[2].password.clear();  // a race whose password was lost
        game.Turn = 10;
        // The two numbers are the turns between which the password works, the second one excluded.
        // At turn 10, 8 to 11 is open, 5 to 10 has just ended and 11 to 20 has not begun.
        game.TempPasswords["tmp-open"] = {"Gamma", "x", 8, 11};
        game.TempPasswords["tmp-last"] = {"Alpha", "x", 5, 10};
        game.TempPasswords["tmp-future"] = {"Alpha", "x", 11, 20};
        // The window is open, but the race it names does not exist, so the lookup must still fail.
        game.TempPasswords["tmp-gone"] = {"Nobody", "x", 1, 20};
        game.Teams = {STeam("Red"), STeam("Blue"), STeam("Red")};
        AddPlanet(game, "Home", 10, 10, 0);
        AddPlanet(game, "Rock", 20, 20);
        AddPlanet(game, "Rock", 30, 30);
    }
    Game game;
};

TEST_F(GameLookupTest, RacesByExactName) {
    EXPECT_EQ(game.FindRaceId("Alpha"), 0);
    EXPECT_EQ(game.FindRaceId("alpha"), 1);
    EXPECT_EQ(game.FindRaceId("ALPHA"), -1);
    EXPECT_EQ(game.FindRaceId(""), -1);
}

// The empty text must find nobody, even though Gamma's stored password is empty; otherwise a blank
// entry would let its sender in as Gamma.
TEST_F(GameLookupTest, RacesByPasswordWithTemporaryWindows) {
    struct Case {
        const char* text;
        int race;
        bool temporary;
    } cases[] = {
        {"secret", 0, false},      {"other", 1, false},     {"tmp-open", 2, true}, {"tmp-last", -1, false},
        {"tmp-future", -1, false}, {"tmp-gone", -1, false}, {"", -1, false},       {"SECRET", -1, false},
    };
    for (const auto& c : cases) {
        // Starts as the opposite of the expected value, so the lookup has to write the flag on
        // success, on failure and for ordinary passwords alike.
        bool flag = !c.temporary;  // the flag is cleared first
        EXPECT_EQ(game.FindRaceIdByPassword(c.text, &flag), c.race) << c.text;
        EXPECT_EQ(flag, c.temporary) << c.text;
    }
    // The flag may be left out when the caller does not care which kind of password matched.
    EXPECT_EQ(game.FindRaceIdByPassword("secret"), 0);
}

TEST_F(GameLookupTest, TeamsAndPlanets) {
    EXPECT_EQ(game.FindTeam("Red"), 2);  // the later of two equal names
    EXPECT_EQ(game.FindTeam("Green"), -1);
    EXPECT_EQ(game.GetTeamName(1), "Blue");
    EXPECT_EQ(game.GetTeamName(3), "");
    EXPECT_EQ(game.GetTeamName(-1), "");
    EXPECT_EQ(game.GetTeam(-1), nullptr);
    EXPECT_NE(game.GetTeam(0), nullptr);
    // Of two planets with the same name the first wins, the reverse of the rule for teams.
    EXPECT_EQ(game.FindPlanetByName("Rock"), 1);
    EXPECT_EQ(game.FindPlanetByName("rock"), -1);
}

TEST(GamePlanetNumberTest, NumberedNamesAsTheRaceSeesThem) {
    Game game;
    for (int i = 0; i < 10; ++i) AddPlanet(game, "P" + std::to_string(i), i, i);
    Race& race = AddRace(game, "Blind");
    race.homePlanet = 4;
    // With option S a number counts from the race's home planet and wraps round: with home 4 and
    // ten planets, #7 is (4 + 7) mod 10 = 1 and #9 is 3. Without S it is the plain index, and #10
    // is refused. Ordinary names such as P2 mean the same planet either way.
    struct Case {
        const char* options;
        const char* name;
        int planet;
    } cases[] = {
        {"", "#7", 7},   {"S", "#7", 1}, {"S", "#0", 4},  {"S", "#9", 3}, {"S", "P2", 2},
        {"", "#10", -1}, {"", "#", -1},  {"S", "#x", -1}, {"", "P9", 9},
    };
    for (const auto& c : cases) {
        game.Options = c.options;
        EXPECT_EQ(game.FindPlanetNumber(c.name, race), c.planet) << c.options << " " << c.name;
    }
}

TEST(GameReadinessTest, AllRacesReadyTable) {
    struct RaceState {
        bool out;
        int sleep;
        bool ready;
    };
    // The answer is true when at least one race still in the game is ready and no race that is
    // waited for is unready. Races that are out, or silent for more than 2 turns, neither hold up
    // the turn nor start it by themselves.
    struct Case {
        std::vector<RaceState> races;
        bool expected;
    } cases[] = {
        {{{false, 0, true}, {false, 1, true}}, true},
        {{{false, 0, true}, {false, 0, false}}, false},
        {{{false, 0, true}, {false, 3, false}}, true},   // silent for more than 2 turns: not waited for
        {{{false, 0, true}, {true, 0, false}}, true},    // out of the game
        {{{true, 0, false}, {false, 5, false}}, false},  // nobody ready
        {{{true, 0, true}}, false},                      // only an out race is ready
        {{}, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        Game game;
        for (const auto& s : cases[i].races) {
            Race& r = AddRace(game, "R" + std::to_string(game.GetRaceCount()));
            r.isOut = s.out;
            r.sleepTime = s.sleep;
            r.ready = s.ready;
        }
        EXPECT_EQ(game.AreAllRacesReady(), cases[i].expected) << "case " << i;
    }
}

// The roster keeps the order of the races, and an entry's number is the race's index, counted from
// 0. A race that is out still has its entry.
TEST(GameRosterTest, EntriesCopyTheRaces) {
    Game game;
    AddRace(game, "One").captainOf = {1};
    Race& two = AddRace(game, "Two");
    two.isOut = true;
    two.team = 0;
    auto roster = game.GetRoster();
    ASSERT_EQ(roster.size(), 2u);
    EXPECT_EQ(roster[0].name, "One");
    EXPECT_EQ(roster[0].captainOf, std::set<int32_t>{1});
    EXPECT_EQ(roster[1].isOut, 1);
    EXPECT_EQ(roster[1].number, 1);
    EXPECT_EQ(roster[1].team, 0);
}

}  // namespace
