// Games made from scenarios: the conversion into the kernel's objects, the
// start at turn 0 and a first turn on the real engine, games that gather
// their players, and the scenarios the server refuses.
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include "server/kernel/CriticalSectionGuard.h"
#include "server/manager/ScenarioConverter.h"
#include "server/manager/tests/ManagerFixture.h"
#include "server/scenario/Scenario.h"
#include "server/scenario/ScenarioException.h"
#include "server/scenario/StructuredStorage.h"
#include "server/scenario/XMLWrapper.h"

using namespace VORLAX_KERNEL;
using namespace managertest;
namespace fs = std::filesystem;

namespace {

// The scenario is returned by value and read anew on each call, so a test can change its copy
// without touching another's.
SCENARIO::CScenario LoadScenario(const std::string& file) {
    SCENARIO::CScenario scenario;
    SCENARIO::CXMLWrapper storage(fs::path(ZELK_TEST_DATA) / "scenarios" / file, u"scenario");
    scenario.Load(storage);
    return scenario;
}

// Writes of non-empty files fail with EFBIG while it lives; folders can still be made.
class NoFileWrites {
public:
    // Past the file size limit the system sends SIGXFSZ, which would end the process by default.
    // With the signal ignored, the write itself fails and the code under test sees an ordinary
    // error.
    NoFileWrites() {
        ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        // The old hard limit is kept and just the soft one goes to 0, because a process without
        // privileges may not raise a hard limit again and the destructor could not undo it.
        rlimit none = m_old;
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &none);
    }
    // The limit counts for the whole process, so an object of this class should live just around
    // the call under test.
    ~NoFileWrites() { ::setrlimit(RLIMIT_FSIZE, &m_old); }

private:
    rlimit m_old{};
};

class ScenarioGames : public ManagerFixture {
protected:
    // The manager driven by the turn subsystem's own engine.
    void StartWithRealEngine() {
        // The old manager goes first. Assigning the new one directly would build it while the old
        // one still worked on the same root folder, log and queue.
        m_manager.reset();
        SManagerInit init;
        init.RootFolder = Root().string();
        init.LogStream = &m_log;
        init.MailQueue = &m_queue;
        init.HostSettings = &m_settings;
        // Turn 0 is listed, so a game gets a statistics file as soon as it is created.
        init.Statistics = "0, 2";
        m_manager = std::make_unique<GamesManager>(init);
    }
    std::vector<std::string> GameFolders() const {
        std::vector<std::string> names;
        // Plain files in the root are passed over; a game counts by its folder.
        for (const auto& entry : fs::directory_iterator(Root()))
            if (entry.is_directory()) names.push_back(entry.path().filename().string());
        return names;
    }
};

