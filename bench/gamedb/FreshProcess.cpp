// One step of the game database benchmark in a process of its own, so that
// it pays what a server that has just started pays (fresh heap pages):
//   make <root> [scale]  builds the large game (planets and groups times the
//                scale, 1 when not given) and saves it under <root>/large
//   load <root>  loads it once and prints "<ms> <page faults> <cpu ms>"
//   save <root>  loads it, then prints the same of the first save (of the
//                game a turn later, so that it is written)
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "bench/gamedb/LargeGame.h"
#include "server/kernel/GameSaveLoad.h"

using namespace VORLAX_KERNEL;

namespace {

long Faults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt + u.ru_majflt;
}

// The processor time of the process (the system's on its behalf included),
// which a loaded machine inflates far less than the time on the clock.
double CpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

template <typename F>
int Timed(F&& f) {
    const long faults = Faults();
    const double cpu = CpuMs();
    const auto start = std::chrono::steady_clock::now();
    if (!f()) return 1;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.3f %ld %.3f\n", ms, Faults() - faults, CpuMs() - cpu);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) return 2;
    const std::string mode = argv[1];
    GameSaveLoad files(argv[2], {});
    SGameScheduleRecord schedule;
    if (mode == "make") {
        Game game;
        LargeGame::BuildLargeGame(game, argc == 4 ? std::max(1, std::atoi(argv[3])) : 1);
        return files.SaveGameDatabase(game, schedule) ? 0 : 1;
    }
    Game game;
    game.Name = "large";
    if (mode == "load") return Timed([&] { return files.LoadGameDatabase(game, schedule); });
    if (mode == "save") {
        if (!files.LoadGameDatabase(game, schedule)) return 1;
        // Changed since it was saved: a save of the same bytes writes nothing.
        ++game.Turn;
        return Timed([&] { return files.SaveGameDatabase(game, schedule); });
    }
    return 2;
}
