// The korbast program run as a server's operator runs it: started over a
// root folder, then driven only through "korbast ctl" (the real program,
// talking to the host over its control socket). What the commands did is
// checked in the game's files and read back through the client's report parser.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "client/turndata/report/ReportParser.h"
#include "e2e/support/KorbastProcess.h"
#include "e2e/support/ReportDatabase.h"
#include "platform/net/tests/RealServers.h"
#include "server/kernel/Game.h"
#include "server/kernel/GameSaveLoad.h"
#include "server/manager/tests/ManagerTestSupport.h"
#include "testsupport/Wait.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Serves as both the game's name and its folder under the root. The report check further down
// spells the name out as "ctlgame", so the two must change together.
constexpr const char* kGame = "ctlgame";

// Reads in binary so that game files can be compared byte for byte. A file that cannot be opened
// gives an empty string rather than an error, which is why the roll-back steps assert that their
// contents are not empty before comparing them.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators keep white space, which formatted input would skip; the empty braces
    // are the end iterator.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream is destroyed at the end of the statement, so the text is flushed and the
// file closed before a command is run on it. Binary mode keeps the request's CRLF line ends as
// they are given.
void WriteFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A new-game request, as the organiser would mail it.
std::string Request(const std::string& game = kGame, int races = 3, const std::string& size = "150", int planets = 24) {
    // The head holds one value a line, in a fixed order: name, races, size, planets.
    // Request("mapgame", 2, "100", 4) gives the lines #newgame, mapgame, 2, 100, 4, then an empty
    // line and a dash.
    std::string text = "#newgame\r\n" + game + "\r\n" + std::to_string(races) + "\r\n" + size + "\r\n" +
                       std::to_string(planets) + "\r\n\r\n-\r\n";
    for (int i = 1; i <= races; ++i)
        text += std::to_string(i) + "\r\nplayer" + std::to_string(i) + "\r\nsecret" + std::to_string(i) + "\r\np" +
                std::to_string(i) + "@players.test\r\nKOI8\r\n\r\n-\r\n";
    return text;
}

// A game's database file as the server saves it again with the schedule's
// time stamp (the time of the last turn) replaced; read receives the stamp it had.
std::string WithStamp(const fs::path& file, const fs::path& scratch, int64_t stamp, int64_t& read) {
    // GameSaveLoad is given a root folder and finds the file through the game's name, so the copy
    // must lie at scratch/ctlgame/data/game.dtb, as it would under a host's root. Working on a
    // copy leaves the host's own file untouched.
    const fs::path data = scratch / kGame / "data";
    fs::create_directories(data);
    fs::copy_file(file, data / "game.dtb", fs::copy_options::overwrite_existing);
    VORLAX_KERNEL::Game game;
    game.Name = kGame;
    VORLAX_KERNEL::SGameScheduleRecord record;
    record.gameName = kGame;
    VORLAX_KERNEL::GameSaveLoad files(scratch.string(), {});
    // Two failed loads would return equal texts, but read is then left at the caller's 0 for both,
    // and the caller's check that one stamp is greater than the other still fails.
    if (!files.LoadGameDatabase(game, record)) return "not loaded";
    // The old stamp must be taken before the next line overwrites it in the same record.
    read = record.TimeStamp;
    record.TimeStamp = stamp;
    if (!files.SaveGameDatabase(game, record)) return "not saved";
    return ReadAll(data / "game.dtb");
}

using korbastprocess::Host;
using korbastprocess::RunKorbast;
using korbastprocess::SRun;

// GoogleTest builds a new fixture for each test, so each has its own folder, settings file and
// root, and no game carries over from one test to the next.
class HostControl : public ::testing::Test {
protected:
    // Prepares the settings but starts no host; a test that needs one makes its own, which lets
    // the first test ask with none running.
    void SetUp() override {
        m_folder = m_tmp.Str();
        m_root = m_folder / "root";
        m_ini = m_folder / "korbast.ini";
        // No listener, locator or chat (tests beside this one hold ports);
        // mail goes to a port where nothing listens, so it waits in the queue.
        WriteFile(m_ini, "[Settings]\nRoot=" + m_root.string() +
                             "\nListen=0\nLocator=0\nChat=0\nMakeOnHold=1\nSMTPServer=127.0.0.1\nSMTPPort=" +
                             std::to_string(realservers::FreePort()) + "\nSMTPFrom=korbast@loop.test\n");
        // The default option replaces the whole mode, so the file ends at 0600 whatever the umask
        // gave it when it was created.
        fs::permissions(m_ini, fs::perms::owner_read | fs::perms::owner_write);
    }

