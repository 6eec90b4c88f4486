#pragma once
// For every planet, which race has the most mass of ships there, kept in a
// summary that its caller owns between calls and asks to rebuild by setting
// its flag. The caller holds the database's lock; callers that share one
// summary between threads guard it themselves.
#include <map>
#include <string>

#include "client/turndata/GameDBRecords.h"

class CGameDB;

struct S_PLANETMASSENTRY {
    int32_t number = 0;
    std::u16string planetName;
    std::u16string ownerName;
    std::u16string predominantRace;
};

struct S_GROUPMASSSUMMARY {
    std::map<S_STORAGELINK, S_PLANETMASSENTRY> planets;  // by page, then slot
    int32_t rebuild = 1;
};

// Mass of a group: (load + empty ship mass) × ships, the load being the cargo
// quantity over the cargo technology when that is above 0.
float GroupMass(const S_GROUPTECHSTATE& group, const S_SHIPTYPERECORD& type);

// Rebuilds the summary when its flag is set and clears the flag; entries are
// refreshed, never removed, and a member without a new value keeps the old
// one. Always true.
bool CollectGroupMasses(CGameDB& db, S_GROUPMASSSUMMARY& summary);
