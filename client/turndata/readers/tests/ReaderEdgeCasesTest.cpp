// Readers and rows on small hand-built databases: deleted designs, newer
// copies, totals, fleets, reach, moving planets and other edge cases.
#include <cmath>

#include "client/foundation/ColumnIds.h"
#include "client/foundation/ObjectLock.h"
#include "client/turndata/GameFormulas.h"
#include "client/turndata/readers/ReaderSupport.h"
#include "client/turndata/readers/RowFillers.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/turndata/readers/TurnRows.h"
#include "client/turndata/readers/tests/ReaderFixture.h"
#include "client/turndata/tests/TurnDBBuilder.h"

namespace {

// Checks what the turn readers and row fillers give back for records whose every figure the test
// wrote itself, so expected values can be worked out by hand. SetUp opens a writable view and a
// builder on a fresh database holding one race and two planets. A test adds or patches records
// through them, calls Done() to close both, and then reads through CTurnReader, CTurnRows or a
// view of its own. The object lock stays held for the whole test. The plain tests further down
// need no database and call the formula and text functions directly.
class BuiltTurn : public ::testing::Test {
protected:
    // The positions matter to later tests: Home at (10, 10) and Far at (50, 10) lie 40 apart on a
    // map of size 200, and the race's technologies of 2 are what the upgrade cost is measured
    // against. Far is added without an owner.
    void SetUp() override {
        db = game.Create(u"Alpha", 20);
        ASSERT_TRUE(db);
        lock = std::make_unique<CObjectLock<CGameDB>>(db.Get());
        view = std::make_unique<CGameDBView>(*db, CGameDBView::AllAccess);
        ASSERT_TRUE(view->IsValid());
        build = std::make_unique<CTurnDBBuilder>(*view);
        build->SetHeader(200, 20);
        alpha = build->AddRace(u"Alpha", 2, 2.0f);
        home = build->AddPlanet(u"Home", 1, 10, 10, alpha, 100, 100, 100);
        far = build->AddPlanet(u"Far", 2, 50, 10);
    }
    // Readers map views of their own: the builder's view is closed first.
    void Done() {
        // The builder was constructed on *view, so it goes before the view does. After this, build
        // and view are null, and links are all a test can still use.
        build.reset();
        view.reset();
    }
    // Patches a stored record in place, for fields the builder has no argument for. It needs the
    // open view, so it must run before Done(), and the link must point to a record of kind K,
    // because the result is dereferenced unchecked.
    template <ERecordKind K, typename Fn>
    void Change(const S_STORAGELINK& link, Fn&& fn) {
        fn(*view->RecordAt<K>(link));
    }
    // Members are destroyed in reverse order: builder, view, lock, database pointer, and last the
    // game with its temporary folder. Moving game below the others would end the registry and the
    // folder while a view was still open.
    CReaderGame game;
    AUTO::CSmartPtr<CGameDB> db;
    std::unique_ptr<CObjectLock<CGameDB>> lock;
    std::unique_ptr<CGameDBView> view;
    std::unique_ptr<CTurnDBBuilder> build;
    S_STORAGELINK alpha, home, far;
};

// One live design followed by two deleted ones: the iterator must run past both at the end of the
// chain, not stop at the first and report it.
TEST_F(BuiltTurn, DeletedShipTypesArePassedOverButStillListedAsLinks) {
    const S_STORAGELINK kept = build->AddShipType(alpha, u"Kept", 1, 0, 0, 0, 0);
    const S_STORAGELINK gone = build->AddShipType(alpha, u"Gone", 1, 0, 0, 0, 0, DS_DELETED);
    build->AddShipType(alpha, u"AlsoGone", 1, 0, 0, 0, 0, DS_DELETED);
    Done();
    CTurnReader reader(*db);
    S_STORAGEITERATOR it = reader.GetFirstShipTypeOfRace(u"Alpha");
    DROP::S_DROPSHIPTYPE type;
    ASSERT_TRUE(reader.GetNextShipType(it, type));
    EXPECT_EQ(type.name, u"Kept");
    EXPECT_EQ(type.shipTypeLink, kept);
    EXPECT_FALSE(reader.GetNextShipType(it, type)) << "the chain ends in deleted types";
    EXPECT_FALSE(reader.GetShipType(gone, type));
    // Links count all 3 designs, names just the live one, so the two lists can't be paired by
    // position.
    std::list<S_STORAGELINK> links;
    reader.GetRaceShipTypeLinks(u"Alpha", links);
    EXPECT_EQ(links.size(), 3u);
    std::list<QString> names;
    reader.GetRaceShipTypeNames(u"Alpha", names);
    EXPECT_EQ(names, std::list<QString>{QStringLiteral("Kept")});
}

TEST_F(BuiltTurn, ReadersFollowNewerCopiesToTheLast) {
    const S_STORAGELINK orderPage = view->NewPage(RK_RACE, kKeyOrders);
    // Copied by value before alpha.newer is set. Taken afterwards, the copy would carry newer =
    // first, and second would then point back to first and close the chain into a loop.
    S_RACESTATE copy = *view->RecordAt<RK_RACE>(alpha);
    copy.tech[0] = 3;
    const S_STORAGELINK first = view->AppendPlain(RK_RACE, orderPage, &copy);
    copy.tech[0] = 4;
    const S_STORAGELINK second = view->AppendPlain(RK_RACE, orderPage, &copy);
    // Builds the chain alpha, first, second with tech[0] of 2, 3 and 4. Reading 3 would mean that
    // just one step was followed. The link reported is still alpha, the one asked for, not that of
    // the newest copy.
    Change<RK_RACE>(alpha, [&](S_RACESTATE& r) { r.newer = first; });
    Change<RK_RACE>(first, [&](S_RACESTATE& r) { r.newer = second; });
    Done();
    DROP::S_DROPRACE race;
    ASSERT_TRUE(CTurnReader(*db).GetRace(alpha, race));
    EXPECT_FLOAT_EQ(race.race.tech[0], 4.0f);
    EXPECT_EQ(race.raceLink, alpha);
}

TEST_F(BuiltTurn, GroupRowTotalsUpgradeCostAndAMissingColumn) {
    // D 10, A 2, W 2, S 5, C 4 at technology 1 against the race's 2.
    const S_STORAGELINK type = build->AddShipType(alpha, u"Cruiser", 10, 2, 2, 5, 4);
    const S_STORAGELINK group = build->AddGroup(alpha, 1, type, 5, home, GS_INORBIT, 1.0f);
    Done();
    const CTableHeader header = HeaderOf({40007, 40022, 40023, 40035});
    // With totals on, the 5 ships multiply armament (5 x 2 = 10) and cost (5 x 110 = 550), while
    // attack stays at 2 in both passes.
    for (bool totals : {false, true}) {
        SCOPED_TRACE(totals);
        CTableItem row;
        CGameDBView v(*db, CGameDBView::ReadOnly);
        FillGroupRow(v, *v.Newest<RK_GROUP>(group), row, header, 20, totals);
        EXPECT_EQ(CellOf(row, header, 40022).m_int, totals ? 10 : 2);
        EXPECT_FLOAT_EQ(CellOf(row, header, 40023).m_float, 2.0f) << "attack stays per ship";
        // Each block costs (1 - 1/2) x 10 x its mass: 10 + 3 + 5 + 4 = 22 -> 110 a ship.
        EXPECT_FLOAT_EQ(CellOf(row, header, 40035).m_float, totals ? 550.0f : 110.0f);
    }
    // None of these 9 columns takes the ship count, so the row comes back with a tenth cell at the
    // end. It holds 5, the size of the one group of this type.
    const CTableHeader types = HeaderOf({40010, 40012, 40136, 40022, 40137, 40138, 40038, 40013, 40140});
    CTableItem row;
    ASSERT_TRUE(CTurnRows(*db).GetShipTypeRow(type, row, types));
    EXPECT_EQ(row.m_cells.size(), types.m_columns.size() + 1) << "the ship count went to a new cell";
    EXPECT_EQ(row.m_cells.back().m_int, 5);
}

TEST_F(BuiltTurn, ArmamentTotalsBeyondACellsRangeStayAtItsEnds) {
    // 5,000,000 ships of armament 1000 make 5e9; a damaged file's negative armament the same below.
    const S_STORAGELINK big = build->AddShipType(alpha, u"Big", 1, 1000, 1, 0, 0);
    const S_STORAGELINK odd = build->AddShipType(alpha, u"Odd", 1, -1000, 1, 0, 0);
    const S_STORAGELINK many = build->AddGroup(alpha, 1, big, 5'000'000, home, GS_INORBIT, 1.0f);
    const S_STORAGELINK damaged = build->AddGroup(alpha, 2, odd, 5'000'000, home, GS_INORBIT, 1.0f);
    Done();
    const CTableHeader header = HeaderOf({40022});
    CGameDBView v(*db, CGameDBView::ReadOnly);
    // The cell's integer has 32 bits. Cut down to them, 5e9 would read 705,032,704, a believable
    // but false total, so the ends of the range are expected instead.
    for (const auto& [group, total] : {std::pair{many, INT32_MAX}, std::pair{damaged, INT32_MIN}}) {
        CTableItem row;
        FillGroupRow(v, *v.Newest<RK_GROUP>(group), row, header, 20, true);
        EXPECT_EQ(CellOf(row, header, 40022).m_int, total);
    }
}

TEST_F(BuiltTurn, AnUnidentifiedPlanetsFiguresShowTheyAreUnknown) {
    const S_STORAGELINK unknown = build->AddPlanet(u"", 3, 70, 80);
    Change<RK_PLANET>(unknown, [](S_PLANETSTATE& p) { p.state = 0; });
    Done();
    const CTableHeader header = HeaderOf({COLUMNID::Size, COLUMNID::Population, COLUMNID::Industry, COLUMNID::X});
    CGameDBView v(*db, CGameDBView::ReadOnly);
    // An empty expected text marks the identified planet, whose cells must not be text at all.
    for (const auto& [planet, text] : {std::pair{unknown, std::u16string(u"?")}, std::pair{far, std::u16string()}}) {
        CTableItem row;
        int32_t kind = 0;
        FillPlanetRow(v, *v.Newest<RK_PLANET>(planet), row, header, kind);
        for (int id : {COLUMNID::Size, COLUMNID::Population, COLUMNID::Industry}) {
            const S_TABLECELL& cell = CellOf(row, header, id);
            if (!text.empty()) EXPECT_EQ(std::u16string(cell.m_text), text) << id;
            if (text.empty())
                EXPECT_NE(cell.m_kind, S_TABLECELL::CK_TEXT) << id << ": an identified planet's figures stay numbers";
            // A "?" cell still gives 0 as its number, so code that sorts or sums the column gets a
            // figure. For Far, the size reads 1000 and the other two 0.
            EXPECT_EQ(cell.Number(), planet == far && id == COLUMNID::Size ? 1000.0f : 0.0f) << id;
        }
        EXPECT_FLOAT_EQ(CellOf(row, header, COLUMNID::X).Number(), planet == far ? 50.0f : 70.0f)
            << "the place is known";
    }
}

TEST_F(BuiltTurn, FleetRowsAndReadersFollowTheFleetsStateAndSpeeds) {
    const S_STORAGELINK type = build->AddShipType(alpha, u"Scout", 10, 0, 0, 0, 0);
    const S_STORAGELINK fleet = build->AddFleet(alpha, u"Wing");
    const S_STORAGELINK group = build->AddGroup(alpha, 1, type, 1, far, GS_INSPACE);
    // The group's own speed of 20 would bring it in at turn 21. It differs from the fleet's on
    // purpose, to show which of the two the row uses.
    Change<RK_GROUP>(group, [&](S_GROUPTECHSTATE& g) {
        g.origin = home;
        g.fleet = fleet;
        g.range = 10;
        g.speed = 20;
    });
    // Three different speeds, so that a swap between the columns 40029 to 40031 fails the test.
    Change<RK_FLEET>(fleet, [&](S_FLEETRECORD& f) {
        f.origin = home;
        f.destination = far;
        f.state = GS_LAUNCHED;
        f.speedEmpty = 6;
        f.speedCurrent = 4;
        f.speedLoaded = 3;
        f.range = 10;
    });
    Done();
    DROP::S_DROPFLEET read;
    CTurnReader reader(*db);
    ASSERT_TRUE(reader.GetFleetByName(u"Alpha", u"Wing", read));
    EXPECT_EQ(read.planetName, u"Home") << "a launched fleet shows where it left";
    ASSERT_EQ(read.groups.size(), 1u);
    EXPECT_EQ(read.groups.front().fleetName, u"Wing");

    const CTableHeader header = HeaderOf({40029, 40030, 40031, 40032, 40033, 40034});
    CTableItem row;
    int32_t state = -1;
    ASSERT_TRUE(CTurnRows(*db).GetGroupRow(row, group, header, state, 20));
    EXPECT_FLOAT_EQ(CellOf(row, header, 40029).m_float, 6.f);
    EXPECT_FLOAT_EQ(CellOf(row, header, 40030).m_float, 4.f);
    EXPECT_FLOAT_EQ(CellOf(row, header, 40031).m_float, 3.f);
    // 10 / 4 = 2.5 turns, rounded up to 3, gives 20 + 3 = 23.
    EXPECT_EQ(CellOf(row, header, 40032).m_int, 23) << "range 10 at the fleet's speed 4 from turn 20";
    EXPECT_EQ(TextOf(row, header, 40033), u"Wing");

    {
        // Changes the state after Done() through a short-lived writable view, which the block
        // closes before the next read.
        CGameDBView v(*db, CGameDBView::AllAccess);
        v.RecordAt<RK_FLEET>(fleet)->state = GS_INBATTLE;
    }
    const CTableHeader fleets = HeaderOf({40034, 40032});
    CTableItem fleetRow;
    ASSERT_TRUE(CTurnRows(*db).GetFleetRow(fleetRow, fleets, 20, fleet));
    EXPECT_EQ(CellOf(fleetRow, fleets, 40034).m_kind, S_TABLECELL::CK_INT) << "no state text was written";
    EXPECT_TRUE(IsEmptyText(fleetRow, fleets, 40032));
    // The same reader as before the change now gives Far, so it takes the fleet's state from the
    // database on each call.
    ASSERT_TRUE(reader.GetFleetByName(u"Alpha", u"Wing", read));
    EXPECT_EQ(read.planetName, u"Far") << "otherwise where it is bound";
}

TEST_F(BuiltTurn, ReachCountsTheRemainingFlightAndNeverAGoneGroup) {
    // Speed 20 (drive 10, mass 10, technology 1); 64 still to fly is 3.2 turns, so n = 4.
    const S_STORAGELINK type = build->AddShipType(alpha, u"Scout", 10, 0, 0, 0, 0);
    const S_STORAGELINK target = build->AddPlanet(u"Target", 3, 50, 50);  // 40 from Far
    const S_STORAGELINK flying = build->AddGroup(alpha, 1, type, 1, far, GS_INSPACE);
    Change<RK_GROUP>(flying, [&](S_GROUPTECHSTATE& g) { g.range = 64; });
    const S_STORAGELINK gone = build->AddGroup(alpha, 2, type, 1, home, GS_GONE);
    // No drive but a mass from its shields, which makes its speed 0.
    const S_STORAGELINK stuck = build->AddGroup(alpha, 3, build->AddShipType(alpha, u"Hulk", 0, 0, 0, 1, 0), 1, home);
    Done();
    CTurnReader reader(*db);
    // m = 1600 / 400 + 16 = 20.
    EXPECT_FALSE(reader.IsGroupWithinReach(flying, {target}, 4, S_ZONESET()));
    // 20 lies between 4 x 4 = 16 and 5 x 5 = 25, so 4 turns miss and 5 reach. Adding the 4 turns
    // to Far and the 2 from there to the target would give 6 instead.
    EXPECT_TRUE(reader.IsGroupWithinReach(flying, {target}, 5, S_ZONESET()));
    // The planet the group is bound for counts as reached in 0 turns, although 64 is still to fly.
    EXPECT_TRUE(reader.IsGroupWithinReach(flying, {far}, 0, S_ZONESET())) << "bound there already";
    EXPECT_FALSE(reader.IsGroupWithinReach(gone, {home}, 9, S_ZONESET()));
    EXPECT_FALSE(reader.IsGroupWithinReach(stuck, {far}, 99, S_ZONESET())) << "speed 0";
    // Speed 0 rules out other planets, not the one the group stands at.
    EXPECT_TRUE(reader.IsGroupWithinReach(stuck, {home}, 0, S_ZONESET()));
}

TEST_F(BuiltTurn, AMovingPlanetStepsTowardsItsTargetOnTheWrappedMap) {
    // Drive 2 x 10 x L 50 / size 100 x (1 - 0.04) = 9.6 a turn; the target lies 7 away across the edge.
    const S_STORAGELINK mover = build->AddPlanet(u"Drifter", 4, 195, 10, alpha, 100, 10, 10);
    const S_STORAGELINK science = build->AddScience(alpha, u"MoveEast", 2, 10, 0, 0);
    Change<RK_PLANET>(mover, [&](S_PLANETSTATE& p) {
        p.production = 2;
        p.productionTarget = science;
        p.freeProduction = 50;
    });
    Done();
    // Options belong to the registry, not to the turn's database, so one reader sees each change
    // below without being built again.
    game.Registry().SetOptions(GO_PLANETSMOVEMENT);
    DROP::S_DROPPLANET planet;
    CTurnReader reader(*db);
    ASSERT_TRUE(reader.GetPlanet(mover, planet));
    EXPECT_EQ(planet.production, u"MoveEast");
    EXPECT_EQ(planet.moving, 1);
    EXPECT_EQ(planet.arrival, 1);
    // From 195 the short way to 2 is 7 eastwards, less than the 9.6 of one turn, so the planet
    // stops at the target and not at 204.6. The remainder accepts the result as either 2 or 202.
    EXPECT_NEAR(std::fmod(planet.nextX, 200.f), 2.f, 1e-3);
    EXPECT_NEAR(planet.nextY, 10.f, 1e-3);

    // With this option added the planet still counts as moving, but its next position stays at the
    // origin, 195.
    game.Registry().SetOptions(GO_PLANETSMOVEMENT | GO_ORIGINPOSITIONS);
    ASSERT_TRUE(reader.GetPlanet(mover, planet));
    EXPECT_EQ(planet.moving, 1);
    EXPECT_FLOAT_EQ(planet.nextX, 195.f);

    game.Registry().SetOptions(0);
    ASSERT_TRUE(reader.GetPlanet(mover, planet));
    EXPECT_EQ(planet.moving, 0);
    const CTableHeader header = HeaderOf({40051});
    CTableItem row;
    int32_t kind;
    ASSERT_TRUE(CTurnRows(*db).GetPlanetRow(mover, row, header, kind));
    EXPECT_EQ(TextOf(row, header, 40051), u"MoveEast_Research") << "the table keeps the suffix";
    EXPECT_EQ(kind, 2);
}

TEST_F(BuiltTurn, PlanetFromAnOlderTurnShowsThatTurnAndAListCutShortKeepsItsSize) {
    Change<RK_PLANET>(far, [&](S_PLANETSTATE& p) {
        p.dataOrigin = 1;
        p.olderTurn = 17;
    });
    // A planet list that claims 5 planets but holds 3 items.
    const S_STORAGELINK items = view->NewPage(RK_FIELDITEM, kKeyReport);
    S_STORAGELINK firstItem;
    for (int i = 0; i < 3; ++i) {
        S_FIELDITEMRECORD item;
        item.planet = i == 1 ? far : home;
        const S_STORAGELINK at = view->AppendPlain(RK_FIELDITEM, items, &item);
        // The list record stores just the link of its first item, so the three items are appended
        // one after another on the same page. The second is Far, which is why points[1].x is 50
        // below.
        if (i == 0) firstItem = at;
    }
    S_FIELDRECORD list;
    list.flag = 1;
    // Two more than were appended. The reader must stop at the stored items and still return 5
    // points.
    list.items = 5;
    list.firstItem = firstItem;
    view->AppendPlain(RK_FIELD, view->FirstPage(RK_FIELD, kKeyReport), &list);
    Done();
    CTurnReader reader(*db);
    S_STORAGEITERATOR it = reader.GetFirstPlanet();
    const CTableHeader header = HeaderOf({40011, 40222});
    // Keyed by planet number, so the checks don't depend on the order in which the iterator visits
    // the planets.
    std::map<int, std::pair<int32_t, CTableItem>> rows;
    // A fresh row for each planet keeps cells of the previous one from showing through. Planet 1
    // is expected to have none of planet 2's older turn.
    for (CTableItem row;; row = CTableItem()) {
        int32_t kind, marker;
        if (!CTurnRows(*db).GetNextPlanetRow(it, row, header, kind, marker)) break;
        rows[CellOf(row, header, 40011).m_int] = {marker, row};
    }
    EXPECT_EQ(rows[2].first, 1);
    EXPECT_EQ(CellOf(rows[2].second, header, 40222).m_int, 17);
    EXPECT_TRUE(IsEmptyText(rows[1].second, header, 40222));

    it = reader.GetFirstPlanetList();
    // Starts with a stale point: a reader that appended would return 6 points instead of 5.
    std::vector<S_MAPPOINT> points{{-1, -1}};
    uint8_t flag = 0;
    ASSERT_TRUE(reader.GetNextPlanetList(it, points, flag));
    EXPECT_EQ(flag, 1);
    ASSERT_EQ(points.size(), 5u);
    EXPECT_FLOAT_EQ(points[1].x, 50.f);
    EXPECT_FLOAT_EQ(points[4].x, 0.f) << "points past the items keep their resized value";
}

// In the second case L / 5 = 10 exceeds the 5 of materials. Those 5 use up 25 of L, and each
// further unit costs 5 to build plus 1 / 0.5 = 2 to mine, so the other 25 give 25 / 7. With a
// resource figure of 0 the result stops at the materials, without a division by zero.
TEST(PlanetRowFigures, ShipMassProduciblePerTurn) {
    struct Case {
        float l, m, r, expected;
    } cases[] = {
        {50, 20, 1, 10},              // a fifth of L is below the materials
        {50, 5, 0.5f, 5 + 25 / 7.f},  // materials run out: the rest is mined
        {50, 5, 0, 5},                // nothing to mine
        {0, 0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ProducibleShipMass(c.l, c.m, c.r), c.expected, 1e-4) << c.l << " " << c.m << " " << c.r;
}

TEST(RowTexts, StatesCargoAndArrival) {
    EXPECT_EQ(GroupStateText(GS_FROMBATTLE), u"FromBattle");
    EXPECT_EQ(GroupStateText(GS_GONE), u"");
    EXPECT_EQ(CargoKindText(2), u"COL");
    EXPECT_EQ(CargoKindText(3), u"-");
    // A part of a turn counts as a whole one: 10 / 4 = 2.5 becomes 3. A plain "add one" would pass
    // here but fail the exact division on the next line.
    EXPECT_EQ(ArrivalTurn(20, 10, 4), 23);
    EXPECT_EQ(ArrivalTurn(20, 8, 4), 22) << "exactly two turns of flight, not three";
}

TEST(RowTexts, ArrivalBeyondAnyTurnStaysAtTheLargest) {
    struct S_CASE {
        float range, speed;
        int32_t turn;
    };
    // Converting a float outside the integer's range is undefined, so the limit has to be applied
    // before the conversion. 3e38 / 1e-6 is beyond a float, and 1e9 / 0.01 = 1e11 is a finite
    // float but too large for the result. float(INT32_MAX) rounds up to 2147483648 even before the
    // 20 is added. The last case shows that ordinary values pass unchanged.
    const S_CASE cases[] = {
        {3e38f, 1e-6f, INT32_MAX},           {1e9f, 0.01f, INT32_MAX}, {3e38f, 1e-38f, INT32_MAX},
        {float(INT32_MAX), 1.0f, INT32_MAX}, {5.0f, 1.0f, 25},
    };
    for (const S_CASE& c : cases) EXPECT_EQ(ArrivalTurn(20, c.range, c.speed), c.turn) << c.range << " / " << c.speed;
}

// More texts than the cache has places, read in two orders: each read gives
// the stored text whether it is kept, replaced or read again; another view of
// the same file and reads after the cache ended go to the file.
TEST_F(BuiltTurn, TheTextCacheGivesTheStoredTextOfEveryLink) {
    std::vector<std::pair<S_STORAGELINK, std::u16string>> texts;
    for (int i = 0; i < 5000; ++i) {
        std::u16string text = u"Planet number " + QString::number(i).toStdU16String();
        // Every seventh text spans several chunks, so both short and chained texts pass through
        // the cache.
        if (i % 7 == 0) text += u" with a name longer than one chunk of the file";
        texts.emplace_back(view->WriteString(text, kKeyReport), text);
    }
    Done();
    CGameDBView read(*db, CGameDBView::ReadOnly), other(*db, CGameDBView::ReadOnly);
    ASSERT_TRUE(read.IsValid());
    {
        // Read() is static and gets just the view and the link, so the cache takes effect by
        // existing in this block. It is built on read, which is declared outside and outlives it.
        READERS::CTextCache cache(read);
        for (int pass = 0; pass < 2; ++pass)
            for (size_t k = 0; k < texts.size(); ++k) {
                // 7919 shares no factor with 5000, so the first pass visits each index once in
                // scattered order: 0, 2919, 838 and so on. The second runs from 4999 down to 0.
                const auto& [link, text] = texts[pass ? texts.size() - 1 - k : (k * 7919) % texts.size()];
                ASSERT_EQ(READERS::CTextCache::Read(read, link), text) << pass << " " << k;
            }
        EXPECT_EQ(READERS::CTextCache::Read(other, texts[3].first), texts[3].second);
        // A null link gives an empty text.
        EXPECT_EQ(READERS::CTextCache::Read(read, S_STORAGELINK()), u"");
        EXPECT_EQ(READERS::CTextCache::RaceName(read, alpha), u"Alpha");
    }
    EXPECT_EQ(READERS::CTextCache::Read(read, texts[10].first), texts[10].second);
}

}  // namespace
