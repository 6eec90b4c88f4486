/*
 * Drives the turn scheduler through the manager and checks which report and statistics files land
 * on disk and which mails leave for them. The tests create a game at a chosen turn, change its
 * state inside WithGame or WithRace, call one scheduler method and then read the folders, the mail
 * queue and the log. File and mail are checked together because a mail depends on its file: no
 * file means no mail. Exact dates can be expected in the texts since the clock of the fixture
 * stands still.
 */
#include "server/manager/tests/ManagerFixture.h"

using namespace VORLAX_KERNEL;
using namespace managertest;
namespace fs = std::filesystem;

namespace {

class ReportFiles : public ManagerFixture {
protected:
    // Runs f on race `n` of the game.
    template <class F>
    auto WithRace(int32_t id, int n, F f) {
        // Races is indexed by position. The result of f comes back through WithGame, so a test can
        // check a value produced while it had the race.
        return WithGame(id, [&](Game& game) { return f(game.Races[n]); });
    }
};

// A name is cut to five letters but not padded, while the turn is padded to three digits but not
// cut: 7 gives 007 and 1234 stays whole.
TEST_F(ReportFiles, ReportFilesAreNamedByFiveLettersAndTheTurn) {
    Race andromeda;
    andromeda.name = "Andromeda";
    EXPECT_EQ(TurnScheduler::ReportFileName(andromeda, 7), "Andro007.rep");
    Race bo;
    bo.name = "Bo";
    EXPECT_EQ(TurnScheduler::ReportFileName(bo, 1234), "Bo1234.rep");
}

TEST_F(ReportFiles, ARaceReportIsWrittenWithCrLfAndMailedWithTheRacesArchiver) {
    const int32_t id = CreateGame("alpha", 2, 7);
    EXPECT_TRUE(WithRace(id, 0, [&](Race& r) { return m_manager->Turns().WriteRaceReport(r, kRaceReportLayout); }));
    // The name race0 is followed by turn 007, so the digits run together.
    const fs::path file = RaceFolder("alpha", 0) / "race0007.rep";
    const std::string text = ReadFile(file);
    ASSERT_FALSE(text.empty());
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
        ASSERT_EQ(text[at - 1], '\r') << "line feed without CR at " << at;
    const auto mails = Mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].subject, "[QMR] {alpha} Turn 7 report for race0");
    EXPECT_EQ(mails[0].addresses, "race0@example.org");
    EXPECT_EQ(mails[0].codePage, "KOI8");
    EXPECT_EQ(mails[0].archiver, "ZIP");
    EXPECT_EQ(mails[0].file, "ml000001.zip");
    // The mail must carry the same bytes as the file on disk, line ends included.
    EXPECT_EQ(MailText(mails[0]), text);
    EXPECT_NE(text.find("\trace0 Report for Vorlax ZANDO alpha Turn 7 Tue Mar  5 10:00:00 2024\r\n"), std::string::npos)
        << text;
}

TEST_F(ReportFiles, IntermediateAndRepeatedReportsHaveTheirOwnSubjects) {
    const int32_t id = CreateGame("alpha", 2, 7);
    EXPECT_TRUE(WithRace(id, 1, [&](Race& r) { return m_manager->Turns().WriteRaceReport(r, "AW", "rac00700.rep"); }));
    EXPECT_TRUE(fs::exists(RaceFolder("alpha", 1) / "rac00700.rep"));
    EXPECT_EQ(Mails().back().subject, "[QMR] {alpha} Turn 7 intermediate report for race1");

    // "L" sends this turn's report as it is, and only when there is one.
    EXPECT_FALSE(WithRace(id, 1, [&](Race& r) { return m_manager->Turns().WriteRaceReport(r, "L", "rac00700.rep"); }));
    // Still the one mail from above: rac00700.rep exists, but it does not count as the report of
    // the turn.
    EXPECT_EQ(Mails().size(), 1u);
    // This is race1 with turn 007. The next call mails this file although its argument names
    // rac00700.rep.
    WriteFile(RaceFolder("alpha", 1) / "race1007.rep", "old report\r\n");
    EXPECT_TRUE(WithRace(id, 1, [&](Race& r) { return m_manager->Turns().WriteRaceReport(r, "L", "rac00700.rep"); }));
    EXPECT_EQ(Mails().back().subject, "[QMR] {alpha} Turn 7 report for race1");
    EXPECT_EQ(MailText(Mails().back()), "old report\r\n");

    // A file name that leaves the race folder is refused.
    EXPECT_FALSE(WithRace(id, 1, [&](Race& r) { return m_manager->Turns().WriteRaceReport(r, "AW", "../x.rep"); }));
}