    // Takes the arguments by value because it puts its own in front: {"games"} is run as ctl
    // --config, the settings path, games. The refusal table can thus hand over its rows without
    // their being changed.
    SRun Ctl(std::vector<std::string> args) {
        args.insert(args.begin(), {"ctl", "--config", m_ini.string()});
        return RunKorbast(m_folder, args);
    }
    fs::path GameFile() const { return m_root / kGame / "data" / "game.dtb"; }

    // Outlives a test's Host, since locals of the test body are destroyed before the fixture's
    // members.
    managertest::TempFolder m_tmp;
    fs::path m_folder, m_root, m_ini;
};

// Returns the first capture group, so the pattern needs one. No match gives an empty string, which
// callers assert against before using the result. The group is copied out because the match itself
// only points into text.
std::string FirstMatch(const std::string& text, const std::string& pattern) {
    std::smatch m;
    return std::regex_search(text, m, std::regex(pattern)) ? m[1].str() : std::string();
}

TEST_F(HostControl, WithNoHostRunningTheOperatorIsToldSo) {
    const SRun run = Ctl({"games"});
    // Exit code 3 sets a missing host apart from a command the host refused, which exits with 1 in
    // the tests below.
    EXPECT_EQ(run.exit, 3);
    EXPECT_NE(run.err.find("no host is running"), std::string::npos) << run.err;
}

TEST_F(HostControl, AGameIsMadeFromARequestAndAMapFile) {
    Host host(m_ini, m_folder / "host.log");
    ASSERT_TRUE(host.Start());
    // The commands that follow need a host that answers on its control socket, so a harmless
    // question is repeated until it succeeds, for at most 30 seconds. The host's log is printed if
    // it never does.
    ASSERT_TRUE(PollUntil([&] { return Ctl({"games"}).exit == 0; }, 30s)) << ReadAll(m_folder / "host.log");
    WriteFile(m_folder / "request.txt", Request("mapgame", 2, "100", 4));
    // x y resources size name population industry L kind subject world-mark owner
    WriteFile(m_folder / "planets.map",
              "10 10 10 1000 Home1 1000 1000 0 CAP - 1 0\n"
              "90 90 10 1000 Home2 1000 1000 0 CAP - 1 1\n"
              "50 50 5 500 Middle 0 0 0 CAP - 0 -1\n"
              "20 80 5 300 Corner 0 0 0 CAP - 0 -1\n");
    SRun run = Ctl({"create", (m_folder / "request.txt").string(), (m_folder / "planets.map").string()});
    ASSERT_EQ(run.exit, 0) << run.err << ReadAll(m_root / "korbast.log");
    run = Ctl({"info", "mapgame", "planet"});
    ASSERT_EQ(run.exit, 0) << run.err;
    // The list runs by name, while the number after # is the planet's row in the map file, counted
    // from 0: Corner is the fourth row, so it is #3 yet comes first. Owner 0 shows as player1,
    // owner 1 as player2, and owner -1 leaves nothing after the slash.
    EXPECT_EQ(run.out,
              "0=Corner(#3) - Sz:300.00/\n1=Home1(#0) - Sz:1000.00/player1\n2=Home2(#1) - Sz:1000.00/player2\n"
              "3=Middle(#2) - Sz:500.00/\n");
    // A request refused by the games manager makes nothing.
    WriteFile(m_folder / "bad.txt", Request("badgame", 1, "100", 4));
    // The map file is an optional last argument, left out here.
    run = Ctl({"create", (m_folder / "bad.txt").string()});
    EXPECT_EQ(run.exit, 1);
    EXPECT_NE(run.err.find("no game was made"), std::string::npos) << run.err;
    // The refusal must come without leaving even a folder behind.
    EXPECT_FALSE(fs::exists(m_root / "badgame"));
}

