// The battle loader and battle queries, the star-map queries and zone
// geometry, and what every reader does with a damaged file.
#include <QFile>
#include <random>

#include "client/foundation/ObjectLock.h"
#include "client/turndata/readers/BattleLoader.h"
#include "client/turndata/readers/BattleQueries.h"
#include "client/turndata/readers/MapZones.h"
#include "client/turndata/readers/StarMapQueries.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/turndata/readers/TurnRows.h"
#include "client/turndata/readers/tests/ReaderFixture.h"
#include "client/turndata/tests/TurnDBBuilder.h"

namespace {

// Runs the turn readers over one imported sample turn and compares what they return with figures
// worked out by hand. The fixture imports a new database for each test and walks the battle rows
// once, so tests can name a battle by its position in the list. From there each test builds its
// own reader, row or query object on that database and passes it links found by name or number.
// Further tests without the fixture check zone geometry on bare coordinates and walk a database
// file damaged on disk. Many tests fill an output with a marker value first, to tell "left alone"
// from "cleared" or "appended".
class SampleTurn : public ::testing::Test {
protected:
    void SetUp() override {
        db = game.Import();
        ASSERT_TRUE(db);
        CTurnReader reader(*db);
        S_STORAGEITERATOR it = reader.GetFirstBattle();
        CTurnRows rows(*db);
        // One column is enough here, since only the link that each row carries is kept. The row is
        // replaced after every step, so no cell of one battle reaches the next.
        const CTableHeader header = HeaderOf({40011});
        for (CTableItem row; rows.GetNextBattleRow(it, row, header); row = CTableItem())
            battles.push_back(static_cast<const S_STORAGELINK&>(row));
        // Tests index battles[0] and battles[1] without checking again. A fatal failure in SetUp
        // keeps the test body from running, so those accesses stay in range.
        ASSERT_EQ(battles.size(), 2u);
    }
    // Joins the names of a side's races with commas. A side of one race gives the bare name, so
    // comparing with "Zorgons" also shows that no second race stands on that side.
    std::u16string RaceOf(const S_BATTLESIDE& side) {
        std::u16string names;
        CTurnReader reader(*db);
        for (const S_STORAGELINK& r : side.races) {
            std::u16string name;
            reader.GetRaceName(r, name);
            names += (names.empty() ? u"" : u",") + name;
        }
        return names;
    }
    // Members are destroyed in reverse order, so the database reference is released before the
    // game it was imported from.
    CReaderGame game;
    AUTO::CSmartPtr<CGameDB> db;
    std::vector<S_STORAGELINK> battles;
};

TEST_F(SampleTurn, BattleLoaderRebuildsSidesGroupsAndShots) {
    std::vector<S_BATTLESIDE> sides;
    std::vector<S_BATTLESHOT> shots;
    ASSERT_TRUE(GetBattle(*db, battles[0], sides, shots));
    ASSERT_EQ(sides.size(), 2u);
    EXPECT_EQ(RaceOf(sides[0]), u"Zorgons");
    EXPECT_EQ(RaceOf(sides[1]), u"Krell");
    ASSERT_EQ(sides[0].groups.size(), 1u);
    EXPECT_EQ(sides[0].groups[0].shipType.name, u"Cruiser");
    EXPECT_EQ(sides[0].groups[0].ships, 5);
    // One of five Cruisers is lost, which agrees with the single shot of result 0 that side 1
    // fires below.
    EXPECT_EQ(sides[0].groups[0].shipsLeft, 4);
    ASSERT_EQ(sides[1].groups.size(), 1u) << "the Hauler was out of the battle";
    EXPECT_EQ(sides[1].groups[0].shipType.name, u"Fighter");

    // Nine protocol lines; identical neighbours are stored once with a count.
    ASSERT_EQ(shots.size(), 5u);
    // Repetitions must add up to the protocol's lines: 3 + 1 + 1 + 3 for the four shots listed
    // below, plus 1 for the shot at the Hauler, makes 9.
    int lines = 0;
    for (const S_BATTLESHOT& s : shots) lines += s.repetitions;
    EXPECT_EQ(lines, 9);
    // Side 0 fires 3 + 3 shots of result 0 and side 1 fires one, matching six Fighters and one
    // Cruiser lost. The two runs of three stay separate entries although they are equal, because
    // only neighbouring lines are merged.
    const S_BATTLESHOT expected[] = {{0, 0, 1, 0, 0, 3}, {1, 0, 0, 0, 1, 1}, {1, 0, 0, 0, 0, 1}, {0, 0, 1, 0, 0, 3}};
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shots[i].attackerSide, expected[i].attackerSide);
        EXPECT_EQ(shots[i].attackerGroup, expected[i].attackerGroup);
        EXPECT_EQ(shots[i].targetSide, expected[i].targetSide);
        EXPECT_EQ(shots[i].result, expected[i].result);
        EXPECT_EQ(shots[i].repetitions, expected[i].repetitions);
    }
    // The shot at the Hauler (out of the battle) has no battle group: side 0, group 0.
    EXPECT_EQ(shots[4].targetSide, 0);
    EXPECT_EQ(shots[4].targetGroup, 0);
    EXPECT_EQ(shots[4].result, 1);

    // A race only fired at stands on the passive side.
    ASSERT_TRUE(GetBattle(*db, battles[1], sides, shots));
    ASSERT_EQ(sides.size(), 2u);
    EXPECT_EQ(RaceOf(sides[0]), u"Вэйны");
    EXPECT_EQ(RaceOf(sides[1]), u"Krell");
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0].targetSide, 1);

    // Three default sides serve as a marker. A link that names no battle must return false and
    // leave the caller's sides as they were.
    std::vector<S_BATTLESIDE> untouched(3);
    EXPECT_FALSE(GetBattle(*db, S_STORAGELINK(), untouched, shots));
    EXPECT_EQ(untouched.size(), 3u);
}

