// The automated player, loaded as the main program loads it (the plug-in
// library and its one factory), plays every race of a seeded game for several
// turns of the server's turn engine: each race's report is written by the
// server, read by the player, and every order line it writes is run through
// the server's order handlers, which must accept it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>

#include "e2e/teld/PlayHarness.h"
#include "server/kernel/Game.h"
#include "server/kernel/SecureFile.h"
#include "server/reports/ReportTextHelpers.h"
#include "server/reports/TurnReportWriter.h"
#include "server/reports/tests/RandomReportGame.h"
#include "server/turn/OrderParser.h"
#include "server/turn/TurnEngine.h"

using namespace VORLAX_KERNEL;
using namespace teldplay;

namespace {

// Plays a seeded game of the options for some turns; every race is played by
// its own player object. With a welcome letter, each player first takes in
// the letter the server writes for its race (the game's options).
struct PlayResult {
    std::map<char, int> accepted;
    int refused = 0;
};

void PlayGame(const Plugin& plugin, const QTemporaryDir& dir, reporttest::RandomGameShape shape, uint32_t seed,
              int turns, bool letter, PlayResult& out, Game& game) {
    const std::filesystem::path folder = dir.path().toStdString();
    shape.battles = 0;  // the engine fights them
    reporttest::BuildRandomGame(game, seed, shape, {});
    game.Random.Seed(seed);
    game.ElectionShare1 = game.ElectionShare2 = 1.01;  // nobody wins within these turns
    EngineHost host(folder);

    // One player object per race, kept over the turns as the program keeps it.
    std::vector<std::unique_ptr<IAIProcessor>> players;
    for (Race& race : game.Races) {
        players.emplace_back(plugin.Factory()());
        ASSERT_NE(players.back(), nullptr);
        players.back()->SetCurrentDir(dir.filePath(QStringLiteral("ai")));
        if (!letter) continue;
        std::ostringstream text;
        text << "Welcome to new Ferund Vorlax game " << game.Name << "!\n\nYour race: " << race.name << "\n\n";
        WriteOptionsList(game, text);
        const std::filesystem::path path = folder / (race.name + ".welcome");
        std::ofstream(path, std::ios::binary) << WithCrLf(text.str());
        ASSERT_EQ(players.back()->Read(QString::fromStdString(path.string())).toStdString(), "");
    }
    for (int turn = 1; turn <= turns; ++turn) {
        SCOPED_TRACE("turn " + std::to_string(game.Turn));
        for (Race& race : game.Races) {
            if (race.isOut) continue;
            race.sleepTime = 0;
            std::ostringstream report;
            ASSERT_TRUE(TurnReportWriter().WriteRaceReportText(race, "Z", report));
            const std::filesystem::path path = folder / (race.name + ".rep");
            std::ofstream(path, std::ios::binary) << WithCrLf(report.str());
            IAIProcessor& player = *players[static_cast<size_t>(race.number)];
            const QString error = player.Read(QString::fromStdString(path.string()));
            ASSERT_EQ(error.toStdString(), "") << race.name;
            const QString orders = player.Order();
            ASSERT_FALSE(orders.isEmpty()) << race.name;
            EXPECT_EQ(orders.count(QStringLiteral("# ----------------")), 9) << race.name;
            for (const QString& line : orders.split(u'\n', Qt::SkipEmptyParts)) {
                std::vector<std::string> words = SplitWords(line.toStdString());
                VORLAX_TURN::NormalizeOrderWords(race, words);
                bool reportAsked = false;
                const std::string verdict = VORLAX_TURN::ExecuteOrder(game, nullptr, race, words, "", "", reportAsked);
                if (verdict.rfind(" - OK", 0) == 0) {
                    ++out.accepted[line.at(0).toLatin1()];
                } else {
                    ++out.refused;
                    ADD_FAILURE() << race.name << ": " << line.toStdString() << verdict;
                }
            }
        }
        ASSERT_TRUE(VORLAX_TURN::ProcessTurn(game, host));
    }
}

reporttest::RandomGameShape Shape(int races, int planets, int groups, const std::string& options) {
    reporttest::RandomGameShape shape;
    shape.races = races;
    shape.planets = planets;
    shape.groupsPerRace = groups;
    shape.options = options;
    return shape;
}

std::string Kinds(const PlayResult& r) {
    std::string kinds;
    for (auto [letter, count] : r.accepted) kinds += std::string(1, letter) + "=" + std::to_string(count) + " ";
    return kinds;
}

}  // namespace

TEST(TeldPlays, EveryOrderLineOfEveryRaceIsAcceptedOverFiveTurns) {
    Plugin plugin;
    ASSERT_NE(plugin.Factory(), nullptr) << plugin.Error();
    QTemporaryDir dir;
    Game game;
    PlayResult result;
    PlayGame(plugin, dir, Shape(4, 40, 12, "b"), 2027, 5, false, result, game);
    if (HasFatalFailure()) return;
    RecordProperty("accepted", Kinds(result));
    std::printf("accepted order lines by letter: %s\n", Kinds(result).c_str());
    EXPECT_EQ(result.refused, 0);
    // More than the headers: the player names planets, sends ships and sets production.
    EXPECT_GT(result.accepted['N'], 0);
    EXPECT_GT(result.accepted['P'], 0);

    // The order editor's side: the last turn each race was played is there to be composed again.
    ASSERT_NE(plugin.OrderFactory(), nullptr);
    std::unique_ptr<IAIOrderProcessor> editor(plugin.OrderFactory()());
    editor->SetCurrentDir(dir.filePath(QStringLiteral("ai")));
    const QString gameName = QString::fromStdString(game.Name);
    const QString raceName = QString::fromStdString(game.Races[0].name);
    const int played = game.Turn - 1;
    EXPECT_TRUE(editor->IsExist(gameName, raceName, played));
    EXPECT_FALSE(editor->IsExist(gameName, raceName, played + 1));
    EXPECT_EQ(editor->RecalcOrder(gameName, raceName, played).toStdString(), "");
    EXPECT_EQ(editor->Order().count(QStringLiteral("# ----------------")), 9);
}

TEST(TeldPlays, AGameWithoutThePeaceOrderGetsNone) {
    Plugin plugin;
    ASSERT_NE(plugin.Factory(), nullptr) << plugin.Error();
    QTemporaryDir dir;
    Game game;
    PlayResult result;
    PlayGame(plugin, dir, Shape(4, 40, 12, "bA"), 2027, 3, true, result, game);
    if (HasFatalFailure()) return;
    EXPECT_EQ(result.refused, 0);
    EXPECT_EQ(result.accepted['A'], 0);
}

// A crowded galaxy: twelve races, 800 planets, many groups each; loading,
// unloading and deliveries meet at the same planets within one turn.
TEST(TeldPlays, ALargeGameOfTwelveRacesHasEveryLineAccepted) {
    Plugin plugin;
    ASSERT_NE(plugin.Factory(), nullptr) << plugin.Error();
    QTemporaryDir dir;
    Game game;
    PlayResult result;
    PlayGame(plugin, dir, Shape(12, 800, 150, "b"), 13, 4, false, result, game);
    if (HasFatalFailure()) return;
    std::printf("accepted order lines by letter: %s\n", Kinds(result).c_str());
    EXPECT_EQ(result.refused, 0);
    EXPECT_GT(result.accepted['L'], 0);
    EXPECT_GT(result.accepted['S'], 0);
}