// A scenario with one seat still free; filled, every race has its player.
std::string Scenario(bool seatFree) {
    // The part both seats share, from the contents of a race down to its closing tag. The opening
    // tag is written by the code that uses it.
    const std::string race =
        "<sciences/><shiptypes><shiptype name=\"Scout\" m_drive=\"1\" m_arm=\"0\" m_weapons=\"0\" m_shields=\"0\" "
        "m_cargo=\"0\"/></shiptypes><groups><group name=\"Scout\" num=\"2\" cargo_weight=\"0\" cargo_type=\"EMP\" "
        "location=\"0\" drive=\"1\" weapons=\"0\" shields=\"0\" cargo=\"0\"/></groups></race>\n";
    // Just the start of the second race's opening tag. It stops after the password, and the
    // attributes from teamname on are added when the document is put together, so this text is not
    // well formed by itself.
    const std::string second =
        seatFree ? "<race type=\"emptyslot\" id=\"1\" name=\"\" address=\"\" password=\"\" "
                 : "<race type=\"player\" id=\"1\" name=\"Blue\" address=\"blue@players.test\" password=\"pw1\" ";
    // The map size of 120, the 24 planets and the two races here are the numbers the test looks
    // for in the list of games.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<scenario name=\"Open Skies\" id=\"open\" order=\"1\" options=\"\" type=\"multi\">\n"
           "<description name=\"A random map\"><page id=\"1\">Join us.</page></description>\n"
           "<planets mapsize=\"120\" planets_num=\"24\"/>\n<races>\n"
           "<race type=\"player\" id=\"0\" name=\"Red\" address=\"red@players.test\" password=\"pw0\" teamname=\"\" "
           "codepage=\"KOI8\" archive=\"\" drive=\"1\" weapons=\"1\" shields=\"1\" cargo=\"1\">" +
           race + second +
           "teamname=\"\" codepage=\"KOI8\" archive=\"\" drive=\"1\" weapons=\"1\" shields=\"1\" cargo=\"1\">" + race +
           "</races>\n</scenario>\n";
}

// Follows two games made from nearly the same scenario, one waiting for a player and one already
// full, then erases the first and checks that the second is left alone.
TEST_F(HostControl, ScenarioGamesAreMadeAndGamesErased) {
    Host host(m_ini, m_folder / "host.log");
    ASSERT_TRUE(host.Start());
    ASSERT_TRUE(PollUntil([&] { return Ctl({"games"}).exit == 0; }, 30s)) << ReadAll(m_folder / "host.log");
    WriteFile(m_folder / "waiting.xml", Scenario(true));
    WriteFile(m_folder / "full.xml", Scenario(false));

    SRun run = Ctl({"scenario", (m_folder / "waiting.xml").string()});
    ASSERT_EQ(run.exit, 0) << run.err << ReadAll(m_root / "korbast.log");
    // The test does not choose the game's name, so it is taken from the command's answer and used
    // for the paths and commands below.
    const std::string waiting = FirstMatch(run.out, "the game \"([^\"]+)\" was made and waits for its players");
    ASSERT_FALSE(waiting.empty()) << run.out;
    EXPECT_TRUE(fs::exists(m_root / waiting / (waiting + ".scn")));

    run = Ctl({"scenario", (m_folder / "full.xml").string()});
    ASSERT_EQ(run.exit, 0) << run.err << ReadAll(m_root / "korbast.log");
    // The line end right after "was made" matters: without it the pattern would also accept the
    // answer for a game that still waits for its players.
    const std::string playing = FirstMatch(run.out, "the game \"([^\"]+)\" was made\n");
    ASSERT_FALSE(playing.empty()) << run.out;
    // Both files carry the same scenario name and id, so the two games must still be given
    // different names.
    EXPECT_NE(playing, waiting);
    run = Ctl({"games"});
    EXPECT_NE(run.out.find(playing + "?size=120&turn=0&planets=24&races=2&status=normal"), std::string::npos)
        << run.out;

    run = Ctl({"erase", waiting});
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_FALSE(fs::exists(m_root / waiting));
    // The question mark closes the name in the list, so a longer name that begins the same way is
    // not mistaken for the erased game.
    EXPECT_EQ(Ctl({"games"}).out.find(waiting + "?"), std::string::npos);
    // Erasing is not repeatable: the second attempt finds no such game and is refused.
    EXPECT_EQ(Ctl({"erase", waiting}).exit, 1);
    EXPECT_TRUE(fs::exists(m_root / playing / "data" / "game.dtb"));

    // What cannot be a game makes nothing.
    WriteFile(m_folder / "broken.xml", "<scenario");
    run = Ctl({"scenario", (m_folder / "broken.xml").string()});
    EXPECT_EQ(run.exit, 1);
    EXPECT_NE(run.err.find("no game was made"), std::string::npos) << run.err;
    // This file was never written, so the message differs from that for a file that can be read
    // but holds broken XML.
    run = Ctl({"scenario", (m_folder / "none.xml").string()});
    EXPECT_EQ(run.exit, 1);
    EXPECT_NE(run.err.find("cannot be read"), std::string::npos) << run.err;
    host.Stop();
}

