/*
 * Drives the game manager's command harness the way a user would and checks exit status, printed
 * text and files left behind. Most tests call it in process through one helper, while one starts
 * the built program through a shell. Two fixtures prepend a fixed clock and time zone to the
 * command, so stamps, names and log lines can be compared literally. Successive commands in a test
 * meet through the files under a temporary folder, which makes their order matter. In these tests
 * status 0 means done, 1 a well-formed command that failed, and 2 a command line that could not be
 * understood.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "server/kernel/MaskedGameFile.h"
#include "server/kernel/SecureFile.h"
#include "server/manager/tests/ManagerTestSupport.h"
#include "server/manager/tools/HarnessApp.h"

using namespace VORLAX_KERNEL;
using namespace managertest;
namespace fs = std::filesystem;

namespace {

// What one harness run gave back. RunHarness fills it by position, so the order of the fields
// matters.
struct Result {
    int status;
    std::string out;
    std::string err;
};

// Runs the harness inside the test process with string streams in place of the console. Each call
// builds a new HarnessApp, so a later command sees an earlier one's work through the files it
// left, not through the object.
Result RunHarness(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int status = HarnessApp().Run(args, out, err);
    return {status, out.str(), err.str()};
}

// Expected start of the log when the clock reads 10:00 UTC on the chosen day. The two --now forms
// used here name the same moment: 1709632800 is that day's midnight, 1709596800, plus 36000
// seconds. A test that compares against this text must keep that clock.
const char* const kBanner =
    "[Tue Mar  5 10:00:00 2024] \n** Korbast game server (kernel v3.17)\n** Based on the rules of Vorlax ZANDO\n"
    "** Initializing complete\n";

TEST(Harness, StartsLogsItsBannerAndStops) {
    TempFolder tmp;
    const std::string root = (tmp.Path() / "root").string();
    const Result r = RunHarness({"--root", root, "--now", "2024-03-05 10:00", "--tz", "UTC0", "start"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Without --log the log text goes to the output stream, so the banner and the closing line are
    // all that a plain start prints.
    EXPECT_EQ(r.out, std::string(kBanner) + "[Tue Mar  5 10:00:00 2024] The game manager has been closed.\n");
    EXPECT_TRUE(fs::is_directory(root));
    // With no --outbox option the outbox is the root path with ".outbox" appended, beside the root
    // and not inside it. The Queue helper further down relies on this.
    EXPECT_TRUE(fs::is_directory(root + ".outbox"));
}

TEST(Harness, OpensGamesAndWritesItsLogWhereItIsTold) {
    TempFolder tmp;
    const std::string root = (tmp.Path() / "root").string();
    ASSERT_TRUE(SaveSmallGame(root, "alpha"));
    const std::string log = (tmp.Path() / "server.log").string();
    // One saved game is asked for in two spellings, followed by a name with no game and a name
    // that tries to climb out of the root.
    const Result r = RunHarness({"--root", root, "--log", log, "--now", "1709632800", "--seed", "7", "--outbox",
                                 (tmp.Path() / "out").string(), "open", "Alpha", "alpha", "nosuch", "../alpha"});
    // One name that fails to open is enough for status 1, though the names that can be opened
    // still are.
    EXPECT_EQ(r.status, 1);
    // Each name is echoed as typed with 1 or 0 after it. "Alpha" opens the game saved as "alpha",
    // so letter case does not matter here. The log text is absent because --log sends it to the
    // file.
    EXPECT_EQ(r.out, "Alpha 1\nalpha 1\nnosuch 0\n../alpha 0\n");
    const std::string text = ReadFile(log);
    // rfind with position 0 can match only at the very start, so a result of 0 means "begins
    // with". The same idiom is used throughout these tests.
    EXPECT_EQ(text.rfind(kBanner, 0), 0u);
    EXPECT_NE(text.find("nosuch: [Tue Mar  5 10:00:00 2024] ATTENTION!!! Can't open database.\n"), std::string::npos);
    // The climbing name is turned down as a name, with a message different from the one for a game
    // that is merely absent.
    EXPECT_NE(text.find("Invalid game name \"../alpha\" is refused.\n"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(tmp.Path() / "out"));
}

TEST(Harness, BadUsageIsRefusedWithTheUsage) {
    TempFolder tmp;
    const std::string root = tmp.Str();
    // One row per kind of mistake: nothing at all, no root, no command, an unknown command, an
    // unreadable seed, an unreadable time, an unknown option, an option without its value, and a
    // command without its operand.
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
        // The empty row needs the guard, since back() on an empty vector is undefined.
        EXPECT_EQ(r.status, 2) << (args.empty() ? "" : args.back());
        EXPECT_NE(r.err.find("korbast-harness"), std::string::npos);
    }
}

TEST(Harness, TheProgramRunsAsACommand) {
    TempFolder tmp;
    // The shell splits this line, so the temporary path is quoted. 2>&1 joins the error stream to
    // the pipe, which lets a failure message show up in the text printed by the assertions.
    const std::string command =
        std::string(KORBAST_HARNESS_PROGRAM) + " --root '" + tmp.Str() + "/root' --now 1709632800 --tz UTC0 start 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    // The loop above has read to end of file, so the program could write everything before the
    // pipe closes. pclose returns a wait status rather than a bare exit code; 0 means a normal
    // exit with code 0.
    const int status = ::pclose(pipe);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out.rfind(kBanner, 0), 0u) << out;
    EXPECT_NE(out.find("The game manager has been closed.\n"), std::string::npos);
}

}  // namespace

namespace {

// Fixture with one saved game, "alpha", of two races at turn 3. Commands run against it one after
// another and see each other's changes.
class HarnessGames : public ::testing::Test {
protected:
    // Builds the game and its folders on disk. It uses EXPECT and not ASSERT because a fatal
    // assertion returns from the function, which a constructor does not allow. Root() can be
    // called here since m_tmp is constructed before the body starts.
    HarnessGames() {
        Game game;
        BuildGame(game, "alpha", 2, 3);
        // This code page comes back as a field of the queued turn reports, where the turn test
        // looks for it.
        for (Race& r : game.Races) r.codepage = "KOI8";
        // One numbered folder per race index; an order from race1 is later found in folder 1.
        for (int i = 0; i < 2; ++i) fs::create_directories(fs::path(Root()) / "alpha" / std::to_string(i));
        for (const char* sub : {"pending", "statistics", "-", "treaties", "data"})
            fs::create_directories(fs::path(Root()) / "alpha" / sub);
        GameSaveLoad files(Root(), {});
        SGameScheduleRecord record;
        EXPECT_TRUE(files.SaveGameDatabase(game, record));
    }
    std::string Root() const { return (m_tmp.Path() / "root").string(); }
    // Puts the shared options in front of the command. The log goes to a file outside the root, so
    // the output holds the command's answer alone and can be compared exactly.
    Result Run(std::vector<std::string> command) {
        std::vector<std::string> args = {"--root",       Root(),          "--now", "1709632800",
                                         "--tz",         "UTC0",          "--log", (m_tmp.Path() / "log").string(),
                                         "--gm-address", "gm@example.org"};
        args.insert(args.end(), command.begin(), command.end());
        return RunHarness(args);
    }
    // Reads the whole mail queue. It grows over a test's commands, so a search can also match a
    // mail queued by an earlier run.
    std::string Queue() const { return ReadFile(m_tmp.Path() / "root.outbox" / "queue.txt"); }

    TempFolder m_tmp;
};

TEST_F(HarnessGames, ReceivedMailIsProcessedAndItsMailsRecorded) {
    // The password on the #order line is race1's, which is how the mail is tied to that race; the
    // sender's address given to the command is a different one.
    WriteFile(m_tmp.Path() / "order.txt", "#order alpha race1_pw\nN P1 Home\n#end\n");
    const Result r = Run({"mail", (m_tmp.Path() / "order.txt").string(), "player@example.org"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "handled game=alpha delivered=0 report=0 anonymous=0\n");
    // The name ends in turn 003 and number 00: the first order file of race1 for turn 3.
    EXPECT_TRUE(fs::exists(fs::path(Root()) / "alpha" / "1" / "rac00300.irp"));
    // The answer to an accepted order goes to the race's address, not to the sender's.
    EXPECT_NE(Queue().find("\trace1@example.org\t"), std::string::npos) << Queue();

    WriteFile(m_tmp.Path() / "bad.txt", "#order nosuch pw\n");
    const Result bad = Run({"mail", (m_tmp.Path() / "bad.txt").string(), "player@example.org"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "replied game=nosuch delivered=0 report=0 anonymous=0\n");
    // With no such game there is no race to write to, so the refusal goes to the sender. Queue
    // fields are separated by tabs and the line ends in CR LF.
    EXPECT_NE(Queue().find("\tUnknown game nosuch.\tplayer@example.org\tansi\t\r\n"), std::string::npos) << Queue();

    // A mail file that does not exist gives status 1, not 2: the command line itself is well
    // formed.
    EXPECT_EQ(Run({"mail", (m_tmp.Path() / "none.txt").string()}).status, 1);
}

TEST_F(HarnessGames, StatusDueAndFoldersAnswer) {
    Result r = Run({"status", "alpha", "race0", "race0_pw"});
    EXPECT_EQ(r.status, 0);
    // The figures follow from the fixture: turn 3, two planets, two races. racenum=0 is the index
    // of race0, the race whose name and password were given.
    EXPECT_EQ(r.out,
              "alpha?size=100&turn=3&planets=2&races=2&status=normal&notfinished=race0(0),race1(1)&options=&range=0-4&"
              "racenum=0&messages=0\n");
    r = Run({"due"});
    EXPECT_EQ(r.out, "60 \n");
    r = Run({"folders"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(fs::is_directory(fs::path(Root()) / "input"));
    EXPECT_EQ(Run({"status", "nosuch"}).status, 1);
    // A missing operand and, on the next line, a surplus one are both usage errors, unlike the
    // unknown game above.
    EXPECT_EQ(Run({"status"}).status, 2);
    EXPECT_EQ(Run({"turn", "a", "b"}).status, 2);
}

// Follows one game from turn 3 to 4 and back. The steps depend on each other: the rollback needs
// the backup that the turn wrote.
TEST_F(HarnessGames, ATurnLeavesItsBackupReportsStatisticsAndLogLineAndRollsBack) {
    const Result turn = Run({"turn", "alpha"});
    EXPECT_EQ(turn.status, 0) << turn.out << ReadFile(m_tmp.Path() / "log");
    EXPECT_EQ(turn.out.rfind("done turn=4\nalpha?size=100&turn=4&", 0), 0u) << turn.out;
    // The backup carries the number of the turn it preserves, 3, not that of the turn just made.
    EXPECT_TRUE(fs::exists(fs::path(Root()) / "alpha" / "data" / "gamedat.3"));
    EXPECT_NE(Queue().find("\t[QMR] {alpha} Turn 4 report for race0\trace0@example.org\tKOI8\t"), std::string::npos)
        << Queue();
    EXPECT_NE(Queue().find("\t[QMR] {alpha} Turn 4 report for race1\t"), std::string::npos);
    EXPECT_NE(ReadFile(fs::path(Root()) / "turns.log").find("alpha SERVER turn 4 Tue Mar  5 10:00:00 2024\r\n"),
              std::string::npos);
    const Result back = Run({"rollback", "alpha"});
    EXPECT_EQ(back.status, 0) << back.out;
    EXPECT_EQ(back.out.rfind("done turn=3\n", 0), 0u) << back.out;
    // The undone turn 4 is kept under its own number and not thrown away.
    EXPECT_TRUE(fs::exists(fs::path(Root()) / "alpha" / "data" / "game4.bak"));
    EXPECT_EQ(Run({"rollback", "alpha"}).status, 1);  // no backup of turn 2
    EXPECT_EQ(Run({"full-report", "alpha"}).status, 0);
    // The 003 in the name also shows that the refused second rollback left the game at turn 3.
    EXPECT_TRUE(fs::exists(fs::path(Root()) / "alpha" / "-" / "gmsinfo003.rep"));
}

TEST_F(HarnessGames, AGameIsWrittenAsAScenario) {
    const fs::path file = m_tmp.Path() / "alpha.xml";
    const Result r = Run({"game-as-scenario", "alpha", file.string()});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, file.string() + "\n");
    const std::string xml = ReadFile(file);
    EXPECT_NE(xml.find("<scenario name=\"The game alpha\" id=\"alpha\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("planets_num=\"2\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("name=\"race1\""), std::string::npos) << xml;
    // The target file already holds a scenario here, so this failure comes from the unknown game
    // and not from the file.
    EXPECT_EQ(Run({"game-as-scenario", "nosuch", file.string()}).status, 1);
    // An existing target that cannot be read as XML must be refused and left byte for byte as it
    // was, so a mistyped path does not cost the user a file.
    WriteFile(file, "not xml");
    const Result bad = Run({"game-as-scenario", "alpha", file.string()});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out.rfind("cannot write ", 0), 0u) << bad.out;
    EXPECT_EQ(ReadFile(file), "not xml");
}

TEST_F(HarnessGames, AScenarioFileBecomesAGameThatMakesTurns) {
    const std::string scenarios = std::string(ZELK_TEST_DATA) + "/scenarios/";
    const Result made = Run({"scenario", scenarios + "own_map.xml"});
    // Fatal on failure, because the rest of the test takes the game's name from this output.
    ASSERT_EQ(made.status, 0) << made.out << ReadFile(m_tmp.Path() / "log");
    EXPECT_EQ(made.out.rfind("frontier_", 0), 0u) << made.out;
    // The name is only known by its "frontier_" start, so the full name is cut from the output up
    // to the first space and used for the following commands.
    const std::string name = made.out.substr(0, made.out.find(' '));
    EXPECT_NE(made.out.find("\n" + name + "?size=100&turn=0&planets=6&races=3"), std::string::npos) << made.out;
    const Result turn = Run({"turn", name});
    EXPECT_EQ(turn.status, 0) << turn.out;
    EXPECT_EQ(turn.out.rfind("done turn=1\n", 0), 0u) << turn.out;

    // This scenario does not give a running game at once. Waiting is a normal outcome with status
    // 0, told apart only by the text.
    const Result waiting = Run({"scenario", scenarios + "free_race.xml"});
    EXPECT_EQ(waiting.status, 0) << waiting.out;
    EXPECT_NE(waiting.out.find(" waiting\n"), std::string::npos) << waiting.out;

    const Result missing = Run({"scenario", scenarios + "none.xml"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out.rfind("cannot read ", 0), 0u) << missing.out;
}

// The maintenance commands work on files that no game of the root holds and
// leave the root's games as they were.
class HarnessMaintenance : public ::testing::Test {
protected:
    // A game in the masked game.dat layout, one planet off the map.
    fs::path GameFile(bool completed) {
        Game game;
        BuildGame(game, "old", 3, 12);
        // The flag decides whether export-reports accepts the file. It also picks the file name,
        // so one test can hold a finished and a running game side by side.
        game.Completed = completed;
        // Gives the coordinate conversion something to correct; the convert test expects this
        // planet at 95.
        game.Planets[0].x = -5;
        const fs::path path = m_tmp.Path() / (completed ? "done.dat" : "running.dat");
        CSecureFile file(path.string(), "wb");
        EXPECT_TRUE(MaskedGameFile::WriteGameFile(file, game, SGameScheduleRecord()));
        // The file is closed before its path is handed out, so the harness opens a finished file.
        EXPECT_TRUE(file.Close());
        return path;
    }
    // Like the other fixture's helper, but with a fixed seed so that generated maps do not vary
    // between runs.
    Result Run(std::vector<std::string> command) {
        std::vector<std::string> args = {"--root", Root(),   "--now", "1709632800", "--tz",
                                         "UTC0",   "--seed", "5",     "--log",      (m_tmp.Path() / "log").string()};
        args.insert(args.end(), command.begin(), command.end());
        return RunHarness(args);
    }
    std::string Root() const { return (m_tmp.Path() / "root").string(); }
    // Counts any folder directly under the root as a game; plain files are ignored. The root must
    // exist by then, since directory_iterator throws on a missing path, so call this after a
    // command has run.
    bool RootHasGames() const {
        for (const auto& entry : fs::directory_iterator(Root()))
            if (entry.is_directory()) return true;
        return false;
    }

    TempFolder m_tmp;
};

TEST_F(HarnessMaintenance, GameFilesAreConvertedExportedAndClosed) {
    const fs::path running = GameFile(false);
    const fs::path done = GameFile(true);

    Result r = Run({"convert", running.string(), "coordinates"});
    EXPECT_EQ(r.status, 0) << r.out;
    // The result is written beside the input with ".new" added, and the input stays usable for the
    // commands below.
    EXPECT_EQ(r.out, running.string() + ".new\n");
    Game converted;
    {
        // The inner block closes the converted file before the test goes on.
        CSecureFile file(running.string() + ".new", "rb");
        SGameScheduleRecord schedule;
        ASSERT_TRUE(MaskedGameFile::ReadGameFile(file, converted, schedule));
    }
    // The planet was put at -5 and is wrapped by one map width: -5 + 100 = 95.
    EXPECT_DOUBLE_EQ(converted.Planets[0].x, 95);

    const fs::path folder = m_tmp.Path() / "final";
    fs::create_directories(folder);
    r = Run({"export-reports", done.string(), folder.string()});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "exported\n");
    EXPECT_TRUE(fs::exists(folder / "race0.rep"));
    // The game has three races, so race2 is the last one and its line shows that the list is
    // complete.
    EXPECT_NE(ReadFile(folder / "races.txt").find("race2\t"), std::string::npos);

    r = Run({"closing-report", running.string(), "1"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.rfind("\trace1 Report for Vorlax ZANDO old Turn 12 ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("THE GAME IS OVER!"), std::string::npos) << r.out;
    // Closed in memory only: the file still holds a running game.
    EXPECT_EQ(Run({"export-reports", running.string(), folder.string()}).out, "Game \"old\" is not finished yet.\n");
    EXPECT_FALSE(RootHasGames());
}

TEST_F(HarnessMaintenance, GameFileCommandsRefuseWhatTheyCannotUse) {
    const fs::path running = GameFile(false);
    const std::string missing = (m_tmp.Path() / "missing.dat").string();
    // Each row gives the arguments, the status and the exact output. An index that is not a number
    // is a usage error, 2. Index 3 reads well but the game's races are 0 to 2, so it gives status
    // 1 and prints nothing.
    const struct {
        const char* what;
        std::vector<std::string> command;
        int status;
        std::string out;
    } cases[] = {
        {"convert of a missing file", {"convert", missing, "coordinates"}, 1, "cannot convert " + missing + "\n"},
        {"export of a missing file",
         {"export-reports", missing, m_tmp.Str()},
         1,
         "Can't open file \"" + missing + "\"\n"},
        {"closing report of a missing file", {"closing-report", missing, "0"}, 1, "cannot read " + missing + "\n"},
        {"race index that is no number", {"closing-report", running.string(), "one"}, 2, "bad race index one\n"},
        {"race index past the races", {"closing-report", running.string(), "3"}, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = Run(c.command);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
    }
    // A failed convert must not leave an output file behind.
    EXPECT_FALSE(fs::exists(missing + ".new"));
}

TEST_F(HarnessMaintenance, MapsArePreviewedWithoutMakingAGame) {
    const fs::path request = m_tmp.Path() / "request.txt";
    // A new-game request by mail: the name, then 2 races and, two lines on, 12 planets. The loop
    // below adds one block per race, matching the 2.
    std::string text = "#newgame\nPreview\n2\n100\n12\n\nignored\n";
    for (int b = 1; b <= 2; ++b)
        text += std::to_string(b) + "\nrace" + std::to_string(b) + "\npw\nr" + std::to_string(b) +
                "@example.org\nKOI8\n\nignored\n";
    WriteFile(request, text);
    Result r = Run({"preview-map", request.string()});
    EXPECT_EQ(r.status, 0) << r.out << ReadFile(m_tmp.Path() / "log");
    EXPECT_EQ(r.out.rfind("12 planets\n#0 ", 0), 0u) << r.out;
    // One heading line plus one line for each of the 12 planets makes 13.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 13);

    const std::string scenarios = std::string(ZELK_TEST_DATA) + "/scenarios/";
    r = Run({"scenario-map", scenarios + "free_race.xml"});
    EXPECT_EQ(r.status, 0) << r.out << ReadFile(m_tmp.Path() / "log");
    EXPECT_EQ(r.out.rfind("24 planets\n", 0), 0u) << r.out;

    // The same file now holds a different kind of request, which has no map to show.
    WriteFile(request, "#anonymizer\nanon\n");
    EXPECT_EQ(Run({"preview-map", request.string()}).out, "no map for " + request.string() + "\n");
    EXPECT_EQ(Run({"scenario-map", scenarios + "none.xml"}).out.rfind("cannot read ", 0), 0u);
    EXPECT_FALSE(RootHasGames());
}

}  // namespace
