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
