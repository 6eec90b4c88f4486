// A whole save and a whole load of a large game (50 races, 2,000 planets,
// 50,000 groups): every order mail ends with a save, so a save has to stay
// well under a tenth of a second, sync to disk included. The stream form
// alone is timed too, to tell encoding from disk time. A server that has just
// started pays for fresh heap pages: one load per new process, and the first
// save of a process, are timed in processes of their own (several, median).
// Goal: a fresh process loads the large game in under 30 ms.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/gamedb/LargeGame.h"
#include "bench/support/BenchSupport.h"
#include "server/kernel/Game.h"
#include "server/kernel/GameDatabase.h"
#include "server/kernel/GameSaveLoad.h"

using namespace VORLAX_KERNEL;

namespace {

using LargeGame::BuildLargeGame;

struct Folder {
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "gamedb-bench-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
        std::filesystem::create_directories(path / "large" / "data");
    }
    ~Folder() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};

// The large game in a folder of its own, and what a save of it takes.
struct SavedGame {
    SavedGame() : files(folder.path.string(), {}) { BuildLargeGame(game); }
    bool Save() { return files.SaveGameDatabase(game, schedule); }
    int64_t FileSize() const {
        return static_cast<int64_t>(std::filesystem::file_size(folder.path / "large/data/game.dtb"));
    }
    Folder folder;
    Game game;
    GameSaveLoad files;
    SGameScheduleRecord schedule;
};

void BM_SaveLargeGame(benchmark::State& state) {
    SavedGame saved;
    for (auto _ : state) {
        // A game that changed since its last save: a save of the same bytes writes nothing.
        ++saved.game.Turn;
        if (!saved.Save()) state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(state.iterations() * saved.FileSize());
}
BENCHMARK(BM_SaveLargeGame)->Unit(benchmark::kMillisecond);

// A save of the game as it is on the disk, as a turn makes several: the
// stream is made and compared with the file, and nothing is written.
void BM_SaveUnchangedLargeGame(benchmark::State& state) {
    SavedGame saved;
    if (!saved.Save()) state.SkipWithError("save failed");
    for (auto _ : state)
        if (!saved.Save()) state.SkipWithError("save failed");
    state.SetBytesProcessed(state.iterations() * saved.FileSize());
}
BENCHMARK(BM_SaveUnchangedLargeGame)->Unit(benchmark::kMillisecond);

void BM_LoadLargeGame(benchmark::State& state) {
    Folder folder;
    {
        Game game;
        BuildLargeGame(game);
        GameSaveLoad(folder.path.string(), {}).SaveGameDatabase(game, SGameScheduleRecord());
    }
    GameSaveLoad files(folder.path.string(), {});
    for (auto _ : state) {
        Game game;
        game.Name = "large";
        SGameScheduleRecord schedule;
        if (!files.LoadGameDatabase(game, schedule)) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(game.Races.data());
    }
}
BENCHMARK(BM_LoadLargeGame)->Unit(benchmark::kMillisecond);

void BM_WriteLargeGameStream(benchmark::State& state) {
    Game game;
    BuildLargeGame(game);
    for (auto _ : state) {
        GameDbWriter out;
        GameDatabase::WriteGameStream(out, game, SGameScheduleRecord());
        benchmark::DoNotOptimize(out.Bytes().data());
    }
}
BENCHMARK(BM_WriteLargeGameStream)->Unit(benchmark::kMillisecond);

void BM_ReadLargeGameStream(benchmark::State& state) {
    GameDbWriter out;
    {
        Game game;
        BuildLargeGame(game);
        GameDatabase::WriteGameStream(out, game, SGameScheduleRecord());
    }
    for (auto _ : state) {
        Game game;
        SGameScheduleRecord schedule;
        GameDbReader in(out.Bytes());
        if (!GameDatabase::ReadGameStream(in, game, schedule)) state.SkipWithError("read failed");
    }
}
BENCHMARK(BM_ReadLargeGameStream)->Unit(benchmark::kMillisecond);

// Runs the fresh-process step; its "<ms> <faults> <cpu ms>" line, or false.
bool RunFresh(const char* mode, const std::filesystem::path& root, double& ms, double& faults, double& cpuMs) {
    std::string out = (root / "step.txt").string();
    std::string command = std::string(GAMEDB_FRESH_PROCESS) + " " + mode + " " + root.string() + " > " + out;
    if (std::system(command.c_str()) != 0) return false;
    FILE* f = std::fopen(out.c_str(), "r");
    if (!f) return false;
    const bool ok = std::fscanf(f, "%lf %lf %lf", &ms, &faults, &cpuMs) == 3;
    std::fclose(f);
    return ok;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The game is the large one times scale (planets and groups).
void FreshProcess(benchmark::State& state, const char* mode, int scale) {
    Folder folder;
    if (std::system((std::string(GAMEDB_FRESH_PROCESS) + " make " + folder.path.string() + " " + std::to_string(scale))
                        .c_str()) != 0) {
        state.SkipWithError("the game could not be made");
        return;
    }
    std::vector<double> times, faults, cpuTimes;
    for (auto _ : state) {
        for (int i = 0; i < 7; ++i) {
            double ms = 0, f = 0, cpuMs = 0;
            if (!RunFresh(mode, folder.path, ms, f, cpuMs)) {
                state.SkipWithError("the step failed");
                return;
            }
            times.push_back(ms);
            faults.push_back(f);
            cpuTimes.push_back(cpuMs);
        }
    }
    state.counters["median_ms"] = Median(times);
    state.counters["max_ms"] = *std::max_element(times.begin(), times.end());
    state.counters["page_faults"] = Median(faults);
    state.counters["median_cpu_ms"] = Median(cpuTimes);
    // Equal at every scale when the time grows in line with the game.
    state.counters["median_ms_per_scale"] = Median(times) / scale;
}

// The large game, then twice and four times as many planets and groups.
void BM_LoadLargeGameFreshProcess(benchmark::State& state) {
    FreshProcess(state, "load", int(state.range(0)));
    if (state.range(0) == 1 && state.counters.count("median_ms"))
        benchsupport::NoteGoal("a fresh process loads the large game", state.counters.at("median_ms"), "ms", false, 30);
}
BENCHMARK(BM_LoadLargeGameFreshProcess)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FirstSaveLargeGameFreshProcess(benchmark::State& state) { FreshProcess(state, "save", 1); }
BENCHMARK(BM_FirstSaveLargeGameFreshProcess)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
