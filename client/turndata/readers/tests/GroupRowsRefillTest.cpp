// The groups table's rows, cell by cell, as a refill writes them (one batch
// for all rows) and as one row is written alone, over groups that differ in
// what the rows reuse from each other: long and numeric names, groups
// without fleet, destination or ship type, foreign groups of a shared ship
// type, one type at several technologies and loads, every state. Each cell
// is pinned against a recorded dump, for a header of all the group's columns
// and for headers lacking some (their values appended in writing order).
#include <QFile>
#include <QTemporaryFile>
#include <cstring>
#include <sstream>

#include "client/foundation/ObjectLock.h"
#include "client/turndata/DropRecords.h"
#include "client/turndata/readers/ReaderSupport.h"
#include "client/turndata/readers/RowFillers.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/turndata/readers/TurnRows.h"
#include "client/turndata/readers/tests/ReaderFixture.h"
#include "client/turndata/tests/TurnDBBuilder.h"

namespace {

// Every field of a cell, floats by their bits (the date only of a date
// cell: the other kinds hold their numbers in its bytes).
std::string Dump1(const S_TABLECELL& c) {
    std::ostringstream out;
    uint32_t bits;
    std::memcpy(&bits, &c.m_float, sizeof bits);
    const int64_t time = c.m_kind == S_TABLECELL::CK_DATETIME ? c.m_time : 0;
    out << "k" << int(c.m_kind) << " i" << c.m_int << " f" << std::hex << bits << std::dec << " t" << time << " v"
        << int(c.m_textValid) << " c" << c.m_textColor << "/" << c.m_background << "/" << int(c.m_defaultTextColor)
        << int(c.m_defaultBackground) << " '" << U8(c.m_text) << "'";
    return out.str();
}

// Every field of every cell.
std::string Dump(const CTableItem& row) {
    std::string out = "cells " + std::to_string(row.m_cells.size()) + "\n";
    for (size_t i = 0; i < row.m_cells.size(); ++i) out += std::to_string(i) + " " + Dump1(row.m_cells[i]) + "\n";
    return out;
}

class GroupRowsRefill : public ::testing::Test {
protected:
    void SetUp() override {
        db = game.Create(u"Alpha", 20);
        ASSERT_TRUE(db);
        CObjectLock<CGameDB> lock(db.Get());
        CGameDBView view(*db, CGameDBView::AllAccess);
        ASSERT_TRUE(view.IsValid());
        CTurnDBBuilder build(view);
        build.SetHeader(200, 20);
        const S_STORAGELINK alpha = build.AddRace(u"Alpha", 2, 2.0f);
        const S_STORAGELINK beta = build.AddRace(u"Beta Confederation of Worlds", 0, 1.5f);
        races = {alpha, beta};
        const S_STORAGELINK home = build.AddPlanet(u"Home", 1, 10, 10, alpha, 100, 100, 100);
        const S_STORAGELINK far = build.AddPlanet(u"A planet of a rather long name", 2, 50, 10);
        const S_STORAGELINK numeric = build.AddPlanet(u"42 Draconis", 3, 30, 80, beta);
        const S_STORAGELINK cruiser = build.AddShipType(alpha, u"Cruiser", 10, 3, 2, 5, 4);
        const S_STORAGELINK freighter = build.AddShipType(alpha, u"Heavy freighter of the line", 5, 0, 0, 1, 10);
        const S_STORAGELINK legion = build.AddShipType(beta, u"12th Legion", 2, 1, 1, 1, 0);
        const S_STORAGELINK scout = build.AddShipType(alpha, u"Scout", 1, 0, 0, 0, 0);
        const S_STORAGELINK wing = build.AddFleet(alpha, u"Wing");
        const S_STORAGELINK armada = build.AddFleet(alpha, u"The armada of the far rim");
        {
            S_FLEETRECORD* f = view.RecordAt<RK_FLEET>(armada);
            f->speedEmpty = 6;
            f->speedCurrent = 4.5f;
            f->speedLoaded = 3;
            f->state = GS_INSPACE;
        }
        struct S_GROUP {
            S_STORAGELINK owner, type, to, from, fleet;
            float tech[4];
            int32_t ships, cargo;
            float load, range, speed;
            int32_t state;
        };
        const S_STORAGELINK none;
        const S_GROUP groups[] = {
            {alpha, cruiser, home, home, none, {1, 1, 1, 1}, 5, 0, 2, 0, 0, GS_INORBIT},
            // The same type at other technologies and loads, in and out of fleets.
            {alpha, cruiser, far, home, wing, {1.5f, 1.1f, 1, 1}, 3, 1, 0, 12, 7, GS_INSPACE},
            {alpha, cruiser, far, home, wing, {1.5f, 1.1f, 1, 1}, 3, 1, 6.5f, 12, 7, GS_LAUNCHED},
            {alpha, cruiser, far, home, armada, {2, 2, 2, 2}, 1, 2, 1, 30, 9, GS_INSPACE},
            {alpha, freighter, none, home, armada, {1, 1, 1, 1.25f}, 7, 1, 40, 30, 0, GS_TRANSFERRED},
            {alpha, freighter, home, none, none, {1, 1, 1, 1.25f}, 2, 3, 0, 0, 0, GS_UPGRADE},
            {alpha, scout, numeric, far, none, {3, 0, 0, 0}, 1, 3, 0, 1e30f, 1e-30f, GS_INSPACE},
            {alpha, none, home, home, none, {1, 1, 1, 1}, 4, 0, 1, 0, 0, GS_INBATTLE},
            {alpha, cruiser, home, home, none, {1, 1, 1, 1}, 0, 0, 0, 0, 0, GS_OUTOFBATTLE},
            {alpha, scout, far, home, none, {1, 1, 1, 1}, 2, 0, 0, 5, 3, GS_FROMBATTLE},
            {alpha, scout, far, home, none, {1, 1, 1, 1}, 2, 0, 0, 5, 3, GS_GONE},
            // Foreign groups, one of them of the other race's type: its upgrade is to its own race's level.
            {beta, legion, numeric, numeric, none, {1, 1, 1, 1}, 9, 3, 0, 0, 0, GS_INORBIT},
            {beta, cruiser, home, numeric, none, {1, 1, 1, 1}, 2, 0, 2, 20, 8, GS_INSPACE},
            {beta, legion, none, none, none, {1.5f, 1.5f, 1.5f, 1.5f}, 1, 2, 0.5f, 0, 0, GS_OTHER},
        };
        int32_t number = 1;
        for (const S_GROUP& s : groups) {
            S_GROUPTECHSTATE g;
            std::copy(std::begin(s.tech), std::end(s.tech), g.tech);
            g.number = number++;
            g.ships = s.ships;
            g.shipsLeft = s.ships;
            g.shipType = s.type;
            g.origin = s.from;
            g.destination = s.to;
            g.fleet = s.fleet;
            g.cargo = s.cargo;
            g.load = s.load;
            g.range = s.range;
            g.speed = s.speed;
            g.state = s.state;
            g.x = float(number);
            build.AddGroupRecord(s.owner, g);
        }
    }

