// Rows of every report table filled from the sample report, against values
// worked out by hand from the report's lines.
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "client/turndata/readers/TurnReader.h"
#include "client/turndata/readers/TurnRows.h"
#include "client/turndata/readers/tests/ReaderFixture.h"

namespace {

// Fills table rows through CTurnRows from an imported sample report and compares cells with known
// figures. A test builds a header from column ids, takes an iterator from a CTurnReader and hands
// both to the matching row method until it returns false. Cells are then read back through the
// header that filled them, so the two must stay the same object or list. Rows are looked up by
// name, by number or by their order in the walk. The last test repeats two walks with a CBatch
// alive and expects identical output.
class ReportRows : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so no test sees changes another made to the
    // database. A fatal failure here keeps the test body from running, which is why the bodies
    // dereference db without checking it.
    void SetUp() override {
        db = game.Import();
        ASSERT_TRUE(db);
    }
    // Every row of a walk, keyed by the text of one column.
    std::map<std::u16string, CTableItem> Rows(const CTableHeader& header, int keyId,
                                              const std::function<bool(CTableItem&)>& next) {
        // The first row with a given key wins, because emplace does not replace an existing entry.
        // Two rows with the same key text therefore shrink the map, and the size checks in the
        // callers reveal it.
        std::map<std::u16string, CTableItem> rows;
        // The guard ends a walk whose iterator never reaches its end, so a broken iterator fails a
        // size check instead of hanging the run. It also caps a walk at 100 rows, which a larger
        // sample report would have to respect.
        for (int guard = 0; guard < 100; ++guard) {
            // A new row for each step keeps cells that the callback leaves unfilled from showing
            // values of the row before.
            CTableItem row;
            if (!next(row)) break;
            const std::u16string key = TextOf(row, header, keyId);
            rows.emplace(key, row);
        }
        return rows;
    }
    // Members are destroyed in reverse order, so the handle in db is released before the game that
    // imported it. Keep this order when adding members.
    CReaderGame game;
    AUTO::CSmartPtr<CGameDB> db;
};

TEST_F(ReportRows, RaceRowsShowFiguresRelationVoteShareQuitTurnAndTeam) {
    const CTableHeader header = HeaderOf({40012, 40014, 40015, 40016, 40017, 40048, 40049, 40061, 40034, 40062, 40052,
                                          40065, 40064, 40066, 40013, 40384, 40067});
    CTurnReader reader(*db);
    CTurnRows rows(*db);
    S_STORAGEITERATOR it = reader.GetFirstRace();
    // The relation comes back through an out parameter and not in the row, so the lambda files it
    // here under the race's name. It does so only after a successful call, since the last call of
    // a walk fills no row.
    std::map<std::u16string, int32_t> relations;
    auto all = Rows(header, 40012, [&](CTableItem& row) {
        int32_t relation = -1;
        const bool ok = rows.GetNextRaceRow(it, row, header, relation, 12);
        if (ok) relations[TextOf(row, header, 40012)] = relation;
        return ok;
    });
    ASSERT_EQ(all.size(), 4u);
    ASSERT_FALSE(db->GetOptions() & GO_HASHNUMBERSARENAMES);

    // at() throws when the race is missing, which fails the test at once, whereas operator[] would
    // add an empty row and blur the cause.
    const CTableItem& z = all.at(u"Zorgons");
    EXPECT_FLOAT_EQ(CellOf(z, header, 40014).m_float, 3.5f);
    EXPECT_FLOAT_EQ(CellOf(z, header, 40017).m_float, 1.2f);
    EXPECT_FLOAT_EQ(CellOf(z, header, 40048).m_float, 2500.5f);
    EXPECT_EQ(CellOf(z, header, 40061).m_int, 6);
    // The report's own race shows a dash as relation text, while the separate relation number is
    // 2. The two outputs are checked apart because a caller may use either.
    EXPECT_EQ(TextOf(z, header, 40034), u"-");
    EXPECT_EQ(relations[u"Zorgons"], 2);
    // The share is a percentage and not a fraction: 12 / 45 x 100 = 26.67. The tolerance covers
    // the rounding of the cell's float.
    EXPECT_NEAR(CellOf(z, header, 40052).m_float, 12.0 / 45 * 100, 1e-3);
    // P = 2100.25 x 0.75 + 2500.5 x 0.25 = 2200.3125; S = 3.5 + 2.1 + 1.8; score = P x 0.25 x S.
    EXPECT_NEAR(CellOf(z, header, 40064).m_float, 2200.3125 * 0.25 * 7.4, 0.05);
    EXPECT_TRUE(IsEmptyText(z, header, 40066)) << "no quit announced";
    EXPECT_EQ(TextOf(z, header, 40067), u"Alpha");

    const CTableItem& k = all.at(u"Krell");
    EXPECT_EQ(TextOf(k, header, 40034), u"War") << "the terms table says war";
    EXPECT_EQ(CellOf(k, header, 40066).m_int, 15) << "quits after 3 counted from turn 12";
    EXPECT_EQ(TextOf(k, header, 40067), u"Beta");
    EXPECT_EQ(TextOf(all.at(u"Вэйны"), header, 40034), u"Peace");

    // A race that is out of the game still gets a row and counts among the four. Its figures are
    // the edge case of zero production, where one column must stay without text and the score must
    // read as 0.
    const CTableItem& dead = all.at(u"Mordax_RIP");
    EXPECT_TRUE(IsEmptyText(dead, header, 40065)) << "no production, no strength estimate";
    EXPECT_FLOAT_EQ(CellOf(dead, header, 40064).m_float, 0.0f);
}

