#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

#include "platform/net/POP3.h"
#include "platform/net/tests/FakeServer.h"
#include "platform/net/tests/RealServers.h"
#include "server/host/AutomatedPlayers.h"
#include "server/host/HostWorkers.h"
#include "server/host/KorbastHost.h"
#include "server/host/tests/DirectTestClient.h"
#include "server/kernel/CriticalSectionGuard.h"
#include "server/kernel/GameSaveLoad.h"
#include "server/manager/Clock.h"
#include "server/manager/GamesManager.h"
#include "server/manager/tests/ManagerTestSupport.h"
#include "testsupport/Wait.h"

using namespace KORBAST_HOST;
using directtest::Client;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

TEST(KorbastHostTest, TheDailyRunComesAtOneMinutePastMidnight) {
    const std::pair<int, int64_t> cases[] = {{0, 60}, {59, 1}, {60, 86400}, {3600, 86400 - 3600 + 60}, {86399, 61}};
    for (const auto& [now, wait] : cases) EXPECT_EQ(HostWorkers::SecondsToDailyRun(now), wait) << now;
}

// Puts a file into a drop folder whole, as a program that drops mail does: written
// under a name the host passes over (a leading dot), then renamed. A file written
// in place can be taken by the host's scan while it is still empty.
void DropWhole(const fs::path& folder, const std::string& name, const std::string& text) {
    const fs::path hidden = folder / ("." + name);
    std::ofstream(hidden, std::ios::binary) << text;
    fs::rename(hidden, folder / name);
}

class KorbastHostFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // A small game as the game creators leave it: races with a coding, their folders.
        fs::create_directories(tmp.Path() / "root" / "alpha" / "data");
        VORLAX_KERNEL::Game game;
        managertest::BuildGame(game, "alpha", 2, 7);
        for (VORLAX_KERNEL::Race& r : game.Races) r.codepage = "KOI8";
        VORLAX_KERNEL::SGameScheduleRecord record;
        record.gameName = "alpha";
        record.turn = 7;
        ASSERT_TRUE(VORLAX_KERNEL::GameSaveLoad(tmp.Str() + "/root", {}).SaveGameDatabase(game, record));
        fs::create_directories(tmp.Path() / "root" / "alpha" / "0");
        fs::create_directories(tmp.Path() / "root" / "alpha" / "1");
        report = "alpha turn 7 report of race0\r\n";
        for (int i = 0; i < 500; ++i) report += "Planet P" + std::to_string(i) + " 10.00 20.00\r\n";
        std::ofstream(tmp.Path() / "root" / "alpha" / "0" / "race0007.rep", std::ios::binary) << report;
        // The automated players' lock is the user's: every program of the machine that runs a player or
        // checks orders takes it (tests of other programs too, for as long as their checks run). Each test
        // takes its own, so that its players never wait on another's.
        fs::create_directories(tmp.Path() / "run");
        ::setenv("XDG_RUNTIME_DIR", (tmp.Path() / "run").c_str(), 1);
        config.root = tmp.Str() + "/root";
        config.chatPort = static_cast<uint16_t>(realservers::FreePort());  // not the shared default
        config.listenPort = static_cast<uint16_t>(realservers::FreePort());
        config.locator = false;
        config.smtp.port = 1;  // nothing listens: mail waits in the queue
        config.smtp.timeoutMs = 500;
    }
    void TearDown() override {
        if (host) host->Stop();
    }
    void StartHost() {
        host = std::make_unique<KorbastHost>(config);
        std::string why;
        ASSERT_TRUE(host->Start(why)) << why;
    }
    bool Connect(Client& c) { return c.Connect("127.0.0.1", std::to_string(host->DirectPort()).c_str()) >= 0; }

    managertest::TempFolder tmp;
    HostConfig config;
    std::unique_ptr<KorbastHost> host;
    std::string report;
};

TEST_F(KorbastHostFixture, ARaceLogsInOverTheDirectProtocolAndFetchesItsReport) {
    StartHost();
    Client c;
    ASSERT_TRUE(Connect(c));
    const std::vector<std::string> greeting = c.Greeting();
    ASSERT_EQ(greeting.size(), 3u) << realservers::ReadAll(fs::path(config.root) / "korbast.log");
    EXPECT_EQ(greeting[2].rfind(">> alpha size:100.00 planets:2 races:2/2", 0), 0u) << greeting[2];
    c.Close();

    Client race;
    ASSERT_TRUE(Connect(race));
    ASSERT_TRUE(race.Login("Alpha", "race0", "race0_pw"));
    race.Send("info\r\n");
    bool turnSeen = false;
    for (const std::string& l : race.UntilPrompt()) turnSeen = turnSeen || l == "turn = 7\r\n";
    EXPECT_TRUE(turnSeen);
    std::string header;
    const std::optional<std::string> got = race.Download("report 7", &header);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, report);
    EXPECT_FALSE(race.Download("report 6", &header).has_value());
    EXPECT_FALSE(race.Download("read ../data/game.dtb", &header).has_value());

    Client other;
    ASSERT_TRUE(Connect(other));
    EXPECT_FALSE(other.Login("Alpha", "race1", "race0_pw"));
    Client unknown;
    ASSERT_TRUE(Connect(unknown));
    EXPECT_FALSE(unknown.Login("../Alpha", "race0", "race0_pw"));
}

TEST_F(KorbastHostFixture, MailFilesInTheDropFolderAreHandedOverAndRemoved) {
    StartHost();
    const fs::path drop = tmp.Path() / "root" / "input";
    std::ofstream(drop / "mail1.txt", std::ios::binary) << "#order Alpha race0_pw turn 7\r\n#end\r\n";
    std::ofstream(drop / "mail2.txt", std::ios::binary) << "hello\r\n";
    // The mail worker may already have taken them; either way they go.
    host->ScanDropFolderOnce();
    EXPECT_TRUE(PollUntil([&] { return fs::is_empty(drop); }));
    const fs::path processed = tmp.Path() / "root" / "processed";
    EXPECT_TRUE(fs::exists(processed / "mail1.txt"));
    EXPECT_TRUE(fs::exists(processed / "mail2.txt"));
    EXPECT_TRUE(fs::is_directory(tmp.Path() / "root" / "output"));
}

TEST_F(KorbastHostFixture, ARootOfTheEarlierLayoutKeepsItsWaitingMailAndItsGames) {
    const fs::path root = tmp.Path() / "root";
    fs::create_directories(root / "Input");
    std::ofstream(root / "Input" / "waiting.txt", std::ios::binary) << "hello\r\n";
    StartHost();
    EXPECT_FALSE(fs::exists(root / "Input"));
    EXPECT_TRUE(PollUntil([&] { return fs::exists(root / "processed" / "waiting.txt"); }));
    EXPECT_TRUE(fs::is_empty(root / "input"));
    std::vector<std::string> games;
    host->Manager()->Lifecycle().ListGameStatusLines(games);
    ASSERT_EQ(games.size(), 1u);
    EXPECT_NE(games[0].find("alpha?"), std::string::npos) << games[0];
    EXPECT_NE(games[0].find("turn=7"), std::string::npos) << games[0];
}

