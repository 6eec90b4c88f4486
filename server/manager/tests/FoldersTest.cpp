/*
 * Exercises the folders and files that the manager makes on disk: the server's own folders, those
 * of a game and those of its races. The tests follow the order a new game needs, which is the game
 * folder, then its subfolders, then one folder for each race. The later tests cover listing
 * message files, copying mail bodies, choosing an archiver and queueing mail. Expected paths are
 * built from the fixture's root, and log lines are compared as text because they are part of the
 * behaviour.
 */
#include <regex>

#include "server/kernel/SecureFile.h"
#include "server/manager/tests/ManagerFixture.h"

using namespace VORLAX_KERNEL;
using namespace managertest;
namespace fs = std::filesystem;

namespace {

using Folders = ManagerFixture;

TEST_F(Folders, TheServerFoldersAreMadeUnderAnExistingRoot) {
    const ServerFolders made = m_manager->Table().PrepareServerFolders();
    EXPECT_EQ(made.input, (Root() / "input").string());
    EXPECT_EQ(made.output, (Root() / "output").string());
    EXPECT_EQ(made.processed, (Root() / "processed").string());
    for (const char* name : {"input", "output", "processed"}) EXPECT_TRUE(fs::is_directory(Root() / name)) << name;
    EXPECT_EQ(m_manager->Table().GetInputFolder(), made.input);
    // Made once: a second start finds them.
    EXPECT_EQ(m_manager->Table().PrepareServerFolders().output, made.output);

    // Without the root itself nothing is prepared: all three names come back empty and the log
    // says which directory is missing.
    fs::remove_all(Root());
    const ServerFolders none = m_manager->Table().PrepareServerFolders();
    EXPECT_TRUE(none.input.empty() && none.output.empty() && none.processed.empty());
    EXPECT_TRUE(Logged("] Root game-database directory " + Root().string() + " is not found.\n"));
}

TEST_F(Folders, AGameGetsItsFolderAndFiveSubfoldersOnce) {
    Game game;
    game.Name = "alpha";
    const std::string folder = m_manager->Table().GetGameRootFolder("alpha");
    ASSERT_TRUE(m_manager->Table().CreateGameFolder(game, folder));
    ASSERT_TRUE(m_manager->Table().CreateGameSubfolders(game, folder));
    for (const char* name : {"treaties", "pending", "statistics", "-", "data"})
        EXPECT_TRUE(fs::is_directory(GameFolder("alpha") / name)) << name;

    // A second creation is refused while the game is not waiting for players, and each of the two
    // methods logs its own reason.
    EXPECT_FALSE(m_manager->Table().CreateGameFolder(game, folder));
    EXPECT_TRUE(Logged("alpha: [Tue Mar  5 10:00:00 2024] This game is already exist.\n"));
    EXPECT_FALSE(m_manager->Table().CreateGameSubfolders(game, folder));
    EXPECT_TRUE(Logged("alpha: [Tue Mar  5 10:00:00 2024] Directory " + (GameFolder("alpha") / "treaties").string() +
                       " is already exist.\n"));

    // A game that gathers players may be made again over its folders.
    game.WaitingForPlayers = true;
    EXPECT_TRUE(m_manager->Table().CreateGameFolder(game, folder));
    EXPECT_TRUE(m_manager->Table().CreateGameSubfolders(game, folder));
    EXPECT_FALSE(m_manager->Table().IsGameNameFree("alpha"));
    EXPECT_TRUE(m_manager->Table().IsGameNameFree("beta"));
    // A name that can't be a folder counts as taken, so a caller that asks first won't go on to
    // create it.
    EXPECT_FALSE(m_manager->Table().IsGameNameFree(""));
    EXPECT_FALSE(m_manager->Table().IsGameNameFree("../alpha"));
}

// Runs SetUpRace over four races that differ in what they bring: plain ones, an automated one
// without a name and an automated one with a name.
TEST_F(Folders, RacesGetFoldersAutomatedNamesAndSecretPasswords) {
    Game game;
    BuildGame(game, "alpha", 4);
    game.Options = "fF";
    game.Races[1].isBot = true;
    game.Races[1].name.clear();
    game.Races[3].isBot = true;  // keeps its name, gets a new password
    const std::string folder = m_manager->Table().GetGameRootFolder("alpha");
    ASSERT_TRUE(m_manager->Table().CreateGameFolder(game, folder));
    ASSERT_TRUE(m_manager->Table().CreateGameSubfolders(game, folder));
    // Relations and limits are wiped so that the checks below see what SetUpRace fills in and not
    // what BuildGame left.
    for (Race& r : game.Races) {
        r.relations.clear();
        r.flameLimit = -1;
    }
    SetUpRace setUp(*m_manager, game, 4, true, true);
    for (Race& r : game.Races) EXPECT_TRUE(setUp(r)) << r.name;

    // The nameless automated race gets "AI", four digits and here a final 1. Its password is that
    // new name, "_PASS" and 16 hex digits, so the name has to be settled before the password is
    // made.
    EXPECT_TRUE(std::regex_match(game.Races[1].name, std::regex("AI[0-9]{4}1")));
    EXPECT_TRUE(std::regex_match(game.Races[1].password, std::regex("AI[0-9]{4}1_PASS[0-9a-f]{16}")));
    EXPECT_TRUE(std::regex_match(game.Races[3].password, std::regex("race3_PASS[0-9a-f]{16}")));
    EXPECT_EQ(game.Races[0].password, "race0_pw");
    for (const Race& r : game.Races) {
        // One relation for each of the four races, the race itself included.
        EXPECT_EQ(r.relations.size(), 4u);
        EXPECT_EQ(r.flameLimit, 2);
        ASSERT_EQ(r.sciences.size(), 1u);
        EXPECT_EQ(r.sciences[0].name, "_TerraForming");
        EXPECT_TRUE(fs::is_directory(RaceFolder("alpha", r.number)));
    }
    // A folder that is there already is not taken over.
    SetUpRace again(*m_manager, game, 4, false, false);
    EXPECT_FALSE(again(game.Races[0]));
    EXPECT_TRUE(Logged("] Directory " + RaceFolder("alpha", 0).string() + " already exist.\n"));
}

// One SetUpRace object names 200 races that are not added to the game's list here, and a repeated
// name fails the insert into the set.
TEST_F(Folders, AutomatedRacesOfOneGameNeverShareAName) {
    Game game;
    BuildGame(game, "bots", 1);
    const std::string folder = m_manager->Table().GetGameRootFolder("bots");
    ASSERT_TRUE(m_manager->Table().CreateGameFolder(game, folder));
    SetUpRace setUp(*m_manager, game, 1, false, false);
    std::set<std::string> names;
    for (int i = 0; i < 200; ++i) {
        Race r(&game, 7, "", "", "", "-", "r" + std::to_string(i), i);
        r.isBot = true;
        setUp(r);
        EXPECT_TRUE(names.insert(r.name).second) << r.name;
    }
}

// Found names are added behind what the list already holds and are sorted by byte, so capitals
// come before small letters. "x.y.prv" is left out because its extension counts from the first dot
// and reads ".y.prv"; "sub.prv" is left out as a directory, and "d.Prv" shows that case does not
// matter.
TEST_F(Folders, MessageFilesAreListedByTheirExtensionFromTheFirstDot) {
    const fs::path folder = m_tmp.Path() / "race";
    fs::create_directories(folder / "sub.prv");
    for (const char* name :
         {"a007000.prv", "b.HYP", "c.wal", "Zor.inv", "Zor00700.irp", "x.y.prv", "report.rep", "noext", "d.Prv"})
        WriteFile(folder / name, "x");
    std::vector<std::string> list{"kept"};
    GamesTable::ListMessageFiles(folder.string(), list);
    EXPECT_EQ(list,
              (std::vector<std::string>{"kept", "Zor.inv", "Zor00700.irp", "a007000.prv", "b.HYP", "c.wal", "d.Prv"}));
}

TEST_F(Folders, RaceFoldersNeedAPlainFolderName) {
    Game game;
    BuildGame(game, "alpha", 2);
    EXPECT_EQ(m_manager->Table().GetRaceFolder(game, game.Races[1]), (Root() / "alpha" / "1").string() + "/");
    // The race's folder name comes from idText. One that would climb out of the game folder gives
    // an empty path instead of a cleaned-up one.
    game.Races[1].idText = "../../etc";
    EXPECT_EQ(m_manager->Table().GetRaceFolder(game, game.Races[1]), "");
    EXPECT_EQ(m_manager->Table().GetGMFolder(game), (Root() / "alpha" / "-").string() + "/");
}

TEST_F(Folders, MailBodiesAreCopiedUpToTheirEndMark) {
    const fs::path mail = m_tmp.Path() / "mail.txt";
    // The trailing blanks of the first line go, and "#END is text" stays because the mark must
    // fill its line. Copying stops at "#end", so "after" is not copied.
    WriteFile(mail, "#wall alpha pw\r\nfirst line   \r\n#END is text\r\nlast\r\n#end\r\nafter\r\n");
    CSecureFile file;
    ASSERT_TRUE(file.OpenNarrow(mail.string(), "r"));
    file.SkipLine();
    std::ostringstream out;
    GameMessages::CopyMailBody(file, out);
    EXPECT_EQ(out.str(), "first line\n#END is text\nlast\n");

    // Without an end mark the body runs to the end of the file.
    WriteFile(mail, "#wall alpha pw\nbody\n");
    ASSERT_TRUE(file.ReopenNarrow(mail.string(), "r"));
    file.SkipLine();
    std::ostringstream tail;
    GameMessages::CopyMailBody(file, tail);
    EXPECT_EQ(tail.str(), "body\n\n");  // the read at the very end gives one empty line
}

TEST_F(Folders, LargeFilesGoWithTheRacesArchiverAndSubjectsNameTheGame) {
    Race race;
    race.pack = "ZIP";
    // The size limit is inclusive: 30720 bytes still go unpacked, and one byte more brings in the
    // race's own archiver.
    EXPECT_EQ(GameMessages::ArchiverForSize(race, 30720), "");
    EXPECT_EQ(GameMessages::ArchiverForSize(race, 30721), "ZIP");
    Game game;
    game.Name = "alpha";
    EXPECT_EQ(m_manager->Messages().Subject(game, " Turn %d report for %s", 7, "Zorgons"),
              "[QMR] {alpha} Turn 7 report for Zorgons");
}

// A manager set up without a mail queue must return false and log it, so the caller learns that
// nothing was sent.
TEST_F(Folders, MailWithoutAQueueIsNotLost) {
    SManagerInit init;
    init.RootFolder = Root().string();
    init.LogStream = &m_log;
    GamesManager bare(init);
    WriteFile(m_tmp.Path() / "f.txt", "x");
    EXPECT_FALSE(bare.Messages().QueueMail("s", (m_tmp.Path() / "f.txt").string(), "a@x.org", "KOI8", ""));
    EXPECT_TRUE(Logged("No mail queue"));
}

}  // namespace