TEST_F(ReportRows, PlanetRowsShowOwnerProductionAndDerivedFigures) {
    const CTableHeader header =
        HeaderOf({40010, 40011, 40045, 40046, 40012, 40047, 40048, 40049, 40050, 40051, 40052, 40053,
                  40054, 40055, 40056, 40025, 40057, 40058, 40059, 40222, 40155, 40154, 40284});
    CTurnReader reader(*db);
    CTurnRows rows(*db);
    S_STORAGEITERATOR it = reader.GetFirstPlanet();
    // Both maps use the planet number as key, because other cells, such as the owner, can be
    // empty. Twelve entries after the loop also prove that the numbers are distinct.
    std::map<int32_t, int32_t> kinds;
    std::map<int32_t, CTableItem> byNumber;
    // The row is reset between steps, and the emptiness checks depend on it: planet 9 has no owner
    // text, and with a reused row it could show the owner of the planet before it.
    for (CTableItem row;; row = CTableItem()) {
        int32_t kind = -1, marker = -1;
        if (!rows.GetNextPlanetRow(it, row, header, kind, marker)) break;
        const int32_t number = CellOf(row, header, 40011).m_int;
        kinds[number] = kind;
        byNumber[number] = row;
        EXPECT_EQ(marker, 0);
        EXPECT_TRUE(IsEmptyText(row, header, 40222));
    }
    ASSERT_EQ(byNumber.size(), 12u);

    // operator[] would insert an empty row for a missing number, so the count check above has to
    // come first. The reference stays valid through later lookups, since std::map does not move
    // its elements.
    const CTableItem& home = byNumber[1];
    EXPECT_EQ(TextOf(home, header, 40010), u"Zorgons");
    EXPECT_EQ(TextOf(home, header, 40012), u"Zorgonia");
    EXPECT_EQ(kinds[1], 2);
    // The map position sits in the row item itself, beside the cells, so it is available whichever
    // columns the header asks for.
    EXPECT_FLOAT_EQ(home.x, 10.f);
    EXPECT_FLOAT_EQ(home.y, 10.f);
    EXPECT_EQ(TextOf(home, header, 40051), u"Cruiser");
    EXPECT_FLOAT_EQ(CellOf(home, header, 40154).m_float, 9.0f);
    EXPECT_FLOAT_EQ(CellOf(home, header, 40284).m_float, 1000.0f);  // L 100 x R 10
    // L = 100, M = 20, R = 10: t = 20 >= M, so t = 20 + (100 - 100) / (0.1 + 5) = 20.
    EXPECT_FLOAT_EQ(CellOf(home, header, 40155).m_float, 20.0f);
    // L = 30, M = 0, R = 5: t = 0 + 30 / (0.2 + 5).
    EXPECT_NEAR(CellOf(byNumber[2], header, 40155).m_float, 30 / 5.2, 1e-4);
    // The production column holds a name whatever is being made: a ship type on planet 1, a
    // science on planet 2, a material on planet 4. Figures that make sense for ships alone depend
    // on this distinction.
    EXPECT_EQ(TextOf(byNumber[2], header, 40051), u"Drive_Research");
    EXPECT_TRUE(IsEmptyText(byNumber[2], header, 40052)) << "progress only for ships";
    EXPECT_EQ(TextOf(byNumber[4], header, 40051), u"Capital");

    EXPECT_EQ(kinds[7], 3) << "at war with Krell";
    EXPECT_EQ(TextOf(byNumber[7], header, 40010), u"Krell");
    EXPECT_EQ(kinds[9], 1);
    EXPECT_TRUE(IsEmptyText(byNumber[9], header, 40010));
    EXPECT_TRUE(IsEmptyText(byNumber[9], header, 40051));
    // The kinds seen here are 2 for the own planet, 3 for one of a race at war, 1 for planet 9
    // without an owner and 0 for the unidentified planet 11. Planets 9 and 11 both lack an owner,
    // so the kind is what tells them apart.
    EXPECT_EQ(kinds[11], 0);
}