TEST_F(ReportFiles, AReportThatCannotBeWrittenIsNotMailed) {
    const int32_t id = CreateGame("alpha", 2, 7);
    // Without the race's folder the report file cannot be opened, and the failure has to stop the
    // mail as well.
    fs::remove_all(RaceFolder("alpha", 0));
    EXPECT_FALSE(WithRace(id, 0, [&](Race& r) { return m_manager->Turns().WriteRaceReport(r, kRaceReportLayout); }));
    EXPECT_TRUE(Mails().empty());
    EXPECT_TRUE(Logged("Can't create the report"));
}

TEST_F(ReportFiles, StatisticsAreWrittenOnTheirTurnsAndMailedWhenTheGameEnds) {
    const int32_t id = CreateGame("alpha", 3, 5, "", [](Game& g) {
        g.StatisticsTurns = {5, 10};
        g.GMAddress = "localgm@example.org";
        g.Races[0].name = "Zeta";
        g.Races[2].name = "Alpha";
        g.Races[2].isOut = true;
    });
    WithGame(id, [&](Game& g) { EXPECT_TRUE(m_manager->Turns().WriteStatistics(g)); });
    const fs::path five = GameFolder("alpha") / "statistics" / "alpha005.rep";
    const std::string text = ReadFile(five);
    EXPECT_EQ(text.rfind("\tSTATISTICS for Vorlax ZANDO alpha Turn 5 Tue Mar  5 10:00:00 2024\r\n"
                         "\t\tSize: 100.00  Planets: 3  Players: 3\r\n",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("Status of Players (total "), std::string::npos);
    // Living races by byte order of their names, then the out ones with "_RIP".
    const size_t zeta = text.find("Zeta"), race1 = text.find("race1"), rip = text.find("Alpha_RIP");
    ASSERT_NE(race1, std::string::npos);
    ASSERT_NE(rip, std::string::npos);
    // In byte order a capital Z comes before a small r, so Zeta stands before race1. Alpha would
    // lead by name but is out and goes last. A missing Zeta would give npos, the largest value,
    // and fail this comparison.
    EXPECT_LT(zeta, race1);
    EXPECT_LT(race1, rip);
    EXPECT_EQ(text.find("THE GAME IS OVER"), std::string::npos);

    WithGame(id, [&](Game& g) {
        // Turn 6 is not in StatisticsTurns: the call succeeds but writes no file.
        g.Turn = 6;
        EXPECT_TRUE(m_manager->Turns().WriteStatistics(g));
        EXPECT_FALSE(fs::exists(GameFolder("alpha") / "statistics" / "alpha006.rep"));
        // Turn 12 is not listed either, but a completed game gets its last statistics all the
        // same.
        g.Turn = 12;
        g.Completed = true;
        g.Races[0].role = "Emperor";
        EXPECT_TRUE(m_manager->Turns().WriteStatistics(g));
        m_manager->Turns().MailStatistics(g);
    });
    const std::string last = ReadFile(GameFolder("alpha") / "statistics" / "alpha012.rep");
    EXPECT_NE(last.find("Emperor"), std::string::npos);
    EXPECT_NE(last.find("THE GAME IS OVER!"), std::string::npos);
    // Turn 10 was never reached: there is no file to send for it.
    const auto mails = MailsAbout("report to STATISTICS");
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0].subject, "[QMR] {alpha} Turn 5report to STATISTICS");
    EXPECT_EQ(mails[1].subject, "[QMR] {alpha} Turn 12report to STATISTICS");
    // The game's own GMAddress follows the statistics address, with a blank between them.
    EXPECT_EQ(mails[0].addresses, "stat@example.org localgm@example.org");
    EXPECT_EQ(mails[0].codePage, "KOI8");
    EXPECT_EQ(mails[0].archiver, "");
}

TEST_F(ReportFiles, NoStatisticsMailWithoutAddressesOrBeforeTheEnd) {
    // Turn 5 is listed, so its statistics are due and it is the unfinished game that holds the
    // mail back.
    const int32_t id = CreateGame("alpha", 2, 5, "", [](Game& g) { g.StatisticsTurns = {5}; });
    WithGame(id, [&](Game& g) {
        m_manager->Turns().WriteStatistics(g);
        m_manager->Turns().MailStatistics(g);  // not completed
    });
    EXPECT_TRUE(Mails().empty());
    // The game is completed below, so this time the lack of addresses must stop the mail.
    m_settings = FixedHostSettings("gm@example.org", "", "");
    WithGame(id, [&](Game& g) {
        g.Completed = true;
        m_manager->Turns().MailStatistics(g);
    });
    EXPECT_TRUE(Mails().empty());
}

