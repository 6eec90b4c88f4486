// The korbast program killed with SIGKILL while it works, then started again
// over the same root folder: a turn in the making, mail being fetched from a
// real POP3 mailbox, outgoing mail waiting in the queue. What it acknowledged
// before it died must survive, and nothing may happen twice.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e/support/KorbastProcess.h"
#include "platform/net/POP3.h"
#include "platform/net/tests/RealServers.h"
#include "server/host/KorbastHost.h"
#include "server/host/tests/DirectTestClient.h"
#include "server/kernel/Game.h"
#include "server/kernel/GameSaveLoad.h"
#include "server/manager/Clock.h"
#include "server/manager/GamesManager.h"
#include "server/manager/tests/ManagerTestSupport.h"
#include "testsupport/Wait.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr const char* kGame = "crash";

std::mt19937& Random() {
    static std::mt19937 random(static_cast<unsigned>(std::random_device{}()));
    return random;
}

// How many times what stands in text.
size_t CountOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The game of that name as saved under a root folder; false when it does not load.
bool LoadGameAt(const fs::path& folderRoot, const std::string& name, VORLAX_KERNEL::Game& game) {
    game.Name = name;
    VORLAX_KERNEL::SGameScheduleRecord record;
    record.gameName = name;
    return VORLAX_KERNEL::GameSaveLoad(folderRoot.string(), {}).LoadGameDatabase(game, record);
}

// The korbast program as a child process; killed by its own pid when the
// test ends, whatever happened in it.
class Program : public korbastprocess::Host {
public:
    using Host::Host;
    ~Program() { Kill(); }
    // A clean end within ten seconds; true when it exited with 0.
    bool Stop() { return Host::Stop(10s); }
};

struct RaceInfo {
    std::string name;
    std::string password;  // as the game holds it
    std::string home;      // its home planet's name at the start
};

class HostCrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = tmp.Path() / "root";
        listenPort = realservers::FreePort();
    }

    // A host run inside the test's process over the root: no listener, no
    // locator, no chat, no automated players, and an SMTP server nobody
    // listens at (the letters wait in the queue).
    KORBAST_HOST::HostConfig InProcessConfig() const {
        KORBAST_HOST::HostConfig config;
        config.root = root.string();
        config.listen = false;
        config.locator = false;
        config.chat = false;
        config.smtp.port = 1;
        config.smtp.timeoutMs = 200;
        config.aiPlayer = "/bin/false";
        return config;
    }

    // Makes the game through the host's own new-game path (in this process,
    // before the program runs): every race with its address, turns as soon as
    // every race is ready, then saved by stopping the host.
    void MakeGame(int races, int planets, double size) {
        KORBAST_HOST::KorbastHost host(InProcessConfig());
        std::string why;
        ASSERT_TRUE(host.Start(why)) << why;
        KORBAST_HOST::SNewGame game;
        game.name = kGame;
        game.size = size;
        game.planets = planets;
        for (int i = 0; i < races; ++i) {
            const std::string name = std::string(1, static_cast<char>('A' + i)) + "race";
            game.players.push_back(
                {name, "pw" + std::to_string(i), "r" + std::to_string(i) + "@loop.test", "KOI8", ""});
        }
        ASSERT_TRUE(host.CreateGameDirectly(game)) << Log();
        VORLAX_KERNEL::GamesManager& manager = *host.Manager();
        const int32_t id = manager.Table().OpenGame(kGame);
        ASSERT_NE(id, 0);
        for (int day = 0; day < 7; ++day) manager.Turns().SetSchedulingParameters(id, day, "", "", true);
        host.Stop();

        VORLAX_KERNEL::Game saved;
        ASSERT_TRUE(Load(saved));
        ASSERT_EQ(static_cast<int>(saved.Races.size()), races);
        for (const VORLAX_KERNEL::Race& r : saved.Races) {
            ASSERT_FALSE(r.ownedPlanets.empty()) << r.name;
            this->races.push_back({r.name, r.password, saved.GetPlanet(*r.ownedPlanets.begin()).name});
        }
    }

    void WriteIni(const std::string& extra = "") {
        std::ofstream(tmp.Path() / "korbast.ini")
            << "[Settings]\nRoot=" << root.string() << "\nListenPort=" << listenPort
            << "\nLocator=0\nSMTPServer=127.0.0.1\nSMTPFrom=korbast@loop.test\n"
            << extra;
        // It may hold the mailbox password: the owner's alone.
        fs::permissions(tmp.Path() / "korbast.ini", fs::perms::owner_read | fs::perms::owner_write);
        program = std::make_unique<Program>(tmp.Path() / "korbast.ini", tmp.Path() / "korbast.out");
    }
    // Started and listening. Its own log line says so: a connection to its
    // port would list the games, which opens them, and hide whether the
    // host finds them by itself.
    bool StartProgram() {
        auto starts = [&] {
            const std::string log = realservers::ReadAll(root / "korbast.log");
            size_t n = 0;
            for (size_t at = log.find("* Korbast started"); at != std::string::npos;
                 at = log.find("* Korbast started", at + 1))
                ++n;
            return n;
        };
        const size_t before = starts();
        return program->Start() && PollUntil([&] { return starts() > before; }, 10s, 10ms);
    }

    // The game as saved on disk; false when it does not load.
    bool Load(VORLAX_KERNEL::Game& game) const { return LoadGameAt(root, kGame, game); }
    int SavedTurn() const {
        VORLAX_KERNEL::Game game;
        return Load(game) ? game.Turn : -1;
    }
    // A finished game makes no more turns.
    bool SavedGameFinished() const {
        VORLAX_KERNEL::Game game;
        return Load(game) && game.IsCompleted();
    }

    std::string Log() const {
        return realservers::ReadAll(root / "korbast.log") + realservers::ReadAll(tmp.Path() / "korbast.out");
    }

    // The orders of one race over the direct protocol; true when the host
    // answered every line and came back to its prompt (the upload is acknowledged).
    bool Upload(const RaceInfo& race, const std::vector<std::string>& lines) {
        directtest::Client c;
        c.SetTimeout(10000);
        if (c.Connect("127.0.0.1", std::to_string(listenPort).c_str()) < 0) return false;
        if (!c.Login(kGame, race.name, race.password)) return false;
        c.Send("order\r\n");
        c.Line();
        std::vector<std::string> all = lines;
        all.push_back("#end");
        all.push_back("");
        for (const std::string& l : all) {
            c.Send(l + "\r\n");
            if (c.Line().empty()) return false;
        }
        return c.Bytes(1) == ":";
    }
    std::string Renamed(size_t race, int turn) const { return "N" + std::to_string(race) + "T" + std::to_string(turn); }
    // Every race renames its home planet and says it is ready.
    void OrderTurn(int turn, bool ready = true) {
        for (size_t i = 0; i < races.size(); ++i) {
            const std::string planet = turn == 0 ? races[i].home : Renamed(i, turn - 1);
            std::vector<std::string> lines = {
                "#order " + std::string(kGame) + " " + races[i].password + " turn " + std::to_string(turn),
                "N " + planet + " " + Renamed(i, turn)};
            if (ready) lines.push_back("#finish");
            ASSERT_TRUE(Upload(races[i], lines)) << races[i].name << "\n" << Log();
        }
    }
    // The names every race's home planet has in the saved game.
    std::vector<std::string> HomeNames() const {
        VORLAX_KERNEL::Game game;
        std::vector<std::string> names;
        if (!Load(game)) return names;
        for (const VORLAX_KERNEL::Race& r : game.Races)
            names.push_back(r.ownedPlanets.empty() ? "" : game.GetPlanet(*r.ownedPlanets.begin()).name);
        return names;
    }
    fs::path Data() const { return root / kGame / "data"; }
    // The turn reports written for a turn, by file name.
    std::set<std::string> Reports(int turn) const {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%03d.rep", turn);
        std::set<std::string> found;
        for (const auto& e : fs::recursive_directory_iterator(root / kGame)) {
            const std::string name = e.path().filename().string();
            if (e.path().parent_path().filename() != "statistics" && name.size() > 7 &&
                name.compare(name.size() - 7, 7, suffix) == 0)
                found.insert(name);
        }
        return found;
    }

    managertest::TempFolder tmp;
    fs::path root;
    int listenPort = 0;
    std::vector<RaceInfo> races;
    std::unique_ptr<Program> program;
};