TEST_F(ScenarioGames, RacesPlanetsDesignsAndEventsComeOverFromTheScenario) {
    StartWithRealEngine();
    const int32_t id = m_manager->Creator().RunScenario(LoadScenario("own_map.xml"));
    ASSERT_NE(id, 0) << Log();
    const std::string name = m_manager->Queries().GetGameName(id);
    // The name is the scenario's id and a number joined by an underscore, so only the beginning is
    // fixed.
    EXPECT_EQ(name.rfind("frontier_", 0), 0u);
    // A failed assertion inside the lambda ends the lambda alone; the checks of files and mails
    // after it still run.
    WithGame(id, [&](Game& game) {
        EXPECT_EQ(game.GameType, 3);
        EXPECT_FALSE(game.IsWaitingForPlayers());
        EXPECT_EQ(game.Options, "f");
        EXPECT_DOUBLE_EQ(game.Size, 100);
        EXPECT_EQ(game.GMPassword, "gmsecret");
        EXPECT_TRUE(game.ListNotFinished);
        // Races stand at their scenario ids, whatever order the file lists them in.
        ASSERT_EQ(game.GetRaceCount(), 3);
        const Race& red = game.GetRace(0);
        const Race& blue = game.GetRace(1);
        const Race& green = game.GetRace(2);
        EXPECT_EQ(red.name, "Red");
        EXPECT_EQ(red.password, "Red_pw0");
        EXPECT_EQ(blue.name, "Blue");
        EXPECT_EQ(blue.number, 1);
        EXPECT_TRUE(green.isBot);
        // An automated race's password is never the one written in a scenario file.
        EXPECT_NE(green.password, "Green_pw2");
        // Only the beginning is known, since the rest is made when the game is created.
        EXPECT_EQ(green.password.rfind("Green_PASS", 0), 0u);
        EXPECT_DOUBLE_EQ(red.drive, 1.5);
        EXPECT_DOUBLE_EQ(red.weapons, 1.2);
        EXPECT_EQ(red.roleMode, "judge");
        EXPECT_EQ(red.flameLimit, 2);  // "f": broadcasts are limited
        // Designs: ship types first, then hero types; sciences.
        ASSERT_EQ(red.shipTypes.size(), 3u);
        EXPECT_EQ(red.shipTypes[0].name, "Hauler");
        EXPECT_EQ(red.shipTypes[1].name, "Scout");
        EXPECT_EQ(red.shipTypes[2].name, "Titan");
        EXPECT_TRUE(red.shipTypes[2].IsPredefined());
        ASSERT_EQ(red.sciences.size(), 1u);
        EXPECT_EQ(red.sciences[0].name, "Speed");
        // Groups, then heroes, placed on the planets their locations number.
        ASSERT_EQ(red.groups.size(), 3u);
        EXPECT_EQ(red.groups[0].ships, 2);
        EXPECT_EQ(red.groups[0].destination, 0);
        // Type 1 is the Scout, and the next group with type 0 is a Hauler. The hero below uses
        // type 2, so heroes and ships share one list of designs.
        EXPECT_EQ(red.groups[0].shipType, 1);
        EXPECT_EQ(red.groups[1].destination, 3);
        EXPECT_EQ(red.groups[1].shipType, 0);
        EXPECT_EQ(red.groups[1].cargoType, 2);
        EXPECT_TRUE(red.groups[2].isHero);
        EXPECT_EQ(red.groups[2].shipType, 2);
        EXPECT_DOUBLE_EQ(red.shipTypes[2].friendsModifier.multiplier.drive, 1.5);
        EXPECT_EQ(red.groups[2].initialShips, 1);
        // at() throws when the race has no groups, which fails the test instead of reading past
        // the end.
        EXPECT_EQ(blue.groups.at(0).destination, 1);
        EXPECT_EQ(blue.groups.at(0).ships, 3);
        // The scenario's own planets, owned as it says.
        ASSERT_EQ(game.GetPlanetCount(), 6);
        EXPECT_EQ(game.GetPlanet(1).name, "HomeBlue");
        EXPECT_DOUBLE_EQ(game.GetPlanet(1).materials, 5);
        EXPECT_EQ(game.GetPlanet(1).productionKind, ProduceMaterials);
        EXPECT_EQ(red.ownedPlanets, std::set<int32_t>{0});
        EXPECT_EQ(blue.ownedPlanets, std::set<int32_t>{1});
        EXPECT_DOUBLE_EQ(red.totalPopulation, 1000);
        // Team mates are at peace in both vectors, the others are not.
        ASSERT_EQ(game.GetTeamCount(), 1);
        EXPECT_EQ(game.Teams[0].name, "Allies");
        EXPECT_EQ(game.Teams[0].members, (std::vector<int32_t>{0, 2}));
        EXPECT_EQ(red.team, 0);
        EXPECT_EQ(blue.team, -1);
        // Races 0 and 2 form the team, so the peace is checked in both directions. Blue has no
        // team and is at peace with itself alone among the entries checked here.
        EXPECT_EQ(red.relations[2], 1);
        EXPECT_EQ(red.previousRelations[2], 1);
        EXPECT_EQ(green.relations[0], 1);
        EXPECT_EQ(red.relations[1], 0);
        EXPECT_EQ(blue.relations[1], 1);
        // Events, bound to the planets of this game.
        ASSERT_EQ(game.Conditions.size(), 2u);
        // Planet fields of events are positions in this game's list, 0 to 5 on this map of six
        // planets.
        EXPECT_EQ(game.Conditions[0].Ranges, (std::vector<std::pair<int32_t, int32_t>>{{1, 3}}));
        EXPECT_DOUBLE_EQ(game.Conditions[0].Value, 2.5);
        EXPECT_EQ(game.Conditions[1].Planet, 3);
        ASSERT_EQ(game.Counters.size(), 1u);
        EXPECT_EQ(game.Counters[0].Planet, 4);
        EXPECT_EQ(game.Counters[0].OddTurns, 1);
        ASSERT_EQ(game.PreActions.size(), 1u);
        EXPECT_EQ(game.PreActions[0].Kind, 4);
        EXPECT_EQ(game.PreActions[0].Operation, 9);
        // The sets hold planets too, so they have to be bound to this map just like the single
        // Target.
        EXPECT_EQ(game.PreActions[0].Set1, std::set<int32_t>{3});
        EXPECT_EQ(game.PreActions[0].Set2, (std::set<int32_t>{4, 5}));
        EXPECT_EQ(game.PreActions[0].Target, 5);
        EXPECT_DOUBLE_EQ(game.PreActions[0].Factor, 0.5);
        ASSERT_EQ(game.Actions.size(), 2u);
        // Actions are looked up by kind, so the test does not depend on the order in which the
        // conversion lists them.
        const auto karma =
            std::find_if(game.Actions.begin(), game.Actions.end(), [](const ScenarioAction& a) { return a.Kind == 3; });
        ASSERT_NE(karma, game.Actions.end());
        EXPECT_EQ(karma->Text, "judge");
        const auto finish =
            std::find_if(game.Actions.begin(), game.Actions.end(), [](const ScenarioAction& a) { return a.Kind == 1; });
        ASSERT_NE(finish, game.Actions.end());
        // This is the vote limit in percent that the finish action carries; the two shares below
        // go to 1.0 because of it.
        EXPECT_DOUBLE_EQ(finish->Amount, 60);
        // A vote-limit finish takes the game out of the ordinary elections.
        EXPECT_DOUBLE_EQ(game.ElectionShare1, 1.0);
        EXPECT_DOUBLE_EQ(game.ElectionShare2, 1.0);
        EXPECT_FALSE(game.FinishByScenario);
        ASSERT_EQ(game.ScenarioMessages.size(), 3u);
        const auto hypercast = std::find_if(game.ScenarioMessages.begin(), game.ScenarioMessages.end(),
                                            [](const ScenarioMessage& m) { return m.Kind == 4; });
        ASSERT_NE(hypercast, game.ScenarioMessages.end());
        EXPECT_EQ(hypercast->Planet1, 3);
        EXPECT_EQ(hypercast->Planet2, 4);
    });
    // Turn 0: the database, statistics and start notice, letters and first reports; no scenario file.
    EXPECT_TRUE(fs::exists(Data(name) / "game.dtb"));
    EXPECT_FALSE(fs::exists(GameFolder(name) / (name + ".scn")));
    // The 000 is turn 0, which StartWithRealEngine put on the list of statistics turns.
    EXPECT_TRUE(fs::exists(GameFolder(name) / "statistics" / (name + "000.rep")));
    // Letters to the two players; the automated race has no address.
    EXPECT_EQ(MailsAbout("Welcome to new " + name + " game!!!").size(), 2u);
    EXPECT_TRUE(Logged("Running scenario with id=\"frontier\""));
    // The private message of turn 0 went out in the creation's message pass.
    bool toldBlue = false;
    // Address and text must match in the same mail: the message arriving somewhere else, or
    // another letter to Blue, does not count.
    for (const auto& mail : Mails())
        if (mail.addresses == "blue@example.org" &&
            MailText(mail).find("The centre is yours to take") != std::string::npos)
            toldBlue = true;
    EXPECT_TRUE(toldBlue);
}

