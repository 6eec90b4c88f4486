// Figures worked out after the import, against values computed by hand from
// the sample report (map 200 wide, wrapping; own race Zorgons).
#include <gtest/gtest.h>

#include <QFile>
#include <algorithm>
#include <cmath>
#include <random>
#include <set>

#include "client/foundation/ObjectLock.h"
#include "client/turndata/GameFormulas.h"
#include "client/turndata/OrderHelpers.h"
#include "client/turndata/report/GroupAtPlanet.h"
#include "client/turndata/report/PostImport.h"
#include "client/turndata/report/ReportParser.h"
#include "client/turndata/report/ReportSections.h"
#include "client/turndata/report/tests/ReportTestSupport.h"
#include "testsupport/GeneratedReport.h"

namespace {

std::vector<std::pair<S_STORAGELINK, S_GROUPTECHSTATE>> GroupsOf(CTestGame& game, const std::u16string& race) {
    return game.Chain<RK_GROUP>(game.Race(race).second.groups);
}

void ImportAndDerive(CTestGame& game, const std::string& text) {
    ASSERT_TRUE(ImportReport(game.DB(), text));
    CObjectLock<CGameDB> lock(&game.DB());
    UpdateDerivedValues(game.DB());
}

class DerivedValues : public ::testing::Test {
protected:
    void SetUp() override { ImportAndDerive(game, ReadReportFixture()); }
    CTestGame game;
};

TEST_F(DerivedValues, DistanceToTheNearestOwnPlanetWrapsAroundTheMap) {
    struct Row {
        int32_t planet;
        float distance;
    };
    const Row rows[] = {
        {1, 0.f},                 // own
        {7, std::sqrt(4000.f)},   // Krellhome to Teleport
        {10, std::sqrt(125.f)},   // Ice to Edge across both edges
        {11, std::sqrt(2650.f)},  // Mystery to Edge across the top
    };
    for (const Row& r : rows) EXPECT_NEAR(game.Planet(r.planet).second.nearestDistance, r.distance, 1e-3) << r.planet;
}

TEST_F(DerivedValues, GroupMassesAtPlanetsFollowStateAndRelation) {
    struct Row {
        int32_t planet;
        float own, peace, war;
    };
    const Row rows[] = {
        {7, 5 * (23 + 2 / 1.2f) + 3 * (16 + 6 / 1.2f), 0, 4 * 4.f},  // groups in space bound there count as own
        {1, 3, 0, 0},                                                // in orbit and in space
        {3, 23, 0, 0},                                               // launched from elsewhere
        {10, 0, 0, 0},                                               // a transferred group is no own mass
        {8, 0, 0, 2 * (10 + 3 / 1.1f)},
        {11, 0, 2 * 7.25f, 0},  // the Lancers known from the battle, their race at peace
    };
    for (const Row& r : rows) {
        const S_PLANETSTATE p = game.Planet(r.planet).second;
        EXPECT_NEAR(p.ownMass, r.own, 1e-3) << r.planet;
        EXPECT_NEAR(p.peaceMass, r.peace, 1e-3) << r.planet;
        EXPECT_NEAR(p.warMass, r.war, 1e-3) << r.planet;
    }
    EXPECT_NEAR(game.Race(u"Zorgons").second.groupMass, 5 * (23 + 2 / 1.2f) + 63 + 2 + 23 + 3, 1e-3);
    EXPECT_NEAR(game.Race(u"Krell").second.groupMass, 16 + 2 * (10 + 3 / 1.1f), 1e-3);
}

TEST_F(DerivedValues, HeaderAveragesOverAllRaces) {
    const S_GAMEDBHEADER h = game.Header();
    EXPECT_NEAR(h.averageTech[0], (3.5 + 2 + 1.6 + 1) / 4, 1e-5);
    EXPECT_NEAR(h.averageTech[1], (2.1 + 1.5 + 1.4 + 1) / 4, 1e-5);
    EXPECT_NEAR(h.averageTech[3], (1.2 + 1.1 + 1.0 + 1) / 4, 1e-5);
    // Mordax has neither population nor industry and does not count.
    EXPECT_NEAR(h.averageProduction, (2500.5 * 0.25 + 2100.25 * 0.75 + 750 + 425) / 3, 1e-2);
}

TEST_F(DerivedValues, BattleSidesTheirMassesLossesAndShots) {
    const auto battles = game.All<RK_BATTLE>();
    ASSERT_EQ(battles.size(), 2u);
    const S_BATTLERECORD& first = battles[0].second;
    EXPECT_EQ(game.PlanetName(first.planet), u"Krellhome");
    EXPECT_FLOAT_EQ(first.sideAMass, 5 * 23.f);
    EXPECT_FLOAT_EQ(first.sideALoss, 23.f);
    EXPECT_FLOAT_EQ(first.sideBMass, 6 * 4.f + 2 * 10.f);
    EXPECT_FLOAT_EQ(first.sideBLoss, 24.f);
    EXPECT_EQ(first.shotLines, 9);
    EXPECT_EQ(first.shotRecords, 5);
    EXPECT_EQ(first.indexAtPlanet, 0);
    const auto shots = game.Chain<RK_SHOT>(first.shots);
    ASSERT_EQ(shots.size(), 5u);
    const int repetitions[] = {3, 1, 1, 3, 1};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(+shots[i].second.repetitions, repetitions[i]) << i;
    EXPECT_EQ(shots[3].second.targetType, shots[0].second.targetType) << "a later repeat of a line is a new record";
    EXPECT_EQ(shots[1].second.result, 1);

    const S_BATTLERECORD& second = battles[1].second;
    EXPECT_EQ(game.PlanetName(second.planet), u"Mystery");
    EXPECT_FLOAT_EQ(second.sideAMass, 14.5f);
    EXPECT_FLOAT_EQ(second.sideBMass, 10.f);
    EXPECT_FLOAT_EQ(second.sideBLoss, 10.f);
    EXPECT_EQ(game.Planet(7).second.battles, 1);

    EXPECT_FLOAT_EQ(game.Race(u"Krell").second.massLost, 6 * 4.f + 10.f);
    EXPECT_FLOAT_EQ(game.Race(u"Zorgons").second.massLost, 23.f);
}

TEST_F(DerivedValues, GroupsKnownOnlyFromABattleJoinTheirRace) {
    const auto lancers = GroupsOf(game, u"Вэйны");
    ASSERT_EQ(lancers.size(), 1u) << "the race had no group chain; one is made";
    EXPECT_EQ(lancers[0].second.state, GS_FROMBATTLE);
    EXPECT_EQ(lancers[0].second.ships, 2);
    EXPECT_EQ(game.PlanetName(lancers[0].second.destination), u"Mystery");
    EXPECT_EQ(GroupsOf(game, u"Krell").size(), 2u)
        << "Krellhome is a race's planet; at Mystery the Krell hauler has no ship left";
}

TEST_F(DerivedValues, GroupAndFleetPositionsAndFleetTotals) {
    const auto groups = GroupsOf(game, u"Zorgons");
    ASSERT_EQ(groups.size(), 7u);
    const float towards = 100 - 40.5f / std::sqrt(2.f);
    EXPECT_NEAR(groups[0].second.x, towards, 1e-3);  // in space between Zorgonia and Krellhome
    EXPECT_NEAR(groups[0].second.y, towards, 1e-3);
    EXPECT_FLOAT_EQ(groups[0].second.range, 40.5f);
    EXPECT_EQ(game.PlanetName(groups[0].second.origin), u"Zorgonia");
    EXPECT_FLOAT_EQ(groups[2].second.x, 0.f);    // in orbit: no position of its own
    EXPECT_FLOAT_EQ(groups[3].second.x, 30.f);   // launched: at its origin
    EXPECT_FLOAT_EQ(groups[4].second.x, 195.f);  // transferred: at its origin
    EXPECT_EQ(groups[4].second.state, GS_TRANSFERRED);
    EXPECT_EQ(+groups[5].second.state, GS_UPGRADE);
    const float wrapped = 10 - 5 / std::sqrt(2.f);  // from Zorgonia towards Edge, the short way round
    EXPECT_NEAR(groups[6].second.x, wrapped, 1e-3);

    const auto incoming = game.All<RK_INCOMING>();
    ASSERT_EQ(incoming.size(), 2u);
    EXPECT_NEAR(incoming[0].second.x, 10 + 30 / std::sqrt(2.f), 1e-3);
    EXPECT_TRUE(incoming[1].second.origin.IsNone());
    EXPECT_FLOAT_EQ(incoming[1].second.x, 0.f);

    const auto fleets = game.Chain<RK_FLEET>(game.Race(u"Zorgons").second.fleets);
    ASSERT_EQ(fleets.size(), 2u);
    EXPECT_EQ(game.Text(fleets[0].second.name), u"Armada");
    EXPECT_EQ(groups[0].second.fleet, fleets[0].first);
    EXPECT_EQ(fleets[0].second.groups, 2);
    EXPECT_NEAR(fleets[0].second.mass, 5 * (23 + 2 / 1.2f) + 63, 1e-3);
    EXPECT_EQ(fleets[0].second.state, GS_INSPACE);
    EXPECT_EQ(fleets[1].second.origin, fleets[1].second.destination) << "an unknown origin becomes the destination";

    const auto points = game.All<RK_UNIDENTIFIED>();
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(+points[0].second.groups, 2);
    EXPECT_EQ(+points[1].second.groups, 1);
}

TEST_F(DerivedValues, PlanetScaleFromTheClosestUnmarkedPlanetsAndTheLargest) {
    CObjectLock<CGameDB> lock(&game.DB());
    // Ice and Edge, 125 apart squared across the corner; Zorgonia is the largest (1000).
    EXPECT_NEAR(ComputePlanetScale(game.DB()), std::sqrt(125.0) * 0.6666667 / 1000 * 250, 1e-5);
}

TEST(DerivedValueCases, WithoutOwnPlanetsEveryDistanceIsTheMapSize) {
    CTestGame game;
    ImportAndDerive(game, ReplaceOnce(ReadReportFixture(), "Your Planets", "Nobody's Planets"));
    for (const auto& [link, p] : game.All<RK_PLANET>()) EXPECT_FLOAT_EQ(p.nearestDistance, 200.f) << p.number;
}

TEST(DerivedValueCases, WithOriginPositionsTheMapDoesNotWrap) {
    CTestGame game;
    game.Registry().SetOptions(GO_ORIGINPOSITIONS);
    ImportAndDerive(game, ReadReportFixture());
    EXPECT_NEAR(game.Planet(10).second.nearestDistance, std::sqrt(35.f * 35 + 110 * 110), 1e-3) << "Ice to Teleport";
    const auto groups = GroupsOf(game, u"Zorgons");
    EXPECT_FLOAT_EQ(groups[0].second.x, 10.f) << "a group in space stands at its origin";
    EXPECT_FLOAT_EQ(game.All<RK_INCOMING>()[0].second.x, 100.f);
    CObjectLock<CGameDB> lock(&game.DB());
    EXPECT_NEAR(ComputePlanetScale(game.DB()), std::sqrt(400.0) * 0.6666667 / 1000 * 250, 1e-5)
        << "without wrap the closest planets are 20 apart";
}

TEST(DerivedValueCases, OnlyTheLaterOfTwoBattlesAtAPlanetAddsGroups) {
    CTestGame game;
    ImportAndDerive(game, ReplaceOnce(ReadReportFixture(), "Battle at (#7) Krellhome", "Battle at (#11) Mystery"));
    EXPECT_EQ(game.Planet(11).second.battles, 2);
    const auto battles = game.All<RK_BATTLE>();
    EXPECT_EQ(battles[0].second.indexAtPlanet, 0);
    EXPECT_EQ(battles[1].second.indexAtPlanet, 1);
    EXPECT_EQ(GroupsOf(game, u"Krell").size(), 2u) << "the first battle's out-of-battle haulers are not added";
    EXPECT_EQ(GroupsOf(game, u"Вэйны").size(), 1u);
    EXPECT_EQ(GroupsOf(game, u"Zorgons").size(), 7u) << "own groups are never added";
}

TEST(DerivedValueCases, GroupsAddedFromABattleStandAtItsPlanetForTheBattlesAfterIt) {
    // Three battles at Mystery: the first is passed over, the second adds the
    // Krell hauler that left it, and that hauler then stands at the planet,
    // so the third (the Lancers') adds nothing.
    std::string text = ReadReportFixture();
    const size_t from = text.find("Battle at (#7) Krellhome"), to = text.find("Battle at (#11) Mystery");
    ASSERT_LT(from, to);
    const std::string again = ReplaceOnce(text.substr(from, to - from), "(#7) Krellhome", "(#11) Mystery");
    text.insert(to, again + again);
    CTestGame game;
    ImportAndDerive(game, text);
    EXPECT_EQ(game.Planet(11).second.battles, 3);
    EXPECT_TRUE(GroupsOf(game, u"Вэйны").empty());
    int fromBattle = 0;
    for (const auto& [link, g] : GroupsOf(game, u"Krell"))
        if (g.state == GS_FROMBATTLE) {
            ++fromBattle;
            EXPECT_EQ(g.destination, game.Planet(11).first);
            EXPECT_EQ(g.ships, 2);
        }
    EXPECT_EQ(fromBattle, 1);
}

TEST(DerivedValueCases, AGroupStandingAtThePlanetAddsNoBattleGroups) {
    CTestGame game;
    ImportAndDerive(game, ReplaceOnce(ReadReportFixture(), "MAT  3.00  Outpost    5.00", "MAT  3.00  Mystery    5.00"));
    EXPECT_TRUE(GroupsOf(game, u"Вэйны").empty());
}

TEST(DerivedValueCases, AnOutOfBattleGroupIsAddedEvenWithoutShipsLeft) {
    CTestGame game;
    ImportAndDerive(game, ReplaceOnce(ReadReportFixture(), " 1  Hauler   2.00  1.50  1.20  1.10  -  0.00  0  In_Battle",
                                      " 1  Hauler   2.00  1.50  1.20  1.10  -  0.00  0  Out_Battle"));
    const auto krell = GroupsOf(game, u"Krell");
    ASSERT_EQ(krell.size(), 3u);
    EXPECT_EQ(krell[2].second.state, GS_FROMBATTLE);
    EXPECT_EQ(krell[2].second.ships, 0);
}

TEST(DerivedValueCases, NothingToAverageOrMeasureStoresZeroNeverNaN) {
    CTestGame game;
    const std::string planets = "Unidentified Planets\n\n #  X  Y\n 1  10.00  10.00\n 2  10.00  10.00\n";
    {
        CObjectLock<CGameDB> lock(&game.DB());
        ImportReportSection(game.DB(), RS_PLANETS, planets, 3);
        UpdateDerivedValues(game.DB());
        EXPECT_FLOAT_EQ(ComputePlanetScale(game.DB()), 1.f) << "coincident planets, no size";
    }
    const auto all = game.All<RK_PLANET>();
    ASSERT_EQ(all.size(), 2u);
    for (const auto& [link, p] : all) {
        EXPECT_TRUE(std::isfinite(p.nearestDistance));
        EXPECT_FLOAT_EQ(p.nearestDistance, 0.f);
    }

    CTestGame empty;
    ImportReportSection(empty.DB(), RS_MAPFIGURES, "Size: 100 Planets: 0 Players: 0\n", 0);
    CObjectLock<CGameDB> lock(&empty.DB());
    UpdateDerivedValues(empty.DB());
    const S_GAMEDBHEADER h = empty.Header();
    EXPECT_FLOAT_EQ(h.averageTech[0], 0.f);
    EXPECT_FLOAT_EQ(h.averageProduction, 0.f);
    EXPECT_FLOAT_EQ(ComputePlanetScale(empty.DB()), 1.f);
}

}  // namespace

