// The order checker's turnaround: from the editor leaving a text of 2,000
// order lines (every command, some refused) to the checked lines being ready
// for the editor, on a turn of 10,000 own groups; also 500 and 4,000 lines to
// show the growth. The editor's side answers from the copy it shared and
// never runs an event loop, so the figure holds no wait on the window's thread.
// Goal: under 50 ms (median) for 2,000 lines. Each figure carries the
// machine's load (the one-minute average) it was measured under.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <chrono>
#include <fstream>
#include <string>

#include "bench/support/BenchSupport.h"
#include "client/document/tests/DocumentTestSupport.h"
#include "client/orders/OrderChecker.h"
#include "client/turndata/orders/OrderImporter.h"
#include "testsupport/GeneratedReport.h"

namespace {

benchreport::S_REPORTSHAPE Shape() {
    benchreport::S_REPORTSHAPE shape = benchreport::ShapeOfScale(1);
    shape.ownGroups = 10000;
    return shape;
}

// The editor's side: a shared text, and an event set when checked lines are ready.
class CSharedTextLink : public IOrderEditorLink {
public:
    bool TakeText(QString& text) override {
        text = m_Text;
        return true;
    }
    void OrdersReady(bool, bool) override { m_Ready.Set(); }
    void RequestAnswered(S_ORDERREQUEST&) override { m_Ready.Set(); }
    QString m_Text;
    CEvent m_Ready = CEvent::AutoReset();
};

struct S_CHECKEDTURN {
    S_CHECKEDTURN() : host(dir.path()) {
        host.m_NewGameAnswer = S_NEWGAME{0, u"Alpha", u"Zorgons", u"pw", u""};
        doc = std::make_unique<CZELKDoc>(host);
        doc->OnNewDocument(S_NEWGAME{});
        auto registry = doc->GameData().Registry();
        registry->Create(u"Zorgons", 12, 0);
        auto db = registry->Find(key);
        ImportReport(*db, benchreport::MakeReport(Shape()));
        {
            CObjectLock<CGameDB> lock(db.Get());
            UpdateDerivedValues(*db);
        }
        doc->Selection().SetKey(key);
        checker = std::make_unique<COrderChecker>(*doc, core, link, S_ORDERCHECKERSETUP{});
        checker->Start();
        // The first load gives the snapshot its key.
        checker->SignalReload();
        link.m_Ready.Wait(60000);
    }
    ~S_CHECKEDTURN() { checker.reset(); }
    QTemporaryDir dir;
    CFakeHost host;
    std::unique_ptr<CZELKDoc> doc;
    const S_GAMEKEY key{12, 0, u"Zorgons"};
    COrderEditorCore core;
    CSharedTextLink link;
    std::unique_ptr<COrderChecker> checker;
};

void BM_CheckerTurnaround(benchmark::State& state) {
    static S_CHECKEDTURN turn;
    const std::string text8 = benchreport::MakeOrders(Shape(), int(state.range(0)));
    turn.link.m_Text = QString::fromLatin1(text8.data(), qsizetype(text8.size()));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        turn.checker->SignalImport();
        if (!turn.link.m_Ready.Wait(60000)) state.SkipWithError("the checker did not answer");
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["lines"] = double(turn.core.Snapshot().lines.size());
    state.counters["load"] = benchsupport::MachineLoad();
}
BENCHMARK(BM_CheckerTurnaround)
    ->Arg(500)
    ->Arg(2000)
    ->Arg(4000)
    ->UseManualTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The parts of one check on the calling thread, at normal priority: what the
// turnaround costs without waiting for the idle-priority worker to be scheduled.
void BM_CheckerJobParts(benchmark::State& state) {
    static S_CHECKEDTURN turn;
    const std::string text8 = benchreport::MakeOrders(Shape(), 2000);
    const std::u16string text(text8.begin(), text8.end());
    auto db = turn.doc->GameData().Registry()->Find(turn.key);
    CObjectLock<CGameDB> lock(db.Get());
    COrderImporter::ImportOrders(*db, text);
    for (auto _ : state) {
        std::vector<S_ORDERLINE> lines;
        switch (state.range(0)) {
            case 0:
                benchmark::DoNotOptimize(db->GetOrders(lines));
                break;
            case 1:
                benchmark::DoNotOptimize(db->RevertToReport());
                state.PauseTiming();
                COrderImporter::ImportOrders(*db, text);
                state.ResumeTiming();
                break;
            default:
                state.PauseTiming();
                db->RevertToReport();
                state.ResumeTiming();
                benchmark::DoNotOptimize(COrderImporter::ImportOrders(*db, text));
                break;
        }
    }
    state.counters["load"] = benchsupport::MachineLoad();
    state.SetLabel(state.range(0) == 0 ? "read the lines" : state.range(0) == 1 ? "revert" : "import");
}
BENCHMARK(BM_CheckerJobParts)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
