// Opening a turn database and walking every record of a 10,000-group turn
// (races, their groups at the newest copy, planets). Goal: under 2 ms a walk.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "client/foundation/ObjectLock.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/GameDBView.h"
#include "client/turndata/tests/TurnDBBuilder.h"

namespace {

// Measures walking a turn database, reopening it after a close, and writing strings into a new
// one. The first two share a single S_BENCHGAME, filled on the first call of Game(), while the
// writing benchmark creates its own database for each iteration. Every user takes a CObjectLock on
// the database before making a CGameDBView, and scope order destroys the view before the lock. The
// members rely on their order too: the registry is built from the directory's path, and the
// directory is removed last.
struct S_BENCHGAME {
    S_BENCHGAME() : registry(dir.path()) {
        registry.Create(u"Bench", 1, 0);
        db = registry.Find(S_GAMEKEY(1, 0, u"Bench"));
        CObjectLock lock(db.Get());
        CGameDBView view(*db, CGameDBView::AllAccess);
        CTurnDBBuilder build(view);
        build.SetHeader(1000);
        std::vector<S_STORAGELINK> planets;
        // Names repeat after 26 planets but numbers do not: i = 0 and i = 26 are both "Pa",
        // numbered 1 and 27.
        for (int i = 0; i < 500; ++i)
            planets.push_back(build.AddPlanet(u"P" + std::u16string(1, char16_t(u'a' + i % 26)), i + 1, float(i), 0));
        for (int r = 0; r < 20; ++r) {
            const S_STORAGELINK race = build.AddRace(u"Race" + std::u16string(1, char16_t(u'A' + r)));
            const S_STORAGELINK type = build.AddShipType(race, u"Ship", 10, 1, 1, 1, 1);
            // Group g uses planets[g], so the groups per race must not outnumber the 500 planets.
            // Twenty races of 500 give the 10,000 groups.
            for (int g = 0; g < 500; ++g) build.AddGroup(race, g, type, 1 + g % 7, planets[size_t(g)]);
        }
    }
    QTemporaryDir dir;
    CGameDBRegistry registry;
    AUTO::CSmartPtr<CGameDB> db;
};

S_BENCHGAME& Game() {
    static S_BENCHGAME game;
    return game;
}

void BM_OpenAndWalkAllRecords(benchmark::State& state) {
    CGameDB& db = *Game().db;
    for (auto _ : state) {
        CObjectLock lock(&db);
        CGameDBView view(db, CGameDBView::ReadOnly);
        int64_t ships = 0;
        view.ForEachOfKind<RK_RACE>(kKeyReport, [&](const S_STORAGELINK& l, S_RACESTATE*) {
            // The walk supplies a link and a state pointer; the pointer is ignored and the newest
            // copy is looked up by link, so that lookup is part of the measured cost.
            const S_RACESTATE* race = view.Newest<RK_RACE>(l);
            view.ForEach<RK_GROUP>(race->groups, [&](const S_STORAGELINK& g, S_GROUPTECHSTATE*) {
                ships += view.Newest<RK_GROUP>(g)->ships;
                // Returning true keeps the walk going to the next record.
                return true;
            });
            return true;
        });
        view.ForEachOfKind<RK_PLANET>(kKeyReport, [&](const S_STORAGELINK& l, S_PLANETSTATE*) {
            // Adding a planet number to ships has no meaning as a total; it only makes the walk
            // read each planet.
            ships += view.Newest<RK_PLANET>(l)->number;
            return true;
        });
        benchmark::DoNotOptimize(ships);
    }
}
BENCHMARK(BM_OpenAndWalkAllRecords)->Unit(benchmark::kMicrosecond);

void BM_OpenClosedDatabase(benchmark::State& state) {
    CGameDB& db = *Game().db;
    for (auto _ : state) {
        CObjectLock lock(&db);
        // Closing under the lock makes the next view open the database again, which is the cost
        // measured here.
        db.Close();
        CGameDBView view(db, CGameDBView::ReadOnly);
        benchmark::DoNotOptimize(view.Base());
    }
}
BENCHMARK(BM_OpenClosedDatabase)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// Writing the texts of a large report: 20,000 names of up to 12 units each.
void BM_WriteManyTexts(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        // A new database for each iteration means that the writes never start on texts left by an
        // earlier one. Creating it is untimed, but these locals are destroyed at the end of the
        // body, with the timer running.
        QTemporaryDir dir;
        CGameDBRegistry registry(dir.path());
        registry.Create(u"Texts", 1, 0);
        auto db = registry.Find(S_GAMEKEY(1, 0, u"Texts"));
        CObjectLock lock(db.Get());
        CGameDBView view(*db, CGameDBView::AllAccess);
        state.ResumeTiming();
        for (int i = 0; i < 20000; ++i) benchmark::DoNotOptimize(view.WriteString(u"Planet_name", kKeyReport));
    }
}
BENCHMARK(BM_WriteManyTexts)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