TEST_F(ScenarioGames, AScenarioGameMakesATurnOnTheRealEngineAndReportsIt) {
    StartWithRealEngine();
    const int32_t id = m_manager->Creator().RunScenario(LoadScenario("own_map.xml"));
    ASSERT_NE(id, 0) << Log();
    const std::string name = m_manager->Queries().GetGameName(id);
    // The start value is no possible turn, so a call that leaves it unset is noticed.
    int32_t turn = -1;
    ASSERT_TRUE(m_manager->Turns().MakeTurn(id, turn)) << Log();
    EXPECT_EQ(turn, 1);
    for (int race = 0; race < 3; ++race) {
        bool report = false;
        // The front of the file name depends on the race's name, so the search is for the ending
        // of turn 1. The automated race gets its file as well.
        for (const auto& entry : fs::directory_iterator(RaceFolder(name, race)))
            if (entry.path().filename().string().find("001.rep") != std::string::npos) report = true;
        EXPECT_TRUE(report) << "race " << race;
    }
    WithGame(id, [](Game& game) {
        EXPECT_EQ(game.Turn, 1);
        EXPECT_EQ(game.GetRace(1).groups.at(0).ships, 3);
    });
    // The game and its events survive a restart.
    StartWithRealEngine();
    // The id came from the manager that is gone, so the game is opened by name, which also proves
    // that the turn was saved.
    const int32_t again = m_manager->Table().OpenGame(name);
    ASSERT_NE(again, 0);
    WithGame(again, [](Game& game) {
        EXPECT_EQ(game.Turn, 1);
        EXPECT_EQ(game.Counters.at(0).Planet, 4);
        EXPECT_EQ(game.GetRace(0).name, "Red");
    });
}

