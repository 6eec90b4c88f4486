/*
 * Turns a short specification into the nested records that the dialogs' cores take. A test names
 * only the fields that matter to it, and the defaults describe an armed cruiser at Mars. Race and
 * planet records get just the few fields set here.
 */
#pragma once
// Group, planet and race records as the group dialogs receive them from their callers.
#include <string>

#include "client/turndata/DropRecords.h"

// Must stay an aggregate, and its fields in this order: tests fill it with designated
// initializers, which have to follow the order of declaration.
struct S_GROUPSPEC {
    int number = 1;
    int ships = 5;
    std::u16string type = u"Cruiser";
    float drive = 10, weapons = 2, shields = 5, cargo = 4;
    int armament = 3;
    float techs[4] = {1, 1, 1, 1};
    int cargoKind = 3;
    float load = 0;
    float x = 0, y = 0;
    std::u16string planet = u"Mars";
    float capital = 0, materials = 0, colonists = 0;
};

inline DROP::S_DROPGROUP MakeGroup(const S_GROUPSPEC& s) {
    DROP::S_DROPGROUP g;
    g.owner.raceName = u"Zorgons";
    for (int i = 0; i < 4; ++i) g.group.tech[i] = s.techs[i];
    g.group.number = s.number;
    g.group.ships = s.ships;
    g.group.cargo = s.cargoKind;
    g.group.load = s.load;
    g.shipType.drive = s.drive;
    g.shipType.weapons = s.weapons;
    g.shipType.shields = s.shields;
    g.shipType.cargo = s.cargo;
    g.shipType.armament = s.armament;
    g.shipTypeName = s.type;
    g.planet.x = s.x;
    g.planet.y = s.y;
    g.planet.capital = s.capital;
    g.planet.materials = s.materials;
    g.planet.colonists = s.colonists;
    g.planetName = s.planet;
    // Every group gets the same link whatever its planet's name or position, so tests cannot tell
    // planets apart by it.
    g.planetLink = S_STORAGELINK{1, 1};
    return g;
}

inline DROP::S_DROPRACE MakeRace(const std::u16string& name) {
    DROP::S_DROPRACE r;
    r.raceName = name;
    return r;
}

inline DROP::S_DROPPLANET MakePlanet(const std::u16string& name, int number, float x, float y) {
    DROP::S_DROPPLANET p;
    p.name = name;
    p.planet.number = number;
    p.planet.x = x;
    p.planet.y = y;
    return p;
}