TEST_F(SampleTurn, BattleQueriesAtAPlanetAndWarAndPeaceFromBattles) {
    const S_STORAGELINK krellhome = db->FindPlanet(u"Krellhome");
    CBattleQueries queries(*db);
    S_STORAGELINK main;
    queries.GetPlanetBattles(krellhome, main);
    EXPECT_EQ(main, battles[0]);
    // No battle took place at Forge, so the link must keep its marker value (7, 7). A caller has
    // to preset the output to recognise a planet without battles.
    S_STORAGELINK none(7, 7);
    queries.GetPlanetBattles(db->FindPlanet(u"Forge"), none);
    EXPECT_EQ(none, S_STORAGELINK(7, 7));

    // This flag is both input and output: the caller sets it to 1, and a battle of more than one
    // shot line clears it. That lets it be carried over several planets.
    int32_t allSingle = 1;
    // One Cruiser (mass 23) and six Fighters (mass 4 each) were lost.
    EXPECT_FLOAT_EQ(queries.GetBattleLossAt(krellhome, allSingle), 47.0f);
    EXPECT_EQ(allSingle, 0) << "nine shot lines";
    allSingle = 1;
    queries.GetBattleLossAt(battles.size() > 1 ? db->FindPlanetByNumber(11) : S_STORAGELINK(), allSingle);
    EXPECT_EQ(allSingle, 1) << "one shot line";

    std::vector<std::u16string> war;
    ASSERT_TRUE(queries.GetWarStateFromBattles(war));
    // Each pair reads attacker/target. In the first battle both sides fired, which gives both
    // directions; in the second only one shot was fired, at Krell, which gives one.
    EXPECT_EQ(war, (std::vector<std::u16string>{u"Zorgons/Krell", u"Krell/Zorgons", u"Вэйны/Krell"}));
    std::vector<std::u16string> peace;
    ASSERT_TRUE(queries.GetPeaceStateFromBattles(peace));
    // Krell was shot at in the second battle but did not fire back, so the reverse of that war
    // pair is reported as peace.
    EXPECT_EQ(peace, (std::vector<std::u16string>{u"Krell/Вэйны"}));
    // The vector is not emptied between the calls, so the same pair is now in it twice: nothing is
    // cleared and duplicates are not filtered.
    queries.GetPeaceStateFromBattles(peace);
    EXPECT_EQ(peace.size(), 2u) << "the pairs are appended";
}