TEST_F(ScenarioGames, AListThatIsNotTheWholeMapGivesARandomMapAndSuperBlindHomesAreSet) {
    SCENARIO::CScenario generated = LoadScenario("own_map.xml");
    // The file lists six planets. With seven announced the list is not the whole map, so it is
    // dropped and a map is generated.
    generated.planets_num = 7;
    // On a generated map a location counts the race's own worlds from 0. Each race gets one world
    // here, so a location such as 3 from the scenario's own map would be refused.
    for (auto& race : generated.races) {
        for (auto& g : race.groups) g.location = 0;
        for (auto& h : race.heroes) h.location = 0;
    }
    const int32_t id = m_manager->Creator().RunScenario(generated);
    ASSERT_NE(id, 0) << Log();
    EXPECT_TRUE(Logged("Generate the random map."));
    WithGame(id, [](Game& game) {
        EXPECT_EQ(game.GetPlanetCount(), 7);
        // The names of the scenario's planets are gone with its list, and this is why the events
        // below lose their planets.
        EXPECT_EQ(game.FindPlanetByName("HomeRed"), -1);
        for (const Race& race : game.Races) {
            ASSERT_EQ(race.ownedPlanets.size(), 1u);
            for (const Group& g : race.groups) EXPECT_EQ(g.destination, *race.ownedPlanets.begin());
        }
        // Events naming planets this map does not have point nowhere.
        EXPECT_EQ(game.Counters.at(0).Planet, -1);
    });

    SCENARIO::CScenario blind = LoadScenario("own_map.xml");
    // The S is what this part tests: Blue gets planet 1 as its home and an origin at 50 in both
    // directions, half the map size of 100.
    blind.options = "fS";
    const int32_t blindId = m_manager->Creator().RunScenario(blind);
    ASSERT_NE(blindId, 0) << Log();
    WithGame(blindId, [](Game& game) {
        const Race& blue = game.GetRace(1);
        EXPECT_EQ(blue.homePlanet, 1);
        EXPECT_DOUBLE_EQ(blue.origin.x, 50);
        EXPECT_DOUBLE_EQ(blue.origin.y, 50);
    });
}

TEST_F(ScenarioGames, ScenariosAreNamedByIdAndNumberOrByThemselvesOnce) {
    const int32_t first = m_manager->Creator().RunScenario(LoadScenario("own_map.xml"));
    const int32_t second = m_manager->Creator().RunScenario(LoadScenario("own_map.xml"));
    ASSERT_NE(first, 0);
    ASSERT_NE(second, 0);
    // The same scenario may run more than once, since the number in the name keeps the folders
    // apart.
    EXPECT_NE(m_manager->Queries().GetGameName(first), m_manager->Queries().GetGameName(second));

    const int32_t charter = m_manager->Creator().RunScenario(LoadScenario("charter.xml"));
    ASSERT_NE(charter, 0) << Log();
    EXPECT_EQ(m_manager->Queries().GetGameName(charter), "outpost");
    // A second game under a name in the index would share its folder and database.
    EXPECT_EQ(m_manager->Creator().RunScenario(LoadScenario("charter.xml")), 0);
    // The refusal must leave the running game and its database as they were.
    EXPECT_EQ(m_manager->Table().FindOpenGame("outpost"), charter);
    EXPECT_TRUE(fs::exists(Data("outpost") / "game.dtb"));
    // Closed, its folder still keeps the name.
    ASSERT_TRUE(m_manager->Lifecycle().CloseGame(charter));
    EXPECT_EQ(m_manager->Creator().RunScenario(LoadScenario("charter.xml")), 0);
    // The closed game can still be opened, so the refused run did not overwrite its database.
    EXPECT_NE(m_manager->Table().OpenGame("outpost"), 0);
}

