// Importing generated turn reports of about 0.8, 5, 10 and 20 MB (scales 1,
// 6, 12 and 24) (every section, fleets and battles included) with the
// post-import figures and the planet scale. Goal: at least 500 MB/s at 5 and
// 20 MB, and a cost per MB at 20 MB no worse than at 5 MB. A second shape
// has many races with small groups tables, 40,000 groups in 5 MB (and twice
// and four times that): at least 250 MB/s at 5 MB.
//
// Every size is measured alike: each iteration imports into a new file in a
// new folder, and starts with the processor caches cold (a sweep over a
// buffer larger than them, off the clock), as an import of a report just
// read from disk does; otherwise the small report would stay in the caches
// from one iteration to the next while the large one cannot. The import reads
// a long table's rows on several threads, so the figures are wall-clock time:
// the counters give the import and the derived figures apart in ms per report
// MB, the processor time of every thread together ("cpu ms/MB"), and the
// machine's one-minute load (a busy machine explains a slow figure).
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/BenchSupport.h"
#include "client/foundation/Log.h"
#include "client/foundation/ObjectLock.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/report/PostImport.h"
#include "client/turndata/report/ReportParser.h"
#include "client/turndata/report/ReportSections.h"
#include "testsupport/GeneratedReport.h"

namespace {

const std::string& Report(int scale) {
    static std::map<int, std::string> reports;
    auto it = reports.find(scale);
    if (it == reports.end())
        it = reports.emplace(scale, benchreport::MakeReport(benchreport::ShapeOfScale(scale))).first;
    return it->second;
}

// 30 races on 6,000 planets with 40,000 groups (a third of them the race's
// own) and 420 battles in about 5 MB, times the factor.
const std::string& ManyGroupsReport(int factor) {
    static std::map<int, std::string> reports;
    auto it = reports.find(factor);
    if (it == reports.end()) {
        benchreport::S_REPORTSHAPE shape;
        shape.races = 30;
        shape.planets = 6000 * factor;
        shape.ownGroups = 13300 * factor;
        shape.otherGroups = 920 * factor;
        shape.fleets = 300 * factor;
        shape.battles = 420 * factor;
        shape.mapSize = 1000;
        it = reports.emplace(factor, benchreport::MakeReport(shape)).first;
    }
    return it->second;
}

// Evicts the report and everything else from the processor caches.
void CoolCaches() {
    static std::vector<uint64_t> sweep(size_t(128) << 17);  // 128 MiB
    uint64_t sum = 0;
    for (size_t i = 0; i < sweep.size(); i += 8) sum += ++sweep[i];
    benchmark::DoNotOptimize(sum);
}

double ClockMs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}
double WallMs() { return ClockMs(CLOCK_MONOTONIC); }
// The processor time of all the process's threads.
double CpuMs() { return ClockMs(CLOCK_PROCESS_CPUTIME_ID); }

void ImportAndMeasure(benchmark::State& state, const std::string& report) {
    const double reportMB = double(report.size()) / (1 << 20);
    double importMs = 0, derivedMs = 0, cpuMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Made and removed while the clock stands: removing the folder is no part of an import.
        auto dir = std::make_unique<QTemporaryDir>();
        auto registry = std::make_unique<CGameDBRegistry>(dir->path());
        registry->Create(u"Zorgons", 12, 0);
        AUTO::CSmartPtr<CGameDB> db = registry->Find(S_GAMEKEY(12, 0, u"Zorgons"));
        ClearRecentLog();
        CoolCaches();
        state.ResumeTiming();
        const double cpuStart = CpuMs();
        const double start = WallMs();
        ImportReport(*db, report);
        const double imported = WallMs();
        {
            CObjectLock<CGameDB> lock(db.Get());
            UpdateDerivedValues(*db);
            benchmark::DoNotOptimize(ComputePlanetScale(*db));
        }
        const double done = WallMs();
        cpuMs += CpuMs() - cpuStart;
        state.PauseTiming();
        importMs += imported - start;
        derivedMs += done - imported;
        state.counters["file MB"] = double(db->GetSize()) / (1 << 20);
        state.counters["log lines"] = double(RecentLogLines().size());
        db = AUTO::CSmartPtr<CGameDB>();
        registry.reset();
        dir.reset();
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["report MB"] = reportMB;
    state.counters["import ms/MB"] = importMs / n / reportMB;
    state.counters["derived ms/MB"] = derivedMs / n / reportMB;
    state.counters["ms/MB"] = (importMs + derivedMs) / n / reportMB;
    state.counters["cpu ms/MB"] = cpuMs / n / reportMB;
    state.counters["load"] = benchsupport::MachineLoad();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(report.size()));
    state.SetComplexityN(int64_t(report.size()));
}

// Import and derived figures together, as the rate of the report's text.
double MBPerSecond(const benchmark::State& state) {
    const double msPerMB = state.counters.at("ms/MB");
    return msPerMB > 0 ? 1000.0 / msPerMB : 0;
}

void BM_ImportReport(benchmark::State& state) {
    const std::string& report = Report(int(state.range(0)));
    ImportAndMeasure(state, report);
    const char* name = state.range(0) == 6    ? "import 5 MB report"
                       : state.range(0) == 24 ? "import 20 MB report"
                                              : nullptr;
    if (name) benchsupport::NoteGoal(name, MBPerSecond(state), "MB/s", true, 500);
}
BENCHMARK(BM_ImportReport)
    ->Arg(1)
    ->Arg(6)
    ->Arg(12)
    ->Arg(24)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime()
    ->Complexity();

void BM_ImportManyGroups(benchmark::State& state) {
    const std::string& report = ManyGroupsReport(int(state.range(0)));
    ImportAndMeasure(state, report);
    state.counters["groups"] = double((13300 + 29 * 920) * state.range(0));
    if (state.range(0) == 1)
        benchsupport::NoteGoal("import 40,000 groups in 5 MB", MBPerSecond(state), "MB/s", true, 250);
}
BENCHMARK(BM_ImportManyGroups)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime()
    ->Complexity();

// Splitting a report into its sections, the first step of every import and
// done on the importing thread alone (report text warm in the caches).
void BM_SplitReportSections(benchmark::State& state) {
    const std::string& report = Report(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(SplitReportSections(report));
    state.counters["load"] = benchsupport::MachineLoad();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(report.size()));
}
BENCHMARK(BM_SplitReportSections)->Arg(24)->Unit(benchmark::kMillisecond);

}  // namespace
