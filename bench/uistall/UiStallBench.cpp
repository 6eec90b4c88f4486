// The longest gap between ticks of a timer on the running program's UI
// thread while it imports a 20 MB report (2,000 planets, 20,000 own groups,
// 20 races), refills the tables of that turn, opens the groups menu over every
// group and has the order checker re-import 2,000 lines. The reported time is
// that gap (manual time), with each phase's gap and the machine's load in the
// label. Goal: under 50 ms. The probe starts once the main window has shown
// and painted itself (that time is a counter of its own: it is the start's).
#include <benchmark/benchmark.h>

#include <QDir>

#include "client/program/DocumentHost.h"
#include "client/program/Program.h"
#include "client/shell/tests/AppTestFolders.h"
#include "e2e/program/UiStallScenario.h"

namespace {

void BM_UiStallUnderALargeTurn(benchmark::State& state) {
    TestApp();
    for (auto _ : state) {
        CAppTestFolders folders;
        if (!folders.Make(QStringLiteral("zelk-ui-stall-bench"))) {
            state.SkipWithError("no test folders");
            return;
        }
        auto program = std::make_unique<CZELKProgram>(folders.paths, CAppTestFolders::Quiet(), false);
        program->DocumentHost().SetAnswerer([](int, const QString&, EAnswer def) { return def; });
        if (program->Start({}) != CZELKApp::EStart::Started) {
            state.SkipWithError("the program did not start");
            return;
        }
        program->App().MainFrame()->resize(1000, 700);
        program->App().MainFrame()->show();
        const double startMs = uistall::SettleStart(*program->App().MainFrame());
        QDir().mkpath(folders.dir.filePath(QStringLiteral("in")));
        const QString report =
            uistall::WriteReport(folders.dir.filePath(QStringLiteral("in/bench_12.rep")), uistall::LargeShape(), 12);
        uistall::CStallProbe probe;
        std::string error;
        probe.Phase("import (report read)");
        if (!uistall::ImportAndShowGroups(program->App(), program->Games(), report, 12, &probe, error) ||
            !uistall::RefillMenuAndCheck(program->Games(), &probe, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(probe.WorstMs() / 1000.0);
        for (const auto& [phase, ms] : probe.Phases()) state.counters[phase + " ms"] = ms;
        state.counters["running in the gap ms"] = probe.WorstBusyMs();
        state.counters["window shown and painted ms"] = startMs;
        state.SetLabel("load " + uistall::CStallProbe::MachineLoad());
        program.reset();
    }
}
BENCHMARK(BM_UiStallUnderALargeTurn)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