    // The rows of all races' groups as a refill makes them: one batch.
    std::vector<CTableItem> Refill(const CTableHeader& header, bool totals) {
        std::vector<CTableItem> out;
        CObjectLock<CGameDB> lock(db.Get());
        CTurnRows rows(*db);
        CTurnRows::CBatch batch(rows);
        for (const S_STORAGELINK& race : races) {
            DROP::S_DROPRACE r;
            r.raceLink = race;
            S_STORAGEITERATOR it = CTurnReader(*db).GetFirstGroupOfRace(r);
            for (;;) {
                CTableItem row;
                int32_t state = -1;
                if (!rows.GetNextGroupRow(it, row, header, state, 20, totals)) break;
                out.push_back(row);
            }
        }
        return out;
    }

    // The same rows each filled alone, on a view of its own.
    std::vector<CTableItem> Alone(const CTableHeader& header, bool totals) {
        std::vector<CTableItem> out;
        CObjectLock<CGameDB> lock(db.Get());
        for (const S_STORAGELINK& race : races) {
            DROP::S_DROPRACE r;
            r.raceLink = race;
            S_STORAGEITERATOR it = CTurnReader(*db).GetFirstGroupOfRace(r);
            std::vector<S_STORAGELINK> links;
            {
                CGameDBView view(*db, CGameDBView::ReadOnly);
                for (S_STORAGELINK link; READERS::Step(view, it, link);) links.push_back(link);
            }
            for (const S_STORAGELINK& link : links) {
                CGameDBView view(*db, CGameDBView::ReadOnly);
                CTableItem row;
                FillGroupRow(view, *view.Newest<RK_GROUP>(link), row, header, 20, totals);
                out.push_back(row);
            }
        }
        return out;
    }