TEST_F(KorbastHostFixture, MailFromAPop3MailboxIsProcessedAndThenDeleted) {
    realservers::Dovecot pop3;
    pop3.AddMail("1.host",
                 "From: Zorg <race0@example.org>\r\nSubject: orders\r\n\r\n#order Alpha race0_pw turn 7\r\n#end\r\n");
    ASSERT_TRUE(pop3.Start());
    config.pop3.server = "127.0.0.1";
    config.pop3.port = pop3.Port();
    config.pop3.user = "player";
    config.pop3.password = "secret";
    config.pop3.intervalSeconds = 3600;
    StartHost();
    host->PollMailboxOnce();
    net::CPOP3 check("127.0.0.1", pop3.Port(), "player", "secret");
    ASSERT_EQ(check.Login(), 1);
    EXPECT_EQ(check.GetMessageCount(), 0);
    check.Quit();
}

TEST_F(KorbastHostFixture, AMailboxThatRefusesThePasswordIsLoggedWithItsAnswerButNotThePassword) {
    FakeServer pop3("+OK ready\r\n", [](const std::string& line) {
        return FakeServer::Answer{line.rfind("USER", 0) == 0 ? "+OK\r\n" : "-ERR [AUTH] Authentication failed.\r\n"};
    });
    config.pop3.server = "127.0.0.1";
    config.pop3.port = pop3.Port();
    config.pop3.user = "player";
    config.pop3.password = "s3cret!";
    config.pop3.intervalSeconds = 3600;
    StartHost();
    host->PollMailboxOnce();
    const std::string log = realservers::ReadAll(fs::path(config.root) / "korbast.log");
    EXPECT_NE(log.find("! Can't read the mailbox of \"player\" at \"127.0.0.1:" + std::to_string(pop3.Port()) +
                       "\": the server refused the password: \"-ERR [AUTH] Authentication failed.\"."),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("s3cret!"), std::string::npos) << log;
}

TEST_F(KorbastHostFixture, EveryHostLogLineCarriesItsTimeAndTheStartNamesWhereTheHostListens) {
    config.locator = true;
    config.locatorPort = static_cast<uint16_t>(realservers::FreePort());
    StartHost();
    Client race;
    ASSERT_TRUE(Connect(race));
    ASSERT_TRUE(race.Login("Alpha", "race0", "race0_pw"));
    Client wrong;
    ASSERT_TRUE(Connect(wrong));
    EXPECT_FALSE(wrong.Login("Alpha", "race1", "nothing"));
    const fs::path file = fs::path(config.root) / "korbast.log";
    ASSERT_TRUE(PollUntil([&] { return realservers::ReadAll(file).find("Direct login failed") != std::string::npos; }));
    const std::string log = realservers::ReadAll(file);
    EXPECT_NE(log.find("; the LAN locator on 127.0.0.1:" + std::to_string(host->LocatorPort()) + " (UDP)"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("; direct connections on 127.0.0.1:" + std::to_string(host->DirectPort())), std::string::npos);
    // Each line begins with its time, as the games manager's entries have it ("[Tue Mar  5 10:00:00 2024] ").
    const std::regex stamped(R"((\w+: )?\[\w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4}\] .*)");
    std::istringstream lines(log);
    int direct = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '*') continue;  // the manager's banner lines
        EXPECT_TRUE(std::regex_match(line, stamped)) << line;
        direct += line.find("Direct login") != std::string::npos;
    }
    EXPECT_EQ(direct, 2) << log;
}

TEST_F(KorbastHostFixture, MailHandedOverBeforeTheHostDiedIsDeletedWithoutBeingHandedOverAgain) {
    // A host killed before its POP3 session ended finds the mail it handed
    // over still in the mailbox; its journal says which. A mail cut short
    // while it was handed over counts as handed over when its game was saved
    // since the note, and is handed over again when it was not.
    realservers::Dovecot pop3;
    const char* const subjects[] = {"done", "saved since", "not saved"};
    const int raceOf[] = {0, 0, 1};
    for (int m = 0; m < 3; ++m)
        pop3.AddMail(std::to_string(m + 1) + ".host",
                     "From: <race" + std::to_string(raceOf[m]) + "@example.org>\r\nSubject: " + subjects[m] +
                         "\r\n\r\n#order Alpha race" + std::to_string(raceOf[m]) + "_pw turn 7\r\n#end\r\n");
    ASSERT_TRUE(pop3.Start());
    std::map<std::string, std::string> ids;  // subject -> id
    {
        net::CPOP3 look("127.0.0.1", pop3.Port(), "player", "secret");
        ASSERT_EQ(look.Login(), 1);
        ASSERT_EQ(look.GetMessageCount(), 3);
        for (int i = 0; i < 3; ++i) {
            net::CPOP3::HeaderMap headers;
            ASSERT_TRUE(look.GetHeaders(headers, i));
            std::string subject = headers["subject:"];
            while (!subject.empty() && (subject.back() == '\r' || subject.back() == '\n' || subject.back() == ' '))
                subject.pop_back();
            while (!subject.empty() && subject.front() == ' ') subject.erase(0, 1);
            ids[subject] = look.GetUniqueId(i);
        }
        look.Quit();
    }
    ASSERT_EQ(ids.size(), 3u);
    const std::string data = config.root + "/alpha/data/";
    struct stat st {};
    ASSERT_EQ(::stat((data + "game.dtb").c_str(), &st), 0);
    const std::string stamp = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
                              std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
                              std::to_string(st.st_mtim.tv_nsec);
    const fs::path journal = tmp.Path() / "root" / ".host" / "pop3-handed-over";
    fs::create_directories(journal.parent_path());
    std::ofstream(journal) << "done\tlong-gone-mail\n"
                           << "done\t" << ids["done"] << "\n"
                           << "taking\t" << data << "\t1:2:3:4.5\t" << ids["saved since"] << "\n"
                           << "taking\t" << data << "\t" << stamp << "\t" << ids["not saved"] << "\n";

    config.pop3.server = "127.0.0.1";
    config.pop3.port = pop3.Port();
    config.pop3.user = "player";
    config.pop3.password = "secret";
    StartHost();  // its mail worker looks at the mailbox at once
    int left = -1;
    PollUntil(
        [&] {
            net::CPOP3 check("127.0.0.1", pop3.Port(), "player", "secret");
            if (check.Login() == 1) left = check.GetMessageCount();
            check.Quit();
            return left == 0;
        },
        20s, 50ms);
    EXPECT_EQ(left, 0);
    VORLAX_KERNEL::GamesManager& games = *host->Manager();
    const VORLAX_KERNEL::SmartPtr<VORLAX_KERNEL::GameSlot> slot =
        games.Table().GetGameSlot(games.Table().OpenGame("alpha"));
    ASSERT_TRUE(slot.IsValid());
    {
        VORLAX_KERNEL::CriticalSectionGuard<VORLAX_KERNEL::Game> game(&slot->game);
        EXPECT_EQ(game->Races[0].ordersThisTurn, 0) << "handed over twice";
        EXPECT_EQ(game->Races[1].ordersThisTurn, 1)
            << realservers::ReadAll(journal) << realservers::ReadAll(fs::path(config.root) / "korbast.log");
    }
    // Names of mail no longer in the mailbox are dropped from the journal.
    host->Stop();
    host.reset();
    StartHost();
    PollUntil([&] { return realservers::ReadAll(journal).find("done") == std::string::npos; });
    EXPECT_EQ(realservers::ReadAll(journal), "");
}

