/*
 * Runs a games manager over small games in a temporary folder and checks the text, files and mails
 * it produces, then which game is due for a turn. Tests change a game or its schedule directly,
 * call the manager's Queries() or Turns(), and compare exact results. Time comes from a clock the
 * tests set themselves, so daily logs, holidays and due turns depend on setting it before the
 * call.
 */
#include "server/manager/tests/ManagerFixture.h"
#include "server/scenario/XMLWrapper.h"

using namespace VORLAX_KERNEL;
using namespace managertest;
namespace fs = std::filesystem;

namespace {

using StatusLine = ManagerFixture;

// A race drops out of the list when it is ready or its sleepTime has reached 3: race1 and race2
// are left out, while race3 with 2 stays. The number in brackets is the race's index.
TEST_F(StatusLine, ARunningGameListsItsUnfinishedRaces) {
    Game game;
    BuildGame(game, "alpha", 4, 7);
    game.Size = 150;
    game.Options = "tb";
    game.Races[1].ready = true;
    game.Races[2].sleepTime = 3;
    game.Races[3].sleepTime = 2;
    EXPECT_EQ(m_manager->Queries().FormatGameStatus(game),
              "alpha?size=150&turn=7&planets=4&races=4&status=normal&notfinished=race0(0),race3(3)&options=tb");
    game.Size = 150.5;
    game.Completed = true;
    for (Race& r : game.Races) r.ready = true;
    game.Options.clear();
    EXPECT_EQ(m_manager->Queries().FormatGameStatus(game),
              "alpha?size=150.5&turn=7&planets=4&races=4&status=completed&notfinished=&options=");
    // Switching the list off removes the whole notfinished field, whereas a list with nobody in it
    // keeps the field with an empty value.
    game.ListNotFinished = false;
    EXPECT_EQ(m_manager->Queries().FormatGameStatus(game),
              "alpha?size=150.5&turn=7&planets=4&races=4&status=completed&options=");
}

// Preset players count on both sides of the slash: 2 joined + 1 preset = 3, and 5 required + 1
// preset = 6. While players gather, the line carries no turn field.
TEST_F(StatusLine, AGameGatheringPlayersCountsItsPlayers) {
    Game game;
    game.Name = "wait";
    game.Size = 80;
    game.WaitingForPlayers = true;
    game.PlanetCount = 30;
    game.RequiredPlayers = 5;
    game.JoinedPlayers = {SPlayerEntry(0, "a", "p"), SPlayerEntry(1, "b", "q")};
    game.PresetPlayers = {SPlayerEntry(2, "bot", "x")};
    game.Options = "f";
    EXPECT_EQ(m_manager->Queries().FormatGameStatus(game),
              "wait?size=80&planets=30&races=3/6&status=suspended&options=f");
}

TEST_F(StatusLine, ReportRangesTellARaceWhatItMayFetch) {
    const int32_t id = CreateGame("alpha", 2, 7, "", [](Game& g) {
        g.Races[0].name = "Bo";
        STempPassword helper;
        helper.raceName = "Bo";
        helper.text = "helper";
        helper.firstTurn = 10;
        helper.lastTurn = 12;
        g.TempPasswords["helper"] = helper;
    });
    // The .rep files do not count as messages; the .prv and .inv files make up messages=2.
    WriteFile(RaceFolder("alpha", 0) / "Bo00700.rep", "part");
    WriteFile(RaceFolder("alpha", 0) / "Bo00701.rep", "part");
    WriteFile(RaceFolder("alpha", 0) / "x007000.prv", "m");
    WriteFile(RaceFolder("alpha", 0) / "Bo.inv", "w");
    WithGame(id, [&](Game& g) {
        // The race's own password opens turns 0 up to the one after the current turn, 7 + 1 = 8. A
        // temporary password gives its own first and last turn as they stand, even beyond turn 8.
        EXPECT_EQ(m_manager->Queries().FormatReportRanges(g, "Bo", "race0_pw"),
                  "&range=0-8&racenum=0&messages=2&turnapp=1");
        EXPECT_EQ(m_manager->Queries().FormatReportRanges(g, "Bo", "helper"),
                  "&range=10-12&racenum=0&messages=2&turnapp=1");
        // The helper password exists but belongs to Bo, so race1 gets the empty range 0-0. An
        // unknown password or race gives an empty string instead, and a null password leaves out
        // just the range.
        EXPECT_EQ(m_manager->Queries().FormatReportRanges(g, "race1", "helper"), "&range=0-0&racenum=1&messages=0");
        EXPECT_EQ(m_manager->Queries().FormatReportRanges(g, "Bo", nullptr), "&racenum=0&messages=2&turnapp=1");
        EXPECT_EQ(m_manager->Queries().FormatReportRanges(g, "Bo", "guess"), "");
        EXPECT_EQ(m_manager->Queries().FormatReportRanges(g, "Nobody", "race0_pw"), "");
    });
    // Bo00701.rep stays behind, yet turnapp disappears: that file alone is not enough to report
    // it.
    fs::remove(RaceFolder("alpha", 0) / "Bo00700.rep");
    WithGame(id, [&](Game& g) {
        EXPECT_EQ(m_manager->Queries().FormatReportRanges(g, "Bo", "race0_pw"), "&range=0-8&racenum=0&messages=2");
    });
    // With a race and password, the report ranges are appended to the ordinary status line; with
    // nulls the line ends at the options. Id 0 gives an empty string.
    EXPECT_EQ(m_manager->Queries().GetGameStatus(id, "Bo", "race0_pw"),
              "alpha?size=100&turn=7&planets=2&races=2&status=normal&notfinished=Bo(0),race1(1)&options=&range=0-8&"
              "racenum=0&messages=2");
    EXPECT_EQ(m_manager->Queries().GetGameStatus(id, nullptr, nullptr),
              "alpha?size=100&turn=7&planets=2&races=2&status=normal&notfinished=Bo(0),race1(1)&options=");
    EXPECT_EQ(m_manager->Queries().GetGameStatus(0, nullptr, nullptr), "");
}

TEST_F(StatusLine, TemporaryPasswordsListOnlyTheFilesOfTheirTurns) {
    const int32_t id = CreateGame("alpha", 2, 11, "", [](Game& g) {
        STempPassword helper;
        helper.raceName = "race0";
        helper.text = "helper";
        helper.firstTurn = 10;
        helper.lastTurn = 12;
        g.TempPasswords["helper"] = helper;
    });
    // The first three digits carry the turn, so a010000.prv belongs to turn 10. The race's own
    // password lists all five files, sorted, with CRLF between names and none at the end.
    for (const char* name : {"a009000.prv", "a010000.prv", "b011001.wal", "c012000.hyp", "race0.inv"})
        WriteFile(RaceFolder("alpha", 0) / name, "m");
    WithGame(id, [&](Game& g) {
        EXPECT_EQ(m_manager->Queries().GetMessageFilesText(g, "race0", "race0_pw"),
                  "a009000.prv\r\na010000.prv\r\nb011001.wal\r\nc012000.hyp\r\nrace0.inv");
        // a009000.prv falls before the helper's first turn, and race0.inv has no turn in its name.
        // c012000.hyp is also left out, although the helper's last turn is 12.
        EXPECT_EQ(m_manager->Queries().GetMessageFilesText(g, "race0", "helper"), "a010000.prv\r\nb011001.wal");
        EXPECT_EQ(m_manager->Queries().GetMessageFilesText(g, "race1", "race0_pw"), "");
        EXPECT_EQ(m_manager->Queries().GetMessageFilesText(g, "race0", "wrong"), "");
    });
}

TEST_F(StatusLine, AGameWrittenAsAScenarioKeepsOneSetOfParts) {
    Game game;
    BuildGame(game, "alpha", 2, 3);
    game.Teams.push_back(STeam("reds"));
    game.Teams[0].members = {0, 1};
    const fs::path file = m_tmp.Path() / "game.xml";
    {
        SCENARIO::CXMLWrapper storage(file, u"scenario", "<scenario/>");
        m_manager->Queries().WriteGameAsScenario(storage, game);
        // The second write must replace the parts of the first; if it appended, the counts below
        // would double.
        m_manager->Queries().WriteGameAsScenario(storage, game);
        storage.Save();
    }
    const std::string xml = ReadFile(file);
    auto count = [&](const std::string& tag) {
        size_t n = 0;
        // Searching for an opening tag skips closing ones, which start with "</". The space in
        // "<race " and "<planet " keeps the enclosing plural tags out of the count.
        for (size_t at = xml.find(tag); at != std::string::npos; at = xml.find(tag, at + 1)) ++n;
        return n;
    };
    EXPECT_NE(xml.find("name=\"The game alpha\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("type=\"multi\""), std::string::npos) << xml;
    EXPECT_EQ(count("<races"), 1u) << xml;
    EXPECT_EQ(count("<race "), 2u) << xml;
    EXPECT_EQ(count("<teams"), 1u) << xml;
    EXPECT_EQ(count("<planet "), 2u) << xml;
    EXPECT_EQ(count("<description"), 1u) << xml;
    EXPECT_EQ(count("<conditions"), 1u) << xml;
    EXPECT_NE(xml.find("planets_num=\"2\""), std::string::npos) << xml;
}

TEST_F(StatusLine, TheDailyLogsAreMailedOnceADay) {
    m_manager->GetTurnsLog().Write("alpha SERVER turn 1");
    m_manager->GetZombiesLog().Write("zombie");
    m_manager->Queries().MailTurnsLog("reports@example.org");
    m_manager->Queries().MailZombiesLog();
    EXPECT_TRUE(Mails().empty());  // the logs started today

    // One minute past midnight is enough to turn both logs into yesterday's.
    m_clock.Clock().Set(Utc(2024, 3, 6, 0, 1));
    // A null address sends nothing and also keeps the log, as the next call can still mail it.
    m_manager->Queries().MailTurnsLog(nullptr);
    EXPECT_TRUE(Mails().empty());
    m_manager->Queries().MailTurnsLog("reports@example.org");
    m_manager->Queries().MailZombiesLog();
    const auto mails = Mails();
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0].subject, "[QMR] Log of yesterday's active turns on server \"Ferund Vorlax\"");
    EXPECT_EQ(mails[0].addresses, "reports@example.org");
    EXPECT_EQ(ReadFile(Outbox() / mails[0].file), "alpha SERVER turn 1\r\n");
    EXPECT_EQ(mails[1].subject, "[QMR] Log of yesterday's zombie alerts.");
    EXPECT_EQ(mails[1].addresses, "gm@example.org");
    EXPECT_EQ(mails[1].codePage, "KOI8");
    // Mailing uses up the log file, which is why the repeated call below adds no third mail.
    EXPECT_FALSE(fs::exists(Root() / "turns.log"));
    m_manager->Queries().MailTurnsLog("reports@example.org");
    EXPECT_EQ(Mails().size(), 2u);
}

