/*
 * Runs the game manager against real game folders on disk and checks both its answers and the
 * files it leaves. Each test builds games with CreateGame, which gives back an integer handle, and
 * passes that handle to the manager's Lifecycle, Queries, Turns, Creator and Table parts. WithGame
 * reaches the Game behind a handle to set it up or look at it. Time comes from the fixture's
 * clock, so idle and archive limits are reached by advancing the clock or by dating a game's last
 * turn back. The first tests follow a game through closing, erasing, detaching, archiving and
 * backup; the later ones cover queries by handle, letters and file modes.
 */
#include <sys/stat.h>

#include <map>

#include "server/kernel/SecureFile.h"
#include "server/manager/tests/ManagerFixture.h"

using namespace VORLAX_KERNEL;
using namespace managertest;
namespace fs = std::filesystem;

namespace {

using Lifecycle = ManagerFixture;

// Handles are not reused: the reopened game gets a larger number than the closed one, so a handle
// kept from before cannot come to mean another game. The changed race name can only come back from
// the saved database, because the closed game has left the table.
TEST_F(Lifecycle, AClosedGameIsSavedAndOpensAgainUnderANewHandle) {
    const int32_t id = CreateGame("alpha", 2, 4);
    WithGame(id, [](Game& g) { g.Races[0].name = "Renamed"; });
    EXPECT_TRUE(m_manager->Lifecycle().CloseGame(id));
    EXPECT_EQ(m_manager->Table().FindOpenGame("alpha"), 0);
    EXPECT_FALSE(m_manager->Lifecycle().CloseGame(id));
    const int32_t again = m_manager->Table().OpenGame("alpha");
    EXPECT_GT(again, id);
    EXPECT_EQ(WithGame(again, [](Game& g) { return g.Races[0].name; }), "Renamed");
}

// With the data folder gone the save has nowhere to go, and the copy in memory is the last one.
// CloseGame must then report false and keep the game under the same handle, with both its races
// still there.
TEST_F(Lifecycle, AGameThatCannotBeSavedStaysOpen) {
    const int32_t id = CreateGame("alpha", 2, 4);
    fs::remove_all(Data("alpha"));
    EXPECT_FALSE(m_manager->Lifecycle().CloseGame(id));
    EXPECT_EQ(m_manager->Table().FindOpenGame("alpha"), id);
    EXPECT_EQ(WithGame(id, [](Game& g) { return g.GetRaceCount(); }), 2);
}

TEST_F(Lifecycle, AnErasedGameLeavesNothingBehind) {
    const int32_t id = CreateGame("alpha", 2, 4);
    // This file lies beside the game folder and not in it, so erasing the folder alone would leave
    // it behind.
    WriteFile(Root() / "gmalpha.ret", "over");
    EXPECT_TRUE(m_manager->Lifecycle().EraseGame(id));
    EXPECT_FALSE(fs::exists(GameFolder("alpha")));
    EXPECT_FALSE(fs::exists(Root() / "gmalpha.ret"));
    EXPECT_EQ(m_manager->Table().FindOpenGame("alpha"), 0);
    // An erased game cannot be opened by name either, which tells erasing from closing: after a
    // close, OpenGame would find the folder and give a new handle.
    EXPECT_EQ(m_manager->Table().OpenGame("alpha"), 0);
    EXPECT_FALSE(m_manager->Lifecycle().EraseGame(id));
}

// Detaching empties the Game but keeps its slot and handle. The idle game shows DbDetached and no
// races, and looking at it through WithGame does not load it; the password query does, under the
// same handle.
TEST_F(Lifecycle, IdleGamesAreDetachedAndComeBackOnUse) {
    const int32_t idle = CreateGame("idle", 2, 4);
    const int32_t busy = CreateGame("busy", 2, 4);
    // Both games are now 301 seconds past their creation, so without a further use both would
    // count as idle. The mail to busy is what sets the two apart.
    m_clock.Clock().Advance(301);
    m_manager->Turns().PrepareTurn(busy);  // stamps nothing, but a mail command does:
    EXPECT_TRUE(Mail("#order busy race0_pw\n#end\n"));
    m_manager->Lifecycle().DetachIdleGames();
    EXPECT_EQ(WithGame(idle, [](Game& g) { return g.DatabaseState; }), DbDetached);
    EXPECT_EQ(WithGame(idle, [](Game& g) { return g.GetRaceCount(); }), 0);
    EXPECT_EQ(WithGame(busy, [](Game& g) { return g.DatabaseState; }), DbLoaded);
    // The next use loads it again.
    EXPECT_EQ(m_manager->Queries().GetRacePassword(idle, "race1"), "race1_pw");
    EXPECT_EQ(WithGame(idle, [](Game& g) { return g.DatabaseState; }), DbLoaded);
}

// Only a game marked Completed is archived, and only once a full week has gone by since its last
// turn. The running game is there to show that it stays in the table.
TEST_F(Lifecycle, FinishedGamesAreArchivedAWeekAfterTheirLastTurn) {
    const int32_t done = CreateGame("done", 2, 9, "", [](Game& g) { g.Completed = true; });
    CreateGame("running", 2, 9);
    {
        // The inner block ends the guard's life before the manager is called, so the schedule is
        // no longer locked when the archiving looks at it.
        SmartPtr<GameSlot> slot = m_manager->Table().GetGameSlot(done);
        CriticalSectionGuard<GameSchedule> s(&slot->schedule);
        // Six days back is 518400 seconds, one day short of the week, so the first pass must leave
        // the game alone.
        s->lastTurnTime = m_clock.Clock().Now() - 6 * 86400;
    }
    const fs::path archive = m_tmp.Path() / "archive";
    fs::create_directories(archive);
    // The list starts with an entry of its own to show that the call empties it first and does not
    // just append: after a pass that archives nothing it must be empty.
    std::vector<std::string> archived{"stale"};
    m_manager->Lifecycle().ArchiveFinishedGames(Root().string(), archive.string(), archived);
    EXPECT_TRUE(archived.empty());
    // One more day makes 518400 + 86400 = 604800 seconds, exactly seven days, and the game is
    // archived at once. The limit therefore includes the seventh day itself.
    m_clock.Clock().Advance(86400);
    m_manager->Lifecycle().ArchiveFinishedGames(Root().string(), archive.string(), archived);
    EXPECT_EQ(archived, std::vector<std::string>{"done"});
    EXPECT_TRUE(fs::exists(archive / "done" / "data" / "game.dtb"));
    EXPECT_FALSE(fs::exists(GameFolder("done")));
    EXPECT_EQ(m_manager->Table().FindOpenGame("done"), 0);
    EXPECT_NE(m_manager->Table().FindOpenGame("running"), 0);
}

// Every file of a folder tree with its bytes, by relative path.
std::map<std::string, std::string> TreeOf(const fs::path& folder) {
    std::map<std::string, std::string> files;
    // With an error code the iterator over a folder that is missing starts at its end and does not
    // throw. The result is then an empty map, and the comparison in the calling test fails with a
    // readable difference.
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(folder, ec))
        if (e.is_regular_file()) files[fs::relative(e.path(), folder).string()] = ReadFile(e.path());
    return files;
}

