// The server writes a race's turn report of a seeded team game with routes,
// bombings, explosions and broadcasts; the client imports it, and the routes,
// bombings, damages, teams and broadcasts tables show the report's rows in
// their default columns.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "client/script/TableCatalog.h"
#include "client/tables/sections/BombingsTable.h"
#include "client/tables/sections/BroadcastsText.h"
#include "client/tables/sections/DamagesTable.h"
#include "client/tables/sections/RoutesTable.h"
#include "client/tables/sections/TeamsTable.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/report/PostImport.h"
#include "client/turndata/report/ReportParser.h"
#include "platform/Event.h"
#include "server/reports/TurnReportWriter.h"
#include "server/reports/tests/RandomReportGame.h"

using namespace VORLAX_KERNEL;
using namespace TABLE_RASTERIZATOR;

namespace {

// Checks the client's tables against the server's own game state. SetUp builds the game, writes
// the report of race 0 and imports it into a registry database under m_key. A table test then
// derives the expected rows from m_game and the shown rows from the filled table, and compares
// both as joined text. Default columns have to be installed in m_catalog before Fill, because
// Cells reads the same header to find each cell. U16 widens byte by byte, which is right only for
// ASCII names.
std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

class TablesFromServerReport : public ::testing::TestWithParam<uint32_t> {
protected:
    // The order matters: teams and visibility are settled before the report is written, and the
    // database exists before the import. A failed ASSERT here keeps the test body from running, so
    // the tests can count on a complete import.
    void SetUp() override {
        m_folder = std::filesystem::path(m_dir.path().toStdString()) / "battles";
        std::filesystem::create_directories(m_folder);
        reporttest::RandomGameShape shape;
        shape.races = 5;
        shape.planets = 60;
        shape.options = "bvt";
        reporttest::BuildRandomGame(m_game, GetParam(), shape, m_folder);
        // Two teams of named races; the last race stays alone in a third.
        for (const char* name : {"Blue", "Red", "Grey"}) m_game.Teams.emplace_back(name);
        for (Race& r : m_game.Races) {
            // The value doubles as an index into Teams, so the names are added first. Numbers 0
            // and 1 give 0, 2 and 3 give 1, and 4 gives 2.
            r.team = r.number < 2 ? 0 : r.number < 4 ? 1 : 2;
            m_game.Teams[size_t(r.team)].members.push_back(r.number);
        }
        m_game.UpdatePlanetVisibility();
        Race& reader = m_game.Races[0];
        ReportWriterHooks hooks;
        hooks.dataFolder = [this](const Game&) { return m_folder; };
        std::ostringstream out;
        ASSERT_TRUE(TurnReportWriter(hooks).WriteRaceReportText(reader, "Z", out));
        m_report = out.str();

        m_registry.Attach(new CGameDBRegistry(m_dir.path()));
        m_key = S_GAMEKEY(uint16_t(m_game.Turn), 0, U16(reader.name));
        ASSERT_NE(m_registry->Create(m_key.raceName, m_key.turn, 0), 0xFFFF);
        auto db = m_registry->Find(m_key);
        ASSERT_TRUE(db);
        // Held through the import and the derived values. It is declared after db, so it is
        // released before that reference goes, and both are gone before a test calls Fill.
        CObjectLock<CGameDB> lock(db.Get());
        QString error;
        ASSERT_TRUE(ImportReport(*db, m_report, &error)) << error.toStdString();
        UpdateDerivedValues(*db);
    }

    // Hands a fresh context the imported database by registry and key. m_abort is never set here,
    // so no fill is asked to stop early. A wrong key in the output is reported but does not end
    // the test.
    TableDataPtr Fill(int32_t tableId, FillRoutine routine) {
        CTableFillContext context(m_catalog, tableId, std::move(routine), 1, {});
        S_REFRESHCONTEXT params;
        params.key = m_key;
        params.gameData = m_registry;
        params.abort = &m_abort;
        context.Run(params, nullptr);
        EXPECT_TRUE(context.Output()->key == m_key);
        return context.Output();
    }
    // The cells of a row by column id, as shown.
    std::map<int, std::string> Cells(int32_t tableId, const TableRow& row) {
        std::map<int, std::string> out;
        for (const auto& c : m_catalog.Header(tableId).m_columns) {
            // A column without a cell in this row gets no entry; callers reading c[id] then get an
            // empty string, which shows up as a mismatch.
            if (c.m_cellIndex < 0 || size_t(c.m_cellIndex) >= row->m_cells.size()) continue;
            S_TABLECELL cell = row->m_cells[size_t(c.m_cellIndex)];
            cell.UpdateText();
            out[c.m_nameId] = QString::fromStdU16String(cell.m_text).toStdString();
        }
        return out;
    }
    // Gives two decimals, 1.5 becoming "1.50", because numbers are compared as cell text.
    static std::string Fixed2(double v) {
        char b[64];
        std::snprintf(b, sizeof b, "%.2f", v);
        return b;
    }

