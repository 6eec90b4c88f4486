/*
 * Checks the mailed "#query" commands: who may ask, what the answer says and where it goes. Each
 * test sets up a game, sends a command through Mail, and reads the reply either from the race's
 * newest "info" file or from the mail queue. Mail's result tells whether the command was accepted,
 * which is not the same as a favourable answer: some accepted queries are answered with a refusal
 * in the text. Answers contain dates and uptime, so the tests rely on the fixture's clock and
 * mostly compare the beginning of a text.
 */
#include "server/manager/tests/ManagerFixture.h"

using namespace VORLAX_KERNEL;
using namespace managertest;
namespace fs = std::filesystem;

namespace {

class Queries : public ManagerFixture {
protected:
    // The answer file of the newest "info" message of race n.
    std::string Answer(int n) {
        // The greatest name is taken as the newest, which works as long as the names sort in the
        // order they were written. With no answer file the result is an empty string, so the
        // caller's comparison fails rather than a read of a missing file.
        std::string newest;
        for (const auto& e : fs::directory_iterator(RaceFolder("alpha", n))) {
            const std::string name = e.path().filename().string();
            if (name.rfind("info", 0) == 0 && name > newest) newest = name;
        }
        return newest.empty() ? std::string() : ReadFile(RaceFolder("alpha", n) / newest);
    }
};

struct ReplyCase {
    const char* mail;
    const char* subject;
};

TEST_F(Queries, FaultyQueriesGetTheirReplies) {
    CreateGame("alpha", 2, 7);
    // A semicolon in the subject separates the complaint from the correct form. The number of
    // arguments is looked at first: "#query treaty alpha pw" is told that arguments are missing,
    // not that its password is wrong.
    const ReplyCase cases[] = {
        {"#query\n",
         "Need more arguments in 'query';Right query: #query <holidays|game|list|log|team|report|treaties|treaty>"},
        {"#QUERY REPORT alpha race0_pw\n",
         "Need more arguments in 'query report';Right query: #query report <gamename> <pass> <race1> <race2> ... "
         "<raceN>"},
        {"#query treaty alpha pw\n",
         "Need more arguments in 'query treaty';Right query: #query treaty <gamename> <pass> <ID1> [<ID2> ... <IDN>]"},
        {"#query game alpha\n", "Need more arguments in 'query game';Right query: #query game <gamename> <pass>"},
        {"#query game nosuch pw\n", "Unknown game nosuch."},
        {"#query game alpha wrong\n", "Process query error in game.;Right header: #query game alpha <pass>"},
        {"#query report alpha wrong race0\n",
         "Process query error in alpha.;Right header: #query report <gamesname> <pass> <race1> <race2> ... <raceN>"},
        {"#query weather\n",
         "The invalid argument in 'query';Right query: #query <holidays|game|list|log|team|report|treaties|treaty>"},
    };
    for (const ReplyCase& c : cases) {
        EXPECT_FALSE(Mail(c.mail)) << c.mail;
        // The reply goes to the sender's address, since a faulty query doesn't establish which
        // race is asking.
        EXPECT_EQ(LastSubjectTo("player@example.org"), c.subject) << c.mail;
    }
}

TEST_F(Queries, TheGameAnswerShowsTheScheduleAndTheGame) {
    const int32_t id = CreateGame("alpha", 2, 7, "tb");
    // Days are numbered with 1 for Monday, so this line shows up as "Mon:" and the next, with day
    // 3, as "Wed:".
    m_manager->Turns().SetSchedulingParameters(id, 1, "9:00 21:00", "", true);
    m_manager->Turns().SetSchedulingParameters(id, 3, "", "12h", true);
    m_manager->Turns().ToHold(id, "3/9/2024 12:00");
    {
        // The inner block releases the schedule's lock and the slot before the query is mailed, as
        // the answer reads this same schedule.
        SmartPtr<GameSlot> slot = m_manager->Table().GetGameSlot(id);
        CriticalSectionGuard<GameSchedule> s(&slot->schedule);
        s->lastTurnTime = Utc(2024, 3, 4, 18, 5);
    }
    // The command word works in capitals, and the surplus word at the end is ignored.
    EXPECT_TRUE(Mail("#QUERY GAME alpha race1_pw extra\n"));
    const std::string text = Answer(1);
    // The hold date given as "3/9/2024" comes back with two-digit month and day, and the time set
    // above stands beside the turn number.
    EXPECT_EQ(text.rfind("*** Schedule ***\r\n\r\nMon:\tat 9:00 21:00 \r\nWed:\tevery 12h 0m 0s \r\n\r\nInstant turn "
                         "generation mode: ON\r\nOn hold to 03/09/2024 12:00\r\n\r\n*** Information ***\r\n\r\nGame:\t"
                         "alpha\r\nTurn:\t7 (03/04/2024 18:05)\r\nRace:\trace1\r\n\r\nOptions list:",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("Current server uptime: "), std::string::npos);
    EXPECT_EQ(LastSubjectTo("race1@example.org"), "[QMR] {alpha} Turn 7 private message for race1 from SERVER");
}

TEST_F(Queries, CaptainsSeeTheirTeam) {
    const int32_t id = CreateGame("alpha", 4, 7, "", [](Game& g) {
        // Race 0 leads the three others, which are prepared to show one state each: orders sent,
        // nothing sent, and out of the game.
        g.Races[0].captainOf = {1, 2, 3};
        g.Races[1].ordersThisTurn = 1;
        g.Races[1].queryReportsThisTurn = 2;
        g.Races[3].isOut = true;
    });
    EXPECT_TRUE(Mail("#query team alpha race1_pw\n"));
    // A race that leads nobody gets an answer too, but it consists of the refusal.
    EXPECT_EQ(Answer(1).rfind("You're not a captain. Sorry.\r\n\r\n", 0), 0u);
    EXPECT_TRUE(Mail("#query team alpha race0_pw\n"));
    const std::string text = Answer(0);
    EXPECT_EQ(text.rfind("\t*** Team state ***\r\n\r\nGame: alphaTurn: 7Query: Tue Mar  5 10:00:00 2024\r\n", 0), 0u)
        << text;
    EXPECT_NE(text.find("\t\tResponse"), std::string::npos) << text;
    // The first number is the count of orders, the second is one more than queryReportsThisTurn:
    // race1 with 2 shows 3, race2 with 0 shows 1. A living race without orders is called asleep.
    EXPECT_NE(text.find("race1  1  3  alive"), std::string::npos) << text;
    EXPECT_NE(text.find("race2  0  1  asleep"), std::string::npos) << text;
    EXPECT_NE(text.find("race3  0  1  dead"), std::string::npos) << text;
    (void)id;
}

TEST_F(Queries, TreatiesAreListedForTheirMembersAndReadInFull) {
    const int32_t id = CreateGame("alpha", 3, 7);
    EXPECT_TRUE(Mail("#treaty alpha race0_pw race1\nFirst text.\n"));
    EXPECT_TRUE(Mail("#treaty alpha race0_pw race2\nSecond text.\n"));
    EXPECT_TRUE(Mail("#treaty alpha race1_pw race2\nThird text.\n"));
    const auto ids = WithGame(id, [](Game& g) {
        g.Treaties[1].value2 = 2;  // refused
        std::vector<std::string> out;
        // Ids are printed as unsigned numbers, the form used in the answers; a negative value1
        // printed as signed would not be found in the table.
        for (const STreaty& t : g.Treaties) out.push_back(std::to_string(static_cast<uint32_t>(t.value1)));
        return out;
    });
    EXPECT_TRUE(Mail("#query treaties alpha race0_pw\n"));
    const std::string table = Answer(0);
    EXPECT_NE(table.find("\t\tTreaties"), std::string::npos) << table;
    EXPECT_NE(table.find(ids[0]), std::string::npos);
    // The second treaty is hidden although race0 proposed it, because it was refused; the third is
    // hidden because race0 has no part in it.
    EXPECT_EQ(table.find(ids[1]), std::string::npos);
    EXPECT_EQ(table.find(ids[2]), std::string::npos);
    EXPECT_NE(table.find("race0  New  race1, race0"), std::string::npos) << table;

    // Asks for a treaty of its own, a foreign one, a word that is no id, and the first one again.
    // The two useless arguments don't spoil the query, and the repeated id is answered twice,
    // hence the count of 2.
    EXPECT_TRUE(Mail("#query treaty alpha race0_pw " + ids[0] + " " + ids[2] + " x " + ids[0] + "\n"));
    const std::string texts = Answer(0);
    size_t count = 0;
    for (size_t at = texts.find("First text."); at != std::string::npos; at = texts.find("First text.", at + 1))
        ++count;
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(texts.find("Third text."), std::string::npos);
}

TEST_F(Queries, ReportsAreSentAgainToTheirRaceOrItsCaptain) {
    const int32_t id = CreateGame("alpha", 3, 7, "", [](Game& g) {
        // Race 0 may read race1's reports but not race2's, which gives the request below four
        // different outcomes.
        g.Races[0].captainOf = {1};
        g.Races[1].queryReportsThisTurn = 1;
    });
    // A turn report is named by five letters and the turn, "race0" and "007". An intermediate one
    // has three letters, the turn and a two-digit number: "rac", "007", "00". Race 1 has a count
    // of 1, so its intermediate report is the one sent.
    WriteFile(RaceFolder("alpha", 0) / "race0007.rep", "own report");
    WriteFile(RaceFolder("alpha", 1) / "rac00700.rep", "intermediate");
    EXPECT_TRUE(Mail("#query report alpha race0_pw race0 race1 race2 nobody\n"));
    EXPECT_EQ(
        Answer(0).rfind("*** Query reports processing ***\r\n\r\nrace0\t - Ok\r\nrace1\t - Ok\r\nrace2\t - Access "
                        "denied\r\nnobody\t - Invalid race name\r\n\r\n",
                        0),
        0u)
        << Answer(0);
    const auto again = MailsAbout("by query from race0");
    // Two mails for four names: the refused and the unknown race are mentioned in the answer but
    // cause no mail.
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0].subject, "[QMR] {alpha} Turn 7 report for race0 by query from race0");
    EXPECT_EQ(MailText(again[1]), "intermediate");
    EXPECT_EQ(again[1].archiver, "ZIP");
    // Race 2 may ask for its own report, but no file was written for it. The query still succeeds
    // and the answer reports the problem.
    EXPECT_TRUE(Mail("#query report alpha race2_pw race2\n"));
    EXPECT_NE(Answer(2).find("race2\t - can't open report or report is not exist"), std::string::npos);
    // An anonymizer game still answers report queries, but no others.
    WithGame(id, [](Game& g) { g.Anonymizer = true; });
    EXPECT_TRUE(Mail("#query report alpha race0_pw race0\n"));
    EXPECT_FALSE(Mail("#query game alpha race0_pw\n"));
}

