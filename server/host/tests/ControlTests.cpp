// The control socket (korbast ctl's way into the host) and the checks its
// commands make before they touch a game.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "server/host/ControlCommands.h"
#include "server/host/ControlSocket.h"
#include "server/host/KorbastHost.h"
#include "server/manager/tests/ManagerTestSupport.h"
#include "testsupport/Wait.h"

namespace fs = std::filesystem;
using KORBAST_HOST::ControlCommands;
using KORBAST_HOST::ControlSocket;
using KORBAST_HOST::SControlAnswer;

namespace {

// Makes the private .host folder the socket file goes into, open to the owner alone, and returns
// the path that PathForRoot derives from the same root.
std::string SocketIn(const managertest::TempFolder& tmp) {
    fs::create_directories(tmp.Str() + "/.host");
    fs::permissions(tmp.Str() + "/.host", fs::perms::owner_all);
    return ControlSocket::PathForRoot(tmp.Str());
}

// One round trip with an empty word and a binary one, then a refusal, then a call after Stop: the
// three results 0, 1 and 3 that Send gives here.
TEST(ControlSocket, CarriesAnyWordsAndTheAnswer) {
    managertest::TempFolder tmp;
    std::vector<std::string> seen;
    ControlSocket socket(SocketIn(tmp),
                         [&](const std::vector<std::string>& words) {
                             seen = words;
                             // Accepts exactly three words, so the one handler serves both the
                             // accepted and the refused request below.
                             return SControlAnswer{words.size() == 3, "got " + std::to_string(words.size())};
                         },
                         {});
    std::string why;
    ASSERT_TRUE(socket.Start(why)) << why;
    struct stat st {};
    ASSERT_EQ(::stat(socket.Path().c_str(), &st), 0);
    // Only the owner may read or write the socket file, which keeps other users of the machine
    // from sending commands.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The length of 32 is given because the text holds a zero byte, at which a plain C string
    // would end.
    const std::string binary("line one\nline two\r\n\0after a zero", 32);
    SControlAnswer answer;
    EXPECT_EQ(ControlSocket::Send(socket.Path(), {"message", "", binary}, answer), 0);
    EXPECT_TRUE(answer.ok);
    // The handler's text had no line end; the answer arrives with one added.
    EXPECT_EQ(answer.text, "got 3\n");
    EXPECT_EQ(seen, (std::vector<std::string>{"message", "", binary}));
    EXPECT_EQ(ControlSocket::Send(socket.Path(), {"two", "words"}, answer), 1);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text, "got 2\n");
    socket.Stop();
    EXPECT_FALSE(fs::exists(socket.Path()));
    // Nobody listens any more, and Send reports that as 3, which korbast ctl turns into its
    // message that no host is running.
    EXPECT_EQ(ControlSocket::Send(socket.Path(), {"games"}, answer), 3);
}

