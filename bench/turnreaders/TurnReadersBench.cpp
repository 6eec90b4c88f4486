// Aligning two races' blind maps (quadratic in the planets) and filling the
// planets table of a large turn.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <random>

#include "client/foundation/ObjectLock.h"
#include "client/script/TableHeader.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/GameDBView.h"
#include "client/turndata/readers/TurnLinker.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/turndata/readers/TurnRows.h"

namespace {

// Coordinates are drawn as whole hundredths: size 1000 gives integers 0 to 99999, so values run
// from 0.00 to 999.99 and stay below size. The same n, size and seed give the same map in each
// run, which keeps timings comparable.
std::vector<S_MAPPOINT> RandomMap(int n, int size, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> coord(0, size * 100 - 1);
    std::vector<S_MAPPOINT> points(static_cast<size_t>(n));
    for (S_MAPPOINT& p : points) p = S_MAPPOINT{coord(rng) / 100.0f, coord(rng) / 100.0f};
    return points;
}

// The other race sees the same planets shifted by (17.5, 3.2), in another order.
std::vector<S_MAPPOINT> Shifted(std::vector<S_MAPPOINT> points, float size) {
    for (S_MAPPOINT& p : points) {
        // Rounding to hundredths comes before the wrap, so a sum that rounds to exactly size
        // becomes 0 and not size. With size 1000, x = 990.25 gives 1007.75 and wraps to 7.75.
        p.x = std::fmod(std::round((p.x + 17.5f) * 100) / 100, size);
        p.y = std::fmod(std::round((p.y + 3.2f) * 100) / 100, size);
    }
    // Planet i of the first map ends up at index n - 1 - i, so equal positions in the two lists
    // say nothing about which planets match.
    std::reverse(points.begin(), points.end());
    return points;
}

// Both maps are built before the loop, so a pass times the search alone, with a fresh result each
// time.
void BM_FindTranslation(benchmark::State& state) {
    const int n = int(state.range(0));
    const float size = 1000;
    const std::vector<S_MAPPOINT> a = RandomMap(n, int(size), 1);
    const std::vector<S_MAPPOINT> b = Shifted(a, size);
    for (auto _ : state) {
        S_ALIGNMENT found;
        FindTranslation(a, b, size, found);
        benchmark::DoNotOptimize(found);
    }
    // The planet count is the N against which Complexity() fits the growth of the time over the
    // three sizes below.
    state.SetComplexityN(n);
}
BENCHMARK(BM_FindTranslation)->Arg(250)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond)->Complexity();