TEST_F(SampleTurn, StarMapCountsPairsListsAndZoneFactors) {
    CStarMapQueries map(*db);
    EXPECT_FLOAT_EQ(map.GetMapSize(), 200.f);
    EXPECT_EQ(map.GetPlanetCount(), 12);
    std::vector<S_PLANETPAIR> pairs;
    map.GetPlanetPairs(pairs);
    // The count is worked out by a separate call and must agree with the filled list. The size
    // check after it guards the access to the first pair.
    ASSERT_EQ(int32_t(pairs.size()), map.GetPlanetPairCount());
    ASSERT_GE(pairs.size(), 2u);
    // "Zorgonia Krellhome": the pair starts from the planet named second.
    EXPECT_FLOAT_EQ(pairs[0].x1, 100.f);
    EXPECT_FLOAT_EQ(pairs[0].y1, 100.f);
    EXPECT_FLOAT_EQ(pairs[0].x2, 10.f);
    EXPECT_FLOAT_EQ(pairs[0].y2, 10.f);
    EXPECT_FLOAT_EQ(pairs[0].value, 2.5f);

    std::vector<S_PLANETLIST> lists;
    map.GetPlanetLists(lists);
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(map.GetPlanetListCount(), 2);
    EXPECT_EQ(lists[0].flag, 1);
    ASSERT_EQ(lists[0].points.size(), 3u);
    EXPECT_FLOAT_EQ(lists[0].points[1].x, 195.f);
    EXPECT_FLOAT_EQ(lists[0].points[2].y, 150.f);

    // 2 unidentified points (two groups share one), 5 moving own groups, 2 incoming groups; 3 cargo routes.
    EXPECT_EQ(map.GetMovingObjectCount(), 9);
    // The 9 moving objects plus the 3 cargo routes.
    EXPECT_EQ(map.GetMapLineCount(), 12);
    EXPECT_EQ(map.GetWipedPlanetCount(), 0);

    // Zorgonia to Krellhome: the pair's 2.5 times the closed zone whose edge the move runs along.
    S_ZONESET zones;
    map.GetZoneSet(zones);
    const S_STORAGELINK zorgonia = db->FindPlanet(u"Zorgonia"), krellhome = db->FindPlanet(u"Krellhome");
    // The pair contributes 2.5 and the closed zone 0.5, so the factor is 2.5 x 0.5 = 1.25. The
    // next line swaps the ends and must give the same, as neither pairs nor zones depend on
    // direction.
    EXPECT_FLOAT_EQ(CalcPathZoneFactor(zorgonia, zones, {10, 10}, krellhome, {100, 100}), 1.25f);
    EXPECT_FLOAT_EQ(CalcPathZoneFactor(krellhome, zones, {100, 100}, zorgonia, {10, 10}), 1.25f);
}

TEST_F(SampleTurn, RaceAreasCoverThePlanetsOnTheWrappedMap) {
    CStarMapQueries map(*db);
    std::vector<std::pair<std::u16string, S_RACEAREA>> areas;
    map.GetRaceAreas(areas);
    // The third race with planets or battles in play does not matter here: only two areas come
    // back, in name order, so the indexes below are fixed.
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_EQ(map.GetRaceAreaCount(), 2);
    EXPECT_EQ(areas[0].first, u"Krell");
    // Krell at x 100 and 120 (y 100 both): width 20 centred at 110, height 0.
    EXPECT_FLOAT_EQ(areas[0].second.width, 20.f);
    EXPECT_FLOAT_EQ(areas[0].second.x, 110.f);
    EXPECT_FLOAT_EQ(areas[0].second.height, 0.f);
    EXPECT_FLOAT_EQ(areas[0].second.y, 100.f);
    EXPECT_EQ(areas[0].second.computed, 1);
    // Zorgons: x 10..70 and 195 -> the arc 195..270 through the wrap.
    EXPECT_EQ(areas[1].first, u"Zorgons");
    EXPECT_FLOAT_EQ(areas[1].second.width, 75.f);
    // The centre is 195 + 75 / 2 = 232.5, beyond the map size of 200. It is not wrapped back, so
    // code that uses an area must expect centres past the edge.
    EXPECT_FLOAT_EQ(areas[1].second.x, 232.5f);
    EXPECT_FLOAT_EQ(areas[1].second.height, 85.f);
}

