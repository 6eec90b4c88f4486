// Generating the random map of a 40-race game with 1,000 and 5,000 planets in
// every layout, as a new game does it: attempts until one succeeds.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "server/kernel/CriticalSectionGuard.h"
#include "server/kernel/KernelRandom.h"
#include "server/manager/NewGameSizeRules.h"
#include "server/manager/RandomMaps.h"

using namespace VORLAX_KERNEL;

namespace {

// Each pass builds a fresh game with NewGame and hands it to Generate until that returns true or
// 1000 attempts are used up. The option string picks the layout: NewGame reads it for teams and
// passes it to the size rule, so the map's size follows the layout as well as the planet count.
// Building the game lies inside the timed loop, while seeding and the map generator object are set
// up once before it.
void NewGame(Game& game, const std::string& options, int planets) {
    constexpr int kRaces = 40;
    game.Name = "bench";
    game.Options = options;
    for (int i = 0; i < kRaces; ++i)
        game.Races.emplace_back(&game, i, "r" + std::to_string(i), "p", "", "-", std::to_string(i), i);
    if (options.find('t') != std::string::npos) {
        for (int t = 0; t < 4; ++t) game.Teams.emplace_back("team" + std::to_string(t));
        // Race i joins team i % 4, so the forty races split evenly: team 3 gets races 3, 7 and so
        // on up to 39, ten in all.
        for (int i = 0; i < kRaces; ++i) game.Teams[i % 4].members.push_back(i);
    }
    for (Race& r : game.Races) r.AttachToGame(&game);
    // Half again the smallest map the size rules allow, so that attempts mostly succeed.
    game.Size = 1.5 * GetMinimumMapSize(options, planets, kRaces);
}

void BM_RandomMap(benchmark::State& state, const std::string& options) {
    const int planets = static_cast<int>(state.range(0));
    {
        // A fixed seed gives each run of this function the same starting point, so figures can be
        // compared. The inner block ends the guard before the loop, so it is not held while maps
        // are made.
        CriticalSectionGuard<rand250> generator(&g_KernelRandom());
        generator->Seed(12345);
    }
    RandomMapGenerator generator;
    int64_t attempts = 0;
    for (auto _ : state) {
        Game game;
        NewGame(game, options, planets);
        bool made = false;
        for (int attempt = 0; attempt < 1000 && !made; ++attempt) {
            made = generator.Generate(game, planets, false);
            ++attempts;
        }
        if (!made) state.SkipWithError("no map in 1000 attempts");
        benchmark::DoNotOptimize(game.Planets.data());
    }
    // 30 attempts over 20 passes give 1.5; a value of 1 means no attempt failed.
    state.counters["attempts/map"] = benchmark::Counter(static_cast<double>(attempts) / state.iterations());
}

}  // namespace

BENCHMARK_CAPTURE(BM_RandomMap, scattered, std::string(""))->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RandomMap, three_scattered, std::string("3"))->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RandomMap, clustered, std::string("K"))->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RandomMap, three_clustered, std::string("3K"))
    ->Arg(1000)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond);
// The only option string here with a 't', so the only one for which NewGame forms teams.
BENCHMARK_CAPTURE(BM_RandomMap, team, std::string("t3"))->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RandomMap, hexagonal, std::string("6"))->Arg(1000)->Unit(benchmark::kMillisecond);