// Killed at a random moment after the turn began (its backup appeared), the
// game loads at the old turn with its orders or at the new turn made whole;
// started again, the host makes that turn from the orders it acknowledged,
// and then the next one.
TEST_F(HostCrashTest, AKillInTheMiddleOfATurnLeavesAGameThatGoesOn) {
    MakeGame(16, 600, 300);
    if (HasFatalFailure()) return;
    WriteIni();
    ASSERT_TRUE(StartProgram()) << Log();
    // The last race's #finish makes the turn at once: watch for its start.
    OrderTurn(0);
    if (HasFatalFailure()) return;
    const bool began = PollUntil([&] { return fs::exists(Data() / "gamedat.0"); }, 10s, 0ms);
    // Weighted towards the start, where the turn engine's own work is short.
    const double share = std::uniform_real_distribution<double>(0, 1)(Random());
    const int delay = static_cast<int>(80000 * share * share);
    std::this_thread::sleep_for(std::chrono::microseconds(delay));
    program->Kill();
    ASSERT_TRUE(began) << Log();

    const int turn = SavedTurn();
    // Where the kill landed, for whoever reads the output.
    std::cout << "killed " << delay << " us into the turn: saved turn " << turn << ", "
              << (fs::exists(Data() / "turn.unfinished") ? "reports unfinished" : "no turn unfinished") << ", "
              << Reports(1).size() << " reports of the new turn\n";
    ASSERT_TRUE(turn == 0 || turn == 1) << "the game does not load after the kill: " << turn << "\n" << Log();
    if (turn == 0) {
        // Every acknowledged order is still in the game.
        VORLAX_KERNEL::Game game;
        ASSERT_TRUE(Load(game));
        for (const VORLAX_KERNEL::Race& r : game.Races) EXPECT_TRUE(r.ready) << r.name;
    }

    ASSERT_TRUE(StartProgram()) << Log();
    ASSERT_TRUE(PollUntil([&] { return SavedTurn() == 1 && Reports(1).size() == races.size(); }, 20s))
        << "turn " << SavedTurn() << ", " << Reports(1).size() << " reports\n"
        << Log();
    std::vector<std::string> expected;
    for (size_t i = 0; i < races.size(); ++i) expected.push_back(Renamed(i, 0));
    EXPECT_EQ(HomeNames(), expected);

    // The next turn comes as usual.
    OrderTurn(1);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(PollUntil([&] { return SavedTurn() == 2 && Reports(2).size() == races.size(); }, 20s)) << Log();
    expected.clear();
    for (size_t i = 0; i < races.size(); ++i) expected.push_back(Renamed(i, 1));
    EXPECT_EQ(HomeNames(), expected);
    EXPECT_TRUE(program->Stop()) << Log();
}

// Orders dropped for every race, then the turn they make ready; the host is
// killed at a random moment of that, twenty times over twenty turns, and
// each time started again until the turn is done. With nothing to send the
// mail to, every mail the host ever queued is still in its queue: each is
// there exactly once (a listing per order, a report per race and turn).
TEST_F(HostCrashTest, TwentyKillsWhileOrdersComeInAndTurnsAreMadeQueueEveryMailOnce) {
    MakeGame(16, 200, 300);
    if (HasFatalFailure()) return;
    WriteIni("SMTPPort=1\n");
    auto dropOrders = [&](int turn) {
        for (size_t i = 0; i < races.size(); ++i) {
            const std::string planet = turn == 0 ? races[i].home : Renamed(i, turn - 1);
            const fs::path temp = tmp.Path() / ("t" + std::to_string(turn) + "_" + std::to_string(i));
            std::ofstream(temp, std::ios::binary)
                << "#order " << kGame << " " << races[i].password << " turn " << turn << "\r\nN " << planet << " "
                << Renamed(i, turn) << "\r\n#finish\r\n#end\r\n";
            fs::rename(temp, root / "input" / temp.filename());
        }
    };
    auto turnDone = [&](int turn) {
        return SavedTurn() == turn + 1 && !fs::exists(Data() / "turn.unfinished") && fs::is_empty(root / "input") &&
               Reports(turn + 1).size() == races.size();
    };
    // One turn without a kill tells how long the work takes.
    dropOrders(0);
    auto begin = std::chrono::steady_clock::now();
    ASSERT_TRUE(StartProgram()) << Log();
    ASSERT_TRUE(PollUntil([&] { return turnDone(0); }, 30s)) << Log();
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begin);
    ASSERT_TRUE(program->Stop()) << Log();
    int landed = 0;
    for (int turn = 1; turn <= 20; ++turn) {
        dropOrders(turn);
        begin = std::chrono::steady_clock::now();
        ASSERT_TRUE(program->Start());
        std::this_thread::sleep_until(
            begin + std::chrono::microseconds(std::uniform_int_distribution<int64_t>(0, span.count())(Random())));
        program->Kill();
        landed += turnDone(turn) ? 0 : 1;
        ASSERT_GE(SavedTurn(), turn) << "the game does not load after kill " << turn << "\n" << Log();
        ASSERT_TRUE(StartProgram()) << Log();
        ASSERT_TRUE(PollUntil([&] { return turnDone(turn); }, 30s)) << "turn " << turn << "\n" << Log();
        ASSERT_TRUE(program->Stop()) << Log();
    }
    std::cout << landed << " of 20 kills landed before the turn's work was done\n";

    std::map<std::pair<std::string, std::string>, int> queued;
    for (const auto& e : fs::directory_iterator(root / "MailQueue")) {
        if (e.path().extension() != ".job") continue;
        std::ifstream in(e.path());
        std::string subject, to;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("subject=", 0) == 0) subject = line.substr(8);
            if (line.rfind("addresses=", 0) == 0) to = line.substr(10);
        }
        ++queued[{subject, to}];
    }
    for (const auto& [mail, count] : queued) EXPECT_EQ(count, 1) << mail.first << " to " << mail.second;
    for (int turn = 0; turn <= 20; ++turn) {
        for (size_t i = 0; i < races.size(); ++i) {
            const std::string to = "r" + std::to_string(i) + "@loop.test";
            const std::string head = "[QMR] {" + std::string(kGame) + "} Turn ";
            EXPECT_EQ(
                queued.count({head + std::to_string(turn) + " order translation listing for " + races[i].name, to}), 1u)
                << turn << " " << races[i].name;
            EXPECT_EQ(queued.count({head + std::to_string(turn + 1) + " report for " + races[i].name, to}), 1u)
                << turn << " " << races[i].name;
        }
    }
    std::vector<std::string> expected;
    for (size_t i = 0; i < races.size(); ++i) expected.push_back(Renamed(i, 20));
    EXPECT_EQ(HomeNames(), expected);
}

