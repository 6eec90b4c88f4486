// One step of the game database benchmark in a process of its own, so that
// it pays what a server that has just started pays (fresh heap pages):
//   make <root>  builds the large game and saves it under <root>/large
//   load <root>  loads it once and prints "<ms> <page faults>"
//   save <root>  loads it, then prints the time and faults of the first save
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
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

template <typename F>
int Timed(F&& f) {
    const long faults = Faults();
    const auto start = std::chrono::steady_clock::now();
    if (!f()) return 1;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.3f %ld\n", ms, Faults() - faults);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::string mode = argv[1];
    GameSaveLoad files(argv[2], {});
    SGameScheduleRecord schedule;
    if (mode == "make") {
        Game game;
        LargeGame::BuildLargeGame(game);
        return files.SaveGameDatabase(game, schedule) ? 0 : 1;
    }
    Game game;
    game.Name = "large";
    if (mode == "load") return Timed([&] { return files.LoadGameDatabase(game, schedule); });
    if (mode == "save") {
        if (!files.LoadGameDatabase(game, schedule)) return 1;
        return Timed([&] { return files.SaveGameDatabase(game, schedule); });
    }
    return 2;
}