TEST_F(ScenarioGames, NamesThatWouldLeaveTheRootAreRefused) {
    // The folders are noted first and compared at the end, so a folder made by one of the refused
    // runs would show.
    const std::vector<std::string> before = GameFolders();
    for (const char* bad : {"../escape", "a/b", "..", "./x"}) {
        SCOPED_TRACE(bad);
        // A name can come from two fields: own_map.xml is named by its id, charter.xml by its
        // name. Both ways have to refuse the same strings.
        SCENARIO::CScenario byId = LoadScenario("own_map.xml");
        byId.id = bad;
        SCENARIO::CScenario byName = LoadScenario("charter.xml");
        // The name is UTF-16, and copying char by char is enough because the strings are plain
        // ASCII.
        byName.name = std::u16string(bad, bad + std::char_traits<char>::length(bad));
        EXPECT_EQ(m_manager->Creator().RunScenario(byId), 0);
        EXPECT_EQ(m_manager->Creator().RunScenario(byName), 0);
    }
    EXPECT_EQ(GameFolders(), before);
    // With the number added, the id ../escape would give a folder escape_1 beside the root. The
    // loop below looks for other forms of that name.
    EXPECT_FALSE(fs::exists(m_tmp.Path() / "escape_1"));
    for (const auto& entry : fs::directory_iterator(m_tmp.Path()))
        EXPECT_EQ(entry.path().filename().string().rfind("escape", 0), std::string::npos);
}

TEST_F(ScenarioGames, AScenarioWithAFreeRaceWaitsFillsWithLoginsAndStarts) {
    // Made directly, the waiting game has its folders and scenario file only.
    {
        Game game;
        game.Name = "direct";
        // A game made by hand needs its manager set before the creator works on it.
        game.Manager = m_manager.get();
        GameSchedule schedule;
        ASSERT_TRUE(m_manager->Creator().CreateScenarioGame(game, LoadScenario("free_race.xml"), schedule));
        EXPECT_TRUE(game.IsWaitingForPlayers());
        EXPECT_TRUE(game.Races.empty());
        EXPECT_TRUE(game.Planets.empty());
        EXPECT_TRUE(fs::exists(GameFolder("direct") / "direct.scn"));
        // Without a database this game exists as folders and scenario file; RunScenario below also
        // makes it known to the manager, so it can be opened by name.
        EXPECT_FALSE(fs::exists(Data("direct") / "game.dtb"));
        EXPECT_TRUE(Logged("*** Waiting for players... ***"));
    }

    int32_t id = m_manager->Creator().RunScenario(LoadScenario("free_race.xml"));
    ASSERT_NE(id, 0) << Log();
    const std::string name = m_manager->Queries().GetGameName(id);
    EXPECT_TRUE(m_manager->Queries().IsWaitingForPlayers(id));
    // A waiting game has no complete set of players yet, so no welcome letter or report goes out.
    EXPECT_TRUE(Mails().empty());
    // A query does not start a game that still has a free race.
    EXPECT_FALSE(m_manager->Creator().StartWaitingGame(id));

    // The waiting game opens again after a restart, from its database and scenario file.
    Start();
    // The restart makes the old id useless, so it is replaced here and used for the rest of the
    // test.
    id = m_manager->Table().OpenGame(name);
    ASSERT_NE(id, 0);
    EXPECT_TRUE(m_manager->Queries().IsWaitingForPlayers(id));

    // Red is a named race of the scenario, so its login is checked against the stored password and
    // does not take the free seat.
    EXPECT_FALSE(m_manager->Creator().AuthenticateUser(id, "Red", "wrong"));
    EXPECT_TRUE(m_manager->Creator().AuthenticateUser(id, "Red", "Red_pw0"));
    // An unknown name takes the free seat. The password is stored as the name, an underscore and
    // the given word, so the next line logs in with newbie_secret.
    EXPECT_TRUE(m_manager->Creator().AuthenticateUser(id, "newbie", "secret"));
    EXPECT_TRUE(m_manager->Creator().AuthenticateUser(id, "newbie", "newbie_secret"));
    EXPECT_FALSE(m_manager->Creator().AuthenticateUser(id, "newbie", "other"));
    // No seat is left for a second newcomer.
    EXPECT_FALSE(m_manager->Creator().AuthenticateUser(id, "late", "pw"));
    // The registration is in the scenario file at once.
    {
        // The file is read directly, not through the manager, so a registration kept just in
        // memory would fail here.
        SCENARIO::CScenario stored;
        SCENARIO::CStructuredStorage storage(GameFolder(name) / (name + ".scn"), false);
        stored.Load(storage);
        EXPECT_FALSE(stored.HasFreeRace());
        // The newcomer takes over the place of the free race in the list and does not get a new
        // one at the end.
        EXPECT_EQ(stored.races.at(1).name, "newbie");
    }

    // The last free seat is gone, so the call that failed above now succeeds.
    ASSERT_TRUE(m_manager->Creator().StartWaitingGame(id)) << Log();
    EXPECT_FALSE(m_manager->Queries().IsWaitingForPlayers(id));
    // Once the game runs, its state is in the database, and the leftover file would mark it as
    // waiting.
    EXPECT_FALSE(fs::exists(GameFolder(name) / (name + ".scn")));
    WithGame(id, [](Game& game) {
        ASSERT_EQ(game.GetRaceCount(), 3);
        EXPECT_EQ(game.GetRace(1).name, "newbie");
        EXPECT_EQ(game.GetRace(1).password, "newbie_secret");
        EXPECT_EQ(game.GetPlanetCount(), 24);
        for (const Race& race : game.Races) {
            EXPECT_FALSE(race.ownedPlanets.empty());
            // Groups are placed on the race's own worlds of the generated map.
            for (const Group& g : race.groups) EXPECT_TRUE(race.ownedPlanets.count(g.destination));
        }
    });
    // After the start there is no scenario file, so the login is checked against the race in the
    // game.
    EXPECT_TRUE(m_manager->Creator().AuthenticateUser(id, "newbie", "newbie_secret"));
    for (const char* address : {"red@example.org", "green@example.org"}) {
        int mails = 0;
        // The comparison adds 1 for each mail to this address.
        for (const auto& m : Mails()) mails += m.addresses == address;
        EXPECT_GE(mails, 2) << address;  // the welcome letter and the first report
    }
    // A game that is already running cannot be started a second time.
    EXPECT_FALSE(m_manager->Creator().StartWaitingGame(id));
}

