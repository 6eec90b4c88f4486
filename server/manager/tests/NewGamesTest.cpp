/*
 * Checks how the manager turns a description of a game into a game on disk, and what it refuses. A
 * game comes either from an in-memory description or from a request text with an optional map,
 * both going through the manager's Creator, and the tests then look at the Game object, the log,
 * the mail queue and the folders. A game with enough players starts at once with reports and
 * mails; one that is short stays suspended until logins fill it. The fixture's manager, log, queue
 * and fixed clock are shared state, so expected log lines carry exact times.
 */
#include "server/kernel/SecureFile.h"
#include "server/manager/tests/ManagerFixture.h"

using namespace VORLAX_KERNEL;
using namespace managertest;
namespace fs = std::filesystem;

namespace {

class NewGames : public ManagerFixture {
protected:
    // Sets races equal to the number of players, so the game is complete as it stands; a test that
    // wants a waiting game raises races afterwards. Player numbers start at 1 while names and
    // passwords start at 0: the first entry is number 1, "p0", "pw0".
    SGameDescription Description(int players, int planets = 30, const std::string& options = "") {
        SGameDescription d;
        d.options = options;
        d.size = 200;
        d.planets = planets;
        d.races = players;
        for (int i = 0; i < players; ++i) {
            SPlayerEntry e(i + 1, "p" + std::to_string(i), "pw" + std::to_string(i));
            e.address = "p" + std::to_string(i) + "@example.org";
            e.codepage = "KOI8";
            d.players.push_back(e);
        }
        return d;
    }
    // Builds a game object from a request text (MKG) and an optional MAP text.
    bool Build(Game& game, const std::string& name, const std::string& mkg, const std::string& map = "",
               const std::vector<std::vector<std::string>>& teams = {}) {
        // The name has to be set before creation, because the log lines the tests compare begin
        // with it, as in "wrong: [...] Invalid MKG-file."
        game.Name = name;
        game.Manager = m_manager.get();
        WriteFile(m_tmp.Path() / "request.txt", mkg);
        CSecureFile request;
        // EXPECT is used since ASSERT macros return without a value and can't stand in a function
        // returning bool.
        EXPECT_TRUE(request.OpenNarrow((m_tmp.Path() / "request.txt").string(), "r"));
        // Stays null when no map text is given, which is how the creator learns that there is no
        // map. The file belongs to this helper and is closed after the call whether or not
        // creation succeeded.
        std::FILE* mapFile = nullptr;
        if (!map.empty()) {
            WriteFile(m_tmp.Path() / "map.txt", map);
            mapFile = std::fopen((m_tmp.Path() / "map.txt").string().c_str(), "r");
        }
        GameSchedule schedule;
        const bool built = m_manager->Creator().CreateGameFromDescription(game, request, mapFile, teams, schedule);
        if (mapFile) std::fclose(mapFile);
        return built;
    }
    // The header is five lines: races, size, planets, options and one that is skipped. A block per
    // player follows, opened by an empty line and its number. Passing secondNumber = 3 with three
    // blocks numbers them 1, 3, 3, which breaks the sequence without changing the rest of the
    // text.
    static std::string Mkg(int races, double size, int planets, const std::string& options, int blocks,
                           int secondNumber = 2) {
        std::string text = std::to_string(races) + " races\n" + std::to_string(size) + "\n" + std::to_string(planets) +
                           "\n" + options + "\nignored\n";
        for (int b = 1; b <= blocks; ++b)
            text += "\n" + std::to_string(b == 2 ? secondNumber : b) + "\nName" + std::to_string(b) + " x\nPass" +
                    std::to_string(b) + "\nn" + std::to_string(b) + "@example.org  \nKOI8\nZIP\nignored\n";
        return text;
    }
};

TEST_F(NewGames, StatisticsTurnsAreReadFromTheSetting) {
    // Ranges include both ends, so "10-12" adds 10, 11 and 12; commas, semicolons and blanks all
    // separate entries.
    EXPECT_EQ(ParseStatisticsTurns("5, 10-12; 20"), (std::set<int32_t>{5, 10, 11, 12, 20}));
    EXPECT_EQ(ParseStatisticsTurns("3,7-9;12"), (std::set<int32_t>{3, 7, 8, 9, 12}));
    // A range that runs backwards and a word that is no number add nothing, and neither stops the
    // parsing with an error.
    EXPECT_EQ(ParseStatisticsTurns("9-7 x"), (std::set<int32_t>{}));
    EXPECT_EQ(ParseStatisticsTurns("1\t4"), (std::set<int32_t>{1, 4}));
    // The range is cut at kMaxStatisticsTurn, and turn 0 counts too, hence the + 1. Without the
    // cut this setting would fill the set with two billion numbers.
    EXPECT_EQ(ParseStatisticsTurns("0-2000000000").size(), static_cast<size_t>(kMaxStatisticsTurn + 1));
}

TEST_F(NewGames, AGameCreatedDirectlyStartsWithLettersReportsAndANotice) {
    // The old manager is destroyed first; assigning over it would build the new one while the old
    // one still worked in the same root folder.
    m_manager.reset();
    SManagerInit init;
    init.RootFolder = Root().string();
    init.LogStream = &m_log;
    init.MailQueue = &m_queue;
    init.HostSettings = &m_settings;
    init.Statistics = "0, 5";
    m_manager = std::make_unique<GamesManager>(init);
    SGameDescription d = Description(4, 30);
    // An automated race is added to the four players and needs no name or address: the game ends
    // up with 5 races, the last one at index 4 with a name starting with "AI".
    d.automated.push_back(SPlayerEntry(0, "", ""));
    const int32_t id = m_manager->Creator().CreateGameDirectly("Fresh", d);
    ASSERT_NE(id, 0) << Log();
    // Names are folded to lower case, so "FRESH" collides with the existing "fresh". An id of 0
    // means that no game was created.
    EXPECT_EQ(m_manager->Creator().CreateGameDirectly("FRESH", d), 0);
    WithGame(id, [&](Game& g) {
        EXPECT_EQ(g.Name, "fresh");
        EXPECT_EQ(g.GetRaceCount(), 5);
        EXPECT_EQ(g.GetPlanetCount(), 30);
        EXPECT_EQ(g.StatisticsTurns, (std::set<int32_t>{0, 5}));
        EXPECT_FALSE(g.IsWaitingForPlayers());
        // The stored password is the race name, an underscore and the password from the
        // description, such as "p0_pw0". Searching backwards from position 0 makes this a prefix
        // test, so the digit after "pw" is left open.
        EXPECT_EQ(g.Races[0].password.rfind(g.Races[0].name + "_pw", 0), 0u);
        EXPECT_TRUE(g.Races[4].isBot);
        EXPECT_EQ(g.Races[4].name.rfind("AI", 0), 0u);
        for (const Race& r : g.Races) {
            EXPECT_EQ(r.ownedPlanets.size(), 1u);
            EXPECT_EQ(r.relations[r.number], 1);
        }
    });
    EXPECT_TRUE(Logged("fresh: [Tue Mar  5 10:00:00 2024] Race number: 5\n"));
    for (int r = 0; r < 5; ++r) EXPECT_TRUE(fs::exists(RaceFolder("fresh", r))) << r;
    EXPECT_TRUE(fs::exists(RaceFolder("fresh", 0) / "p0.inv"));
    // The automated race has no address: its report is written but not mailed.
    EXPECT_EQ(MailsAbout("Turn 0 report for").size(), 4u);
    const std::string ai = WithGame(id, [](Game& g) { return g.Races[4].name; });
    // The report's file name is the first five characters of the race name followed by the turn in
    // three digits, here 000.
    EXPECT_TRUE(fs::exists(RaceFolder("fresh", 4) / (ai.substr(0, 5) + "000.rep")));
    EXPECT_EQ(MailsAbout("Games start notification.").size(), 1u);
    EXPECT_TRUE(fs::exists(GameFolder("fresh") / "statistics" / "fresh000.rep"));
    const GameSchedule schedule = Schedule(id);
    EXPECT_TRUE(schedule.IsOnHold());
    // A new game is held for a week: created on 03/05/2024, it waits until the last minute of
    // 03/12/2024.
    EXPECT_EQ(schedule.GetHoldUntilText(), "03/12/2024 23:59");
    // It is on disk, and opens again after a restart.
    Start();
    EXPECT_NE(m_manager->Table().OpenGame("fresh"), 0);
}

TEST_F(NewGames, DescriptionsOutsideTheServersBoundsAreRefused) {
    // The log line below shows the rejected number 10001, so the limit itself, 10000, is the
    // largest count allowed.
    SGameDescription tooMany = Description(4, kMaxPlanets + 1);
    EXPECT_EQ(m_manager->Creator().CreateGameDirectly("big", tooMany), 0);
    EXPECT_TRUE(Logged("Invalid planets number 10001.\n"));
    // Three planets can't give four races a home each.
    SGameDescription tooFew = Description(4, 3);
    EXPECT_EQ(m_manager->Creator().CreateGameDirectly("few", tooFew), 0);
    SGameDescription tiny = Description(2, 10);
    tiny.size = 5;
    EXPECT_EQ(m_manager->Creator().CreateGameDirectly("tiny", tiny), 0);
    // Joined to the root folder this name would point at a sibling of it, so the test also looks
    // there to see that nothing was made.
    EXPECT_EQ(m_manager->Creator().CreateGameDirectly("../escape", Description(2, 10)), 0);
    EXPECT_FALSE(fs::exists(Root().parent_path() / "escape"));
}

TEST_F(NewGames, MkgRequestsAreReadBlockByBlock) {
    Game game;
    EXPECT_TRUE(Build(game, "mkg", Mkg(3, 150, 20, "b", 3))) << Log();
    EXPECT_EQ(game.GetRaceCount(), 3);
    EXPECT_EQ(game.Options, "b");
    // Collected in a set because the order of the races is not part of what is checked. The
    // request says "Name1 x", and the race becomes "name1": the first word in lower case.
    std::set<std::string> names;
    for (const Race& r : game.Races) {
        names.insert(r.name);
        EXPECT_EQ(r.codepage, "KOI8");
        EXPECT_EQ(r.pack, "ZIP");
    }
    EXPECT_EQ(names, (std::set<std::string>{"name1", "name2", "name3"}));

    Game wrong;
    EXPECT_FALSE(Build(wrong, "wrong", Mkg(3, 150, 20, "", 3, 3)));
    EXPECT_TRUE(Logged("wrong: [Tue Mar  5 10:00:00 2024] Invalid MKG-file.\n"));
    Game shortOne;
    // The header announces three races but two blocks follow.
    EXPECT_FALSE(Build(shortOne, "short", Mkg(3, 150, 20, "", 2)));
    // Bad headers in turn: a single race, a size of 5, fewer planets than races, 2000 races
    // without blocks, and text that is no number. Every attempt gets a fresh Game, so nothing is
    // left over from the one before.
    for (const std::string& bad : {Mkg(1, 150, 20, "", 1), Mkg(3, 5, 20, "", 3), Mkg(3, 150, 2, "", 3),
                                   Mkg(2000, 150, 3000, "", 0), std::string("x\n")}) {
        Game g;
        EXPECT_FALSE(Build(g, "bad", bad)) << bad;
    }
}

TEST_F(NewGames, AGameShortOfPlayersWaitsForThem) {
    Game game;
    SGameDescription d = Description(3, 20);
    // One race more than there are players, which makes the creator suspend the game instead of
    // starting it.
    d.races = 4;
    game.Name = "waiting";
    game.Manager = m_manager.get();
    GameSchedule schedule;
    EXPECT_TRUE(m_manager->Creator().BuildGame(game, d, nullptr, schedule));
    EXPECT_TRUE(game.IsWaitingForPlayers());
    EXPECT_EQ(game.JoinedPlayers.size(), 3u);
    EXPECT_EQ(game.RequiredPlayers, 4);
    // Until the game starts the players are kept in JoinedPlayers; races and their folders come
    // later, though the game's data folder exists already.
    EXPECT_TRUE(game.Races.empty());
    EXPECT_TRUE(Logged("*** Suspended game. ***\n"));
    EXPECT_FALSE(fs::exists(RaceFolder("waiting", 0)));
    EXPECT_TRUE(fs::exists(GameFolder("waiting") / "data"));
}

TEST_F(NewGames, MapFilesPlaceThePlanetsAsWritten) {
    // The last field is the owner's index counted from 0, with -1 for nobody. The empty line is
    // passed over without using up a planet number, so Home2 is planet 1. Production words may be
    // in either case, as "res" shows.
    const std::string map =
        "10 10 5 1000 Home1 1000 1000 1000 CAP Capital 1 0\n"
        "\n"
        "50 50 5 1000 Home2 1000 1000 1000 res Drive 1 1\n"
        "80 20 2.5 300 Rock 0 0 0 MAT x 0 -1\n"
        "90 90 2.5 300 Far 0 0 0 SHIP Cruiser 0 2\n";
    Game game;
    EXPECT_TRUE(Build(game, "mapped", Mkg(2, 150, 5, "", 2), map)) << Log();
    ASSERT_EQ(game.GetPlanetCount(), 5);
    EXPECT_EQ(game.Planets[0].name, "Home1");
    EXPECT_EQ(game.Planets[1].productionKind, ProduceResearch);
    EXPECT_EQ(game.Planets[2].owner, -1);
    EXPECT_EQ(game.Planets[3].owner, -1);  // owner 2 is no race of a two-race game
    EXPECT_EQ(game.Planets[4].name, "");   // no line for it: a default planet
    EXPECT_EQ(game.Races[0].ownedPlanets, std::set<int32_t>{0});
    EXPECT_DOUBLE_EQ(game.Races[1].x, 50);
    // With a MAP file the players keep the request's order.
    EXPECT_EQ(game.Races[0].name, "name1");

    Game broken;
    // The line has 11 fields instead of 12, as the owner is left out. The failed game must leave
    // no folder behind.
    EXPECT_FALSE(Build(broken, "broken", Mkg(2, 150, 5, "", 2), "1 1 1 1 A 1 1 1 CAP Capital 1\n"));
    EXPECT_TRUE(Logged("broken: [Tue Mar  5 10:00:00 2024] Invalid line 1 in the MAP-file.\n"));
    EXPECT_FALSE(fs::exists(GameFolder("broken")));
    Game shortMap;
    // One valid line is too little for two races, although four lines for five planets were enough
    // above.
    EXPECT_FALSE(Build(shortMap, "shortmap", Mkg(2, 150, 5, "", 2), "1 1 1 1 A 1 1 1 CAP Capital 1 0\n"));
    EXPECT_TRUE(Logged("shortmap: [Tue Mar  5 10:00:00 2024] The MAP-file is too short.\n"));
}

TEST_F(NewGames, TeamsNameTheirRacesAndStartAtPeace) {
    Game game;
    EXPECT_TRUE(
        Build(game, "teams", Mkg(4, 300, 40, "t", 4), "", {{"red", "name1", "name3"}, {"blue", "name2", "name4"}}))
        << Log();
    ASSERT_EQ(game.GetTeamCount(), 2);
    // Races are looked up by name, since without a map their order need not follow the request.
    // The first word of a team list is the team's name and the rest are its races.
    const Race& one = game.Races[game.FindRaceId("name1")];
    const Race& three = game.Races[game.FindRaceId("name3")];
    EXPECT_EQ(one.team, 0);
    // A relation of 1 is peace, set between team mates; 0 towards name2 shows that the other team
    // gets none.
    EXPECT_EQ(one.relations[three.number], 1);
    EXPECT_EQ(one.relations[game.FindRaceId("name2")], 0);
    Game unknown;
    EXPECT_FALSE(Build(unknown, "unknown", Mkg(2, 300, 20, "t", 2), "", {{"red", "name1", "ghost"}}));
    EXPECT_TRUE(Logged("Can't find race ghost.\n"));
}

}  // namespace