TEST_F(SampleTurn, PlanetsByLowerCasedName) {
    CStarMapQueries map(*db);
    std::map<std::u16string, S_PLANETBYNAME> selected, all;
    // The old key must be gone afterwards, which shows that the map is emptied before it is
    // filled. The first map receives just the planets asked for, while the optional second one
    // also holds others such as Rock.
    selected[u"stale"] = {};
    map.GetPlanetsByName({db->FindPlanet(u"Zorgonia")}, selected, &all);
    ASSERT_EQ(selected.size(), 1u);
    const S_PLANETBYNAME& z = selected.at(u"zorgonia");
    EXPECT_EQ(z.number, 1);
    EXPECT_EQ(z.name, u"Zorgonia");
    EXPECT_EQ(z.ownerName, u"Zorgons");
    EXPECT_EQ(z.kind, 2);
    EXPECT_TRUE(all.count(u"rock"));
    EXPECT_TRUE(all.count(u"Кассиопея")) << "only A to Z are lower-cased";
    EXPECT_TRUE(all.at(u"rock").ownerName.empty());
}

TEST_F(SampleTurn, ReachOfAGroupCountsTurnsWithZoneFactorsAndRemainingFlight) {
    CTurnReader reader(*db);
    S_ZONESET zones;
    CStarMapQueries(*db).GetZoneSet(zones);
    const S_STORAGELINK scout = db->FindGroup(u"Zorgons", 3);  // in orbit at Zorgonia, speed 70
    const S_STORAGELINK forge = db->FindPlanet(u"Forge");      // 40, 40 away, along the zone's edge (x 0.5)
    EXPECT_TRUE(reader.IsGroupWithinReach(scout, {db->FindPlanet(u"Zorgonia")}, 0, zones)) << "already there";
    // The ratio is of squares: 40 x 40 + 40 x 40 = 3200 against (70 x 0.5) squared = 1225. It is
    // compared with the square of the turns, so 2.6 is too far for 1 turn but within 2 x 2 = 4. As
    // plain distance that is 56.6 at 35 a turn, about 1.6 turns.
    EXPECT_FALSE(reader.IsGroupWithinReach(scout, {forge}, 1, zones));  // 3200 / (0.25 x 4900) = 2.6 > 1
    EXPECT_TRUE(reader.IsGroupWithinReach(scout, {forge}, 2, zones));
    EXPECT_TRUE(reader.IsGroupWithinReach(scout, {forge}, 1, S_ZONESET())) << "without the zone: 3200 / 4900";
}

TEST_F(SampleTurn, ReadersOfRacesPlanetsGroupsFleetsAndTheWholeTurn) {
    CTurnReader reader(*db);
    std::vector<std::u16string> names;
    db->GetOwner()->SetOptions(db->GetOptions() | GO_OPTIONSREAD);
    reader.GetRaceNames(names, true);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Zorgons", u"Krell", u"Вэйны"}));
    reader.GetRaceNames(names, false);
    // Four names, not seven: the list is replaced on each call. The flag decides whether the
    // fourth race is left out.
    EXPECT_EQ(names.size(), 4u);

    // The value -1 marks levels that were not written. An unknown race must leave the array alone,
    // while a known one fills it up to the last entry.
    float tech[4] = {-1, -1, -1, -1};
    reader.GetRaceTechLevels(u"Nobody", tech);
    EXPECT_EQ(tech[0], -1);
    reader.GetRaceTechLevels(u"Krell", tech);
    EXPECT_FLOAT_EQ(tech[3], 1.1f);

    DROP::S_DROPPLANET planet;
    // A link that names no planet still returns true, with an empty record, so callers cannot use
    // the result to tell whether the planet exists.
    ASSERT_TRUE(reader.GetPlanet(S_STORAGELINK(), planet));
    EXPECT_EQ(planet.displayKind, 0);
    EXPECT_TRUE(planet.name.empty());
    ASSERT_TRUE(reader.GetPlanet(db->FindPlanetByNumber(3), planet));
    EXPECT_EQ(planet.production, u"Weapons") << "the reader drops the research suffix";

    DROP::S_DROPFLEET fleet;
    ASSERT_TRUE(reader.GetFleetByName(u"Zorgons", u"Armada", fleet));
    EXPECT_EQ(fleet.groups.size(), 2u);
    EXPECT_EQ(fleet.planetName, u"Krellhome") << "a fleet in space shows where it is bound";
    S_STORAGEITERATOR it = reader.GetFirstFleetOfRace(u"Zorgons");
    DROP::S_DROPFLEET once, twice;
    ASSERT_TRUE(reader.GetFleet(it, once));
    // GetFleet reads at the iterator without moving it, so a second call returns the same fleet.
    // GetNextFleet is the one that advances.
    ASSERT_TRUE(reader.GetFleet(it, twice));
    EXPECT_EQ(once.name, twice.name);
    it = reader.GetFirstFleetOfRace(u"Krell");
    // A race without fleets gives an iterator with page -1, and stepping from it simply returns
    // false.
    EXPECT_EQ(it.page, -1);
    EXPECT_FALSE(reader.GetNextFleet(it, fleet));

    std::vector<S_FINALSTATE> states;
    reader.GetFinalStates(states);
    ASSERT_GE(states.size(), 3u);
    EXPECT_EQ(states[0].raceName, u"Zorgons");
    EXPECT_EQ(states[0].winner, 1) << "an emperor won";

    EXPECT_TRUE(reader.HasBroadcast());
    QString text;
    reader.GetBroadcast(text);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Привет")));

    S_STORAGEITERATOR unidentified = reader.GetFirstUnidentifiedGroup();
    S_UNIDENTIFIEDGROUP point;
    int count = 0;
    while (reader.GetNextUnidentifiedGroup(point, unidentified)) ++count;
    EXPECT_EQ(count, 2);
    // The unary plus turns the field into a temporary value, so EXPECT_EQ does not bind a
    // reference to a member of the stored record.
    EXPECT_EQ(+point.record.groups, 1);
}