// Adds a game that is already due for archiving, so that these tests can look at the move itself:
// across file systems, onto a taken name, and cut short halfway.
class Archiving : public ManagerFixture {
protected:
    // A finished game a week past its last turn, saved and ready to be archived.
    int32_t FinishedGame(const std::string& name) {
        const int32_t id = CreateGame(name, 2, 9, "", [](Game& g) { g.Completed = true; });
        SmartPtr<GameSlot> slot = m_manager->Table().GetGameSlot(id);
        // The guard is declared after the slot pointer and so is destroyed first: the schedule is
        // unlocked while the pointer still holds the slot.
        CriticalSectionGuard<GameSchedule> s(&slot->schedule);
        // Eight days back is 691200 seconds, more than the 604800 of the limit, so the next
        // archiving pass takes the game without any move of the clock.
        s->lastTurnTime = m_clock.Clock().Now() - 8 * 86400;
        return id;
    }
    // Only puts the path together. A test that needs the folder creates it first.
    fs::path Archive() const { return m_tmp.Path() / "archive"; }
};

TEST_F(Archiving, AFinishedGameMovesWholeToAnArchiveOnAnotherFileSystem) {
    // /dev/shm is a memory file system of its own where it exists: the move is a copy there.
    struct stat shm {
    }, here{};
    // Equal device numbers mean that both paths are on one file system, where a plain rename would
    // do and the copying would not be tried. The test is skipped then, and also when either path
    // cannot be examined.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(m_tmp.Path().c_str(), &here) != 0 || shm.st_dev == here.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    TempFolder other("/dev/shm");
    FinishedGame("done");
    // Taken before the archiving, because the game folder is gone afterwards and there would be
    // nothing left to compare with.
    std::map<std::string, std::string> before = TreeOf(GameFolder("done"));
    std::vector<std::string> archived;
    m_manager->Lifecycle().ArchiveFinishedGames(Root().string(), other.Str(), archived);
    EXPECT_EQ(archived, std::vector<std::string>{"done"});
    std::map<std::string, std::string> after = TreeOf(other.Path() / "done");
    // The archiving saves the game once more; everything else is the same bytes.
    ASSERT_TRUE(after.count("data/game.dtb"));
    // The database is taken out of both maps, so that its new bytes do not spoil the comparison.
    // The assertion before this is needed because erase says nothing about a key that is not
    // there, and a lost database would otherwise pass unnoticed.
    after.erase("data/game.dtb");
    before.erase("data/game.dtb");
    EXPECT_EQ(after, before);
    EXPECT_FALSE(fs::exists(GameFolder("done")));
    // Names with a leading dot are the working names of a move, such as .done.part in the archive
    // and .done.archived beside the games. A finished move must leave neither, so both folders are
    // searched.
    for (const fs::path& folder : {Root(), other.Path()})
        for (const auto& e : fs::directory_iterator(folder))
            EXPECT_NE(e.path().filename().string()[0], '.') << "a hidden half is left: " << e.path();
}

