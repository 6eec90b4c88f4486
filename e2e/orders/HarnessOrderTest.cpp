// The harness runs an order file against a game stored on disk: the listing
// is written in the race's folder, queued for mailing, and the game saved
// with the orders' effect.
#include <gtest/gtest.h>

#include <sstream>

#include "server/kernel/GameSaveLoad.h"
#include "server/manager/tests/ManagerTestSupport.h"
#include "server/manager/tools/HarnessApp.h"

namespace {

using namespace VORLAX_KERNEL;
namespace fs = std::filesystem;

// Both texts are replaced, not appended to, so the same two strings can serve several runs.
int RunHarness(const std::vector<std::string>& args, std::string& out, std::string& err) {
    std::ostringstream o, e;
    const int status = HarnessApp().Run(args, o, e);
    out = o.str();
    err = e.str();
    return status;
}

TEST(HarnessOrder, RunsAnOrderFileAndSavesTheGame) {
    managertest::TempFolder tmp;
    const std::string root = (tmp.Path() / "root").string();
    ASSERT_TRUE(managertest::SaveSmallGame(root, "alpha", 2, 4));
    // The race's folder, where the listing is looked for below.
    fs::create_directories(fs::path(root) / "alpha" / "0");
    const fs::path orders = tmp.Path() / "orders.txt";
    // Binary mode keeps the line ends exactly as written. The stream is a temporary, closed at the
    // end of the statement, so the file is complete before the harness opens it.
    std::ofstream(orders, std::ios::binary) << "#order alpha race0_pw turn 4\r\nN P0 Home\r\nW race1\r\n";

    std::string out, err;
    ASSERT_EQ(RunHarness({"--root", root, "--now", "1709632800", "order", "alpha", orders.string()}, out, err), 0)
        << err;
    const fs::path listing = fs::path(root) / "alpha" / "0" / "rac00400.irp";
    EXPECT_NE(out.find(listing.string()), std::string::npos) << out;
    const std::string text = managertest::ReadFile(listing.string());
    // The answers are padded to one column, so the spaces count in both searches.
    EXPECT_NE(text.find("N P0 Home                                          - OK\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("W race1                                            - OK\r\n"), std::string::npos);

    Game game;
    // Set before loading, as nothing else handed to the loader tells which game under the root is
    // meant.
    game.Name = "alpha";
    SGameScheduleRecord record;
    GameSaveLoad files(root, {});
    ASSERT_TRUE(files.LoadGameDatabase(game, record));
    EXPECT_EQ(game.Planets[0].name, "Home");
    // Two lines were accepted, yet the count is 1: it does not count lines.
    EXPECT_EQ(game.Races[0].ordersThisTurn, 1);

    // A missing argument ends with status 2, an unknown game or an absent order file with 1. The
    // last case names the game saved above, so only the file can be the reason.
    const std::vector<std::pair<std::vector<std::string>, int>> refused = {
        {{"order", "alpha"}, 2},
        {{"order", "nosuch", orders.string()}, 1},
        {{"order", "alpha", (tmp.Path() / "missing.txt").string()}, 1},
    };
    for (const auto& [command, status] : refused) {
        std::vector<std::string> args = {"--root", root};
        args.insert(args.end(), command.begin(), command.end());
        EXPECT_EQ(RunHarness(args, out, err), status) << command.back();
        EXPECT_NE(err.find("korbast-harness"), std::string::npos);
    }
}

}  // namespace