TEST_F(ReportRows, GroupRowsShowFiguresFleetArrivalAndState) {
    const CTableHeader header = HeaderOf({40021, 40070, 40002, 40069, 40010, 40011, 40007, 40012, 40013, 40014, 40015,
                                          40016, 40017, 40018, 40019, 40020, 40022, 40023, 40024, 40036, 40025, 40026,
                                          40027, 40028, 40029, 40030, 40031, 40032, 40033, 40034, 40035});
    CTurnReader reader(*db);
    CTurnRows rows(*db);
    DROP::S_DROPRACE own;
    // "your" stands for the race the report belongs to, and the lookup returns the record with the
    // real name. The group walk below starts from that record, so it covers the own groups and not
    // those of rivals.
    ASSERT_TRUE(reader.GetRaceByName(u"your", own));
    EXPECT_EQ(own.raceName, u"Zorgons");
    S_STORAGEITERATOR it = reader.GetFirstGroupOfRace(own);
    std::map<int32_t, CTableItem> byNumber;
    std::map<int32_t, int32_t> states;
    std::map<int32_t, S_STORAGELINK> origins;
    for (CTableItem row;; row = CTableItem()) {
        int32_t state = -1;
        // Both links are declared inside the loop, so a row whose planets are not set cannot
        // inherit the links of the group before it.
        S_STORAGELINK origin, destination;
        // With the flag true, mass, capacity, cargo and weapon count below come out for the whole
        // group of five ships. The 12 is the current turn, from which arrival turns are counted.
        if (!rows.GetNextGroupRow(it, row, header, state, 12, true, &origin, &destination)) break;
        const int32_t number = CellOf(row, header, 40011).m_int;
        byNumber[number] = row;
        states[number] = state;
        origins[number] = origin;
    }
    ASSERT_EQ(byNumber.size(), 7u);

    // Group 1: 5 Cruisers (D 10, A 3, W 2, S 5, C 4) at 3.5 / 2.1 / 1.8 / 1.2 carrying 2 CAP.
    const CTableItem& g = byNumber[1];
    EXPECT_EQ(TextOf(g, header, 40021), u"Krellhome");
    EXPECT_EQ(CellOf(g, header, 40070).m_int, 7);
    EXPECT_EQ(TextOf(g, header, 40002), u"Zorgonia");
    EXPECT_EQ(TextOf(g, header, 40012), u"Cruiser");
    // The parts are D 10, a weapons block of (A + 1) x W / 2 = 4 x 2 / 2 = 4, S 5 and C 4. The
    // later mass and speed checks reuse this sum, so it must stay the mass of one ship without
    // cargo.
    const double empty = 10 + 4 * 2 * 0.5 + 5 + 4;  // 23
    // Cargo weighs less with better cargo technology: 2 / 1.2 = 1.67 per ship. The group comes to
    // 5 x 24.67 = 123.33.
    EXPECT_NEAR(CellOf(g, header, 40013).m_float, 5 * (empty + 2 / 1.2), 1e-3);
    // Capacity grows faster than C through the term C x C / 20. One ship holds (4 + 0.8) x 1.2 =
    // 5.76, and five hold 28.8.
    EXPECT_NEAR(CellOf(g, header, 40018).m_float, 5 * (4 + 0.05 * 16) * 1.2, 1e-3);
    EXPECT_EQ(TextOf(g, header, 40019), u"CAP");
    EXPECT_NEAR(CellOf(g, header, 40020).m_float, 10.0, 1e-4);
    EXPECT_EQ(CellOf(g, header, 40022).m_int, 15);
    EXPECT_NEAR(CellOf(g, header, 40023).m_float, 4.2, 1e-4) << "attack stays per ship";
    // Attack per ship is 2 x 2.1 = 4.2. The group figure multiplies it by 5 ships and 3 weapons,
    // giving 63, and then by 1 + 0.1 x sqrt(4.2) = 1.205, which makes about 75.9.
    EXPECT_NEAR(CellOf(g, header, 40036).m_float, 5 * 4.2 * 3 * (std::sqrt(4.2) * 0.1 + 1), 1e-3);
    // Two speeds are checked, without and with cargo: 700 / 23 = 30.43 here and 700 / 24.67 =
    // 28.38 on the next line. The ship count does not enter, because drive and mass scale
    // together.
    EXPECT_NEAR(CellOf(g, header, 40026).m_float, 20 * 10 * 3.5 / empty, 1e-3);
    EXPECT_NEAR(CellOf(g, header, 40027).m_float, 20 * 10 * 3.5 / (empty + 2 / 1.2), 1e-3);
    EXPECT_EQ(TextOf(g, header, 40033), u"Armada");
    EXPECT_EQ(TextOf(g, header, 40034), u"InSpace");
    EXPECT_EQ(states[1], GS_INSPACE);

    // Not in a fleet: range 5 at speed 70 arrives next turn; "-" for the fleet.
    EXPECT_EQ(CellOf(byNumber[7], header, 40032).m_int, 13);
    EXPECT_EQ(TextOf(byNumber[7], header, 40033), u"-");
    EXPECT_TRUE(IsEmptyText(byNumber[3], header, 40032)) << "in orbit";
    EXPECT_EQ(TextOf(byNumber[3], header, 40034), u"InOrbit");
    EXPECT_EQ(TextOf(byNumber[4], header, 40034), u"Launched");
    EXPECT_EQ(TextOf(byNumber[5], header, 40034), u"Transferred");
    EXPECT_EQ(TextOf(byNumber[6], header, 40034), u"Upgrade");
    EXPECT_EQ(TextOf(byNumber[4], header, 40002), u"Кассиопея");
    // A launched group already has a destination while its origin is still filled, so both columns
    // must be set for it and not just for groups in space.
    EXPECT_EQ(TextOf(byNumber[4], header, 40021), u"Edge");
    EXPECT_EQ(origins[4], db->FindPlanet(u"Кассиопея"));
}