TEST_F(KorbastHostFixture, OrdersUploadedDirectlyByEveryRaceMakeTheTurnWithoutWaitingForTheSchedule) {
    StartHost();
    // No turn times at all: only every race being ready makes the turn due.
    for (int race = 0; race < 2; ++race) {
        Client c;
        ASSERT_TRUE(Connect(c));
        const std::string name = "race" + std::to_string(race);
        ASSERT_TRUE(c.Login("Alpha", name, name + "_pw"));
        c.Send("order\r\n");
        c.Line();
        for (const std::string& l :
             {"#order Alpha " + name + "_pw turn 7", std::string("#finish"), std::string("#end"), std::string()}) {
            c.Send(l + "\r\n");
            c.Line();
        }
    }
    // The scheduler sleeps up to a minute between looks unless the upload wakes it.
    VORLAX_KERNEL::GamesManager& games = *host->Manager();
    const int32_t id = games.Table().OpenGame("alpha");
    int turn = 7;
    PollUntil(
        [&] {
            const VORLAX_KERNEL::SmartPtr<VORLAX_KERNEL::GameSlot> slot = games.Table().GetGameSlot(id);
            VORLAX_KERNEL::CriticalSectionGuard<VORLAX_KERNEL::Game> game(&slot->game);
            turn = game->Turn;
            return turn != 7;
        },
        30s, 20ms);
    EXPECT_EQ(turn, 8) << realservers::ReadAll(fs::path(config.root) / "korbast.log");
}

TEST_F(KorbastHostFixture, ATurnMadeByTheRealEngineQueuesAReportForEveryRace) {
    StartHost();
    int turn = 0;
    ASSERT_TRUE(host->MakeTurn("Alpha", turn)) << realservers::ReadAll(fs::path(config.root) / "korbast.log");
    EXPECT_EQ(turn, 8);
    int reports = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(config.root) / "MailQueue"))
        if (entry.path().extension() == ".job" &&
            realservers::ReadAll(entry.path()).find("Turn 8") != std::string::npos)
            ++reports;
    EXPECT_GE(reports, 2) << realservers::ReadAll(fs::path(config.root) / "korbast.log");
    Client race;
    ASSERT_TRUE(Connect(race));
    ASSERT_TRUE(race.Login("Alpha", "race1", "race1_pw"));
    std::string header;
    const std::optional<std::string> got = race.Download("report 8", &header);
    ASSERT_TRUE(got.has_value());
    EXPECT_NE(got->find("race1"), std::string::npos);
}

TEST_F(KorbastHostFixture, AGameCreatedThroughTheExportedInterfaceIsPlayableAtOnce) {
    StartHost();
    SNewGame game;
    game.name = "Beta";
    game.size = 200;
    game.planets = 20;
    game.players = {{"zorgons", "zpass", "zorg@example.org", "KOI8", ""}, {"", "second", "b@example.org", "KOI8", ""}};
    std::ofstream(fs::path(config.root) / "names.dic") << "[1Names]\nKrell\nVorn\n";
    game.players = {game.players[0], game.players[1]};
    ASSERT_TRUE(host->CreateGameDirectly(game)) << realservers::ReadAll(fs::path(config.root) / "korbast.log");
    EXPECT_FALSE(host->CreateGameDirectly(game));  // the name is taken
    Client race;
    ASSERT_TRUE(Connect(race));
    ASSERT_TRUE(race.Login("Beta", "zorgons", "zorgons_zpass"))
        << realservers::ReadAll(fs::path(config.root) / "korbast.log");
    std::map<std::string, std::string> values;
    EXPECT_TRUE(host->QueryInformation("Beta", {}, values));
    EXPECT_FALSE(values.empty());
    EXPECT_TRUE(host->MessageToRace("Beta", "Welcome to the game.", {"zorgons"}, 0));
    EXPECT_FALSE(host->MessageToRace("Nowhere", "Hello", {}, 0));
    EXPECT_EQ(host->GetMinimumPlanets("", 5), 0);
}

// A player slot without a name for which the name dictionary gives none is
// left unfilled: the game is made with the other players.
TEST_F(KorbastHostFixture, ASlotNoNameCanBeDrawnForIsLeftUnfilled) {
    fs::create_directories(config.root);
    std::ofstream(fs::path(config.root) / "names.dic") << "";  // a dictionary that draws nothing
    StartHost();
    SNewGame game;
    game.name = "Gamma";
    game.size = 200;
    game.planets = 20;
    game.players = {{"zorgons", "zpass", "zorg@example.org", "KOI8", ""},
                    {"", "second", "b@example.org", "KOI8", ""},
                    {"humans", "hpass", "h@example.org", "KOI8", ""}};
    const std::string log = (fs::path(config.root) / "korbast.log").string();
    ASSERT_TRUE(host->CreateGameDirectly(game)) << realservers::ReadAll(log);
    EXPECT_NE(realservers::ReadAll(log).find("the slot is left unfilled"), std::string::npos);
    for (const auto& [race, password] : {std::pair{"zorgons", "zorgons_zpass"}, std::pair{"humans", "humans_hpass"}}) {
        Client c;
        ASSERT_TRUE(Connect(c));
        EXPECT_TRUE(c.Login("Gamma", race, password)) << race << "\n" << realservers::ReadAll(log);
    }
    std::map<std::string, std::string> values;
    ASSERT_TRUE(host->QueryInformation("Gamma", {}, values));
}

TEST_F(KorbastHostFixture, AutomatedRacesArePlayedByTheirProgramsWithinTheirTimeLimit) {
    // Number 0's player keeps the report it was given and answers a comment;
    // number 1's never answers and is ended at the time limit. Players run at
    // idle priority: on a machine at load 16 to 30 even this two-line script
    // takes from 2 s to more than 12 s, so the limit leaves it room.
    const fs::path scripts = tmp.Path() / "players";
    fs::create_directories(scripts);
    std::ofstream(scripts / "answer.sh") << "cat > given.rep\nprintf '# thinking of %s\\n' \"$PWD\" >&2\n";
    std::ofstream(scripts / "silent.sh") << "exec sleep 120\n";
    config.aiPlayer = "/bin/sh \"" + (scripts / "answer.sh").string() + "\"";
    config.aiPlayers[1] = "/bin/sh " + (scripts / "silent.sh").string();
    config.aiTimeLimitSeconds = 30;
    StartHost();
    SNewGame game;
    game.name = "bots";
    game.size = 200;
    game.planets = 30;
    game.players = {{"zorgons", "zpass", "zorg@example.org", "KOI8", ""}};
    game.automated = {"", "1Sleeper"};
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(host->CreateGameDirectly(game)) << realservers::ReadAll(fs::path(config.root) / "korbast.log");
    const fs::path first = fs::path(config.root) / "bots" / "1", second = fs::path(config.root) / "bots" / "2";
    PollUntil(
        [&] {
            return realservers::ReadAll(fs::path(config.root) / "korbast.log").find("past its time limit") !=
                   std::string::npos;
        },
        150s, 20ms);
    const std::string log = realservers::ReadAll(fs::path(config.root) / "korbast.log");
    EXPECT_NE(log.find("The automated player of race 2 of game \"bots\" gave no orders: it ran past its time limit"),
              std::string::npos)
        << log;
    // The silent player was ended at its limit, not when it would have ended itself (after 120 s).
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::seconds(30));
    EXPECT_LT(elapsed, std::chrono::seconds(115));
    // The first player read its race's report of the turn in its own folder,
    // and its orders went in as the race's: the game wrote their listing.
    std::string reportName;
    for (const auto& e : fs::directory_iterator(first))
        if (e.path().extension() == ".rep") reportName = e.path().filename().string();
    ASSERT_FALSE(reportName.empty());
    EXPECT_EQ(realservers::ReadAll(first / "ai" / "given.rep"), realservers::ReadAll(first / reportName));
    const bool listed = PollUntil([&] {
        for (const auto& e : fs::directory_iterator(first))
            if (e.path().extension() == ".irp" &&
                realservers::ReadAll(e.path()).find("# thinking of") != std::string::npos)
                return true;
        return false;
    });
    EXPECT_TRUE(listed) << log;
    EXPECT_FALSE(fs::exists(second / "ai" / "given.rep"));
    // Fed once a turn: asking about the game again runs nobody.
    EXPECT_EQ(host->QueryGamesInfo("bots").rfind("bots?", 0), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::string later = realservers::ReadAll(fs::path(config.root) / "korbast.log");
    size_t limits = 0;
    for (size_t at = later.find("past its time limit"); at != std::string::npos;
         at = later.find("past its time limit", at + 1))
        ++limits;
    EXPECT_EQ(limits, 1u) << later;
}

