/*
 * Tests the games manager as a whole: its log, its start-up settings and the table that hands out
 * handles for open games. A game is saved to a temporary root, opened by name for a handle, and
 * the handle leads to a slot that holds the game and its schedule. Most tests build managers as
 * locals, because starting one reads the files in the root and closing one saves the games in
 * memory. Several threads may use the table, so a slot's game is read under its guard.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <sstream>
#include <thread>

#include "platform/CodePage.h"
#include "server/kernel/CriticalSectionGuard.h"
#include "server/manager/GamesManager.h"
#include "server/manager/tests/ManagerTestSupport.h"

using namespace VORLAX_KERNEL;
using namespace managertest;
namespace fs = std::filesystem;

namespace {

// The root folder, the log stream and the clock belong to the fixture, while managers are locals
// of the tests. So a manager that logs or saves while closing still finds all three.
class GamesManagerTest : public ::testing::Test {
protected:
    SManagerInit Init(bool desktop = false) {
        SManagerInit init;
        init.RootFolder = m_root.Str();
        init.DesktopMode = desktop;
        init.LogStream = &m_log;
        return init;
    }
    std::string Log() const { return m_log.str(); }
    // The search goes on one character after each hit, so overlapping occurrences are counted as
    // well.
    size_t Count(const std::string& text) const {
        size_t n = 0;
        const std::string log = Log();
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    }
    // Names directly under the root, without a look inside the folders; comparing two such sets
    // shows whether a call created or removed an entry there.
    std::set<std::string> RootEntries() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(m_root.Path())) names.insert(e.path().filename().string());
        return names;
    }

    TempFolder m_root;
    std::ostringstream m_log;
    ClockFixture m_clock{Utc(2024, 3, 5, 10, 0)};
};

TEST_F(GamesManagerTest, StartAndStopAreLoggedWithTheServerBanner) {
    { GamesManager manager(Init()); }
    // The closing line is written by the destructor, so the manager has its own block and the log
    // is read after it. The fixed clock makes the whole text comparable.
    EXPECT_EQ(Log(),
              "[Tue Mar  5 10:00:00 2024] \n** Korbast game server (kernel v3.17)\n** Based on the rules of Vorlax "
              "ZANDO\n** Initializing complete\n"
              "[Tue Mar  5 10:00:00 2024] The game manager has been closed.\n");
}

TEST_F(GamesManagerTest, LogLinesNameTheirGameAndNeedAStream) {
    GamesManager manager(Init());
    EXPECT_TRUE(manager.WriteLog("alpha", "Turn %d made.\n", 7));
    EXPECT_NE(Log().find("alpha: [Tue Mar  5 10:00:00 2024] Turn 7 made.\n"), std::string::npos);

    SManagerInit quiet = Init();
    // Logging without a stream succeeds and writes nothing, so callers don't have to ask whether
    // there is a log.
    quiet.LogStream = nullptr;
    GamesManager silent(quiet);
    EXPECT_TRUE(silent.WriteLog("alpha", "nothing\n"));
    EXPECT_EQ(Log().find("nothing"), std::string::npos);
}

TEST_F(GamesManagerTest, NewGameOptionsAreLoggedInTheTablesOrder) {
    GamesManager manager(Init());
    Game game;
    game.Name = "alpha";
    // The letters are given in another order than the expected lines, which proves that the table
    // and not the text sets the order. There are four characters but three lines: the 6 yields
    // none.
    game.Options = "bt36";
    manager.Table().LogGameOptions(game);
    const std::string log = Log();
    const size_t three = log.find("alpha: [Tue Mar  5 10:00:00 2024] 3 planets version.\n");
    const size_t team = log.find("] Team mode.\n");
    const size_t bombs = log.find("] Bombs.\n");
    ASSERT_NE(three, std::string::npos);
    ASSERT_NE(team, std::string::npos);
    ASSERT_NE(bombs, std::string::npos);
    EXPECT_LT(three, team);
    EXPECT_LT(team, bombs);
    // Counting the game's prefix catches any additional line that the searches above would not
    // notice.
    EXPECT_EQ(Count("alpha: "), 3u);
}

TEST_F(GamesManagerTest, HolidaysAreRangesAndDaysSortedByTheirStart) {
    // A single date becomes a range that starts and ends on the same day, and blanks, commas and
    // semicolons all separate entries.
    EXPECT_EQ(ParseHolidays("12/24-12/26; 1/1"), (std::vector<HolidayRange>{{1, 1, 1, 1}, {12, 24, 12, 26}}));
    EXPECT_EQ(ParseHolidays("5/9"), (std::vector<HolidayRange>{{5, 9, 5, 9}}));
    // An end without a month is no date, so the range shrinks to its first day; stray words add
    // nothing.
    EXPECT_EQ(ParseHolidays("5/9-12 words,5/9-x"), (std::vector<HolidayRange>{{5, 9, 5, 9}}));
    EXPECT_TRUE(ParseHolidays("").empty());
    // Overlapping ranges sort by their start.
    EXPECT_EQ(ParseHolidays("3/1-3/31 2/1-4/1 3/15"),
              (std::vector<HolidayRange>{{2, 1, 4, 1}, {3, 1, 3, 31}, {3, 15, 3, 15}}));

    SManagerInit init = Init();
    init.Holidays = "12/24-12/26; 1/1";
    GamesManager manager(init);
    EXPECT_EQ(manager.GetHolidays(), (std::vector<HolidayRange>{{1, 1, 1, 1}, {12, 24, 12, 26}}));
}

// A range whose end lies before its start in the calendar, such as 12/20 to 1/10, runs over the
// new year. Both ends belong to it: 12/20 and 1/10 match, 12/19 and 1/11 do not.
TEST_F(GamesManagerTest, HolidaysOverTheNewYearDoMatch) {
    const HolidayRange winter{12, 20, 1, 10};
    for (auto [m, d] : {std::pair{12, 20}, {12, 31}, {1, 1}, {1, 10}}) EXPECT_TRUE(winter.Contains(m, d)) << m << d;
    for (auto [m, d] : {std::pair{12, 19}, {1, 11}, {6, 1}}) EXPECT_FALSE(winter.Contains(m, d)) << m << d;
    const HolidayRange may{5, 1, 5, 9};
    EXPECT_TRUE(may.Contains(5, 9));
    EXPECT_FALSE(may.Contains(5, 10));
    EXPECT_FALSE(may.Contains(4, 30));
}

// Trailing blanks are cut from an address and reading stops at the empty line, so the later entry
// is ignored. A last line without a line end does not count, which makes a file with one such line
// an empty list. The file changes between managers because each new one reads it afresh.
TEST_F(GamesManagerTest, TheBanListEndsAtTheFirstEmptyLineAndNeedsLineEnds) {
    WriteFile(m_root.Path() / "ban.lst", "spam@example.org  \r\n\r\nlater@example.org\r\n");
    {
        GamesManager manager(Init());
        EXPECT_EQ(manager.GetBanList(), std::vector<std::string>{"spam@example.org"});
    }
    WriteFile(m_root.Path() / "ban.lst", "only@example.org");
    {
        GamesManager manager(Init());
        EXPECT_TRUE(manager.GetBanList().empty());
    }
    fs::remove(m_root.Path() / "ban.lst");
    GamesManager manager(Init());
    EXPECT_TRUE(manager.GetBanList().empty());
}

TEST_F(GamesManagerTest, TheDailyLogsAreKeptOnDiskOutsideDesktopMode) {
    WriteFile(m_root.Path() / "turns.log", "earlier turn\r\n");
    {
        // In desktop mode the existing file is neither read nor appended to: the log starts empty,
        // and afterwards the file still holds its old line.
        GamesManager desktop(Init(true));
        desktop.GetTurnsLog().Write("in memory");
        EXPECT_EQ(desktop.GetTurnsLog().Lines(), std::vector<std::string>{"in memory"});
    }
    EXPECT_FALSE(fs::exists(m_root.Path() / "zombies.log"));
    EXPECT_EQ(ReadFile(m_root.Path() / "turns.log"), "earlier turn\r\n");

    GamesManager server(Init());
    // Outside desktop mode the log starts with the lines already on disk.
    EXPECT_EQ(server.GetTurnsLog().Lines(), std::vector<std::string>{"earlier turn"});
    server.GetZombiesLog().Write("zombie");
    EXPECT_EQ(ReadFile(m_root.Path() / "zombies.log"), "zombie\r\n");
}

TEST_F(GamesManagerTest, FoldersOfAGameStayUnderTheRoot) {
    GamesManager manager(Init());
    const std::string root = m_root.Str() + "/";
    EXPECT_EQ(manager.Table().GetGameRootFolder("alpha"), root + "alpha/");
    EXPECT_EQ(manager.Table().GetGameDataFolder("alpha"), root + "alpha/data/");
    EXPECT_EQ(manager.Table().GetGamePendingFolder("alpha"), root + "alpha/pending/");
    // Game names are held in a single-byte code page, while folder names on disk are UTF-8, so
    // three bytes become three letters of two bytes each.
    EXPECT_EQ(manager.Table().GetGameRootFolder("\x8F\xE0\xA8"), root + "При/");
    EXPECT_EQ(manager.GameDataFolder("alpha"), CodePage::Utf8ToUtf16(root + "alpha/data/"));
    // Each of these would leave the root, name a deeper folder, name nothing or be too long. The
    // answer is an empty path, which callers must test before they add a file name to it.
    for (const std::string& bad : {std::string(".."), std::string("a/b"), std::string(), std::string(65, 'a')}) {
        EXPECT_EQ(manager.Table().GetGameRootFolder(bad), "") << bad;
        EXPECT_EQ(manager.Table().GetGameDataFolder(bad), "") << bad;
        EXPECT_EQ(manager.Table().GetGamePendingFolder(bad), "") << bad;
    }
}

// Names are compared without regard to case, so three spellings share one handle and one copy in
// memory. Two copies of a game would overwrite each other on saving.
TEST_F(GamesManagerTest, AGameOpensOnceWhateverTheCaseOfItsName) {
    ASSERT_TRUE(SaveSmallGame(m_root.Str(), "alpha", 2, 3));
    GamesManager manager(Init());
    const int32_t id = manager.Table().OpenGame("Alpha");
    ASSERT_EQ(id, 1);
    // Open games are found without touching the disk again.
    fs::remove(m_root.Path() / "alpha" / "data" / "game.dtb");
    EXPECT_EQ(manager.Table().OpenGame("alpha"), id);
    EXPECT_EQ(manager.Table().OpenGame("ALPHA"), id);
    EXPECT_EQ(manager.Table().FindOpenGame("aLpHa"), id);
    EXPECT_EQ(manager.Table().FindOpenGame("beta"), 0);
    EXPECT_EQ(manager.Table().FindOpenGame(""), 0);

    SmartPtr<GameSlot> slot = manager.Table().GetGameSlot(id);
    ASSERT_TRUE(slot.IsValid());
    {
        CriticalSectionGuard<Game> game(&slot->game);
        EXPECT_EQ(game->Name, "alpha");
        EXPECT_EQ(game->Turn, 3);
        EXPECT_EQ(game->DatabaseState, DbLoaded);
        EXPECT_EQ(game->Manager, &manager);
        EXPECT_EQ(game->GetRaceCount(), 2);
    }
    const GameSchedule schedule = slot->schedule.Get();
    EXPECT_EQ(schedule.turn, 3);
    EXPECT_EQ(schedule.gameName, "alpha");
    // Handle 0 is what a failed open returns, so it must never lead to a slot; a handle that was
    // not given out gives an invalid pointer too.
    EXPECT_FALSE(manager.Table().GetGameSlot(0).IsValid());
    EXPECT_FALSE(manager.Table().GetGameSlot(99).IsValid());
}

// Lets eight threads race to open the same game under two spellings. All must get handle 1, and
// whoever gets it must find the game fully loaded, even if another thread did the loading. Five
// rounds with a fresh manager raise the chance of an unlucky interleaving.
TEST_F(GamesManagerTest, EightThreadsOpeningOneGameGetOneHandle) {
    ASSERT_TRUE(SaveSmallGame(m_root.Str(), "alpha"));
    for (int round = 0; round < 5; ++round) {
        GamesManager manager(Init());
        std::atomic<bool> go{false};
        // Each thread writes its own element, so the vector needs no lock. A negative value names
        // the failure: -1 for a thread that stored nothing, -2 for no slot, -3 for a game that was
        // not loaded.
        std::vector<int32_t> ids(8, -1);
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&, t] {
                while (!go.load()) std::this_thread::yield();
                ids[t] = manager.Table().OpenGame(t % 2 ? "Alpha" : "alpha");
                // Whoever gets the handle first finds the game loaded.
                SmartPtr<GameSlot> slot = manager.Table().GetGameSlot(ids[t]);
                if (!slot.IsValid()) {
                    ids[t] = -2;
                    return;
                }
                CriticalSectionGuard<Game> game(&slot->game);
                if (game->DatabaseState != DbLoaded || game->GetRaceCount() != 2) ids[t] = -3;
            });
        // The threads spin until this is set, so they reach OpenGame close together and not one by
        // one as they are started.
        go = true;
        // Joining comes before the results are read; after it every write to ids is visible here.
        for (auto& t : threads) t.join();
        for (int32_t id : ids) EXPECT_EQ(id, 1) << "round " << round;
        // The next game gets the next handle: one handle was handed out.
        ASSERT_TRUE(SaveSmallGame(m_root.Str(), "beta"));
        EXPECT_EQ(manager.Table().OpenGame("beta"), 2);
    }
}

// A handle is spent on each attempt to load, even one that fails, and is not given out again, so
// an old handle can't come to mean another game. Here "broken" uses 1 and then 2, "missing" uses 3
// and "gamma" gets 4. The empty name is refused earlier and uses none.
TEST_F(GamesManagerTest, AGameThatCannotBeReadLeavesNoTraceAndHandlesAreNotReused) {
    GamesManager manager(Init());
    EXPECT_EQ(manager.Table().OpenGame(""), 0);
    fs::create_directories(m_root.Path() / "broken" / "data");
    WriteFile(m_root.Path() / "broken" / "data" / "game.dtb", "not a game");
    EXPECT_EQ(manager.Table().OpenGame("broken"), 0);
    EXPECT_NE(Log().find("broken: [Tue Mar  5 10:00:00 2024] ATTENTION!!! Can't open database.\n"), std::string::npos);
    // The failed entry must be gone from the table, or the repaired game below would be taken for
    // an open one and never loaded.
    EXPECT_EQ(manager.Table().FindOpenGame("broken"), 0);

    ASSERT_TRUE(SaveSmallGame(m_root.Str(), "broken"));
    EXPECT_EQ(manager.Table().OpenGame("broken"), 2);  // handle 1 went with the failed open
    EXPECT_EQ(manager.Table().OpenGame("missing"), 0);
    ASSERT_TRUE(SaveSmallGame(m_root.Str(), "gamma"));
    EXPECT_EQ(manager.Table().OpenGame("gamma"), 4);
}

TEST_F(GamesManagerTest, HostileGameNamesAreRefusedWithoutTouchingTheDisk) {
    // This folder really exists, so "archive/old" must be refused for its name and not because
    // nothing is found there.
    fs::create_directories(m_root.Path() / "archive" / "old" / "data");
    ASSERT_TRUE(SaveSmallGame(m_root.Str(), "victim"));
    const std::set<std::string> before = RootEntries();
    GamesManager manager(Init());
    // One name has a zero byte in the middle and is built with its length of 7; without the length
    // it would end after "vic" and test something else.
    const std::string hostile[] = {"..",          "a/b", "",     std::string(65, 'a'),       "../victim", "victim/..",
                                   "archive/old", ".",   "x\ny", std::string("vic\0tim", 7), "/etc",      "a b"};
    for (const std::string& name : hostile) {
        EXPECT_EQ(manager.Table().OpenGame(name), 0) << name;
        EXPECT_EQ(manager.Table().FindOpenGame(name), 0) << name;
    }
    // Refusal has to come before any attempt to load, so the message of a failed open must not
    // appear.
    EXPECT_EQ(Count("Can't open"), 0u);
    // Twelve names are tried and eleven are logged. Each goes through OpenGame and FindOpenGame,
    // so the count also shows that only one of the two calls logs the refusal.
    EXPECT_EQ(Count("Invalid game name"), 11u);  // the empty name is refused quietly
    // A line break inside a name must not reach the log as it is, or the rest of the name would
    // look like a log line of its own.
    EXPECT_EQ(Log().find('\n' + std::string("y\" is refused")), std::string::npos);
    EXPECT_EQ(RootEntries(), before);
    EXPECT_EQ(manager.Table().OpenGame("victim"), 1);  // no handle went to a refused name
}

TEST_F(GamesManagerTest, StateQueriesAnswerForIndexedGamesOnly) {
    Game game;
    BuildGame(game, "charter");
    game.GameType = 1;
    game.Completed = true;
    fs::create_directories(m_root.Path() / "charter" / "data");
    // The game is saved without a manager, so the queries below answer from what opening reads off
    // the disk.
    GameSaveLoad files(m_root.Str(), {});
    ASSERT_TRUE(files.SaveGameDatabase(game, {}));

    GamesManager manager(Init());
    const int32_t id = manager.Table().OpenGame("charter");
    ASSERT_NE(id, 0);
    EXPECT_TRUE(manager.Table().IsCharterGame(id));
    EXPECT_FALSE(manager.Table().IsRegularGame(id));
    EXPECT_FALSE(manager.Table().IsEnglishGame(id));
    EXPECT_TRUE(manager.Table().IsGameCompleted(id));
    // An unknown handle gives false to every question. In particular it is not a regular game, so
    // "not charter and not English" does not mean regular.
    for (int32_t unknown : {0, 5, -1}) {
        EXPECT_FALSE(manager.Table().IsCharterGame(unknown));
        EXPECT_FALSE(manager.Table().IsRegularGame(unknown));
        EXPECT_FALSE(manager.Table().IsEnglishGame(unknown));
        EXPECT_FALSE(manager.Table().IsGameCompleted(unknown));
    }
}

TEST_F(GamesManagerTest, ClosingTheManagerSavesEveryGameInMemoryWithItsSchedule) {
    ASSERT_TRUE(SaveSmallGame(m_root.Str(), "alpha"));
    {
        GamesManager manager(Init());
        SmartPtr<GameSlot> slot = manager.Table().GetGameSlot(manager.Table().OpenGame("alpha"));
        ASSERT_TRUE(slot.IsValid());
        {
            // The guard has its own block, so the game's lock is released before the schedule's
            // lock is taken and the two are never held together here.
            CriticalSectionGuard<Game> game(&slot->game);
            game->Turn = 12;
        }
        // Locals are destroyed in reverse order: the schedule's guard goes first, then the slot,
        // then the manager. The lock is therefore free by the time the closing manager saves the
        // game.
        CriticalSectionGuard<GameSchedule> schedule(&slot->schedule);
        schedule->SetDay(1, "9:30", nullptr);
        schedule->SetHoldUntil("3/9/2024 8:00");
    }
    GamesManager manager(Init());
    SmartPtr<GameSlot> slot = manager.Table().GetGameSlot(manager.Table().OpenGame("alpha"));
    ASSERT_TRUE(slot.IsValid());
    {
        CriticalSectionGuard<Game> game(&slot->game);
        // No save was asked for above, so turn 12 can only have come through the closing manager.
        EXPECT_EQ(game->Turn, 12);
    }
    const GameSchedule schedule = slot->schedule.Get();
    EXPECT_EQ(schedule.GetDayTimesText(1), "9:30 ");
    EXPECT_TRUE(schedule.IsOnHold());
    EXPECT_EQ(schedule.GetHoldUntilText(), "03/09/2024 08:00");
}

TEST_F(GamesManagerTest, ADetachedGameIsLoadedAgainBeforeUse) {
    ASSERT_TRUE(SaveSmallGame(m_root.Str(), "alpha", 3));
    GamesManager manager(Init());
    Game game;
    game.Name = "alpha";
    // The game is built by hand and belongs to no slot: EnsureGameAttached works from the name and
    // the state alone and loads into the object it is given.
    game.DatabaseState = DbDetached;
    manager.Table().EnsureGameAttached(game);
    EXPECT_EQ(game.DatabaseState, DbLoaded);
    EXPECT_EQ(game.GetRaceCount(), 3);

    Game gone;
    gone.Name = "gone";
    gone.DatabaseState = DbDetached;
    manager.Table().EnsureGameAttached(gone);
    // A failed load moves the state from detached to corrupted, so later calls don't try the disk
    // again.
    EXPECT_EQ(gone.DatabaseState, DbCorrupted);
    EXPECT_NE(Log().find("gone: [Tue Mar  5 10:00:00 2024] ! The games database was corrupted and it was detached "
                         "from the engine.\n"),
              std::string::npos);
    // A failed load says so once; a game already corrupted or closed is left alone, without a line per use.
    EXPECT_EQ(Log().find("The games database is corrupted."), std::string::npos);
    manager.Table().EnsureGameAttached(gone);
    EXPECT_EQ(Log().find("The games database is corrupted."), std::string::npos);
    // A corrupted game has no usable content, so saving is refused and can't replace what is on
    // disk.
    EXPECT_FALSE(manager.Table().SaveGameDatabase(gone, GameSchedule()));
}

TEST_F(GamesManagerTest, RacesOfANewGameMakePeaceWithThemselves) {
    Game game;
    BuildGame(game, "alpha", 3);
    for (Race& r : game.Races) {
        // Emptied first, so the sizes and values checked below can only come from InitRacePeace.
        r.relations.clear();
        r.previousRelations.clear();
        r.totalPopulation = 0;
    }
    // The same object visits the races in order and gives each one relation for every race. With
    // three races the second gets 0, 1, 0: peace with itself and with nobody else.
    InitRacePeace peace(3);
    for (Race& r : game.Races) peace(r);
    for (int i = 0; i < 3; ++i) {
        std::vector<int32_t> expected(3, 0);
        expected[i] = 1;
        EXPECT_EQ(game.Races[i].relations, expected);
        // The previous relations have the same length but are all 0, even the race's entry for
        // itself.
        EXPECT_EQ(game.Races[i].previousRelations, std::vector<int32_t>(3, 0));
        EXPECT_DOUBLE_EQ(game.Races[i].totalPopulation, 1000);
    }
}

}  // namespace