TEST_F(ScenarioGames, AWaitingGameThatCannotStartKeepsWaitingWithNothingLeftOver) {
    const int32_t id = m_manager->Creator().RunScenario(LoadScenario("free_race.xml"));
    ASSERT_NE(id, 0);
    const std::string name = m_manager->Queries().GetGameName(id);
    ASSERT_TRUE(m_manager->Creator().AuthenticateUser(id, "newbie", "secret"));
    const fs::path file = GameFolder(name) / (name + ".scn");
    auto rewrite = [&](int32_t location) {
        SCENARIO::CScenario stored;
        {
            // The inner block closes the reading storage before the same file is opened for
            // writing.
            SCENARIO::CStructuredStorage in(file, false);
            stored.Load(in);
        }
        // The change is made in the file because the waiting game has no races in memory, and the
        // start reads the scenario from there.
        stored.races[0].groups[0].location = location;
        SCENARIO::CStructuredStorage out(file, true);
        stored.Save(out);
        // The commit comes after the save and closes the rewrite; the start that follows needs the
        // complete file.
        out.Commit();
    };
    // Red owns one world of a generated map: a second one cannot be found.
    rewrite(1);
    EXPECT_FALSE(m_manager->Creator().StartWaitingGame(id));
    EXPECT_TRUE(Logged("Invalid group location 1"));
    EXPECT_TRUE(m_manager->Queries().IsWaitingForPlayers(id));
    EXPECT_TRUE(fs::exists(file));
    // The start fails at placing the groups, so what it had made for the races up to then must be
    // gone again.
    for (int race = 0; race < 3; ++race) EXPECT_FALSE(fs::exists(RaceFolder(name, race))) << race;
    // The half-built races must not stay in the game object either, or the second start would add
    // to them.
    WithGame(id, [](Game& game) { EXPECT_TRUE(game.Races.empty()); });

    // Location 0 is the one world Red has. The success shows that the failed attempt left nothing
    // in the way.
    rewrite(0);
    EXPECT_TRUE(m_manager->Creator().StartWaitingGame(id)) << Log();
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(ScenarioGames, LoginsFromManyThreadsEachTakeTheirOwnSeat) {
    SCENARIO::CScenario scenario = LoadScenario("free_race.xml");
    // A copy, not a reference: adding to the list below may move its elements.
    const SCENARIO::CScenario::Race seat = scenario.races[1];
    // Five more free seats with ids 3 to 7 follow the three races without a gap. Together with the
    // seat already there, six are free, one for each thread.
    for (int32_t id = 3; id < 8; ++id) {
        scenario.races.push_back(seat);
        scenario.races.back().id = id;
    }
    // Eight races need more planets and space than the file provides for three.
    scenario.planets_num = 40;
    scenario.mapsize = 250;
    const int32_t id = m_manager->Creator().RunScenario(scenario);
    ASSERT_NE(id, 0) << Log();
    std::vector<std::thread> threads;
    // Six threads count at once, so the counter has to be atomic.
    std::atomic<int> accepted{0};
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            // The thread number is captured by value, because the loop changes its variable while
            // the threads run.
            if (m_manager->Creator().AuthenticateUser(id, "p" + std::to_string(t), "pw")) ++accepted;
        });
    // All threads must be done before the counter is read and the game is started.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(accepted.load(), 6);
    ASSERT_TRUE(m_manager->Creator().StartWaitingGame(id)) << Log();
    WithGame(id, [](Game& game) {
        std::set<std::string> names;
        for (const Race& race : game.Races) names.insert(race.name);
        // Had two logins taken the same seat, one name would have replaced the other and the set
        // would be smaller than eight.
        EXPECT_EQ(names, (std::set<std::string>{"Red", "Green", "p0", "p1", "p2", "p3", "p4", "p5"}));
    });
}