namespace {

// The file's bytes with the header's creation time blanked (two imports are
// not made in the same second).
QByteArray BytesWithoutCreationTime(CGameDB& db) {
    db.Close();
    QFile f(db.GetPath());
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    CGameDBView view(db, CGameDBView::ReadOnly);
    const int32_t page = view.EntryPage(view.FindDirEntry(kKeyReport, RK_HEADER));
    if (page > 0) std::fill_n(bytes.begin() + qsizetype(page) * kGameDBPageSize + kGameDBPageHeaderSize + 6, 8, '\0');
    return bytes;
}

}  // namespace

TEST(DerivedValueCases, OneMappingForTheWholeImportWritesWhatAMappingPerSectionWrites) {
    const std::string text = ReadReportFixture();
    CTestGame whole, bySection;
    ASSERT_TRUE(ImportReport(whole.DB(), text));
    {
        CObjectLock<CGameDB> lock(&bySection.DB());
        for (const S_REPORTSECTION& s : SplitReportSections(text)) {
            const S_STORAGELINK result = ImportReportSection(bySection.DB(), s.id, text.substr(s.offset, s.length),
                                                             s.kind == 1 || s.kind == 2 ? s.lines : 0);
            for (const S_REPORTSECTION& part : s.nested)
                ImportReportSection(bySection.DB(), part.id, text.substr(part.offset, part.length),
                                    part.kind == 1 || part.kind == 2 ? part.lines : 0, &result);
        }
    }
    for (CTestGame* game : {&whole, &bySection}) {
        CObjectLock<CGameDB> lock(&game->DB());
        UpdateDerivedValues(game->DB());
    }
    const QByteArray expected = BytesWithoutCreationTime(bySection.DB());
    EXPECT_TRUE(BytesWithoutCreationTime(whole.DB()) == expected);

    // Fleet figures worked out for all fleets in one walk are those of one fleet at a time.
    {
        CObjectLock<CGameDB> lock(&whole.DB());
        CGameDBView view(whole.DB(), CGameDBView::AllAccess);
        int fleets = 0;
        view.ForEachOfKind<RK_RACE>(kKeyReport, [&](const S_STORAGELINK&, S_RACESTATE* r) {
            const S_STORAGELINK groups = r->groups;
            view.ForEach<RK_FLEET>(r->fleets, [&](const S_STORAGELINK& fleet, S_FLEETRECORD*) {
                COrderHelpers(view).ComputeFleetSpeeds(fleet, groups, false);
                ++fleets;
                return true;
            });
            return true;
        });
        EXPECT_GE(fleets, 2);
    }
    EXPECT_TRUE(BytesWithoutCreationTime(whole.DB()) == expected);
}