// A finished game must not overwrite or merge into an archive folder that already bears its name.
// The pass lists nothing as archived, the earlier file keeps its bytes, and the game stays open
// under its old handle with its database in place.
TEST_F(Archiving, AFinishedGameWhoseArchiveNameIsTakenStaysAGameOfTheServer) {
    const int32_t id = FinishedGame("done");
    fs::create_directories(Archive() / "done" / "data");
    WriteFile(Archive() / "done" / "data" / "game.dtb", "an earlier game of that name");
    std::vector<std::string> archived;
    m_manager->Lifecycle().ArchiveFinishedGames(Root().string(), Archive().string(), archived);
    EXPECT_TRUE(archived.empty());
    EXPECT_EQ(ReadFile(Archive() / "done" / "data" / "game.dtb"), "an earlier game of that name");
    EXPECT_TRUE(fs::exists(Data("done") / "game.dtb"));
    EXPECT_EQ(m_manager->Table().FindOpenGame("done"), id);
    EXPECT_EQ(m_manager->Queries().GetRacePassword(id, "race1"), "race1_pw");  // it loads again on use
}

// A move across file systems stopped at each of its steps: at the next start
// the game is whole in one of the two folders and no hidden half is left.
TEST_F(Archiving, AMoveToTheArchiveCutShortIsFinishedOrUndoneAtStart) {
    FinishedGame("done");
    // Closing saves the game and takes it out of the table. The test can then move its folder
    // about by hand, with no open game that could write to it.
    ASSERT_TRUE(m_manager->Lifecycle().CloseGame(m_manager->Table().FindOpenGame("done")));
    const std::map<std::string, std::string> whole = TreeOf(GameFolder("done"));
    const fs::path home = m_tmp.Path() / "whole";
    // The saved folder becomes the master from which the state of each step is built, so no step
    // depends on what an earlier one left behind.
    fs::rename(GameFolder("done"), home);
    // The set-aside original stays beside the games and the unfinished copy stays in the archive,
    // so each can take its final name by a rename inside its own folder.
    const fs::path game = GameFolder("done"), aside = Root() / ".done.archived";
    const fs::path part = Archive() / ".done.part", target = Archive() / "done";
    // Says which of the four folders exist when the move stops, and whether the two working copies
    // are complete. The partWhole and asideWhole flags count only when the folder they belong to
    // is there.
    struct Step {
        const char* stoppedWhen;
        bool part, partWhole, aside, asideWhole, target, original;
        bool archived;  // where the game must be afterwards
    };
    // The rows follow the order of a move: copy to .done.part, set the original aside, rename the
    // copy to its final name, remove the original. While the original still has its name the move
    // is undone; once it is set aside and a copy exists, the move is finished. In the last row the
    // set-aside folder is the only one, with no copy in the archive, so it goes back to its old
    // name.
    const Step steps[] = {
        {"the copy was being made", true, false, false, false, false, true, false},
        {"the original had been set aside", true, true, true, true, false, false, true},
        {"the copy had taken its name", false, false, true, true, true, false, true},
        {"the original was being removed", false, false, true, false, true, false, true},
        {"setting the original back failed", false, false, true, true, false, false, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.stoppedWhen);
        // Only the archive and the game folder need clearing here, since each round ends by
        // checking that both working folders are gone.
        fs::remove_all(Archive());
        fs::remove_all(game);
        fs::create_directories(Archive());
        // Inside this lambda the parameter hides the outer map called whole; here it is a flag. An
        // incomplete folder is imitated by leaving out data/game.dtb, so it can never equal the
        // full tree if it is taken for the game.
        auto place = [&](const fs::path& where, bool whole) {
            fs::copy(home, where, fs::copy_options::recursive);
            if (!whole) fs::remove(where / "data" / "game.dtb");
        };
        if (step.original) place(game, true);
        if (step.aside) place(aside, step.asideWhole);
        if (step.target) place(target, true);
        if (step.part) place(part, step.partWhole);

        m_manager->Lifecycle().FinishInterruptedArchives(Root().string(), Archive().string());
        // All bytes must match here, the database included: the game is closed, so unlike in an
        // ordinary archiving pass nothing saves it again on the way.
        EXPECT_EQ(TreeOf(step.archived ? target : game), whole);
        // The game must be in one place only. If it were in both folders, a game that counts as
        // archived would also still be a game of the server.
        EXPECT_FALSE(fs::exists(step.archived ? game : target));
        EXPECT_FALSE(fs::exists(part));
        EXPECT_FALSE(fs::exists(aside));
    }
}