TEST_F(ScenarioGames, AnUnreadableScenarioFileFailsTheLoginAndTheStart) {
    const int32_t id = m_manager->Creator().RunScenario(LoadScenario("free_race.xml"));
    ASSERT_NE(id, 0);
    const std::string name = m_manager->Queries().GetGameName(id);
    // The file still exists, so this is the case of a file that is present but cannot be parsed.
    WriteFile(GameFolder(name) / (name + ".scn"), "not a scenario");
    EXPECT_FALSE(m_manager->Creator().AuthenticateUser(id, "newbie", "secret"));
    EXPECT_FALSE(m_manager->Creator().StartWaitingGame(id));
    EXPECT_TRUE(Logged("is not valid scenario file"));
    // A failed start must not take the game out of waiting, so it can be tried again when the file
    // is mended.
    EXPECT_TRUE(m_manager->Queries().IsWaitingForPlayers(id));
}

TEST_F(ScenarioGames, AGameWhoseFilesCannotBeWrittenIsNotReportedAsCreated) {
    // The first scenario waits for players and the second starts at once, so both ways of creating
    // a game are covered.
    for (const char* file : {"free_race.xml", "own_map.xml"}) {
        SCOPED_TRACE(file);
        // The scenario is loaded before the limit is set, so the failure belongs to the creation
        // alone.
        const SCENARIO::CScenario scenario = LoadScenario(file);
        int32_t id = 0;
        {
            // The guard ends with this block, before the checks, so the limit does not reach the
            // test's own work.
            NoFileWrites guard;
            id = m_manager->Creator().RunScenario(scenario);
        }
        EXPECT_EQ(id, 0);
        // Folders can be made in spite of the limit, so an empty root means that they were removed
        // after the failure.
        EXPECT_TRUE(GameFolders().empty());
        EXPECT_TRUE(Logged("Failed to run the scenario"));
    }
}

using Mutation = std::function<void(SCENARIO::CScenario&)>;
// One fault for the test below: what names the case, change puts the fault into a valid scenario,
// and text is a part of the message expected both in the exception and in the log.
struct Refusal {
    const char* what;
    Mutation change;
    const char* text;
};

class ScenarioRefusals : public ScenarioGames, public ::testing::WithParamInterface<Refusal> {};

TEST_P(ScenarioRefusals, WhatTheKernelCannotHoldIsRefusedAndLeavesNothing) {
    // The scenario is valid as loaded, so the one change is the reason for the refusal.
    SCENARIO::CScenario scenario = LoadScenario("own_map.xml");
    GetParam().change(scenario);
    try {
        // The check is run alone first, to see its exception. The creator below has to turn the
        // same fault into an id of 0 and a log line.
        ScenarioConverter(scenario).Check();
        ADD_FAILURE() << "not refused";
    } catch (const SCENARIO::CScenarioException& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().text), std::string::npos) << e.what();
    }
    EXPECT_EQ(m_manager->Creator().RunScenario(scenario), 0);
    EXPECT_TRUE(GameFolders().empty());
    EXPECT_TRUE(Logged(GetParam().text));
}

