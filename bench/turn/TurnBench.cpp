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

#include "bench/support/ThirtyRaceGame.h"
#include "server/kernel/Game.h"
#include "server/turn/TurnEngine.h"

namespace {

using namespace VORLAX_KERNEL;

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

void BM_FullTurn(benchmark::State& state) {
    const auto root = std::filesystem::temp_directory_path() / ("korbast-turn-bench-" + std::to_string(::getpid()));
    QuietHost host(root);
    for (auto _ : state) {
        state.PauseTiming();
        auto game = benchsupport::MakeThirtyRaceGame(static_cast<int>(state.range(0)));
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