TEST_F(Lifecycle, BackupsCopyEveryDatabaseAndStatusLinesListEveryGame) {
    CreateGame("alpha", 2, 3);
    CreateGame("beta", 2, 5);
    const fs::path backup = m_tmp.Path() / "backup";
    fs::create_directories(backup);
    EXPECT_TRUE(m_manager->Lifecycle().BackupAllGames(backup.string()));
    // Backups are flat: each database is copied byte for byte under its game's name, so
    // alpha/data/game.dtb becomes alpha.dtb and the games do not overwrite each other.
    EXPECT_EQ(ReadFile(backup / "alpha.dtb"), ReadFile(Data("alpha") / "game.dtb"));
    EXPECT_TRUE(fs::exists(backup / "beta.dtb"));
    std::vector<std::string> lines;
    m_manager->Lifecycle().ListGameStatusLines(lines);
    ASSERT_EQ(lines.size(), 2u);
    // Searching backwards from position 0 can only match at the very start, so this checks the
    // beginning of the line and leaves the fields after the turn open.
    EXPECT_EQ(lines[0].rfind("alpha?size=100&turn=3&", 0), 0u);
    EXPECT_EQ(lines[1].rfind("beta?size=100&turn=5&", 0), 0u);
}

using HostQueries = ManagerFixture;

// The password is compared with its case, so Master does not pass for master. A game without a
// master password must refuse even the empty string, or leaving the password blank would let
// anyone in.
TEST_F(HostQueries, GameMastersAuthenticateOnlyInTheirGame) {
    const int32_t id = CreateGame("alpha", 2, 3, "", [](Game& g) { g.GMPassword = "master"; });
    const int32_t none = CreateGame("plain", 2, 3);
    EXPECT_TRUE(m_manager->Queries().GMAuthenticate(id, "master"));
    EXPECT_FALSE(m_manager->Queries().GMAuthenticate(id, "Master"));
    EXPECT_FALSE(m_manager->Queries().GMAuthenticate(none, ""));
    EXPECT_FALSE(m_manager->Queries().GMAuthenticate(0, "master"));
    EXPECT_FALSE(m_manager->Queries().GMAuthenticate(999, "master"));
}

// File names carry the turn: Zorgo007.rep is the whole report of turn 7, five letters of the race
// name and three digits. A report in parts uses three letters, the turn and a two-digit part, so
// Zor00701.rep is part 1 of turn 7.
TEST_F(HostQueries, ReportFilesOpenForTheRaceAndItsHelpersTurns) {
    const int32_t id = CreateGame("alpha", 2, 10, "", [](Game& g) {
        g.Races[0].name = "Zorgons";
        STempPassword helper;
        helper.raceName = "Zorgons";
        helper.text = "helper";
        helper.firstTurn = 10;
        helper.lastTurn = 11;
        g.TempPasswords["helper"] = helper;
    });
    WriteFile(RaceFolder("alpha", 0) / "Zorgo007.rep", "whole");
    WriteFile(RaceFolder("alpha", 0) / "Zor00700.rep", "part0");
    WriteFile(RaceFolder("alpha", 0) / "Zor00701.rep", "part1");
    WriteFile(RaceFolder("alpha", 0) / "Zorgo010.rep", "ten");
    CSecureFile holder;
    // Reads on in pieces of up to 64 bytes until ReadRaw gives 0, so a report longer than the
    // buffer would still come back whole.
    auto read = [&] {
        std::string text;
        char buffer[64];
        while (size_t n = holder.ReadRaw(buffer, sizeof buffer)) text.append(buffer, n);
        return text;
    };
    // The part number goes in and comes out. With -1 the call picks the last part, here 1 of the
    // parts 0 and 1, and writes its number back.
    int32_t part = -1;
    ASSERT_TRUE(m_manager->Queries().OpenReportFile(holder, id, "Zorgons", "race0_pw", 7, part));
    EXPECT_EQ(part, 1);
    EXPECT_EQ(read(), "part1");
    // With -2 the call opens the whole report even though parts exist. The variable is set anew
    // before the call because the one before it changed it to 1.
    part = -2;
    ASSERT_TRUE(m_manager->Queries().OpenReportFile(holder, id, "Zorgons", "race0_pw", 7, part));
    EXPECT_EQ(read(), "whole");
    // Turn 10 has no parts, so -1 falls back to the whole file and stays -1, which tells the
    // caller that no part was chosen.
    part = -1;
    ASSERT_TRUE(m_manager->Queries().OpenReportFile(holder, id, "Zorgons", "race0_pw", 10, part));
    EXPECT_EQ(part, -1);
    EXPECT_EQ(read(), "ten");
    part = -2;
    EXPECT_TRUE(m_manager->Queries().OpenReportFile(holder, id, "Zorgons", "helper", 10, part));
    part = -2;
    EXPECT_FALSE(m_manager->Queries().OpenReportFile(holder, id, "Zorgons", "helper", 11, part));
    part = -2;
    // The report of turn 7 exists and the race's own password opened it above. The helper's
    // password is refused because its turns begin at 10.
    EXPECT_FALSE(m_manager->Queries().OpenReportFile(holder, id, "Zorgons", "helper", 7, part));
    EXPECT_FALSE(m_manager->Queries().OpenReportFile(holder, id, "race1", "race0_pw", 7, part));
    EXPECT_FALSE(m_manager->Queries().OpenReportFile(holder, 999, "Zorgons", "race0_pw", 7, part));
    // The helper's successful call left a file open in the holder. After the refusals it must be
    // closed, so that a caller who overlooks a false result does not read the earlier report.
    EXPECT_FALSE(holder.IsOpen());
}

