/*
 * Fills a game by plain arithmetic on the indexes, without random numbers, so the same scale gives
 * the same content each time. Races come first, then planets, which enter themselves in their
 * owner's set, then each race's groups and fleets. The links to the game are set last, when the
 * vectors have their final size.
 */
#pragma once
// The large game the game database benchmarks save and load: 50 races, 2,000
// planets and 50,000 groups, or that many planets and groups times a scale
// (to show that a figure grows in line with the game).
#include <string>

#include "server/kernel/Game.h"

namespace LargeGame {

using namespace VORLAX_KERNEL;

constexpr int kRaces = 50;
constexpr int kPlanets = 2000;
constexpr int kGroupsPerRace = 1000;

// Expects a fresh game: ship types, sciences and fleets are appended, so a second call on the same
// game would double them. The number of races does not grow with the scale.
inline void BuildLargeGame(Game& game, int scale = 1) {
    const int planets = kPlanets * scale;
    const int groupsPerRace = kGroupsPerRace * scale;
    game.Name = "large";
    game.Size = 800;
    game.Turn = 120;
    game.DatabaseState = DbLoaded;
    game.Races.resize(kRaces);
    for (int i = 0; i < kRaces; ++i) {
        Race& r = game.Races[i];
        r.number = i;
        r.voteFor = i;
        r.name = "Race" + std::to_string(i);
        r.password = r.name + "_pw";
        r.address = r.name + "@example.org";
        r.relations.assign(kRaces, 0);
        r.relations[i] = 1;
        r.previousRelations = r.relations;
        r.engagedBy.assign(kRaces, 0);
        for (int t = 0; t < 60; ++t) r.shipTypes.emplace_back("Type" + std::to_string(t), 1 + t, t % 3, 1, 1, t % 2);
        r.sciences.emplace_back("Balanced", 0.25, 0.25, 0.25, 0.25);
    }
    game.Planets.resize(planets);
    for (int p = 0; p < planets; ++p) {
        Planet& planet = game.Planets[p];
        planet.number = p;
        planet.name = "P" + std::to_string(p);
        planet.x = (p * 37) % 800;
        planet.y = (p * 91) % 800;
        // Remainders 0 to 49 name a race and 50 means no owner, so planets 50, 101, 152 and so on
        // are free.
        planet.owner = p % (kRaces + 1) == kRaces ? -1 : p % (kRaces + 1);
        planet.size = 100 + p % 900;
        planet.population = planet.size;
        planet.industry = planet.size / 2;
        planet.productionSubject = "Type1";
        // Keeps the race's set in step with the planet's owner field.
        if (planet.owner >= 0) game.Races[planet.owner].ownedPlanets.insert(p);
    }
    for (Race& r : game.Races) {
        r.groups.resize(groupsPerRace);
        for (int g = 0; g < groupsPerRace; ++g) {
            Group& group = r.groups[g];
            group.number = g;
            group.owner = r.number;
            group.builder = r.number;
            // Stays within the 60 ship types made for each race above.
            group.shipType = g % 60;
            group.ships = 1 + g % 20;
            group.origin = (g * 7) % planets;
            group.destination = (g * 13) % planets;
            group.state = g % 3 ? In_Orbit : In_Space;
            group.distanceLeft = g % 17;
            // Groups 0, 100, 200 and so on each name a fleet; at scale 1 that is Fleet0 to Fleet9,
            // the same names the loop below creates.
            if (g % 100 == 0) group.fleetName = "Fleet" + std::to_string(g / 100);
        }
        for (int f = 0; f < groupsPerRace / 100; ++f) {
            Fleet fleet;
            fleet.name = "Fleet" + std::to_string(f);
            fleet.number = f;
            fleet.owner = r.number;
            r.fleets.push_back(fleet);
        }
    }
    for (Planet& p : game.Planets) p.SetParent(&game);
    for (Race& r : game.Races) r.AttachToGame(&game);
}

}  // namespace LargeGame