    // The column sets the fills and the checks read.
    CTableCatalog m_catalog;
    // Declared before m_registry and so destroyed after it: the folder is still there when the
    // registry reference is released.
    QTemporaryDir m_dir;
    std::filesystem::path m_folder;
    Game m_game;
    std::string m_report;
    AUTO::CSmartPtr<CGameDBRegistry> m_registry;
    S_GAMEKEY m_key;
    CEvent m_abort = CEvent::ManualReset();
};

TEST_P(TablesFromServerReport, RoutesShowEveryRouteOfTheReadersPlanets) {
    CRoutesTable::InstallDefaultColumns(m_catalog, CRoutesTable::kTableId);
    const Race& reader = m_game.Races[0];
    static const char* const kWords[] = {"CAP", "MAT", "COL", "EMP"};
    // A multiset, so two equal rows have to be shown twice. A row reads like "CAP Name #12 -> #7",
    // with planet numbers as the reader sees them; the distance is kept apart to be compared with
    // a tolerance.
    std::multiset<std::string> expected;
    std::map<std::string, double> distances;
    for (const Planet& p : m_game.Planets) {
        if (p.owner != reader.number) continue;
        for (int kind = 0; kind < 4; ++kind) {
            const int to = p.GetRoute(kind);
            if (to < 0) continue;
            const std::string row = std::string(kWords[kind]) + " " + p.name + " #" +
                                    std::to_string(reader.GetVisiblePlanetNumber(p.number)) + " -> #" +
                                    std::to_string(reader.GetVisiblePlanetNumber(to));
            expected.insert(row);
            distances[row] = m_game.GetDistance(p, m_game.GetPlanet(to));
        }
    }
    // Without this, a game with no routes would pass by comparing two empty sets.
    ASSERT_FALSE(expected.empty()) << "the seed gives the reader no routes";
    const TableDataPtr data = Fill(CRoutesTable::kTableId, CRoutesTable::FillRoutine());
    std::multiset<std::string> shown;
    for (const TableRow& r : data->rows) {
        auto c = Cells(CRoutesTable::kTableId, r);
        const std::string row = c[40142] + " " + c[40002] + " #" + c[40069] + " -> #" + c[40070];
        shown.insert(row);
        EXPECT_EQ(QString::fromStdU16String(r->m_appendix).toStdString(), c[40142]);
        // An unexpected row has no distance to compare and is left to the set comparison below.
        if (distances.count(row)) {
            EXPECT_NEAR(std::stod(c[40025]), distances[row], 0.02) << row;
        }
    }
    EXPECT_EQ(shown, expected);
}

TEST_P(TablesFromServerReport, BombingsShowTheBombingsTheReaderIsToldOf) {
    CBombingsTable::InstallDefaultColumns(m_catalog);
    const Race& reader = m_game.Races[0];
    std::multiset<std::string> expected;
    for (const Planet& p : m_game.Planets) {
        if (p.bombings.empty()) continue;
        // Decided for the planet as a whole: seeing it, having it in bombedPlanets or taking part
        // in one of its bombings is enough. Then all its bombings are expected: if the reader
        // bombed race 2 there and race 3 bombed race 4, both rows must appear.
        bool shown = reader.SeesPlanet(p.number) || reader.bombedPlanets.count(p.number);
        for (const PlanetBombing& b : p.bombings)
            if (b.attacker == reader.number || b.victim == reader.number) shown = true;
        if (!shown) continue;
        for (const PlanetBombing& b : p.bombings)
            expected.insert(m_game.GetRace(b.attacker).GetReportName() + "|" +
                            m_game.GetRace(b.victim).GetReportName() + "|#" +
                            std::to_string(reader.GetVisiblePlanetNumber(p.number)) + "|" + Fixed2(b.power) + "|" +
                            (b.wiped ? "Wiped" : "Damaged"));
    }
    ASSERT_FALSE(expected.empty()) << "the seed gives the reader no bombings";
    std::multiset<std::string> shown;
    const TableDataPtr data = Fill(CBombingsTable::kTableId, CBombingsTable::FillRoutine());
    for (const TableRow& r : data->rows) {
        auto c = Cells(CBombingsTable::kTableId, r);
        shown.insert(c[40132] + "|" + c[40133] + "|#" + c[40135] + "|" + c[40023] + "|" + c[40034]);
    }
    EXPECT_EQ(shown, expected);
}

TEST_P(TablesFromServerReport, DamagesShowEveryExplosion) {
    CDamagesTable::InstallDefaultColumns(m_catalog);
    const Race& reader = m_game.Races[0];
    std::multiset<std::string> expected;
    // No visibility filter applies, so explosions at planets the reader does not see are expected
    // too. A row reads like "#12|3.50|40.00|wiped".
    for (const Explosion& x : m_game.Explosions)
        expected.insert("#" + std::to_string(reader.GetVisiblePlanetNumber(x.place.planet)) + "|" + Fixed2(x.distance) +
                        "|" + Fixed2(x.shipMass) + "|" + (x.destroyed ? "wiped" : "damaged"));
    ASSERT_FALSE(expected.empty());
    std::multiset<std::string> shown;
    const TableDataPtr data = Fill(CDamagesTable::kTableId, CDamagesTable::FillRoutine());
    for (const TableRow& r : data->rows) {
        auto c = Cells(CDamagesTable::kTableId, r);
        shown.insert("#" + c[40135] + "|" + c[40025] + "|" + c[40468] + "|" + c[40034]);
    }
    EXPECT_EQ(shown, expected);
}

TEST_P(TablesFromServerReport, TeamsShowOneRowPerTeamWithItsRacesTogether) {
    CTeamsTable::InstallDefaultColumns(m_catalog);
    std::map<std::string, std::string> expected;
    for (const STeam& team : m_game.Teams) {
        int living = 0, planets = 0;
        double population = 0, drive = 0;
        for (int32_t n : team.members) {
            const Race& r = m_game.GetRace(n);
            // A race that is out drops from the living count only; its planets, population and
            // drive still add up, and the mean divides by all members. Drives 2 and 4 with the
            // second race out give "1|3.00".
            living += r.isOut ? 0 : 1;
            planets += int(r.ownedPlanets.size());
            population += r.totalPopulation;
            drive += r.drive;
        }
        expected[team.name] = std::to_string(living) + "|" + Fixed2(drive / double(team.members.size())) + "|" +
                              Fixed2(population) + "|" + std::to_string(planets);
    }
    std::map<std::string, std::string> shown;
    const TableDataPtr data = Fill(CTeamsTable::kTableId, CTeamsTable::FillRoutine());
    for (const TableRow& r : data->rows) {
        auto c = Cells(CTeamsTable::kTableId, r);
        shown[c[40012]] = c[40007] + "|" + c[40014] + "|" + c[40048] + "|" + c[40061];
    }
    EXPECT_EQ(shown, expected);
}

TEST_P(TablesFromServerReport, BroadcastsShowTheExplosionNotices) {
    CBroadcastsTask task(1);
    S_REFRESHCONTEXT params;
    params.key = m_key;
    params.gameData = m_registry;
    task.Run(params, nullptr);
    ASSERT_TRUE(task.Found());
    for (const Explosion& x : m_game.Explosions) {
        std::ostringstream notice;
        WriteExplosionNotice(x, m_game.Races[0], notice);
        std::string line = notice.str();
        // Drops the notice's last character, so the notice must not be empty. The search accepts
        // the line anywhere, whatever text surrounds it.
        line.pop_back();
        EXPECT_TRUE(task.Text().contains(QString::fromStdString(line))) << line << "\n" << task.Text().toStdString();
    }
}

// A seed must give the reader routes and bombings, and the game explosions, since those tests fail
// on an empty expectation.
INSTANTIATE_TEST_SUITE_P(Seeds, TablesFromServerReport, ::testing::Values(3u, 11u, 2026u));

}  // namespace