TEST_F(ReportRows, ShipTypeScienceAndFleetRows) {
    CTurnReader reader(*db);
    CTurnRows rows(*db);
    const CTableHeader types = HeaderOf({40010, 40012, 40136, 40022, 40137, 40138, 40038, 40013, 40139, 40140});
    // One iterator variable serves all three walks, and the lambdas capture it by reference so
    // that each call moves it on. It has to be reassigned before the next walk starts, since a
    // finished iterator yields no rows.
    S_STORAGEITERATOR it = reader.GetFirstShipTypeOfRace(u"Zorgons");
    auto all = Rows(types, 40012, [&](CTableItem& row) { return rows.GetNextShipTypeRow(it, row, types); });
    ASSERT_EQ(all.size(), 3u);
    const CTableItem& cruiser = all.at(u"Cruiser");
    EXPECT_EQ(TextOf(cruiser, types, 40010), u"Zorgons");
    EXPECT_EQ(CellOf(cruiser, types, 40022).m_int, 3);
    EXPECT_FLOAT_EQ(CellOf(cruiser, types, 40013).m_float, 23.0f);
    EXPECT_EQ(CellOf(cruiser, types, 40139).m_int, 6) << "groups 1 (5 ships) and 4 (1 ship)";
    EXPECT_EQ(CellOf(cruiser, types, 40140).m_int, 1) << "Zorgonia builds it";
    // Besides its cells, the row carries the link of the record it was filled from, which lets a
    // caller get from a table line back to the ship type.
    EXPECT_EQ(static_cast<const S_STORAGELINK&>(cruiser), db->FindShipType(u"Zorgons", u"Cruiser"));

    const CTableHeader sciences = HeaderOf({40010, 40012, 40014, 40015, 40016, 40017});
    it = reader.GetFirstScienceOfRace(u"your");
    auto sci = Rows(sciences, 40012, [&](CTableItem& row) { return rows.GetNextScienceRow(it, row, sciences); });
    ASSERT_EQ(sci.size(), 2u);
    // Science columns hold shares of 1, not technology levels, although they use the same column
    // ids as the race rows. An even split over four fields gives 0.25.
    EXPECT_FLOAT_EQ(CellOf(sci.at(u"Drive"), sciences, 40014).m_float, 0.4f);
    EXPECT_FLOAT_EQ(CellOf(sci.at(u"Balanced"), sciences, 40017).m_float, 0.25f);

    const CTableHeader fleets =
        HeaderOf({40021, 40070, 40002, 40069, 40010, 40012, 40013, 40029, 40030, 40031, 40025, 40032, 40036, 40034});
    it = reader.GetFirstFleetOfRace(u"Zorgons");
    std::map<std::u16string, int32_t> states;
    auto fl = Rows(fleets, 40012, [&](CTableItem& row) {
        int32_t state = -1;
        const bool ok = rows.GetNextFleetRow(it, row, fleets, state, 12);
        if (ok) states[TextOf(row, fleets, 40012)] = state;
        return ok;
    });
    ASSERT_EQ(fl.size(), 2u);
    const CTableItem& armada = fl.at(u"Armada");
    EXPECT_EQ(TextOf(armada, fleets, 40021), u"Krellhome");
    EXPECT_EQ(TextOf(armada, fleets, 40002), u"Zorgonia");
    EXPECT_FLOAT_EQ(CellOf(armada, fleets, 40025).m_float, 40.5f);
    EXPECT_EQ(TextOf(armada, fleets, 40034), u"InSpace");
    EXPECT_EQ(states[u"Armada"], GS_INSPACE);
    const float speed = CellOf(armada, fleets, 40030).m_float;
    // The next check divides by this speed, so a zero must stop the test here.
    ASSERT_GT(speed, 0);
    // The arrival turn is the current one plus the number of started moves. Taking 0.005 off the
    // distance keeps an exact multiple from costing an extra turn: at speed 20.25, 40.495 / 20.25
    // truncates to 1 and adds 2 turns, where 40.5 / 20.25 = 2 would add 3.
    EXPECT_EQ(CellOf(armada, fleets, 40032).m_int, 12 + int((40.5 - 0.005) / speed) + 1);
    EXPECT_EQ(TextOf(fl.at(u"HomeGuard"), fleets, 40034), u"InOrbit");
    EXPECT_TRUE(IsEmptyText(fl.at(u"HomeGuard"), fleets, 40032));
}