TEST_F(KorbastHostFixture, ThePersonalServerPlaysTheAutomatedRacesOnlyOfTheGamesItsOwnerMade) {
    // The player counts its runs (at idle priority it may wait long on a busy machine) in its race's folder and answers
    // a comment.
    const fs::path scripts = tmp.Path() / "players";
    fs::create_directories(scripts);
    std::ofstream(scripts / "count.sh") << "cat > given.rep\necho run >> runs.txt\nprintf '# here\\n' >&2\n";
    config.aiPlayer = "/bin/sh \"" + (scripts / "count.sh").string() + "\"";
    const auto game = [](const char* name) {
        SNewGame g;
        g.name = name;
        g.size = 200;
        g.planets = 30;
        g.players = {{"zorgons", "zpass", "", "KOI8", ""}};
        g.automated = {"Robot"};
        return g;
    };
    const auto runs = [&](const char* name) {
        const std::string text = realservers::ReadAll(fs::path(config.root) / name / "1" / "ai" / "runs.txt");
        return std::count(text.begin(), text.end(), '\n');
    };
    // A game of an ordinary server in the same folder, which plays its automated race there.
    StartHost();
    ASSERT_TRUE(host->CreateGameDirectly(game("theirs")));
    ASSERT_TRUE(PollUntil([&] { return runs("theirs") == 1; }, 120s));
    host->Stop();

    // The personal server over that folder plays only the game its owner makes with an automated race.
    host = std::make_unique<KorbastHost>(config);
    host->SetDesktopMode();
    std::string why;
    ASSERT_TRUE(host->Start(why)) << why;
    ASSERT_TRUE(host->CreateGameDirectly(game("mine")));
    ASSERT_TRUE(PollUntil([&] { return runs("mine") == 1; }, 120s));
    int turn = 0;
    ASSERT_TRUE(host->MakeTurn("theirs", turn));
    ASSERT_TRUE(host->MakeTurn("mine", turn));
    // The players run in the order their games were queued: theirs would have run before mine.
    ASSERT_TRUE(PollUntil([&] { return runs("mine") == 2; }, 120s))
        << realservers::ReadAll(fs::path(config.root) / "korbast.log");
    EXPECT_EQ(runs("theirs"), 1);
    // Started again, the personal server still knows which game is its owner's.
    host->Stop();
    host = std::make_unique<KorbastHost>(config);
    host->SetDesktopMode();
    ASSERT_TRUE(host->Start(why)) << why;
    ASSERT_TRUE(host->MakeTurn("theirs", turn));
    ASSERT_TRUE(host->MakeTurn("mine", turn));
    ASSERT_TRUE(PollUntil([&] { return runs("mine") == 3; }, 120s));
    EXPECT_EQ(runs("theirs"), 1);
}

TEST_F(KorbastHostFixture, NoAutomatedPlayerRunsForAFinishedGame) {
    const fs::path scripts = tmp.Path() / "players";
    fs::create_directories(scripts);
    std::ofstream(scripts / "count.sh") << "cat > given.rep\necho run >> runs.txt\nprintf '# here\\n' >&2\n";
    config.aiPlayer = "/bin/sh \"" + (scripts / "count.sh").string() + "\"";
    const auto game = [](const char* name) {
        SNewGame g;
        g.name = name;
        g.size = 200;
        g.planets = 30;
        g.players = {{"zorgons", "zpass", "", "KOI8", ""}};
        g.automated = {"Robot"};
        return g;
    };
    const auto runs = [&](const char* name) {
        const std::string text = realservers::ReadAll(fs::path(config.root) / name / "1" / "ai" / "runs.txt");
        return std::count(text.begin(), text.end(), '\n');
    };
    StartHost();
    ASSERT_TRUE(host->CreateGameDirectly(game("done")));
    ASSERT_TRUE(PollUntil([&] { return runs("done") == 1; }, 120s));
    // The game ends; its automated race would have a report to play again.
    VORLAX_KERNEL::GamesManager& manager = *host->Manager();
    const int32_t id = manager.Table().FindOpenGame("done");
    manager.Table().WithGame(id, false, [](VORLAX_KERNEL::Game& g) { return g.Completed = true; });
    manager.Queries().AutomatedRaceNotFed(id, 1);
    host->QueryGamesInfo("done");
    // The launcher takes games in turn: once a later game's player ran, the finished game had its chance.
    ASSERT_TRUE(host->CreateGameDirectly(game("after")));
    ASSERT_TRUE(PollUntil([&] { return runs("after") == 1; }, 120s));
    EXPECT_EQ(runs("done"), 1);
}

TEST(AutomatedPlayersTest, CommandLinesSplitAtBlanksOutsideQuotes) {
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"tromlet teldplay", {"tromlet", "teldplay"}},
        {"  \"/opt/my games/tromlet\"\t\"/opt/my games/teldplay\" -x ",
         {"/opt/my games/tromlet", "/opt/my games/teldplay", "-x"}},
        {"a \"\" b", {"a", "", "b"}},
        {"", {}},
    };
    for (const auto& [line, words] : cases) EXPECT_EQ(AutomatedPlayers::SplitCommand(line), words) << line;
}

