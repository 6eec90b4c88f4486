// A whole server turn as the host makes it: the games manager's turn of a
// game of 30 races (the game saved before and after, the backup kept), every
// race's report written and its mail queued in the host's mail queue (packed
// as the race asks), the game master's statistics included. The sizes double
// from 1,000 planets and 5,000 groups, and the large battles with them (ten,
// twenty, forty): a game twice the size has twice the fighting, so that the
// time can grow in step with the size. The goal is under 1 s at 2,000
// planets and 10,000 groups, and half or twice that at half or twice. Beside the
// time on the clock stand the processor time of the whole process (cpu_ms)
// and of the thread that makes the turn, with the machine's load.
#include <benchmark/benchmark.h>

#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/BenchSupport.h"
#include "bench/support/ThirtyRaceGame.h"
#include "server/host/HostMailQueue.h"
#include "server/kernel/CriticalSectionGuard.h"
#include "server/manager/GamesManager.h"
#include "server/manager/HostSettings.h"

namespace {

using namespace VORLAX_KERNEL;
namespace fs = std::filesystem;

// Processor time in milliseconds: of the whole process (every thread: the
// packing threads' work shows), or of the calling thread alone.
double CpuMs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

class TurnHost {
public:
    TurnHost()
        : m_root(fs::temp_directory_path() / ("korbast-serverturn-bench-" + std::to_string(::getpid()))),
          m_queue((m_root / "queue").string(), KORBAST_HOST::SSmtpSettings{}, {}),
          m_settings("gm@example.org", "server@example.org", "stat@example.org") {
        fs::create_directories(m_root / "root");
        SManagerInit init;
        init.RootFolder = (m_root / "root").string();
        init.LogStream = &m_log;
        init.MailQueue = &m_queue;
        init.HostSettings = &m_settings;
        m_manager = std::make_unique<GamesManager>(init);
    }
    ~TurnHost() {
        m_manager.reset();
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    // Saves a fresh game of that size as a made game is stored and opens it.
    int32_t MakeGame(const std::string& name, int planets, int groupsPerRace) {
        std::unique_ptr<Game> game =
            benchsupport::MakeThirtyRaceGame(planets, groupsPerRace, benchsupport::kBattles * planets / 2000);
        game->Name = name;
        game->Manager = m_manager.get();
        int n = 0;
        for (Race& r : game->Races) {
            r.address = "player" + std::to_string(n) + "@example.org";
            r.codepage = "KOI8";
            // Half the players take their reports packed.
            r.pack = n++ % 2 ? "ZIP" : "";
        }
        const std::string folder = m_manager->Table().GetGameRootFolder(name);
        if (!m_manager->Table().CreateGameFolder(*game, folder) ||
            !m_manager->Table().CreateGameSubfolders(*game, folder))
            return 0;
        SetUpRace setUp(*m_manager, *game, static_cast<int32_t>(game->Races.size()), false, false);
        for (Race& r : game->Races)
            if (!setUp(r)) return 0;
        game->DatabaseState = DbLoaded;
        GameSchedule schedule;
        schedule.gameName = name;
        schedule.turn = game->Turn;
        if (!m_manager->Table().SaveGameDatabase(*game, schedule)) return 0;
        return m_manager->Table().OpenGame(name);
    }
    bool MakeTurn(int32_t id) {
        int32_t turn = 0;
        return m_manager->Turns().MakeTurn(id, turn);
    }
    void Forget(const std::string& name) {
        std::error_code ec;
        fs::remove_all(m_manager->Table().GetGameRootFolder(name), ec);
        fs::remove_all(m_root / "queue", ec);
        fs::create_directories(m_root / "queue", ec);
    }
    int QueuedMails() const { return m_queue.Pending(); }

private:
    fs::path m_root;
    std::ostringstream m_log;
    KORBAST_HOST::HostMailQueue m_queue;
    FixedHostSettings m_settings;
    std::unique_ptr<GamesManager> m_manager;
};

void BM_HostTurnWithReports(benchmark::State& state) {
    const int planets = static_cast<int>(state.range(0));
    const int groupsPerRace = planets / 6;
    TurnHost host;
    std::vector<double> ms, cpu, ownCpu;
    int made = 0;
    int mails = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string name = "bench" + std::to_string(made);
        const int32_t id = host.MakeGame(name, planets, groupsPerRace);
        if (id == 0) {
            state.SkipWithError("the game could not be made");
            break;
        }
        state.ResumeTiming();
        const double cpuStart = CpuMs(CLOCK_PROCESS_CPUTIME_ID), ownStart = CpuMs(CLOCK_THREAD_CPUTIME_ID);
        const auto start = std::chrono::steady_clock::now();
        const bool turned = host.MakeTurn(id);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        cpu.push_back(CpuMs(CLOCK_PROCESS_CPUTIME_ID) - cpuStart);
        ownCpu.push_back(CpuMs(CLOCK_THREAD_CPUTIME_ID) - ownStart);
        state.PauseTiming();
        if (!turned) {
            state.SkipWithError("no turn was made");
            break;
        }
        mails = host.QueuedMails();
        host.Forget(name);
        ++made;
        state.ResumeTiming();
    }
    state.counters["mails"] = mails;
    // A loaded machine stretches the time on the clock far more than these.
    state.counters["cpu_ms"] = benchsupport::Median(cpu);
    state.counters["turn_thread_cpu_ms"] = benchsupport::Median(ownCpu);
    state.counters["load"] = benchsupport::MachineLoad();
    char what[128];
    std::snprintf(what, sizeof what, "host turn, 30 races, %d planets, %d groups, %d large battles, reports and mail",
                  planets, groupsPerRace * benchsupport::kRaces, benchsupport::kBattles * planets / 2000);
    benchsupport::NoteGoal(what, benchsupport::Median(ms), "ms", false, 1000.0 * planets / 2000);
}
BENCHMARK(BM_HostTurnWithReports)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
