// One full turn (every phase, reports excluded) of a game with 30 races,
// 2,000 planets, about 10,000 groups and 20 battles of 1,000 to 10,000 ships a
// side. Target: under 5 s; goal: under 1 s. The argument is the number of
// planets (1,000, 2,000, 4,000) to show how the time grows with the map.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "server/kernel/Game.h"
#include "server/turn/TurnEngine.h"

namespace {

using namespace VORLAX_KERNEL;

constexpr int kRaces = 30;
constexpr int kGroupsPerRace = 330;
constexpr int kBattles = 20;

class QuietHost : public VORLAX_TURN::ITurnHost {
public:
    explicit QuietHost(std::filesystem::path root) : m_root(std::move(root)) {
        std::filesystem::create_directories(m_root / "data");
        std::filesystem::create_directories(m_root / "pending");
    }
    std::filesystem::path DataFolder(const Game&) override { return m_root / "data"; }
    std::filesystem::path PendingFolder(const Game&) override { return m_root / "pending"; }
    void SendServerBroadcast(Game&, const std::string&, const std::string&) override {}
    void SendServerMessage(Game&, const std::string&, int) override {}
    void SendServerHypercast(Game&, const std::string&, int, int) override {}
    void Log(const Game&, const std::string&) override {}

private:
    std::filesystem::path m_root;
};

std::unique_ptr<Game> MakeGame(int planets) {
    auto game = std::make_unique<Game>();
    Game& g = *game;
    g.Name = "bench";
    g.Size = 20 * std::sqrt(static_cast<double>(planets));
    g.Options = "b";
    g.Turn = 10;
    g.Random.Seed(42);
    g.Races.reserve(kRaces);
    for (int i = 0; i < kRaces; ++i) {
        g.Races.emplace_back(&g, i, "Race" + std::to_string(i), "pw" + std::to_string(i), "", "-", std::to_string(i),
                             i);
        Race& r = g.Races.back();
        r.relations.assign(kRaces, 1);
        r.previousRelations.assign(kRaces, 1);
        r.engagedBy.assign(kRaces, 0);
        r.voteFor = i;
        r.drive = r.weapons = r.shields = r.cargo = 2;
        r.shipTypes.emplace_back("Gun", 10, 2, 3, 4, 0);
        r.shipTypes.emplace_back("Freighter", 8, 0, 0, 1, 6);
    }
    // Races 2k and 2k+1 are at war: their battles are the twenty fights of the turn.
    for (int k = 0; k < kBattles; ++k) {
        const int a = (2 * k) % kRaces, b = (2 * k + 1) % kRaces;
        g.Races[a].relations[b] = 0;
        g.Races[b].relations[a] = 0;
    }
    const int side = static_cast<int>(std::sqrt(static_cast<double>(planets)));
    g.Planets.reserve(planets);
    for (int i = 0; i < planets; ++i) {
        Planet p;
        p.SetParent(&g);
        p.number = i;
        p.name = "P" + std::to_string(i);
        p.x = (i % side) * g.Size / side;
        p.y = (i / side) * g.Size / side;
        p.size = 100 + i % 900;
        p.resources = 1;
        p.owner = i % 3 == 0 ? (i / 3) % kRaces : -1;
        p.population = p.owner < 0 ? 0 : p.size * 0.9;
        p.industry = p.population * 0.6;
        p.materials = 20;
        p.L = p.GetProductionPower();
        p.productionKind = i % 2 ? ProduceShips : ProduceCapital;
        p.productionSubject = i % 2 ? "Gun" : "Capital";
        if (i % 7 == 0) p.SetRoute(2, (i + 1) % planets);
        g.Planets.push_back(p);
        if (p.owner >= 0) g.Races[p.owner].ownedPlanets.insert(i);
    }
    for (Race& r : g.Races) {
        r.groups.reserve(kGroupsPerRace + 4);
        for (int k = 0; k < kGroupsPerRace; ++k) {
            Group grp;
            grp.SetParent(&g);
            grp.owner = grp.builder = r.number;
            grp.shipType = k % 2;
            grp.ships = 1 + k % 9;
            grp.drive = grp.weapons = grp.shields = grp.cargo = 1.5;
            const int at = (r.number * 37 + k * 13) % planets;
            grp.origin = grp.destination = at;
            grp.x = g.Planets[at].x;
            grp.y = g.Planets[at].y;
            r.AddGroup(grp);
            if (k % 3 == 1) r.groups.back().SendTo((at + 101) % planets);
        }
    }
    // The battles: 1,000 to 10,000 ships a side at one planet each.
    for (int k = 0; k < kBattles; ++k) {
        const int planet = (k * 97 + 5) % planets;
        for (int s = 0; s < 2; ++s) {
            Race& r = g.Races[(2 * k + s) % kRaces];
            Group grp;
            grp.SetParent(&g);
            grp.owner = grp.builder = r.number;
            grp.shipType = 0;
            grp.ships = 1000 + (k * 450) % 9001;
            grp.drive = grp.weapons = grp.shields = grp.cargo = 2;
            grp.origin = grp.destination = planet;
            grp.x = g.Planets[planet].x;
            grp.y = g.Planets[planet].y;
            r.AddGroup(grp);
        }
    }
    return game;
}

void BM_FullTurn(benchmark::State& state) {
    const auto root = std::filesystem::temp_directory_path() / ("korbast-turn-bench-" + std::to_string(::getpid()));
    QuietHost host(root);
    for (auto _ : state) {
        state.PauseTiming();
        auto game = MakeGame(static_cast<int>(state.range(0)));
        state.ResumeTiming();
        if (!VORLAX_TURN::ProcessTurn(*game, host)) state.SkipWithError("no turn was made");
        state.PauseTiming();
        game.reset();
        state.ResumeTiming();
    }
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_FullTurn)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