TEST_F(ReportRows, BattleAndGroupInBattleRows) {
    CTurnReader reader(*db);
    CTurnRows rows(*db);
    const CTableHeader battles = HeaderOf({40010, 40011, 40012, 40178, 40047, 40179, 40180, 40181, 40182});
    S_STORAGEITERATOR it = reader.GetFirstBattle();
    std::vector<CTableItem> all;
    for (CTableItem row; rows.GetNextBattleRow(it, row, battles); row = CTableItem()) all.push_back(row);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(TextOf(all[0], battles, 40010), u"Krell") << "Krellhome is inhabited";
    EXPECT_EQ(CellOf(all[0], battles, 40011).m_int, 7);
    EXPECT_EQ(TextOf(all[0], battles, 40012), u"Krellhome");
    EXPECT_EQ(CellOf(all[0], battles, 40178).m_int, 1);
    EXPECT_EQ(CellOf(all[0], battles, 40047).m_int, 9);
    EXPECT_TRUE(IsEmptyText(all[1], battles, 40010)) << "an unidentified planet has no owner";
    EXPECT_EQ(CellOf(all[1], battles, 40011).m_int, 11);
    // The test does not fix which side lands in which mass column, so it compares the larger of
    // the two. Five Cruisers of 23 make 115.
    const float massA = CellOf(all[0], battles, 40179).m_float, massB = CellOf(all[0], battles, 40180).m_float;
    // Side masses: 5 Cruisers (23 each) against the Krell Fighters (D 2, A 1, W 1, S 1: mass 4).
    EXPECT_FLOAT_EQ(std::max(massA, massB), 115.0f);

    const CTableHeader groups = HeaderOf({40010, 40007, 40185, 40012, 40013, 40021, 40070, 40022, 40034, 40027});
    // The battle row doubles as the link to its battle record, and the walk over the groups starts
    // from that link.
    S_STORAGELINK first = static_cast<const S_STORAGELINK&>(all[0]);
    it = reader.GetFirstGroupInBattle(first);
    std::vector<CTableItem> members;
    for (CTableItem row; rows.GetNextGroupInBattleRow(it, row, groups, true); row = CTableItem())
        members.push_back(row);
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(TextOf(members[0], groups, 40010), u"Zorgons");
    EXPECT_EQ(CellOf(members[0], groups, 40007).m_int, 5);
    EXPECT_EQ(CellOf(members[0], groups, 40185).m_int, 4);
    // Weapons and mass count the 5 ships in column 40007, not the 4 in column 40185: 5 x 3 = 15
    // here and 5 x 23 = 115 below. Mass leaves cargo out.
    EXPECT_EQ(CellOf(members[0], groups, 40022).m_int, 15);
    EXPECT_FLOAT_EQ(CellOf(members[0], groups, 40013).m_float, 5 * 23.0f);
    EXPECT_EQ(TextOf(members[0], groups, 40021), u"Krellhome");
    EXPECT_EQ(TextOf(members[0], groups, 40034), u"InBattle");
    EXPECT_EQ(TextOf(members[2], groups, 40034), u"OutOfBattle");
    EXPECT_EQ(static_cast<const S_STORAGELINK&>(members[0]), db->FindShipType(u"Zorgons", u"Cruiser"))
        << "the row's link is the ship type";
}

