/*
 * Builds one fixed game by hand, through helpers that other test games can use as well. AddRace,
 * AddPlanet and AddGroup append an object, number it or let the kernel do so, and return the
 * stored one for further changes. Their order matters: planets are entered with their owning race,
 * and groups look up a design and copy the race's technology. Numbers double as indexes into the
 * game's lists, so inserting an object shifts every literal number that follows it. The derived
 * figures are brought up to date once, after the last change.
 */
#pragma once
// A small game with something in every report section, built with the kernel
// directly: three races (Alpha, Beta, Gamma), eight planets, designs,
// sciences, groups in orbit, launched and in space, a fleet, routes, a
// bombing, explosions, a battle with its files, scenario state, heroes and an
// unstable universe. Shared by the report tests and the end-to-end import test.
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "server/kernel/Game.h"
#include "server/reports/ReportTable.h"
#include "server/reports/TurnReportWriter.h"

namespace reporttest {

using namespace VORLAX_KERNEL;

// The new race's number is the count before it was added. Growing the relation lists keeps the
// values already set and fills new places with 0, while the relation to itself is 1. The returned
// reference lasts until the race list has to grow, unless the caller has reserved room.
inline Race& AddRace(Game& game, const std::string& name) {
    const int n = game.GetRaceCount();
    game.Races.emplace_back(&game, n, name, name + "_pw", name + "@example.org", "-", std::to_string(n), n);
    for (Race& r : game.Races) {
        r.relations.resize(game.Races.size(), 0);
        r.previousRelations.resize(game.Races.size(), 0);
        r.engagedBy.resize(game.Races.size(), 0);
        r.relations[r.number] = 1;
        r.previousRelations[r.number] = 1;
    }
    // Adding a race can move the earlier ones in memory, so all of them are attached again, not
    // just the new one.
    for (Race& r : game.Races) r.AttachToGame(&game);
    return game.Races.back();
}

// The owner must already be in the game, or -1 for none. An owned planet starts with 90% of its
// size as population and 50% as industry, so size 1000 gives 900 and 500; an unowned one has
// neither.
inline Planet& AddPlanet(Game& game, const std::string& name, double x, double y, int owner, double size) {
    Planet p;
    p.name = name;
    p.x = x;
    p.y = y;
    p.owner = owner;
    p.size = size;
    p.population = owner >= 0 ? size * 0.9 : 0;
    p.industry = owner >= 0 ? size * 0.5 : 0;
    p.resources = 1.25;
    p.capital = owner >= 0 ? 2.5 : 0.5;
    p.materials = 1.75;
    p.colonists = owner >= 0 ? 0.5 : 0;
    // Computed after population and industry are filled in; callers that change those must compute
    // it again.
    p.L = p.GetProductionPower();
    p.productionKind = ProduceCapital;
    p.productionSubject = "Capital";
    p.previousProductionKind = ProduceCapital;
    p.previousProductionSubject = "Capital";
    p.SetParent(&game);
    p.number = game.GetPlanetCount();
    game.Planets.push_back(p);
    // Ownership is kept on both sides, in the planet and in the race's set. RaceAt gives null for
    // -1, so an unowned planet is entered nowhere.
    if (Race* r = game.RaceAt(owner)) r->ownedPlanets.insert(p.number);
    return game.Planets.back();
}

// The design must already be in the race's list, and technology is copied as it is now, so levels
// have to be set before the call. Callers change the returned group directly, and do so before
// adding the next one.
inline Group& AddGroup(Race& race, const std::string& type, int ships, int origin, int destination, int state,
                       double distance = 0) {
    Group g;
    g.SetParent(race.GetParent());
    g.owner = race.number;
    g.builder = race.number;
    g.shipType = race.FindShipType(type);
    g.ships = ships;
    g.origin = origin;
    g.destination = destination;
    g.state = state;
    g.distanceLeft = distance;
    g.drive = race.drive;
    g.weapons = race.weapons;
    g.shields = race.shields;
    g.cargo = race.cargo;
    // A group in orbit stands at its destination, any other at its origin. Callers place groups in
    // space themselves afterwards.
    const Planet& from = race.GetParent()->GetPlanet(state == In_Orbit ? destination : origin);
    g.x = from.x;
    g.y = from.y;
    return race.AddGroup(g);
}

// One battle's two gzip files as the battle phase writes them.
inline void WriteBattleFiles(const Game& game, const std::filesystem::path& folder, int planet, int round,
                             const std::vector<std::pair<int, std::vector<int>>>& sides,
                             const std::vector<std::string>& shots) {
    // The battles belong to the turn that led to this state: with Turn 5, planet 3 and round 1 the
    // header file is 00400031.bth.
    const int turn = game.Turn - 1;
    gzFile header = gzopen((folder / BattleHeaderFileName(turn, planet, round)).c_str(), "wb");
    const std::string first = "\n\t\tBattle at (#" + std::to_string(planet) + ") " + game.GetPlanet(planet).name + "\n";
    gzwrite(header, first.data(), static_cast<unsigned>(first.size()));
    ReportTable t;
    // The ten columns are declared once and serve every side's table; the cells below must be
    // added in exactly this order.
    t.AddColumn('#', ReportTable::IntegerColumn).AddColumn('T', ReportTable::TextColumn);
    for (char c : {'D', 'W', 'S', 'C'}) t.AddColumn(c, ReportTable::RealColumn);
    t.AddColumn('T', ReportTable::TextColumn)
        .AddColumn('Q', ReportTable::RealColumn)
        .AddColumn('L', ReportTable::RealColumn)
        .AddColumn(' ', ReportTable::TextColumn);
    for (const auto& [raceNumber, groupNumbers] : sides) {
        const Race& r = game.GetRace(raceNumber);
        t.Reset(r.name + " Groups");
        for (int n : groupNumbers) {
            // Group numbers are used directly as indexes into the race's list.
            const Group& g = r.groups[n];
            // The first count is one higher than the one near the end of the row, as if each group
            // had lost a ship: 2 Scouts left are listed as 3 before and 2 after.
            t.AddCell(g.ships + 1).AddCell(r.shipTypes[g.shipType].name);
            t.AddCell(g.GetDrive()).AddCell(g.GetWeapons()).AddCell(g.GetShields()).AddCell(g.GetCargo());
            t.AddCell(g.GetCargoTypeName()).AddCell(g.cargoLoad).AddCell(g.ships).AddCell("In_Battle");
        }
        t.PrintGz(header);
    }
    // Closing writes out the data still held by the compressor, so a file is complete only from
    // here on.
    gzclose(header);
    gzFile protocol = gzopen((folder / BattleProtocolFileName(turn, planet, round)).c_str(), "wb");
    std::string text = "\n\t\tBattle Protocol\n\n";
    for (const std::string& s : shots) text += s + "\n";
    gzwrite(protocol, text.data(), static_cast<unsigned>(text.size()));
    gzclose(protocol);
}

// The fixture game; battle files go into `dataFolder` when it is not empty.
inline void BuildReportGame(Game& game, const std::string& options, const std::filesystem::path& dataFolder) {
    game.Name = "Orion";
    game.Options = options;
    game.Size = 100;
    game.Turn = 5;
    game.Races.reserve(3);  // the references below stay valid
    Race& alpha = AddRace(game, "Alpha");
    Race& beta = AddRace(game, "Beta");
    Race& gamma = AddRace(game, "Gamma");
    // Set before any group is added, because AddGroup copies these levels into the group.
    alpha.drive = 1.5;
    alpha.weapons = 1.2;
    alpha.shields = 1.1;
    beta.drive = 2;
    beta.weapons = 1.5;
    gamma.cargo = 1.25;
    alpha.x = 10;
    alpha.y = 10;

    // Numbered 0 to 7 in this order; the routes, groups, bombings and battle below refer to
    // planets by these numbers.
    AddPlanet(game, "Alphaprime", 10, 10, 0, 1000);
    AddPlanet(game, "Alnair", 20, 15, 0, 500);
    AddPlanet(game, "Betelgeuse", 60, 60, 1, 800);
    AddPlanet(game, "Bellatrix", 25, 10, 1, 200);
    AddPlanet(game, "Gammahome", 90, 90, 2, 600);
    AddPlanet(game, "Rigel", 30, 30, -1, 150);
    AddPlanet(game, "Saiph", 80, 20, -1, 90);
    AddPlanet(game, "Mintaka", 50, 50, -1, 70);
    game.Planets[0].productionKind = ProduceShips;
    game.Planets[0].productionSubject = "Cruiser";
    game.Planets[0].shipProgress = 2.5;
    game.Planets[1].productionKind = ProduceResearch;
    game.Planets[1].productionSubject = "Drive";
    game.Planets[3].productionKind = ProduceResearch;
    game.Planets[3].productionSubject = "Warcraft";
    // Betelgeuse now produces capital but built Fighters before, which makes the previous
    // production differ from the current one.
    game.Planets[2].previousProductionKind = ProduceShips;
    game.Planets[2].previousProductionSubject = "Fighter";
    game.Planets[0].SetRoute(0, 1);
    game.Planets[0].SetRoute(3, 5);
    game.Planets[1].SetRoute(2, 0);

    alpha.shipTypes.emplace_back("Cruiser", 10, 3, 2, 5, 4);
    alpha.shipTypes.emplace_back("Freighter", 5, 0, 0, 1, 10);
    // Deleted, yet it keeps index 2, so Scout is design 3.
    alpha.shipTypes.emplace_back("Old", 1, 0, 0, 0, 0);
    alpha.shipTypes.back().deleted = 1;
    alpha.shipTypes.emplace_back("Scout", 1, 0, 0, 0, 0);
    beta.shipTypes.emplace_back("Fighter", 2, 1, 1, 1, 0);
    beta.shipTypes.emplace_back("Hauler", 4, 0, 0, 0, 6);
    // No group uses this design; it appears only among the designs seen in the battle at planet 3.
    beta.shipTypes.emplace_back("Secret", 3, 1, 1, 1, 0);
    beta.shipTypes.emplace_back("Orb", 1, 0, 0, 0, 0);
    gamma.shipTypes.emplace_back("Lancer", 3, 2, 1.5, 2, 0);
    // Same name and values as Beta's Orb, so a design can be told apart only together with its
    // race.
    gamma.shipTypes.emplace_back("Orb", 1, 0, 0, 0, 0);
    alpha.sciences.emplace_back("Balanced", 0.25, 0.25, 0.25, 0.25);
    beta.sciences.emplace_back("Warcraft", 0, 0.5, 0.5, 0);
    // No planet researches this one, whereas Warcraft is the production of planet 3.
    beta.sciences.emplace_back("Hidden", 1, 0, 0, 0);

    // Alpha's groups are numbered 0 to 5 in the order added; the fleet takes 1 and 2, the battle
    // takes 3.
    AddGroup(alpha, "Cruiser", 5, 0, 0, In_Orbit);
    Group& f1 = AddGroup(alpha, "Freighter", 3, 0, 2, In_Space, 20.5);
    f1.cargoType = 2;
    f1.cargoLoad = 2;
    f1.x = 25;
    f1.y = 25;
    // Has the same ends, position and distance as the Freighters, since the two fly as one fleet.
    Group& f2 = AddGroup(alpha, "Cruiser", 2, 0, 2, In_Space, 20.5);
    f2.x = 25;
    f2.y = 25;
    AddGroup(alpha, "Scout", 2, 3, 3, In_Orbit);
    AddGroup(alpha, "Scout", 1, 5, 5, In_Orbit);
    // Heads for planet 7, which the DisallowToSend condition below names.
    AddGroup(alpha, "Scout", 1, 1, 7, Launched, 42.72);
    Fleet armada;
    armada.name = "Armada";
    armada.number = 1;
    alpha.JoinFleet(armada, 1);
    alpha.JoinFleet(armada, 2);

    Group& fighters = AddGroup(beta, "Fighter", 4, 3, 3, In_Orbit);
    fighters.isHero = 1;
    fighters.heroKind = 1;
    fighters.friendsModifier.multiplier = TechState(1.5, 1, 1, 1);
    // Bound for Alpha's home planet, so Alpha has a foreign group incoming; the single Hauler
    // after it flies to an unowned planet instead.
    Group& haulers = AddGroup(beta, "Hauler", 2, 2, 0, In_Space, 30);
    haulers.cargoType = 1;
    haulers.cargoLoad = 3;
    haulers.x = 35;
    haulers.y = 35;
    Group& stray = AddGroup(beta, "Hauler", 1, 2, 6, In_Space, 12);
    stray.x = 40;
    stray.y = 30;
    Group& orbB = AddGroup(beta, "Orb", 1, 2, 2, In_Orbit);
    orbB.isHero = 1;
    orbB.heroKind = 2;
    AddGroup(gamma, "Lancer", 3, 4, 4, In_Orbit);
    Group& orbG = AddGroup(gamma, "Orb", 1, 4, 4, In_Orbit);
    orbG.isHero = 1;
    orbG.heroKind = 2;

    // Alpha and Beta at peace from Alpha's side only; Gamma at war with all.
    alpha.relations[1] = 1;
    alpha.previousRelations[1] = 1;
    // Beta's current relation to Alpha stays 0, so Beta has gone from peace to war since last
    // turn.
    beta.previousRelations[0] = 1;
    // Alpha and Beta vote for each other, which gives the vote count a cycle to deal with.
    alpha.voteFor = 1;
    beta.voteFor = 0;
    alpha.roleMode = "Pirate";
    alpha.karma = 3;
    alpha.experience = 2;
    beta.roleMode = "Trader";
    beta.karma = -1;
    beta.trust.insert(0);
    gamma.sleepTime = 8;

    // The losses are the full figures AddPlanet gave planet 3: 200 * 0.9 = 180 population and 200
    // * 0.5 = 100 industry. The planet itself is left unchanged.
    PlanetBombing bomb;
    bomb.attacker = 0;
    bomb.victim = 1;
    bomb.population = 180;
    bomb.industry = 100;
    bomb.capital = 2.5;
    bomb.materials = 1.75;
    bomb.colonists = 0.5;
    bomb.power = 12.5;
    bomb.productionSubject = "Warcraft";
    game.Planets[3].bombings.push_back(bomb);
    // Beta bombs Gamma's home, where Alpha has neither a planet nor a group. The population is
    // again the full 600 * 0.9 = 540.
    PlanetBombing far;
    far.attacker = 1;
    far.victim = 2;
    far.population = 540;
    far.power = 99;
    far.productionSubject = "Lancer";
    far.wiped = 1;
    game.Planets[4].bombings.push_back(far);

    // Both explosions take half the planet's size times the factor: 150 / 2 * 1.0 = 75 here, and
    // 200 / 2 * 0.5833 = 58.33 for the next, whose population loss is 180 * 0.5833, about 105.
    Explosion own(5, 2, 0, 0, 1.0);
    own.shipMass = 3;
    own.sizeLost = 75;
    game.Explosions.push_back(own);
    Explosion blast(3, 2, 0, 0, 0.5833);
    blast.distance = 12.5;
    blast.sizeLost = 58.33;
    blast.resourcesGained = -0.25;
    blast.populationLost = 105;
    game.Explosions.push_back(blast);

    game.FavourableEvent = 1;
    game.UnfavourableEvent = 8;
    alpha.favoured = true;

    // From here each scenario list, actions, pre-actions, conditions and messages, gets one entry.
    ScenarioAction channel;
    channel.Kind = 4;
    channel.Operation = 9;
    channel.SubKind = 8;
    channel.Set1 = {0};
    channel.Set2 = {2};
    channel.Amount = 2.5;
    game.Actions.push_back(channel);
    ScenarioAction field;
    field.Kind = 4;
    field.Operation = 10;
    field.SubKind = 10;
    field.Values = {0, 1, 5};
    field.Flag = 1;
    field.Amount = 0.5;
    game.PreActions.push_back(field);
    ScenarioCondition unreachable;
    unreachable.Kind = DisallowToSend;
    unreachable.Planet = 7;
    game.Conditions.push_back(unreachable);
    ScenarioMessage news;
    news.Kind = 1;
    news.Text = "The ancient gates open.";
    game.ScenarioMessages.push_back(news);

    // Without a folder no battle is recorded at all, so no report looks for files that were not
    // written.
    if (!dataFolder.empty()) {
        game.Planets[3].battleInRound1 = 1;
        // One set of design indexes per race: Cruiser and Scout for Alpha, Fighter and Secret for
        // Beta, none for Gamma.
        game.Planets[3].battleShipTypes = {{0, 3}, {0, 2}, {}};
        alpha.battlesRound1.insert(3);
        beta.battlesRound1.insert(3);
        // Alpha's group 3, the Scouts, meets Beta's group 0, the Fighters; both orbit planet 3.
        WriteBattleFiles(
            game, dataFolder, 3, 1, {{0, {3}}, {1, {0}}},
            {"Alpha Scout fires on Beta Fighter : Shields", "Beta Fighter fires on Alpha Scout : Destroyed",
             "Beta Fighter fires on Alpha Scout : Destroyed"});
    }
    // Last, once ownership, groups and votes are in place; all totals are ready before the first
    // race counts its votes.
    game.UpdatePlanetVisibility();
    for (Race& r : game.Races) r.RecalculateTotals();
    for (Race& r : game.Races) r.CountVotes();
}

}  // namespace reporttest
