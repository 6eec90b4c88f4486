// Operations on game and request files outside the server's own work: the
// wrapped copy of a game file, the final reports of a finished game, and maps
// generated without making a game.
#include "server/kernel/MaskedGameFile.h"
#include "server/kernel/SecureFile.h"
#include "server/manager/tests/ManagerFixture.h"

using namespace VORLAX_KERNEL;
using namespace managertest;
namespace fs = std::filesystem;

namespace {

// Game and request files are built by hand in the temporary folder and handed by path to
// Lifecycle() or Creator(), so no test here starts from a game in the server's table. Root() is a
// separate folder, and finding it empty afterwards shows that an operation made no game there.
class Maintenance : public ManagerFixture {
protected:
    // A small game in the masked game.dat layout, with one group of race 0.
    fs::path WriteGameFile(const std::function<void(Game&)>& shape = {}) {
        // BuildGame sets the map size to 100, and each of the three races owns one planet. The
        // expected values in the tests below rest on these defaults.
        Game game;
        BuildGame(game, "old", 3, 12);
        for (Race& r : game.Races) {
            r.shipTypes.emplace_back("Scout", 1, 0, 0, 0, 0);
            r.totalPopulation = 1000;
            r.totalIndustry = 500.5;
        }
        Group g;
        g.ships = 2;
        g.owner = g.builder = 0;
        g.origin = g.destination = 1;
        // Both coordinates lie outside a map of size 100. Wrapping takes -10 to 90 and 210 to 10,
        // so the second one needs two whole widths removed, not one.
        g.x = -10;
        g.y = 210;
        game.Races[0].groups.push_back(g);
        game.Races[0].AttachToGame(&game);
        // The callback runs after the defaults are set and before the file is written, so a test
        // can override them.
        if (shape) shape(game);
        const fs::path path = m_tmp.Path() / "game.dat";
        CSecureFile file(path.string(), "wb");
        EXPECT_TRUE(MaskedGameFile::WriteGameFile(file, game, SGameScheduleRecord()));
        // The file is closed, and the result checked, before the path is returned, because callers
        // reopen it by name.
        EXPECT_TRUE(file.Close());
        return path;
    }
    // False covers both a file that does not open and one that does not read as a game. The
    // schedule is read along with the game and dropped.
    static bool ReadGameFile(const fs::path& path, Game& game) {
        CSecureFile file(path.string(), "rb");
        SGameScheduleRecord schedule;
        return file.IsOpen() && MaskedGameFile::ReadGameFile(file, game, schedule);
    }
    // Lists the top level only, which is enough to notice a new game, since a game's folder sits
    // directly under Root().
    std::vector<std::string> RootEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Root())) names.push_back(entry.path().filename().string());
        return names;
    }
    // The header goes between the name and the race count, where the #teamgame cases put their
    // team count and team lines. Race blocks count from 1, so two races are race1 and race2, while
    // BuildGame starts at race0.
    static std::string Request(const std::string& kind, const std::string& name, int races, int planets,
                               const std::string& options = "", const std::string& header = "") {
        std::string text = kind + "\n" + name + "\n" + header + std::to_string(races) + "\n100\n" +
                           std::to_string(planets) + "\n" + options + "\nignored\n";
        for (int b = 1; b <= races; ++b)
            text += std::to_string(b) + "\nrace" + std::to_string(b) + "\npw\nr" + std::to_string(b) +
                    "@example.org\nKOI8\n\nignored\n";
        return text;
    }
};

TEST_F(Maintenance, CoordinatesAreWrappedIntoTheMapInTheNewCopy) {
    // With size 100, -5 becomes 95, 105 becomes 5, 150 becomes 50 and -20 becomes 80. Exactly 100
    // becomes 0, so a valid coordinate is at least 0 and below the size.
    const fs::path path = WriteGameFile([](Game& game) {
        game.Planets[0].x = -5;
        game.Planets[0].y = 105;
        game.Races[1].origin = {150, -20};
        game.Races[2].x = 100;
    });
    ASSERT_TRUE(m_manager->Lifecycle().ConvertGameFile(path.string(), "Coordinates"));
    Game game;
    ASSERT_TRUE(ReadGameFile(path.string() + ".new", game));
    EXPECT_DOUBLE_EQ(game.Planets[0].x, 95);
    EXPECT_DOUBLE_EQ(game.Planets[0].y, 5);
    EXPECT_DOUBLE_EQ(game.Races[1].origin.x, 50);
    EXPECT_DOUBLE_EQ(game.Races[1].origin.y, 80);
    EXPECT_DOUBLE_EQ(game.Races[2].x, 0);
    EXPECT_DOUBLE_EQ(game.Races[0].groups.at(0).x, 90);
    EXPECT_DOUBLE_EQ(game.Races[0].groups.at(0).y, 10);
    EXPECT_EQ(game.Turn, 12);
}

