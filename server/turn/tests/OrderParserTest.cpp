// Order files through the parser: the translation listing, the framing words,
// the finish rule, the limits per turn and what is handed to the mail queue.
#include <gtest/gtest.h>

#include "server/kernel/SecureFile.h"
#include "server/turn/OrderHandlers.h"
#include "server/turn/OrderParser.h"
#include "server/turn/tests/OrderFixture.h"

namespace {

using namespace ordertest;
using VORLAX_TURN::COrderParser;

class OrderFile : public ::testing::Test {
protected:
    void SetUp() override {
        BuildOrderGame(game);
        for (const Race& r : game.Races) std::filesystem::create_directories(host.root / game.Name / r.idText);
    }

    // Runs the body of an order file for a password; returns the listing text (empty when none was written).
    std::string Run(const std::string& body, const std::string& password = "zpw", bool pending = false) {
        const auto path = WriteFile(host.root / "orders.txt", body);
        VORLAX_KERNEL::CSecureFile file;
        EXPECT_TRUE(file.OpenNarrow(path.string(), "rb"));
        COrderParser parser(game, host);
        report = false;
        ok = parser.ProcessOrderFile(file, {"#order", game.Name, password}, "me@example.org", report, pending);
        listing = parser.LastListing();
        return ok ? ReadFile(listing) : std::string();
    }

    std::string Header(const std::string& race = "Zorgons") const {
        return race + " Command translation listing for Vorlax ZANDO Andromeda Turn 7 " +
               VORLAX_TURN::AscTimeLine(host.now) + "\r\n\r\n\r\n";
    }

