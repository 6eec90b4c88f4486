/*
 * Saves and loads game databases in real files under a temporary root and checks the loaded game,
 * the bytes on disk and the logged lines. The fixture builds a full game in memory; a test then
 * saves it or plants files by hand, loads into a detached game and compares. Two stored forms
 * compete: the stream form in game.dtb, which a save first writes as game.new, and the older
 * game.dat. Much of the code settles which file is used when one is missing, foreign, cut short or
 * holds bad numbers. DatabaseState carries the outcome from load to save: a game marked corrupted
 * is skipped by later saves, which is what keeps its files.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <thread>

#include "server/kernel/GameDatabase.h"
#include "server/kernel/GameSaveLoad.h"
#include "server/kernel/MaskedGameFile.h"
#include "server/kernel/SecureFile.h"
#include "server/kernel/tests/FullGameFixture.h"

using namespace VORLAX_KERNEL;
using namespace kerneltest;
namespace fs = std::filesystem;

namespace {

// A missing file gives an empty vector, just as an empty file does, so a comparison of bytes alone
// cannot tell the two apart.
std::vector<uint8_t> FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Writes the first n bytes and drops whatever the file held before. An n below the vector's size
// makes a cut file; n must not be larger, since nothing here checks it.
void PutBytes(const fs::path& path, const std::vector<uint8_t>& bytes, size_t n) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(n));
}

// Gives the bytes a save should leave on disk, made without touching the disk. Comparing two games
// through this form covers all that is stored in one check, and leaves out what lives in memory
// alone.
std::vector<uint8_t> StreamOf(const Game& game, const SGameScheduleRecord& schedule) {
    GameDbWriter out;
    GameDatabase::WriteGameStream(out, game, schedule);
    return out.TakeBytes();
}

// Member order matters: m_files is built from m_root's path, and its callback writes to m_log, so
// both are declared before it and outlive it.
class GameSaveLoadTest : public ::testing::Test {
protected:
    // The callback puts the game's name in front of the line, so a test can tell whose message it
    // was, as with "missing: " in the failed save.
    GameSaveLoadTest()
        : m_files(m_root.Path().string(),
                  [this](const std::string& game, const std::string& line) { m_log.push_back(game + ": " + line); }) {}

    fs::path Data() const { return m_root.Path() / "fullgame" / "data"; }
    fs::path File(const char* name) const { return Data() / name; }

    // Creates the data folder of "fullgame" alone. A save does not make the folder itself: the
    // game named "missing" below fails for want of one.
    void SetUp() override {
        fs::create_directories(Data());
        BuildFullGame(m_game);
    }

    // A game object as the manager makes it before a load: a name, detached.
    static void Detached(Game& game) {
        // The name picks the folder a load reads from, so it has to be set before the load and
        // match the folder on disk.
        game.Name = "fullgame";
        game.DatabaseState = DbDetached;
    }

    // Plants the older form of the database. The ASSERT leaves just this helper when it fails; the
    // calling test is marked failed but runs on.
    void WriteDat(const Game& game) {
        CSecureFile file(File("game.dat").string(), "wb");
        ASSERT_TRUE(MaskedGameFile::WriteGameFile(file, game, FullSchedule()));
    }

    // Matches a whole line, not a part of it, so the expected text must carry the closing line
    // break. Lines about games of another name are not found.
    bool Logged(const std::string& line) const {
        for (const std::string& l : m_log)
            if (l == "fullgame: " + line) return true;
        return false;
    }

    TempFolder m_root;
    std::vector<std::string> m_log;
    GameSaveLoad m_files;
    Game m_game;
};

TEST_F(GameSaveLoadTest, DataFolderIsUnderTheRootAndNamesThatLeaveItAreRefused) {
    EXPECT_EQ(m_files.DataFolder("fullgame"), (m_root.Path() / "fullgame" / "data").string() + "/");
    // The three single-byte letters must come out as a UTF-8 folder name; passing the raw bytes on
    // would lead to a different folder.
    EXPECT_EQ(m_files.DataFolder("\x8F\xE0\xA8"), (m_root.Path() / "При" / "data").string() + "/");  // code page 866
    // A refused name is answered with an empty string. The backslash is refused too, although
    // POSIX file names may contain it.
    for (const char* name : {"", ".", "..", "../other", "a/b", "a\\b"}) EXPECT_EQ(m_files.DataFolder(name), "") << name;
    // The length is given because a plain literal would end at the zero byte and make the harmless
    // name "a".
    std::string withNul("a\0b", 3);
    EXPECT_EQ(m_files.DataFolder(withNul), "");

    m_game.Name = "../escape";
    EXPECT_FALSE(m_files.SaveGameDatabase(m_game, FullSchedule()));
    // Joined to the root, "../escape" would be a folder beside it, so that is where a stray save
    // would show.
    EXPECT_FALSE(fs::exists(m_root.Path().parent_path() / "escape"));
    Game other;
    other.Name = "../escape";
    SGameScheduleRecord schedule;
    EXPECT_FALSE(m_files.LoadGameDatabase(other, schedule));
}

TEST_F(GameSaveLoadTest, SavedGameLoadsAndSavesToTheSameBytes) {
    ASSERT_TRUE(m_files.SaveGameDatabase(m_game, FullSchedule()));
    EXPECT_TRUE(fs::exists(File("game.dtb")));
    EXPECT_FALSE(fs::exists(File("game.new")));
    const std::vector<uint8_t> saved = FileBytes(File("game.dtb"));
    // The file is the bare stream, with nothing put before or after it.
    EXPECT_EQ(saved, StreamOf(m_game, FullSchedule()));

    Game loaded;
    Detached(loaded);
    SGameScheduleRecord schedule;
    ASSERT_TRUE(m_files.LoadGameDatabase(loaded, schedule));
    EXPECT_EQ(loaded.DatabaseState, DbLoaded);
    EXPECT_EQ(schedule.dayTimes, FullSchedule().dayTimes);
    // Groups must point to the game they were loaded into, not to m_game, from which the file was
    // made.
    EXPECT_EQ(loaded.Races[1].groups[3].GetParent(), &loaded);
    ASSERT_TRUE(m_files.SaveGameDatabase(loaded, schedule));
    EXPECT_EQ(FileBytes(File("game.dtb")), saved);
    EXPECT_TRUE(m_log.empty());
}

// Separates two kinds of members: stored ones are replaced by the file, while the manager,
// creation text, random state and turn log stay as they were before the load.
TEST_F(GameSaveLoadTest, LoadReplacesEveryStoredMemberAndKeepsTheGamesLifeInMemory) {
    ASSERT_TRUE(m_files.SaveGameDatabase(m_game, FullSchedule()));
    Game loaded;
    Detached(loaded);
    auto* manager = reinterpret_cast<IAccessToManager*>(&m_log);  // only compared, never called
    loaded.Manager = manager;
    loaded.CreationText = "made by the test";
    loaded.Random.Seed(77);
    loaded.TurnLog.push_back("* a line of this turn");
    // Stale stored state the load must replace, not add to.
    loaded.Planets.resize(3);
    loaded.Options = "stale";
    SGameScheduleRecord schedule;
    ASSERT_TRUE(m_files.LoadGameDatabase(loaded, schedule));
    // One leftover planet or the "stale" options would change the stream, so equal bytes prove
    // that the old stored state is gone.
    EXPECT_EQ(StreamOf(loaded, schedule), StreamOf(m_game, FullSchedule()));
    EXPECT_EQ(loaded.Manager, manager);
    EXPECT_EQ(loaded.CreationText, "made by the test");
    EXPECT_TRUE(loaded.Random.IsSeeded());
    EXPECT_EQ(loaded.TurnLog, std::vector<std::string>{"* a line of this turn"});
    for (const Planet& p : loaded.Planets) EXPECT_EQ(p.GetParent(), &loaded);
    for (const Race& r : loaded.Races)
        for (const Group& g : r.groups) ASSERT_EQ(g.GetParent(), &loaded);
}

// A skipped save still returns true, so the return value does not tell a caller that nothing was
// written; the log line does.
TEST_F(GameSaveLoadTest, GamesThatAreNotLoadedAreNotSaved) {
    for (int32_t state : {DbDetached, DbClosed, DbCorrupted}) {
        m_log.clear();
        m_game.DatabaseState = state;
        EXPECT_TRUE(m_files.SaveGameDatabase(m_game, FullSchedule()));
        EXPECT_FALSE(fs::exists(File("game.dtb")));
        EXPECT_TRUE(Logged("! Attention! Can't save packed or closed game.\n"));
    }
}

// The turn tells which file was read: 5 comes from game.dat, 17 from game.dtb.
TEST_F(GameSaveLoadTest, StreamDatabaseWinsOverTheOlderFileWhichTheNextSaveRemoves) {
    Game older;
    BuildFullGame(older);
    older.Turn = 5;
    WriteDat(older);
    ASSERT_TRUE(m_files.SaveGameDatabase(m_game, FullSchedule()));
    EXPECT_FALSE(fs::exists(File("game.dat")));
    // Written a second time because the save just above removed it, and the load needs both files
    // present.
    WriteDat(older);

    Game loaded;
    Detached(loaded);
    SGameScheduleRecord schedule;
    ASSERT_TRUE(m_files.LoadGameDatabase(loaded, schedule));
    EXPECT_EQ(loaded.Turn, 17);
    ASSERT_TRUE(m_files.SaveGameDatabase(loaded, schedule));
    // The bytes in game.dtb are already those of the loaded game, yet the save still has to clear
    // away the older file.
    EXPECT_FALSE(fs::exists(File("game.dat")));
    EXPECT_TRUE(fs::exists(File("game.dtb")));
}

TEST_F(GameSaveLoadTest, OlderFileAloneLoadsAndTheFirstSaveTurnsItIntoTheStreamForm) {
    // A version other than the 31 of a new Game, so that stamping the default on conversion would
    // show.
    m_game.FormatVersion = 21;
    WriteDat(m_game);
    Game loaded;
    Detached(loaded);
    SGameScheduleRecord schedule;
    ASSERT_TRUE(m_files.LoadGameDatabase(loaded, schedule));
    EXPECT_EQ(loaded.DatabaseState, DbLoaded);
    EXPECT_EQ(loaded.FormatVersion, 21);
    EXPECT_EQ(loaded.FavourableEvent, 6);
    EXPECT_EQ(schedule.turn, 17);
    ASSERT_TRUE(m_files.SaveGameDatabase(loaded, schedule));
    EXPECT_FALSE(fs::exists(File("game.dat")));
    const std::vector<uint8_t> bytes = FileBytes(File("game.dtb"));
    ASSERT_GE(bytes.size(), 8u);
    // The magic takes the first four bytes, so the version starts at index 4, and 21 fits in its
    // first byte.
    EXPECT_EQ(bytes[4], 21);  // the game keeps its version
}

// A file with another magic is not taken for a database at all, so the older file may stand in.
// This differs from a file with the right magic and damaged contents, which is refused outright.
TEST_F(GameSaveLoadTest, ForeignStreamFileFallsBackToTheOlderFile) {
    PutBytes(File("game.dtb"), {'N', 'O', 'P', 'E', 1, 2, 3, 4}, 8);
    WriteDat(m_game);
    Game loaded;
    Detached(loaded);
    SGameScheduleRecord schedule;
    EXPECT_TRUE(m_files.LoadGameDatabase(loaded, schedule));
    EXPECT_EQ(loaded.Turn, 17);

    fs::remove(File("game.dat"));
    Game alone;
    Detached(alone);
    m_log.clear();
    EXPECT_FALSE(m_files.LoadGameDatabase(alone, schedule));
    // The state stays detached here, not corrupted as it becomes for a cut stream.
    EXPECT_EQ(alone.DatabaseState, DbDetached);
    // The file that is there and damaged is named, not the older one that is missing.
    EXPECT_TRUE(Logged("! The game's database \"" + Data().string() +
                       "/game.dtb\" is damaged (its data does not hold together): the game cannot be loaded.\n"))
        << (m_log.empty() ? "" : m_log[0]);
    for (const std::string& line : m_log) EXPECT_EQ(line.find("game.dat"), std::string::npos) << line;
}

// The first half still holds the magic, so the file counts as the game's real database. The intact
// game.dat beside it must then be left alone and not loaded in its place.
TEST_F(GameSaveLoadTest, StreamFileCutShortIsCorruptedEvenWithAnOlderFileBeside) {
    ASSERT_TRUE(m_files.SaveGameDatabase(m_game, FullSchedule()));
    std::vector<uint8_t> bytes = FileBytes(File("game.dtb"));
    PutBytes(File("game.dtb"), bytes, bytes.size() / 2);
    WriteDat(m_game);
    Game loaded;
    Detached(loaded);
    SGameScheduleRecord schedule;
    EXPECT_FALSE(m_files.LoadGameDatabase(loaded, schedule));
    EXPECT_EQ(loaded.DatabaseState, DbCorrupted);
    EXPECT_TRUE(Logged("! Attention! The database is corrupted.\n"));
    EXPECT_TRUE(loaded.Races.empty());  // nothing of the cut file reaches the game

    // A game that failed to load is never saved over its files.
    const std::vector<uint8_t> cut = FileBytes(File("game.dtb"));
    // True here means skipped: the corrupted state set by the load stops the save before it
    // touches either file.
    EXPECT_TRUE(m_files.SaveGameDatabase(loaded, schedule));
    EXPECT_EQ(FileBytes(File("game.dtb")), cut);
    EXPECT_TRUE(fs::exists(File("game.dat")));
}

// Out-of-range race or planet numbers let the older file stand in; any other
// damage cuts the game off and keeps both files as they are.
TEST_F(GameSaveLoadTest, DamagedDatabaseIsKeptAndOutOfRangeNumbersFallBack) {
    Game older;
    BuildFullGame(older);
    older.Turn = 5;
    // Each row spoils one number in a freshly built game. The game has races 0 to 2, so race
    // number 3 is the first one past the end.
    struct Case {
        const char* name;
        void (*damage)(Game&);
        bool fallsBack;
    } cases[] = {
        {"race number", [](Game& g) { g.Races[1].number = 3; }, true},
        {"planet number", [](Game& g) { g.Planets[1].number = 60; }, true},
        {"group destination", [](Game& g) { g.Races[1].groups[0].destination = 60; }, false},
        {"team member", [](Game& g) { g.Teams[0].members = {4}; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Game damaged;
        BuildFullGame(damaged);
        c.damage(damaged);
        // The stream is complete and well formed, with wrong values in it, so the load has to
        // catch them by checking numbers and not by running out of bytes.
        const std::vector<uint8_t> bytes = StreamOf(damaged, FullSchedule());
        PutBytes(File("game.dtb"), bytes, bytes.size());
        WriteDat(older);
        Game loaded;
        Detached(loaded);
        SGameScheduleRecord schedule;
        m_log.clear();
        EXPECT_EQ(m_files.LoadGameDatabase(loaded, schedule), c.fallsBack);
        EXPECT_EQ(loaded.DatabaseState, c.fallsBack ? DbLoaded : DbCorrupted);
        if (c.fallsBack) {
            // Turn 5 belongs to the older game; the damaged one would have given 17.
            EXPECT_EQ(loaded.Turn, 5);
            continue;
        }
        EXPECT_TRUE(Logged("! Attention! The database is corrupted.\n"));
        EXPECT_TRUE(m_files.SaveGameDatabase(loaded, schedule));
        // Both files must survive, as they are all that is left to repair the game from.
        EXPECT_EQ(FileBytes(File("game.dtb")), bytes);
        EXPECT_TRUE(fs::exists(File("game.dat")));
    }
}

// With no game.dtb present, game.dat is the sole source. Were the refusal not recorded in the
// state, the next save would write the empty game as game.dtb and remove the old file.
TEST_F(GameSaveLoadTest, RefusedOlderFileIsCorruptedAndNeverSavedOver) {
    m_game.Races[0].groups[0].shipType = 40;  // written with a type name the race lacks
    WriteDat(m_game);
    const std::vector<uint8_t> dat = FileBytes(File("game.dat"));
    Game loaded;
    Detached(loaded);
    SGameScheduleRecord schedule;
    EXPECT_FALSE(m_files.LoadGameDatabase(loaded, schedule));
    EXPECT_EQ(loaded.DatabaseState, DbCorrupted);
    EXPECT_TRUE(m_files.SaveGameDatabase(loaded, schedule));
    EXPECT_EQ(FileBytes(File("game.dat")), dat);
    EXPECT_FALSE(fs::exists(File("game.dtb")));
}

TEST_F(GameSaveLoadTest, NewFileIsUsedOnlyWhenItIsCompleteAndThereIsNoDatabase) {
    const std::vector<uint8_t> full = StreamOf(m_game, FullSchedule());
    // The expected turn names the source: 17 is game.new, 9 is game.dtb, 5 is game.dat, and 0
    // means that nothing was loaded.
    struct Case {
        const char* name;
        bool newComplete;
        bool dtb;
        bool dat;
        bool loads;
        int32_t turn;
    } cases[] = {
        {"complete game.new alone", true, false, false, true, 17},
        {"complete game.new beside game.dat", true, false, true, true, 17},
        {"partial game.new beside game.dat", false, false, true, true, 5},
        {"partial game.new alone", false, false, false, false, 0},
        {"game.new beside game.dtb", true, true, false, true, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Files left by the row before would change which source wins, so the folder is made anew.
        fs::remove_all(Data());
        fs::create_directories(Data());
        // Three bytes short keeps the magic and nearly all the content, so completeness has to be
        // judged at the very end of the stream.
        PutBytes(File("game.new"), full, c.newComplete ? full.size() : full.size() - 3);
        if (c.dat) {
            Game older;
            BuildFullGame(older);
            older.Turn = 5;
            WriteDat(older);
        }
        if (c.dtb) {
            Game saved;
            BuildFullGame(saved);
            saved.Turn = 9;
            std::vector<uint8_t> bytes = StreamOf(saved, FullSchedule());
            PutBytes(File("game.dtb"), bytes, bytes.size());
        }
        Game loaded;
        Detached(loaded);
        SGameScheduleRecord schedule;
        EXPECT_EQ(m_files.LoadGameDatabase(loaded, schedule), c.loads);
        EXPECT_EQ(loaded.Turn, c.turn);
        // A partial game.new by itself leaves the game detached, while a cut game.dtb marks it
        // corrupted: an unfinished new file does not count as the database.
        EXPECT_EQ(loaded.DatabaseState, c.loads ? DbLoaded : DbDetached);
    }
}

ino_t FileId(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A save whose bytes are those on the disk writes nothing (the file stays the
// one it was); any other is written whole, however the file on the disk
// differs: a byte changed far into a stream of megabytes, a file that holds
// more or less than the stream.
TEST_F(GameSaveLoadTest, ASaveOfTheBytesOnTheDiskWritesNothingAndAnyOtherIsWrittenWhole) {
    Game large;
    BuildFullGame(large, 30000, 4);
    large.Name = "fullgame";
    const std::vector<uint8_t> stream = StreamOf(large, FullSchedule());
    // Guards the premise of the test: with a stream below 3 MiB, the last planet's name would no
    // longer lie several chunks in.
    ASSERT_GT(stream.size(), size_t(3) << 20);  // several of the save's chunks
    // Agrees with the stream over its whole length and then has one byte extra, so comparing just
    // the stream's own length would wrongly find them equal.
    std::vector<uint8_t> more = stream;
    more.push_back(7);
    struct Case {
        const char* name;
        std::function<void()> change;  // to the game or to the file on the disk
        bool rewritten;
    };
    const std::vector<Case> cases = {
        {"unchanged", [] {}, false},
        {"unchanged, an older file beside",
         [&] {
             // Three meaningless bytes are enough, since the save has to remove the older file
             // whatever it holds.
             PutBytes(File("game.dat"), {1, 2, 3}, 3);
         },
         false},
        {"the last planet renamed", [&] { large.Planets.back().name = "Renamed"; }, true},
        {"the file holds a byte more", [&] { PutBytes(File("game.dtb"), more, more.size()); }, true},
        {"the file is cut short", [&] { PutBytes(File("game.dtb"), stream, stream.size() - 5); }, true},
        {"the file is cut in its first chunk", [&] { PutBytes(File("game.dtb"), stream, 1000); }, true},
    };
    for (const Case& c : cases) {
        // Takes back the rename made by an earlier row. Planets are numbered from 0, so the last
        // of 30000 is P29999.
        large.Planets.back().name = "P29999";
        // Brings the disk to a known state; the row's change then falls between this save and the
        // one under test.
        ASSERT_TRUE(m_files.SaveGameDatabase(large, FullSchedule())) << c.name;
        c.change();
        const ino_t before = FileId(File("game.dtb"));
        ASSERT_TRUE(m_files.SaveGameDatabase(large, FullSchedule())) << c.name;
        // The file must be a new one exactly when the row expects a write. A needless write fails
        // this check as surely as a missing one.
        EXPECT_EQ(FileId(File("game.dtb")) != before, c.rewritten) << c.name;
        EXPECT_EQ(FileBytes(File("game.dtb")), StreamOf(large, FullSchedule())) << c.name;
        EXPECT_FALSE(fs::exists(File("game.new"))) << c.name;
        EXPECT_FALSE(fs::exists(File("game.dat"))) << c.name;
    }
    EXPECT_TRUE(m_log.empty());
}

TEST_F(GameSaveLoadTest, FailedSaveReportsFailureAndKeepsThePreviousDatabase) {
    ASSERT_TRUE(m_files.SaveGameDatabase(m_game, FullSchedule()));
    const std::vector<uint8_t> before = FileBytes(File("game.dtb"));
    m_game.Turn = 18;

    // The rename cannot replace a folder standing where game.dtb belongs.
    fs::rename(File("game.dtb"), File("kept"));
    // The inner folder keeps the obstacle from being empty, so a plain remove could not clear it
    // out of the way either.
    fs::create_directories(File("game.dtb") / "inside");
    m_log.clear();
    EXPECT_FALSE(m_files.SaveGameDatabase(m_game, FullSchedule()));
    EXPECT_TRUE(Logged("! Attention! Can't save database.\n"));
    EXPECT_TRUE(fs::is_directory(File("game.dtb")));
    fs::remove_all(File("game.dtb"));
    // Puts the good database back, so that the last check can show the second failure did not
    // touch it.
    fs::rename(File("kept"), File("game.dtb"));

    // No data folder: nothing to write into.
    Game elsewhere;
    BuildFullGame(elsewhere);
    elsewhere.Name = "missing";
    m_log.clear();
    EXPECT_FALSE(m_files.SaveGameDatabase(elsewhere, FullSchedule()));
    // Two lines are expected in this order: the file that could not be created, then the general
    // failure.
    ASSERT_EQ(m_log.size(), 2u);
    EXPECT_EQ(m_log[1], "missing: ! Attention! Can't save database.\n");
    // Searching backwards from position 0 can match just at the start, so this tests the beginning
    // of the line and leaves the path open.
    EXPECT_EQ(m_log[0].rfind("missing: ! Can't create \"", 0), 0u) << m_log[0];
    EXPECT_EQ(FileBytes(File("game.dtb")), before);
}

TEST_F(GameSaveLoadTest, EnsureGameLoadedBringsBackADetachedGameOnly) {
    ASSERT_TRUE(m_files.SaveGameDatabase(m_game, FullSchedule()));
    Game game;
    Detached(game);
    // The call returns nothing; its result is read from DatabaseState.
    m_files.EnsureGameLoaded(game);
    EXPECT_EQ(game.DatabaseState, DbLoaded);
    EXPECT_EQ(game.GetRaceCount(), 3);
    m_files.EnsureGameLoaded(game);  // loaded already: nothing happens
    EXPECT_TRUE(m_log.empty());

    // A game whose folder was renamed keeps the name it is known by, not the one its file holds.
    fs::create_directories(m_root.Path() / "renamed" / "data");
    fs::copy_file(File("game.dtb"), m_root.Path() / "renamed" / "data" / "game.dtb");
    Game renamed;
    renamed.Name = "renamed";
    renamed.DatabaseState = DbDetached;
    m_files.EnsureGameLoaded(renamed);
    EXPECT_EQ(renamed.DatabaseState, DbLoaded);
    EXPECT_EQ(renamed.Name, "renamed");
    EXPECT_EQ(renamed.GetRaceCount(), 3);

    // A good game.dtb lies in the folder, so the empty race list shows that the load was not even
    // tried for these states.
    for (int32_t state : {DbClosed, DbCorrupted}) {
        Game other;
        Detached(other);
        other.DatabaseState = state;
        m_files.EnsureGameLoaded(other);
        EXPECT_EQ(other.DatabaseState, state);
        EXPECT_TRUE(other.Races.empty());
    }

    Game missing;
    missing.Name = "nowhere";
    missing.DatabaseState = DbDetached;
    m_files.EnsureGameLoaded(missing);
    // A plain load that finds no database leaves the game detached. EnsureGameLoaded goes further
    // and marks it corrupted, and by the loop above a corrupted game is left alone on later calls.
    EXPECT_EQ(missing.DatabaseState, DbCorrupted);
    EXPECT_EQ(m_log.back(), "nowhere: ! The games database was corrupted and it was detached from the engine.\n");

    Game odd;
    odd.Name = "fullgame";
    odd.DatabaseState = 7;
    m_files.EnsureGameLoaded(odd);
    EXPECT_EQ(m_log.back(), "fullgame: ! The games database is corrupted.\n");
}

TEST_F(GameSaveLoadTest, DatabaseCutAtSampledOffsetsLoadsAsCorrupted) {
    ASSERT_TRUE(m_files.SaveGameDatabase(m_game, FullSchedule()));
    const std::vector<uint8_t> bytes = FileBytes(File("game.dtb"));
    // Sizes 0 and 3 end inside the magic, 4 ends right after it, and the last is one byte short of
    // a whole file.
    for (size_t size : {size_t(0), size_t(3), size_t(4), size_t(40), bytes.size() / 3, bytes.size() - 1}) {
        SCOPED_TRACE(size);
        PutBytes(File("game.dtb"), bytes, size);
        Game loaded;
        Detached(loaded);
        SGameScheduleRecord schedule;
        EXPECT_FALSE(m_files.LoadGameDatabase(loaded, schedule));
        // Fewer than four bytes cannot hold the magic: the older file is looked for (and missing).
        EXPECT_EQ(loaded.DatabaseState, size < 4 ? DbDetached : DbCorrupted);
    }
}

// A process killed at any moment of a save leaves a game that loads: the
// database is replaced in one step, never rewritten in place.
TEST_F(GameSaveLoadTest, SaveKilledAtRandomMomentsAlwaysLeavesALoadableGame) {
    // Leaves turn 17 on disk as the state that the first round has to get past.
    ASSERT_TRUE(m_files.SaveGameDatabase(m_game, FullSchedule()));
    // The fixed seed repeats the same delays on each run; where in a save the kill lands still
    // depends on the machine.
    std::mt19937 random(12345);
    // Limits the time on a slow machine: no new round starts after 30 seconds, even if fewer than
    // 15 were done.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int lastTurn = m_game.Turn;
    for (int round = 0; round < 15 && std::chrono::steady_clock::now() < deadline; ++round) {
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Saves with a growing turn until killed, telling the parent after
            // each save; never returns into the test runner.
            ::close(pipeFds[0]);
            Game game;
            // The child's game has 40 planets, so the planet count checked after the load shows
            // that its save is the one read.
            BuildFullGame(game, 40, 60);
            GameSaveLoad files(m_root.Path().string(), {});
            for (int turn = lastTurn + 1;; ++turn) {
                // A new turn each time makes the bytes differ; otherwise the save would find them
                // on disk already and write nothing.
                game.Turn = turn;
                files.SaveGameDatabase(game, FullSchedule());
                char saved = 1;
                // _exit ends the child at once, without the exit handlers and buffered output it
                // copied from the parent.
                if (::write(pipeFds[1], &saved, 1) != 1) ::_exit(1);
            }
        }
        ::close(pipeFds[1]);
        // The kill lands inside the loop of saves, after the first one.
        pollfd ready{pipeFds[0], POLLIN, 0};
        // Waits up to 10 seconds for the first byte, which the child sends after its first save.
        bool started = ::poll(&ready, 1, 10000) == 1;
        // Up to 20 milliseconds more spreads the kill over different points of the later saves.
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20000)(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        // The child must be gone before the load, or it could still be replacing files while they
        // are read.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(pipeFds[0]);
        // Checked after the child is killed and reaped, so that a failure here does not leave a
        // process saving on.
        ASSERT_TRUE(started) << "round " << round;

        Game loaded;
        Detached(loaded);
        SGameScheduleRecord schedule;
        // The kill may have left a game.new behind, partial or complete; with game.dtb present the
        // load must not use it.
        ASSERT_TRUE(m_files.LoadGameDatabase(loaded, schedule)) << "round " << round;
        EXPECT_GT(loaded.Turn, lastTurn);
        EXPECT_EQ(loaded.GetPlanetCount(), 40);
        // The next child starts one above what is on disk. If this one saved 18 to 20 and died
        // while saving 21, the load gives 20 or 21, and the next round begins at 21 or 22.
        lastTurn = loaded.Turn;
    }
}

}  // namespace