TEST_F(ReportRows, RouteRowsOnePerSetRoute) {
    CTurnReader reader(*db);
    CTurnRows rows(*db);
    const CTableHeader header = HeaderOf({40142, 40002, 40069, 40021, 40070, 40025});
    S_STORAGEITERATOR it = reader.GetFirstRoute();
    ASSERT_NE(it.page, -1);
    std::vector<CTableItem> all;
    for (CTableItem row; rows.GetNextRouteRow(row, it, header); row = CTableItem()) all.push_back(row);
    // Page -1 marks a finished iterator. The test checks it at both ends: a report with routes
    // must not start there, and the failed call that ends the loop must leave it there.
    EXPECT_EQ(it.page, -1);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(TextOf(all[0], header, 40142), u"CAP");
    EXPECT_EQ(TextOf(all[0], header, 40002), u"Zorgonia");
    EXPECT_EQ(CellOf(all[0], header, 40070).m_int, 2);
    EXPECT_FLOAT_EQ(CellOf(all[0], header, 40025).m_float, 20.0f);
    EXPECT_EQ(TextOf(all[1], header, 40142), u"COL");
    EXPECT_EQ(TextOf(all[1], header, 40021), u"Forge");
    // Distance is the straight line between the planets, here 40 along both axes: sqrt(3200) =
    // 56.57.
    EXPECT_NEAR(CellOf(all[1], header, 40025).m_float, std::sqrt(40.0 * 40 * 2), 1e-3);
    EXPECT_EQ(TextOf(all[2], header, 40142), u"EMP");
    EXPECT_EQ(CellOf(all[2], header, 40069).m_int, 2);
    EXPECT_EQ(TextOf(all[2], header, 40021), u"Zorgonia");
    // The appendix repeats the cargo name outside the cells, so it can be read without knowing the
    // header. Two routes may join the same planets in opposite directions, as the first and third
    // do.
    EXPECT_EQ(all[2].m_appendix, u"EMP");
}

