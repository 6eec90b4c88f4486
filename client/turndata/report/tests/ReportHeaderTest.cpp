// Report header lines of every kind, and sections whose title names nothing
// the database holds.
#include <gtest/gtest.h>

#include <QDateTime>
#include <ctime>

#include "client/foundation/Log.h"
#include "client/foundation/ObjectLock.h"
#include "client/turndata/report/ReportParser.h"
#include "client/turndata/report/ReportSections.h"
#include "client/turndata/report/tests/ReportTestSupport.h"

namespace {

// Must match the sample's title byte for byte, since the tests hand it to ReplaceOnce as the text
// to look for. The first case below puts it back unchanged, which leaves the report as it was.
const char kTitle[] = "Zorgons Report for Vorlax ZANDO Galaxy7 Turn 12 Sun Dec 13 10:20:30 2026";
// Built as local time, because QDateTime takes a date and a time without a zone that way. The
// expected seconds therefore move with the machine's time zone, and the importer has to read the
// date line as local time too.
const int64_t kReportTime = QDateTime(QDate(2026, 12, 13), QTime(10, 20, 30)).toSecsSinceEpoch();

// Swaps the title for each form in turn and imports the whole report, so that only the header can
// differ between rounds. Turn, game name and date must come out alike from all four forms,
// although the words around them stand in different orders.
TEST(ReportHeader, EveryKindOfHeaderLine) {
    struct Case {
        const char* title;
        int32_t kind;
        // No title holds these two numbers, yet its form decides what is kept of them: the
        // intermediate report leaves version2 at 0 where the others give 7.5.
        float version1, version2;
    };
    const Case cases[] = {
        {kTitle, 0, 2.51f, 7.5f},
        {"Zorgons Vorlax ZANDO Galaxy7 Intermediate Report Turn 12 Sun Dec 13 10:20:30 2026", 1, 2.51f, 0.f},
        {"Vorlax ZANDO Galaxy7 FULL Report Turn 12 Sun Dec 13 10:20:30 2026", 2, 2.51f, 7.5f},
        {"GMs Complete Report for Vorlax ZANDO Galaxy7 Turn 12 Sun Dec 13 10:20:30 2026", 0, 2.51f, 7.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        CTestGame game;
        QString error;
        ASSERT_TRUE(ImportReport(game.DB(), ReplaceOnce(ReadReportFixture(), kTitle, c.title), &error))
            << error.toStdString();
        const S_GAMEDBHEADER h = game.Header();
        // The unary plus gives the macro a temporary value; its parameters are references and
        // would otherwise bind to the struct's field itself.
        EXPECT_EQ(+h.reportKind, c.kind);
        EXPECT_EQ(+h.turn, 12);
        EXPECT_EQ(game.Text(h.gameName), u"Galaxy7");
        EXPECT_EQ(+h.reportTime, kReportTime);
        EXPECT_FLOAT_EQ(h.version1, c.version1);
        EXPECT_FLOAT_EQ(h.version2, c.version2);
        EXPECT_FLOAT_EQ(h.mapSize, 200.f);
    }
}

// A second title, for game Other and turn 13, goes in ahead of the teams table. Name and turn must
// come from that later title, while the size 200 and the 45 votes, which no title carries, must
// still stand.
TEST(ReportHeader, TheLastHeaderRebuildsItWhileMapFiguresAndVotesSurvive) {
    const std::string text = ReplaceOnce(ReadReportFixture(), "Status of Teams",
                                         "GMs Complete Report for Vorlax ZANDO Other Turn 13 Mon Dec 14 10:20:30 "
                                         "2026\r\n\r\nStatus of Teams");
    CTestGame game;
    ASSERT_TRUE(ImportReport(game.DB(), text));
    const S_GAMEDBHEADER h = game.Header();
    EXPECT_EQ(game.Text(h.gameName), u"Other");
    EXPECT_EQ(+h.turn, 13);
    EXPECT_FLOAT_EQ(h.mapSize, 200.f);
    EXPECT_FLOAT_EQ(h.totalVotes, 45.f);
}

// The month of the date line is known by its first three letters, in any case.
TEST(ReportHeader, TheDateLineTakesTheMonthByItsFirstThreeLetters) {
    for (const char* month : {"Dec", "DEC", "december", "December"}) {
        SCOPED_TRACE(month);
        CTestGame game;
        const std::string line =
            std::string("Zorgons Report for Vorlax ZANDO Galaxy7 Turn 12 Sun ") + month + " 13 10:20:30 2026\r\n";
        ImportReportSection(game.DB(), RS_REPORT, line, 0);
        EXPECT_EQ(+game.Header().reportTime, kReportTime);
    }
}

TEST(ReportHeader, ALineWithoutDateKeepsTheImportTimeAndOneWithoutTurnStoresNoName) {
    CTestGame game;
    // Whole seconds on both sides, so an import within the same second still satisfies the lower
    // bound.
    const int64_t before = int64_t(std::time(nullptr));
    ImportReportSection(game.DB(), RS_REPORT, "Zorgons Report for Vorlax ZANDO Galaxy7 Turn 12\r\nbanner\r\n", 0);
    S_GAMEDBHEADER h = game.Header();
    EXPECT_EQ(game.Text(h.gameName), u"Galaxy7");
    EXPECT_GE(+h.reportTime, before);
    EXPECT_LE(+h.reportTime, int64_t(std::time(nullptr)));

    // The header already holds Galaxy7 from the import above, so an empty name here shows that a
    // title without a turn number replaces the old name instead of leaving it.
    ImportReportSection(game.DB(), RS_REPORT, "Zorgons Report for Vorlax ZANDO Galaxy7 Turn\r\n", 0);
    h = game.Header();
    EXPECT_TRUE(h.gameName.IsNone());
    EXPECT_GE(+h.reportTime, before);

    // A date that is no date keeps the import time too, and says so.
    ClearRecentLog();
    // The turn can be read again, so the name comes back although month and day are nonsense: the
    // name depends on the turn and not on the date.
    ImportReportSection(game.DB(), RS_REPORT,
                        "Zorgons Report for Vorlax ZANDO Galaxy7 Turn 12 Sun Foo 45 10:20:30 2026\r\n", 0);
    h = game.Header();
    EXPECT_EQ(game.Text(h.gameName), u"Galaxy7");
    EXPECT_GE(+h.reportTime, before);
    EXPECT_TRUE(RecentLogLines().join(u'\n').contains(QStringLiteral("no valid date")));
}

// Planets 7 and 8 stand under the Krell title. With the title changed to a race that does not
// exist both rows are dropped, which leaves 10 of the sample's 12 planets.
TEST(ReportSectionsTitles, ATitleThatNamesNoRaceStoresNothing) {
    CTestGame game;
    ASSERT_TRUE(ImportReport(game.DB(), ReplaceOnce(ReadReportFixture(), "Krell Planets", "Elves Planets")));
    EXPECT_EQ(game.All<RK_PLANET>().size(), 10u);
    EXPECT_TRUE(game.Planet(7).first.IsNone());
}

TEST(ReportSectionsTitles, ABattleAtAnUnknownPlanetStoresNeitherItsGroupsNorItsProtocol) {
    CTestGame game;
    ASSERT_TRUE(
        ImportReport(game.DB(), ReplaceOnce(ReadReportFixture(), "Battle at (#11) Mystery", "Battle at (#99) Ghost")));
    ASSERT_EQ(game.All<RK_BATTLE>().size(), 1u);
    // The battle's group tables were read as ordinary ones: their rows do not convert.
    EXPECT_TRUE(game.Chain<RK_GROUP>(game.Race(u"Вэйны").second.groups).empty());
    // Krell has two groups from its own table. A third would mean that a row of the refused battle
    // had been taken for an ordinary group.
    EXPECT_EQ(game.Chain<RK_GROUP>(game.Race(u"Krell").second.groups).size(), 2u);
    // Planet 11 gets both its battle mark and its name from the battle's title alone, so with the
    // battle moved to number 99 it has neither.
    EXPECT_EQ(game.Planet(11).second.battles, 0);
    EXPECT_TRUE(game.Planet(11).second.name.IsNone());
}

// Planet 11 has no name in the planets tables; only the title "Battle at (#11) Mystery" gives it
// one. Krell's second group is sent there by that name, so its link can be filled only if names
// given by battles take part in the lookup.
TEST(ReportSectionsTitles, AGroupBoundForAPlanetNamedByItsBattleIsFound) {
    CTestGame game;
    ASSERT_TRUE(ImportReport(
        game.DB(), ReplaceOnce(ReadReportFixture(), "MAT  3.00  Outpost    5.00", "MAT  3.00  Mystery    5.00")));
    const auto krell = game.Chain<RK_GROUP>(game.Race(u"Krell").second.groups);
    ASSERT_EQ(krell.size(), 2u);
    EXPECT_EQ(krell[1].second.destination, game.Planet(11).first);
}

}  // namespace