using Scheduling = ManagerFixture;

TEST_F(Scheduling, TheNextDueGameIsTheOneWithTheFewestSeconds) {
    std::string name = "x";
    // 60 seconds is the answer when nothing is due sooner, and the name passed in is cleared so
    // that no old value survives.
    EXPECT_EQ(m_manager->Turns().NextDueGame(name), 60u);
    EXPECT_EQ(name, "");
    const int32_t alpha = CreateGame("alpha", 2, 1);
    const int32_t beta = CreateGame("beta", 2, 1);
    // Tuesday: alpha at 10:30, beta at 10:20.
    m_manager->Turns().SetSchedulingParameters(alpha, 2, "10:30", "", true);
    m_manager->Turns().SetSchedulingParameters(beta, 2, "10:20", "", true);
    EXPECT_EQ(m_manager->Turns().NextDueGame(name), 60u);
    EXPECT_EQ(name, "");
    // Beta's 10:20 is now 30 seconds away, under the limit of 60, while alpha's 10:30 is still too
    // far off.
    m_clock.Clock().Set(Utc(2024, 3, 5, 10, 19, 30));
    EXPECT_EQ(m_manager->Turns().NextDueGame(name), 30u);
    EXPECT_EQ(name, "beta");
    WithGame(alpha, [](Game& g) {
        for (Race& r : g.Races) r.ready = true;
    });
    EXPECT_TRUE(m_manager->Turns().AreAllRacesReadyById(alpha));
    {
        // The schedule has its own allRacesReady flag, apart from the ready marks of the races,
        // and it is changed under its guard. Alpha accepts instant turns, so the flag makes it due
        // in 0 seconds, ahead of beta's 30. The block ends the guard before NextDueGame runs.
        SmartPtr<GameSlot> slot = m_manager->Table().GetGameSlot(alpha);
        CriticalSectionGuard<GameSchedule> s(&slot->schedule);
        s->allRacesReady = true;
    }
    EXPECT_EQ(m_manager->Turns().NextDueGame(name), 0u);
    EXPECT_EQ(name, "alpha");
}

