// Importing generated turn reports of about 1, 5 and 20 MB (scales 1, 6 and 24) (every section,
// fleets and battles included) with the post-import figures and the planet
// scale. Goal: at least 50 MB/s at 5 MB (200 MB/s wished), and a cost per MB
// at 20 MB no worse than at 1 MB.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <map>
#include <memory>
#include <string>

#include "bench/reportparser/GeneratedReport.h"
#include "client/foundation/Log.h"
#include "client/foundation/ObjectLock.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/report/PostImport.h"
#include "client/turndata/report/ReportParser.h"

namespace {

const std::string& Report(int scale) {
    static std::map<int, std::string> reports;
    auto it = reports.find(scale);
    if (it == reports.end())
        it = reports.emplace(scale, benchreport::MakeReport(benchreport::ShapeOfScale(scale))).first;
    return it->second;
}

void BM_ImportReport(benchmark::State& state) {
    const std::string& report = Report(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        // Made and removed while the clock stands: removing the folder is no part of an import.
        auto dir = std::make_unique<QTemporaryDir>();
        auto registry = std::make_unique<CGameDBRegistry>(dir->path());
        registry->Create(u"Zorgons", 12, 0);
        AUTO::CSmartPtr<CGameDB> db = registry->Find(S_GAMEKEY(12, 0, u"Zorgons"));
        ClearRecentLog();
        state.ResumeTiming();
        ImportReport(*db, report);
        {
            CObjectLock<CGameDB> lock(db.Get());
            UpdateDerivedValues(*db);
            benchmark::DoNotOptimize(ComputePlanetScale(*db));
        }
        state.PauseTiming();
        state.counters["file MB"] = double(db->GetSize()) / (1 << 20);
        state.counters["log lines"] = double(RecentLogLines().size());
        db = AUTO::CSmartPtr<CGameDB>();
        registry.reset();
        dir.reset();
        state.ResumeTiming();
    }
    state.counters["report MB"] = double(report.size()) / (1 << 20);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(report.size()));
    state.SetComplexityN(int64_t(report.size()));
}
BENCHMARK(BM_ImportReport)->Arg(1)->Arg(6)->Arg(24)->Unit(benchmark::kMillisecond)->Iterations(3)->Complexity();

}  // namespace