TEST_F(Maintenance, AnyOtherModeWritesAnUnchangedCopy) {
    // The planet at -5 is something a coordinate conversion would change, so equal bytes show that
    // the mode "names" left it alone.
    const fs::path path = WriteGameFile([](Game& game) { game.Planets[0].x = -5; });
    ASSERT_TRUE(m_manager->Lifecycle().ConvertGameFile(path.string(), "names"));
    EXPECT_EQ(ReadFile(path.string() + ".new"), ReadFile(path));
}

TEST_F(Maintenance, AGameFileThatCannotBeReadLeavesNoCopy) {
    const fs::path good = WriteGameFile();
    const std::string bytes = ReadFile(good);
    // One file is no game at all. The other is a valid game cut to half its length, so it starts
    // correctly and fails only further in.
    const struct {
        const char* name;
        std::string content;
    } cases[] = {{"garbage.dat", "not a game"}, {"short.dat", bytes.substr(0, bytes.size() / 2)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = m_tmp.Path() / c.name;
        WriteFile(path, c.content);
        EXPECT_FALSE(m_manager->Lifecycle().ConvertGameFile(path.string(), "coordinates"));
        EXPECT_FALSE(fs::exists(path.string() + ".new"));
        // A failed conversion must clean up the partial file as well as withhold the finished one.
        EXPECT_FALSE(fs::exists(path.string() + ".new.part"));
    }
    EXPECT_FALSE(m_manager->Lifecycle().ConvertGameFile((m_tmp.Path() / "missing.dat").string(), "coordinates"));
    EXPECT_FALSE(fs::exists(m_tmp.Path() / "missing.dat.new"));
}

TEST_F(Maintenance, AFinishedGameExportsTheReportsOfItsRemainingRaces) {
    // Race 1 is out while the game is completed, so it gets neither a report nor a row in
    // races.txt.
    const fs::path path = WriteGameFile([](Game& game) {
        game.Completed = true;
        game.Races[1].isOut = true;
    });
    const fs::path out = m_tmp.Path() / "export";
    fs::create_directories(out);
    EXPECT_EQ(m_manager->Lifecycle().ExportFinalReports(path.string(), out.string()), "");
    EXPECT_TRUE(fs::exists(out / "race0.rep"));
    EXPECT_FALSE(fs::exists(out / "race1.rep"));
    EXPECT_TRUE(fs::exists(out / "race2.rep"));
    EXPECT_NE(ReadFile(out / "race0.rep").find("race0"), std::string::npos);
    // One tab-separated row for each remaining race, in race order. The 500.5 that WriteGameFile
    // stored as totalIndustry appears in no column.
    EXPECT_EQ(ReadFile(out / "races.txt"), "race0\t1000\t1000\t1\nrace2\t1000\t1000\t1\n");
}

TEST_F(Maintenance, ExportRefusalsSayWhatWentWrong) {
    const fs::path running = WriteGameFile();
    const fs::path out = m_tmp.Path() / "export";
    fs::create_directories(out);
    // An empty string means success, as in the test above, so a refusal is recognised by its text.
    EXPECT_EQ(m_manager->Lifecycle().ExportFinalReports(running.string(), out.string()),
              "Game \"old\" is not finished yet.");
    EXPECT_EQ(ReadFile(out / "races.txt"), "");
    EXPECT_FALSE(fs::exists(out / "race0.rep"));

    const std::string missing = (m_tmp.Path() / "missing.dat").string();
    EXPECT_EQ(m_manager->Lifecycle().ExportFinalReports(missing, out.string()), "Can't open file \"" + missing + "\"");
    // The game is still unfinished here, yet the answer concerns races.txt. The list is therefore
    // opened before the finished check, which also fits the empty races.txt after the first
    // refusal.
    const std::string noFolder = (m_tmp.Path() / "nowhere").string();
    EXPECT_EQ(m_manager->Lifecycle().ExportFinalReports(running.string(), noFolder),
              "Can't open file \"" + noFolder + "/races.txt\"");
}

TEST_F(Maintenance, ARequestPreviewMakesTheMapAndNothingElse) {
    const fs::path request = m_tmp.Path() / "request.txt";
    WriteFile(request, Request("#newgame", "Preview", 3, 30));
    // The log is compared with its earlier content instead of with an empty string, so lines
    // written when the manager started do not matter.
    const std::string logBefore = Log();
    std::vector<Planet> planets;
    ASSERT_TRUE(m_manager->Creator().PreviewRequestMap(request.string(), planets));
    EXPECT_EQ(planets.size(), 30u);
    std::set<int32_t> owners;
    // Planets without an owner carry a negative number and are skipped. The 30 planets must leave
    // exactly the owners 0, 1 and 2, so each requested race has a home on the map.
    for (const Planet& p : planets)
        if (p.owner >= 0) owners.insert(p.owner);
    EXPECT_EQ(owners, (std::set<int32_t>{0, 1, 2}));
    EXPECT_TRUE(RootEntries().empty());
    EXPECT_TRUE(Mails().empty());
    EXPECT_EQ(Log(), logBefore);
    // The request can still be made into its game.
    EXPECT_NE(m_manager->Creator().CreateGameFromFiles(request.string(), ""), 0);
}

TEST_F(Maintenance, PreviewsOfRequestsThatCannotBeBuiltAreRefused) {
    // Each text breaks one rule: a kind with no map to preview, a kind that only begins like a
    // known one, a single race, one planet above kMaxPlanets, a team member missing from the race
    // blocks, and a team count that is a word.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"anonymizer", "#anonymizer\nanon\ngm@example.org\ngmpw\n2\nignored\n"},
        {"unknown kind", "#newgamex\nx\n"},
        {"bad race number", Request("#newgame", "x", 1, 30)},
        {"too many planets", Request("#newgame", "x", 2, kMaxPlanets + 1)},
        {"team of an unknown race", Request("#teamgame", "x", 2, 30, "t", "1\nblue race1 nobody\n")},
        {"count that is no number", Request("#teamgame", "x", 2, 30, "t", "many\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same path is reused on each pass, which works because WriteFile truncates what was
        // there.
        const fs::path request = m_tmp.Path() / "request.txt";
        WriteFile(request, c.text);
        std::vector<Planet> planets;
        EXPECT_FALSE(m_manager->Creator().PreviewRequestMap(request.string(), planets));
        // A refusal must leave the caller's list empty, with no half-made map in it.
        EXPECT_TRUE(planets.empty());
    }
    std::vector<Planet> planets;
    EXPECT_FALSE(m_manager->Creator().PreviewRequestMap((m_tmp.Path() / "missing.txt").string(), planets));
    EXPECT_TRUE(RootEntries().empty());
}

TEST_F(Maintenance, AScenarioMapIsGeneratedForItsRacesAndTeams) {
    SScenarioMapDescription d;
    d.name = "mapped";
    d.options = "t";
    d.size = 150;
    d.planets = 40;
    d.races = 4;
    // Race ids run from 0 and are what the team lists below refer to.
    for (int i = 0; i < 4; ++i) {
        SCENARIO::ScenarioRecords::Race r;
        r.id = i;
        r.name = "r" + std::to_string(i);
        r.drive = 2;
        d.raceRecords.push_back(r);
    }
    d.teams = {{u"North", {0, 1}}, {u"South", {2, 3}}};
    Game game;
    game.Manager = m_manager.get();
    ASSERT_TRUE(m_manager->Creator().GenerateScenarioMap(game, d));
    EXPECT_EQ(game.Name, "mapped");
    EXPECT_EQ(game.Turn, 0);
    EXPECT_EQ(game.GetPlanetCount(), 40);
    ASSERT_EQ(game.GetRaceCount(), 4);
    EXPECT_DOUBLE_EQ(game.GetRace(3).drive, 2);
    // Teams are numbered in list order, so race 2, a member of "South", has team 1.
    EXPECT_EQ(game.GetRace(2).team, 1);
    // Relations follow the teams: race 0 has 1 towards its teammate race 1 and 0 towards race 2 of
    // the other team.
    EXPECT_EQ(game.GetRace(0).relations[1], 1);
    EXPECT_EQ(game.GetRace(0).relations[2], 0);
    // Even with teams, no race may start without a planet.
    for (const Race& r : game.Races) EXPECT_FALSE(r.ownedPlanets.empty()) << r.name;
    EXPECT_TRUE(RootEntries().empty());

    // Each variant is a fresh copy of the accepted description with one thing changed. Here race 1
    // stands in both teams.
    SScenarioMapDescription twice = d;
    twice.teams = {{u"North", {0, 1}}, {u"South", {1, 2, 3}}};
    EXPECT_FALSE(m_manager->Creator().GenerateScenarioMap(game, twice));
    SScenarioMapDescription short_ = d;
    // Five races are announced but only four records are present.
    short_.races = 5;
    EXPECT_FALSE(m_manager->Creator().GenerateScenarioMap(game, short_));
    SScenarioMapDescription crowded = d;
    // Three planets cannot give four races one each.
    crowded.planets = 3;
    EXPECT_FALSE(m_manager->Creator().GenerateScenarioMap(game, crowded));
}

}  // namespace
