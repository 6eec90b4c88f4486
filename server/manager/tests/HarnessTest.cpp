#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "server/manager/tests/ManagerTestSupport.h"
#include "server/manager/tools/HarnessApp.h"

using namespace VORLAX_KERNEL;
using namespace managertest;
namespace fs = std::filesystem;

namespace {

struct Result {
    int status;
    std::string out;
    std::string err;
};

Result RunHarness(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int status = HarnessApp().Run(args, out, err);
    return {status, out.str(), err.str()};
}

const char* const kBanner =
    "[Tue Mar  5 10:00:00 2024] \n** Korbast game server (kernel v3.17)\n** Based on the rules of Vorlax ZANDO\n"
    "** Initializing complete\n";

TEST(Harness, StartsLogsItsBannerAndStops) {
    TempFolder tmp;
    const std::string root = (tmp.Path() / "root").string();
    const Result r = RunHarness({"--root", root, "--now", "2024-03-05 10:00", "--tz", "UTC0", "start"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string(kBanner) + "[Tue Mar  5 10:00:00 2024] The game manager has been closed.\n");
    EXPECT_TRUE(fs::is_directory(root));
    EXPECT_TRUE(fs::is_directory(root + ".outbox"));
}

TEST(Harness, OpensGamesAndWritesItsLogWhereItIsTold) {
    TempFolder tmp;
    const std::string root = (tmp.Path() / "root").string();
    ASSERT_TRUE(SaveSmallGame(root, "alpha"));
    const std::string log = (tmp.Path() / "server.log").string();
    const Result r = RunHarness({"--root", root, "--log", log, "--now", "1709632800", "--seed", "7", "--outbox",
                                 (tmp.Path() / "out").string(), "open", "Alpha", "alpha", "nosuch", "../alpha"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Alpha 1\nalpha 1\nnosuch 0\n../alpha 0\n");
    const std::string text = ReadFile(log);
    EXPECT_EQ(text.rfind(kBanner, 0), 0u);
    EXPECT_NE(text.find("nosuch: [Tue Mar  5 10:00:00 2024] ATTENTION!!! Can't open database.\n"), std::string::npos);
    EXPECT_NE(text.find("Invalid game name \"../alpha\" is refused.\n"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(tmp.Path() / "out"));
}

TEST(Harness, BadUsageIsRefusedWithTheUsage) {
    TempFolder tmp;
    const std::string root = tmp.Str();
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"start"},
        {"--root", root},
        {"--root", root, "fly"},
        {"--root", root, "--seed", "x", "start"},
        {"--root", root, "--now", "yesterday", "start"},
        {"--root", root, "--bogus", "start"},
        {"--root"},
        {"--root", root, "open"},
    };
    for (const auto& args : bad) {
        const Result r = RunHarness(args);
        EXPECT_EQ(r.status, 2) << (args.empty() ? "" : args.back());
        EXPECT_NE(r.err.find("korbast-harness"), std::string::npos);
    }
}

TEST(Harness, TheProgramRunsAsACommand) {
    TempFolder tmp;
    const std::string command =
        std::string(KORBAST_HARNESS_PROGRAM) + " --root '" + tmp.Str() + "/root' --now 1709632800 --tz UTC0 start 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    const int status = ::pclose(pipe);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out.rfind(kBanner, 0), 0u) << out;
    EXPECT_NE(out.find("The game manager has been closed.\n"), std::string::npos);
}

}  // namespace

namespace {

class HarnessGames : public ::testing::Test {
protected:
    HarnessGames() {
        Game game;
        BuildGame(game, "alpha", 2, 3);
        for (Race& r : game.Races) r.codepage = "KOI8";
        for (int i = 0; i < 2; ++i) fs::create_directories(fs::path(Root()) / "alpha" / std::to_string(i));
        for (const char* sub : {"pending", "statistics", "-", "treaties", "data"})
            fs::create_directories(fs::path(Root()) / "alpha" / sub);
        GameSaveLoad files(Root(), {});
        SGameScheduleRecord record;
        EXPECT_TRUE(files.SaveGameDatabase(game, record));
    }
    std::string Root() const { return (m_tmp.Path() / "root").string(); }
    Result Run(std::vector<std::string> command) {
        std::vector<std::string> args = {"--root",       Root(),          "--now", "1709632800",
                                         "--tz",         "UTC0",          "--log", (m_tmp.Path() / "log").string(),
                                         "--gm-address", "gm@example.org"};
        args.insert(args.end(), command.begin(), command.end());
        return RunHarness(args);
    }
    std::string Queue() const { return ReadFile(m_tmp.Path() / "root.outbox" / "queue.txt"); }

    TempFolder m_tmp;
};

TEST_F(HarnessGames, ReceivedMailIsProcessedAndItsMailsRecorded) {
    WriteFile(m_tmp.Path() / "order.txt", "#order alpha race1_pw\nN P1 Home\n#end\n");
    const Result r = Run({"mail", (m_tmp.Path() / "order.txt").string(), "player@example.org"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "handled game=alpha delivered=0 report=0 anonymous=0\n");
    EXPECT_TRUE(fs::exists(fs::path(Root()) / "alpha" / "1" / "rac00300.irp"));
    EXPECT_NE(Queue().find("\trace1@example.org\t"), std::string::npos) << Queue();

    WriteFile(m_tmp.Path() / "bad.txt", "#order nosuch pw\n");
    const Result bad = Run({"mail", (m_tmp.Path() / "bad.txt").string(), "player@example.org"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "replied game=nosuch delivered=0 report=0 anonymous=0\n");
    EXPECT_NE(Queue().find("\tUnknown game nosuch.\tplayer@example.org\tansi\t\r\n"), std::string::npos) << Queue();

    EXPECT_EQ(Run({"mail", (m_tmp.Path() / "none.txt").string()}).status, 1);
}

TEST_F(HarnessGames, StatusDueAndFoldersAnswer) {
    Result r = Run({"status", "alpha", "race0", "race0_pw"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "alpha?size=100&turn=3&planets=2&races=2&status=normal&notfinished=race0(0),race1(1)&options=&range=0-4&"
              "racenum=0&messages=0\n");
    r = Run({"due"});
    EXPECT_EQ(r.out, "60 \n");
    r = Run({"folders"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(fs::is_directory(fs::path(Root()) / "input"));
    EXPECT_EQ(Run({"status", "nosuch"}).status, 1);
    EXPECT_EQ(Run({"status"}).status, 2);
    EXPECT_EQ(Run({"turn", "a", "b"}).status, 2);
}

TEST_F(HarnessGames, ATurnLeavesItsBackupReportsStatisticsAndLogLineAndRollsBack) {
    const Result turn = Run({"turn", "alpha"});
    EXPECT_EQ(turn.status, 0) << turn.out << ReadFile(m_tmp.Path() / "log");
    EXPECT_EQ(turn.out.rfind("done turn=4\nalpha?size=100&turn=4&", 0), 0u) << turn.out;
    EXPECT_TRUE(fs::exists(fs::path(Root()) / "alpha" / "data" / "gamedat.3"));
    EXPECT_NE(Queue().find("\t[QMR] {alpha} Turn 4 report for race0\trace0@example.org\tKOI8\t"), std::string::npos)
        << Queue();
    EXPECT_NE(Queue().find("\t[QMR] {alpha} Turn 4 report for race1\t"), std::string::npos);
    EXPECT_NE(ReadFile(fs::path(Root()) / "turns.log").find("alpha SERVER turn 4 Tue Mar  5 10:00:00 2024\r\n"),
              std::string::npos);
    const Result back = Run({"rollback", "alpha"});
    EXPECT_EQ(back.status, 0) << back.out;
    EXPECT_EQ(back.out.rfind("done turn=3\n", 0), 0u) << back.out;
    EXPECT_TRUE(fs::exists(fs::path(Root()) / "alpha" / "data" / "game4.bak"));
    EXPECT_EQ(Run({"rollback", "alpha"}).status, 1);  // no backup of turn 2
    EXPECT_EQ(Run({"full-report", "alpha"}).status, 0);
    EXPECT_TRUE(fs::exists(fs::path(Root()) / "alpha" / "-" / "gmsinfo003.rep"));
}

TEST_F(HarnessGames, AScenarioFileBecomesAGameThatMakesTurns) {
    const std::string scenarios = std::string(ZELK_TEST_DATA) + "/scenarios/";
    const Result made = Run({"scenario", scenarios + "own_map.xml"});
    ASSERT_EQ(made.status, 0) << made.out << ReadFile(m_tmp.Path() / "log");
    EXPECT_EQ(made.out.rfind("frontier_", 0), 0u) << made.out;
    const std::string name = made.out.substr(0, made.out.find(' '));
    EXPECT_NE(made.out.find("\n" + name + "?size=100&turn=0&planets=6&races=3"), std::string::npos) << made.out;
    const Result turn = Run({"turn", name});
    EXPECT_EQ(turn.status, 0) << turn.out;
    EXPECT_EQ(turn.out.rfind("done turn=1\n", 0), 0u) << turn.out;

    const Result waiting = Run({"scenario", scenarios + "free_race.xml"});
    EXPECT_EQ(waiting.status, 0) << waiting.out;
    EXPECT_NE(waiting.out.find(" waiting\n"), std::string::npos) << waiting.out;

    const Result missing = Run({"scenario", scenarios + "none.xml"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out.rfind("cannot read ", 0), 0u) << missing.out;
}

}  // namespace