TEST_F(Scheduling, NoTurnsAreMadeOnHolidaysEvenOverTheNewYear) {
    m_clock.Clock().Set(Utc(2024, 12, 31, 10, 0));
    // Holidays are given when a manager is constructed, so this test builds its own on the same
    // root folder instead of using the fixture's.
    SManagerInit init;
    init.RootFolder = Root().string();
    init.Holidays = "12/20-1/10";
    GamesManager manager(init);
    ASSERT_TRUE(SaveSmallGame(Root().string(), "alpha"));
    const int32_t id = manager.Table().OpenGame("alpha");
    manager.Turns().SetSchedulingParameters(id, 2, "", "1h", true);  // 31 December 2024 is a Tuesday
    {
        SmartPtr<GameSlot> slot = manager.Table().GetGameSlot(id);
        CriticalSectionGuard<GameSchedule> s(&slot->schedule);
        // All races being ready would make the game due at once, so the 60 below shows the holiday
        // holding it back.
        s->allRacesReady = true;
    }
    std::string name = "x";
    EXPECT_EQ(manager.Turns().NextDueGame(name), 60u);
    EXPECT_EQ(name, "");
    // The range is month/day with both ends included and runs across the year's end: 10 January is
    // still a holiday, 11 January is not.
    m_clock.Clock().Set(Utc(2025, 1, 10, 10, 0));
    EXPECT_EQ(manager.Turns().NextDueGame(name), 60u);
    m_clock.Clock().Set(Utc(2025, 1, 11, 10, 0));
    EXPECT_EQ(manager.Turns().NextDueGame(name), 0u);
    EXPECT_EQ(name, "alpha");
}

