#pragma once
// Test records shared by the core's and the window's tests.
#include <array>
#include <list>
#include <string>

#include "GroupFixtures.h"

// A group with levels 1 and the race's levels given; blocks as given; production as budget.
inline DROP::S_DROPGROUP Upgradable(int number, int ships, std::array<float, 5> blocks, std::array<float, 4> race,
                                    float production) {
    S_GROUPSPEC s;
    s.number = number;
    s.ships = ships;
    s.drive = blocks[0];
    s.armament = int(blocks[1]);
    s.weapons = blocks[2];
    s.shields = blocks[3];
    s.cargo = blocks[4];
    DROP::S_DROPGROUP g = MakeGroup(s);
    for (int i = 0; i < 4; ++i) g.owner.race.tech[i] = race[size_t(i)];
    g.planet.freeProduction = production;
    return g;
}
