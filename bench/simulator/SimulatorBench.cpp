// Battles per second of the simulator's engine on one thread: a small set-up
// of a few groups and a large one of two sides with a thousand ships each.
#include <benchmark/benchmark.h>

#include "client/simulator/SimulationEngine.h"

namespace {

DROP::S_DROPGROUP Group(int32_t ships, int32_t guns, float weapons, float shields) {
    DROP::S_DROPGROUP g;
    g.shipTypeName = u"Ship";
    g.shipType.drive = 5;
    g.shipType.weapons = weapons;
    g.shipType.shields = shields;
    g.shipType.armament = guns;
    for (float& t : g.group.tech) t = 1;
    g.group.ships = ships;
    return g;
}

void RunBattles(benchmark::State& state, int32_t scale) {
    int32_t counter = 0;
    SimulatorSides sides;
    CSimulatorSide a(0), b(1);
    a.AppendGroup(Group(10 * scale, 2, 3, 4), counter);
    a.AppendGroup(Group(5 * scale, 1, 6, 2), counter);
    b.AppendGroup(Group(12 * scale, 3, 2, 5), counter);
    b.AppendGroup(Group(3 * scale, 0, 0, 10), counter);
    sides.emplace(0, a);
    sides.emplace(1, b);
    CSimulationEngine engine(42, false);
    engine.Load(sides, {S_SIMULATOR_RELATION(0, 1, 1)});
    for (auto _ : state) engine.RunBattle();
    state.SetItemsProcessed(state.iterations());
}

void BM_SmallBattle(benchmark::State& state) { RunBattles(state, 1); }
// About 1000 ships a side.
void BM_LargeBattle(benchmark::State& state) { RunBattles(state, 66); }

}  // namespace

BENCHMARK(BM_SmallBattle);
BENCHMARK(BM_LargeBattle)->Unit(benchmark::kMillisecond);

namespace {

// A thousand battles of a hundred ships a side (two armed groups against
// two), the simulator's usual batch: the target is under a second on one core.
void BM_ThousandBattlesOfAHundredShips(benchmark::State& state) {
    int32_t counter = 0;
    SimulatorSides sides;
    CSimulatorSide a(0), b(1);
    a.AppendGroup(Group(60, 2, 3, 4), counter);
    a.AppendGroup(Group(40, 1, 6, 2), counter);
    b.AppendGroup(Group(70, 3, 2, 5), counter);
    b.AppendGroup(Group(30, 1, 4, 3), counter);
    sides.emplace(0, a);
    sides.emplace(1, b);
    CSimulationEngine engine(42, false);
    engine.Load(sides, {S_SIMULATOR_RELATION(0, 1, 1)});
    for (auto _ : state)
        for (int i = 0; i < 1000; ++i) engine.RunBattle();
    state.SetItemsProcessed(state.iterations() * 1000);
}

}  // namespace

BENCHMARK(BM_ThousandBattlesOfAHundredShips)->Unit(benchmark::kMillisecond);