TEST_F(Queries, ARaceAsksABoundedNumberOfQueriesATurn) {
    const int32_t id = CreateGame("alpha", 2, 7);
    // The counter is set right at the limit, so the very next query is refused. It belongs to the
    // race, and race1 can still ask.
    WithGame(id, [](Game& g) { g.Races[0].spareCounter = kMaxServerRequestsPerTurn; });
    EXPECT_FALSE(Mail("#query game alpha race0_pw\n"));
    EXPECT_TRUE(Mail("#query game alpha race1_pw\n"));
}

TEST_F(Queries, TheLogAnswerIsBuiltForEachQuery) {
    m_manager->GetTurnsLog().Write("alpha SERVER turn 3");
    EXPECT_TRUE(Mail("#query log\n"));
    EXPECT_TRUE(Mail("#query LOG extra\n"));
    const auto mails = MailsAbout("Log of today's active turns");
    // Two queries bring two separate mails, the second despite its capitals and extra word.
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0].subject, "[QMR] Log of today's active turns on server \"Ferund Vorlax\"");
    EXPECT_EQ(mails[0].codePage, "KOI8");
    EXPECT_EQ(MailText(mails[0]).rfind("alpha SERVER turn 3\r\n\r\nCurrent server uptime: ", 0), 0u);
    // Nothing is left in the root.
    for (const auto& e : fs::directory_iterator(Root()))
        EXPECT_EQ(e.path().filename().string().rfind("turns", 0),
                  e.path().filename() == "turns.log" ? 0u : std::string::npos)
            << e.path();
}

