// Vote configurations -> roles, for the standard election and the scenario rules.
#include <gtest/gtest.h>

#include <functional>

#include "server/kernel/Game.h"
#include "server/kernel/tests/KernelFixture.h"
#include "server/turn/Elections.h"

namespace {

using namespace VORLAX_KERNEL;

struct ElectionCase {
    const char* name;
    std::vector<double> population;  // one planet per race
    // Entry i is the race number that race i votes for; its own number is a vote for itself.
    std::vector<int> votes;
    std::vector<std::string> roles;  // empty: no decision
    // Runs after BuildVoters has computed the totals, so it can override anything set there.
    std::function<void(Game&)> setup;
};

// Found by GoogleTest through the argument's namespace; without it a failing case would be printed
// as raw bytes.
void PrintTo(const ElectionCase& c, std::ostream* os) { *os << c.name; }

// Makes up to four races, all at peace, with one planet each. The order matters: relations are
// sized by the final number of races, and planets need their owners to exist.
void BuildVoters(Game& game, const ElectionCase& c) {
    game.Name = "vote";
    game.Size = 100;
    game.Turn = 10;
    game.Random.Seed(1);
    const char* names[] = {"A", "B", "C", "D"};
    for (size_t i = 0; i < c.population.size(); ++i) kerneltest::AddRace(game, names[i]);
    for (Race& r : game.Races) {
        r.relations.assign(game.Races.size(), 1);
        // The relations at the start of the turn, which decide whether a vote counts, so they must
        // be at peace too.
        r.previousRelations.assign(game.Races.size(), 1);
        r.voteFor = c.votes[r.number];
    }
    for (size_t i = 0; i < c.population.size(); ++i)
        kerneltest::AddPlanet(game, "P" + std::to_string(i), 10.0 * i, 0, static_cast<int>(i)).population =
            c.population[i];
    // Must follow the planets, as the totals are drawn from their populations.
    for (Race& r : game.Races) r.RecalculateTotals();
}

std::vector<std::string> Roles(const Game& game) {
    std::vector<std::string> roles;
    for (const Race& r : game.Races) roles.push_back(r.role);
    return roles;
}

using Roles4 = std::vector<std::string>;
const Roles4 kNone = {"", "", "", ""};

// Apart from the case with no population, each case adds up to 1000. In President, 400 + 200 + 200
// = 800 votes win. If race 1 was at war at the turn's start its 200 drop out, and the 600 left
// decide nothing; a war declared since then only turns that voter into Opposition. The broken
// chain also stops at 600.
const ElectionCase kElections[] = {
    {"EmperorBySelfVote", {700, 100, 100, 100}, {0, 1, 2, 3}, {"Emperor", "Barbarian", "Barbarian", "Barbarian"}},
    {"NoWinner", {250, 250, 250, 250}, {0, 1, 2, 3}, {}},
    {"President", {400, 200, 200, 200}, {0, 0, 0, 3}, {"President", "Majority", "Majority", "Opposition"}},
    {"PresidentAtWarWithAVoter",
     {400, 200, 200, 200},
     {0, 0, 0, 0},
     {"President", "Opposition", "Majority", "Majority"},
     [](Game& g) { g.Races[0].relations[1] = 0; }},
    {"VotesOfARaceAtWarAtTurnStartDoNotCount",
     {400, 200, 200, 200},
     {0, 0, 0, 3},
     {},
     [](Game& g) { g.Races[0].previousRelations[1] = 0; }},
    {"AllianceChain", {300, 300, 200, 200}, {1, 2, 0, 3}, {"Ally", "Ally", "Ally", "Barbarian"}},
    {"ChainThroughASelfVoterFails", {300, 300, 200, 200}, {1, 1, 0, 3}, {}},
    {"TeamBeforeEmperor",
     {690, 10, 150, 150},
     {0, 1, 2, 3},
     {"Ally", "Ally", "Barbarian", "Barbarian"},
     [](Game& g) {
         g.Options = "t";
         g.Teams.emplace_back("one");
         g.Teams.back().members = {0, 1};
         g.Teams.emplace_back("two");
         g.Teams.back().members = {2, 3};
         // Integer division puts races 0 and 1 in team 0 and races 2 and 3 in team 1, matching the
         // member lists. Team one holds 690 + 10 = 700 of 1000.
         for (Race& r : g.Races) r.team = r.number / 2;
     }},
    {"AllPopulationGone", {0, 0, 0, 0}, {0, 1, 2, 3}, {"Lost in time", "Lost in time", "Lost in time", "Lost in time"}},
    {"RaceOutOfTheGame",
     {700, 100, 100, 100},
     {0, 1, 2, 3},
     {"Emperor", "Barbarian", "Barbarian", "Lost in time"},
     [](Game& g) { g.Races[3].isOut = true; }},
    {"ScenarioDecidesTheEnd", {700, 100, 100, 100}, {0, 1, 2, 3}, {}, [](Game& g) { g.FinishByScenario = true; }},
    {"NoviceGameEndsByChance",
     {250, 250, 250, 250},
     {0, 1, 2, 3},
     {"Barbarian", "Barbarian", "Barbarian", "Barbarian"},
     [](Game& g) {
         g.Options = "N";
         g.Turn = 60;
         // Find a seed whose first draw below 100 is under 25.
         for (uint32_t seed = 1;; ++seed) {
             g.Random.Seed(seed);
             if (g.Random.Int(100) < 25) {
                 // The trial draw used up the number, so the same seed is set again to let the
                 // election draw it first.
                 g.Random.Seed(seed);
                 break;
             }
         }
     }},
};

class Election : public ::testing::TestWithParam<ElectionCase> {};

TEST_P(Election, GivesTheRoles) {
    const ElectionCase& c = GetParam();
    Game game;
    BuildVoters(game, c);
    if (c.setup) c.setup(game);
    VORLAX_TURN::RunElections(game);
    // An empty list stands for a game that goes on, so only the completion flag is checked.
    if (c.roles.empty()) {
        EXPECT_FALSE(game.IsCompleted());
    } else {
        EXPECT_TRUE(game.IsCompleted());
        EXPECT_EQ(Roles(game), c.roles);
    }
}

INSTANTIATE_TEST_SUITE_P(Votes, Election, ::testing::ValuesIn(kElections),
                         [](const auto& info) { return std::string(info.param.name); });

struct RuleCase {
    const char* name;
    int subKind;
    // The share to be reached, as a fraction: 0.4 asks for 400 of a total of 1000. The rule that
    // ends the game at once is given 0.
    double x;
    std::vector<double> population;
    std::vector<int> votes;
    std::vector<int> karma;
    std::vector<std::string> roles;
    std::function<void(Game&)> setup;
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

// EmperorByWeight has 500 of 1000, over 0.4, yet a karma of 5 blocks it. Kind 5 yields two results
// from the same 600 votes over 0.55: a president when race 1 votes for a self-voter, an alliance
// when the two vote for each other. Kind 14 needs bad karma in both partners; kind 15 fails when a
// race outside the chain has high karma as well.
const RuleCase kRules[] = {
    {"GameOverAtOnce",
     1,
     0,
     {100, 100, 100, 100},
     {0, 1, 2, 3},
     {0, 0, 0, 0},
     {"Barbarian", "Barbarian", "Barbarian", "Lost in time"},
     [](Game& g) { g.Races[3].isOut = true; }},
    {"EmperorByWeight",
     11,
     0.4,
     {500, 100, 200, 200},
     {0, 1, 2, 3},
     {0, 0, 0, 0},
     {"Emperor", "Barbarian", "Barbarian", "Barbarian"}},
    {"EmperorByWeightNeedsNoKarma", 11, 0.4, {500, 100, 200, 200}, {0, 1, 2, 3}, {5, 0, 0, 0}, {}},
    {"PresidentByAllies",
     12,
     0.6,
     {400, 200, 200, 200},
     {0, 0, 2, 0},
     {0, 0, 0, 0},
     {"President", "Majority", "Opposition", "Majority"}},
    {"AllianceByChain",
     13,
     0.5,
     {300, 300, 200, 200},
     {1, 0, 2, 3},
     {0, 0, 0, 0},
     {"Ally", "Ally", "Barbarian", "Barbarian"}},
    {"PairAlliance",
     14,
     0.5,
     {300, 300, 200, 200},
     {1, 0, 2, 3},
     {-11, -12, 0, 0},
     {"Ally", "Ally", "Barbarian", "Barbarian"}},
    {"PairAllianceNeedsBadKarma", 14, 0.5, {300, 300, 200, 200}, {1, 0, 2, 3}, {-11, 0, 0, 0}, {}},
    {"AllianceByChainKarmaMissesAHighKarmaRace", 15, 0.5, {300, 300, 200, 200}, {1, 0, 2, 3}, {11, 12, 13, 0}, {}},
    {"AllianceByChainKarma",
     15,
     0.5,
     {300, 300, 200, 200},
     {1, 0, 2, 3},
     {11, 12, 0, 0},
     {"Ally", "Ally", "Barbarian", "Barbarian"}},
    {"EmperorByPlanets",
     7,
     0.5,
     {100, 100, 100, 100},
     {0, 1, 2, 3},
     {0, 0, 0, 0},
     {"Barbarian", "Emperor", "Barbarian", "Barbarian"},
     [](Game& g) {
         // Race 1 then owns 4 of 7 planets, about 0.57 and over the 0.5 asked for, although all
         // populations were equal when the totals were made.
         for (int i = 0; i < 3; ++i) {
             kerneltest::AddPlanet(g, "Extra" + std::to_string(i), 50, 10.0 * i, 1);
         }
     }},
    {"EmperorByVotes",
     6,
     0.45,
     {500, 100, 200, 200},
     {0, 1, 2, 3},
     {0, 0, 0, 0},
     {"Emperor", "Barbarian", "Barbarian", "Barbarian"}},
    {"PresidentByVotes",
     5,
     0.55,
     {300, 300, 200, 200},
     {0, 0, 2, 3},
     {0, 0, 0, 0},
     {"President", "Majority", "Opposition", "Opposition"}},
    {"AllianceByVotes",
     5,
     0.55,
     {300, 300, 200, 200},
     {1, 0, 2, 3},
     {0, 0, 0, 0},
     {"Ally", "Ally", "Barbarian", "Barbarian"}},
    {"UnknownSubKind", 3, 0.1, {500, 100, 200, 200}, {0, 1, 2, 3}, {0, 0, 0, 0}, {}},
};

class VictoryRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(VictoryRule, GivesTheRoles) {
    const RuleCase& c = GetParam();
    Game game;
    // Only the name, populations and votes matter to BuildVoters; roles and setup stay empty
    // because this test applies its own.
    BuildVoters(game, {c.name, c.population, c.votes, {}, nullptr});
    for (Race& r : game.Races) r.karma = c.karma[r.number];
    if (c.setup) c.setup(game);
    VORLAX_TURN::ApplyVictoryRule(game, c.subKind, c.x);
    if (c.roles.empty()) {
        EXPECT_FALSE(game.IsCompleted());
        // Undecided rules must leave no partial roles behind. kNone has four entries, so such
        // cases need four races.
        EXPECT_EQ(Roles(game), kNone);
    } else {
        EXPECT_TRUE(game.IsCompleted());
        EXPECT_EQ(Roles(game), c.roles);
    }
    // A completed game is never decided again.
    const std::vector<std::string> decided = Roles(game);
    if (game.IsCompleted()) {
        // In these cases each race starts with at least a tenth of the population, so a threshold
        // of 0.01 would be easy to pass if a completed game were still open to decisions.
        for (int k : {1, 5, 6, 7, 11, 12, 13, 14, 15}) VORLAX_TURN::ApplyVictoryRule(game, k, 0.01);
        VORLAX_TURN::RunElections(game);
        EXPECT_EQ(Roles(game), decided);
    }
}

INSTANTIATE_TEST_SUITE_P(Scenario, VictoryRule, ::testing::ValuesIn(kRules),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
