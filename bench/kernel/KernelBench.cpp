// Costs the kernel promises: a generator draw is a few operations, a shared
// draw holds its lock for one draw, a SmartPtr copy is one atomic increment,
// and the visibility update of a large game stays well below a turn's budget.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "server/kernel/Game.h"
#include "server/kernel/GameSlot.h"
#include "server/kernel/KernelRandom.h"
#include "server/kernel/SecureFile.h"

using namespace VORLAX_KERNEL;

static void BM_R250Next(benchmark::State& state) {
    rand250 gen(1);
    for (auto _ : state) benchmark::DoNotOptimize(gen.Next());
}
BENCHMARK(BM_R250Next);

// Run with one thread and with eight, to show what contention for the shared generator costs.
static void BM_KernelRandomInt(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(RandomInt(1000));
}
BENCHMARK(BM_KernelRandomInt)->Threads(1)->Threads(8);

struct Payload {
    int value = 0;
};

static void BM_SmartPtrCopy(benchmark::State& state) {
    // Static, so that all threads copy the same pointer and compete for one counter. Thread 0
    // alone creates the object; the others wait for it at the start of the timed loop, where the
    // library holds threads until all have arrived.
    static SmartPtr<Payload> shared;
    if (state.thread_index() == 0) shared.Create();
    for (auto _ : state) {
        // The copy dies at the end of each pass, so the release is timed along with the copy.
        SmartPtr<Payload> copy(shared);
        benchmark::DoNotOptimize(copy.Get());
    }
}
BENCHMARK(BM_SmartPtrCopy)->Threads(1)->Threads(8);

// 50 races, 2000 planets, 20 groups per race, 5000 location records.
static void BM_UpdatePlanetVisibility(benchmark::State& state) {
    Game game;
    game.Size = 1000;
    for (int r = 0; r < 50; ++r) {
        game.Races.emplace_back(&game, r, "R" + std::to_string(r), "p", "a", "-", std::to_string(r), r);
    }
    for (int p = 0; p < 2000; ++p) {
        Planet planet;
        planet.number = p;
        // The first 500 planets are dealt out in turn, ten to each race; the other 1,500 have no
        // owner.
        planet.owner = p < 500 ? p % 50 : -1;
        planet.SetParent(&game);
        game.Planets.push_back(planet);
        if (planet.owner >= 0) game.Races[planet.owner].ownedPlanets.insert(p);
    }
    for (Race& race : game.Races) {
        race.AttachToGame(&game);
        // A ring of trust: race 0 trusts 1, and race 49 trusts 0.
        race.trust = {(race.number + 1) % 50};
        for (int g = 0; g < 20; ++g) {
            Group group;
            group.ships = 1;
            // Spreads the groups over the planets: group 3 of race 2 gets (74 + 303) % 2000 = 377.
            group.destination = (race.number * 37 + g * 101) % 2000;
            group.origin = group.destination;
            race.AddGroup(group);
        }
    }
    for (int k = 0; k < 5000; ++k) {
        STurnLocation loc(SLocation(k % 2000, k % 50, k % 20));
        // Every third record has distance 0, so both zero and non-zero distances occur.
        loc.Distance = k % 3 == 0 ? 0 : 5;
        loc.Observers = {(k * 7) % 50};
        game.TurnLocations.push_back(loc);
    }
    for (auto _ : state) {
        game.UpdatePlanetVisibility();
        // Makes the compiler treat the game's memory as read, so the update's writes cannot be
        // dropped.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_UpdatePlanetVisibility)->Unit(benchmark::kMillisecond);

static void BM_MaskedWrite(benchmark::State& state) {
    std::string path = "/tmp/kernel_bench_masked.bin";
    for (auto _ : state) {
        // Opened anew in each pass, so opening the file is part of the time, besides 30,000
        // writes.
        CSecureFile file(path, "wb");
        for (int k = 0; k < 10000; ++k) {
            file.WriteInt(k);
            file.WriteDouble(k * 0.5);
            file.WriteString("planet name");
        }
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_MaskedWrite)->Unit(benchmark::kMillisecond);