TEST_F(ReportFiles, OldTurnFilesArePurgedBeyondTheHistoryDepth) {
    const int32_t id = CreateGame("alpha", 2, 25, "", [](Game& g) { g.Races[0].name = "Bo"; });
    // Turns 0 to 25 get one file of each kind. The gamedat names carry the bare turn number, the
    // others a turn of three digits.
    for (int t = 0; t <= 25; ++t) {
        char turn[8];
        std::snprintf(turn, sizeof turn, "%03d", t);
        WriteFile(Data("alpha") / ("gamedat." + std::to_string(t)), "db");
        WriteFile(Data("alpha") / (std::string(turn) + "00011.bth"), "battle");
        WriteFile(RaceFolder("alpha", 0) / ("Bo" + std::string(turn) + ".rep"), "r");
        WriteFile(RaceFolder("alpha", 0) / ("Bo" + std::string(turn) + "00.irp"), "l");
        WriteFile(RaceFolder("alpha", 0) / ("Bo" + std::string(turn) + "01.irp"), "l");
        WriteFile(RaceFolder("alpha", 0) / ("Bo" + std::string(turn) + "00.rep"), "z");
    }
    WithGame(id, [&](Game& g) { m_manager->Turns().PurgeOldTurnFiles(g); });
    for (int t = 0; t <= 25; ++t) {
        char turn[8];
        std::snprintf(turn, sizeof turn, "%03d", t);
        // With the game at turn 25, the ten turns 16 to 25 stay and turn 15 is the newest to go.
        const bool kept = t > 15;
        EXPECT_EQ(fs::exists(Data("alpha") / ("gamedat." + std::to_string(t))), kept) << t;
        EXPECT_EQ(fs::exists(Data("alpha") / (std::string(turn) + "00011.bth")), kept) << t;
        EXPECT_EQ(fs::exists(RaceFolder("alpha", 0) / ("Bo" + std::string(turn) + ".rep")), kept) << t;
        EXPECT_EQ(fs::exists(RaceFolder("alpha", 0) / ("Bo" + std::string(turn) + "01.irp")), kept) << t;
        EXPECT_EQ(fs::exists(RaceFolder("alpha", 0) / ("Bo" + std::string(turn) + "00.rep")), kept) << t;
    }
    // The current database has no turn in its name and must outlive the purge.
    EXPECT_TRUE(fs::exists(Data("alpha") / "game.dtb"));
}

TEST_F(ReportFiles, APurgeKeepsTheCurrentReportAndOutRacesFiles) {
    const int32_t id = CreateGame("alpha", 2, 25, "", [](Game& g) { g.Races[1].isOut = true; });
    // This report is of turn 15, as old as gamedat.15 below, which does go; the difference is that
    // race 1 is out.
    WriteFile(RaceFolder("alpha", 1) / "race1015.rep", "kept");
    WriteFile(Data("alpha") / "gamedat.15", "db");
    WithGame(id, [&](Game& g) { m_manager->Turns().PurgeOldTurnFiles(g); });
    EXPECT_FALSE(fs::exists(Data("alpha") / "gamedat.15"));
    EXPECT_TRUE(fs::exists(RaceFolder("alpha", 1) / "race1015.rep"));

    // Depth 0 switches the purge off; a completed game is not purged.
    m_historyDepth = 0;
    // The changed depth needs a new start of the manager, after which the game has to be opened
    // again for an id that is valid there.
    Start();
    WriteFile(Data("alpha") / "gamedat.15", "db");
    const int32_t again = m_manager->Table().OpenGame("alpha");
    WithGame(again, [&](Game& g) { m_manager->Turns().PurgeOldTurnFiles(g); });
    EXPECT_TRUE(fs::exists(Data("alpha") / "gamedat.15"));
}

TEST_F(ReportFiles, AClosingReportCompletesTheGameAndRebuildsTheRaces) {
    const int32_t id = CreateGame("alpha", 2, 9);
    std::ostringstream out;
    WithGame(id, [&](Game& g) {
        g.Races[0].ownedPlanets.clear();
        g.Races[1].voteFor = 0;
        // Index 2 is past the two races, so the call fails and writes nothing. The game is
        // completed and its races rebuilt even so: race 0 owns planet 0 again, and the vote of
        // race 1 goes back to itself.
        EXPECT_FALSE(m_manager->Turns().WriteClosingReport(out, g, 2));
        EXPECT_TRUE(g.IsCompleted());
        EXPECT_EQ(g.Races[0].ownedPlanets, std::set<int32_t>{0});
        EXPECT_EQ(g.Races[1].voteFor, 1);
        EXPECT_TRUE(out.str().empty());
        // A second call on the game, already completed by the first, still writes the report for a
        // valid index.
        EXPECT_TRUE(m_manager->Turns().WriteClosingReport(out, g, 1));
        EXPECT_FALSE(m_manager->Turns().WriteRaceReportByIndex(out, g, -1));
    });
    EXPECT_NE(out.str().find("THE GAME IS OVER!"), std::string::npos);
}

}  // namespace