TEST(DerivedValueCases, PlanetScaleFindsTheClosestPairOfAnyPlanetMap) {
    // Closest pairs across the edges, equal positions (which do not count),
    // clusters and planets off the map, against every pair compared.
    struct S_MAP {
        const char* what;
        float size;
        bool wrap;
        std::vector<std::pair<float, float>> extra;
    };
    const S_MAP maps[] = {
        {"random points", 500, true, {}},
        {"closest pair across the left edge", 500, true, {{0.01f, 250}, {499.995f, 250.02f}}},
        {"closest pair across the top edge", 500, true, {{100, 0.0f}, {100.02f, 499.99f}}},
        {"equal positions do not count", 500, true, {{7, 7}, {7, 7}, {7, 7}}},
        {"a plain map", 500, false, {{0.01f, 250}, {499.995f, 250.02f}}},
        {"a planet off the map", 500, true, {{612, 3}, {-4, 8}}},
    };
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> coord(0, 500);
    for (const S_MAP& map : maps) {
        CTestGame game;
        std::vector<std::pair<float, float>> points = map.extra;
        for (int i = 0; i < 300; ++i)
            points.emplace_back(std::round(coord(rng) * 100) / 100, std::round(coord(rng) * 100) / 100);

        {
            CObjectLock<CGameDB> lock(&game.DB());
            game.Registry().SetOptions(map.wrap ? 0u : uint32_t(GO_ORIGINPOSITIONS));
            CGameDBView view(game.DB(), CGameDBView::AllAccess);
            S_GAMEDBHEADER header;
            header.mapSize = map.size;
            view.AppendPlain(RK_HEADER, view.FirstPage(RK_HEADER, kKeyReport), &header);
            const S_STORAGELINK chain = view.FirstPage(RK_PLANET, kKeyReport);
            for (size_t i = 0; i < points.size(); ++i) {
                S_PLANETSTATE p;
                p.x = points[i].first;
                p.y = points[i].second;
                p.size = 10 + float(i % 7);
                view.AppendPlain(RK_PLANET, chain, &p);
            }
        }
        double best = 0;
        for (size_t i = 0; i < points.size(); ++i)
            for (size_t j = i + 1; j < points.size(); ++j) {
                const float dx = points[j].first - points[i].first, dy = points[j].second - points[i].second;
                const double q =
                    map.wrap ? double(WrappedDistanceSquared(dx, dy, map.size)) : double(dx) * dx + double(dy) * dy;
                if (q > 0 && (best == 0 || q < best)) best = q;
            }
        CObjectLock<CGameDB> lock(&game.DB());
        EXPECT_EQ(ComputePlanetScale(game.DB()), float(std::sqrt(best) * double(0.6666667f) / 16 * 250.0)) << map.what;
    }
}