    Game game;
    RecordingHost host;
    bool report = false;
    bool ok = false;
    std::filesystem::path listing;
};

TEST_F(OrderFile, ListingNameHeaderEchoAndVerdicts) {
    const std::string text = Run("S 0 Colony\r\n\r\n#  a comment\nsend 0 Colony\n");
    ASSERT_TRUE(ok);
    EXPECT_EQ(listing.filename(), "Zor00700.irp");
    EXPECT_EQ(listing.parent_path(), host.root / "Andromeda" / "0");
    const std::string expected = Header() +
                                 "> S 0 Colony\r\n"
                                 "S 0 Colony                                         - OK\r\n"
                                 "> \r\n"
                                 "> #  a comment\r\n"
                                 "# a comment                                        - OK \r\n"
                                 "> send 0 Colony\r\n"
                                 "SEND 0 Colony                                     \r\n";
    EXPECT_EQ(text, expected);
    EXPECT_EQ(game.Races[0].ordersThisTurn, 1);
    EXPECT_EQ(game.Races[0].ordersTime, host.now);
    ASSERT_EQ(host.mails.size(), 1u);
    EXPECT_EQ(host.mails[0].subject, "[QMR] {Andromeda} Turn 7 order translation listing for Zorgons");
    EXPECT_EQ(host.mails[0].address, "Zorgons@example.org");
    EXPECT_EQ(host.mails[0].codepage, "KOI8");
    EXPECT_EQ(host.mails[0].archiver, "");
}

TEST_F(OrderFile, SecondListingOfTheTurnHasTheNextNumber) {
    Run("J\n");
    Run("J\n");
    EXPECT_EQ(listing.filename(), "Zor00701.irp");
}

TEST_F(OrderFile, LongWordsAreCutAndUnsafeCharactersReplaced) {
    const std::string longName(80, 'x');
    const std::string text = Run("N Home " + longName + "\nN Colony a,b\n");
    EXPECT_EQ(game.Planets[0].name, std::string(64, 'x'));
    EXPECT_EQ(game.Planets[1].name, "a_b");
    EXPECT_NE(text.find("> N Colony a,b\r\n"), std::string::npos);
}

TEST_F(OrderFile, EndStopsReadingInAnyCase) {
    const std::string text = Run("#end\nS 0 Colony\n");
    EXPECT_EQ(text, Header() + "> #end\r\n");
    EXPECT_EQ(game.Races[0].groups[0].state, In_Orbit);
}

struct FinishCase {
    const char* name;
    int alreadyReady;
    std::string tail;
};

class FinishRule : public OrderFile, public ::testing::WithParamInterface<FinishCase> {};

TEST_P(FinishRule, ListsTheRacesNotReadyFromThreeQuarters) {
    for (int i = 1; i <= GetParam().alreadyReady; ++i) game.Races[i].ready = true;
    const std::string text = Run("#finish\n");
    EXPECT_TRUE(game.Races[0].ready);
    EXPECT_EQ(text, Header() + "> #finish\r\n" + GetParam().tail);
}

INSTANTIATE_TEST_SUITE_P(
    Orders, FinishRule,
    ::testing::Values(
        FinishCase{"OneOfFour", 0, "#FINISH                                            - OK (1/4)\r\n"},
        FinishCase{"ThreeOfFour", 2,
                   "#FINISH                                            - OK (3/4)\r\n-------\r\nDelta\r\n-------\r\n"},
        FinishCase{"AllReady", 3, "#FINISH                                            - OK (4/4)\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OrderFile, FinishCountsOnlyPlayingRaces) {
    game.Races[1].ready = true;
    game.Races[2].ready = true;
    game.Races[3].sleepTime = 3;  // idle: not counted
    const std::string text = Run("#FINISH\n");
    EXPECT_NE(text.find(" - OK (3/3)\r\n"), std::string::npos);
    EXPECT_EQ(text.find("-------"), std::string::npos);
}

TEST_F(OrderFile, FinishWithoutInstantTurnDoesNothing) {
    host.instant = false;
    const std::string text = Run("#FINISH\n");
    EXPECT_FALSE(game.Races[0].ready);
    EXPECT_EQ(text, Header() + "> #FINISH\r\n#FINISH                                           \r\n");
}

TEST_F(OrderFile, QuitThenGiftResetsTheIdleCounter) {
    Run("Q\n");
    EXPECT_EQ(game.Races[0].sleepTime, 7);
    Run("Q\nG 0 Beta 1\n");
    EXPECT_EQ(game.Races[0].sleepTime, 0);
}

TEST_F(OrderFile, AnonymizerKnowsOnlyTheOptionsOrder) {
    game.Anonymizer = true;
    const std::string text = Run("S 0 Colony\n");
    EXPECT_NE(text.find(" - Unrecognized command"), std::string::npos);
    EXPECT_EQ(game.Races[0].groups[0].state, In_Orbit);
}

TEST_F(OrderFile, PunishedRaceReadsNoOrders) {
    game.Races[0].punishment = 9;
    const std::string text = Run("S 0 Colony\n");
    EXPECT_EQ(text, Header() + "Your race is disconnected from game action to 9 turn.\r\n\r\n");
    EXPECT_EQ(game.Races[0].groups[0].state, In_Orbit);
    EXPECT_EQ(host.mails.size(), 1u);
}

TEST_F(OrderFile, CompletedGameReadsNoOrders) {
    game.Completed = true;
    EXPECT_EQ(Run("S 0 Colony\n"), Header() + "The game is over.\r\n\r\n");
}

TEST_F(OrderFile, HundredthFileOfATurnIsRefused) {
    game.Races[0].ordersThisTurn = 99;
    Run("S 0 Colony\n");
    EXPECT_FALSE(ok);
    EXPECT_EQ(game.Races[0].groups[0].state, In_Orbit);
    EXPECT_TRUE(host.mails.empty());
}

TEST_F(OrderFile, UnknownPasswordIsRefused) {
    Run("S 0 Colony\n", "nope");
    EXPECT_FALSE(ok);
    EXPECT_TRUE(host.mails.empty());
}

TEST_F(OrderFile, MissingRaceFolderWritesNoListingAndRunsNoOrder) {
    std::filesystem::remove_all(host.root / game.Name / "0");
    Run("S 0 Colony\n");
    EXPECT_FALSE(ok);
    EXPECT_EQ(game.Races[0].groups[0].state, In_Orbit);
}

TEST_F(OrderFile, LongListingIsPacked) {
    std::string body;
    for (int i = 0; i < 600; ++i) body += "# padding line of an order file\n";
    const std::string text = Run(body);
    EXPECT_GT(text.size(), 30720u);
    ASSERT_EQ(host.mails.size(), 1u);
    EXPECT_EQ(host.mails[0].archiver, "ZIP");
}

TEST_F(OrderFile, SimultaneousOrdersAreLoggedUnlessPending) {
    game.Races[1].ordersTime = host.now - 100;
    game.Races[2].ordersTime = host.now - 200;
    Run("J\n");
    ASSERT_EQ(host.zombies.size(), 1u);
    EXPECT_EQ(host.zombies[0], "Andromeda (turn 7), \"Zorgons\" has sent an order simultaneously with \"Beta\" at " +
                                   VORLAX_TURN::AscTimeLine(host.now));
    host.zombies.clear();
    Run("J\n", "zpw", true);
    EXPECT_TRUE(host.zombies.empty());
}

TEST_F(OrderFile, TemporaryPasswordReachesItsRace) {
    VORLAX_KERNEL::STempPassword temp;
    temp.raceName = "Beta";
    temp.firstTurn = 7;
    temp.lastTurn = 9;
    game.TempPasswords["helper"] = temp;
    Run("J\n", "helper");
    EXPECT_TRUE(ok);
    EXPECT_EQ(listing.filename(), "Bet00700.irp");
}

TEST_F(OrderFile, WholeFileWithHeader) {
    const auto path = WriteFile(host.root / "mail.txt", "#order andromeda zpw turn 7\nS 0 Colony\n#end\n");
    std::string error;
    std::filesystem::path written;
    ASSERT_TRUE(VORLAX_TURN::ProcessOrderFileAt(game, host, path, "cli", error, &written)) << error;
    EXPECT_EQ(written.filename(), "Zor00700.irp");
    EXPECT_EQ(game.Races[0].groups[0].state, Launched);

    const std::pair<std::string, std::string> refused[] = {
        {"S 0 Colony\n", "does not begin"},
        {"#order Other zpw\n", "for the game Other"},
        {"#order Andromeda zpw turn 8\n", "for turn 8"},
        {"#order Andromeda wrong\n", "No race"},
    };
    for (const auto& [text, why] : refused) {
        WriteFile(path, text);
        EXPECT_FALSE(VORLAX_TURN::ProcessOrderFileAt(game, host, path, "cli", error)) << text;
        EXPECT_NE(error.find(why), std::string::npos) << error;
    }
}

}  // namespace
