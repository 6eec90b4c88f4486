// A whole save and a whole load of a large game (50 races, 2,000 planets,
// 50,000 groups): every order mail ends with a save, so a save has to stay
// well under a tenth of a second, sync to disk included. The stream form
// alone is timed too, to tell encoding from disk time.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "server/kernel/Game.h"
#include "server/kernel/GameDatabase.h"
#include "server/kernel/GameSaveLoad.h"

using namespace VORLAX_KERNEL;

namespace {

constexpr int kRaces = 50;
constexpr int kPlanets = 2000;
constexpr int kGroupsPerRace = 1000;

void BuildLargeGame(Game& game) {
    game.Name = "large";
    game.Size = 800;
    game.Turn = 120;
    game.DatabaseState = DbLoaded;
    game.Races.resize(kRaces);
    for (int i = 0; i < kRaces; ++i) {
        Race& r = game.Races[i];
        r.number = i;
        r.voteFor = i;
        r.name = "Race" + std::to_string(i);
        r.password = r.name + "_pw";
        r.address = r.name + "@example.org";
        r.relations.assign(kRaces, 0);
        r.relations[i] = 1;
        r.previousRelations = r.relations;
        r.engagedBy.assign(kRaces, 0);
        for (int t = 0; t < 60; ++t) r.shipTypes.emplace_back("Type" + std::to_string(t), 1 + t, t % 3, 1, 1, t % 2);
        r.sciences.emplace_back("Balanced", 0.25, 0.25, 0.25, 0.25);
    }
    game.Planets.resize(kPlanets);
    for (int p = 0; p < kPlanets; ++p) {
        Planet& planet = game.Planets[p];
        planet.number = p;
        planet.name = "P" + std::to_string(p);
        planet.x = (p * 37) % 800;
        planet.y = (p * 91) % 800;
        planet.owner = p % (kRaces + 1) == kRaces ? -1 : p % (kRaces + 1);
        planet.size = 100 + p % 900;
        planet.population = planet.size;
        planet.industry = planet.size / 2;
        planet.productionSubject = "Type1";
        if (planet.owner >= 0) game.Races[planet.owner].ownedPlanets.insert(p);
    }
    for (Race& r : game.Races) {
        r.groups.resize(kGroupsPerRace);
        for (int g = 0; g < kGroupsPerRace; ++g) {
            Group& group = r.groups[g];
            group.number = g;
            group.owner = r.number;
            group.builder = r.number;
            group.shipType = g % 60;
            group.ships = 1 + g % 20;
            group.origin = (g * 7) % kPlanets;
            group.destination = (g * 13) % kPlanets;
            group.state = g % 3 ? In_Orbit : In_Space;
            group.distanceLeft = g % 17;
            if (g % 100 == 0) group.fleetName = "Fleet" + std::to_string(g / 100);
        }
        for (int f = 0; f < kGroupsPerRace / 100; ++f) {
            Fleet fleet;
            fleet.name = "Fleet" + std::to_string(f);
            fleet.number = f;
            fleet.owner = r.number;
            r.fleets.push_back(fleet);
        }
    }
    for (Planet& p : game.Planets) p.SetParent(&game);
    for (Race& r : game.Races) r.AttachToGame(&game);
}

struct Folder {
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "gamedb-bench-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
        std::filesystem::create_directories(path / "large" / "data");
    }
    ~Folder() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};

void BM_SaveLargeGame(benchmark::State& state) {
    Folder folder;
    Game game;
    BuildLargeGame(game);
    GameSaveLoad files(folder.path.string(), {});
    SGameScheduleRecord schedule;
    for (auto _ : state)
        if (!files.SaveGameDatabase(game, schedule)) state.SkipWithError("save failed");
    state.SetBytesProcessed(state.iterations() *
                            static_cast<int64_t>(std::filesystem::file_size(folder.path / "large/data/game.dtb")));
}
BENCHMARK(BM_SaveLargeGame)->Unit(benchmark::kMillisecond);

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

}  // namespace