// The digits after the x begin with the turn, so x010000.prv belongs to turn 10 and x009000.prv to
// turn 9. The race's own password opens both kinds of file, while a helper whose turns start at 10
// gets neither the older message nor the welcome letter, whose name holds no turn.
TEST_F(HostQueries, MessageFilesOpenOnlyByTheirBareNames) {
    const int32_t id = CreateGame("alpha", 2, 10, "", [](Game& g) {
        STempPassword helper;
        helper.raceName = "race0";
        helper.text = "helper";
        helper.firstTurn = 10;
        helper.lastTurn = 11;
        g.TempPasswords["helper"] = helper;
    });
    WriteFile(RaceFolder("alpha", 0) / "x010000.prv", "mine");
    WriteFile(RaceFolder("alpha", 0) / "x009000.prv", "older");
    WriteFile(RaceFolder("alpha", 0) / "race0.inv", "welcome");
    // This file exists and has an accepted ending, so a refusal of the path that leads to it
    // cannot be put down to its extension.
    WriteFile(GameFolder("alpha") / "data" / "secret.prv", "not yours");
    CSecureFile holder;
    EXPECT_TRUE(m_manager->Queries().OpenMessageFile(holder, id, "race0", "race0_pw", "x010000.prv"));
    EXPECT_TRUE(m_manager->Queries().OpenMessageFile(holder, id, "race0", "race0_pw", "race0.inv"));
    EXPECT_TRUE(m_manager->Queries().OpenMessageFile(holder, id, "race0", "helper", "x010000.prv"));
    EXPECT_FALSE(m_manager->Queries().OpenMessageFile(holder, id, "race0", "helper", "x009000.prv"));
    EXPECT_FALSE(m_manager->Queries().OpenMessageFile(holder, id, "race0", "helper", "race0.inv"));
    // Each name breaks the rule in its own way: steps to other folders, an absolute path, another
    // extension, a folder, an extension with nothing before it, a trailing slash, and a good name
    // with no file behind it.
    for (const char* name : {"../data/secret.prv", "../../alpha/data/game.dtb", "/etc/passwd", "game.dtb", "..", ".prv",
                             "x010000.prv/", "missing.prv"})
        EXPECT_FALSE(m_manager->Queries().OpenMessageFile(holder, id, "race0", "race0_pw", name)) << name;
    EXPECT_FALSE(m_manager->Queries().OpenMessageFile(holder, 999, "race0", "race0_pw", "x010000.prv"));
    EXPECT_FALSE(holder.IsOpen());
    // The list is sorted by name and joined by line breaks with none after the last entry. It
    // holds only what lies in the race's own folder, so secret.prv is not in it.
    EXPECT_EQ(m_manager->Queries().ListRaceMessages(id, "race0", "race0_pw"),
              "race0.inv\r\nx009000.prv\r\nx010000.prv");
}

// Races 1 and 2 are the automated ones. The search starts after the given race number, so 1 leads
// to 2, and 2 leads to -1, which ends a caller's loop.
TEST_F(HostQueries, AutomatedPlayersAreFedOncePerTurn) {
    const int32_t id = CreateGame("alpha", 3, 4, "", [](Game& g) {
        g.Races[1].isBot = true;
        g.Races[1].aiConfig = 5;
        g.Races[2].isBot = true;
    });
    EXPECT_EQ(m_manager->Queries().FirstAutomatedRace(id), 1);
    EXPECT_EQ(m_manager->Queries().NextAutomatedRace(id, 1), 2);
    EXPECT_EQ(m_manager->Queries().NextAutomatedRace(id, 2), -1);
    EXPECT_EQ(m_manager->Queries().FirstAutomatedRace(999), -1);
    const std::string password = WithGame(id, [](Game& g) { return g.Races[1].password; });
    EXPECT_EQ(m_manager->Queries().AutomatedOrderHeader(id, 1), "#order alpha " + password + " turn 4\r\n");
    EXPECT_EQ(m_manager->Queries().AutomatedOrderHeader(id, 9), "");
    int32_t player = -1;
    // The first request gives the path of the turn 4 report and sets player to the race's
    // aiConfig, 5. The same request again in that turn gives an empty path, so asking has a
    // lasting effect and must not be repeated just to look.
    const std::string path = m_manager->Queries().AutomatedRaceReportPath(id, 1, player);
    EXPECT_EQ(path, (RaceFolder("alpha", 1) / "race1004.rep").string());
    EXPECT_EQ(player, 5);
    EXPECT_EQ(m_manager->Queries().AutomatedRaceReportPath(id, 1, player), "");
    EXPECT_EQ(m_manager->Queries().AutomatedRaceReportPath(id, -1, player), "");
}

