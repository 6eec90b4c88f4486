// Whole turns: preconditions, the universe draw, scenario events, and twenty
// seeded turns of a four-race game with its invariants checked after each.
#include <gtest/gtest.h>

#include <functional>

#include "server/kernel/Game.h"
#include "server/kernel/GameSaveLoad.h"
#include "server/kernel/KernelFunctors.h"
#include "server/kernel/TournamentEntry.h"
#include "server/kernel/tests/KernelFixture.h"
#include "server/turn/ScenarioEvents.h"
#include "server/turn/TurnEngine.h"
#include "server/turn/tests/OrderFixture.h"

namespace {

using namespace VORLAX_KERNEL;

class RecordingTurnHost : public VORLAX_TURN::ITurnHost {
public:
    explicit RecordingTurnHost(std::filesystem::path root) : root(std::move(root)) {}
    std::filesystem::path DataFolder(const Game& game) override {
        std::filesystem::create_directories(root / game.Name / "data");
        return root / game.Name / "data";
    }
    std::filesystem::path PendingFolder(const Game& game) override {
        std::filesystem::create_directories(root / game.Name / "pending");
        return root / game.Name / "pending";
    }
    void SendServerBroadcast(Game&, const std::string& text, const std::string& text2) override {
        sent.push_back("wall:" + text + (text2.empty() ? "" : "+report"));
    }
    void SendServerMessage(Game&, const std::string& text, int race) override {
        sent.push_back("private:" + std::to_string(race) + ":" + text);
    }
    void SendServerHypercast(Game&, const std::string& text, int from, int to) override {
        sent.push_back("hypercast:" + std::to_string(from) + "-" + std::to_string(to) + ":" + text);
    }
    void Log(const Game&, const std::string& line) override { log.push_back(line); }