// One long story about one game, where the steps depend on their order: the report needs the turn
// made again and the game master's address, and the refusals are compared with the state the
// earlier edits left.
TEST_F(HostControl, TheOperatorRunsAGameThroughKorbastCtlAlone) {
    Host host(m_ini, m_folder / "host.log");
    ASSERT_TRUE(host.Start());
    ASSERT_TRUE(PollUntil([&] { return Ctl({"games"}).exit == 0; }, 30s)) << ReadAll(m_folder / "host.log");

    // Only the host's user can open the socket: the socket and its folder are the owner's alone.
    struct stat st {};
    ASSERT_EQ(::stat((m_root / ".host" / "korbast.ctl").c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // The mask drops the file type bits, leaving the permissions alone to compare.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((m_root / ".host").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The second stat call has overwritten st, so this is the owner of the folder, not of the
    // socket.
    EXPECT_EQ(st.st_uid, ::geteuid());

    // A game from a request.
    WriteFile(m_folder / "request.txt", Request());
    SRun run = Ctl({"create", (m_folder / "request.txt").string()});
    ASSERT_EQ(run.exit, 0) << run.err << ReadAll(m_root / "korbast.log");
    EXPECT_NE(run.out.find(kGame), std::string::npos) << run.out;
    run = Ctl({"games"});
    ASSERT_EQ(run.exit, 0);
    EXPECT_NE(run.out.find(std::string(kGame) + "?size=150&turn=0&"), std::string::npos) << run.out;

    // A turn, and its roll-back: the game's file is the one the turn began
    // from, byte for byte. That file differs from the one before the command
    // only in the schedule's time of the last turn, which the turn stamped
    // when it began: so the scheduler does not make the undone turn again at once.
    const std::string before = ReadAll(GameFile());
    ASSERT_FALSE(before.empty());
    // The turn rewrites the game's file, and WithStamp needs a path rather than the text held in
    // before, so a copy is set aside now.
    fs::copy_file(GameFile(), m_folder / "before.dtb");
    run = Ctl({"turn", kGame});
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_NE(run.out.find("turn 1"), std::string::npos) << run.out;
    EXPECT_NE(ReadAll(GameFile()), before);
    // Read before the roll-back command runs, so that the comparison does not depend on what that
    // command does with the file.
    const std::string begun = ReadAll(m_root / kGame / "data" / "gamedat.0");
    ASSERT_FALSE(begun.empty());
    run = Ctl({"rollback", kGame});
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_NE(run.out.find("back at turn 0"), std::string::npos) << run.out;
    // Compares with EXPECT_TRUE so that a failure prints the message and not two binary files.
    EXPECT_TRUE(ReadAll(GameFile()) == begun) << "the rolled-back game differs from the game the turn began from";
    {
        int64_t stampBefore = 0, stampAfter = 0;
        // Both files get the stamp 0 and pass through the same load and save, so the time of the
        // last turn cannot make them differ and anything else that changed still does.
        const std::string a = WithStamp(m_folder / "before.dtb", m_folder / "a", 0, stampBefore);
        const std::string b = WithStamp(GameFile(), m_folder / "b", 0, stampAfter);
        EXPECT_TRUE(a == b) << "the rolled-back game differs from the game before the turn";
        // Shows that the roll-back kept the time at which the turn began instead of bringing back
        // the older one.
        EXPECT_GT(stampAfter, stampBefore);
    }
    // Makes the undone turn again, which puts the game at turn 1, the turn the report below is
    // checked for.
    run = Ctl({"turn", kGame});
    ASSERT_EQ(run.exit, 0) << run.err;

    // The game master's address and password, set by path, and checked.
    WriteFile(m_folder / "options.txt", "Local GM address=gm@players.test\nLocal GM password=gmsecret\n");
    // With no path between the game and the file, the keys are set on the game itself; with
    // "planet" and a number, as further down, on that planet.
    run = Ctl({"set-info", kGame, (m_folder / "options.txt").string()});
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(Ctl({"gm-check", kGame, "gmsecret"}).exit, 0);

    // The game master's complete report: written, mailed to the game master, read by the client's parser.
    run = Ctl({"full-report", kGame});
    ASSERT_EQ(run.exit, 0) << run.err;
    // The first line of the answer is the report's path; the news of the mailing comes after it.
    const std::string reportPath = run.out.substr(0, run.out.find('\n'));
    EXPECT_EQ(fs::path(reportPath), m_root / kGame / "-" / "gmsinfo001.rep");
    EXPECT_NE(run.out.find("mailed to gm@players.test"), std::string::npos) << run.out;
    {
        const std::string report = ReadAll(reportPath);
        ASSERT_NE(report.find("GMs Complete Report for Vorlax ZANDO ctlgame Turn 1"), std::string::npos);
        e2esupport::CReportDatabase db(u"GMs", 1);
        QString error;
        bool complete = false;
        // Success and completeness come back separately, so a report that was read only in part
        // would pass this line and fail the next check.
        ASSERT_TRUE(ImportReport(db.DB(), report, &error, &complete)) << error.toStdString();
        EXPECT_TRUE(complete) << error.toStdString();
        const auto headers = db.All<RK_HEADER>();
        ASSERT_EQ(headers.size(), 1u);
        EXPECT_EQ(headers[0].second.turn, 1);
        // Three races and 24 planets are the defaults of Request, which made this game.
        EXPECT_EQ(db.All<RK_RACE>().size(), 3u);
        EXPECT_EQ(db.All<RK_PLANET>().size(), 24u);
    }

    // Held, and rescheduled: "games" shows both.
    run = Ctl({"hold", kGame, "12/31/2099", "10:30"});
    ASSERT_EQ(run.exit, 0) << run.err;
    // The arguments are weekday, turn times separated by commas, period, and the optional word
    // instant; a dash leaves the times or the period out. "9:00,18:30" is listed as "at 9:00
    // 18:30".
    run = Ctl({"schedule", kGame, "mon", "9:00,18:30", "-", "instant"});
    ASSERT_EQ(run.exit, 0) << run.err;
    run = Ctl({"games"});
    ASSERT_EQ(run.exit, 0);
    // The hold was set before the new schedule, so finding it here also shows that rescheduling
    // did not lift it.
    EXPECT_NE(run.out.find("on hold until 12/31/2099 10:30"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Mon: at 9:00 18:30"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("instant turn"), std::string::npos) << run.out;

    // A race made ready, and a game master's message to it, which reaches its folder and its mail.
    run = Ctl({"info", kGame, "race"});
    ASSERT_EQ(run.exit, 0);
    const std::string race = FirstMatch(run.out, "0=(\\S+)");
    ASSERT_FALSE(race.empty()) << run.out;
    EXPECT_EQ(Ctl({"ready", kGame, race}).exit, 0);
    WriteFile(m_folder / "message.txt", "The rules change on Monday.\n");
    run = Ctl({"message", kGame, race, (m_folder / "message.txt").string()});
    ASSERT_EQ(run.exit, 0) << run.err;
    // The message's exact file name is not assumed: any .prv file under the game's folder with
    // "-GM_" in its name counts, and one holding the text is enough.
    bool delivered = false;
    for (const auto& entry : fs::recursive_directory_iterator(m_root / kGame))
        if (entry.path().extension() == ".prv" && entry.path().filename().string().find("-GM_") != std::string::npos)
            delivered |= ReadAll(entry.path()).find("The rules change on Monday.") != std::string::npos;
    EXPECT_TRUE(delivered);

    // A planet's record by path, read, edited and read again.
    run = Ctl({"info", kGame, "planet"});
    ASSERT_EQ(run.exit, 0);
    // Takes the number from the first row with one: a row like "0=Corner(#3)" gives "#3". If
    // nothing matches, only "#" is left, which the next line catches.
    const std::string planet = "#" + FirstMatch(run.out, "\\(#(\\d+)\\)");
    ASSERT_NE(planet, "#") << run.out;
    run = Ctl({"info", kGame, "planet", planet});
    ASSERT_EQ(run.exit, 0);
    EXPECT_NE(run.out.find("\nsize="), std::string::npos) << run.out;
    WriteFile(m_folder / "planet.txt", "ind=77.5\nname=Renamed\n");
    run = Ctl({"set-info", kGame, "planet", planet, (m_folder / "planet.txt").string()});
    ASSERT_EQ(run.exit, 0) << run.err;
    run = Ctl({"info", kGame, "planet", planet});
    // The line ends on both sides tie the match to a whole line, so neither a longer key nor a
    // longer value can pass for it.
    EXPECT_NE(run.out.find("\nind=77.5\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\nname=Renamed\n"), std::string::npos) << run.out;

    // Bad input is refused with a message, and the game stays as it is.
    WriteFile(m_folder / "badkey.txt", "colour=blue\n");
    WriteFile(m_folder / "badnumber.txt", "ind=lots\n");
    WriteFile(m_folder / "badline.txt", "ind 5\n");
    const std::string missing = (m_folder / "missing.txt").string();
    // Each row is a command line and a piece of the message it must be refused with. To cover
    // another refusal, add a row; the loop below does the rest.
    const struct {
        std::vector<std::string> args;
        const char* says;
    } refusals[] = {
        {{"turn", "nosuch"}, "no game \"nosuch\""},
        {{"rollback", "no/such"}, "no game"},
        {{"ready", kGame, "nobody"}, "no race \"nobody\""},
        {{"message", kGame, "nobody", (m_folder / "message.txt").string()}, "no race \"nobody\""},
        {{"message", kGame, race, missing}, "cannot be read"},
        {{"info", kGame, "fleet"}, "no path"},
        {{"info", kGame, "race", "nobody"}, "no race \"nobody\""},
        {{"info", kGame, "planet", "#9999"}, "no planet"},
        {{"set-info", kGame, "planet", planet, (m_folder / "badkey.txt").string()}, "no key \"colour\""},
        {{"set-info", kGame, "planet", planet, (m_folder / "badnumber.txt").string()}, "not a number"},
        {{"set-info", kGame, "planet", planet, (m_folder / "badline.txt").string()}, "not key=value"},
        {{"set-info", kGame, "planet", planet, missing}, "cannot be read"},
        {{"set-info", kGame, "race", (m_folder / "badkey.txt").string()}, "a list cannot be set"},
        {{"hold", kGame, "13/45/2099", "10:00"}, "no date"},
        {{"hold", kGame, "01/01/2001", "10:00"}, "not in the future"},
        {{"hold", kGame, "tomorrow"}, "not month/day/year"},
        {{"schedule", kGame, "funday", "10:00", "-"}, "no weekday"},
        {{"schedule", kGame, "mon", "25:00", "-"}, "no turn times"},
        {{"schedule", kGame, "mon", "-", "every now"}, "no period"},
        {{"schedule", kGame, "mon", "-", "2h", "later"}, "not \"instant\""},
        {{"gm-check", kGame, "wrong"}, "wrong"},
        {{"create", missing}, "cannot be read"},
        {{"frobnicate", kGame}, "unknown command"},
        {{"turn"}, "wrong arguments"},
    };
    // Taken after the valid edits and before the first refusal, so whatever differs afterwards was
    // changed by a refused command.
    const std::string games = Ctl({"games"}).out;
    const std::string record = Ctl({"info", kGame, "planet", planet}).out;
    const std::string options = Ctl({"info", kGame}).out;
    const std::string file = ReadAll(GameFile());
    for (const auto& c : refusals) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        // Names the command in any failure reported inside the loop, since the checks are the same
        // for all rows.
        SCOPED_TRACE(line);
        run = Ctl(c.args);
        EXPECT_EQ(run.exit, 1);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        // A refusal speaks on the error stream alone, so a script reading the output gets nothing
        // it could take for a result.
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
    EXPECT_EQ(Ctl({"games"}).out, games);
    EXPECT_EQ(Ctl({"info", kGame, "planet", planet}).out, record);
    EXPECT_EQ(Ctl({"info", kGame}).out, options);
    // The answers above show the game as the host reports it; this compares what is on disk.
    EXPECT_TRUE(ReadAll(GameFile()) == file) << "a refused command changed the game's file";

    // Closed: saved with its edit; the next question opens it again from its file.
    run = Ctl({"close", kGame});
    ASSERT_EQ(run.exit, 0) << run.err;
    // The game is no longer open, so closing it again fails. This must come before the next
    // question, which opens it.
    EXPECT_NE(Ctl({"close", kGame}).exit, 0);
    run = Ctl({"info", kGame, "planet", planet});
    EXPECT_NE(run.out.find("\nname=Renamed\n"), std::string::npos) << run.out;

    host.Stop();
    // The socket file must be gone once the host has stopped, so this check has to follow Stop.
    EXPECT_FALSE(fs::exists(m_root / ".host" / "korbast.ctl"));
}

}  // namespace