TEST_F(HostQueries, TheChatServerLearnsRostersAndRaceStates) {
    const int32_t id = CreateGame("alpha", 2, 4, "", [](Game& g) { g.Races[1].isOut = true; });
    std::vector<RaceRosterEntry> races;
    std::vector<STeam> teams;
    int32_t turn = 0;
    // The second argument is compared with the game's turn. At turn 4 a caller who passes 3 gets
    // the roster, and one who passes 4 gets false, so nothing is sent twice for the same turn.
    EXPECT_TRUE(m_manager->Queries().GetGameRoster(id, 3, races, teams, turn));
    EXPECT_EQ(turn, 4);
    EXPECT_EQ(races.size(), 2u);
    EXPECT_FALSE(m_manager->Queries().GetGameRoster(id, 4, races, teams, turn));
    // The first record finds its game although the case differs. The second names no race of
    // alpha, and the third names a game that is not there, so both get the number -1 even though
    // alpha does have a race0.
    std::vector<ChatRaceRecord> records = {{"race1", "ALPHA"}, {"nobody", "alpha"}, {"race0", "other"}};
    m_manager->Queries().FillChatRaceStates(records);
    EXPECT_TRUE(records[0].isOut);
    EXPECT_EQ(records[0].number, 1);
    EXPECT_EQ(records[1].number, -1);
    EXPECT_EQ(records[2].number, -1);
    std::vector<std::string> names;
    m_manager->Queries().ListGames(names);
    EXPECT_EQ(names, std::vector<std::string>{"alpha"});
    EXPECT_EQ(m_manager->Queries().GetGameName(id), "alpha");
    EXPECT_FALSE(m_manager->Queries().IsWaitingForPlayers(id));
    EXPECT_TRUE(m_manager->Queries().IsWaitingForPlayers(0));
}

// Every query by handle gives its own "no game" answer, and changes nothing,
// for 0, a handle never given and the handle of a game closed since.
TEST_F(HostQueries, AHandleThatNamesNoGameGetsTheNoGameAnswer) {
    const int32_t closed = CreateGame("gone", 2, 4);
    ASSERT_TRUE(m_manager->Lifecycle().CloseGame(closed));
    // Opened after the other game was closed, so the loop below would also notice if the closed
    // game's handle had been given out again.
    const int32_t open = CreateGame("alpha", 2, 4);
    for (const int32_t id : {0, 999, closed}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(m_manager->Table().IsRegularGame(id));
        EXPECT_FALSE(m_manager->Table().IsCharterGame(id));
        EXPECT_FALSE(m_manager->Table().IsEnglishGame(id));
        EXPECT_FALSE(m_manager->Table().IsGameCompleted(id));
        // An empty password is the likeliest to match by accident when there is no game to compare
        // with.
        EXPECT_FALSE(m_manager->Queries().GMAuthenticate(id, ""));
        EXPECT_EQ(m_manager->Queries().GetRacePassword(id, "race0"), "");
        // Here the answer for no game is true, unlike the other yes-or-no queries in this loop.
        EXPECT_TRUE(m_manager->Queries().IsWaitingForPlayers(id));
        EXPECT_EQ(m_manager->Queries().GetGameName(id), "");
        std::vector<RaceRosterEntry> races;
        std::vector<STeam> teams;
        // Neither 17 here nor the 5 further down is an answer the calls would give, so finding
        // them unchanged shows that the output was not written.
        int32_t turn = 17;
        EXPECT_FALSE(m_manager->Queries().GetGameRoster(id, 0, races, teams, turn));
        EXPECT_EQ(turn, 17);
        CSecureFile holder;
        int32_t part = -1;
        EXPECT_FALSE(m_manager->Queries().OpenReportFile(holder, id, "race0", "race0_pw", 4, part));
        EXPECT_FALSE(m_manager->Queries().OpenMessageFile(holder, id, "race0", "race0_pw", "x004000.prv"));
        EXPECT_EQ(m_manager->Queries().ListRaceMessages(id, "race0", "race0_pw"), "");
        std::map<std::string, std::string> values;
        EXPECT_FALSE(m_manager->Queries().QueryInformation(id, {}, values));
        EXPECT_FALSE(m_manager->Queries().UpdateInformation(id, {}, values));
        EXPECT_EQ(m_manager->Queries().NextAutomatedRace(id, -1), -1);
        int32_t player = 5;
        EXPECT_EQ(m_manager->Queries().AutomatedRaceReportPath(id, 0, player), "");
        EXPECT_EQ(player, 5);
        EXPECT_EQ(m_manager->Queries().AutomatedOrderHeader(id, 0), "");
        EXPECT_FALSE(m_manager->Turns().ReadyToNextTurn(id, "race0"));
        EXPECT_FALSE(m_manager->Turns().AreAllRacesReadyById(id));
        EXPECT_FALSE(m_manager->Turns().MakeFullReport(id));
        EXPECT_EQ(m_manager->Queries().GetGameStatus(id, "race0", "race0_pw"), "");
        EXPECT_FALSE(m_manager->Creator().AuthenticateUser(id, "race0", "race0_pw"));
    }
    // The open game answers as before.
    EXPECT_EQ(m_manager->Queries().GetGameName(open), "alpha");
    EXPECT_EQ(m_manager->Queries().GetRacePassword(open, "race0"), "race0_pw");
    EXPECT_TRUE(m_manager->Creator().AuthenticateUser(open, "race0", "race0_pw"));
    EXPECT_EQ(m_manager->Table().FindOpenGame("gone"), 0);
}

