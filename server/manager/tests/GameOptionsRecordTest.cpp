/*
 * Checks how a game's options travel to and from a record of text keys. Writing replaces the keys
 * it owns and leaves others alone; reading sets the game's fields from the record, with defaults
 * for missing or unknown texts. Reading can also change the races, since their flame limits depend
 * on the options text.
 */
#include <gtest/gtest.h>

#include "server/manager/GameOptionsRecord.h"
#include "server/manager/tests/ManagerTestSupport.h"

using namespace VORLAX_KERNEL;
using namespace managertest;

namespace {

TEST(GameOptionsRecord, WritesTheFiveKeysAndReadsThemBack) {
    Game game;
    game.Options = "tbf3";
    game.GMPassword = "gmpass";
    game.GMAddress = "gm@example.org";
    game.AddrDisabled = true;
    game.GameType = 1;
    // The record starts with a foreign key and an outdated one: "Other" must survive the write,
    // and "Options" must be replaced.
    OptionsRecord record{{"Other", "kept"}, {"Options", "old"}};
    WriteOptionsRecord(game, record);
    EXPECT_EQ(record, (OptionsRecord{{"Other", "kept"},
                                     {"Options", "tbf3"},
                                     {"Local GM password", "gmpass"},
                                     {"Local GM address", "gm@example.org"},
                                     {"Disable ADDR", "ON"},
                                     {"Game type", "charter"}}));
    Game back;
    ReadOptionsRecord(back, record);
    EXPECT_EQ(back.Options, "tbf3");
    EXPECT_EQ(back.GMPassword, "gmpass");
    EXPECT_EQ(back.GMAddress, "gm@example.org");
    EXPECT_TRUE(back.AddrDisabled);
    EXPECT_EQ(back.GameType, 1);
}

// Type 3 has no text in the record, so the key is left out, and reading without the key gives 0.
// The type is therefore not kept by a round trip through the record.
TEST(GameOptionsRecord, AScenarioGameWritesNoTypeAndReadsBackAsRegular) {
    Game game;
    game.GameType = 3;
    OptionsRecord record;
    WriteOptionsRecord(game, record);
    EXPECT_EQ(record.count("Game type"), 0u);
    EXPECT_EQ(record.at("Disable ADDR"), "OFF");
    ReadOptionsRecord(game, record);
    EXPECT_EQ(game.GameType, 0);
}

TEST(GameOptionsRecord, LockAndTypeTextsAreReadWithoutRegardToCase) {
    const std::pair<const char*, bool> locks[] = {{"True", true}, {"ON", true}, {"on", true},
                                                  {"yes", false}, {"", false},  {"1", false}};
    for (const auto& [text, set] : locks) {
        Game game;
        // Starts from the opposite value, so a read that leaves the field alone fails. Only "true"
        // and "on", in either case, set the lock; "yes" and "1" do not.
        game.AddrDisabled = !set;
        ReadOptionsRecord(game, {{"Disable ADDR", text}});
        EXPECT_EQ(game.AddrDisabled, set) << text;
    }
    const std::pair<const char*, int> types[] = {
        {"REGULAR", 0}, {"Charter", 1}, {"ENGLISH", 2}, {"scenario", 0}, {"", 0}};
    for (const auto& [text, type] : types) {
        Game game;
        game.GameType = 2;
        ReadOptionsRecord(game, {{"Game type", text}});
        EXPECT_EQ(game.GameType, type) << text;
    }
    // An empty record still resets the fields: old options and an old type must not survive a
    // read.
    Game missing;
    missing.Options = "x";
    missing.GameType = 2;
    ReadOptionsRecord(missing, {});
    EXPECT_EQ(missing.Options, "");
    EXPECT_EQ(missing.GameType, 0);
}

// The limit depends on the letter f in the options. With "tb" the unset limit of -1 stays, with
// "tbf" it becomes 2. Limits of 0 and 5 are already set and are not replaced, so 0 must not be
// taken for "unset".
TEST(GameOptionsRecord, FlameLimitsAreGivenOnlyWhereTheGameLimitsFlames) {
    Game game;
    BuildGame(game, "flames", 3);
    game.Races[0].flameLimit = -1;
    game.Races[1].flameLimit = 0;
    game.Races[2].flameLimit = 5;
    ReadOptionsRecord(game, {{"Options", "tb"}});
    EXPECT_EQ(game.Races[0].flameLimit, -1);
    ReadOptionsRecord(game, {{"Options", "tbf"}});
    EXPECT_EQ(game.Races[0].flameLimit, 2);
    EXPECT_EQ(game.Races[1].flameLimit, 0);
    EXPECT_EQ(game.Races[2].flameLimit, 5);
}

}  // namespace
