// The longest gap between ticks of a timer on the running program's UI
// thread while it imports a 20 MB report (2,000 planets, 20,000 own groups,
// 20 races), refills the tables of that turn, opens the groups menu over every
// group and has the order checker re-import 2,000 lines. The reported time is
// that gap (manual time), with each phase's gap and the machine's load in the
// label. The probe starts once the main window has shown and painted itself
// (that time is a counter of its own: it is the start's). The process's peak
// resident memory over the same journey (from the report on disk to the
// checked orders) is a counter too: the peak is reset once the report file is
// written, so the generator's copy of the text does not count. Goals: a
// longest gap under 16 ms (one frame) and a peak under 150 MB, medians of the
// runs. Each pass prints its longest gaps with where they lay on the
// monotonic clock (stderr), for a profile of the UI thread stamped with the
// same clock (stall_stacks.py beside this file reads both).
#include <benchmark/benchmark.h>

#include <QDir>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/BenchSupport.h"
#include "client/program/DocumentHost.h"
#include "client/program/Program.h"
#include "client/shell/tests/AppTestFolders.h"
#include "e2e/program/UiStallScenario.h"

namespace {

// Starts the process's peak resident size afresh from what it holds now.
bool ResetPeakMemory() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return bool(clear);
}

// The process's peak resident size in MB since the last reset (VmHWM); 0 when unknown.
double PeakMemoryMB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

void BM_UiStallUnderALargeTurn(benchmark::State& state) {
    TestApp();
    std::vector<double> gaps, peaks;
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
        const bool peakKnown = ResetPeakMemory();
        uistall::CStallProbe probe;
        std::string error;
        probe.Phase("import (report read)");
        if (!uistall::ImportAndShowGroups(program->App(), program->Games(), report, 12, &probe, error) ||
            !uistall::RefillMenuAndCheck(program->Games(), &probe, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        const double peakMB = peakKnown ? PeakMemoryMB() : 0;
        state.SetIterationTime(probe.WorstMs() / 1000.0);
        gaps.push_back(probe.WorstMs());
        if (peakMB > 0) peaks.push_back(peakMB);
        state.counters["peak memory MB"] = peakMB;
        for (const auto& [phase, ms] : probe.Phases()) state.counters[phase + " ms"] = ms;
        state.counters["running in the gap ms"] = probe.WorstBusyMs();
        state.counters["window shown and painted ms"] = startMs;
        state.SetLabel("load " + uistall::CStallProbe::MachineLoad());
        // Where the longest gaps lay, to find them in a profile of the same run.
        std::fprintf(stderr, "longest UI-thread gaps of pass %zu:\n%s", gaps.size(), probe.LongestText().c_str());
        program.reset();
    }
    benchsupport::NoteGoal("longest UI-thread gap importing a 20 MB report", benchsupport::Median(gaps), "ms", false,
                           16);
    if (!peaks.empty())
        benchsupport::NoteGoal("peak memory importing a 20 MB report", benchsupport::Median(peaks), "MB", false, 150);
}
BENCHMARK(BM_UiStallUnderALargeTurn)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