TEST_F(KorbastHostFixture, AGameFromAScenarioFileIsMadeThroughTheExportedInterface) {
    StartHost();
    IKorbastHost& api = *host;
    const std::string scenario = std::string(ZELK_TEST_DATA) + "/charter.xml";
    std::string name, why;
    ASSERT_TRUE(api.CreateScenarioGame(scenario, name, why))
        << why << realservers::ReadAll(fs::path(config.root) / "korbast.log");
    EXPECT_EQ(name, "outpost");
    EXPECT_TRUE(why.empty());
    EXPECT_TRUE(fs::exists(fs::path(config.root) / "outpost" / "data" / "game.dtb"));
    const int32_t id = host->Manager()->Table().OpenGame(name);
    ASSERT_NE(id, 0);
    EXPECT_FALSE(host->Manager()->Queries().IsWaitingForPlayers(id));
    std::map<std::string, std::string> values;
    EXPECT_TRUE(api.QueryInformation(name, {}, values));

    // Refusals say why and name no game.
    std::ofstream(tmp.Path() / "broken.xml") << "<scenario name=\"x\" id=\"x\"><planets";
    std::ofstream(tmp.Path() / "other.xml") << "<?xml version=\"1.0\"?><notascenario/>";
    const std::pair<std::string, const char*> refused[] = {
        {scenario, "the charter's name is taken now"},
        {(tmp.Path() / "missing.xml").string(), "no such file"},
        {(tmp.Path() / "broken.xml").string(), "unfinished XML"},
        {(tmp.Path() / "other.xml").string(), "another root element"},
        {tmp.Str(), "a folder"},
    };
    for (const auto& [file, what] : refused) {
        name = "stale";
        why.clear();
        EXPECT_FALSE(api.CreateScenarioGame(file, name, why)) << what;
        EXPECT_TRUE(name.empty()) << what;
        EXPECT_FALSE(why.empty()) << what;
    }
    host->Stop();
    EXPECT_FALSE(api.CreateScenarioGame(scenario, name, why));
    EXPECT_EQ(why, "the host is not running");
}

TEST_F(KorbastHostFixture, AScenarioGameWithTwoFreeRacesGetsItsPlayersByDirectLoginAndStarts) {
    StartHost();
    std::string name, why;
    ASSERT_TRUE(host->CreateScenarioGame(std::string(ZELK_TEST_DATA) + "/two_free.xml", name, why))
        << why << realservers::ReadAll(fs::path(config.root) / "korbast.log");
    auto gameLine = [&] {
        Client c;
        if (!Connect(c)) return std::string();
        for (const std::string& line : c.Greeting())
            if (line.rfind(">> " + name + " ", 0) == 0) return line;
        return std::string();
    };
    EXPECT_NE(gameLine().find("status:suspended"), std::string::npos) << gameLine();
    // A seat is taken by the first login of a new name; a taken name needs its password.
    Client first;
    ASSERT_TRUE(Connect(first));
    ASSERT_TRUE(first.Login(name, "Pilot", "wings")) << realservers::ReadAll(fs::path(config.root) / "korbast.log");
    Client thief;
    ASSERT_TRUE(Connect(thief));
    EXPECT_FALSE(thief.Login(name, "Pilot", "other"));
    EXPECT_TRUE(host->Manager()->Queries().IsWaitingForPlayers(host->Manager()->Table().OpenGame(name)));
    // The last seat taken starts the game: every race gets its letter and report.
    Client second;
    ASSERT_TRUE(Connect(second));
    ASSERT_TRUE(second.Login(name, "Rover", "wheels"));
    const int32_t id = host->Manager()->Table().OpenGame(name);
    EXPECT_FALSE(host->Manager()->Queries().IsWaitingForPlayers(id));
    EXPECT_NE(gameLine().find("status:normal"), std::string::npos) << gameLine();
    // The players play under their names with their passwords.
    Client race;
    ASSERT_TRUE(Connect(race));
    ASSERT_TRUE(race.Login(name, "Rover", "Rover_wheels"));
    race.Send("info\r\n");
    bool turnSeen = false;
    for (const std::string& l : race.UntilPrompt()) turnSeen = turnSeen || l == "turn = 0\r\n";
    EXPECT_TRUE(turnSeen);
    std::string header;
    EXPECT_TRUE(race.Download("report 0", &header).has_value());
    EXPECT_NE(realservers::ReadAll(fs::path(config.root) / "korbast.log").find("has all its players and starts"),
              std::string::npos);
}

TEST_F(KorbastHostFixture, GamesAreClosedOpenedAgainAndErasedThroughTheExportedInterface) {
    StartHost();
    IKorbastHost& api = *host;
    std::string name, why;
    ASSERT_NE(host->Manager()->Table().FindOpenGame("alpha"), 0);  // every game of the root is open after Start

    ASSERT_TRUE(api.CloseGame("alpha", why)) << why;
    EXPECT_EQ(host->Manager()->Table().FindOpenGame("alpha"), 0);
    EXPECT_TRUE(fs::exists(fs::path(config.root) / "alpha" / "data" / "game.dtb"));  // saved, not lost
    EXPECT_FALSE(api.CloseGame("alpha", why));                                       // no longer open
    EXPECT_FALSE(why.empty());

    // By its name, by its folder's path, by a path with a trailing slash or a ".." inside the root.
    const std::string byName[] = {"alpha", config.root + "/alpha", config.root + "/alpha/",
                                  config.root + "/alpha/../alpha"};
    for (const std::string& request : byName) {
        ASSERT_TRUE(api.CloseGame("alpha", why) || host->Manager()->Table().FindOpenGame("alpha") == 0);
        name = "stale";
        EXPECT_TRUE(api.OpenGame(request, name, why)) << request << ": " << why;
        EXPECT_EQ(name, "alpha") << request;
        EXPECT_NE(host->Manager()->Table().FindOpenGame("alpha"), 0) << request;
    }

    // Nothing outside the root's own game folders is opened, closed or erased.
    fs::create_directories(tmp.Path() / "outside" / "beta" / "data");
    fs::copy_file(fs::path(config.root) / "alpha" / "data" / "game.dtb",
                  tmp.Path() / "outside" / "beta" / "data" / "game.dtb");
    fs::create_symlink(tmp.Path() / "outside" / "beta", fs::path(config.root) / "linked");
    const std::pair<std::string, const char*> refused[] = {
        {"nowhere", "an unknown game"},
        {"", "an empty name"},
        {"..", "the root's parent"},
        {tmp.Str() + "/outside/beta", "a game folder outside the root"},
        {config.root + "/../outside/beta", "a path climbing out of the root"},
        {config.root + "/linked", "a link out of the root"},
        {config.root + "/alpha/data", "a folder deeper than a game's"},
        {config.root, "the root itself"},
    };
    for (const auto& [request, what] : refused) {
        name = "stale";
        why.clear();
        EXPECT_FALSE(api.OpenGame(request, name, why)) << what;
        EXPECT_TRUE(name.empty()) << what;
        EXPECT_FALSE(why.empty()) << what;
        EXPECT_FALSE(api.EraseGamesData(request, why)) << what;
        EXPECT_FALSE(api.CloseGame(request, why)) << what;
    }
    EXPECT_TRUE(fs::exists(tmp.Path() / "outside" / "beta" / "data" / "game.dtb"));

    // Erasing an open game removes its folder and takes it out of memory.
    ASSERT_NE(host->Manager()->Table().FindOpenGame("alpha"), 0);
    ASSERT_TRUE(api.EraseGamesData("alpha", why)) << why;
    EXPECT_FALSE(fs::exists(fs::path(config.root) / "alpha"));
    EXPECT_EQ(host->Manager()->Table().FindOpenGame("alpha"), 0);
    EXPECT_FALSE(api.OpenGame("alpha", name, why));
    EXPECT_FALSE(api.EraseGamesData("alpha", why));

    // A closed game is erased too.
    fs::create_directories(fs::path(config.root) / "gamma" / "data");
    VORLAX_KERNEL::Game gamma;
    managertest::BuildGame(gamma, "gamma", 2, 1);
    VORLAX_KERNEL::SGameScheduleRecord record;
    record.gameName = "gamma";
    record.turn = 1;
    ASSERT_TRUE(VORLAX_KERNEL::GameSaveLoad(config.root, {}).SaveGameDatabase(gamma, record));
    ASSERT_TRUE(api.OpenGame("gamma", name, why)) << why;
    ASSERT_TRUE(api.CloseGame(name, why)) << why;
    ASSERT_TRUE(api.EraseGamesData("gamma", why)) << why;
    EXPECT_FALSE(fs::exists(fs::path(config.root) / "gamma"));

    host->Stop();
    EXPECT_FALSE(api.OpenGame("alpha", name, why));
    EXPECT_EQ(why, "the host is not running");
}

