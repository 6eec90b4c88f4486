// Building the star map's objects of a generated turn (scale 1: 400 planets,
// about 5,400 own groups; scale 5: 2,000 planets, about 27,000 own groups,
// 42,717 objects in all), sorting them into drawing order (in place, as
// the copy the window takes, and as the render thread puts its own records
// in that order), and the rule pass's re-layout of every planet. The render thread does all of it off the
// user-interface thread; the goal is a rebuild of scale 5 under 30 ms, so
// that a turn change or a zoom shows without a visible wait. Each figure
// carries the machine's load (the one-minute average) it was measured under.
#include <benchmark/benchmark.h>

#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "bench/support/BenchSupport.h"
#include "bench/support/ImportedTurn.h"
#include "client/foundation/ObjectLock.h"
#include "client/mapview/MapObjectBuilder.h"
#include "client/mapview/ViewElemStorage.h"
#include "testsupport/GeneratedReport.h"

namespace {

// Character boxes of a 13-pixel font, without a font system.
class CBoxMeasurer : public ITextMeasurer {
public:
    QSizeF Measure(const std::u16string& text) override {
        return text.empty() ? QSizeF(0, 0) : QSizeF(double(text.size()) * 7.5, 16);
    }
};

// The imported turn of the scale, kept for the whole run.
CGameDB& Turn(int scale) {
    static std::map<int, std::unique_ptr<benchsupport::CImportedTurn>> turns;
    auto& turn = turns[scale];
    if (!turn) turn = std::make_unique<benchsupport::CImportedTurn>(benchreport::ShapeOfScale(scale), 5);
    return turn->Db();
}

void BM_BuildMapObjects(benchmark::State& state) {
    CGameDB& db = Turn(int(state.range(0)));
    CBoxMeasurer measurer;
    S_MAPBUILDINPUT input;
    input.measurer = &measurer;
    input.cancelled = [] { return false; };
    size_t objects = 0, capacity = 0;
    for (auto _ : state) {
        S_MAPRENDERRESULT result;
        S_MAPLAYOUTCONTEXT ctx;
        BuildMapObjects(db, input, result, ctx);
        objects = result.objects.size();
        capacity = result.objects.capacity();
        benchmark::DoNotOptimize(result.objects.data());
    }
    state.counters["objects"] = double(objects);
    state.counters["capacity"] = double(capacity);
    state.counters["load"] = benchsupport::MachineLoad();
}
BENCHMARK(BM_BuildMapObjects)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

// The same into the storage of the previous build, as the renderer builds once its
// earlier result has been let go: the record vector's pages are already touched.
void BM_BuildMapObjectsReusingStorage(benchmark::State& state) {
    CGameDB& db = Turn(int(state.range(0)));
    CBoxMeasurer measurer;
    S_MAPBUILDINPUT input;
    input.measurer = &measurer;
    input.cancelled = [] { return false; };
    S_MAPRENDERRESULT result;
    for (auto _ : state) {
        S_MAPLAYOUTCONTEXT ctx;
        BuildMapObjects(db, input, result, ctx);
        benchmark::DoNotOptimize(result.objects.data());
    }
    state.counters["objects"] = double(result.objects.size());
    state.counters["load"] = benchsupport::MachineLoad();
}
BENCHMARK(BM_BuildMapObjectsReusingStorage)->Arg(5)->Unit(benchmark::kMillisecond);

void BM_SortIntoDrawingOrder(benchmark::State& state) {
    CGameDB& db = Turn(int(state.range(0)));
    CBoxMeasurer measurer;
    S_MAPBUILDINPUT input;
    input.measurer = &measurer;
    S_MAPRENDERRESULT built;
    S_MAPLAYOUTCONTEXT ctx;
    BuildMapObjects(db, input, built, ctx);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<S_MAPOBJECT> objects = built.objects;
        state.ResumeTiming();
        SortMapObjects(objects);
        benchmark::DoNotOptimize(objects.data());
    }
    state.counters["objects"] = double(built.objects.size());
}
BENCHMARK(BM_SortIntoDrawingOrder)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

// A turn's map records as built, and three of its planets chosen.
struct S_BUILTWITHCHOICE {
    S_MAPRENDERRESULT built;
    std::set<S_STORAGELINK> chosen;
};
S_BUILTWITHCHOICE BuildWithChoice(int scale) {
    CGameDB& db = Turn(scale);
    CBoxMeasurer measurer;
    S_MAPBUILDINPUT input;
    input.measurer = &measurer;
    S_BUILTWITHCHOICE made;
    S_MAPLAYOUTCONTEXT ctx;
    BuildMapObjects(db, input, made.built, ctx);
    for (const S_MAPOBJECT& o : made.built.objects)
        if (o.kind == MAPOBJ_PLANET && made.chosen.size() < 3) made.chosen.insert(o.link);
    return made;
}

// The render thread's copy of a result in drawing order with the selection
// marked (what the window then takes without copying), into reused storage.
void BM_CopyInDrawingOrder(benchmark::State& state) {
    const S_BUILTWITHCHOICE made = BuildWithChoice(int(state.range(0)));
    const S_MAPRENDERRESULT& built = made.built;
    const std::set<S_STORAGELINK>& chosen = made.chosen;
    std::vector<S_MAPOBJECT> drawing;
    for (auto _ : state) {
        CopyInDrawingOrder(built.objects, &chosen, drawing);
        benchmark::DoNotOptimize(drawing.data());
    }
    state.counters["objects"] = double(drawing.size());
    state.counters["load"] = benchsupport::MachineLoad();
}
BENCHMARK(BM_CopyInDrawingOrder)->Arg(5)->Unit(benchmark::kMillisecond);

// The render thread's own way to the drawing order: the records it built,
// put into that order where they lie (moved, none copied), with the selection
// marked. Each pass starts from a copy in the order of building, made
// untimed.
void BM_PutInDrawingOrder(benchmark::State& state) {
    const S_BUILTWITHCHOICE made = BuildWithChoice(int(state.range(0)));
    const S_MAPRENDERRESULT& built = made.built;
    const std::set<S_STORAGELINK>& chosen = made.chosen;
    std::vector<S_MAPOBJECT> records;
    for (auto _ : state) {
        state.PauseTiming();
        records = built.objects;
        state.ResumeTiming();
        PutInDrawingOrder(records, &chosen);
        benchmark::DoNotOptimize(records.data());
    }
    state.counters["objects"] = double(records.size());
    state.counters["load"] = benchsupport::MachineLoad();
}
BENCHMARK(BM_PutInDrawingOrder)->Arg(5)->Unit(benchmark::kMillisecond);

void BM_RuleRelayout(benchmark::State& state) {
    CGameDB& db = Turn(int(state.range(0)));
    CBoxMeasurer measurer;
    S_MAPBUILDINPUT input;
    input.measurer = &measurer;
    S_MAPRENDERRESULT built;
    S_MAPLAYOUTCONTEXT ctx;
    BuildMapObjects(db, input, built, ctx);
    ctx.measurer = &measurer;
    S_MAPRULERESULT rule;
    rule.text = u"1234.56";
    rule.radius = 10;
    for (auto _ : state) {
        for (S_MAPOBJECT& o : built.objects) ApplyRuleResult(ctx, o, rule);
        benchmark::DoNotOptimize(built.objects.data());
    }
}
BENCHMARK(BM_RuleRelayout)->Arg(5)->Unit(benchmark::kMillisecond);

}  // namespace
