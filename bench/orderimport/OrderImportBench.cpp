// Importing 2,000 order lines (every command, some refused) into a turn of
// 10,000 own groups, and at 1,000 and 4,000 lines to show the growth. Each
// run starts from the report (the orders of the run before are reverted).
// The machine's one-minute load is printed beside each figure.
// Goal: under 50 ms for 2,000 lines (10 ms wished).
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <string>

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

}  // namespace
