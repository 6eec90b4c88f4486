// The automated player plays a whole game as a user who hands races to it
// would see it: six races on a map the server's own generator makes, thirty
// turns of the server's turn engine, every order line run through the
// server's order handlers. Beside them a seventh race sends no orders at all.
// The player must take planets, raise its technologies and fight, and do
// better than the race left alone; the same seed plays the same game.
//
// Each turn's figures of every race go into a table (teld_growth.tsv beside
// the test program), from which scripts/screens.sh draws its plot.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "e2e/teld/PlayHarness.h"
#include "server/kernel/CriticalSectionGuard.h"
#include "server/kernel/Game.h"
#include "server/kernel/KernelRandom.h"
#include "server/kernel/SecureFile.h"
#include "server/manager/GamesManager.h"
#include "server/manager/RandomMaps.h"
#include "server/reports/TurnReportWriter.h"
#include "server/turn/OrderParser.h"
#include "server/turn/TurnEngine.h"

using namespace VORLAX_KERNEL;
using namespace teldplay;

namespace {

// Plays seeded games between plug-in players and one idle race, and judges them by figures
// gathered along the way. MakeGame sets up the races and the map; PlayGrowthGame then repeats one
// cycle: write a race's report, let its player read it, execute the answered order lines, and
// process the turn once all players are done. Figures, refusals and order lines collect in a
// GameRecord, which the tests examine afterwards. Race numbers below kTeldRaces double as indexes
// into the players, so the idle race has to come last.
constexpr int kTeldRaces = 6;
constexpr int kPlanets = 72;
constexpr int kTurns = 30;
constexpr double kMapSize = 160;
constexpr uint32_t kSeed = 20261214;
const char* const kNames[] = {"Arcturans", "Borgons", "Cetians", "Draconians", "Eridani", "Fomalhauts"};
const char* const kIdleName = "Idlers";

// One race's state after one turn, with turn 0 as the start. sent and refused count that turn
// alone; tech holds drive, weapons, shields and cargo, in the order of the table's headings.
struct RaceFigures {
    int turn = 0;
    std::string race;
    int planets = 0;
    double population = 0;
    double industry = 0;
    int ships = 0;
    double tech[4] = {0, 0, 0, 0};
    int sent = 0;
    int refused = 0;
};

struct GameRecord {
    std::vector<RaceFigures> rows;
    int battles = 0;
    std::vector<std::string> refusals;
    // Every order line of every race, in the order they were sent.
    std::string orders;