// Orders waiting for the host (in a POP3 mailbox, in its drop folder); the
// host is killed while it works through them, several times, and started
// again. Every order ends up applied exactly once: each race's order counter
// is one, its listing written once, its planet renamed, and nothing waits.
class OrderIntakeCrashTest : public HostCrashTest {
protected:
    std::string OrderText(size_t i) const {
        return "#order " + std::string(kGame) + " " + races[i].password + " turn 0\r\nN " + races[i].home + " " +
               Renamed(i, 0) + "\r\n#end\r\n";
    }
    std::vector<std::string> Listings() const {
        std::vector<std::string> found;
        for (const auto& e : fs::recursive_directory_iterator(root / kGame))
            if (e.path().extension() == ".irp") found.push_back(e.path().filename().string());
        return found;
    }
    // Killed at a random moment once the first order of the run went in,
    // up to three times, then left to finish; `waiting` counts what is left.
    void KillWhileOrdersComeIn(const std::function<int()>& waiting) {
        for (int kill = 0; kill < 3; ++kill) {
            const size_t before = Listings().size();
            if (before == races.size()) break;
            ASSERT_TRUE(StartProgram()) << Log();
            PollUntil([&] { return Listings().size() > before; }, 10s, 0ms);
            std::this_thread::sleep_for(
                std::chrono::microseconds(std::uniform_int_distribution<int>(0, 30000)(Random())));
            program->Kill();
            VORLAX_KERNEL::Game game;
            ASSERT_TRUE(Load(game)) << Log();
        }
        ASSERT_TRUE(StartProgram()) << Log();
        ASSERT_TRUE(PollUntil([&] { return Listings().size() >= races.size() && waiting() == 0; }, 20s))
            << Listings().size() << " listings, " << waiting() << " orders left\n"
            << Log();
        EXPECT_TRUE(program->Stop()) << Log();
        // Where the kills landed, for whoever reads the output.
        const std::string log = realservers::ReadAll(root / "korbast.log");
        std::cout << "orders cut short by a kill: " << CountOf(log, "had been handed over") << " found saved, "
                  << CountOf(log, "is handed over again") << " handed over again\n";

        EXPECT_EQ(Listings().size(), races.size());
        VORLAX_KERNEL::Game game;
        ASSERT_TRUE(Load(game));
        for (size_t i = 0; i < races.size(); ++i) {
            EXPECT_EQ(game.Races[i].ordersThisTurn, 1) << races[i].name << "\n" << Log();
            EXPECT_EQ(game.GetPlanet(*game.Races[i].ownedPlanets.begin()).name, Renamed(i, 0)) << races[i].name;
        }
    }
};

TEST_F(OrderIntakeCrashTest, AKillDuringAMailFetchLosesNoMailAndAppliesNoneTwice) {
    if (::geteuid() != 0) GTEST_SKIP() << "the POP3 server needs root to switch to its mail user";
    realservers::Dovecot pop3;
    const fs::path box = pop3.AddUser("korbast", "hostpw");
    MakeGame(16, 200, 300);
    if (HasFatalFailure()) return;
    for (size_t i = 0; i < races.size(); ++i) {
        const std::string n = std::to_string(i);
        std::ofstream(box / "new" / (std::to_string(1000 + i) + ".orders"), std::ios::binary)
            << "From: <r" << n << "@loop.test>\r\nTo: <korbast@loop.test>\r\nSubject: orders " << n
            << "\r\nMessage-ID: <orders" << n << "@loop.test>\r\n\r\n"
            << OrderText(i);
    }
    ASSERT_TRUE(pop3.Start());
    WriteIni("POP3Server=127.0.0.1\nPOP3Port=" + std::to_string(pop3.Port()) +
             "\nPOP3User=korbast\nPOP3Password=hostpw\nPOP3Interval=5\nSMTPPort=1\n");
    KillWhileOrdersComeIn([&] {
        net::CPOP3 check("127.0.0.1", pop3.Port(), "korbast", "hostpw");
        const int count = check.Login() == 1 ? check.GetMessageCount() : -1;
        check.Quit();
        return count;
    });
}

TEST_F(OrderIntakeCrashTest, AKillWhileTheDropFolderIsReadLosesNoFileAndAppliesNoneTwice) {
    MakeGame(16, 200, 300);
    if (HasFatalFailure()) return;
    for (size_t i = 0; i < races.size(); ++i) {
        const fs::path temp = tmp.Path() / ("orders" + std::to_string(100 + i));
        std::ofstream(temp, std::ios::binary) << OrderText(i);
        fs::rename(temp, root / "input" / temp.filename());
    }
    WriteIni("SMTPPort=1\n");
    KillWhileOrdersComeIn([&] {
        int count = 0;
        for (const auto& e : fs::directory_iterator(root / "input")) count += e.is_regular_file() ? 1 : 0;
        return count;
    });
}