// Writes n planets into a new game in a temporary folder, then times reading them back as table
// rows without a batch; BM_PlanetTable is the batched counterpart.
void BM_PlanetRows(benchmark::State& state) {
    QTemporaryDir dir;
    CGameDBRegistry registry(dir.path());
    // The key is built from what Create returns, so the Find on the next line looks up the game
    // just made.
    const S_GAMEKEY key(1, registry.Create(u"Bench", 1, 0), u"Bench");
    AUTO::CSmartPtr<CGameDB> db = registry.Find(key);
    const int n = int(state.range(0));
    {
        // The block ends the writing lock and view before the timed loop, where each pass takes
        // the lock for itself.
        CObjectLock<CGameDB> lock(db.Get());
        CGameDBView view(*db, CGameDBView::AllAccess);
        const std::vector<S_MAPPOINT> points = RandomMap(n, 1000, 2);
        S_STORAGELINK entry = view.FirstPage(RK_PLANET, kKeyReport);
        for (int i = 0; i < n; ++i) {
            S_PLANETSTATE p;
            p.x = points[size_t(i)].x;
            p.y = points[size_t(i)].y;
            // Planets are numbered from 1, so the loop index 0 becomes planet 1.
            p.number = i + 1;
            p.state = 1;
            view.AppendPlain(RK_PLANET, entry, &p);
        }
    }
    CTableHeader header;
    int i = 0;
    for (int id : {40010, 40011, 40045, 40046, 40012, 40047, 40048, 40049, 40050, 40051, 40155})
        header.SetColumn(i++, S_BUILTINCOLUMN{id, 0, 0, 0, 0, 0, 50});
    // Rebuild follows the last SetColumn, so it sees the whole set of columns.
    header.Rebuild();
    for (auto _ : state) {
        CObjectLock<CGameDB> lock(db.Get());
        CTurnRows rows(*db);
        S_STORAGEITERATOR it = CTurnReader(*db).GetFirstPlanet();
        int32_t kind, marker;
        int count = 0;
        // The step of the loop assigns a new CTableItem, so no cell of one row is carried into the
        // next.
        for (CTableItem row; rows.GetNextPlanetRow(it, row, header, kind, marker); row = CTableItem()) ++count;
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_PlanetRows)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

#include "bench/support/ImportedTurn.h"
#include "client/turndata/DropRecords.h"
#include "client/turndata/report/PostImport.h"
#include "client/turndata/report/ReportParser.h"
#include "testsupport/GeneratedReport.h"

namespace {

// A turn of 1,000 planets and 20,000 own groups, imported once.
benchsupport::CImportedTurn& TableTurn() {
    // The static is built on the first call and shared by both table benchmarks. They call this
    // before their timed loops, so the import is not part of the measured time.
    static benchsupport::CImportedTurn turn([] {
        benchreport::S_REPORTSHAPE shape = benchreport::ShapeOfScale(2.5);
        shape.ownGroups = 20000;
        return shape;
    }());
    return turn;
}

// The position of an id in the list becomes its column position, so the order of the ids matters.
CTableHeader Header(std::initializer_list<int> ids) {
    CTableHeader header;
    int i = 0;
    for (int id : ids) header.SetColumn(i++, S_BUILTINCOLUMN{id, 0, 0, 0, 0, 0, 50});
    header.Rebuild();
    return header;
}

// The planets table of the turn, filled in one batch. Goal: under 30 ms.
void BM_PlanetTable(benchmark::State& state) {
    CGameDB& db = TableTurn().Db();
    const CTableHeader header = Header({40010, 40011, 40045, 40046, 40012, 40047, 40048, 40049, 40050, 40051, 40155});
    int count = 0;
    for (auto _ : state) {
        CObjectLock<CGameDB> lock(&db);
        CTurnRows rows(db);
        // The batch is declared after the rows it refers to and so is destroyed before them,
        // within the timed pass.
        CTurnRows::CBatch batch(rows);
        S_STORAGEITERATOR it = CTurnReader(db).GetFirstPlanet();
        int32_t kind, marker;
        count = 0;
        for (CTableItem row; rows.GetNextPlanetRow(it, row, header, kind, marker); row = CTableItem()) ++count;
        benchmark::DoNotOptimize(count);
    }
    // The count restarts at 0 in each pass, so this reports the rows of one pass and not a sum.
    state.counters["rows"] = count;
}
BENCHMARK(BM_PlanetTable)->Unit(benchmark::kMillisecond);

// The own groups table of the turn (20,000 rows), filled in one batch. Goal: under 30 ms.
void BM_GroupTable(benchmark::State& state) {
    CGameDB& db = TableTurn().Db();
    const CTableHeader header =
        Header({40007, 40010, 40011, 40012, 40013, 40014, 40018, 40019, 40020, 40022, 40023, 40024,
                40025, 40026, 40027, 40028, 40029, 40030, 40031, 40032, 40033, 40034, 40035, 40036});
    int count = 0;
    for (auto _ : state) {
        CObjectLock<CGameDB> lock(&db);
        CTurnRows rows(db);
        CTurnRows::CBatch batch(rows);
        DROP::S_DROPRACE own;
        // The groups are looked up by the link of the turn's own race, found through the race name
        // the database holds.
        own.raceLink = db.FindRace(db.GetRaceName());
        S_STORAGEITERATOR it = CTurnReader(db).GetFirstGroupOfRace(own);
        int32_t groupState;
        count = 0;
        for (CTableItem row; rows.GetNextGroupRow(it, row, header, groupState, 12, false); row = CTableItem()) ++count;
        benchmark::DoNotOptimize(count);
    }
    state.counters["rows"] = count;
}
BENCHMARK(BM_GroupTable)->Unit(benchmark::kMillisecond);

}  // namespace