TEST_F(KorbastHostFixture, TurnsScheduleHoldAndReportsAreReachedThroughTheExportedInterface) {
    StartHost();
    IKorbastHost& api = *host;
    const fs::path data = fs::path(config.root) / "alpha" / "data";
    // Roll-back puts the previous turn back byte for byte.
    int turn = -1;
    ASSERT_TRUE(api.MakeTurn("alpha", turn)) << realservers::ReadAll(fs::path(config.root) / "korbast.log");
    EXPECT_EQ(turn, 8);
    const std::string before = realservers::ReadAll(data / "gamedat.7");
    ASSERT_FALSE(before.empty());
    ASSERT_TRUE(api.Rollback("alpha", turn));
    EXPECT_EQ(turn, 7);
    EXPECT_EQ(realservers::ReadAll(data / "game.dtb"), before);
    EXPECT_FALSE(api.Rollback("nosuchgame", turn));
    EXPECT_EQ(turn, -1);

    // Schedule and hold, as set, are read back.
    ASSERT_TRUE(api.SetSchedulingParameters("alpha", 3, "18:00", "1h 30m", true));
    EXPECT_FALSE(api.SetSchedulingParameters("alpha", 7, "18:00", "", true));
    ASSERT_TRUE(api.ToHold("alpha", "12/31/2099 23:59"));
    std::string times, period, hold;
    bool instant = false;
    ASSERT_TRUE(api.GetSchedulingParameters("alpha", 3, times, period, hold, instant));
    EXPECT_EQ(times, "18:00 ");
    EXPECT_EQ(period, "1h 30m 0s ");
    EXPECT_FALSE(hold.empty());
    EXPECT_TRUE(instant);
    EXPECT_FALSE(api.GetSchedulingParameters("alpha", -1, times, period, hold, instant));

    // Status, readiness, logins and the game master's complete report.
    const std::string status = api.QueryGamesInfo("alpha");
    EXPECT_EQ(status.rfind("alpha?size=100&turn=7&", 0), 0u) << status;
    EXPECT_NE(status.find("notfinished=race0(0),race1(1)&"), std::string::npos) << status;
    EXPECT_TRUE(api.ReadyToNextTurn("alpha", "race0"));
    EXPECT_FALSE(api.ReadyToNextTurn("alpha", "nobody"));
    EXPECT_EQ(api.QueryGamesInfo("alpha").find("race0(0)"), std::string::npos);
    EXPECT_TRUE(api.UserAuthentication("alpha", "race1", "race1_pw"));
    EXPECT_FALSE(api.UserAuthentication("alpha", "race1", "race0_pw"));
    EXPECT_FALSE(api.GMAuthentication("alpha", ""));                // the game has no game-master password
    fs::create_directories(fs::path(config.root) / "alpha" / "-");  // the game master's folder
    EXPECT_TRUE(api.MakeFullReport("alpha"));
    EXPECT_TRUE(fs::exists(fs::path(config.root) / "alpha" / "-" / "gmsinfo007.rep"));
    EXPECT_FALSE(api.MakeFullReport("../alpha"));
    EXPECT_TRUE(api.QueryGamesInfo("nosuchgame").empty());
}

TEST_F(KorbastHostFixture, TheMaintenanceWorkerDetachesArchivesAndBacksUpByTheServersClock) {
    VORLAX_KERNEL::FakeClock clock(1709632800);  // Tuesday 5 March 2024, 10:00 UTC
    VORLAX_KERNEL::SetServerClock(&clock);
    struct Restore {
        ~Restore() { VORLAX_KERNEL::SetServerClock(nullptr); }
    } restore;
    // Two finished games, their last turns six and eight days ago.
    for (const auto& [name, days] : {std::pair<std::string, int>{"recent", 6}, {"old", 8}}) {
        fs::create_directories(fs::path(config.root) / name / "data");
        VORLAX_KERNEL::Game game;
        managertest::BuildGame(game, name, 2, 30);
        game.Completed = true;
        VORLAX_KERNEL::SGameScheduleRecord record;
        record.gameName = name;
        record.turn = 30;
        record.completed = true;
        record.TimeStamp = clock.Now() - days * 86400;
        ASSERT_TRUE(VORLAX_KERNEL::GameSaveLoad(config.root, {}).SaveGameDatabase(game, record));
    }
    StartHost();
    VORLAX_KERNEL::GamesManager& games = *host->Manager();
    const int32_t alpha = games.Table().OpenGame("alpha");
    auto state = [&](int32_t id) {
        const VORLAX_KERNEL::SmartPtr<VORLAX_KERNEL::GameSlot> slot = games.Table().GetGameSlot(id);
        VORLAX_KERNEL::CriticalSectionGuard<VORLAX_KERNEL::Game> game(&slot->game);
        return game->DatabaseState;
    };

    EXPECT_EQ(host->MaintainOnce(), std::vector<std::string>{"old"});
    const fs::path archive = fs::path(config.root) / "Archive", backup = fs::path(config.root) / "Backup";
    EXPECT_TRUE(fs::exists(archive / "old" / "data" / "game.dtb"));
    EXPECT_FALSE(fs::exists(fs::path(config.root) / "old"));
    EXPECT_EQ(games.Table().FindOpenGame("old"), 0);
    for (const char* name : {"alpha", "recent"}) EXPECT_TRUE(fs::exists(backup / (std::string(name) + ".dtb"))) << name;
    EXPECT_EQ(realservers::ReadAll(backup / "alpha.dtb"),
              realservers::ReadAll(fs::path(config.root) / "alpha" / "data" / "game.dtb"));
    EXPECT_EQ(state(alpha), VORLAX_KERNEL::DbLoaded);

    // Idle for five minutes, a game is dropped from memory; archive and
    // backup wait for their day.
    clock.Advance(301);
    fs::remove(backup / "alpha.dtb");
    EXPECT_TRUE(host->MaintainOnce().empty());
    EXPECT_EQ(state(alpha), VORLAX_KERNEL::DbDetached);
    EXPECT_FALSE(fs::exists(backup / "alpha.dtb"));
    // A day on, the other game is a week past its last turn.
    clock.Advance(86400);
    EXPECT_EQ(host->MaintainOnce(), std::vector<std::string>{"recent"});
    EXPECT_TRUE(fs::exists(backup / "alpha.dtb"));
    EXPECT_TRUE(fs::exists(archive / "recent" / "data" / "game.dtb"));
}