namespace {

// The sample report with two more battles at Mystery, so that groups known
// only from battles join a race's chain after its groups were first walked.
std::string ReportWithBattleGroupsAdded() {
    std::string text = ReadReportFixture();
    const size_t from = text.find("Battle at (#7) Krellhome"), to = text.find("Battle at (#11) Mystery");
    if (from == std::string::npos || to == std::string::npos || from >= to) return std::string();
    const std::string again = ReplaceOnce(text.substr(from, to - from), "(#7) Krellhome", "(#11) Mystery");
    return text.insert(to, again + again);
}

// Krell's group chain led by an empty page of its own, as a damaged file may
// have it: the groups from battles are appended there, before the groups
// the walk met, not after them.
void LeadKrellsGroupsWithAnEmptyPage(CTestGame& game) {
    CObjectLock<CGameDB> lock(&game.DB());
    CGameDBView view(game.DB(), CGameDBView::AllAccess);
    ASSERT_TRUE(view);
    S_STORAGELINK krell;
    ASSERT_TRUE(view.FindRace(u"Krell", krell));
    const S_STORAGELINK front = view.NewPage(RK_GROUP, kKeyReport);
    ASSERT_FALSE(front.IsNone());
    S_RACESTATE* race = view.RecordAt<RK_RACE>(krell);
    view.Page(view.EntryPage(front))->next = view.EntryPage(race->groups);
    race->groups = front;
}

// The groups standing at the planet of a large report's first battle sent
// into space, and the planet made unidentified: the battle's groups of other
// races then join their races' chains when the figures are worked out.
void ClearThePlanetOfTheFirstBattle(CTestGame& game) {
    CObjectLock<CGameDB> lock(&game.DB());
    CGameDBView view(game.DB(), CGameDBView::AllAccess);
    ASSERT_TRUE(view);
    S_STORAGELINK planet;
    view.ForEachOfKind<RK_BATTLE>(kKeyReport, [&](const S_STORAGELINK&, S_BATTLERECORD* b) {
        const S_PLANETSTATE* p = view.RecordAt<RK_PLANET>(b->planet);
        if (p && p->battles <= 1) planet = b->planet;
        return planet.IsNone();
    });
    ASSERT_FALSE(planet.IsNone());
    view.RecordAt<RK_PLANET>(planet)->state = 0;
    view.ForEachOfKind<RK_RACE>(kKeyReport, [&](const S_STORAGELINK&, S_RACESTATE* r) {
        view.ForEach<RK_GROUP>(r->groups, [&](const S_STORAGELINK&, S_GROUPTECHSTATE* g) {
            if (g->destination == planet && StandsAtPlanet(g)) g->state = GS_INSPACE;
            return true;
        });
        return true;
    });
    ASSERT_EQ(PlanetsWithGroups(view).count(planet), 0u);
}

// Every race's group chain led from its last page back to its first, as a
// damaged file may have them: a walk meets a chain's pages again and again
// until it has gone as many pages as the file has.
void TurnTheGroupChainsBackOnThemselves(CTestGame& game) {
    CObjectLock<CGameDB> lock(&game.DB());
    CGameDBView view(game.DB(), CGameDBView::AllAccess);
    ASSERT_TRUE(view);
    int chains = 0;
    view.ForEachOfKind<RK_RACE>(kKeyReport, [&](const S_STORAGELINK&, S_RACESTATE* r) {
        const int32_t first = view.EntryPage(r->groups);
        if (first < 0) return true;
        int32_t last = first;
        while (view.Page(last)->next != -1) last = view.Page(last)->next;
        view.Page(last)->next = first;
        ++chains;
        return true;
    });
    ASSERT_GT(chains, 1);
}

// The last race's fleet chain made the first race's too, as a damaged file
// may have it: the fleets are then written by both races, in race order.
void ShareTheFirstRacesFleets(CTestGame& game) {
    CObjectLock<CGameDB> lock(&game.DB());
    CGameDBView view(game.DB(), CGameDBView::AllAccess);
    ASSERT_TRUE(view);
    std::vector<S_RACESTATE*> races;
    view.ForEachOfKind<RK_RACE>(kKeyReport, [&](const S_STORAGELINK&, S_RACESTATE* r) {
        races.push_back(r);
        return true;
    });
    ASSERT_GE(races.size(), 2u);
    races.back()->fleets = races.front()->fleets;
}

}  // namespace

