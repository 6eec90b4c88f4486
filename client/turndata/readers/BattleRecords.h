#pragma once
// A stored battle rebuilt for replay: its sides, the battle groups of each
// side (one per race and ship type) and its shots as (side, group) indices.
// Value types the battle viewer and the simulator keep after the database is
// unmapped.
#include <list>
#include <map>
#include <utility>
#include <vector>

#include "client/turndata/DropRecords.h"
#include "client/turndata/GameDBRecords.h"

// The ships of one race and ship type on one side.
struct S_BATTLEGROUP {
    DROP::S_DROPSHIPTYPE shipType;
    std::vector<S_GROUPTECHSTATE> groups;
    int32_t ships = 0;      // at the start of the battle
    int32_t shipsLeft = 0;  // after it

    void AddGroup(const S_GROUPTECHSTATE& group) {
        groups.push_back(group);
        ships += group.ships;
        shipsLeft += group.shipsLeft;
    }
};

struct S_BATTLESIDE {
    std::vector<S_BATTLEGROUP> groups;
    std::list<S_STORAGELINK> races;  // in the order they joined the side
};

// One stored shot line (repeated `repetitions` times) as indices into the sides.
struct S_BATTLESHOT {
    int32_t attackerSide = 0;
    int32_t attackerGroup = 0;
    int32_t targetSide = 0;
    int32_t targetGroup = 0;
    int32_t result = 0;  // 0 destroyed, 1 shields, 2 captured
    int32_t repetitions = 0;
};

// (race link, ship-type link) -> (side index, group index) of one battle.
using BattleIndexMap = std::map<std::pair<S_STORAGELINK, S_STORAGELINK>, std::pair<int32_t, int32_t>>;