TEST_F(KorbastHostFixture, ANewGameRequestDroppedInTheDropFolderMakesAGameAndMailsItsLetters) {
    StartHost();
    std::string request = "#newgame\r\n  Request-Made \r\n2\r\n150\r\n20\r\n\r\n-\r\n";
    for (int i = 1; i <= 2; ++i)
        request += std::to_string(i) + "\r\nplayer" + std::to_string(i) + "\r\nsecret" + std::to_string(i) + "\r\np" +
                   std::to_string(i) + "@players.test\r\nKOI8\r\n\r\n-\r\n";
    DropWhole(fs::path(config.root) / "input", "request.txt", request);
    // The host's own mail worker scans the folder as soon as it starts, so
    // either it or this scan takes the request: one of them makes the game.
    int taken = host->ScanDropFolderOnce();
    PollUntil(
        [&] {
            if (host->Manager()->Table().FindOpenGame("request-made") != 0) return true;
            taken += host->ScanDropFolderOnce();
            return false;
        },
        20s, 100ms);
    EXPECT_LE(taken, 1);
    const int32_t id = host->Manager()->Table().FindOpenGame("request-made");
    ASSERT_NE(id, 0) << realservers::ReadAll(fs::path(config.root) / "korbast.log");
    EXPECT_TRUE(fs::exists(fs::path(config.root) / "request-made" / "data" / "game.dtb"));
    int letters = 0;
    for (const auto& e : fs::directory_iterator(fs::path(config.root) / "MailQueue"))
        letters += e.path().extension() == ".job" &&
                   realservers::ReadAll(e.path()).find("Welcome to new request-made game") != std::string::npos;
    EXPECT_EQ(letters, 2);
    // The same request again makes nothing.
    DropWhole(fs::path(config.root) / "input", "again.txt", request);
    const auto refused = [&] {
        return realservers::ReadAll(fs::path(config.root) / "korbast.log").find("made no game") != std::string::npos;
    };
    host->ScanDropFolderOnce();
    EXPECT_TRUE(PollUntil(refused));
}

TEST_F(KorbastHostFixture, DesktopModeReachesTheGamesManager) {
    host = std::make_unique<KorbastHost>(config);
    host->SetDesktopMode();
    std::string why;
    ASSERT_TRUE(host->Start(why)) << why;
    EXPECT_TRUE(host->Manager()->DesktopMode);
}

TEST_F(KorbastHostFixture, APortHeldByAnotherProgramStopsTheServerButNotThePersonalOne) {
    // Another program holds the listener's port.
    StartHost();
    config.listenPort = static_cast<uint16_t>(host->DirectPort());
    std::string why;
    {
        KorbastHost second(config);
        EXPECT_FALSE(second.Start(why));
        EXPECT_NE(why.find("can't listen"), std::string::npos) << why;
    }
    // The player's own server runs its games without the listener and says why.
    KorbastHost personal(config);
    personal.SetDesktopMode();
    std::vector<std::string> notices;
    std::mutex lock;
    personal.SetNoticeSink([&](uint32_t code, const std::string& text) {
        std::lock_guard guard(lock);
        if (code == 0) notices.push_back(text);
    });
    why.clear();
    ASSERT_TRUE(personal.Start(why)) << why;
    // Its owner's programs still reach it at that port, through its local socket.
    EXPECT_EQ(personal.DirectPort(), config.listenPort);
    EXPECT_NE(personal.Manager()->Table().FindOpenGame("alpha"), 0);
    {
        // Every line of the host's log reaches the owner; the port's line once.
        std::lock_guard guard(lock);
        const std::string line = "can't listen on 127.0.0.1:" + std::to_string(config.listenPort);
        EXPECT_EQ(std::count_if(notices.begin(), notices.end(),
                                [&](const std::string& n) { return n.find(line) != std::string::npos; }),
                  1);
    }
    personal.Stop();
}

TEST_F(KorbastHostFixture, TheSchedulerMakesADueTurnOnItsOwn) {
    StartHost();
    VORLAX_KERNEL::GamesManager& games = *host->Manager();
    const int32_t id = games.Table().OpenGame("alpha");
    ASSERT_NE(id, 0);
    // A turn every minute on every day; the game has never had one, so it is due.
    for (int day = 0; day < 7; ++day) games.Turns().SetSchedulingParameters(id, day, "", "0h 1m 0s", false);
    host->WakeScheduler();
    int turn = 0;
    PollUntil(
        [&] {
            const VORLAX_KERNEL::SmartPtr<VORLAX_KERNEL::GameSlot> slot = games.Table().GetGameSlot(id);
            VORLAX_KERNEL::CriticalSectionGuard<VORLAX_KERNEL::Game> game(&slot->game);
            turn = game->Turn;
            return turn >= 8;
        },
        30s, 20ms);
    EXPECT_GE(turn, 8) << realservers::ReadAll(fs::path(config.root) / "korbast.log");
}

// An SMTP server (aiosmtpd) that refuses its service (554 to HELO and EHLO)
// while the file "refuse" is in its folder, refuses every recipient whose
// address begins with "bad", and takes each other mail into the Maildir
// "out" of that folder.
class RefusingSmtp {
public:
    RefusingSmtp() : m_dir(realservers::MakeWorkFolder("zelk_refusing_")), m_port(realservers::FreePort()) {
        for (const char* sub : {"cur", "new", "tmp"}) fs::create_directories(m_dir / "out" / sub);
        std::ofstream(m_dir / "refuse") << "refuse\n";
    }
    ~RefusingSmtp() {
        realservers::StopProcess(realservers::ReadAll(m_dir / "pid"));
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    bool Start() {
        std::ofstream(m_dir / "server.py") << R"(import mailbox, os, signal, sys, time
from aiosmtpd.controller import Controller
folder, port = sys.argv[1], int(sys.argv[2])
class Handler:
    async def handle_HELO(self, server, session, envelope, hostname):
        if os.path.exists(os.path.join(folder, 'refuse')):
            return '554 5.7.1 Service refused'
        session.host_name = hostname
        return '250 {}'.format(server.hostname)
    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        if os.path.exists(os.path.join(folder, 'refuse')):
            return ['554 5.7.1 Service refused']
        session.host_name = hostname
        return responses
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.startswith('bad'):
            return '550 5.1.1 No such user'
        envelope.rcpt_tos.append(address)
        return '250 OK'
    async def handle_DATA(self, server, session, envelope):
        mailbox.Maildir(os.path.join(folder, 'out')).add(envelope.content)
        return '250 OK'
controller = Controller(Handler(), hostname='127.0.0.1', port=port)
controller.start()
signal.signal(signal.SIGTERM, lambda *a: sys.exit(0))
while True:
    time.sleep(1)
)";
        const std::string start = "/usr/bin/python3 " + (m_dir / "server.py").string() + " " + m_dir.string() + " " +
                                  std::to_string(m_port) + " </dev/null >" + (m_dir / "smtp.log").string() +
                                  " 2>&1 & echo $! > " + (m_dir / "pid").string();
        return std::system(start.c_str()) == 0 && realservers::WaitForPort(m_port);
    }
    void Accept() { fs::remove(m_dir / "refuse"); }
    size_t Delivered() const {
        size_t n = 0;
        for (const auto& e : fs::directory_iterator(m_dir / "out" / "new")) n += e.is_regular_file() ? 1 : 0;
        return n;
    }
    uint16_t Port() const { return m_port; }

private:
    fs::path m_dir;
    uint16_t m_port;
};