// Mail queued while the SMTP server is away stays queued through a kill and
// is sent once the host runs again and the server is there.
TEST_F(HostCrashTest, MailQueuedWhenTheHostIsKilledIsSentOnceAfterTheRestart) {
    realservers::Aiosmtpd smtp;  // started only after the kill
    MakeGame(4, 20, 100);
    if (HasFatalFailure()) return;
    WriteIni("SMTPPort=" + std::to_string(smtp.Port()) + "\n");
    // Orders in the drop folder, taken at the start: each is answered with its listing.
    for (size_t i = 0; i < races.size(); ++i) {
        const fs::path temp = tmp.Path() / ("orders" + std::to_string(i));
        std::ofstream(temp, std::ios::binary) << "#order " << kGame << " " << races[i].password << " turn 0\r\nN "
                                              << races[i].home << " " << Renamed(i, 0) << "\r\n#end\r\n";
        fs::rename(temp, root / "input" / temp.filename());
    }
    ASSERT_TRUE(StartProgram()) << Log();
    auto jobs = [&] {
        std::multiset<std::pair<std::string, std::string>> found;
        for (const auto& e : fs::directory_iterator(root / "MailQueue")) {
            if (e.path().extension() != ".job") continue;
            std::ifstream in(e.path());
            std::string subject, to;
            for (std::string line; std::getline(in, line);) {
                if (line.rfind("subject=", 0) == 0) subject = line.substr(8);
                if (line.rfind("addresses=", 0) == 0) to = line.substr(10);
            }
            found.insert({to, subject});
        }
        return found;
    };
    ASSERT_TRUE(PollUntil([&] { return fs::is_empty(root / "input"); }, 10s)) << Log();
    std::this_thread::sleep_for(200ms);
    program->Kill();
    const auto queued = jobs();
    // The welcome letters and first reports of the new game, and the answers.
    ASSERT_GE(queued.size(), races.size() * 2) << Log();

    ASSERT_TRUE(smtp.Start());
    ASSERT_TRUE(StartProgram()) << Log();
    std::vector<fs::path> mails = smtp.Delivered(queued.size());
    ASSERT_TRUE(PollUntil([&] { return jobs().empty(); }, 20s)) << Log();
    // A job leaves the queue only after its mail went out: what came twice is there by now.
    std::this_thread::sleep_for(300ms);
    mails = smtp.Delivered(queued.size());
    EXPECT_TRUE(program->Stop()) << Log();

    std::multiset<std::pair<std::string, std::string>> delivered;
    for (const fs::path& mail : mails) {
        std::ifstream in(mail, std::ios::binary);
        std::string subject, to;
        for (std::string line; std::getline(in, line) && line != "\r" && !line.empty();) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.rfind("Subject: ", 0) == 0) subject = line.substr(9);
            if (line.rfind("X-RcptTo: ", 0) == 0) to = line.substr(10);
        }
        delivered.insert({to, subject});
    }
    EXPECT_EQ(mails.size(), queued.size());
    std::multiset<std::string> queuedSubjects, deliveredSubjects;
    for (const auto& [to, subject] : queued) queuedSubjects.insert(subject);
    for (const auto& [to, subject] : delivered) deliveredSubjects.insert(subject);
    EXPECT_EQ(deliveredSubjects, queuedSubjects);
}

// The host sends through a provider's server that takes mail only after a
// login (PLAIN or LOGIN, with its own prompts). The server keeps the first
// copy of every mail but answers it as a host stopped right after the
// server took it would have seen nothing: the host, started again, sends it
// again, and both copies carry the job's Message-ID and Date, so the
// receiver can drop the second. A wrong
// password is logged with the server's answer and holds the mail: one login
// a pass, not one a mail.
TEST_F(HostCrashTest, MailGoesThroughAServerThatRequiresALoginAndEveryCopyCarriesItsJobsMessageId) {
    MakeGame(3, 15, 100);
    if (HasFatalFailure()) return;
    struct Case {
        const char* name;
        std::vector<std::string> mechanisms;
        const char* password;
    };
    const Case cases[] = {
        {"wrong password", {"PLAIN", "LOGIN"}, "guess"},
        {"LOGIN only, after the password is mended", {"LOGIN"}, "s3cret"},
    };
    auto jobs = [&] {
        size_t n = 0;
        for (const auto& e : fs::directory_iterator(root / "MailQueue")) n += e.path().extension() == ".job";
        return n;
    };
    const size_t queued = jobs();
    ASSERT_GE(queued, 6u) << Log();  // the welcome letters and first reports
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        realservers::LoginSmtpd smtp("korbast", "s3cret", c.mechanisms, true);
        ASSERT_TRUE(smtp.Start()) << smtp.Log();
        WriteIni("SMTPPort=" + std::to_string(smtp.Port()) + "\nSMTPUser=korbast\nSMTPPassword=" + c.password + "\n");
        ASSERT_TRUE(StartProgram()) << Log();
        if (std::string(c.password) != "s3cret") {
            ASSERT_TRUE(PollUntil([&] { return Log().find("refused the login") != std::string::npos; }, 30s)) << Log();
            EXPECT_NE(Log().find("refused the login of \"korbast\": the server refused the login: \"535 5.7.8 "
                                 "Authentication credentials invalid\"; the mail waits."),
                      std::string::npos)
                << Log();
            EXPECT_TRUE(program->Stop()) << Log();
            // One try for the pass, though every mail waited; nothing sent, nothing lost.
            const std::string logins = smtp.Logins();
            EXPECT_EQ(logins, "PLAIN refused\n");
            EXPECT_EQ(jobs(), queued);
            EXPECT_TRUE(smtp.Delivered(0).empty());
            continue;
        }
        // Every mail kept once and answered as not taken; the host is
        // started again and sends them all anew at once.
        ASSERT_EQ(smtp.Delivered(queued).size(), queued) << Log();
        EXPECT_TRUE(program->Stop()) << Log();
        ASSERT_TRUE(StartProgram()) << Log();
        ASSERT_TRUE(PollUntil([&] { return jobs() == 0; }, 60s)) << Log();
        EXPECT_TRUE(program->Stop()) << Log();
        const std::vector<fs::path> mails = smtp.Delivered(2 * queued);
        ASSERT_EQ(mails.size(), 2 * queued) << Log();
        std::map<std::string, std::set<std::string>> copies;  // Message-ID: the Date of each copy
        std::map<std::string, int> count;
        for (const fs::path& mail : mails) {
            std::ifstream in(mail, std::ios::binary);
            std::string id, date;
            for (std::string line; std::getline(in, line) && line != "\r" && !line.empty();) {
                if (line.back() == '\r') line.pop_back();
                if (line.rfind("Message-ID: ", 0) == 0) id = line.substr(12);
                if (line.rfind("Date: ", 0) == 0) date = line.substr(6);
            }
            EXPECT_EQ(id.rfind("<ml", 0), 0u) << id;
            EXPECT_FALSE(date.empty()) << mail;
            copies[id].insert(date);
            ++count[id];
        }
        EXPECT_EQ(copies.size(), queued);
        for (const auto& [id, dates] : copies) {
            EXPECT_EQ(count[id], 2) << id;
            EXPECT_EQ(dates.size(), 1u) << id;
        }
        EXPECT_EQ(smtp.Logins().rfind("LOGIN ok\n", 0), 0u) << smtp.Logins();
        EXPECT_EQ(smtp.Logins().find("refused"), std::string::npos) << smtp.Logins();
    }
}