TEST_F(ReportRows, TeamDamageIncomingAndBombingRows) {
    CTurnReader reader(*db);
    CTurnRows rows(*db);
    const CTableHeader teams = HeaderOf({40012, 40007, 40014, 40015, 40016, 40017, 40048, 40049, 40061, 40062});
    S_STORAGEITERATOR it = reader.GetFirstTeam();
    CTableItem team;
    ASSERT_TRUE(rows.GetNextTeamRow(it, team, teams));
    EXPECT_EQ(TextOf(team, teams, 40012), u"Alpha");
    EXPECT_EQ(CellOf(team, teams, 40007).m_int, 2);
    EXPECT_FLOAT_EQ(CellOf(team, teams, 40016).m_float, 1.5f);
    EXPECT_EQ(CellOf(team, teams, 40061).m_int, 6);

    const CTableHeader damages = HeaderOf({40469, 40025, 40052, 40134, 40135, 40047, 40468, 40034});
    it = reader.GetFirstDamage();
    std::vector<CTableItem> d;
    for (CTableItem row; rows.GetNextDamageRow(it, row, damages); row = CTableItem()) d.push_back(row);
    ASSERT_EQ(d.size(), 1u) << "the second damage names a race the report does not list";
    EXPECT_EQ(TextOf(d[0], damages, 40469), u"Krell");
    EXPECT_FLOAT_EQ(CellOf(d[0], damages, 40052).m_float, 50.0f);
    EXPECT_EQ(TextOf(d[0], damages, 40134), u"Outpost");
    EXPECT_EQ(CellOf(d[0], damages, 40135).m_int, 8);
    EXPECT_FLOAT_EQ(CellOf(d[0], damages, 40468).m_float, 12.0f);
    EXPECT_EQ(TextOf(d[0], damages, 40034), u"damaged");

    const CTableHeader incomings = HeaderOf({40002, 40069, 40021, 40070, 40025, 40027, 40013});
    it = reader.GetFirstIncoming();
    std::vector<CTableItem> in;
    std::vector<S_STORAGELINK> origins;
    for (CTableItem row;; row = CTableItem()) {
        // The links start at a deliberately wrong (5, 5). An unknown origin must be overwritten
        // with an empty link, and a default value could hide a call that never wrote to it.
        S_STORAGELINK origin(5, 5), destination(5, 5);
        if (!rows.GetNextIncomingRow(it, row, incomings, &origin, &destination)) break;
        in.push_back(row);
        origins.push_back(origin);
    }
    ASSERT_EQ(in.size(), 2u);
    EXPECT_EQ(TextOf(in[0], incomings, 40002), u"Krellhome");
    EXPECT_EQ(TextOf(in[0], incomings, 40021), u"Zorgonia");
    EXPECT_FLOAT_EQ(CellOf(in[0], incomings, 40013).m_float, 45.0f);
    EXPECT_EQ(TextOf(in[1], incomings, 40021), u"Zorgonia");
    EXPECT_TRUE(origins[1].IsNone()) << "an unknown origin gives page -1";
    EXPECT_EQ(TextOf(in[1], incomings, 40002), u"") << "and leaves its cells untouched";

    const CTableHeader bombings =
        HeaderOf({40132, 40133, 40134, 40135, 40048, 40049, 40051, 40053, 40054, 40055, 40023, 40034});
    it = reader.GetFirstBombing();
    std::vector<CTableItem> b;
    for (CTableItem row; rows.GetNextBombingRow(it, row, bombings); row = CTableItem()) b.push_back(row);
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(TextOf(b[0], bombings, 40132), u"Zorgons");
    EXPECT_EQ(TextOf(b[0], bombings, 40133), u"Krell");
    EXPECT_EQ(TextOf(b[0], bombings, 40051), u"Capital");
    EXPECT_FLOAT_EQ(CellOf(b[0], bombings, 40023).m_float, 12.5f);
    EXPECT_EQ(TextOf(b[0], bombings, 40034), u"Damaged");
    EXPECT_EQ(TextOf(b[1], bombings, 40034), u"Wiped");
}

