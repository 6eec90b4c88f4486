// The tools over a turn read from a real report: order lines the import accepts, and lists that agree with it.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <fstream>
#include <iterator>
#include <memory>

#include "client/foundation/ObjectLock.h"
#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/GameDBView.h"
#include "client/turndata/orders/OrderImporter.h"
#include "client/turndata/report/ReportParser.h"
#include "client/turndata/tools/OrderLines.h"
#include "client/turndata/tools/RaceLists.h"
#include "client/turndata/tools/ScriptFigures.h"
#include "client/turndata/tools/TurnPredicates.h"

namespace {

// Imports a sample report into a game created for Zorgons in a temporary directory and runs the
// tools on the result. SetUp fills the database and collects links to all planets and to the
// player's own. The first test has the tools write order lines from those links, sends the text
// back through Import and inspects the stored lines; the second compares lists and counts with the
// report. Database access happens under a lock, which SetUp and Import take for themselves.
class ReportTurn : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes the framework skip the test body, so the tests can rely
        // on a valid db and filled lists.
        ASSERT_TRUE(dir.isValid());
        registry = std::make_unique<CGameDBRegistry>(dir.path());
        registry->Create(u"Zorgons", 12, 0);
        db = registry->Find(S_GAMEKEY(12, 0, u"Zorgons"));
        ASSERT_TRUE(db);
        // The report parser's own sample report.
        const QString path =
            QDir::cleanPath(QStringLiteral(ZELK_TEST_DATA "/../../../report/tests/data/zorgons_t12.rep"));
        std::ifstream in(path.toStdString(), std::ios::binary);
        const std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A file that can't be opened reads as an empty string, so a wrong path stops here and not
        // as a parser error.
        ASSERT_FALSE(report.empty());
        CObjectLock<CGameDB> lock(&*db);
        QString error;
        ASSERT_TRUE(ImportReport(*db, report, &error)) << error.toStdString();
        CGameDBView view(*db, CGameDBView::ReadOnly);
        view.ForEachOfKind<RK_PLANET>(kKeyReport, [&](const S_STORAGELINK& link, S_PLANETSTATE* p) {
            allPlanets.push_back(link);
            // Ownership is decided by the resolved race name together with state 2; the name alone
            // is not enough to enter the list.
            if (p->state == 2 && view.NameOfRace(p->owner) == u"Zorgons") ownPlanets.push_back(link);
            return true;
        });
    }

    std::vector<S_ORDERLINE> Import(const QString& text) {
        CObjectLock<CGameDB> lock(&*db);
        // EXPECT is needed in place of ASSERT, since fatal assertions can't be used in a function
        // that returns a value.
        EXPECT_TRUE(COrderImporter::ImportOrders(*db, text.toStdU16String()));
        std::vector<S_ORDERLINE> lines;
        EXPECT_TRUE(db->GetOrders(lines));
        return lines;
    }

    // The order of members matters, as they are destroyed from the bottom up: db is released
    // before the registry, and the directory is removed last.
    QTemporaryDir dir;
    std::unique_ptr<CGameDBRegistry> registry;
    AUTO::CSmartPtr<CGameDB> db;
    std::list<S_STORAGELINK> allPlanets, ownPlanets;
};

TEST_F(ReportTurn, EveryLineWrittenFromTheReportIsAccepted) {
    ASSERT_FALSE(ownPlanets.empty());
    QString relations, routes;
    {
        CObjectLock<CGameDB> lock(&*db);
        MakeRelationOrders(*db, false, allPlanets, relations);
        MakeRouteOrders(*db, 2, ownPlanets, routes);
        EXPECT_TRUE(ArePlanetsOwnedBy(*db, u"Zorgons", ownPlanets));
    }
    EXPECT_FALSE(relations.isEmpty());
    // Each own planet yields exactly one line, each ended by a line feed, so counting line feeds
    // counts orders here and below.
    EXPECT_EQ(routes.count(QLatin1Char('\n')), qsizetype(ownPlanets.size()));
    const std::vector<S_ORDERLINE> lines = Import(relations + routes);
    // No line may be dropped or split by the importer; without this check a lost order would
    // escape the status loop.
    ASSERT_EQ(lines.size(), size_t(relations.count(QLatin1Char('\n')) + routes.count(QLatin1Char('\n'))));
    for (const S_ORDERLINE& l : lines)
        EXPECT_EQ(l.status, 255) << QString::fromStdU16String(l.line).toStdString() << ": "
                                 << QString::fromStdU16String(l.message).toStdString();
    CObjectLock<CGameDB> lock(&*db);
    // Importing changes the database itself: the relation orders written above already show in the
    // war check.
    EXPECT_FALSE(IsAtWarWith(*db, u"Вэйны")) << "peace was declared to every owner";
}

TEST_F(ReportTurn, ListsAgreeWithTheReport) {
    CObjectLock<CGameDB> lock(&*db);
    std::vector<DROP::S_DROPPLANET> planets;
    GetRacePlanets(*db, u"your", planets);
    // Two independent readings: the list is compared with SetUp's own walk over the planet
    // records, the count below with a fixed figure for the race.
    EXPECT_EQ(planets.size(), ownPlanets.size());
    std::map<std::u16string, int> counts;
    GetRacePlanetCounts(*db, counts);
    EXPECT_EQ(counts.at(u"Zorgons"), 6) << "the players table";
    std::map<std::u16string, float> sums;
    SumRaceValuesByName(*db, sums);
    EXPECT_TRUE(sums.count(u"Mordax")) << "a race out of the game is summed under its name";
    EXPECT_GT(GetGroupsCount(*db, u"your"), 0);
}

}  // namespace
