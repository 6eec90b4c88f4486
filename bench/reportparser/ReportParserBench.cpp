// Importing a large turn report: 3000 planets, 40 races with 500 groups each,
// 200 battles with 500 shot lines each (mostly repeated), then the
// post-import figures and the planet scale. Goal: under 2 s for the whole.
#include "client/foundation/Log.h"
#include "client/foundation/ObjectLock.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/report/PostImport.h"
#include "client/turndata/report/ReportParser.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <string>

namespace {

constexpr int kRaces = 40;
constexpr int kPlanets = 3000;
constexpr int kGroups = 500;
constexpr int kBattles = 200;
constexpr int kShotLines = 500;

std::string Race(int r) { return r == 0 ? "Own" : "Race" + std::to_string(r); }

std::string MakeReport() {
    std::string t;
    t += "Own Report for Vorlax ZANDO Bench Turn 5 Sun Dec 13 10:20:30 2026\r\n";
    t += "Vorlax ZANDO Server 2.51 build 114 protocol revision 7.5\r\n\r\n";
    t += "Size: 1000 Planets: 3000 Players: 40\r\n\r\n";
    t += "Status of Players (total 100 votes)\r\n\r\n N D W S C P I # R V\r\n";
    for (int r = 0; r < kRaces; ++r)
        t += Race(r) + " 2.0 2.0 2.0 2.0 1000 1000 75 war 2.5\r\n";
    t += "\r\n";
    for (int r = 0; r < kRaces; ++r) {
        t += (r == 0 ? std::string("Your") : Race(r)) + " Ship Types\r\n\r\n N D A W S C\r\n";
        t += "Ship 10 2 3 4 5\r\nHauler 5 0 0 1 10\r\n\r\n";
    }
    for (int r = 0; r < kRaces; ++r) {
        t += (r == 0 ? std::string("Your") : Race(r)) + " Planets\r\n\r\n # X Y N S P I R P $ M C L\r\n";
        for (int p = r * (kPlanets / kRaces); p < (r + 1) * (kPlanets / kRaces); ++p)
            t += std::to_string(p + 1) + " " + std::to_string((p * 37) % 1000) + ".5 " +
                 std::to_string((p * 91) % 1000) + ".25 P" + std::to_string(p + 1) +
                 " 500 400 300 10 Ship 0 0 0 5\r\n";
        t += "\r\n";
    }
    for (int b = 0; b < kBattles; ++b) {
        const int planet = b * 7 % kPlanets + 1;
        const std::string a = Race(b % kRaces), d = Race((b + 1) % kRaces);
        t += "Battle at (#" + std::to_string(planet) + ") P" + std::to_string(planet) + "\r\n\r\n";
        t += a + " Groups\r\n\r\n # T D W S C T Q L\r\n 10 Ship 2 2 2 2 - 0 5 In_Battle\r\n\r\n";
        t += d + " Groups\r\n\r\n # T D W S C T Q L\r\n 10 Ship 2 2 2 2 - 0 0 In_Battle\r\n\r\n";
        t += "Battle Protocol\r\n\r\n";
        for (int s = 0; s < kShotLines; ++s)
            t += s % 5 == 4 ? d + " Ship fires on " + a + " Ship : shields\r\n"
                            : a + " Ship fires on " + d + " Ship : destroyed\r\n";
        t += "\r\n";
    }
    t += "Bombings\r\n\r\n W O # N P I P $ M C A\r\n\r\n";
    for (int r = 0; r < kRaces; ++r) {
        t += (r == 0 ? std::string("Your") : Race(r)) + " Groups\r\n\r\n G # T D W S C T Q D F R P M L\r\n";
        for (int g = 0; g < kGroups; ++g) {
            const int to = (r * 75 + g) % kPlanets + 1, from = (r * 75 + g * 3) % kPlanets + 1;
            t += std::to_string(g) + " 3 Ship 2 2 2 2 - 0 P" + std::to_string(to) + " P" + std::to_string(from) +
                 (g % 2 ? " 12.5 10 30 - In_Space\r\n" : " - 10 30 - In_Orbit\r\n");
        }
        t += "\r\n";
    }
    return t;
}

void BM_ImportLargeReport(benchmark::State& state) {
    const std::string report = MakeReport();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        CGameDBRegistry registry(dir.path());
        registry.Create(u"Own", 5, 0);
        AUTO::CSmartPtr<CGameDB> db = registry.Find(S_GAMEKEY(5, 0, u"Own"));
        ClearRecentLog();
        state.ResumeTiming();
        ImportReport(*db, report);
        CObjectLock<CGameDB> lock(db.Get());
        UpdateDerivedValues(*db);
        benchmark::DoNotOptimize(ComputePlanetScale(*db));
        state.counters["file MB"] = double(db->GetSize()) / (1 << 20);
        state.counters["log lines"] = double(RecentLogLines().size());
    }
    state.counters["report MB"] = double(report.size()) / (1 << 20);
}
BENCHMARK(BM_ImportLargeReport)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