// New-game requests dropped for the host, which is killed at a random moment
// while it makes each game, then started again: every game ends up made once
// and whole (it loads), every player's welcome letter is queued once, and the
// password a letter gives is the one the game holds.
// New-game requests for the host, which is killed at a random moment while
// it makes each game, then started again: every game ends up made once and
// whole (it loads), every player's welcome letter is queued once, and the
// password a letter gives is the one the game holds. `deliver` hands a
// request to the host's input, `waiting` counts the requests not yet taken.
class NewGameCrashTest : public HostCrashTest {
protected:
    void KillWhileGamesAreMade(const std::function<void(const std::string& game, const std::string& text)>& deliver,
                               const std::function<int()>& waiting) {
        constexpr int kPlayers = 12;
        auto request = [&](const std::string& game) {
            std::string text =
                "#newgame\r\n" + game + "\r\n" + std::to_string(kPlayers) + "\r\n300\r\n480\r\n\r\n-\r\n";
            for (int i = 1; i <= kPlayers; ++i)
                text += std::to_string(i) + "\r\nplayer" + std::to_string(i) + "\r\nsecret" + std::to_string(i) +
                        "\r\np" + std::to_string(i) + "@loop.test\r\nKOI8\r\n\r\n-\r\n";
            deliver(game, text);
        };
        auto loads = [&](const std::string& game, VORLAX_KERNEL::Game& out) { return LoadGameAt(root, game, out); };
        auto made = [&](const std::string& game) {
            VORLAX_KERNEL::Game g;
            return !fs::exists(root / ("." + game + ".creating")) && loads(game, g) && waiting() == 0;
        };
        // The making of a game is marked beside its folder while it lasts.
        auto making = [&](const std::string& game) { return fs::exists(root / ("." + game + ".creating")); };
        // One game without a kill tells how long the making takes.
        request("made0");
        ASSERT_TRUE(StartProgram()) << Log();
        PollUntil([&] { return making("made0") || made("made0"); }, 30s, 0ms);
        auto begin = std::chrono::steady_clock::now();
        ASSERT_TRUE(PollUntil([&] { return made("made0"); }, 30s)) << Log();
        const auto span =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begin);
        ASSERT_TRUE(program->Stop()) << Log();
        constexpr int kGames = 10;
        for (int n = 1; n < kGames; ++n) {
            const std::string game = "made" + std::to_string(n);
            request(game);
            ASSERT_TRUE(program->Start());
            // Killed at a random moment of the making.
            PollUntil([&] { return making(game); }, 10s, 0ms);
            begin = std::chrono::steady_clock::now();
            std::this_thread::sleep_until(
                begin + std::chrono::microseconds(std::uniform_int_distribution<int64_t>(0, span.count())(Random())));
            program->Kill();
            std::cout << game << ": killed " << (made(game) ? "after" : "before") << " the game was made whole\n";
            ASSERT_TRUE(StartProgram()) << Log();
            ASSERT_TRUE(PollUntil([&] { return made(game); }, 30s)) << game << "\n" << Log();
            ASSERT_TRUE(program->Stop()) << Log();
        }

        // The letters in the queue (nothing took them: the SMTP server is away).
        std::map<std::pair<std::string, std::string>, std::vector<std::string>> letters;  // subject, to -> texts
        for (const auto& e : fs::directory_iterator(root / "MailQueue")) {
            if (e.path().extension() != ".job") continue;
            std::ifstream in(e.path());
            std::string subject, to, data;
            for (std::string line; std::getline(in, line);) {
                if (line.rfind("subject=", 0) == 0) subject = line.substr(8);
                if (line.rfind("addresses=", 0) == 0) to = line.substr(10);
                if (line.rfind("data=", 0) == 0) data = line.substr(5);
            }
            if (subject.find("Welcome to new") == std::string::npos) continue;
            const fs::path file = fs::path(data).is_absolute() ? fs::path(data) : root / "MailQueue" / data;
            letters[{subject, to}].push_back(realservers::ReadAll(file));
        }
        for (int n = 0; n < kGames; ++n) {
            const std::string game = "made" + std::to_string(n);
            SCOPED_TRACE(game);
            VORLAX_KERNEL::Game g;
            ASSERT_TRUE(loads(game, g)) << Log();
            ASSERT_EQ(g.Races.size(), static_cast<size_t>(kPlayers));
            for (const VORLAX_KERNEL::Race& r : g.Races) {
                const auto it = letters.find(
                    {"[QMR] {" + game + "} " + r.name + "! Welcome to new " + game + " game!!!", r.address});
                ASSERT_NE(it, letters.end()) << r.name << " " << r.address << " among " << [&] {
                    std::string all;
                    for (const auto& [key, texts] : letters) all += key.first + " to " + key.second + "\n";
                    return all;
                }();
                ASSERT_EQ(it->second.size(), 1u) << r.name;
                const std::string& letter = it->second[0];
                const size_t at = letter.find("Your password: " + r.password);
                const size_t end = at == std::string::npos ? at : at + 15 + r.password.size();
                EXPECT_TRUE(end < letter.size() && (letter[end] == '\r' || letter[end] == '\n'))
                    << r.name << ": " << letter;
            }
        }
        for (const auto& [key, texts] : letters) EXPECT_EQ(texts.size(), 1u) << key.first << " to " << key.second;
        // Where the kills landed, for whoever reads the output.
        const std::string log = realservers::ReadAll(root / "korbast.log");
        auto count = [&](const std::string& what) { return CountOf(log, what); };
        std::cout << count("was cut short: what was made of it is removed") << " games made anew, "
                  << count("was cut short after its save") << " finished after their save\n";
    }
};

TEST_F(NewGameCrashTest, AKillWhileANewGameIsMadeLeavesItWholeOrNoneAndEachLetterOnce) {
    WriteIni("SMTPPort=1\n");
    fs::create_directories(root / "input");
    KillWhileGamesAreMade(
        [&](const std::string& game, const std::string& text) {
            const fs::path temp = tmp.Path() / (game + ".request");
            std::ofstream(temp, std::ios::binary) << text;
            fs::rename(temp, root / "input" / temp.filename());
        },
        [&] { return fs::is_empty(root / "input") ? 0 : 1; });
}