// The position in the file is not the race's id, so the race is searched for. The id must exist,
// since the result is used without a check, and the reference holds until the list of races
// changes.
SCENARIO::CScenario::Race& RaceById(SCENARIO::CScenario& s, int id) {
    return *std::find_if(s.races.begin(), s.races.end(), [id](const auto& r) { return r.id == id; });
}

// The scenario has races 0 to 2 and planets 0 to 5, so owner 3 and location 6 are the first values
// out of range, and member 7 is no race at all.
INSTANTIATE_TEST_SUITE_P(
    Faults, ScenarioRefusals,
    ::testing::Values(
        Refusal{"race in two teams",
                [](SCENARIO::CScenario& s) {
                    // The second team is a copy cut down to its first member, who then stands in
                    // both teams.
                    s.teams.push_back(s.teams[0]);
                    s.teams[1].members.resize(1);
                },
                "more than one team"},
        Refusal{"unknown team member", [](SCENARIO::CScenario& s) { s.teams[0].members.emplace_back(7, u"X"); },
                "invalid member"},
        Refusal{"unknown planet owner", [](SCENARIO::CScenario& s) { s.planets[3].owner = 3; }, "invalid owner"},
        Refusal{"unknown design", [](SCENARIO::CScenario& s) { RaceById(s, 1).groups[0].name = "Nothing"; },
                "Unspecified ship type"},
        Refusal{"unknown heroes design", [](SCENARIO::CScenario& s) { RaceById(s, 0).heroes[0].name = "Nobody"; },
                "Unspecified heroes type"},
        Refusal{"group off the map", [](SCENARIO::CScenario& s) { RaceById(s, 1).groups[0].location = 6; },
                "Invalid group location"},
        Refusal{"two races of one name", [](SCENARIO::CScenario& s) { RaceById(s, 2).name = "Red"; }, "is used twice"},
        Refusal{"two planets of one name", [](SCENARIO::CScenario& s) { s.planets[4].name = u"Alpha"; },
                "is used twice"},
        Refusal{"races ids with a gap", [](SCENARIO::CScenario& s) { RaceById(s, 2).id = 5; }, "duplicated or missed"},
        Refusal{"private message to nobody",
                [](SCENARIO::CScenario& s) {
                    // Other kinds of messages are left alone, so the bad race number is seen where
                    // it counts.
                    for (auto& m : s.messages)
                        if (m.kind == 3) m.race = 9;
                },
                "invalid race"},
        Refusal{"too many planets",
                [](SCENARIO::CScenario& s) {
                    // With the list empty the announced number decides, here one more than the
                    // limit.
                    s.planets.clear();
                    s.planets_num = kMaxPlanets + 1;
                },
                "Invalid planets number"},
        Refusal{"random map without room",
                [](SCENARIO::CScenario& s) {
                    s.planets.clear();
                    // Two planets cannot give three races a world each.
                    s.planets_num = 2;
                },
                "Invalid planets number"},
        Refusal{"map too large", [](SCENARIO::CScenario& s) { s.mapsize = kMaxMapSize * 2; }, "Invalid map size"},
        Refusal{"too many races",
                [](SCENARIO::CScenario& s) {
                    // The copy is taken before the loop, because a reference into the list could
                    // become invalid as the list grows.
                    SCENARIO::CScenario::Race extra = s.races[0];
                    // The loop stops at one race more than the limit. Ids go on from 3 and names
                    // from r3, so no gap or repeated name causes the refusal first.
                    while (s.races.size() <= static_cast<size_t>(kMaxRaces)) {
                        extra.id = static_cast<int32_t>(s.races.size());
                        extra.name = "r" + std::to_string(extra.id);
                        s.races.push_back(extra);
                    }
                },
                "Too many races"},
        Refusal{"too many groups",
                [](SCENARIO::CScenario& s) {
                    auto& blue = RaceById(s, 1);
                    // The list is filled up with copies of a valid group, so the number of groups
                    // is the one thing wrong.
                    blue.groups.resize(kMaxScenarioGroups + 1, blue.groups[0]);
                },
                "Too many groups"}),
    [](const ::testing::TestParamInfo<Refusal>& info) {
        std::string name = info.param.what;
        // Google Test does not accept blanks in the names of parameterized cases, so they become
        // underscores; the names must also differ from each other.
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

}  // namespace