// The post-import pass walks each race's groups once and gathers the fleet
// members, the planets with groups and the mass shares on the way (on
// several threads for a large file); the view steps walk the chains
// themselves. Run again over the finished figures, the steps must find
// nothing to change, also for a race whose chain grew by groups from
// battles after the walk, wherever in the chain they went.
TEST(DerivedValueCases, TheOneWalkOfTheGroupsGivesWhatEachStepsOwnWalkGives) {
    struct S_CASE {
        const char* what;
        std::string text;
        void (*damage)(CTestGame&);
    };
    const S_CASE cases[] = {
        {"the sample report", ReadReportFixture(), nullptr},
        {"groups from battles appended", ReportWithBattleGroupsAdded(), nullptr},
        {"groups from battles ahead of the walked ones", ReportWithBattleGroupsAdded(),
         LeadKrellsGroupsWithAnEmptyPage},
        {"a report large enough for threads", benchreport::MakeReport(benchreport::ShapeOfScale(6)), nullptr},
        {"a large report whose races share fleets", benchreport::MakeReport(benchreport::ShapeOfScale(6)),
         ShareTheFirstRacesFleets},
        {"a large report with groups from a battle", benchreport::MakeReport(benchreport::ShapeOfScale(6)),
         ClearThePlanetOfTheFirstBattle},
        {"a large report whose group chains turn back on themselves",
         benchreport::MakeReport(benchreport::ShapeOfScale(6)), TurnTheGroupChainsBackOnThemselves},
    };
    for (const S_CASE& c : cases) {
        ASSERT_FALSE(c.text.empty()) << c.what;
        CTestGame game;
        ASSERT_TRUE(ImportReport(game.DB(), c.text)) << c.what;
        if (c.damage) c.damage(game);
        {
            CObjectLock<CGameDB> lock(&game.DB());
            UpdateDerivedValues(game.DB());
        }
        const QByteArray once = BytesWithoutCreationTime(game.DB());
        {
            CObjectLock<CGameDB> lock(&game.DB());
            CGameDBView view(game.DB(), CGameDBView::AllAccess);
            ASSERT_TRUE(view);
            S_STORAGELINK own;
            view.FindRace(game.DB().GetRaceName(), own);
            std::vector<std::pair<S_STORAGELINK, S_STORAGELINK>> chains;
            view.ForEachOfKind<RK_RACE>(kKeyReport, [&](const S_STORAGELINK&, S_RACESTATE* r) {
                chains.emplace_back(r->fleets, r->groups);
                return true;
            });
            for (const auto& [fleets, groups] : chains) COrderHelpers(view).ComputeFleetSpeedsOfChain(fleets, groups);
            ComputeBattleTotals(view);
            AddGroupsFromBattles(view, own);
            const S_STORAGELINK header(view.EntryPage(view.FindDirEntry(kKeyReport, RK_HEADER)), 0);
            ComputeMassesAndAverages(game.DB(), view, header, own);
        }
        EXPECT_TRUE(BytesWithoutCreationTime(game.DB()) == once) << c.what;
        if (c.damage == ClearThePlanetOfTheFirstBattle) {
            // Groups from the battle did join the races, after the masses of the walk were summed ahead.
            size_t fromBattle = 0;
            for (const auto& [link, r] : game.All<RK_RACE>())
                for (const auto& [at, g] : game.Chain<RK_GROUP>(r.groups)) fromBattle += g.state == GS_FROMBATTLE;
            EXPECT_GT(fromBattle, 0u);
        }
        if (c.damage == LeadKrellsGroupsWithAnEmptyPage) {
            // The battles' groups did go to the front page.
            const auto krell = GroupsOf(game, u"Krell");
            ASSERT_FALSE(krell.empty());
            EXPECT_EQ(krell.front().second.state, GS_FROMBATTLE);
        }
    }
    // The battles did add groups, so the chains that grew were summed by their own walk.
    CTestGame game;
    ImportAndDerive(game, ReportWithBattleGroupsAdded());
    const auto krell = GroupsOf(game, u"Krell");
    EXPECT_TRUE(std::any_of(krell.begin(), krell.end(), [](const auto& g) { return g.second.state == GS_FROMBATTLE; }));
}

