// Importing 2,000 order lines (every command, some refused) into a turn of
// 10,000 own groups, and at 1,000 and 4,000 lines to show the growth. Each
// run starts from the report (the orders of the run before are reverted).
// The fresh-turn case imports into a turn just imported, whose file has no
// room yet for the orders, as the first import of a turn's orders does.
// The machine's one-minute load is printed beside each figure.
// Goal: under 10 ms for 2,000 lines into a fresh turn.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "bench/support/BenchSupport.h"
#include "bench/support/ImportedTurn.h"
#include "client/foundation/ObjectLock.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/orders/OrderImporter.h"
#include "client/turndata/report/PostImport.h"
#include "client/turndata/report/ReportParser.h"
#include "testsupport/GeneratedReport.h"

namespace {

benchreport::S_REPORTSHAPE Shape() {
    benchreport::S_REPORTSHAPE shape = benchreport::ShapeOfScale(1);
    shape.ownGroups = 10000;
    return shape;
}

void BM_ImportOrders(benchmark::State& state) {
    static benchsupport::CImportedTurn turn(Shape());
    const std::string text8 = benchreport::MakeOrders(Shape(), int(state.range(0)));
    const std::u16string text(text8.begin(), text8.end());
    CGameDB& db = turn.Db();
    for (auto _ : state) {
        CObjectLock<CGameDB> lock(&db);
        state.PauseTiming();
        db.RevertToReport();
        state.ResumeTiming();
        benchmark::DoNotOptimize(COrderImporter::ImportOrders(db, text));
    }
    state.counters["lines"] = double(state.range(0));
    state.counters["load"] = benchsupport::MachineLoad();
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ImportOrders)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond)->Complexity();

// The processor time of the calling thread (the import's own work, the
// system's on its behalf included), which a loaded machine inflates far less
// than the time on the clock.
double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void BM_ImportOrdersIntoFreshTurn(benchmark::State& state) {
    static const std::string report = benchreport::MakeReport(Shape());
    const std::string text8 = benchreport::MakeOrders(Shape(), int(state.range(0)));
    const std::u16string text(text8.begin(), text8.end());
    std::vector<double> ms, cpuMs;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        AUTO::CSmartPtr<CGameDBRegistry> registry;
        registry.Attach(new CGameDBRegistry(dir.path()));
        AUTO::CSmartPtr<CGameDB> db = registry->Find(S_GAMEKEY(12, registry->Create(u"Zorgons", 12, 0), u"Zorgons"));
        ImportReport(*db, report);
        {
            CObjectLock<CGameDB> lock(db.Get());
            UpdateDerivedValues(*db);
        }
        CObjectLock<CGameDB> lock(db.Get());
        state.ResumeTiming();
        const double cpuStart = ThreadCpuMs();
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(COrderImporter::ImportOrders(*db, text));
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        cpuMs.push_back(ThreadCpuMs() - cpuStart);
        state.PauseTiming();
        db = AUTO::CSmartPtr<CGameDB>();
        registry = AUTO::CSmartPtr<CGameDBRegistry>();
        state.ResumeTiming();
    }
    const double median = benchsupport::Median(ms);
    state.counters["median ms"] = median;
    state.counters["median cpu ms"] = benchsupport::Median(cpuMs);
    state.counters["lines"] = double(state.range(0));
    state.counters["load"] = benchsupport::MachineLoad();
    state.SetComplexityN(state.range(0));
    if (state.range(0) == 2000)
        benchsupport::NoteGoal("order import of 2,000 lines into a fresh turn", median, "ms", false, 10);
}
BENCHMARK(BM_ImportOrdersIntoFreshTurn)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace
