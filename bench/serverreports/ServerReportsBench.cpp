// Writing the turn reports of a large game: every race's report and the game
// master's, as the turn driver does after each turn (30 races, 2000 planets,
// about 10,000 groups, battles read back from their gzip files).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>

#include "server/reports/TurnReportWriter.h"
#include "server/reports/tests/RandomReportGame.h"

using namespace VORLAX_KERNEL;

namespace {

// WriteAllReports builds one LargeGame before the timed loop, and every pass writes all its
// reports into memory. The game's folder is handed to BuildRandomGame and again to the writer
// through the dataFolder hook, so it must last as long as the writer; the destructor removes it.
// The two benchmarks differ only in the option string.
struct LargeGame {
    LargeGame(const std::string& options) {
        folder = std::filesystem::temp_directory_path() / ("serverreports_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        reporttest::RandomGameShape shape;
        shape.races = 30;
        shape.planets = 2000;
        // 30 races with 330 groups each make 9,900.
        shape.groupsPerRace = 330;
        shape.battles = 20;
        shape.options = options;
        reporttest::BuildRandomGame(game, 7, shape, folder);
    }
    ~LargeGame() { std::filesystem::remove_all(folder); }
    std::filesystem::path folder;
    Game game;
};

void WriteAllReports(benchmark::State& state, const std::string& options) {
    LargeGame large(options);
    ReportWriterHooks hooks;
    // Holds a reference to large, which is declared before the writer and so outlives it.
    hooks.dataFolder = [&](const Game&) { return large.folder; };
    TurnReportWriter writer(hooks);
    size_t bytes = 0;
    for (auto _ : state) {
        // Reset so that the counter shows one pass, not the sum; the total below multiplies it by
        // the passes.
        bytes = 0;
        for (Race& race : large.game.Races) {
            std::ostringstream out;
            writer.WriteRaceReportText(race, "Z", out);
            // str() copies the text, so that copy is part of the measured time.
            bytes += out.str().size();
        }
        std::ostringstream gm;
        writer.WriteGMReportText(large.game, gm);
        bytes += gm.str().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["report_bytes"] = static_cast<double>(bytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_ThirtyRaceReportsAndTheGameMasters(benchmark::State& state) { WriteAllReports(state, "b"); }
void BM_ThirtyRaceReportsSuperBlind(benchmark::State& state) { WriteAllReports(state, "bS"); }

}  // namespace

BENCHMARK(BM_ThirtyRaceReportsAndTheGameMasters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThirtyRaceReportsSuperBlind)->Unit(benchmark::kMillisecond);
