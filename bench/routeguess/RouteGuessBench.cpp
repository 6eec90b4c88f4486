// The route guess of one turn: the candidate lines of every unidentified
// group of a generated turn of 2,000 planets, 20 races and 50,000 group rows
// (the 5 MB report), searched by angles as the game's worker does; the pair
// loop the search replaces is timed on smaller maps for comparison. Each run
// prints the machine load. Goal: under 200 ms at 2,000 planets.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <fstream>
#include <map>
#include <string>

#include "bench/support/BenchSupport.h"
#include "client/foundation/ObjectLock.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/report/ReportParser.h"
#include "client/turndata/report/RouteCandidates.h"
#include "testsupport/GeneratedReport.h"

namespace {

// The turn's route inputs, read once per planet count.
struct S_INPUTS {
    std::vector<S_ROUTEPLANET> planets;
    std::vector<S_ROUTEPOINT> points;
    float size = 0;
};

S_INPUTS ReadInputs(int planets) {
    QTemporaryDir dir;
    AUTO::CSmartPtr<CGameDBRegistry> registry;
    registry.Attach(new CGameDBRegistry(dir.path()));
    registry->Create(u"Zorgons", 12, 0);
    auto db = registry->Find(S_GAMEKEY(12, 0, u"Zorgons"));
    benchreport::S_REPORTSHAPE shape = benchreport::ShapeOfScale(planets / 400.0);
    shape.races = 20;
    shape.ownGroups = 50000 * planets / 2000 / 2;
    shape.otherGroups = shape.ownGroups / (shape.races - 1);
    ImportReport(*db, benchreport::MakeReport(shape));
    S_INPUTS in;
    CObjectLock<CGameDB> lock(db.Get());
    CollectRouteInputs(*db, in.planets, in.points);
    S_GAMEDBHEADER header;
    db->GetHeader(header);
    in.size = header.mapSize;
    return in;
}

const S_INPUTS& Inputs(int planets) {
    static std::map<int, S_INPUTS> cache;
    auto it = cache.find(planets);
    if (it == cache.end()) it = cache.emplace(planets, ReadInputs(planets)).first;
    return it->second;
}

template <bool (*Search)(const std::vector<S_ROUTEPLANET>&, std::vector<S_ROUTEPOINT>&, bool, float,
                         const RouteProgress&)>
void Run(benchmark::State& state) {
    const S_INPUTS& in = Inputs(int(state.range(0)));
    size_t found = 0;
    for (auto _ : state) {
        std::vector<S_ROUTEPOINT> points = in.points;
        Search(in.planets, points, false, in.size, {});
        found = 0;
        for (const auto& p : points) found += p.candidates.size();
        benchmark::DoNotOptimize(points);
    }
    state.counters["planets"] = double(in.planets.size());
    state.counters["points"] = double(in.points.size());
    state.counters["lines_found"] = double(found);
    state.SetLabel("load " + benchsupport::MachineLoadText());
}

void BM_RouteGuessByAngles(benchmark::State& state) { Run<FindRouteCandidates>(state); }
BENCHMARK(BM_RouteGuessByAngles)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_RouteGuessPairLoop(benchmark::State& state) { Run<FindRouteCandidatesByPairs>(state); }
BENCHMARK(BM_RouteGuessPairLoop)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace
