// The large game the server's turn benchmarks play: 30 races on a square
// grid of planets, a third of them owned, every race with groups at rest and
// in flight, and twenty battles (or as many as asked) of 1,000 to 10,000
// ships a side (races 2k and 2k+1 are at war). The same seed gives the same game.
#pragma once

#include <cmath>
#include <memory>
#include <string>

#include "server/kernel/Game.h"

namespace benchsupport {

using namespace VORLAX_KERNEL;

constexpr int kRaces = 30;
constexpr int kGroupsPerRace = 330;
constexpr int kBattles = 20;

inline std::unique_ptr<Game> MakeThirtyRaceGame(int planets, int groupsPerRace = kGroupsPerRace,
                                                int battles = kBattles) {
    auto game = std::make_unique<Game>();
    Game& g = *game;
    g.Name = "bench";
    g.Size = 20 * std::sqrt(static_cast<double>(planets));
    g.Options = "b";
    g.Turn = 10;
    g.Random.Seed(42);
    g.Races.reserve(kRaces);
    for (int i = 0; i < kRaces; ++i) {
        g.Races.emplace_back(&g, i, "Race" + std::to_string(i), "pw" + std::to_string(i), "", "-", std::to_string(i),
                             i);
        Race& r = g.Races.back();
        r.relations.assign(kRaces, 1);
        r.previousRelations.assign(kRaces, 1);
        r.engagedBy.assign(kRaces, 0);
        r.voteFor = i;
        r.drive = r.weapons = r.shields = r.cargo = 2;
        r.shipTypes.emplace_back("Gun", 10, 2, 3, 4, 0);
        r.shipTypes.emplace_back("Freighter", 8, 0, 0, 1, 6);
    }
    // Races 2k and 2k+1 are at war: their battles are the large fights of the turn.
    for (int k = 0; k < battles; ++k) {
        const int a = (2 * k) % kRaces, b = (2 * k + 1) % kRaces;
        g.Races[a].relations[b] = 0;
        g.Races[b].relations[a] = 0;
    }
    const int side = static_cast<int>(std::sqrt(static_cast<double>(planets)));
    g.Planets.reserve(planets);
    for (int i = 0; i < planets; ++i) {
        Planet p;
        p.SetParent(&g);
        p.number = i;
        p.name = "P" + std::to_string(i);
        p.x = (i % side) * g.Size / side;
        p.y = (i / side) * g.Size / side;
        p.size = 100 + i % 900;
        p.resources = 1;
        p.owner = i % 3 == 0 ? (i / 3) % kRaces : -1;
        p.population = p.owner < 0 ? 0 : p.size * 0.9;
        p.industry = p.population * 0.6;
        p.materials = 20;
        p.L = p.GetProductionPower();
        p.productionKind = i % 2 ? ProduceShips : ProduceCapital;
        p.productionSubject = i % 2 ? "Gun" : "Capital";
        if (i % 7 == 0) p.SetRoute(2, (i + 1) % planets);
        g.Planets.push_back(p);
        if (p.owner >= 0) g.Races[p.owner].ownedPlanets.insert(i);
    }
    for (Race& r : g.Races) {
        r.groups.reserve(groupsPerRace + 4);
        for (int k = 0; k < groupsPerRace; ++k) {
            Group grp;
            grp.SetParent(&g);
            grp.owner = grp.builder = r.number;
            grp.shipType = k % 2;
            grp.ships = 1 + k % 9;
            grp.drive = grp.weapons = grp.shields = grp.cargo = 1.5;
            const int at = (r.number * 37 + k * 13) % planets;
            grp.origin = grp.destination = at;
            grp.x = g.Planets[at].x;
            grp.y = g.Planets[at].y;
            r.AddGroup(grp);
            if (k % 3 == 1) r.groups.back().SendTo((at + 101) % planets);
        }
    }
    // The battles: 1,000 to 10,000 ships a side at one planet each.
    for (int k = 0; k < battles; ++k) {
        const int planet = (k * 97 + 5) % planets;
        for (int s = 0; s < 2; ++s) {
            Race& r = g.Races[(2 * k + s) % kRaces];
            Group grp;
            grp.SetParent(&g);
            grp.owner = grp.builder = r.number;
            grp.shipType = 0;
            grp.ships = 1000 + (k * 450) % 9001;
            grp.drive = grp.weapons = grp.shields = grp.cargo = 2;
            grp.origin = grp.destination = planet;
            grp.x = g.Planets[planet].x;
            grp.y = g.Planets[planet].y;
            r.AddGroup(grp);
        }
    }
    return game;
}

}  // namespace benchsupport