    std::filesystem::path root;
    std::vector<std::string> sent;
    std::vector<std::string> log;
};

// Four races on a map of 12 planets, each with a home world, warships,
// freighters and a colony route; Red and Blue are at war with each other.
void BuildWorld(Game& game, uint32_t seed) {
    game.Name = "world";
    game.Size = 120;
    game.Turn = 1;
    game.Options = "bef";
    game.Random.Seed(seed);
    const char* names[] = {"Red", "Blue", "Green", "Gold"};
    for (const char* n : names) kerneltest::AddRace(game, n);
    for (Race& r : game.Races) {
        r.relations.assign(4, 1);
        r.previousRelations.assign(4, 1);
        r.drive = r.weapons = r.shields = r.cargo = 1.5;
        r.flameLimit = 0;
        r.voteFor = r.number;
    }
    game.Races[0].relations[1] = 0;
    game.Races[1].relations[0] = 0;
    for (int i = 0; i < 12; ++i) {
        const int owner = i < 4 ? i : -1;
        Planet& p =
            kerneltest::AddPlanet(game, "P" + std::to_string(i), (i % 4) * 30 + 5, (i / 4) * 40 + 5, owner, 500);
        p.resources = 1;
        if (owner >= 0) {
            p.population = p.industry = 500;
            p.L = p.GetProductionPower();
            p.materials = 100;
            p.productionKind = i % 2 ? ProduceShips : ProduceResearch;
            p.productionSubject = i % 2 ? "Warship" : "Drive";
            p.SetRoute(2, i + 4);
            p.colonists = 20;
        }
    }
    for (Race& r : game.Races) {
        kerneltest::AddShipType(r, "Warship", 5, 2, 3, 3, 0);
        kerneltest::AddShipType(r, "Freighter", 4, 0, 0, 1, 5);
        for (int k = 0; k < 3; ++k) {
            Group& g = kerneltest::AddGroupAt(r, k % 2, 5 + k, r.number);
            g.drive = g.weapons = g.shields = g.cargo = 1;
        }
    }
    // Red sends its fleet to Blue's home world; Blue's meets it there.
    game.Races[0].groups[0].SendTo(1);
}

void CheckInvariants(const Game& game) {
    for (const Race& r : game.Races) {
        for (const Group& g : r.groups) {
            ASSERT_GE(g.ships, 0) << r.name;
            ASSERT_EQ(g.owner, r.number);
        }
        if (r.isOut) continue;
        for (int n : r.ownedPlanets) ASSERT_EQ(game.GetPlanet(n).owner, r.number) << r.name << " planet " << n;
    }
    for (const Planet& p : game.Planets)
        if (const Race* r = game.RaceAt(p.owner); r && !r->isOut) {
            ASSERT_TRUE(r->ownedPlanets.count(p.number)) << p.name;
        }
}

std::string SavedBytes(Game& game, const std::filesystem::path& root) {
    std::filesystem::create_directories(root / game.Name / "data");
    game.DatabaseState = DbLoaded;
    GameSaveLoad files(root.string(), [](const std::string&, const std::string& line) { ADD_FAILURE() << line; });
    SGameScheduleRecord record;
    record.gameName = game.Name;
    record.turn = game.Turn;
    EXPECT_TRUE(files.SaveGameDatabase(game, record));
    return ordertest::ReadFile(root / game.Name / "data" / "game.dtb");
}

TEST(TurnEngine, TwentySeededTurnsKeepTheGameSoundAndRepeatable) {
    ordertest::RecordingHost folders;
    std::string first;
    for (int run = 0; run < 2; ++run) {
        Game game;
        BuildWorld(game, 99);
        RecordingTurnHost host(folders.root / ("run" + std::to_string(run)));
        int battles = 0;
        for (int turn = 1; turn <= 20; ++turn) {
            // Red, Blue and Green send orders every turn; Gold never does.
            for (int r = 0; r < 3; ++r) game.Races[r].sleepTime = 0;
            ASSERT_TRUE(VORLAX_TURN::ProcessTurn(game, host)) << "turn " << turn;
            EXPECT_EQ(game.Turn, turn + 1);
            EXPECT_EQ(game.Races[3].isOut, turn >= 11) << "Gold leaves at the start of turn 11, after ten idle turns";
            CheckInvariants(game);
            if (HasFatalFailure()) return;
            for (const Planet& p : game.Planets) battles += p.battleInRound1 + p.battleInRound2;
        }
        EXPECT_GT(battles, 0) << "Red's fleet meets Blue at Blue's home world";
        EXPECT_GE(game.Races[0].flameLimit, 5 - 0) << "the flame limit grows to 5 and stops";
        EXPECT_EQ(game.Races[0].flameLimit, 5);
        const std::string bytes = SavedBytes(game, host.root / "saved");
        ASSERT_FALSE(bytes.empty());
        if (run == 0)
            first = bytes;
        else {
            EXPECT_TRUE(bytes == first) << "the same seed gives the same game file";
        }
        // Every phase is logged with its duration, each on its own line.
        int phases = 0;
        for (const std::string& line : host.log) {
            if (line.find(" ms") != std::string::npos && line.rfind("* Turn 20 phase ", 0) == 0) ++phases;
            EXPECT_TRUE(!line.empty() && line.back() == '\n') << line;
            EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
        }
        EXPECT_EQ(phases, 46);
    }
}

TEST(TurnEngine, IdleRaceLeavesAtTheStartOfTheTurnAfterItsTenthIdleTurn) {
    ordertest::RecordingHost folders;
    Game game;
    BuildWorld(game, 5);
    game.Options = "b";
    const int bomb = kerneltest::AddShipType(game.Races[2], "_Bomb", 1, 0, 0, 0, 0);
    kerneltest::AddGroupAt(game.Races[2], bomb, 1, 2);
    RecordingTurnHost host(folders.root);
    game.Races[2].sleepTime = 9;
    game.Races[3].sleepTime = 8;
    ASSERT_TRUE(VORLAX_TURN::ProcessTurn(game, host));
    EXPECT_FALSE(game.Races[2].isOut) << "9 at the start: the race stays, and ends the turn at 10";
    ASSERT_TRUE(VORLAX_TURN::ProcessTurn(game, host));
    EXPECT_TRUE(game.Races[2].isOut);
    EXPECT_FALSE(game.Races[3].isOut);
    EXPECT_EQ(game.Planets[2].owner, -1);
    bool exploded = false;
    for (const Explosion& x : game.Explosions) exploded = exploded || (x.place.planet == 2 && x.place.race == 2);
    EXPECT_TRUE(exploded) << "its bomb goes off as it leaves";
    EXPECT_EQ(game.Races[2].quitTurn, -1) << "only a scenario gives a wipe turn";
    const std::string tournaments = VORLAX_KERNEL::TournamentsReport(game);
    EXPECT_NE(tournaments.find(game.Races[2].GetReportName() + " : wiped by games rules.\n"), std::string::npos)
        << tournaments;
    CheckInvariants(game);
}

TEST(TurnEngine, PreconditionsRefuseOrShortenTheTurn) {
    ordertest::RecordingHost folders;
    RecordingTurnHost host(folders.root);
    const std::vector<std::pair<const char*, std::function<void(Game&)>>> refused = {
        {"completed", [](Game& g) { g.Completed = true; }},
        {"waiting", [](Game& g) { g.WaitingForPlayers = true; }},
    };
    for (const auto& [name, setup] : refused) {
        Game game;
        BuildWorld(game, 1);
        setup(game);
        EXPECT_FALSE(VORLAX_TURN::ProcessTurn(game, host)) << name;
        EXPECT_EQ(game.Turn, 1) << name;
    }
    Game anonymizer;
    BuildWorld(anonymizer, 1);
    anonymizer.Anonymizer = true;
    const double population = anonymizer.Planets[0].population;
    EXPECT_TRUE(VORLAX_TURN::ProcessTurn(anonymizer, host));
    EXPECT_EQ(anonymizer.Turn, 2);
    EXPECT_EQ(anonymizer.Planets[0].population, population);

    Game ahead;
    BuildWorld(ahead, 1);
    for (Race& r : ahead.Races) r.ready = true;
    EXPECT_TRUE(VORLAX_TURN::ProcessTurn(ahead, host));
    EXPECT_TRUE(ahead.EarlyTurnMade);
    EXPECT_FALSE(VORLAX_TURN::ProcessTurn(ahead, host)) << "the first scheduled run after a turn made ahead is skipped";
    EXPECT_FALSE(ahead.EarlyTurnMade);
    EXPECT_TRUE(VORLAX_TURN::ProcessTurn(ahead, host));
    EXPECT_EQ(ahead.Turn, 3);
}

TEST(TurnEngine, EndOfTurnBookkeeping) {
    ordertest::RecordingHost folders;
    RecordingTurnHost host(folders.root);
    Game game;
    BuildWorld(game, 2);
    game.Turn = 5;
    game.TempPasswords["old"] = {"Red", "old", 1, 6};
    game.TempPasswords["new"] = {"Red", "new", 1, 7};
    game.Races[2].groups[0].state = Upgrade;
    game.Races[3].ordersThisTurn = 4;
    // Gold has orders waiting for turn 7 and an empty group: its numbers stay.
    std::filesystem::create_directories(host.PendingFolder(game));
    ordertest::WriteFile(host.PendingFolder(game) / "7_gold.ord", "#order world gpw turn 7\n");
    game.Races[3].groups[0].ships = 0;
    game.Races[2].groups[1].ships = 0;
    ASSERT_TRUE(VORLAX_TURN::ProcessTurn(game, host));
    EXPECT_EQ(game.TempPasswords.count("old"), 0u);
    EXPECT_EQ(game.TempPasswords.count("new"), 1u);
    EXPECT_EQ(game.Races[2].groups[0].state, In_Orbit);
    EXPECT_EQ(game.Races[3].ordersThisTurn, 0);
    ASSERT_FALSE(game.Races[3].groups.empty());
    EXPECT_EQ(game.Races[3].groups[0].ships, 0) << "pending orders keep group numbers";
    for (const Group& g : game.Races[2].groups) EXPECT_GT(g.ships, 0) << "without them empty groups go";
}

struct UniverseCase {
    const char* name;
    const char* options;
    int turn;
    int previousDisaster;
    bool drawn;
};

void PrintTo(const UniverseCase& c, std::ostream* os) { *os << c.name; }

class UniverseDraw : public ::testing::TestWithParam<UniverseCase> {};

TEST_P(UniverseDraw, DrawsOnlyWhenAllowed) {
    const UniverseCase& c = GetParam();
    int drawnTurns = 0;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        Game game;
        BuildWorld(game, seed);
        game.Options = c.options;
        game.Turn = c.turn;
        game.UnfavourableEvent = c.previousDisaster;
        game.FavourableEvent = 3;
        VORLAX_KERNEL::DrawUniverseEvents(game);
        const bool drawn = game.UnfavourableEvent != 14 || game.FavourableEvent != 6;
        if (drawn) ++drawnTurns;
        if (game.UnfavourableEvent == 9) {
            EXPECT_EQ(game.FavourableEvent, 6);
        }
        if (!drawn) {
            EXPECT_TRUE(game.UnfavourableEvent == 14 && game.FavourableEvent == 6);
        }
    }
    if (c.drawn) {
        EXPECT_GT(drawnTurns, 5) << "about one turn in three draws";
        EXPECT_LT(drawnTurns, 40);
    } else {
        EXPECT_EQ(drawnTurns, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Turns, UniverseDraw,
                         ::testing::Values(UniverseCase{"WithoutOption", "", 10, 14, false},
                                           UniverseCase{"EarlyTurn", "v", 4, 14, false},
                                           UniverseCase{"AfterTimeDeformation", "v", 10, 9, false},
                                           UniverseCase{"Unstable", "v", 10, 14, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UniverseDraw, SidesAlternateByIndustry) {
    Game game;
    BuildWorld(game, 1);
    game.Options = "v";
    game.Turn = 10;
    const double industry[] = {40, 10, 30, 20};
    for (Race& r : game.Races) r.totalIndustry = industry[r.number];
    for (uint32_t seed = 1;; ++seed) {
        game.Random.Seed(seed);
        VORLAX_KERNEL::DrawUniverseEvents(game);
        if (game.UnfavourableEvent != 14) break;
    }
    // 10 (Blue) false, 20 (Gold) true, 30 (Green) false, 40 (Red) true.
    EXPECT_EQ(std::vector<bool>(
                  {game.Races[0].favoured, game.Races[1].favoured, game.Races[2].favoured, game.Races[3].favoured}),
              std::vector<bool>({true, false, false, true}));
}

TEST(UniverseDraw, RacesOfEqualIndustryEachTakeTheirTurnInRaceOrder) {
    Game game;
    BuildWorld(game, 1);
    game.Options = "v";
    game.Turn = 10;
    const double industry[] = {30, 10, 30, 10};
    for (Race& r : game.Races) {
        r.totalIndustry = industry[r.number];
        r.favoured = true;
    }
    for (uint32_t seed = 1;; ++seed) {
        game.Random.Seed(seed);
        VORLAX_KERNEL::DrawUniverseEvents(game);
        if (game.UnfavourableEvent != 14) break;
    }
    // 10 (race 1) false, 10 (race 3) true, 30 (race 0) false, 30 (race 2) true: no race keeps last turn's side.
    EXPECT_EQ(std::vector<bool>(
                  {game.Races[0].favoured, game.Races[1].favoured, game.Races[2].favoured, game.Races[3].favoured}),
              std::vector<bool>({false, false, true, true}));
}

struct ActionCase {
    const char* name;
    ScenarioAction action;
    bool secondPass;
    std::function<void(Game&)> check;
};

void PrintTo(const ActionCase& c, std::ostream* os) { *os << c.name; }

ScenarioAction Action(uint8_t kind, uint8_t subject, uint8_t subKind = 0) {
    ScenarioAction a;
    a.Kind = kind;
    a.Operation = subject;
    a.SubKind = subKind;
    return a;
}

class ScenarioActionKind : public ::testing::TestWithParam<ActionCase> {};

TEST_P(ScenarioActionKind, Acts) {
    Game game;
    BuildWorld(game, 1);
    game.Turn = 3;
    // Blue's group 0 flies from Blue's home (P1 at 35,5) to P5 (35,45); Green's group 0 is in space to P6.
    game.Races[1].groups[0].SendTo(5);
    Group& spaced = game.Races[2].groups[0];
    spaced.SendTo(6);
    spaced.state = In_Space;
    VORLAX_TURN::ApplyAction(game, GetParam().action, GetParam().secondPass);
    GetParam().check(game);
}

ActionCase Case(const char* name, ScenarioAction a, bool second, std::function<void(Game&)> check) {
    return {name, std::move(a), second, std::move(check)};
}

std::vector<ActionCase> ActionCases() {
    std::vector<ActionCase> cases;
    cases.push_back(Case(
        "GameOverAtOnce",
        [] {
            auto a = Action(1, 8, 1);
            return a;
        }(),
        false, [](Game& g) { EXPECT_TRUE(g.IsCompleted()); }));
    cases.push_back(
        Case("GameActionOnlyInTheFirstPass", Action(1, 8, 1), true, [](Game& g) { EXPECT_FALSE(g.IsCompleted()); }));
    cases.push_back(
        Case("ColonistsErased", Action(2, 6), false, [](Game& g) { EXPECT_EQ(g.Planets[0].colonists, 0); }));
    cases.push_back(Case("GroupsInSpaceArrive", Action(4, 1), false, [](Game& g) {
        const Group& grp = g.Races[2].groups[0];
        EXPECT_EQ(grp.state, In_Orbit);
        EXPECT_EQ(grp.origin, 6);
        EXPECT_EQ(grp.x, g.Planets[6].x);
    }));
    cases.push_back(Case("LaunchesCancelled", Action(4, 2), false, [](Game& g) {
        EXPECT_EQ(g.Races[1].groups[0].destination, 1);
        EXPECT_EQ(g.Races[1].groups[0].state, In_Orbit);
    }));
    cases.push_back(Case(
        "GroupsAtTargetDestroyed",
        [] {
            auto a = Action(4, 5);
            a.Target = 0;
            return a;
        }(),
        false,
        [](Game& g) {
            EXPECT_EQ(g.Races[0].groups[1].ships, 0);
            EXPECT_GT(g.Races[1].groups[1].ships, 0);
        }));
    cases.push_back(Case(
        "GroupsCopied",
        [] {
            auto a = Action(4, 7);
            a.Set1 = {2};
            a.Set2 = {8, 9};
            return a;
        }(),
        false,
        [](Game& g) {
            const Race& green = g.Races[2];
            ASSERT_EQ(green.groups.size(), 7u) << "two groups in orbit of P2, each copied to P8 and P9";
            EXPECT_EQ(green.groups[3].destination, 8);
            EXPECT_EQ(green.groups[4].destination, 9);
        }));
    cases.push_back(Case(
        "CopyToNowhereCopiesNothing",
        [] {
            auto a = Action(4, 7);
            a.Set1 = {2};
            return a;
        }(),
        false, [](Game& g) { EXPECT_EQ(g.Races[2].groups.size(), 3u); }));
    cases.push_back(Case(
        "SpeedOfLaunchedGroups",
        [] {
            auto a = Action(4, 9, 9);
            a.Factor = 0.5;
            return a;
        }(),
        true,
        [](Game& g) {
            EXPECT_EQ(g.Races[1].groups[0].speedFactor, 0.5);
            EXPECT_EQ(g.Races[2].groups[0].speedFactor, 1.0) << "in space is another state class";
        }));
    cases.push_back(Case(
        "SpeedInRegionCrossed",
        [] {
            // A line from P4 (5,45) to P7 (95,45) crosses Blue's flight from (35,5) to (35,45)... at
            // its end; the open polyline P0-P3 (y = 5) passes through its start.
            auto a = Action(4, 10, 9);
            a.Values = {4, 6};
            a.Factor = 2;
            return a;
        }(),
        false, [](Game& g) { EXPECT_EQ(g.Races[1].groups[0].speedFactor, 2); }));
    cases.push_back(Case(
        "RegionWithUnknownVerticesIsNoRegion",
        [] {
            auto a = Action(4, 10, 9);
            a.Values = {-1, 4, -1};
            a.Factor = 2;
            a.Flag = 1;
            return a;
        }(),
        false, [](Game& g) { EXPECT_EQ(g.Races[1].groups[0].speedFactor, 1); }));
    cases.push_back(Case(
        "InactiveActionDoesNothing",
        [] {
            auto a = Action(2, 6);
            a.Ranges = {{10, 12}};
            return a;
        }(),
        false, [](Game& g) { EXPECT_EQ(g.Planets[0].colonists, 20); }));
    cases.push_back(Case(
        "FinalActionNeverActsDuringTheGame",
        [] {
            auto a = Action(2, 6);
            a.Suspended = 1;
            return a;
        }(),
        false, [](Game& g) { EXPECT_EQ(g.Planets[0].colonists, 20); }));
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Scenario, ScenarioActionKind, ::testing::ValuesIn(ActionCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScenarioMessages, SentByKindAndAtTheEnd) {
    ordertest::RecordingHost folders;
    RecordingTurnHost host(folders.root);
    Game game;
    BuildWorld(game, 1);
    game.Turn = 4;
    auto message = [&](uint8_t kind, uint8_t sub, const char* text) -> ScenarioMessage& {
        ScenarioMessage m;
        m.Kind = kind;
        m.SubKind = sub;
        m.Text = text;
        game.ScenarioMessages.push_back(m);
        return game.ScenarioMessages.back();
    };
    message(1, 0, "broadcast");
    message(2, 0, "wall");
    message(2, 1, "wall with scores");
    message(3, 0, "to gold").Target = 3;
    ScenarioMessage& h = message(4, 0, "hyper");
    h.Planet1 = 0;
    h.Planet2 = 5;
    message(2, 0, "farewell").Suspended = 1;
    message(3, 0, "later").Ranges = {{8, 9}};
    VORLAX_TURN::SendMessages(game, host);
    EXPECT_EQ(host.sent, (std::vector<std::string>{"wall:wall", "wall:wall with scores+report", "private:3:to gold",
                                                   "hypercast:0-5:hyper"}));
    host.sent.clear();
    VORLAX_TURN::SendFinalMessages(game, host);
    EXPECT_EQ(host.sent, std::vector<std::string>{"wall:farewell"});
}

TEST(ScenarioMessages, TournamentsReport) {
    Game game;
    BuildWorld(game, 1);
    game.Races[0].winScore = 5;
    game.Races[1].winScore = 2.5;
    game.Races[1].punishScore = -1;
    game.Races[2].isOut = true;
    game.Races[2].quitTurn = 7;
    game.Races[3].isOut = true;
    game.Races[3].quitTurn = -1;
    EXPECT_EQ(VORLAX_KERNEL::TournamentsReport(game),
              "\n\t\tTournaments report\n\n"
              "Blue : total score 1.5 (by win 2.5 and by punish -1)\n"
              "Red : total score 5 (by win 5 and by punish 0)\n"
              "\n\t\tDead races\n\n"
              "Gold_RIP : wiped by games rules.\n"
              "Green_RIP : wiped by scenario at 7 turn.\n");
    game.Races[2].isOut = game.Races[3].isOut = false;
    EXPECT_EQ(VORLAX_KERNEL::TournamentsReport(game).find("Dead races"), std::string::npos);
}

}  // namespace

namespace {

struct RouteCase {
    const char* name;
    std::function<void(Game&)> setup;
    std::function<void(Game&)> check;
};

void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }

class CargoRoute : public ::testing::TestWithParam<RouteCase> {};

// Red's freighter group 1 (6 ships, cargo 5 each at tech 1: capacity 6.25) stands at Red's home P0,
// whose colonist route goes to P4.
TEST_P(CargoRoute, LoadsAndSends) {
    Game game;
    BuildWorld(game, 1);
    GetParam().setup(game);
    VORLAX_TURN::RunCargoRoutes(game);
    GetParam().check(game);
}

const RouteCase kRoutes[] = {
    {"ColonistsLoadedAndSent", [](Game&) {},
     [](Game& g) {
         const Group& f = g.Races[0].groups[1];
         EXPECT_EQ(f.cargoType, 2);
         EXPECT_NEAR(f.cargoLoad, 20.0 / 6, 1e-12);
         EXPECT_EQ(g.Planets[0].colonists, 0);
         EXPECT_EQ(f.destination, 4);
         EXPECT_EQ(f.state, Launched);
     }},
    {"CapitalWhenNoColonistRoute",
     [](Game& g) {
         g.Planets[0].SetRoute(2, -1);
         g.Planets[0].SetRoute(0, 5);
         g.Planets[0].capital = 100;
     },
     [](Game& g) {
         const Group& f = g.Races[0].groups[1];
         EXPECT_EQ(f.cargoType, 0);
         EXPECT_NEAR(f.cargoLoad, f.GetCargoCapacity(), 1e-12) << "as much as the ships hold";
         EXPECT_EQ(f.destination, 5);
     }},
    {"EmptyShipsFollowTheirRoute",
     [](Game& g) {
         g.Planets[0].SetRoute(2, -1);
         g.Planets[0].SetRoute(3, 6);
     },
     [](Game& g) {
         EXPECT_EQ(g.Races[0].groups[1].cargoType, 3);
         EXPECT_EQ(g.Races[0].groups[1].destination, 6);
     }},
    {"FleetMembersStay", [](Game& g) { g.Races[0].groups[1].fleetName = "Convoy"; },
     [](Game& g) {
         EXPECT_EQ(g.Races[0].groups[1].state, In_Orbit);
         EXPECT_EQ(g.Planets[0].colonists, 20);
     }},
    {"NothingFromAnotherRacesPlanet",
     [](Game& g) {
         Group& f = g.Races[0].groups[1];
         f.origin = f.destination = 1;
         g.Planets[1].SetRoute(2, 7);
     },
     [](Game& g) {
         EXPECT_EQ(g.Races[0].groups[1].cargoType, 3);
         EXPECT_EQ(g.Races[0].groups[1].state, In_Orbit);
     }},
};

INSTANTIATE_TEST_SUITE_P(Turn, CargoRoute, ::testing::ValuesIn(kRoutes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

TEST(TurnEngine, AHeroLaunchedWithItsFleetStillActsOnTheFleet) {
    Game game;
    game.Name = "heroes";
    kerneltest::AddRace(game, "Red");
    kerneltest::AddPlanet(game, "P0", 0, 0, 0);
    kerneltest::AddPlanet(game, "P1", 50, 0);
    const int type = kerneltest::AddShipType(game.Races[0], "Cruiser", 1, 1, 1, 1, 0);
    // Groups may move as others are added: keep their numbers.
    Group& hero = kerneltest::AddGroupAt(game.Races[0], type, 1, 0, Launched);
    hero.isHero = 1;
    hero.fleetName = "F";
    hero.friendsModifier.addend = TechState(0, 2, 0, 0);
    const int heroNumber = hero.number;
    Group& follower = kerneltest::AddGroupAt(game.Races[0], type, 3, 0, In_Space);
    follower.fleetName = "F";
    const int followerNumber = follower.number;
    Group& alone = kerneltest::AddGroupAt(game.Races[0], type, 3, 0, In_Space);
    alone.fleetName = "G";
    const int aloneNumber = alone.number;
    VORLAX_TURN::UpdateHeroModifiers(game);
    EXPECT_DOUBLE_EQ(game.Races[0].GetGroup(followerNumber)->modifierInForce.addend.GetLevel(1), 2.0);
    EXPECT_DOUBLE_EQ(game.Races[0].GetGroup(aloneNumber)->modifierInForce.addend.GetLevel(1), 0.0);
    EXPECT_NE(game.Races[0].GetGroup(heroNumber), nullptr);
}

}  // namespace
