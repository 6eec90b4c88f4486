// The automated player's time for one race's turn: reading the race's report
// and composing all its orders, on a 150-planet map of the server's own
// generator with six races, after ten turns of play so that every race holds
// colonies, ships in flight and routes. Target: under 100 ms per race per turn.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "aiplayer/FileTurnStore.h"
#include "aiplayer/Processor.h"
#include "server/kernel/CriticalSectionGuard.h"
#include "server/kernel/Game.h"
#include "server/kernel/KernelRandom.h"
#include "server/kernel/SecureFile.h"
#include "server/manager/GamesManager.h"
#include "server/manager/RandomMaps.h"
#include "server/reports/TurnReportWriter.h"
#include "server/turn/OrderParser.h"
#include "server/turn/TurnEngine.h"

namespace {

using namespace VORLAX_KERNEL;

// Times TELD::CProcessor on realistic reports. PlayedGame builds a seeded game once per process,
// lets one player per race read its report and issue orders through the warm-up turns, and keeps
// the paths of the reports written after the last turn. BM_TeldRaceTurn then makes fresh players
// on the same "ai" folder and cycles through those reports. A failure during preparation is
// carried as text in Played::error and makes the benchmark skip instead of timing a broken game.
constexpr int kRaces = 6;
constexpr int kPlanets = 150;
constexpr int kWarmUpTurns = 10;
constexpr uint32_t kSeed = 4242;

// Gives the turn engine its folders and drops every message and log line, so playing the warm-up
// turns prints nothing.
class QuietHost : public VORLAX_TURN::ITurnHost {
public:
    explicit QuietHost(std::filesystem::path root) : m_root(std::move(root)) {}
    std::filesystem::path DataFolder(const Game&) override { return m_root; }
    std::filesystem::path PendingFolder(const Game&) override {
        // create_directories accepts a folder that already exists, so the engine may ask for this
        // path on every turn.
        std::filesystem::create_directories(m_root / "pending");
        return m_root / "pending";
    }
    void SendServerBroadcast(Game&, const std::string&, const std::string&) override {}
    void SendServerMessage(Game&, const std::string&, int) override {}
    void SendServerHypercast(Game&, const std::string&, int, int) override {}
    void Log(const Game&, const std::string&) override {}

private:
    std::filesystem::path m_root;
};

// Expects bare \n line ends: "a\nb" becomes "a\r\nb", but an existing \r\n would come out as
// \r\r\n.
std::string WithCrLf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The player gets a factory, not a store, so each call of the lambda yields a separate
// CFileTurnStore. Players given the same folder share what is saved there.
std::unique_ptr<TELD::CProcessor> NewPlayer(uint32_t seed, const QString& folder) {
    auto p = std::make_unique<TELD::CProcessor>([] { return std::make_shared<TELD::CFileTurnStore>(); }, seed);
    p->SetCurrentDir(folder);
    return p;
}

// The reports of every race after the warm-up turns, as files.
struct Played {
    // Owns the directory that holds the reports and the players' data. It is deleted with this
    // object, so the paths below are valid only as long as Played lives.
    QTemporaryDir dir;
    std::vector<std::string> reports;
    std::string error;
};

Played& PlayedGame() {
    static Played played = [] {
        Played out;
        const std::filesystem::path folder = out.dir.path().toStdString();
        Game game;
        game.Name = "teldbench";
        game.Size = 20 * std::sqrt(static_cast<double>(kPlanets));
        for (int i = 0; i < kRaces; ++i)
            game.Races.emplace_back(&game, i, "Race" + std::to_string(i), "pw", "", "-", std::to_string(i), i);
        for (Race& r : game.Races) r.AttachToGame(&game);
        {
            // The inner braces end the guard's lifetime before the map is generated. The fixed
            // seed gives each run the same starting state.
            CriticalSectionGuard<rand250> generator(&g_KernelRandom());
            generator->Seed(kSeed);
        }
        RandomMapGenerator generator;
        bool made = false;
        // Up to ten tries; nothing is reseeded between them.
        for (int attempt = 1; attempt <= 10 && !made; ++attempt) made = generator.Generate(game, kPlanets, false);
        if (!made) {
            out.error = "no map";
            return out;
        }
        InitRacePeace peace(kRaces);
        for (Race& r : game.Races) peace(r);
        game.UpdatePlanetVisibility();
        game.Random.Seed(kSeed);
        game.ElectionShare1 = game.ElectionShare2 = 1.01;
        QuietHost host(folder);
        std::vector<std::unique_ptr<TELD::CProcessor>> players;
        // Warm-up seeds are 4242 to 4247, one per race; the benchmark's own players use 4342 to
        // 4347.
        for (int i = 0; i < kRaces; ++i)
            players.push_back(NewPlayer(kSeed + i, out.dir.filePath(QStringLiteral("ai"))));
        // Writes a race's report for the current turn, such as Race0_3.rep, and returns its path.
        // The temporary stream closes at the end of its statement, so the file is complete before
        // a player reads it.
        auto report = [&](Race& race) {
            std::ostringstream text;
            TurnReportWriter().WriteRaceReportText(race, "Z", text);
            const std::filesystem::path path = folder / (race.name + "_" + std::to_string(game.Turn) + ".rep");
            std::ofstream(path, std::ios::binary) << WithCrLf(text.str());
            return path.string();
        };
        for (int turn = 0; turn < kWarmUpTurns; ++turn) {
            for (Race& race : game.Races) {
                race.sleepTime = 0;
                // The race number serves as an index, so it has to stay within 0 to kRaces - 1.
                TELD::CProcessor& player = *players[static_cast<size_t>(race.number)];
                const QString error = player.Read(QString::fromStdString(report(race)));
                // The loop carries on after a failed read and keeps the latest error text, which
                // later stops the benchmark.
                if (!error.isEmpty()) out.error = error.toStdString();
                for (const QString& line : player.Order().split(u'\n', Qt::SkipEmptyParts)) {
                    std::vector<std::string> words = SplitWords(line.toStdString());
                    VORLAX_TURN::NormalizeOrderWords(race, words);
                    bool asked = false;
                    VORLAX_TURN::ExecuteOrder(game, nullptr, race, words, "", "", asked);
                }
            }
            // Runs only after all races have given their orders for this turn.
            VORLAX_TURN::ProcessTurn(game, host);
        }
        // These reports follow the last processed turn, so no warm-up player has read them.
        for (Race& race : game.Races) out.reports.push_back(report(race));
        return out;
    }();
    return played;
}

// One iteration: one race's report read and its orders composed by a player
// that has played the race's earlier turns (its memory is in the data folder).
void BM_TeldRaceTurn(benchmark::State& state) {
    Played& played = PlayedGame();
    if (!played.error.empty()) {
        state.SkipWithError(played.error.c_str());
        return;
    }
    const QString folder = played.dir.filePath(QStringLiteral("ai"));
    std::vector<std::unique_ptr<TELD::CProcessor>> players;
    // New objects with no state in memory; what the warm-up players learned can reach them only
    // through the folder.
    for (int i = 0; i < kRaces; ++i) players.push_back(NewPlayer(kSeed + 100 + i, folder));
    size_t next = 0, lines = 0;
    for (auto _ : state) {
        // Iterations 0 to 5 take races 0 to 5 and iteration 6 returns to race 0, which then reads
        // the same report again.
        const size_t race = next++ % played.reports.size();
        const QString error = players[race]->Read(QString::fromStdString(played.reports[race]));
        if (!error.isEmpty()) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        lines += static_cast<size_t>(players[race]->Order().count(u'\n'));
    }
    // kAvgIterations divides the total by the iteration count: 600 lines over 12 iterations show
    // as 50.
    state.counters["order_lines_per_race_turn"] =
        benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TeldRaceTurn)->Unit(benchmark::kMillisecond);

}  // namespace