TEST(ZoneGeometry, CoveringArcs) {
    float first, last;
    // The arc leaves out the widest gap between neighbours on a circle of 100. Here the gaps are
    // 10, 70 and 20, so it starts after the 70, at 90, and ends at 20 + 100 = 120. The end may
    // therefore exceed the circle, but is not less than the start.
    CalcCoveringArc({10, 20, 90}, 100, first, last);
    EXPECT_FLOAT_EQ(first, 90);
    EXPECT_FLOAT_EQ(last, 120);
    CalcCoveringArc({5, 95}, 100, first, last);
    EXPECT_FLOAT_EQ(first, 95);
    EXPECT_FLOAT_EQ(last, 105);
    CalcCoveringArc({42}, 100, first, last);
    EXPECT_FLOAT_EQ(first, 42);
    EXPECT_FLOAT_EQ(last, 42);
}

TEST(ZoneGeometry, ZonesSlowMovesThatCrossOrLieInsideThem) {
    S_ZONESET zones;
    zones.zones.push_back(S_PLANETLIST{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 0.5f, 1});  // closed square
    zones.zones.push_back(S_PLANETLIST{{{20, 0}, {20, 10}, {30, 10}}, 2.0f, 0});         // open line
    // The links identify the ends when pairs are looked up, while zones are tested by coordinates.
    // No pair exists during the table of cases, so those factors come from the zones alone.
    const S_STORAGELINK a(1, 0), b(1, 1);
    struct Case {
        S_MAPPOINT from, to;
        float factor;
    } cases[] = {
        {{2, 2}, {8, 8}, 0.5f},      // inside the closed zone
        {{-5, 5}, {5, 5}, 0.5f},     // crosses its edge
        {{-5, 0}, {0, 0}, 0.5f},     // touches a corner at its end
        {{22, 2}, {28, 8}, 1.0f},    // inside the open zone's hull, crossing nothing
        {{15, 5}, {25, 5}, 2.0f},    // crosses the open line
        {{-5, -5}, {-1, -1}, 1.0f},  // far from both
    };
    // The fourth case runs along the line from (20, 0) to (30, 10) that would close the open zone.
    // Its factor of 1 shows that the last point is not joined to the first.
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(CalcPathZoneFactor(a, zones, c.from, b, c.to), c.factor) << c.from.x << "," << c.from.y;
    // The pair runs from b to a with all coordinates 0, yet it applies to a move from a to b
    // elsewhere. Pairs are thus matched by their links, in either order, and not by position.
    zones.pairs.push_back(S_PLANETPAIR{0, 0, b, 0, 0, a, 3.0f});
    EXPECT_FLOAT_EQ(CalcPathZoneFactor(a, zones, {-5, -5}, b, {-1, -1}), 3.0f) << "a pair in either direction";
}