TEST(ControlSocket, ReplacesAStaleSocketButNotALiveOne) {
    managertest::TempFolder tmp;
    const std::string path = SocketIn(tmp);
    {
        // A socket file nobody listens on, as a host that was killed leaves it.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        // bind creates the file, and closing the descriptor does not remove it. As listen was
        // never called, a connection to it is refused, which is how a dead socket differs from a
        // live one.
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    auto handler = [](const std::vector<std::string>&) { return SControlAnswer{true, "first"}; };
    ControlSocket first(path, handler, {});
    std::string why;
    ASSERT_TRUE(first.Start(why)) << why;
    ControlSocket second(path, handler, {});
    // The first socket still answers on this path, so the second must give up with a reason.
    EXPECT_FALSE(second.Start(why));
    EXPECT_NE(why.find("another korbast"), std::string::npos) << why;
    SControlAnswer answer;
    // The refused start must also leave the socket file alone: the path still leads to the first
    // handler.
    EXPECT_EQ(ControlSocket::Send(path, {"games"}, answer), 0);
    EXPECT_EQ(answer.text, "first\n");
}

// Only a leftover socket may be replaced. An ordinary file at the path makes Start fail and stays
// where it is.
TEST(ControlSocket, AFileInTheWayIsNotRemoved) {
    managertest::TempFolder tmp;
    const std::string path = SocketIn(tmp);
    std::ofstream(path) << "keep me";
    ControlSocket socket(path, [](const std::vector<std::string>&) { return SControlAnswer{}; }, {});
    std::string why;
    EXPECT_FALSE(socket.Start(why));
    EXPECT_TRUE(fs::is_regular_file(path));
}

// A local socket's address has room for roughly a hundred characters of path. The root here has at
// least 150, so binding the plain path would not work, yet both Start and Send must reach it.
TEST(ControlSocket, ReachesAVeryLongRootFolder) {
    managertest::TempFolder tmp;
    std::string root = tmp.Str();
    while (root.size() < 150) root += "/deeper-folder-name";
    fs::create_directories(root + "/.host");
    const std::string path = ControlSocket::PathForRoot(root);
    ControlSocket socket(path, [](const std::vector<std::string>&) { return SControlAnswer{true, "here"}; }, {});
    std::string why;
    ASSERT_TRUE(socket.Start(why)) << why;
    // The socket file lies at the full long path, not at some shorter substitute.
    EXPECT_TRUE(fs::exists(path));
    SControlAnswer answer;
    EXPECT_EQ(ControlSocket::Send(path, {"games"}, answer), 0);
    EXPECT_EQ(answer.text, "here\n");
}

TEST(ControlSocket, AGarbledRequestIsRefusedAndTheHandlerNotCalled) {
    managertest::TempFolder tmp;
    std::atomic<int> calls{0};
    ControlSocket socket(SocketIn(tmp),
                         [&](const std::vector<std::string>&) {
                             ++calls;
                             return SControlAnswer{true, ""};
                         },
                         {});
    std::string why;
    ASSERT_TRUE(socket.Start(why)) << why;
    // In turn: a wrong first line, a request that breaks off early, a number far too large, and a
    // letter where the others have a number.
    for (const std::string& request : {std::string("HELLO\n"), std::string("KORBASTCTL1\n2\n5\nturn"),
                                       std::string("KORBASTCTL1\n1\n99999999999\n"), std::string("KORBASTCTL1\nx\n")}) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.Path().c_str());
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // The sending side is shut after this, so the server sees the end of a request that is cut
        // short instead of waiting for more; the reply can still be read.
        ASSERT_EQ(::write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
        ::shutdown(fd, SHUT_WR);
        char reply[256] = {};
        const ssize_t n = ::read(fd, reply, sizeof reply - 1);
        ::close(fd);
        // More than the three bytes of "NO" and its line end must come: a refusal also carries a
        // text.
        EXPECT_GT(n, 3) << request;
        EXPECT_EQ(std::string(reply).substr(0, 3), "NO\n") << request;
    }
    EXPECT_EQ(calls.load(), 0);
}

TEST(ControlSocket, CommandsRunSideBySideAndStopWaitsForThem) {
    managertest::TempFolder tmp;
    std::promise<void> release;
    // The slow command's handler waits on this until the test sets the promise, so its length
    // depends on no timer.
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> inside{0};
    ControlSocket socket(SocketIn(tmp),
                         [&](const std::vector<std::string>& words) {
                             ++inside;
                             // The count goes up before the wait, so the test can tell that the
                             // slow command is inside the handler.
                             if (words[0] == "slow") released.wait();
                             return SControlAnswer{true, words[0]};
                         },
                         {});
    std::string why;
    ASSERT_TRUE(socket.Start(why)) << why;
    // Send blocks until its answer comes, so the slow call needs a thread of its own.
    std::future<std::string> slow = std::async(std::launch::async, [&] {
        SControlAnswer a;
        ControlSocket::Send(socket.Path(), {"slow"}, a);
        return a.text;
    });
    // Without this wait the quick command might run before the slow one had begun, and the test
    // would prove nothing.
    ASSERT_TRUE(PollUntil([&] { return inside.load() == 1; }));
    // A slow command (a long turn) does not keep the others waiting.
    SControlAnswer answer;
    EXPECT_EQ(ControlSocket::Send(socket.Path(), {"quick"}, answer), 0);
    EXPECT_EQ(answer.text, "quick\n");
    // The quick answer has come by now while the slow handler was still held; only here may it go
    // on.
    release.set_value();
    EXPECT_EQ(slow.get(), "slow\n");
    socket.Stop();
}

