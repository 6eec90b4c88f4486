#pragma once
// Plain records that the turn readers hand to the map view, the object views
// and the tools: copies of file records with their links and the names behind
// them. Value types: valid after the database is unmapped, copied freely.
#include <string>
#include <vector>

#include "client/turndata/DropRecords.h"
#include "client/turndata/GameDBRecords.h"

// One entry of a finished game's final race states.
struct S_FINALSTATE {
    int32_t state = 0;
    std::u16string raceName;
    int32_t winner = 0;
};

// A copy of an unidentified-group point and its link.
struct S_UNIDENTIFIEDGROUP {
    S_UNIDENTIFIEDRECORD record;
    S_STORAGELINK link;
};

// An incoming enemy group with both planets read.
struct S_INCOMINGITEM {
    float x = 0, y = 0;
    S_STORAGELINK origin, destination;
    float distance = 0, speed = 0, mass = 0;
    S_STORAGELINK link;
    DROP::S_DROPPLANET originPlanet, destinationPlanet;
};

// A damage by explosion with its planet and owner.
struct S_DAMAGEITEM {
    S_DAMAGERECORD record;
    S_STORAGELINK link;
    int32_t wiped = 0;  // the distance is below 0.01
    DROP::S_DROPPLANET planet;
    DROP::S_DROPRACE owner;
};

// A bombing with its planet, attacker and owner.
struct S_BOMBINGITEM {
    S_STORAGELINK link;
    S_BOMBINGRECORD record;
    DROP::S_DROPPLANET planet;
    DROP::S_DROPRACE attacker, owner;
};

struct S_MAPPOINT {
    float x = 0, y = 0;
};

#pragma pack(push, 1)
// Two planets joined by a travel factor, with their positions (32 bytes).
struct S_PLANETPAIR {
    float x1 = 0, y1 = 0;
    S_STORAGELINK first;
    float x2 = 0, y2 = 0;
    S_STORAGELINK second;
    float value = 0;
};
#pragma pack(pop)
static_assert(sizeof(S_PLANETPAIR) == 32);

// Planets forming a zone (flag 1, closed) or a line (flag 0) with its factor.
struct S_PLANETLIST {
    std::vector<S_MAPPOINT> points;
    float value = 0;
    uint8_t flag = 0;
};

// A planet as the maps keyed by lower-cased name hold it.
struct S_PLANETBYNAME {
    int32_t number = 0;
    std::u16string name;
    std::u16string extra;  // not set by the readers
    std::u16string ownerName;
    int32_t kind = 0;
};
