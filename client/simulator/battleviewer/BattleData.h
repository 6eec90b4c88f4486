#pragma once
// A battle of a turn as the battle viewer keeps it: the request that names
// it, its sides with one group per race and ship type, and its shot protocol
// as indexes into them. Plain values: the viewer owns its copy and never
// holds a reference into the turn database.
#include <cstdint>
#include <string>
#include <vector>

#include "client/turndata/GameDBRecords.h"
#include "client/turndata/GameKey.h"

struct S_BATTLEREQUEST {
    S_GAMEKEY key;
    S_STORAGELINK battle;  // page -1: no battle
    bool operator==(const S_BATTLEREQUEST& o) const {
        return key == o.key && battle.page == o.battle.page && battle.slot == o.battle.slot;
    }
};

// The ships of one race and ship type on one side.
struct S_VIEWERGROUP {
    std::u16string race;
    std::u16string typeName;
    S_SHIPTYPERECORD design;
    S_STORAGELINK shipTypeLink;
    std::vector<S_GROUPTECHSTATE> states;  // one per group of the race and type that fought here
    int32_t initialShips = 0;
    int32_t currentShips = 0;
    int32_t flash = 0;  // counts down from 20 after the group lost ships
    int32_t lost = 0;   // ships lost in the last salvo that hit it
    bool marked = false;
    float largestMass = 0;
};

struct S_VIEWERSIDE {
    std::vector<S_VIEWERGROUP> groups;
    int orientation = 0;  // 1: drawn turned round, facing left
};

enum : int32_t { kShotDestroyed = 0, kShotShields = 1, kShotCaptured = 2 };

struct S_VIEWERSHOT {
    int32_t attackerSide = 0, attackerGroup = 0;
    int32_t targetSide = 0, targetGroup = 0;
    int32_t result = kShotDestroyed;
    int32_t count = 1;  // protocol lines this shot stands for
    bool incredible = false;
    float hitProbability = 0;
    float pickChance = 0;
    bool Kills() const { return result == kShotDestroyed || result == kShotCaptured; }
};

struct S_BATTLEDATA {
    S_BATTLEREQUEST request;
    std::vector<S_VIEWERSIDE> sides;
    std::vector<S_VIEWERSHOT> shots;
};

class CGameDB;
class CGameDBRegistry;

// Fills the data's sides and shots from the turn database of the request's
// key (under the database's lock); an empty battle for page -1. Shots whose
// indexes name no group, or whose count is not positive, are dropped. False
// when no database of the key is open (the data is left alone).
bool LoadBattleData(CGameDBRegistry& registry, S_BATTLEDATA& data);
// The same on an open database whose lock the caller does not hold.
void LoadBattleData(CGameDB& db, S_BATTLEDATA& data);