    // The same-seed test compares this text, so differences that vanish in two decimals go
    // unnoticed there.
    std::string Table() const {
        std::ostringstream out;
        out << "turn\trace\tplanets\tpopulation\tindustry\tships\tdrive\tweapons\tshields\tcargo\tsent\trefused\n";
        char line[512];
        for (const RaceFigures& f : rows) {
            std::snprintf(line, sizeof line, "%d\t%s\t%d\t%.2f\t%.2f\t%d\t%.2f\t%.2f\t%.2f\t%.2f\t%d\t%d\n", f.turn,
                          f.race.c_str(), f.planets, f.population, f.industry, f.ships, f.tech[0], f.tech[1], f.tech[2],
                          f.tech[3], f.sent, f.refused);
            out << line;
        }
        return out.str();
    }
    // Rows are appended turn by turn, so the last match is the latest state; null if the race has
    // no row. The pointer is into rows and does not survive adding to them.
    const RaceFigures* Last(const std::string& race) const {
        const RaceFigures* last = nullptr;
        for (const RaceFigures& f : rows)
            if (f.race == race) last = &f;
        return last;
    }
};

// A new game as the server makes one: its map generator places the home
// worlds and planets, every race starts at war with the others.
void MakeGame(Game& game, uint32_t seed) {
    game.Name = "teldgrowth";
    game.Size = kMapSize;
    game.Options = "";
    std::vector<std::string> names(kNames, kNames + kTeldRaces);
    names.push_back(kIdleName);
    // The position in the list becomes the race number: the six players get 0 to 5 and the idle
    // race 6.
    for (size_t i = 0; i < names.size(); ++i) {
        const auto n = static_cast<int32_t>(i);
        game.Races.emplace_back(&game, n, names[i], names[i] + "_pw", "", "-", std::to_string(i), n);
    }
    for (Race& r : game.Races) r.AttachToGame(&game);
    {
        // The generator is shared by the whole process and would otherwise carry its state from
        // one game into the next. The block releases the guard before the map is generated.
        CriticalSectionGuard<rand250> generator(&g_KernelRandom());
        generator->Seed(seed);
    }
    std::string why;
    RandomMapGenerator generator([&](const std::string& text) { why += text; });
    bool made = false;
    // Stops at the first success; only the tenth attempt passes true as the last argument. The
    // messages of failed attempts pile up in why for the assertion.
    for (int attempt = 1; attempt <= 10 && !made; ++attempt) made = generator.Generate(game, kPlanets, attempt == 10);
    ASSERT_TRUE(made) << why;
    InitRacePeace peace(static_cast<int32_t>(game.Races.size()));
    for (Race& r : game.Races) peace(r);
    game.UpdatePlanetVisibility();
    game.Random.Seed(seed);
    game.ElectionShare1 = game.ElectionShare2 = 1.01;  // nobody wins within these turns
}

RaceFigures FiguresOf(const Game& game, const Race& race, int turn, int sent, int refused) {
    RaceFigures f;
    f.turn = turn;
    f.race = race.name;
    for (const Planet& p : game.Planets)
        if (p.owner == race.number) {
            ++f.planets;
            f.population += p.population;
            f.industry += p.industry;
        }
    // A negative ship count adds 0 instead of lowering the sum.
    for (const Group& g : race.groups) f.ships += std::max(g.ships, 0);
    f.tech[0] = race.GetDrive();
    f.tech[1] = race.GetWeapons();
    f.tech[2] = race.GetShields();
    f.tech[3] = race.GetCargo();
    f.sent = sent;
    f.refused = refused;
    return f;
}

void PlayGrowthGame(const Plugin& plugin, uint32_t seed, GameRecord& record) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::filesystem::path folder = dir.path().toStdString();
    Game game;
    MakeGame(game, seed);
    // A failed ASSERT in MakeGame returns only from MakeGame, so the failure has to be checked
    // here.
    if (::testing::Test::HasFatalFailure()) return;
    EngineHost host(folder);

    // Kept over all turns and destroyed on return, while the caller's Plugin still has the library
    // loaded. Each player gets its own seed, the game's seed plus its race number.
    std::vector<std::unique_ptr<IAIProcessor>> players;
    for (int i = 0; i < kTeldRaces; ++i) {
        players.emplace_back(plugin.SeededFactory()(seed + static_cast<uint32_t>(i)));
        ASSERT_NE(players.back(), nullptr);
        players.back()->SetCurrentDir(dir.filePath(QStringLiteral("ai")));
    }
    for (const Race& race : game.Races) record.rows.push_back(FiguresOf(game, race, 0, 0, 0));
    for (int turn = 1; turn <= kTurns; ++turn) {
        SCOPED_TRACE("turn " + std::to_string(game.Turn));
        std::map<int, std::pair<int, int>> lines;  // race -> sent, refused
        for (Race& race : game.Races) {
            // Every race stays in the game, the one that sends nothing too.
            race.sleepTime = 0;
            if (race.isOut || race.number >= kTeldRaces) continue;
            std::ostringstream report;
            // Written inside the race loop, after the orders of lower-numbered races have already
            // been executed this turn, so the order of the races is part of the game.
            ASSERT_TRUE(TurnReportWriter().WriteRaceReportText(race, "Z", report));
            const std::filesystem::path path = folder / (race.name + ".rep");
            // The temporary stream closes at the end of this statement, so the report is complete
            // on disk before Read opens it.
            std::ofstream(path, std::ios::binary) << WithCrLf(report.str());
            IAIProcessor& player = *players[static_cast<size_t>(race.number)];
            const QString error = player.Read(QString::fromStdString(path.string()));
            ASSERT_EQ(error.toStdString(), "") << race.name;
            auto& [sent, refused] = lines[race.number];
            for (const QString& line : player.Order().split(u'\n', Qt::SkipEmptyParts)) {
                record.orders += race.name + ": " + line.toStdString() + "\n";
                // Lines starting with # go into the order log but are neither executed nor counted
                // as sent.
                if (line.startsWith(u'#')) continue;
                ++sent;
                std::vector<std::string> words = SplitWords(line.toStdString());
                VORLAX_TURN::NormalizeOrderWords(race, words);
                bool reportAsked = false;
                const std::string verdict = VORLAX_TURN::ExecuteOrder(game, nullptr, race, words, "", "", reportAsked);
                // An accepted line's verdict begins with " - OK"; text may follow. A refusal is
                // only recorded, so the game plays on and the test reports all refusals at the
                // end.
                if (verdict.rfind(" - OK", 0) != 0) {
                    ++refused;
                    record.refusals.push_back(race.name + " turn " + std::to_string(game.Turn) + ": " +
                                              line.toStdString() + verdict);
                }
            }
        }
        ASSERT_TRUE(VORLAX_TURN::ProcessTurn(game, host));
        // A set over all races and both rounds: planet 5 listed by two races, or in both rounds,
        // counts as one battle for the turn.
        std::set<int32_t> battlePlanets;
        for (const Race& race : game.Races) {
            battlePlanets.insert(race.battlesRound1.begin(), race.battlesRound1.end());
            battlePlanets.insert(race.battlesRound2.begin(), race.battlesRound2.end());
        }
        record.battles += static_cast<int>(battlePlanets.size());
        // Covers every race, also one that is out; a race without orders gets 0 and 0 from the
        // map's default entry.
        for (const Race& race : game.Races)
            record.rows.push_back(FiguresOf(game, race, turn, lines[race.number].first, lines[race.number].second));
    }
}

}  // namespace