// A database whose file was cut short or overwritten reads as empty, never crashes.
TEST(DamagedFile, ReadersGiveEmptyResults) {
    // Pass 0 cuts the file short; pass 1 keeps its length and overwrites scattered bytes.
    for (int damage = 0; damage < 2; ++damage) {
        SCOPED_TRACE(damage);
        CReaderGame game;
        AUTO::CSmartPtr<CGameDB> db = game.Import();
        ASSERT_TRUE(db);
        const QString path = db->GetPath();
        // The path is taken first and the database closed before the file is changed, so the
        // damage is done to the file on disk and not under an open database.
        db->Close();
        QFile file(path);
        if (damage == 0) {
            ASSERT_TRUE(file.resize(3 * 2048 + 100));
        } else {
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            std::mt19937 rng(5);
            QByteArray bytes = file.readAll();
            // The first 2066 bytes stay intact, then every seventh byte is replaced. The fixed
            // seed makes the damage the same on every run, so a failure can be repeated.
            for (int i = 2048 + 18; i < bytes.size(); i += 7) bytes[i] = char(rng());
            // Reading everything left the position at the end; without going back, the damaged
            // bytes would be appended after the intact ones.
            file.seek(0);
            file.write(bytes);
            file.close();
        }
        // Without this, readers could answer from values cached before the damage and the test
        // would prove nothing.
        db->DropCaches();
        CTurnReader reader(*db);
        CTurnRows rows(*db);
        const CTableHeader header = HeaderOf({40010, 40011, 40012});
        int read = 0;
        // Steps a reader at most 500 times, since a damaged chain may link back to itself and
        // never end. Each successful step adds to the common count.
        auto walk = [&](S_STORAGEITERATOR it, auto&& next) {
            for (int i = 0; i < 500 && next(it); ++i) ++read;
        };
        CTableItem row;
        int32_t a = 0, b = 0;
        walk(reader.GetFirstRace(), [&](S_STORAGEITERATOR& it) { return rows.GetNextRaceRow(it, row, header, a, 1); });
        walk(reader.GetFirstPlanet(),
             [&](S_STORAGEITERATOR& it) { return rows.GetNextPlanetRow(it, row, header, a, b); });
        walk(reader.GetFirstBattle(), [&](S_STORAGEITERATOR& it) { return rows.GetNextBattleRow(it, row, header); });
        walk(reader.GetFirstRoute(), [&](S_STORAGEITERATOR& it) { return rows.GetNextRouteRow(row, it, header); });
        walk(reader.GetFirstPlanetList(), [&](S_STORAGEITERATOR& it) {
            std::vector<S_MAPPOINT> points;
            uint8_t flag;
            return reader.GetNextPlanetList(it, points, flag);
        });
        DROP::S_DROPRACE race;
        S_STORAGEITERATOR races = reader.GetFirstRace();
        // The race walk has no step limit of its own, so the common count ends it if the chain of
        // races loops.
        while (reader.GetNextRace(races, race) && read < 10000) {
            ++read;
            DROP::S_DROPGROUP group;
            S_STORAGEITERATOR groups = reader.GetFirstGroupOfRace(race);
            for (int i = 0; i < 500 && reader.GetNextGroup(groups, group); ++i) ++read;
        }
        std::vector<S_BATTLESIDE> sides;
        std::vector<S_BATTLESHOT> shots;
        S_STORAGEITERATOR battles = reader.GetFirstBattle();
        // Builds a link from the page where the battle walk would start, or from page -1 when
        // there is none. The result of the load is ignored, because returning at all is what
        // counts.
        S_STORAGELINK battle(battles.page, 0);
        GetBattle(*db, battle, sides, shots);
        CStarMapQueries map(*db);
        std::vector<S_PLANETLIST> lists;
        map.GetPlanetLists(lists);
        std::vector<std::pair<std::u16string, S_RACEAREA>> areas;
        map.GetRaceAreas(areas);
        map.GetMapLineCount();
        std::vector<std::u16string> pairs;
        CBattleQueries(*db).GetPeaceStateFromBattles(pairs);
        // Only the cut file has a predictable count. How many records survive the overwriting
        // depends on which bytes were hit, so that pass checks only that the calls return.
        if (damage == 0) {
            EXPECT_EQ(read, 0) << "every record lay beyond the cut";
        }
    }
}

}  // namespace