// A later large import is walked with the room the walk before kept and
// figures as the first did; the planet scale, measured ahead by the pass
// after an import, serves only the very planets it was measured for.
TEST(DerivedValueCases, ALaterLargeImportFiguresAlikeAndTheScaleFollowsItsPlanets) {
    const std::string text = benchreport::MakeReport(benchreport::ShapeOfScale(6));
    CTestGame first, second;
    ImportAndDerive(first, text);
    ImportAndDerive(second, text);
    float scale = 0;
    {
        CObjectLock<CGameDB> lock(&second.DB());
        scale = ComputePlanetScale(second.DB());
    }
    EXPECT_TRUE(BytesWithoutCreationTime(second.DB()) == BytesWithoutCreationTime(first.DB()));

    // Two planets brought close together, after the pass and in a game the pass never saw.
    auto bringClose = [](CTestGame& game) {
        CObjectLock<CGameDB> lock(&game.DB());
        CGameDBView view(game.DB(), CGameDBView::AllAccess);
        ASSERT_TRUE(view);
        std::vector<S_PLANETSTATE*> planets;
        view.ForEachOfKind<RK_PLANET>(kKeyReport, [&](const S_STORAGELINK&, S_PLANETSTATE* p) {
            planets.push_back(p);
            return planets.size() < 2;
        });
        ASSERT_EQ(planets.size(), 2u);
        planets[0]->x = planets[0]->y = planets[1]->y = 100.f;
        planets[1]->x = 100.01f;
    };
    CTestGame third;
    ASSERT_TRUE(ImportReport(third.DB(), text));
    bringClose(second);
    bringClose(third);
    float moved = 0, fresh = 0;
    {
        CObjectLock<CGameDB> lock(&second.DB());
        moved = ComputePlanetScale(second.DB());
    }
    {
        CObjectLock<CGameDB> lock(&third.DB());
        fresh = ComputePlanetScale(third.DB());
    }
    EXPECT_LT(moved, scale);
    EXPECT_EQ(moved, fresh);
}