TEST_F(NewGameCrashTest, AKillWhileAMailedNewGameIsMadeLeavesItWholeOrNoneAndEachLetterOnce) {
    if (::geteuid() != 0) GTEST_SKIP() << "the POP3 server needs root to switch to its mail user";
    realservers::Dovecot pop3;
    const fs::path box = pop3.AddUser("korbast", "hostpw");
    ASSERT_TRUE(pop3.Start());
    WriteIni("POP3Server=127.0.0.1\nPOP3Port=" + std::to_string(pop3.Port()) +
             "\nPOP3User=korbast\nPOP3Password=hostpw\nPOP3Interval=5\nSMTPPort=1\n");
    KillWhileGamesAreMade(
        [&](const std::string& game, const std::string& text) {
            // Whole or not at all, as a Maildir takes mail.
            const fs::path temp = box / "tmp" / (game + ".mail");
            std::ofstream(temp, std::ios::binary)
                << "From: <gm@loop.test>\r\nTo: <korbast@loop.test>\r\nSubject: new game " << game
                << "\r\nMessage-ID: <" << game << "@loop.test>\r\n\r\n"
                << text;
            fs::permissions(
                temp, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
            fs::rename(temp, box / "new" / temp.filename());
        },
        [&] {
            net::CPOP3 check("127.0.0.1", pop3.Port(), "korbast", "hostpw");
            const int count = check.Login() == 1 ? check.GetMessageCount() : -1;
            check.Quit();
            return count;
        });
}

#ifdef TELDPLAY_PROGRAM
// A game of two automated races played by TELD on the host's scheduler; the
// host is killed at random moments while its players and turns run, and
// started again each time: the game always loads, its turn never goes back,
// and after every start its players are fed again and the game goes on.
TEST_F(HostCrashTest, KillsWhileAutomatedRacesPlayLeaveAGameThatGoesOn) {
    const fs::path runtime = tmp.Path() / "run";
    fs::create_directories(runtime);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    {
        // Nobody plays before the program runs: the players' lock is taken here
        // until this host stops, and a race whose player never ran is not fed.
        const int lock = ::open((runtime / "ZELKSharedAI.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(lock, 0);
        ASSERT_EQ(::flock(lock, LOCK_EX), 0);
        struct Unlock {
            int fd;
            ~Unlock() { ::close(fd); }
        } unlock{lock};
        KORBAST_HOST::KorbastHost host(InProcessConfig());
        std::string why;
        ASSERT_TRUE(host.Start(why)) << why;
        KORBAST_HOST::SNewGame game;
        game.name = kGame;
        game.size = 120;
        game.planets = 24;
        game.automated = {"", ""};
        ASSERT_TRUE(host.CreateGameDirectly(game)) << Log();
        for (int day = 0; day < 7; ++day) ASSERT_TRUE(host.SetSchedulingParameters(kGame, day, "", "", true));
        host.Stop();
    }
    ASSERT_EQ(SavedTurn(), 0);
    WriteIni(std::string("SMTPPort=1\nChat=0\nAIPlayer=") + TROMLET_PROGRAM + " " + TELDPLAY_PROGRAM + "\n");
    int last = 0;
    // The players fight: on a fast machine one may beat the other within the
    // test, and a finished game rightly makes no more turns.
    bool finished = false;
    for (int kill = 0; kill < 6 && !finished; ++kill) {
        ASSERT_TRUE(StartProgram()) << Log();
        // Past the turn the game had: its players were fed after the start.
        ASSERT_TRUE(PollUntil([&] { return SavedTurn() > last || SavedGameFinished(); }, 120s))
            << "kill " << kill << "\n"
            << Log();
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 1500)(Random())));
        program->Kill();
        const int turn = SavedTurn();
        ASSERT_GE(turn, last) << "kill " << kill << ": the game does not load or went back\n" << Log();
        last = turn;
        finished = SavedGameFinished();
    }
    ASSERT_TRUE(StartProgram()) << Log();
    if (!finished) {
        ASSERT_TRUE(PollUntil([&] { return SavedTurn() >= last + 2 || SavedGameFinished(); }, 120s)) << Log();
    }
    EXPECT_TRUE(program->Stop()) << Log();
    EXPECT_EQ(Log().find("gave no orders: it"), std::string::npos) << Log();
}
#endif

}  // namespace

namespace {

// A scenario on a random map: one race of its own (with an address, so its
// welcome letter is queued) and `free` seats that logins take.
std::string SeatsScenario(int free) {
    auto race = [](int id, const std::string& type, const std::string& name, const std::string& address,
                   const std::string& password) {
        return "<race type=\"" + type + "\" id=\"" + std::to_string(id) + "\" name=\"" + name + "\" address=\"" +
               address + "\" teamname=\"\" codepage=\"KOI8\" archive=\"\" password=\"" + password +
               "\" drive=\"1\" weapons=\"1\" shields=\"1\" cargo=\"1\"><sciences/><shiptypes><shiptype "
               "name=\"Scout\" m_drive=\"1\" m_arm=\"0\" m_weapons=\"0\" m_shields=\"0\" m_cargo=\"0\"/>"
               "</shiptypes><groups><group name=\"Scout\" num=\"2\" cargo_weight=\"0\" cargo_type=\"EMP\" "
               "location=\"0\" drive=\"1\" weapons=\"0\" shields=\"0\" cargo=\"0\"/></groups></race>\n";
    };
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<scenario name=\"Seats\" id=\"seats\" order=\"1\" "
        "options=\"\" type=\"multi\">\n<description name=\"Free seats\"><page id=\"1\">Come and play.</page>"
        "</description>\n<planets mapsize=\"300\" planets_num=\"400\"/>\n<races>\n";
    xml += race(0, "player", "Red", "red@loop.test", "pw0");
    for (int i = 1; i <= free; ++i) xml += race(i, "emptyslot", "", "", "");
    return xml + "</races>\n</scenario>\n";
}

}  // namespace