// Digits 0 to 6 count from Sunday. Names pass short or in full and in either case, but "mo" is too
// short and "monday!" has a character too many; what is no day gives -1.
TEST(ControlCommands, Weekdays) {
    const struct {
        const char* text;
        int day;
    } cases[] = {{"0", 0},   {"6", 6}, {"7", -1},  {"sun", 0},      {"Mon", 1}, {"saturday", 6},
                 {"FRI", 5}, {"", -1}, {"mo", -1}, {"monday!", -1}, {"-1", -1}};
    for (const auto& c : cases) EXPECT_EQ(ControlCommands::ParseWeekday(c.text), c.day) << c.text;
}

// "-" is a valid value while an empty text is not. Hours may have one digit, minutes need two, and
// commas, spaces or semicolons separate the times. A slash needs a number after it, which may be
// negative.
TEST(ControlCommands, TurnTimes) {
    const struct {
        const char* text;
        bool valid;
    } cases[] = {{"-", true},      {"9:00", true},     {"9:00,18:30", true}, {"9:00 18:30; 23:59", true},
                 {"9:05/3", true}, {"9:05/-4", true},  {"00:00", true},      {"", false},
                 {"24:00", false}, {"9:60", false},    {"9", false},         {"9:5", false},
                 {"nine", false},  {"9:00,,x", false}, {"9:00/", false},     {"-9:00", false}};
    for (const auto& c : cases) EXPECT_EQ(ControlCommands::ValidTimes(c.text), c.valid) << c.text;
}

// A lone number passes, but with "from" it needs a unit: "2h from 8:00 to 22:00" is taken, "2 from
// 8:00" is not. A period of zero is refused however it is written, and so is a fourth part.
TEST(ControlCommands, Periods) {
    const struct {
        const char* text;
        bool valid;
    } cases[] = {{"-", true},
                 {"2", true},
                 {"2h", true},
                 {"1h 30m", true},
                 {"1h 30m 15s", true},
                 {"0h 0m 2s", true},
                 {"2h from 8:00 to 22:00", true},
                 {"2h to 22:00", true},
                 {"2 hours 30 min", true},
                 {"0h from 8:00", false},
                 {"2 from 8:00", false},
                 {"0", false},
                 {"0h 0m 0s", false},
                 {"", false},
                 {"every now", false},
                 {"2x", false},
                 {"2h from 25:00", false},
                 {"1h 2h 3h 4h", false},
                 {"-2h", false}};
    for (const auto& c : cases) EXPECT_EQ(ControlCommands::ValidPeriod(c.text), c.valid) << c.text;
}

// The form is checked first, then the calendar, then the clock: 2/29 exists in the leap year 2096
// but not in 2097, and 1/1/2001 is a real date that has merely passed.
TEST(ControlCommands, HoldTimes) {
    const struct {
        const char* text;
        bool valid;
        const char* says;
    } cases[] = {{"-", true, ""},
                 {"12/31/2099 10:30", true, ""},
                 {"2/29/2096 0:00", true, ""},
                 {"2/29/2097 0:00", false, "no date"},
                 {"13/1/2099 10:00", false, "no date"},
                 {"12/31/2099 24:00", false, "no date"},
                 {"12/31/2099", false, "not month/day/year"},
                 {"12/31/2099 10:30 extra", false, "not month/day/year"},
                 {"1/1/2001 10:00", false, "not in the future"},
                 {"soon", false, "not month/day/year"}};
    for (const auto& c : cases) {
        std::string why;
        EXPECT_EQ(ControlCommands::ValidHoldTime(c.text, why), c.valid) << c.text;
        // A valid row has an empty text to look for, which find reports at position 0, so this
        // check bears only on the refused rows.
        EXPECT_NE(why.find(c.says), std::string::npos) << c.text << ": " << why;
    }
}

}  // namespace