namespace {

TEST_F(SampleTurn, SideMassesAddToTheGivenTotals) {
    CGameDBView view(*db, CGameDBView::ReadOnly);
    S_STORAGELINK zorgons;
    ASSERT_TRUE(view.FindRace(u"Zorgons", zorgons));
    // Totals that do not start at zero reveal an assignment in place of an addition: five Cruisers
    // of mass 23 give 1 + 115, and the one lost gives 2 + 23.
    float mass = 1, loss = 2;
    SumSideMasses(view, battles[0], {zorgons}, mass, loss);
    EXPECT_FLOAT_EQ(mass, 1 + 5 * 23.0f) << "added to what was there";
    EXPECT_FLOAT_EQ(loss, 2 + 23.0f);
}

TEST_F(SampleTurn, ComparisonWithATurnThatLacksTheRaceShowsNoDifferences) {
    AUTO::CSmartPtr<CGameDB> base = game.Create(u"Zorgons", 11);
    {
        // The inner scope ends the view and then the lock, in that order, before the comparison
        // reads this database.
        CObjectLock<CGameDB> lock(base.Get());
        CGameDBView view(*base, CGameDBView::AllAccess);
        CTurnDBBuilder build(view);
        build.SetHeader(200, 11);
        build.AddRace(u"Zorgons", 2, 3.0f);
    }
    const CTableHeader header = HeaderOf({40012, 40014, 40061, 40034, 40052, 40064, 40066, 40013, 40067});
    CTurnRows rows(*db);
    S_STORAGEITERATOR it = CTurnReader(*db).GetFirstRace();
    std::map<std::u16string, CTableItem> all;
    for (CTableItem row;; row = CTableItem()) {
        int32_t relation;
        if (!rows.GetNextRaceComparisonRow(*base, it, row, header, relation, 12)) break;
        all[TextOf(row, header, 40012)] = row;
    }
    ASSERT_EQ(all.size(), 4u);
    const CTableItem& krell = all.at(u"Krell");
    // Krell is missing from the base turn, so its difference cells must be empty rather than show
    // the full value as a gain. The columns checked next are filled all the same.
    for (int id : {40014, 40061, 40052, 40064, 40013}) EXPECT_TRUE(IsEmptyText(krell, header, id)) << id;
    EXPECT_EQ(TextOf(krell, header, 40034), u"War");
    EXPECT_EQ(CellOf(krell, header, 40066).m_int, 15);
    EXPECT_EQ(TextOf(krell, header, 40067), u"Beta");
    // Zorgons are in both turns, so this column holds a number for them where Krell's is empty.
    EXPECT_FLOAT_EQ(CellOf(all.at(u"Zorgons"), header, 40014).m_float, 0.5f);
}

}  // namespace

namespace {

TEST_F(SampleTurn, PlanetWithRoutesLeavesUnsetRoutesAsTheyWere) {
    CTurnReader reader(*db);
    S_PLANETROUTES routes;
    // Entry 0 is the planet itself and entries 1 to 4 are its routes. The marker name shows which
    // entries a single read leaves alone, so a caller that reuses the record must clear it first.
    for (DROP::S_DROPPLANET& p : routes.planets) p.name = u"untouched";
    ASSERT_TRUE(reader.GetPlanetWithRoutes(db->FindPlanet(u"Zorgonia"), routes));
    EXPECT_EQ(routes.planets[0].name, u"Zorgonia");
    EXPECT_EQ(routes.planets[1].name, u"Кассиопея");  // CAP
    EXPECT_EQ(routes.planets[2].name, u"untouched");  // no MAT route
    EXPECT_EQ(routes.planets[3].name, u"Forge");      // COL
    EXPECT_EQ(routes.planets[4].name, u"untouched");  // EMP to a planet the report does not know

    // The route walk reads every planet from the first with a route on.
    S_STORAGEITERATOR it = reader.GetFirstRoute();
    int planets = 0;
    while (reader.GetNextRoute(it, routes)) ++planets;
    EXPECT_EQ(planets, 12);
    // Entry 1 still held a name from the read above, so finding it empty after the last planet
    // shows that the walk, unlike the single read, resets unset routes.
    EXPECT_TRUE(routes.planets[1].name.empty()) << "an unset route clears its member here";
}

}  // namespace