// While the mail server refuses what the host sends, a due turn is not made
// (the players would not get its reports) and the scheduler says why; once
// mail goes out again, the turn comes without anyone asking.
TEST_F(KorbastHostFixture, TheSchedulerMakesNoTurnWhileMailIsRefusedAndMakesItOnceMailGoesOut) {
    RefusingSmtp smtp;
    ASSERT_TRUE(smtp.Start());
    config.smtp.port = smtp.Port();
    config.smtp.retrySeconds = 1;
    config.smtp.failureGraceSeconds = 0;
    StartHost();
    const fs::path log = fs::path(config.root) / "korbast.log";
    // A mail waits for the server, which refuses it.
    const fs::path letter = tmp.Path() / "letter.txt";
    std::ofstream(letter) << "Hello.\r\n";
    ASSERT_TRUE(host->QueueOutgoingMail("A letter", letter.string(), "player@loop.test", "KOI8", ""));
    auto logHas = [&](const std::string& text) { return realservers::ReadAll(log).find(text) != std::string::npos; };
    auto savedTurn = [&] {
        VORLAX_KERNEL::Game game;
        game.Name = "alpha";
        VORLAX_KERNEL::SGameScheduleRecord record;
        return VORLAX_KERNEL::GameSaveLoad(config.root, {}).LoadGameDatabase(game, record) ? game.Turn : -1;
    };
    ASSERT_TRUE(PollUntil([&] { return logHas("! Can't connect to SMTP-server"); }, 10s)) << realservers::ReadAll(log);

    // A turn every minute on every day; the game has never had one, so it is due.
    for (int day = 0; day < 7; ++day) ASSERT_TRUE(host->SetSchedulingParameters("alpha", day, "", "0h 1m 0s", false));
    const std::string cancelled = "Turns making in game \"alpha\" is cancelled owning to failure in delivering system.";
    ASSERT_TRUE(PollUntil([&] { return logHas(cancelled); }, 10s)) << realservers::ReadAll(log);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(savedTurn(), 7);
    EXPECT_EQ(host->Manager()
                  ->Queries()
                  .GetGameStatus(host->Manager()->Table().OpenGame("alpha"), nullptr, nullptr)
                  .find("&turn=8"),
              std::string::npos);
    EXPECT_EQ(smtp.Delivered(), 0u);

    // The server takes mail again: the waiting mail goes, then the turn is made.
    smtp.Accept();
    ASSERT_TRUE(PollUntil([&] { return savedTurn() == 8; }, 20s)) << realservers::ReadAll(log);
    EXPECT_GE(smtp.Delivered(), 1u);
}

// A mail the server refuses for its address is kept for later, while the
// mail after it goes out and the turns go on.
TEST_F(KorbastHostFixture, AMailRefusedForItsAddressHoldsBackNeitherTheOtherMailNorTheTurns) {
    RefusingSmtp smtp;
    ASSERT_TRUE(smtp.Start());
    smtp.Accept();
    config.smtp.port = smtp.Port();
    config.smtp.retrySeconds = 1;
    config.smtp.failureGraceSeconds = 0;
    StartHost();
    const fs::path log = fs::path(config.root) / "korbast.log";
    const fs::path letter = tmp.Path() / "letter.txt";
    std::ofstream(letter) << "Hello.\r\n";
    ASSERT_TRUE(host->QueueOutgoingMail("To nobody", letter.string(), "bad@loop.test", "KOI8", ""));
    ASSERT_TRUE(host->QueueOutgoingMail("To a player", letter.string(), "player@loop.test", "KOI8", ""));
    ASSERT_TRUE(PollUntil([&] { return smtp.Delivered() == 1; }, 10s)) << realservers::ReadAll(log);
    for (int day = 0; day < 7; ++day) ASSERT_TRUE(host->SetSchedulingParameters("alpha", day, "", "0h 1m 0s", false));
    const int32_t id = host->Manager()->Table().OpenGame("alpha");
    ASSERT_TRUE(PollUntil(
        [&] {
            return host->Manager()->Queries().GetGameStatus(id, nullptr, nullptr).find("&turn=8") != std::string::npos;
        },
        20s))
        << realservers::ReadAll(log);
    EXPECT_EQ(realservers::ReadAll(log).find("cancelled owning to failure"), std::string::npos);
}

TEST_F(KorbastHostFixture, AGameWhoseRacesWereAllReadyGetsItsTurnAfterARestartWithoutAnyoneAsking) {
    // The host stopped (or died) with every race ready: nobody logs in or
    // mails afterwards, yet the turn comes.
    {
        VORLAX_KERNEL::Game game;
        managertest::BuildGame(game, "alpha", 2, 7);
        game.ListNotFinished = true;
        for (VORLAX_KERNEL::Race& r : game.Races) {
            r.codepage = "KOI8";
            r.ready = true;
        }
        VORLAX_KERNEL::SGameScheduleRecord record;
        record.gameName = "alpha";
        record.turn = 7;
        record.allReady = true;
        ASSERT_TRUE(VORLAX_KERNEL::GameSaveLoad(config.root, {}).SaveGameDatabase(game, record));
    }
    StartHost();
    auto savedTurn = [&] {
        VORLAX_KERNEL::Game game;
        game.Name = "alpha";
        VORLAX_KERNEL::SGameScheduleRecord record;
        return VORLAX_KERNEL::GameSaveLoad(config.root, {}).LoadGameDatabase(game, record) ? game.Turn : -1;
    };
    int turn = 7;
    PollUntil(
        [&] {
            turn = savedTurn();
            return turn == 8;
        },
        30s, 20ms);
    EXPECT_EQ(turn, 8) << realservers::ReadAll(fs::path(config.root) / "korbast.log");
}

TEST_F(KorbastHostFixture, StoppingSavesTheGamesAndEndsPromptly) {
    StartHost();
    Client c;
    ASSERT_TRUE(Connect(c));
    ASSERT_TRUE(c.Login("Alpha", "race0", "race0_pw"));
    const auto start = std::chrono::steady_clock::now();
    host->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    host.reset();
    VORLAX_KERNEL::Game game;
    VORLAX_KERNEL::SGameScheduleRecord schedule;
    VORLAX_KERNEL::GameSaveLoad files(config.root, {});
    schedule.gameName = "alpha";
    game.Name = "alpha";
    EXPECT_TRUE(files.LoadGameDatabase(game, schedule));
    EXPECT_EQ(game.Turn, 7);
}

TEST_F(KorbastHostFixture, TheProgramRunsUntilSigtermAndStopsCleanly) {
    const fs::path ini = tmp.Path() / "korbast.ini";
    std::ofstream(ini) << "[Settings]\nRoot=" << config.root << "\nListenPort=" << config.listenPort
                       << "\nLocator=0\nSMTPPort=1\n";
    const pid_t pid = ::fork();
    if (pid == 0) {
        const std::string program = std::string(ZELK_BINARY_DIR) + "/korbast";
        ::execl(program.c_str(), "korbast", "--config", ini.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(realservers::WaitForPort(config.listenPort));
    Client c;
    ASSERT_GE(c.Connect("127.0.0.1", std::to_string(config.listenPort).c_str()), 0);
    EXPECT_TRUE(c.Login("Alpha", "race1", "race1_pw"));
    ::kill(pid, SIGTERM);
    int status = 0;
    PollUntil([&] { return ::waitpid(pid, &status, WNOHANG) != 0; }, 20s, 20ms);
    ASSERT_TRUE(WIFEXITED(status)) << "korbast did not stop on SIGTERM";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string log = realservers::ReadAll(fs::path(config.root) / "korbast.log");
    EXPECT_NE(log.find("* Korbast stopped."), std::string::npos) << log;
}

}  // namespace
