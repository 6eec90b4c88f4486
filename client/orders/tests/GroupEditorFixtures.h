/*
 * Builds two-ship simulator groups and a level lookup whose four values all differ, so a test can
 * tell which block's level was taken.
 */
#pragma once
// Test records shared by the core's and the window's tests.
#include <array>
#include <string>

#include "client/orders/GroupEditorCore.h"

inline S_GROUPINSIMULATOR Group(float drive, float weapons, int armament, float weaponsTech, float cargo = 0,
                                float cargoTech = 0, float load = 0) {
    S_GROUPINSIMULATOR g;
    g.data.owner.raceName = u"Zorgons";
    g.data.group.ships = 2;
    g.data.shipType.drive = drive;
    g.data.shipType.weapons = weapons;
    g.data.shipType.armament = armament;
    g.data.shipType.cargo = cargo;
    // Unlike the level 2.5 from Levels, so a kept technology and a newly taken one can be told
    // apart.
    g.data.group.tech[0] = drive > 0 ? 1.5f : 0;
    g.data.group.tech[1] = weaponsTech;
    g.data.group.tech[3] = cargoTech;
    g.data.group.load = load;
    return g;
}

// The race name is ignored: every owner has these levels.
inline std::array<float, 4> Levels(const std::u16string&) { return {2.5f, 1.7f, 1.3f, 1.1f}; }