TEST_F(HostQueries, InformationListsShowAndEditTheGame) {
    const int32_t id = CreateGame("alpha", 2, 4, "", [](Game& g) {
        g.Races[0].name = "b";
        g.Races[0].address = "x";
        g.Races[1].name = "A";
        g.Races[1].address = "yy";
        g.Races[1].isOut = true;
        g.Planets[1].name = "Alpha";
        g.Planets[1].size = 12.5;
        g.Teams.push_back(STeam("Blue"));
        g.Teams.push_back(STeam("Green"));
        // Membership is held twice, as a list in the team and as a team number in the race. The
        // setup fills in both so that the later move out of Green starts from a consistent state.
        g.Teams[1].members = {1};
        g.Races[1].team = 1;
    });
    std::map<std::string, std::string> values;
    EXPECT_TRUE(m_manager->Queries().QueryInformation(id, {"Race"}, values));
    // Rows are numbered after sorting by name, not by race number, so race 1, called A, comes
    // first. Columns are padded to their longest entry plus two spaces: x gets three spaces
    // because yy is longer, and dead gets three because alive is.
    EXPECT_EQ(values["0"], "A  yy  dead   1");
    EXPECT_EQ(values["1"], "b  x   alive  0");
    values.clear();
    EXPECT_TRUE(m_manager->Queries().QueryInformation(id, {"planet"}, values));
    // Planets are sorted by name as well, and the number in brackets keeps the real planet number.
    // The size has two decimals, and the owner's name follows the slash.
    EXPECT_EQ(values["0"], "Alpha(#1) - Sz:12.50/A");
    EXPECT_EQ(values["1"], "P0(#0) - Sz:1000.00/b");
    values.clear();
    // An unknown planet number still counts as an answered query and gives an empty result,
    // whereas the team query below fails for a name it does not find. That one also shows that
    // team names are matched with their case.
    EXPECT_TRUE(m_manager->Queries().QueryInformation(id, {"planet", "#7"}, values));
    EXPECT_TRUE(values.empty());
    EXPECT_TRUE(m_manager->Queries().QueryInformation(id, {"planet", "#1"}, values));
    EXPECT_EQ(values["name"], "Alpha");
    EXPECT_EQ(values["owner"], "A");
    EXPECT_FALSE(m_manager->Queries().QueryInformation(id, {"team", "blue"}, values));
    // One update both renames the team and replaces its members. From the list A b A nobody the
    // repeated A and the unknown name are dropped, which leaves A b.
    std::map<std::string, std::string> team{{"name", "Red"}, {"races", "A b A nobody"}};
    EXPECT_TRUE(m_manager->Queries().UpdateInformation(id, {"team", "Blue"}, team));
    values.clear();
    EXPECT_TRUE(m_manager->Queries().QueryInformation(id, {"team", "Red"}, values));
    EXPECT_EQ(values["races"], "A b");
    // A moved into Red and is no longer counted in Green.
    values.clear();
    EXPECT_TRUE(m_manager->Queries().QueryInformation(id, {"team", "Green"}, values));
    EXPECT_EQ(values["races"], "");
    std::map<std::string, std::string> options{{"Options", "tb"}, {"Game type", "Charter"}};
    EXPECT_TRUE(m_manager->Queries().UpdateInformation(id, {}, options));
    EXPECT_TRUE(m_manager->Table().IsCharterGame(id));
    // An empty path edits the game's own settings, but a path that names only a kind of thing and
    // no single item cannot be edited.
    EXPECT_FALSE(m_manager->Queries().UpdateInformation(id, {"race"}, options));
    EXPECT_FALSE(m_manager->Queries().QueryInformation(0, {}, values));
}