// Players log in to scenario games that wait for them, and the last login
// starts each game; the host is killed at a random moment of the logins and
// of the start, then started again and the logins made again. Every game
// ends up started once and whole: it loads with every seat, its scenario
// file and its marker are gone, and the letter of its own race is queued once.
TEST_F(HostCrashTest, AKillWhileLoginsTakeSeatsAndTheGameStartsLeavesItWaitingOrStartedWhole) {
    constexpr int kSeats = 11;
    constexpr int kGames = 6;
    const fs::path scenarioFile = tmp.Path() / "seats.xml";
    std::ofstream(scenarioFile) << SeatsScenario(kSeats);
    std::vector<std::string> games;
    {
        KORBAST_HOST::KorbastHost host(InProcessConfig());
        std::string why;
        ASSERT_TRUE(host.Start(why)) << why;
        for (int n = 0; n <= kGames; ++n) {
            std::string name;
            ASSERT_TRUE(host.CreateScenarioGame(scenarioFile.string(), name, why)) << why << "\n" << Log();
            games.push_back(name);
        }
        host.Stop();
    }
    WriteIni("SMTPPort=1\nChat=0\nAIPlayer=/bin/false\n");
    auto loginAll = [&](const std::string& game, std::atomic<int>* done) {
        for (int i = 1; i <= kSeats; ++i) {
            directtest::Client c;
            c.SetTimeout(20000);
            const std::string name = "P" + std::to_string(i);
            if (c.Connect("127.0.0.1", std::to_string(listenPort).c_str()) < 0 ||
                !c.Login(game, name, name + "_pw" + std::to_string(i)))
                return false;
            if (done) ++*done;
        }
        return true;
    };
    auto loads = [&](const std::string& game, VORLAX_KERNEL::Game& out) { return LoadGameAt(root, game, out); };
    auto started = [&](const std::string& game) {
        VORLAX_KERNEL::Game g;
        return loads(game, g) && !g.WaitingForPlayers && !fs::exists(root / ("." + game + ".creating"));
    };
    // One game without a kill tells how long the logins and the start take.
    ASSERT_TRUE(StartProgram()) << Log();
    const auto begin = std::chrono::steady_clock::now();
    // The start is marked beside the game's folder while it lasts.
    auto starting = [&](const std::string& game) { return fs::exists(root / ("." + game + ".creating")); };
    using us = std::chrono::microseconds;
    int64_t start = 0;
    {
        std::thread logins([&] { loginAll(games[0], nullptr); });
        PollUntil([&] { return starting(games[0]); }, 30s, 0ms);
        const auto marked = std::chrono::steady_clock::now();
        PollUntil([&] { return !starting(games[0]); }, 30s, 0ms);
        start = std::chrono::duration_cast<us>(std::chrono::steady_clock::now() - marked).count();
        logins.join();
    }
    ASSERT_TRUE(PollUntil([&] { return started(games[0]); }, 30s)) << Log();
    const int64_t span = std::chrono::duration_cast<us>(std::chrono::steady_clock::now() - begin).count();
    std::cout << "logins and start " << span << " us, the start " << start << " us\n";
    ASSERT_TRUE(program->Stop()) << Log();
    for (int n = 1; n <= kGames; ++n) {
        const std::string& game = games[n];
        SCOPED_TRACE(game);
        ASSERT_TRUE(StartProgram()) << Log();
        std::atomic<int> seats{0};
        std::thread logins([&] { loginAll(game, &seats); });
        // Killed at a random moment from the first seat on; the later kills
        // land in the start, which the last login sets going.
        if (n <= kGames / 2) {
            PollUntil([&] { return seats > 0; }, 20s, 0ms);
            std::this_thread::sleep_for(us(std::uniform_int_distribution<int64_t>(0, span)(Random())));
        } else {
            PollUntil([&] { return starting(game); }, 20s, 0ms);
            std::this_thread::sleep_for(us(std::uniform_int_distribution<int64_t>(0, start)(Random())));
        }
        program->Kill();
        logins.join();
        VORLAX_KERNEL::Game g;
        ASSERT_TRUE(loads(game, g)) << "the game does not load after the kill\n" << Log();
        std::cout << game << ": killed after " << seats << " seats, the game "
                  << (g.WaitingForPlayers ? "waiting" : "started") << (starting(game) ? ", in its start" : "") << "\n";
        ASSERT_TRUE(StartProgram()) << Log();
        // Logins made again: a seat taken before the kill is the player's, with the same password.
        ASSERT_TRUE(loginAll(game, nullptr)) << Log();
        ASSERT_TRUE(PollUntil([&] { return started(game); }, 30s)) << Log();
        ASSERT_TRUE(program->Stop()) << Log();
    }

    // Each game whole: every seat a race, the scenario file gone, one letter to its own race.
    std::map<std::string, int> letters;  // subject -> jobs
    for (const auto& e : fs::directory_iterator(root / "MailQueue")) {
        if (e.path().extension() != ".job") continue;
        std::ifstream in(e.path());
        for (std::string line; std::getline(in, line);)
            if (line.rfind("subject=", 0) == 0) ++letters[line.substr(8)];
    }
    for (const std::string& game : games) {
        SCOPED_TRACE(game);
        VORLAX_KERNEL::Game g;
        ASSERT_TRUE(loads(game, g)) << Log();
        EXPECT_FALSE(g.WaitingForPlayers);
        EXPECT_EQ(g.Races.size(), static_cast<size_t>(kSeats + 1));
        for (int i = 1; i <= kSeats; ++i) EXPECT_GE(g.FindRaceId("P" + std::to_string(i)), 0) << i;
        EXPECT_FALSE(fs::exists(root / game / (game + ".scn")));
        EXPECT_EQ(letters["[QMR] {" + game + "} Red! Welcome to new " + game + " game!!!"], 1) << [&] {
            std::string all;
            for (const auto& [subject, count] : letters) all += subject + " x" + std::to_string(count) + "\n";
            return all;
        }();
    }
    const std::string log = realservers::ReadAll(root / "korbast.log");
    auto count = [&](const std::string& what) { return CountOf(log, what); };
    std::cout << count("it waits for its players again") << " starts undone, "
              << count("start of the game was cut short after its save") << " finished after their save\n";
}

// A game rolled back turn after turn by a host in a process of its own,
// killed at random moments; after every kill the game loads, its turn is the
// one before or after the roll-back, a roll-back that ended left the earlier
// turn byte for byte, and one cut short can still be made.
TEST_F(HostCrashTest, AKillDuringARollBackLeavesTheOneTurnOrTheOtherWhole) {
    MakeGame(6, 60, 150);
    if (HasFatalFailure()) return;
    const fs::path data = root / kGame / "data";
    const fs::path phaseFile = tmp.Path() / "phase";
    const fs::path expectedFile = tmp.Path() / "expected";
    auto writeWhole = [](const fs::path& path, const std::string& text) {
        const fs::path temp = path.string() + ".new";
        std::ofstream(temp, std::ios::binary | std::ios::trunc) << text;
        fs::rename(temp, path);
    };
    int kills = 0;
    std::map<std::string, int> landed;
    for (int round = 0; round < 12; ++round) {
        fs::remove(phaseFile);
        const int base = SavedTurn();
        ASSERT_GE(base, 0) << Log();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The host in this process makes a turn and rolls it back, again and again.
            KORBAST_HOST::KorbastHost host(InProcessConfig());
            std::string why;
            if (!host.Start(why)) ::_exit(3);
            for (;;) {
                int turn = -1;
                writeWhole(phaseFile, "making " + std::to_string(base));
                if (!host.MakeTurn(kGame, turn) || turn != base + 1) ::_exit(4);
                writeWhole(expectedFile, realservers::ReadAll(data / ("gamedat." + std::to_string(base))));
                writeWhole(phaseFile, "rolling " + std::to_string(base));
                if (!host.Rollback(kGame, turn) || turn != base) ::_exit(5);
                writeWhole(phaseFile, "rolled " + std::to_string(base));
            }
        }
        if (round % 3 == 0) {
            // Anywhere in the loop.
            PollUntil([&] { return fs::exists(phaseFile); }, 20s, 1ms);
            std::this_thread::sleep_for(
                std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 400)(Random())));
        } else {
            // Within the roll-back itself, which is short.
            PollUntil([&] { return realservers::ReadAll(phaseFile).rfind("rolling", 0) == 0; }, 20s, 0ms);
            std::this_thread::sleep_for(
                std::chrono::microseconds(std::uniform_int_distribution<int>(0, 4000)(Random())));
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the rolling host ended by itself: " << WEXITSTATUS(status) << "\n"
                                         << Log();
        ++kills;
        const std::string phase = realservers::ReadAll(phaseFile);
        ++landed[phase.substr(0, phase.find(' '))];
        const int turn = SavedTurn();
        ASSERT_TRUE(turn == base || turn == base + 1)
            << "round " << round << ": turn " << turn << " after " << phase << "\n"
            << Log();
        if (phase.rfind("rolled", 0) == 0) {
            EXPECT_EQ(turn, base);
            EXPECT_EQ(realservers::ReadAll(data / "game.dtb"), realservers::ReadAll(expectedFile)) << round;
        } else if (phase.rfind("rolling", 0) == 0) {
            if (turn == base) {
                EXPECT_EQ(realservers::ReadAll(data / "game.dtb"), realservers::ReadAll(expectedFile)) << round;
            } else {
                EXPECT_TRUE(fs::exists(data / ("gamedat." + std::to_string(base)))) << "no turn to roll back to";
            }
        }
    }
    // The game goes on: a turn is made and rolled back once more, byte for byte.
    KORBAST_HOST::KorbastHost host(InProcessConfig());
    std::string why;
    ASSERT_TRUE(host.Start(why)) << why;
    const int base = SavedTurn();
    int turn = -1;
    ASSERT_TRUE(host.MakeTurn(kGame, turn)) << Log();
    EXPECT_EQ(turn, base + 1);
    const std::string before = realservers::ReadAll(data / ("gamedat." + std::to_string(base)));
    ASSERT_TRUE(host.Rollback(kGame, turn)) << Log();
    EXPECT_EQ(turn, base);
    EXPECT_EQ(realservers::ReadAll(data / "game.dtb"), before);
    host.Stop();
    std::cout << kills << " kills:";
    for (const auto& [phase, n] : landed) std::cout << " " << n << " while " << phase;
    std::cout << "\n";
}