    CReaderGame game;
    AUTO::CSmartPtr<CGameDB> db;
    std::vector<S_STORAGELINK> races;
};

TEST_F(GroupRowsRefill, EveryCellAsRecordedAndAsTheRowFilledAlone) {
    const std::initializer_list<int> all = {40021, 40070, 40002, 40069, 40010, 40011, 40007, 40012, 40013, 40014, 40015,
                                            40016, 40017, 40018, 40019, 40020, 40022, 40023, 40024, 40036, 40025, 40026,
                                            40027, 40028, 40029, 40030, 40031, 40032, 40033, 40034, 40035};
    // The table's usual set (planets, origin and three technologies hidden) and a few columns out of order.
    const std::initializer_list<int> usual = {40007, 40010, 40011, 40012, 40013, 40014, 40018, 40019,
                                              40020, 40022, 40023, 40024, 40025, 40026, 40027, 40028,
                                              40029, 40030, 40031, 40032, 40033, 40034, 40035, 40036};
    const std::initializer_list<int> few = {40034, 40012, 40070, 40033};
    std::string dump;
    int set = 0;
    for (const auto& ids : {all, usual, few}) {
        const CTableHeader header = HeaderOf(ids);
        for (bool totals : {false, true}) {
            SCOPED_TRACE(testing::Message() << "header " << set << " totals " << totals);
            const std::vector<CTableItem> refilled = Refill(header, totals);
            const std::vector<CTableItem> alone = Alone(header, totals);
            ASSERT_EQ(refilled.size(), 14u);
            ASSERT_EQ(alone.size(), refilled.size());
            for (size_t i = 0; i < refilled.size(); ++i) {
                EXPECT_EQ(Dump(refilled[i]), Dump(alone[i])) << "row " << i;
                dump += "header " + std::to_string(set) + " totals " + std::to_string(totals) + " row " +
                        std::to_string(i) + " " + Dump(refilled[i]);
            }
        }
        ++set;
    }
    QFile recorded(QStringLiteral(ZELK_TEST_DATA "/group_rows.txt"));
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly)) << "missing " << ZELK_TEST_DATA "/group_rows.txt";
    const std::string expected = recorded.readAll().toStdString();
    if (dump != expected) {
        QTemporaryFile actual(QDir::tempPath() + QStringLiteral("/group_rows_XXXXXX.txt"));
        actual.setAutoRemove(false);
        if (actual.open()) actual.write(dump.data(), qint64(dump.size()));
        FAIL() << "cells differ from the recorded ones; these rows are in " << actual.fileName().toStdString();
    }
}

}  // namespace

namespace {

// A row that has cells before it is filled keeps those beyond the columns of
// the set; the values of columns the set lacks follow all of them.
TEST_F(GroupRowsRefill, CellsARowHadBeforeStayAndTheAppendedValuesFollowThem) {
    for (const auto& ids :
         {std::initializer_list<int>{40034, 40012, 40070, 40033}, std::initializer_list<int>{40010, 40021, 40035}}) {
        const CTableHeader header = HeaderOf(ids);
        const std::vector<CTableItem> fresh = Refill(header, false);
        ASSERT_FALSE(fresh.empty());
        const size_t columns = header.m_columns.size();
        CObjectLock<CGameDB> lock(db.Get());
        CTurnRows rows(*db);
        CTurnRows::CBatch batch(rows);
        DROP::S_DROPRACE r;
        r.raceLink = races[0];
        S_STORAGEITERATOR it = CTurnReader(*db).GetFirstGroupOfRace(r);
        for (size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            CTableItem row;
            const size_t before = columns + 2;
            for (size_t c = 0; c < before; ++c) row.GetCell(int(c)).SetInt(int32_t(1000 + c));
            int32_t state = -1;
            ASSERT_TRUE(rows.GetNextGroupRow(it, row, header, state, 20, false));
            const CTableItem& alone = fresh[i];
            ASSERT_EQ(row.m_cells.size(), alone.m_cells.size() + 2);
            for (size_t c = 0; c < columns; ++c) EXPECT_EQ(Dump1(row.m_cells[c]), Dump1(alone.m_cells[c])) << c;
            for (size_t c = columns; c < before; ++c) EXPECT_EQ(row.m_cells[c].m_int, int32_t(1000 + c));
            for (size_t c = columns; c < alone.m_cells.size(); ++c)
                EXPECT_EQ(Dump1(row.m_cells[c + 2]), Dump1(alone.m_cells[c])) << c;
        }
    }
}

}  // namespace
