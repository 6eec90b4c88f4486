// Tromlet is run as the real program, with small shell scripts as the player,
// exactly as an automated-player runner starts it: a file on standard input,
// standard output and error taken into files.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "launcher/Launcher.h"
#include "testsupport/Wait.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

// Binary mode keeps "\r\n" as the player wrote it. A file that cannot be opened reads as an empty
// string, with no error.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stream is a temporary, so the file is closed before its mode is set and before a test runs
// it; Linux refuses to exec a file still open for writing. An existing file is overwritten.
void WriteFile(const fs::path& path, const std::string& text, bool executable) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    fs::permissions(path, executable ? fs::perms(0755) : fs::perms(0644));
}

// A temporary folder whose name holds a blank, removed at the end.
class TempFolder {
public:
    // mkdtemp replaces the six X in place, so pattern holds the real name afterwards.
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "tromlet test XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
        m_path = pattern;
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

// How one run of tromlet ended. When a signal ended it, code keeps -999, which no process can exit
// with, so a comparison with an expected code fails.
struct Outcome {
    bool exited = false;
    int code = -999;
    std::string out, err;
};

class LauncherTest : public ::testing::Test {
protected:
    // googletest builds a new fixture for each test, so one test never sees the files or scripts
    // of another.
    TempFolder temp;

    // Runs tromlet with the arguments, the text on standard input and PATH
    // set to searchPath when it is given; ends it after 20 s at the latest.
    Outcome RunTromlet(const std::vector<std::string>& arguments, const std::string& input = {},
                       const std::string& searchPath = {}) {
        // The names are fixed, so a second run in the same test replaces the files of the first;
        // O_TRUNC clears the old output.
        const fs::path in = temp.path() / "stdin.txt", out = temp.path() / "stdout.txt",
                       err = temp.path() / "stderr.txt";
        WriteFile(in, input, false);
        std::vector<std::string> storage{ZELK_TROMLET};
        storage.insert(storage.end(), arguments.begin(), arguments.end());
        // The pointers lead into the strings of storage, which must not change from here until
        // exec. The closing null pointer marks the end of the list for execv.
        std::vector<char*> argv;
        for (std::string& s : storage) argv.push_back(s.data());
        argv.push_back(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int i = ::open(in.c_str(), O_RDONLY), o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644),
                      e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(i, 0);
            ::dup2(o, 1);
            ::dup2(e, 2);
            // An empty searchPath leaves the inherited PATH in place. Set in the child, the change
            // does not reach the test process.
            if (!searchPath.empty()) ::setenv("PATH", searchPath.c_str(), 1);
            ::execv(argv[0], argv.data());
            ::_exit(99);
        }
        Outcome result;
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // With WNOHANG waitpid gives 0 while tromlet still runs, which lets the loop watch the
        // deadline; once the child is reaped, status is filled and the loop ends.
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                ADD_FAILURE() << "tromlet did not end";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        result.exited = WIFEXITED(status);
        if (result.exited) result.code = WEXITSTATUS(status);
        result.out = ReadAll(out);
        result.err = ReadAll(err);
        return result;
    }

    // The body runs under /bin/sh. The relative path may name folders, which WriteFile creates;
    // using a name again replaces the script.
    fs::path Script(const std::string& relative, const std::string& body) {
        const fs::path path = temp.path() / relative;
        WriteFile(path, "#!/bin/sh\n" + body, true);
        return path;
    }
};

TEST_F(LauncherTest, NoArgumentsEndsWithMinusOneAndStartsNothing) {
    const Outcome r = RunTromlet({});
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.code, 255);  // -1 as a process exit status
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

TEST_F(LauncherTest, PlayerUsesTheCallersStandardHandles) {
    // The runner's contract: the report on standard input, orders on standard error.
    const fs::path player = Script("player.sh",
                                   "read first\nread second\n"
                                   "echo \"report: $first/$second\"\n"
                                   "echo \"orders for $first\" >&2\n");
    const Outcome r = RunTromlet({player.string()}, "turn 12\r\nrace Zorg\r\n");
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.code, 0);
    // The shell's read drops "\n" but keeps "\r", so first is "turn 12\r" and second is "race
    // Zorg\r"; echo adds the last "\n".
    EXPECT_EQ(r.out, "report: turn 12\r/race Zorg\r\n");
    EXPECT_EQ(r.err, "orders for turn 12\r\n");
}