TEST_F(Scheduling, ParametersAreSetAndReadPerWeekday) {
    const int32_t id = CreateGame("alpha", 2, 1);
    m_manager->Turns().SetSchedulingParameters(id, 3, "18:00;9:00", "2h from 8:00", false);
    m_manager->Turns().SetSchedulingParameters(id, 7, "1:00", "", true);
    // Null times leave day 3 as it was, including its period and its instant setting, although
    // this call passes an empty period and true.
    m_manager->Turns().SetSchedulingParameters(id, 3, nullptr, "", true);
    m_manager->Turns().ToHold(id, "3/9/2024 12:00");
    std::string times, period, hold;
    bool instant = true;
    m_manager->Turns().GetSchedulingParameters(id, 3, times, period, hold, instant);
    // Times come back sorted, each followed by a space, and the period is written out in full, so
    // the text differs from what was entered.
    EXPECT_EQ(times, "9:00 18:00 ");
    EXPECT_EQ(period, "2h 0m 0s from 8:00 ");
    EXPECT_EQ(hold, "03/09/2024 12:00");
    EXPECT_FALSE(instant);
    instant = true;
    // Day 7 is outside the week, so the 1:00 set above was not stored. The three strings still
    // hold day 3's values at this point and must come back empty.
    m_manager->Turns().GetSchedulingParameters(id, 7, times, period, hold, instant);
    EXPECT_TRUE(times.empty() && period.empty() && hold.empty());
    EXPECT_TRUE(instant);
    // An empty text lifts the hold.
    m_manager->Turns().ToHold(id, "");
    m_manager->Turns().GetSchedulingParameters(id, 3, times, period, hold, instant);
    EXPECT_EQ(hold, "");
}

TEST_F(Scheduling, ADueTurnIsMarkedServedAndRacesCanDeclareReady) {
    const int32_t id = CreateGame("alpha", 2, 1);
    // The game is found whatever the case of its name, and lastTurnTime is recorded so that the
    // turn counts as served.
    EXPECT_TRUE(m_manager->Turns().PrepareDueTurn("ALPHA"));
    EXPECT_EQ(Schedule(id).lastTurnTime, Utc(2024, 3, 5, 10, 1));
    EXPECT_FALSE(m_manager->Turns().PrepareDueTurn("nosuch"));
    EXPECT_TRUE(m_manager->Turns().ReadyToNextTurn(id, "race1"));
    // An unknown or empty race name is refused and marks nobody, so race0 still keeps the game
    // from being ready.
    EXPECT_FALSE(m_manager->Turns().ReadyToNextTurn(id, "nobody"));
    EXPECT_FALSE(m_manager->Turns().ReadyToNextTurn(id, ""));
    EXPECT_FALSE(m_manager->Turns().AreAllRacesReadyById(id));
    EXPECT_TRUE(m_manager->Turns().ReadyToNextTurn(id, "race0"));
    EXPECT_TRUE(m_manager->Turns().AreAllRacesReadyById(id));
    EXPECT_FALSE(m_manager->Turns().AreAllRacesReadyById(0));
}

TEST_F(Scheduling, TheCompleteReportGoesToTheGamesOwnGameMaster) {
    const int32_t plain = CreateGame("plain", 2, 4);
    // The return value is false here even though the report is written, so the test looks at the
    // file and the mails. Without a GMAddress the report stays in the "-" folder, with turn 4
    // padded to 004 in its name, and no mail goes out.
    EXPECT_FALSE(m_manager->Turns().MakeFullReport(plain));
    EXPECT_TRUE(fs::exists(GameFolder("plain") / "-" / "gmsinfo004.rep"));
    EXPECT_TRUE(Mails().empty());
    const int32_t id = CreateGame("alpha", 2, 4, "", [](Game& g) { g.GMAddress = "local@example.org"; });
    EXPECT_FALSE(m_manager->Turns().MakeFullReport(id));
    const auto mails = Mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].subject, "[QMR] {alpha} GMs complete report");
    EXPECT_EQ(mails[0].addresses, "local@example.org");
    EXPECT_EQ(mails[0].codePage, "ansi");
    EXPECT_EQ(mails[0].archiver, "zip");
}

}  // namespace