// The maintenance worker of a host in a process of its own moves finished
// games to an archive folder (on another file system where there is one, so
// each move is a copy) and backs up the running game; it is killed at random
// moments of that work. After every kill and start, each finished game is
// whole in exactly one of the two folders, no hidden half is left, and the
// running game and its backup load.
TEST_F(HostCrashTest, AKillWhileFinishedGamesAreArchivedAndGamesBackedUpLeavesEachWholeInOnePlace) {
    MakeGame(6, 60, 150);
    if (HasFatalFailure()) return;
    const int turn = SavedTurn();
    struct stat shm {
    }, here{};
    const bool otherDevice =
        ::stat("/dev/shm", &shm) == 0 && ::stat(tmp.Path().c_str(), &here) == 0 && shm.st_dev != here.st_dev;
    std::unique_ptr<managertest::TempFolder> shmFolder;
    if (otherDevice) shmFolder = std::make_unique<managertest::TempFolder>("/dev/shm");
    const fs::path archive = otherDevice ? shmFolder->Path() / "archive" : tmp.Path() / "archive";
    const fs::path backup = tmp.Path() / "backup";
    const fs::path phaseFile = tmp.Path() / "phase";
    const int64_t start = 1709632800;  // Tuesday 5 March 2024, 10:00 UTC
    std::string padding(3 << 20, '\0');
    for (size_t i = 0; i < padding.size(); ++i) padding[i] = static_cast<char>(Random()());

    // Finished games, their last turn eight days before the host's clock;
    // each carries a few megabytes of old reports so that its copy takes time.
    auto makeFinished = [&](const std::string& name) {
        fs::create_directories(root / name / "data");
        VORLAX_KERNEL::Game game;
        managertest::BuildGame(game, name, 4, 30);
        game.Completed = true;
        VORLAX_KERNEL::SGameScheduleRecord record;
        record.gameName = name;
        record.turn = 30;
        record.completed = true;
        record.TimeStamp = start - 8 * 86400;
        ASSERT_TRUE(VORLAX_KERNEL::GameSaveLoad(root.string(), {}).SaveGameDatabase(game, record));
        fs::create_directories(root / name / "reports");
        std::ofstream(root / name / "reports" / "old.rep", std::ios::binary) << padding;
    };
    auto loadsAt = [](const fs::path& folderRoot, const std::string& name) {
        VORLAX_KERNEL::Game game;
        return LoadGameAt(folderRoot, name, game) && game.Turn == 30 &&
               fs::file_size(folderRoot / name / "reports" / "old.rep") == (3u << 20);
    };
    auto config = [&] {
        KORBAST_HOST::HostConfig c = InProcessConfig();
        c.archiveFolder = archive.string();
        c.backupFolder = backup.string();
        return c;
    };
    // One pass of the maintenance in a child process, phases written as it goes.
    auto maintain = [&]() -> pid_t {
        fs::remove(phaseFile);
        const pid_t child = ::fork();
        if (child != 0) return child;
        VORLAX_KERNEL::FakeClock clock(start);
        VORLAX_KERNEL::SetServerClock(&clock);
        KORBAST_HOST::KorbastHost host(config());
        std::string why;
        if (!host.Start(why)) ::_exit(3);
        std::ofstream(phaseFile) << "maintaining";
        host.MaintainOnce();
        fs::rename(phaseFile, phaseFile.string() + ".done");
        for (;;) std::this_thread::sleep_for(1s);
    };

    // One pass without a kill tells how long the work takes.
    const int perRound = 6;
    for (int i = 0; i < perRound; ++i) makeFinished("timing" + std::to_string(i));
    if (HasFatalFailure()) return;
    pid_t child = maintain();
    ASSERT_GE(child, 0);
    ASSERT_TRUE(PollUntil([&] { return fs::exists(phaseFile); }, 30s, 1ms)) << Log();
    const auto began = std::chrono::steady_clock::now();
    ASSERT_TRUE(PollUntil([&] { return fs::exists(phaseFile.string() + ".done"); }, 60s, 1ms)) << Log();
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    fs::remove(phaseFile.string() + ".done");
    for (int i = 0; i < perRound; ++i) ASSERT_TRUE(loadsAt(archive, "timing" + std::to_string(i))) << i;

    std::map<std::string, int> moved;  // games found archived or not after their kill
    for (int round = 0; round < 8; ++round) {
        std::vector<std::string> names;
        for (int i = 0; i < perRound; ++i) names.push_back("r" + std::to_string(round) + "g" + std::to_string(i));
        for (const std::string& name : names) makeFinished(name);
        if (HasFatalFailure()) return;
        child = maintain();
        ASSERT_GE(child, 0);
        ASSERT_TRUE(PollUntil([&] { return fs::exists(phaseFile); }, 30s, 1ms)) << Log();
        std::this_thread::sleep_for(std::chrono::microseconds(
            std::uniform_int_distribution<int64_t>(0, took.count() + took.count() / 4)(Random())));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the host ended by itself: " << WEXITSTATUS(status) << "\n" << Log();

        // Started again: a move cut short is finished or undone.
        {
            KORBAST_HOST::KorbastHost host(config());
            std::string why;
            ASSERT_TRUE(host.Start(why)) << why;
            host.Stop();
        }
        for (const std::string& name : names) {
            const bool inRoot = fs::exists(root / name), inArchive = fs::exists(archive / name);
            ASSERT_NE(inRoot, inArchive) << name << " in round " << round;
            EXPECT_TRUE(loadsAt(inRoot ? root : archive, name)) << name << " in round " << round;
            ++moved[inArchive ? "archived" : "not archived"];
        }
        for (const fs::path& folder : {root, archive})
            for (const auto& e : fs::directory_iterator(folder)) {
                const std::string file = e.path().filename().string();
                EXPECT_FALSE(file[0] == '.' && (file.ends_with(".part") || file.ends_with(".archived")))
                    << "a hidden half is left: " << e.path();
            }
        EXPECT_EQ(SavedTurn(), turn) << Log();
        if (fs::exists(backup / (std::string(kGame) + ".dtb"))) {
            // A backup that stands is a whole database: it loads as the game.
            const fs::path scratch = tmp.Path() / "scratch";
            fs::remove_all(scratch);
            fs::create_directories(scratch / kGame / "data");
            fs::copy_file(backup / (std::string(kGame) + ".dtb"), scratch / kGame / "data" / "game.dtb");
            VORLAX_KERNEL::Game game;
            EXPECT_TRUE(LoadGameAt(scratch, kGame, game));
            EXPECT_EQ(game.Turn, turn);
        }
    }
    std::cout << "a pass took " << took.count() << " us" << (otherDevice ? " copying to another file system" : "")
              << "; after the kills " << moved["archived"] << " games were archived and " << moved["not archived"]
              << " not yet\n";
}
