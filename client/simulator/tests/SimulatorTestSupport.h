/*
 * Builds simulator sides from short specs: MakeSide turns each GroupSpec into a drop group with
 * MakeGroup and appends it in the given order, and the caller's counter, raised for each, supplies
 * the ids.
 */
#pragma once
// Small set-ups for the simulator's tests: groups of a given design and sides of them.
#include <string>

#include "client/foundation/tests/CoreTestApp.h"
#include "client/simulator/SimulationEngine.h"

inline void EnsureCoreApplication() { CoreTestApp(); }

// Tests write {5} for five ships, so ships has to stay the first member; designated initialisers
// need the order of the others kept too.
struct GroupSpec {
    int32_t ships = 1;
    int32_t guns = 0;
    float weapons = 0;
    float shields = 0;
    float drive = 1;
    std::u16string type = u"Ship";
    float weaponsTech = 1;
    float shieldsTech = 1;
};

inline DROP::S_DROPGROUP MakeGroup(const GroupSpec& s) {
    DROP::S_DROPGROUP g;
    g.owner.raceName = u"Race";
    g.shipTypeName = s.type;
    g.shipType.drive = s.drive;
    g.shipType.weapons = s.weapons;
    g.shipType.shields = s.shields;
    g.shipType.armament = s.guns;
    g.group.tech[0] = 1;
    g.group.tech[1] = s.weaponsTech;
    g.group.tech[2] = s.shieldsTech;
    g.group.tech[3] = 1;
    g.group.ships = s.ships;
    return g;
}

inline CSimulatorSide MakeSide(uint8_t number, std::initializer_list<GroupSpec> groups, int32_t& counter) {
    CSimulatorSide side(number);
    for (const GroupSpec& g : groups) side.AppendGroup(MakeGroup(g), counter);
    return side;
}

// at() throws on a side or group that is not there, so a wrong index fails the test.
inline int32_t Alive(const SimulatorSides& sides, uint8_t side, size_t group) {
    return sides.at(side).groups.at(group).remaining;
}