TEST_F(ReportRows, RaceComparisonAgainstAnEarlierTurn) {
    // The base turn: the same report with other figures for two races.
    std::string older = ReadSampleReport();
    // A failed assertion leaves just the lambda, so the test goes on with the text unchanged. The
    // recorded failure still names the string that was not found.
    auto replace = [&](const std::string& from, const std::string& to) {
        const size_t at = older.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        older.replace(at, from.size(), to);
    };
    // The new text has the same length as the old, so the columns of the report line stay aligned
    // for the import.
    replace("Zorgons      3.50  2.10", "Zorgons      3.00  2.10");
    replace("Turn 12", "Turn 11");
    AUTO::CSmartPtr<CGameDB> base = game.Import(u"Zorgons", 11, older);
    ASSERT_TRUE(base);
    const CTableHeader header = HeaderOf({40012, 40014, 40015, 40061, 40034, 40052, 40064, 40066, 40013, 40067});
    CTurnRows rows(*db);
    S_STORAGEITERATOR it = CTurnReader(*db).GetFirstRace();
    auto all = Rows(header, 40012, [&](CTableItem& row) {
        int32_t relation;
        return rows.GetNextRaceComparisonRow(*base, it, row, header, relation, 12);
    });
    ASSERT_EQ(all.size(), 4u);
    // Cells hold the current figure minus the base figure: 3.5 - 3.0 = 0.5. Columns without a
    // change stay empty, which is what the next two checks rely on.
    EXPECT_FLOAT_EQ(CellOf(all.at(u"Zorgons"), header, 40014).m_float, 0.5f);
    EXPECT_TRUE(IsEmptyText(all.at(u"Zorgons"), header, 40015)) << "equal weapons";
    EXPECT_TRUE(IsEmptyText(all.at(u"Krell"), header, 40014));
    EXPECT_FLOAT_EQ(CellOf(all.at(u"Krell"), header, 40052).m_float, 0.0f);
    // The quit turn is not a difference. Both reports announce the same quit, and the cell still
    // shows turn 15, counted from turn 12.
    EXPECT_EQ(CellOf(all.at(u"Krell"), header, 40066).m_int, 15);
}

}  // namespace

namespace {

// A row's cells as text, for comparing whole rows.
std::string RowText(const CTableItem& row) {
    // The text takes in the link, the position and every stored field of a cell, even those its
    // kind does not use. A stale number left behind by a shared mapping would therefore show up as
    // a difference.
    std::string out = std::to_string(row.page) + "/" + std::to_string(row.slot) + " " + std::to_string(row.x) + "," +
                      std::to_string(row.y);
    for (const S_TABLECELL& c : row.m_cells)
        out += " |" + std::to_string(c.m_kind) + ":" + std::to_string(c.m_int) + ":" + std::to_string(c.m_float) + ":" +
               U8(c.m_text) + ":" + std::to_string(c.m_time);
    return out + " " + U8(row.m_appendix);
}

}  // namespace

TEST_F(ReportRows, ABatchFillsTheSameRowsAsOneMappingPerRow) {
    const CTableHeader groupHeader = HeaderOf(
        {40021, 40070, 40002, 40069, 40010, 40011, 40007, 40012, 40013, 40014, 40015, 40016, 40017, 40018, 40019, 40020,
         40022, 40023, 40024, 40036, 40025, 40026, 40027, 40028, 40029, 40030, 40031, 40032, 40033, 40034, 40035});
    const CTableHeader planetHeader =
        HeaderOf({40010, 40011, 40045, 40046, 40012, 40047, 40048, 40049, 40050, 40051, 40154, 40155, 40284});
    DROP::S_DROPRACE own;
    ASSERT_TRUE(CTurnReader(*db).GetRaceByName(u"your", own));
    auto fill = [&](bool batched) {
        std::vector<std::string> out;
        CTurnRows rows(*db);
        // The batch is declared after the rows object it is built on, so it is destroyed first. It
        // stays alive until fill returns and thus spans the group walk and the planet walk, which
        // use different headers.
        std::optional<CTurnRows::CBatch> batch;
        if (batched) batch.emplace(rows);
        S_STORAGEITERATOR it = CTurnReader(*db).GetFirstGroupOfRace(own);
        int32_t a = 0, b = 0;
        S_STORAGELINK origin, destination;
        for (CTableItem row; rows.GetNextGroupRow(it, row, groupHeader, a, 12, true, &origin, &destination);
             row = CTableItem())
            out.push_back(RowText(row) + " " + std::to_string(a) + " " + std::to_string(origin.page));
        it = CTurnReader(*db).GetFirstPlanet();
        for (CTableItem row; rows.GetNextPlanetRow(it, row, planetHeader, a, b); row = CTableItem())
            out.push_back(RowText(row) + " " + std::to_string(a) + " " + std::to_string(b));
        return out;
    };
    const std::vector<std::string> perRow = fill(false);
    // The size is checked before the comparison, because two empty lists would be equal as well.
    // The lists are compared in order, so a batch may not change the sequence of rows either.
    EXPECT_EQ(perRow.size(), 7u + 12u);
    EXPECT_EQ(fill(true), perRow);
}
