/*
 * Fills a Game by hand, in an order that matters: races, then the planets they own, then ship
 * types and groups. Numbers are taken from the list's length just before adding, so they equal the
 * index. The references returned point into lists that later additions can grow, so look an
 * element up again by index after adding more.
 */
#pragma once
// Small games for the kernel tests: races and planets attached to their game.
#include <string>
#include <vector>

#include "server/kernel/Game.h"

namespace kerneltest {

using namespace VORLAX_KERNEL;

// Adds a race with relation vectors sized for `total` races (peace with itself only).
inline Race& AddRace(Game& game, const std::string& name, const std::string& password = "") {
    int n = game.GetRaceCount();
    game.Races.emplace_back(&game, n, name, password.empty() ? name + "_pw" : password, name + "@example.org", "-",
                            std::to_string(n), n);
    // Relations are indexed by race number, so the older races must grow as well: adding a third
    // race takes their vectors from 2 entries to 3 and keeps the values already set.
    for (Race& r : game.Races) {
        r.relations.resize(game.Races.size(), 0);
        r.previousRelations.resize(game.Races.size(), 0);
        r.engagedBy.resize(game.Races.size(), 0);
        r.relations[r.number] = 1;
        r.previousRelations[r.number] = 1;
    }
    for (Race& r : game.Races) r.AttachToGame(&game);
    return game.Races.back();
}

inline Planet& AddPlanet(Game& game, const std::string& name, double x, double y, int owner = -1, double size = 100) {
    Planet p;
    p.name = name;
    p.x = x;
    p.y = y;
    p.owner = owner;
    p.size = size;
    p.SetParent(&game);
    p.number = game.GetPlanetCount();
    game.Planets.push_back(p);
    // With no such race, as for the default owner -1, the planet keeps its owner number but enters
    // nobody's list.
    if (Race* r = game.RaceAt(owner)) r->ownedPlanets.insert(p.number);
    return game.Planets.back();
}

inline int AddShipType(Race& race, const std::string& name, double drive, int guns, double weapons, double shields,
                       double cargo) {
    race.shipTypes.emplace_back(name, drive, guns, weapons, shields, cargo);
    return static_cast<int>(race.shipTypes.size() - 1);
}

inline Group& AddGroupAt(Race& race, int shipType, int ships, int planet, int state = In_Orbit) {
    Group g;
    g.SetParent(race.GetParent());
    g.owner = race.number;
    g.builder = race.number;
    g.shipType = shipType;
    g.ships = ships;
    g.origin = planet;
    g.destination = planet;
    g.state = state;
    if (const Planet* p = race.GetParent()->PlanetAt(planet)) {
        g.x = p->x;
        g.y = p->y;
    }
    return race.AddGroup(g);
}

}  // namespace kerneltest