TEST(TeldGrows, SixPlayersExpandResearchAndFightAndBeatARaceLeftAlone) {
    Plugin plugin;
    ASSERT_NE(plugin.SeededFactory(), nullptr) << plugin.Error();
    GameRecord record;
    PlayGrowthGame(plugin, kSeed, record);
    if (HasFatalFailure()) return;
    {
        // Saved before the checks below, so a run that fails them still leaves its table and
        // orders.
        std::ofstream table(std::filesystem::path(ZELK_BINARY_DIR) / "teld_growth.tsv", std::ios::binary);
        table << record.Table();
        std::ofstream(std::filesystem::path(ZELK_BINARY_DIR) / "teld_growth_orders.txt", std::ios::binary)
            << record.orders;
    }
    for (const std::string& refusal : record.refusals) ADD_FAILURE() << refusal;
    EXPECT_GE(record.battles, 1);

    const RaceFigures* idle = record.Last(kIdleName);
    ASSERT_NE(idle, nullptr);
    bool oneRaisedAll = false;
    for (int i = 0; i < kTeldRaces; ++i) {
        const RaceFigures* f = record.Last(kNames[i]);
        ASSERT_NE(f, nullptr);
        SCOPED_TRACE(f->race);
        EXPECT_GE(f->planets, 4);
        EXPECT_GT(f->planets, idle->planets);
        EXPECT_GT(f->population, idle->population);
        EXPECT_GT(f->industry, idle->industry);
        // All four technologies must exceed 2 in the same race; exactly 2 is not enough.
        if (std::all_of(std::begin(f->tech), std::end(f->tech), [](double t) { return t > 2; })) oneRaisedAll = true;
        std::printf("%-11s planets %3d population %9.2f industry %9.2f ships %5d tech %.2f %.2f %.2f %.2f\n",
                    f->race.c_str(), f->planets, f->population, f->industry, f->ships, f->tech[0], f->tech[1],
                    f->tech[2], f->tech[3]);
    }
    std::printf("%-11s planets %3d population %9.2f industry %9.2f; battles %d\n", idle->race.c_str(), idle->planets,
                idle->population, idle->industry, record.battles);
    EXPECT_TRUE(oneRaisedAll) << "no race raised every technology above 2";
}

TEST(TeldGrows, TheSameSeedPlaysTheSameGame) {
    Plugin plugin;
    ASSERT_NE(plugin.SeededFactory(), nullptr) << plugin.Error();
    GameRecord first, second;
    PlayGrowthGame(plugin, kSeed + 1, first);
    if (HasFatalFailure()) return;
    // A new game and folder but the same loaded library, so state the library kept from the first
    // game could show up as a difference.
    PlayGrowthGame(plugin, kSeed + 1, second);
    if (HasFatalFailure()) return;
    EXPECT_EQ(first.Table(), second.Table());
    EXPECT_TRUE(first.orders == second.orders) << "the order lines differ";
}
