/*
 * Builds group records through MakeGroup and gathers them into fleet records for one planet.
 */
#pragma once
// Test records shared by the core's and the window's tests.
#include <array>
#include <list>
#include <string>

#include "GroupFixtures.h"

inline DROP::S_DROPGROUP Group(int number, int ships, const std::u16string& type, float drive,
                               const std::u16string& fleet, int state = 0, const std::u16string& planet = u"Mars") {
    S_GROUPSPEC s;
    s.number = number;
    s.ships = ships;
    s.type = type;
    s.drive = drive;
    s.planet = planet;
    // A drive below 5 stands for a type with nothing but its drive: at drive 1 a ship weighs 1.
    if (drive < 5) s.weapons = s.shields = s.cargo = 0, s.armament = 0;
    DROP::S_DROPGROUP g = MakeGroup(s);
    g.fleetName = fleet;
    g.group.state = state;
    return g;
}

// The name is not copied into the groups; they keep the fleetName they were built with.
inline DROP::S_DROPFLEET Fleet(const std::u16string& name, std::list<DROP::S_DROPGROUP> groups,
                               const std::u16string& planet = u"Mars") {
    DROP::S_DROPFLEET f;
    f.name = name;
    f.planetName = planet;
    f.groups = std::move(groups);
    return f;
}
