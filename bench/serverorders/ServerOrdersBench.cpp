// An order file of mixed send, load, join, design, unload and upgrade orders,
// two lines for each of the race's groups, parsed with its translation listing
// written: 2,500 to 20,000 lines. Target for 10,000 lines on 5,000 groups:
// under 30 ms; time growing in step with the number of lines. Each pass
// starts from the game as the server has it when orders arrive: loaded from
// its database (which readies the heap for the game's size).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "server/kernel/Game.h"
#include "server/kernel/GameSaveLoad.h"
#include "server/kernel/GameScheduleRecord.h"
#include "server/kernel/SecureFile.h"
#include "server/kernel/tests/KernelFixture.h"
#include "server/turn/OrderHost.h"
#include "server/turn/OrderParser.h"

namespace {

using namespace VORLAX_KERNEL;

// BM_OrderFile writes one order file and saves one built game to a temporary folder, then each
// pass loads that game with the clock stopped and times only ProcessOrderFileAt and the fault
// counting around it. BenchHost gives the parser this folder as its root and swallows log entries
// and mail, so neither adds to the time. BuildGame and OrderText must be given the same group
// count, half the number of lines, because the orders pick their groups by it.
class BenchHost : public VORLAX_TURN::IOrderHost {
public:
    explicit BenchHost(std::filesystem::path root) : m_root(std::move(root)) {}
    std::filesystem::path RootFolder() const override { return m_root; }
    std::string ServerTag() const override { return "QMR"; }
    void WriteZombiesLog(const std::string&) override {}
    bool QueueOutgoingMail(const std::string&, const std::filesystem::path&, const std::string&, const std::string&,
                           const std::string&) override {
        // Reports the mail as queued although nothing is sent.
        return true;
    }
    bool IsInstantTurn(const Game&) const override { return true; }

private:
    std::filesystem::path m_root;
};

constexpr int kPlanets = 200;

void BuildGame(Game& game, int groups) {
    game.Name = "bench";
    game.Size = 1000;
    game.Turn = 3;
    for (int r = 0; r < 4; ++r) kerneltest::AddRace(game, "Race" + std::to_string(r), "pw" + std::to_string(r));
    for (Race& r : game.Races) {
        r.idText = std::to_string(r.number);
        r.drive = r.weapons = r.shields = r.cargo = 3;
    }
    for (int i = 0; i < kPlanets; ++i) {
        // 37 and 91 share no factor with 1000, so no two of the 200 planets get the same position:
        // planet 28 lies at 36, 548. The first hundred get 0, the index of the race that receives
        // the groups, and the rest -1.
        Planet& p = kerneltest::AddPlanet(game, "P" + std::to_string(i), (i * 37) % 1000, (i * 91) % 1000,
                                          i < kPlanets / 2 ? 0 : -1, 1000);
        p.population = p.industry = 1000;
        p.L = p.GetProductionPower();
        p.colonists = 1e6;
        p.capital = 1e6;
    }
    Race& race = game.Races[0];
    kerneltest::AddShipType(race, "Hauler", 5, 1, 1, 1, 10);
    for (int i = 0; i < groups; ++i) {
        // Wraps over the first hundred planets, so group 250 is placed at planet 50.
        Group& g = kerneltest::AddGroupAt(race, 0, 10, i % (kPlanets / 2));
        g.drive = g.weapons = g.shields = g.cargo = 1;
        g.initialShips = 10;
        if (i % 3 == 0) {
            g.cargoType = 2;
            g.cargoLoad = 1;
        }
    }
}

std::string OrderText(int lines, int groups) {
    // The game name and pw0 must match what BuildGame sets for the first race, which holds all the
    // groups.
    std::string text = "#order bench pw0\n";
    for (int i = 0; i < lines; ++i) {
        const int g = (i * 7) % groups;
        switch (i % 6) {
            case 0:
                text += "S " + std::to_string(g) + " P" + std::to_string((i * 13) % kPlanets) + " 2\n";
                break;
            case 1:
                text += "L " + std::to_string(g) + " COL 1\n";
                break;
            case 2:
                // i is even here, so at most 25 fleet names occur and many groups name the same
                // fleet.
                text += "J " + std::to_string(g) + " Fleet" + std::to_string(i % 50) + "\n";
                break;
            case 3:
                // The line number keeps each type name unique; 10,000 lines name 1,667 types. This
                // command uses no group.
                text += "D Type" + std::to_string(i) + " 1 1 1 1 1\n";
                break;
            case 4:
                text += "U " + std::to_string(g) + " 1\n";
                break;
            default:
                text += "X " + std::to_string(g) + " DRIVE 1\n";
                break;
        }
    }
    return text;
}

// Page faults of the calling thread so far: on a virtual machine each costs
// tens of microseconds, so they are counted beside the time.
long MinorFaults() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    // Minor faults are those served without reading from disk, such as the first touch of a new
    // heap page.
    return u.ru_minflt;
}

void BM_OrderFile(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    const int groups = lines / 2;
    // The process number keeps two benchmarks running at once out of each other's folder.
    const auto root = std::filesystem::temp_directory_path() / ("korbast-orders-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "bench" / "0");
    const auto orders = root / "orders.txt";
    // The temporary stream is closed at the end of this statement, so the whole text is in the
    // file before it is parsed.
    std::ofstream(orders, std::ios::binary) << OrderText(lines, groups);
    BenchHost host(root);
    // Only failures are shown.
    GameSaveLoad store(root.string(), [](const std::string&, const std::string& line) {
        if (line.rfind("! ", 0) == 0) std::fprintf(stderr, "%s\n", line.c_str());
    });
    SGameScheduleRecord schedule;
    std::filesystem::create_directories(store.DataFolder("bench"));
    {
        // The block destroys the built game once it is saved, so the passes work only on loaded
        // copies.
        Game built;
        BuildGame(built, groups);
        built.DatabaseState = DbLoaded;
        if (!store.SaveGameDatabase(built, schedule)) {
            state.SkipWithError("the game could not be saved");
            std::filesystem::remove_all(root);
            return;
        }
    }
    long faults = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Loaded anew for every pass, so no pass starts from a game that earlier orders have
        // changed.
        auto game = std::make_unique<Game>();
        game->Name = "bench";
        if (!store.LoadGameDatabase(*game, schedule)) {
            state.SkipWithError("the game could not be loaded");
            // Leaves only the loop, so the folder is still removed below.
            break;
        }
        state.ResumeTiming();
        const long before = MinorFaults();
        std::string error;
        if (!VORLAX_TURN::ProcessOrderFileAt(*game, host, orders, "bench", error)) state.SkipWithError(error.c_str());
        faults += MinorFaults() - before;
        state.PauseTiming();
        // Destroyed while the clock stands, as freeing a large game is no part of parsing.
        game.reset();
        state.ResumeTiming();
    }
    std::filesystem::remove_all(root);
    state.counters["page faults"] = double(faults) / double(state.iterations());
    state.SetComplexityN(lines);
}
// The fit is against the line count given to SetComplexityN; the number of groups grows along with
// it.
BENCHMARK(BM_OrderFile)
    ->Unit(benchmark::kMillisecond)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Complexity(benchmark::oN);

}  // namespace
