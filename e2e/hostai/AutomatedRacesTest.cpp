// A game of two automated races on the korbast host: after every turn the
// host starts each race's player, TELD as the external program teldplay
// behind the launcher tromlet, at idle priority; the orders it writes make the
// races ready and the host's scheduler makes the next turn. Ten turns, and
// every order line the players wrote is accepted by the game.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/net/tests/RealServers.h"
#include "server/host/KorbastHost.h"
#include "server/manager/tests/ManagerTestSupport.h"
#include "testsupport/Wait.h"

namespace fs = std::filesystem;
using namespace KORBAST_HOST;

namespace {

// The game's turn as its status line gives it; -1 when there is none.
int TurnOf(const std::string& status) {
    const size_t at = status.find("&turn=");
    return at == std::string::npos ? -1 : std::atoi(status.c_str() + at + 6);
}

struct Listing {
    int orders = 0;                   // order lines answered
    std::vector<std::string> faults;  // answered otherwise than " - OK"
};

// The order lines of a translation listing and their answers: each "> line"
// is followed by the line as the game read it and its answer.
Listing ReadListing(const fs::path& path) {
    Listing out;
    std::istringstream in(realservers::ReadAll(path));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].rfind("> ", 0) != 0) continue;
        const std::string& answer = lines[i + 1];
        if (answer.empty() || answer.rfind("> ", 0) == 0 || answer.rfind("-------", 0) == 0) continue;
        ++out.orders;
        if (answer.find(" - OK") == std::string::npos) out.faults.push_back(lines[i] + " => " + answer);
    }
    return out;
}

TEST(AutomatedRaces, TwoRacesPlayedByTeldThroughTheLauncherPlayTenTurnsOnTheScheduler) {
    managertest::TempFolder tmp;
    // The lock every automated player of the user's programs takes lives here.
    const fs::path runtime = tmp.Path() / "run";
    fs::create_directories(runtime);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

    HostConfig config;
    config.root = tmp.Str() + "/root";
    config.listen = false;
    config.locator = false;
    config.chat = false;
    config.smtp.port = 1;  // nothing listens: mail waits in the queue
    config.smtp.timeoutMs = 500;
    config.historyDepth = 20;  // every turn's listings stay to be read
    config.aiPlayer = std::string("\"") + TROMLET_PROGRAM + "\" \"" + TELDPLAY_PROGRAM + "\"";
    config.aiTimeLimitSeconds = 300;
    KorbastHost host(config);
    std::string why;
    ASSERT_TRUE(host.Start(why)) << why;
    const std::string log = config.root + "/korbast.log";

    // The players wait for the lock until the game lets its races finish their turns.
    const int lock = ::open((runtime / "ZELKSharedAI.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    SNewGame game;
    game.name = "robots";
    game.size = 120;
    game.planets = 24;
    game.automated = {"", ""};
    ASSERT_TRUE(host.CreateGameDirectly(game)) << realservers::ReadAll(log);
    for (int day = 0; day < 7; ++day) ASSERT_TRUE(host.SetSchedulingParameters("robots", day, "", "", true));
    ::close(lock);

    int turn = 0;
    PollUntil(
        [&] {
            turn = TurnOf(host.QueryGamesInfo("robots"));
            return turn >= 10;
        },
        std::chrono::minutes(8), std::chrono::milliseconds(200));
    ASSERT_GE(turn, 10) << realservers::ReadAll(log);
    host.Stop();

    // Each race sent orders for each of the ten turns, and the game accepted every line.
    for (const char* folder : {"0", "1"}) {
        SCOPED_TRACE(std::string("race folder ") + folder);
        int listings = 0, orders = 0;
        for (const auto& entry : fs::directory_iterator(fs::path(config.root) / "robots" / folder)) {
            if (entry.path().extension() != ".irp") continue;
            ++listings;
            const Listing l = ReadListing(entry.path());
            orders += l.orders;
            for (const std::string& fault : l.faults) ADD_FAILURE() << entry.path().filename() << ": " << fault;
        }
        EXPECT_GE(listings, 10);
        EXPECT_GT(orders, 10 * 2);  // more than the finish line of each turn
        // The player kept its memory in its own folder.
        EXPECT_TRUE(fs::is_directory(fs::path(config.root) / "robots" / folder / "ai"));
    }
    const std::string text = realservers::ReadAll(log);
    EXPECT_EQ(text.find("gave no orders"), std::string::npos) << text;
}

}  // namespace
