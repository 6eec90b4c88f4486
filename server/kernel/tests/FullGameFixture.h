/*
 * Fills a game the caller passes in, then offers a matching schedule record and a scratch folder
 * for tests that touch the disk. Races are added first and planets second, because the groups,
 * fleets, teams and scenario entries that follow refer to both by index. Those indexes stay in
 * range, so the finished game passes the database's reference check, and tests break one at a time
 * from there. Many values differ from a new game's defaults, so a field lost in a write and read
 * shows up.
 */
#pragma once
// A game with something in every stored list: races with ship types,
// sciences, groups and fleets, planets with routes, battles and bombings,
// teams, treaties, temporary passwords, players, the scenario state and the
// turn locations; and a schedule record with texts and a start time.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "server/kernel/Game.h"
#include "server/kernel/GameScheduleRecord.h"
#include "server/kernel/tests/KernelFixture.h"

namespace kerneltest {

// The game must come in empty, since later lines reach what was just added by fixed index. At
// least three planets are needed: routes, home planets and the counter name planets up to 2, and
// the group loop divides by the planet count.
inline void BuildFullGame(Game& game, int planets = 6, int groupsPerRace = 4) {
    game.Name = "fullgame";
    game.Options = "tHbv";
    game.Size = 200;
    game.Turn = 17;
    game.ExtraValue = 3;
    game.RequiredPlayers = 3;
    game.PlanetCount = planets;
    game.WallMessageCount = 5;
    game.GMPassword = "gm-secret";
    game.GMAddress = "gm@example.org";
    game.StatisticsTurns = {5, 10, 15};
    game.Anonymizer = true;
    game.AddrDisabled = true;
    game.EarlyTurnMade = true;
    game.ListNotFinished = false;
    game.GameType = 2;
    game.FavourableEvent = 3;
    game.UnfavourableEvent = 9;
    // A game read from a layout without these shares gets 0.67 and 0.75, so 0.6 and 0.8 tell a
    // stored value from a default.
    game.ElectionShare1 = 0.6;
    game.ElectionShare2 = 0.8;
    game.FinishByScenario = true;

    Race& a = AddRace(game, "Alpha");
    Race& b = AddRace(game, "Beta");
    AddRace(game, "Gamma");
    (void)a;
    (void)b;
    // Every fourth planet has no owner (-1) and the rest go round the three races: six planets get
    // owners 0, 1, 2, -1, 1, 2.
    for (int i = 0; i < planets; ++i)
        AddPlanet(game, "P" + std::to_string(i), 10.5 * i, 7.25 * i, i % 4 == 3 ? -1 : i % 3, 50 + i);
    for (Planet& p : game.Planets) {
        p.population = p.size * 0.9;
        p.industry = p.size * 0.4;
        p.resources = 1.5;
        p.capital = 2.25;
        p.materials = 3.5;
        p.colonists = 0.75;
        p.L = 0.5;
        p.shipProgress = 0.125;
        p.productionKind = ProduceShips;
        p.productionSubject = "Drone";
        p.previousProductionKind = ProduceResearch;
        p.previousProductionSubject = "_Drive";
        p.spentProduction = 12.5;
        p.battleInRound1 = 1;
        // An empty list between two filled ones covers inner lengths of 2, 0 and 1.
        p.battleShipTypes = {{0, 1}, {}, {2}};
    }
    game.Planets[0].SetRoute(0, 1);
    game.Planets[0].SetRoute(2, 2);
    game.Planets[1].SetRoute(3, 0);
    PlanetBombing bomb;
    bomb.attacker = 1;
    bomb.victim = 0;
    bomb.population = 10;
    bomb.productionSubject = "Capital";
    bomb.wiped = 1;
    game.Planets[0].bombings.push_back(bomb);

    for (Race& r : game.Races) {
        r.drive = 1.5 + r.number;
        r.weapons = 1.25;
        r.shields = 2;
        r.cargo = 1.1;
        r.pack = "zip";
        r.codepage = "KOI8";
        r.votes = 2.5;
        r.favoured = r.number == 1;
        r.flameLimit = 2;
        // Trust and hatred go round the three races without a race naming itself: race 2 trusts 0
        // and hates 1.
        r.trust = {(r.number + 1) % 3};
        r.hatred = {(r.number + 2) % 3};
        r.ordersTime = 1700000000 + r.number;
        // Gamma stays out of the team; the other two point at index 0 of the team list, which is
        // filled only further down and must agree with its members.
        r.team = r.number == 2 ? -1 : 0;
        r.punishment = r.number;
        r.ready = r.number != 2;
        r.isBot = r.number == 2;
        r.lastReportTurn = 16;
        r.aiConfig = 7;
        r.origin = PointT<double>(3, 4);
        r.homePlanet = r.number;
        r.sleepTime = 1;
        r.bombedPlanets = {0};
        r.battlesRound1 = {1};
        r.battlesRound2 = {2};
        r.spareList = {9, 8};
        r.quitTurn = -1;
        r.winScore = 4.5;
        r.punishScore = -1;
        r.karma = 3;
        r.experience = 2;
        r.roleMode = "auto";
        // Copied before Alpha's relation to Beta is set below, so that change reaches only the
        // current list.
        r.previousRelations = r.relations;
        AddShipType(r, "Drone", 1, 0, 0, 0, 0);
        AddShipType(r, "Cruiser", 10, 2, 3.5, 4, 1);
        AddShipType(r, "Old", 2, 1, 1, 1, 0);
        r.shipTypes[2].deleted = 1;
        AddShipType(r, "Hero" + r.name, 5, 1, 5, 5, 0);
        r.shipTypes[3].heroDesign = 1;
        r.shipTypes[3].heroKind = 1;
        r.sciences.emplace_back("Move" + r.name, 0.25, 0.25, 0.25, 0.25);
        r.sciences.emplace_back("Balanced", 0.5, 0.5, 0, 0);
        for (int k = 0; k < groupsPerRace; ++k) {
            Group& g = AddGroupAt(r, k % 2, 3 + k, k % game.GetPlanetCount(), k == 1 ? Launched : In_Orbit);
            // Heads for the next planet, wrapping at the end: of six planets, group 5 goes to
            // planet 0.
            g.destination = (k + 1) % game.GetPlanetCount();
            g.distanceLeft = 2.5 * k;
            g.cargoType = k % 4;
            g.cargoLoad = 0.5 * k;
            g.drive = 1.5;
            g.weapons = 1.25;
            // The third group joins the fleet by name, so the name must match the one given below.
            // With fewer than three groups per race the fleet has no group naming it.
            if (k == 2) {
                g.fleetName = "Armada";
                g.isHero = 1;
                g.heroKind = 1;
                g.initialShips = 4;
            }
        }
        Fleet f;
        f.name = "Armada";
        f.number = 0;
        f.owner = r.number;
        f.origin = 0;
        f.destination = 1;
        f.distanceLeft = 1.5;
        f.SetParent(&game);
        r.fleets.push_back(f);
        // The list holds a copy of f, so the update is called on the stored fleet, after its
        // parent and the race's groups are in place.
        r.fleets[0].Update();
    }
    game.Races[0].relations[1] = 1;
    game.Races[0].ownedPlanets.insert(0);

    STeam team("Reds");
    team.members = {0, 1};
    game.Teams.push_back(team);
    // The set holds race numbers, not team numbers: Alpha leads itself here.
    game.Races[0].captainOf = {0};
    SPlayerEntry player(4, "Newcomer", "pw");
    player.address = "new@example.org";
    player.codepage = "1251";
    player.archiver = "zip";
    game.JoinedPlayers.push_back(player);
    game.PresetPlayers.push_back(SPlayerEntry(7, "Bot", "botpw"));
    STreaty treaty;
    treaty.members = {0, 1};
    treaty.signatures.push_back({-5, 1, 2, 3});
    treaty.value1 = 11;
    treaty.value2 = -12;
    game.Treaties.push_back(treaty);
    game.TempPasswords["temp1"] = STempPassword{"Alpha", "second", 10, 20};

    ScenarioCondition cond;
    cond.Ranges = {{1, 5}};
    cond.Comment = "no flights";
    cond.Kind = DisallowToSend;
    cond.Value = 2;
    cond.Planet = 1;
    cond.Name = "c1";
    game.Conditions.push_back(cond);
    ScenarioCounter counter;
    counter.Kind = 3;
    counter.SubKind = 1;
    counter.Value = 2;
    counter.Planet = 2;
    counter.EvenTurns = 1;
    game.Counters.push_back(counter);
    ScenarioAction action;
    action.Kind = 2;
    action.SubKind = 3;
    action.Operation = 4;
    action.Target = 1;
    action.Set1 = {1, 2};
    action.Values = {5};
    action.Text = "boom";
    action.Amount = 1.5;
    action.Factor = 0.5;
    game.PreActions.push_back(action);
    // The first list already has its own copy, so the two lists differ in this field (4 and 6) and
    // cannot be swapped unnoticed.
    action.Operation = 6;
    game.Actions.push_back(action);
    ScenarioMessage message;
    message.Kind = 1;
    message.Text = "Hello";
    message.Planet1 = 0;
    message.Planet2 = 1;
    game.ScenarioMessages.push_back(message);
    STurnLocation loc(SLocation(1, 0, 2));
    loc.Distance = 0;
    loc.Weight = 2;
    loc.extra[3] = 1.5;
    loc.flag = 1;
    loc.Observers = {1, 2};
    game.TurnLocations.push_back(loc);
    game.DatabaseState = DbLoaded;
}

// Odd days have times and even days have none; day 3 alone has a record too, so empty and filled
// texts alternate.
inline SGameScheduleRecord FullSchedule() {
    SGameScheduleRecord s;
    for (int d = 0; d < 7; ++d) {
        s.dayTimes[d] = d % 2 ? "10:00 22:00 " : "";
        s.dayRecords[d] = d == 3 ? "6h 08:00-20:00" : "";
    }
    // Needs more than 32 bits: cut to 32 it would come back as 0x23456789.
    s.TimeStamp = 0x123456789LL;
    s.StartTime = {1, 2, 3, 4, 5, 126, 6, 150, 0};
    // Without this flag the writer stores nine zeros in place of the start time.
    s.StartTimeSet = true;
    return s;
}

// A fresh folder under the test temporary folder, removed at destruction.
class TempFolder {
public:
    TempFolder() {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // string. On failure it returns null and the path stays empty.
        std::string pattern = (std::filesystem::temp_directory_path() / "gamedb-XXXXXX").string();
        char* made = ::mkdtemp(pattern.data());
        if (made) m_path = made;
    }
    ~TempFolder() {
        // The error code overload reports a failed removal without throwing from the destructor;
        // an empty path removes nothing.
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    // Two copies would own one folder, and the first destroyed would delete it under the other.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

}  // namespace kerneltest