TEST_F(HostQueries, WelcomeLettersAndTheStartNotice) {
    m_settings = FixedHostSettings("gm@example.org", "orders@example.org", "stat@example.org");
    const int32_t id = CreateGame("alpha", 2, 0, "b", [](Game& g) { g.Size = 150; });
    WithGame(id, [&](Game& g) {
        GameSchedule schedule;
        schedule.HoldForWeek();
        EXPECT_TRUE(m_manager->Creator().SendWelcomeLetter(g.Races[0], schedule));
        EXPECT_TRUE(m_manager->Creator().WriteStartNotice(g));
        // Switched on between the two letters, so one game shows both forms: race0 gets the full
        // letter, race1 the one with another first line and no list of options.
        g.Anonymizer = true;
        EXPECT_TRUE(m_manager->Creator().SendWelcomeLetter(g.Races[1], schedule));
    });
    const std::string letter = ReadFile(RaceFolder("alpha", 0) / "race0.inv");
    EXPECT_EQ(letter.rfind("Welcome to new Ferund Vorlax game alpha!\r\n\r\nYour race: race0\r\nYour password: "
                           "race0_pw\r\nYour address(es): race0@example.org\r\nYour archiver: ZIP\r\nYour coding: "
                           "KOI8\r\n\r\nSend Your orders and diplomatic messages to orders@example.org\r\nWith "
                           "questions appeal to gm@example.org\r\n\r\nOptions list:",
                           0),
              0u)
        << letter;
    EXPECT_NE(letter.find("To get the turn schedule, send an e-mail with a single \"#query game alpha race0_pw\" "
                          "line to the server.\r\n"),
              std::string::npos);
    EXPECT_EQ(letter.find("The next turn will be generated"), std::string::npos);  // MakeOnHold is off
    EXPECT_EQ(LastSubjectTo("race0@example.org"), "[QMR] {alpha} race0! Welcome to new alpha game!!!");
    const std::string anonymous = ReadFile(RaceFolder("alpha", 1) / "race1.inv");
    EXPECT_EQ(anonymous.rfind("Welcome to new game alpha!\r\n", 0), 0u);
    EXPECT_EQ(anonymous.find("Options list:"), std::string::npos);
    const std::string notice = ReadFile(GameFolder("alpha") / "statistics" / "alpha.stn");
    // Compared as a whole, so each tab and line break counts. The time comes from the fixture's
    // clock, which is what makes such an exact comparison possible.
    EXPECT_EQ(notice,
              "\t*** Games start notify. ***\r\n\r\nThe game \"alpha\" was started at Tue Mar  5 10:00:00 "
              "2024\r\nSize: 150 Planets: 2 Options: b\r\n\r\n\tPlayers list:\r\n\r\n\trace0\r\n\trace1\r\n\t"
              "\r\nTotal: 2\r\n");
    EXPECT_EQ(LastSubjectTo("stat@example.org"), "[QMR] {alpha} Games start notification.");
}

}  // namespace

namespace {

// Every file that holds a race's password is the server user's alone, even
// when the umask would let everyone read it and the folders above are open.
TEST_F(HostQueries, FilesHoldingPasswordsAreTheOwnersAloneWhateverTheUmask) {
    // With a mask of 0 the mode that the code asks for reaches the file unfiltered, so a file made
    // with the usual 0666 would show up as such. The mask belongs to the whole process and is put
    // back before the ASSERT below, which could leave the test early.
    const mode_t before = ::umask(0);
    const int32_t id = CreateGame("alpha", 2, 3);
    WithGame(id, [&](Game& g) {
        GameSchedule schedule;
        EXPECT_TRUE(m_manager->Creator().SendWelcomeLetter(g.Races[0], schedule));
    });
    int32_t turn = 0;
    EXPECT_TRUE(m_manager->Turns().MakeTurn(id, turn));
    const fs::path backup = m_tmp.Path() / "backup";
    fs::create_directories(backup);
    // An older copy made with the usual mode is replaced by a private one.
    WriteFile(backup / "alpha.dtb", "an older copy");
    ::chmod((backup / "alpha.dtb").c_str(), 0644);
    // Writing into the old file in place would keep its mode of 0644, because a mode given on
    // opening applies only to a file that is being created.
    EXPECT_TRUE(m_manager->Lifecycle().BackupAllGames(backup.string()));
    ::umask(before);

    // The game was created at turn 3 and MakeTurn has moved it on, so gamedat.3 bears the number
    // of the turn before.
    const fs::path files[] = {Data("alpha") / "game.dtb", Data("alpha") / "gamedat.3", backup / "alpha.dtb",
                              RaceFolder("alpha", 0) / "race0.inv"};
    for (const fs::path& file : files) {
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0) << file;
        // Masking with 0777 drops the file type bits, which leaves the permissions: read and write
        // for the owner, nothing for the group or others.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
    }
    EXPECT_EQ(ReadFile(backup / "alpha.dtb"), ReadFile(Data("alpha") / "game.dtb"));
}

}  // namespace