namespace {

TEST_F(NewGames, AWaitingGameFillsWithLoginsAndStartsWhenComplete) {
    SGameDescription d = Description(2, 30);
    d.races = 3;
    const int32_t id = m_manager->Creator().CreateGameDirectly("gather", d);
    ASSERT_NE(id, 0) << Log();
    EXPECT_TRUE(m_manager->Queries().IsWaitingForPlayers(id));
    EXPECT_EQ(m_manager->Queries().GetGameStatus(id, nullptr, nullptr),
              "gather?size=200&planets=30&races=2/3&status=suspended&options=");
    // One of the three places is still free, so the start is refused.
    EXPECT_FALSE(m_manager->Creator().StartWaitingGame(id));
    // A registered player logs in again with "name_password".
    EXPECT_TRUE(m_manager->Creator().AuthenticateUser(id, "p0", "p0_pw0"));
    EXPECT_FALSE(m_manager->Creator().AuthenticateUser(id, "p0", "pw0"));
    EXPECT_FALSE(m_manager->Creator().AuthenticateUser(id, "", "x"));
    // An unknown name takes the free place and gives a plain password; from then on the same
    // player must send "newcomer_secret".
    EXPECT_TRUE(m_manager->Creator().AuthenticateUser(id, "newcomer", "secret"));
    EXPECT_TRUE(m_manager->Creator().AuthenticateUser(id, "newcomer", "newcomer_secret"));
    EXPECT_TRUE(m_manager->Creator().StartWaitingGame(id)) << Log();
    EXPECT_FALSE(m_manager->Queries().IsWaitingForPlayers(id));
    EXPECT_EQ(MailsAbout("Welcome to new gather game!!!").size(), 2u);  // the newcomer has no address yet
    EXPECT_EQ(WithGame(id, [](Game& g) { return g.GetRaceCount(); }), 3);
    EXPECT_TRUE(fs::exists(RaceFolder("gather", 2)));
    const int32_t newcomer = WithGame(id, [](Game& g) { return g.FindRaceId("newcomer"); });
    EXPECT_GE(newcomer, 0);
    EXPECT_TRUE(m_manager->Creator().AuthenticateUser(id, "newcomer", "newcomer_secret"));
    // Once the game runs, the plain password is no longer taken as a request to join, and a second
    // start fails because nothing is waiting.
    EXPECT_FALSE(m_manager->Creator().AuthenticateUser(id, "newcomer", "secret"));
    EXPECT_FALSE(m_manager->Creator().StartWaitingGame(id));
}

}  // namespace