TEST_F(Queries, HolidaysAndTheGamesListAreReusedForAnHour) {
    // The date decides the years in the answer: seen from 15 June 2024 the next 1 January and 1
    // March fall in 2025, while 20 and 25 December are still in 2024.
    m_clock.Clock().Set(Utc(2024, 6, 15, 10, 0));
    SManagerInit init;
    init.RootFolder = Root().string();
    init.MailQueue = &m_queue;
    // Given out of order on purpose of the check below: the answer sorts by month and day, so the
    // range from 12/20 comes before the single day 12/25. That range runs over New Year, and its
    // end gets the following year.
    init.Holidays = "12/25 1/1 12/20-1/10 3/1-3/10";
    m_manager.reset();
    m_manager = std::make_unique<GamesManager>(init);
    // Created in reverse order, yet the list has alpha first.
    CreateGame("beta", 2, 1);
    CreateGame("alpha", 2, 1);
    EXPECT_TRUE(Mail("#query holidays\n"));
    const auto first = MailsAbout("{*} Holidays list.");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].subject, "[QMR] {*} Holidays list.");
    const std::string text = MailText(first[0]);
    EXPECT_EQ(text.rfind("Holidays:\r\nAt 01/01/2025,\r\nFrom 03/01/2025 to 03/10/2025,\r\nFrom 12/20/2024 to "
                         "01/10/2025,\r\nAt 12/25/2024.\r\n\r\nOn these days the server will not generate new "
                         "turns.\r\nCurrent server uptime: ",
                         0),
              0u)
        << text;
    EXPECT_TRUE(Mail("#query list\n"));
    const auto list = MailsAbout("{*} Active games.");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(MailText(list[0]).rfind("Games list at Sat Jun 15 10:00:00 2024\r\n\r\nalpha\r\nbeta\r\n\r\nTotal: "
                                      "2\r\n\r\nCurrent server uptime: ",
                                      0),
              0u)
        << MailText(list[0]);

    // Within the hour the same answer goes again, even when the games changed.
    CreateGame("gamma", 2, 1);
    // After exactly 3600 seconds the stored answer is still valid; the one second added below
    // makes it expire, and gamma appears.
    m_clock.Clock().Advance(3600);
    EXPECT_TRUE(Mail("#query list\n"));
    EXPECT_EQ(MailText(MailsAbout("{*} Active games.").back()), MailText(list[0]));
    m_clock.Clock().Advance(1);
    EXPECT_TRUE(Mail("#query list\n"));
    EXPECT_NE(MailText(MailsAbout("{*} Active games.").back()).find("gamma"), std::string::npos);
    EXPECT_TRUE(Mail("#query holidays\n"));
    EXPECT_EQ(MailsAbout("{*} Holidays list.").size(), 2u);
}

}  // namespace
