// One turn's race and planet phases on a large game: 50 races, 2,000 planets
// and 250 to 2,000 groups a race. Goal: under 50 ms at 50,000 groups, and
// time growing in step with the number of groups.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "server/kernel/Explosion.h"
#include "server/kernel/Game.h"
#include "server/kernel/ModifierContext.h"

using namespace VORLAX_KERNEL;

namespace {

constexpr int kRaces = 50;
constexpr int kPlanets = 2000;
// The game lives on the heap because its races, planets, groups and fleets are handed its address,
// which must stay the same when the pointer is returned. All values follow from indexes and a
// fixed seed, so equal arguments build equal games.
std::unique_ptr<Game> MakeGame(int groupsPerRace) {
    auto game = std::make_unique<Game>();
    Game& g = *game;
    g.Size = 400;
    g.Options = "bMFu_";
    g.Turn = 10;
    g.Random.Seed(42);
    g.Races.reserve(kRaces);
    for (int i = 0; i < kRaces; ++i) {
        g.Races.emplace_back(&g, i, "Race" + std::to_string(i), "pw" + std::to_string(i), "", "-", "", i);
        Race& r = g.Races.back();
        r.relations.assign(kRaces, 0);
        r.previousRelations.assign(kRaces, 0);
        r.engagedBy.assign(kRaces, 0);
        // The lists were sized to one entry per race just above, so index i exists. A race has 1
        // towards itself and 0 towards the others.
        r.relations[i] = r.previousRelations[i] = 1;
        r.shipTypes.emplace_back("Gun", 10, 2, 3, 4, 0);
        r.shipTypes.emplace_back("Freighter", 8, 0, 0, 1, 6);
        r.sciences.emplace_back("MoveOut", 200, 200, 0, 0);
        r.sciences.emplace_back("Mix", 1, 1, 1, 1);
        r.cargo = 2;
    }
    g.Planets.reserve(kPlanets);
    for (int i = 0; i < kPlanets; ++i) {
        Planet p;
        p.SetParent(&g);
        p.number = i;
        // Planets stand on a grid 45 wide with a step of 8.9. The largest coordinate is 44 * 8.9 =
        // 391.6, just inside the Size of 400.
        p.x = (i % 45) * 8.9;
        p.y = (i / 45) * 8.9;
        p.size = 100 + i % 900;
        p.resources = 0.5 + (i % 10) / 5.0;
        // Every fifth planet has no owner. The rest go round the races, so planet 53 belongs to
        // race 3, and races whose number leaves 4 when divided by 5 own none.
        p.owner = i % 5 == 4 ? -1 : i % kRaces;
        p.population = p.owner < 0 ? 0 : p.size * 0.9;
        p.industry = p.population * 0.6;
        p.materials = 20;
        p.L = p.GetProductionPower();
        static const char* const subjects[] = {"Drive", "Mix", "_Weapons", "MoveOut", "+Gun"};
        p.productionKind = i % 5 == 4 ? ProduceShips : i % 3 == 0 ? ProduceCapital : ProduceResearch;
        // MoveOut is kept rare: planet 8 researches Mix, while planet 43 researches MoveOut
        // because 43 % 40 is 3. For multiples of 3 that produce capital, the next line replaces
        // the subject.
        p.productionSubject =
            p.productionKind == ProduceShips ? "+Gun" : subjects[i % 5 == 3 && i % 40 != 3 ? 1 : i % 5];
        if (p.productionKind == ProduceCapital) p.productionSubject = "Capital";
        if (i % 7 == 0) p.routes[2] = (i + 1) % kPlanets;
        g.Planets.push_back(p);
        // The owner's set must agree with the planet's owner field, so both are filled in the same
        // pass.
        if (p.owner >= 0) g.Races[p.owner].ownedPlanets.insert(i);
    }
    for (Race& r : g.Races) {
        r.groups.reserve(groupsPerRace);
        for (int k = 0; k < groupsPerRace; ++k) {
            Group grp;
            grp.SetParent(&g);
            grp.owner = grp.builder = r.number;
            grp.shipType = k % 2;
            grp.ships = 1 + k % 9;
            // Spreads the groups over the planets: group 3 of race 2 stands at 74 + 39 = 113.
            const int at = (r.number * 37 + k * 13) % kPlanets;
            grp.origin = grp.destination = at;
            grp.x = g.Planets[at].x;
            grp.y = g.Planets[at].y;
            if (grp.shipType == 1) {
                grp.cargoType = k % 3;
                grp.cargoLoad = 3;
            }
            // Every fourth group joins one of ten fleets, Fleet0 to Fleet36 in steps of 4; group
            // 40 is in Fleet0 again. The fleet loop below makes the same ten names.
            if (k % 4 == 0) grp.fleetName = "Fleet" + std::to_string(k % 40);
            r.AddGroup(grp);
            // The order goes to the group stored in the race, since the local grp was only the
            // source for AddGroup.
            if (k % 3 == 1) r.groups.back().SendTo((at + 101) % kPlanets);
        }
        r.RemoveEmptyFleets();
        for (int f = 0; f < 10; ++f) {
            Fleet fleet;
            fleet.name = "Fleet" + std::to_string(f * 4);
            fleet.owner = r.number;
            fleet.SetParent(&g);
            r.fleets.push_back(fleet);
        }
        r.RemoveEmptyFleets();
    }
    return game;
}

// Each phase runs over all races or planets before the next begins, so a phase works on what the
// earlier ones left for the whole game.
void RunTurn(Game& g) {
    for (Race& r : g.Races) r.StartTurn(true);
    for (Race& r : g.Races) {
        r.DeathOfSpies();
        r.MetalFatigue();
        r.DrankNavigators();
    }
    for (Race& r : g.Races) r.TidyGroups({});
    ModifierContext context;
    for (Race& r : g.Races) r.ApplyGroupModifiers(context);
    // The table gathers the bombing of all races still in the game before the first planet suffers
    // it.
    BombingTable table;
    for (Race& r : g.Races)
        if (!r.isOut)
            for (const Group& grp : r.groups) grp.AddBombing(table);
    for (Planet& p : g.Planets) p.SufferBombing(table);
    for (Planet& p : g.Planets) p.ResearchTurbo();
    for (Planet& p : g.Planets) p.BuildShips();
    for (Planet& p : g.Planets)
        if (p.IsMoveSubject()) p.Move();
    for (Planet& p : g.Planets) p.Produce();
    for (Race& r : g.Races) r.MoveGroups();
    for (int e = 0; e < 5; ++e) {
        // The five explosions lie at planets 0, 97, 194, 291 and 388; each reaches its planet
        // first and then the races.
        Explosion x(e * 97, 0, 0, 0, 0.3);
        g.Planets[e * 97].ApplyExplosion(x);
        for (Race& r : g.Races) r.SufferExplosion(x);
    }
    for (Race& r : g.Races) r.UnloadAtRouteDestinations();
    for (Race& r : g.Races) r.DropGoods();
}

void BM_RaceAndPlanetPhasesOfOneTurn(benchmark::State& state) {
    const int groupsPerRace = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // A turn changes the game, so each pass needs a new one, built while the clock is stopped.
        state.PauseTiming();
        auto game = MakeGame(groupsPerRace);
        state.ResumeTiming();
        RunTurn(*game);
        benchmark::DoNotOptimize(game->Planets.data());
    }
    // N is the group count of the whole game: 1000 groups a race make 50,000.
    state.SetComplexityN(int64_t(kRaces) * groupsPerRace);
}
BENCHMARK(BM_RaceAndPlanetPhasesOfOneTurn)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Complexity(benchmark::oN);

}  // namespace