TEST_F(LauncherTest, ProgramPathWithBlanksAndArgumentsPassUnchanged) {
    // Prints the number of arguments, then each one in brackets, so that an empty, split or merged
    // argument shows.
    const fs::path player =
        Script("players dir/my player.sh", "echo \"count $#\"\nfor a in \"$@\"; do echo \"[$a]\"; done\n");
    struct Case {
        std::string name;
        std::vector<std::string> arguments;
        std::string expected;
    };
    // The quoted path loses its quotes because it holds a blank, while "q" further on keeps them.
    // A shell in between would expand $HOME and the star and cut at the semicolon; here five
    // arguments must arrive.
    const std::vector<Case> cases = {
        {"bare path", {player.string()}, "count 0\n"},
        {"quoted path", {"\"" + player.string() + "\""}, "count 0\n"},
        {"arguments with blanks and quotes",
         {player.string(), "a b", "", "\"q\"", "$HOME;rm -rf x", "*"},
         "count 5\n[a b]\n[]\n[\"q\"]\n[$HOME;rm -rf x]\n[*]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = RunTromlet(c.arguments);
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, c.expected);
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(LauncherTest, ProgramThatCannotStartGivesTheMessageAndZero) {
    Script("bin/not-executable", "echo never\n");
    // Script has set 0755. Without any execute bit exec gives EACCES, even for root.
    fs::permissions(temp.path() / "bin/not-executable", fs::perms(0644));
    // Executable by its mode but not a valid program, so exec gives ENOEXEC. The literal is split
    // because "\x7fE" would take the E as a hex digit; 12 is the 0x7f byte plus 11 characters.
    WriteFile(temp.path() / "bin/no shebang",
              std::string("\x7f"
                          "ELF garbage",
                          12),
              true);
    fs::create_directories(temp.path() / "bin/a folder");
    struct Case {
        std::string program;
        int error;
    };
    const std::vector<Case> cases = {
        {(temp.path() / "missing/player").string(), ENOENT},
        {"no-such-player-anywhere", ENOENT},
        {"", ENOENT},
        {(temp.path() / "bin/not-executable").string(), EACCES},
        {(temp.path() / "bin/a folder").string(), EACCES},
        {(temp.path() / "bin/no shebang").string(), ENOEXEC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("program: " + c.program);
        const Outcome r = RunTromlet({c.program, "argument"}, {}, (temp.path() / "bin").string());
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, "");
        // The caller's standard error carries the player's orders: the message never goes there.
        EXPECT_EQ(r.err, "");
        // Run is called again inside the test process, where the message lands in a stream that
        // can be checked. For ENOENT, which is 2 on Linux, it must hold "cmd: Error: 2 (".
        std::ostringstream message;
        EXPECT_EQ(LAUNCHER::Run({c.program, "argument"}, message), 0);
        EXPECT_THAT(message.str(), HasSubstr("cmd: Error: " + std::to_string(c.error) + " ("));
    }
}

TEST_F(LauncherTest, PlayerExitCodeIsNotPassedOn) {
    // Failure, success and death by a signal must all look the same to the caller. Each pass
    // rewrites ends.sh.
    for (const std::string body : {"exit 3\n", "exit 0\n", "kill -9 $$\n"}) {
        SCOPED_TRACE(body);
        const Outcome r = RunTromlet({Script("ends.sh", body).string()});
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(LauncherTest, BareNameIsFoundOnThePath) {
    Script("tools/finder-player", "echo found \"$1\"\n");
    // The first folder does not exist, so the lookup must go on to the second entry instead of
    // giving up.
    const Outcome r = RunTromlet({"finder-player", "x"}, {}, "/nonexistent:" + (temp.path() / "tools").string());
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "found x\n");
}

TEST_F(LauncherTest, PlayerRunsAtIdlePriority) {
    const Outcome r = RunTromlet({Script("nice.sh", "nice\n").string()});
    EXPECT_EQ(r.code, 0);
    // Without arguments nice prints the niceness it runs at, which it inherits through the script.
    EXPECT_EQ(r.out, "19\n");
}

TEST_F(LauncherTest, PlayerEndsWhenTromletIsKilled) {
    // A runner that gives up kills Tromlet; the player must not keep running.
    const fs::path pidFile = temp.path() / "player.pid";
    // The pid is written to a second name and then renamed, so the poll below cannot read a
    // half-written file. exec keeps the pid, so $$ also names the sleep. Its 60 s outlast the 10 s
    // poll, so an early end is not the sleep running out.
    const fs::path player = Script("sleeper.sh", "echo $$ > \"$1.tmp\"\nmv \"$1.tmp\" \"$1\"\nexec sleep 60\n");
    std::string tromlet = ZELK_TROMLET, script = player.string(), target = pidFile.string();
    char* argv[] = {tromlet.data(), script.data(), target.data(), nullptr};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execv(argv[0], argv);
        ::_exit(99);
    }
    ASSERT_TRUE(PollUntil([&] { return fs::exists(pidFile); }));
    const pid_t player_pid = std::stoi(ReadAll(pidFile));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    // SIGKILL cannot be caught, so Tromlet has no chance to pass it on; the player's end must have
    // been arranged beforehand.
    const bool gone = PollUntil(
        [&] {
            // The player is re-parented and reaped elsewhere; a zombie counts as ended.
            std::ifstream stat("/proc/" + std::to_string(player_pid) + "/stat");
            std::string line;
            // The state letter follows the program name in parentheses, as in "123 (sleep) Z". A
            // failed getline means that the process entry is gone.
            return !std::getline(stat, line) || line.find(") Z") != std::string::npos;
        },
        std::chrono::seconds(10), std::chrono::milliseconds(10));
    EXPECT_TRUE(gone);
    // Keeps a failed test from leaving the sleep behind.
    if (!gone) ::kill(player_pid, SIGKILL);
}

TEST(LauncherCommand, FirstArgumentLosesQuotesOnlyWhenItHoldsABlank) {
    using V = std::vector<std::string>;
    EXPECT_EQ(LAUNCHER::BuildCommand({}), V{});
    // The second argument holds a blank too but keeps its quotes: only the first is treated as a
    // path.
    EXPECT_EQ(LAUNCHER::BuildCommand({"\"/a b/p\"", "\"x y\""}), (V{"/a b/p", "\"x y\""}));
    EXPECT_EQ(LAUNCHER::BuildCommand({"\"/ab/p\"", "x"}), (V{"\"/ab/p\"", "x"}));
    // An empty program name is still an argument, so the list stays at two entries and is not
    // taken for an empty command.
    EXPECT_EQ(LAUNCHER::BuildCommand({"", "x"}), (V{"", "x"}));
}

TEST(LauncherCommand, RunWithoutArgumentsWritesNothing) {
    std::ostringstream errors;
    EXPECT_EQ(LAUNCHER::Run({}, errors), LAUNCHER::kNoArguments);
    EXPECT_EQ(errors.str(), "");
}

}  // namespace
