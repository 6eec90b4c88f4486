#pragma once
// Records copied out of a turn database for views, dialogs, calculators, the
// simulator and scripts: value types holding the file's record blocks byte
// for byte, the links they came from and their texts already read. They stay
// valid after the database is unmapped or closed, and copy deeply.
#include <list>
#include <string>

#include "client/turndata/GameDBRecords.h"

namespace DROP {

// The owner race part that every other DROP record begins with.
struct S_DROPRACE {
    S_STORAGELINK raceLink;
    S_RACESTATE race;
    std::u16string raceName;
};

struct S_DROPGROUP {
    S_DROPRACE owner;
    S_GROUPTECHSTATE group;
    S_STORAGELINK shipTypeLink;
    S_SHIPTYPERECORD shipType;
    std::u16string shipTypeName;
    S_PLANETSTATE planet;  // the origin while launched, else the destination
    S_STORAGELINK planetLink;
    std::u16string planetName;
    std::u16string production;  // what that planet produces
    std::u16string fleetName;   // empty when the group is in no fleet
    float productionFigure = 0;
    float furtherFigure = 1.0f;
};

struct S_DROPPLANET {
    S_DROPRACE owner;  // empty when the planet is not owned
    S_PLANETSTATE planet;
    S_STORAGELINK planetLink;
    std::u16string name;
    std::u16string production;
    int32_t displayKind = 0;  // 0 unidentified, 1 uninhabited, 2 own, 3 owner at war, 4 owner at peace
    int32_t moving = 0;
    int32_t arrival = 0;
    float nextX = 0, nextY = 0;
    float productionFigure = 0;

    // An unnamed planet is named "#" and its number.
    void MakeNameFromNumber();
};

struct S_DROPSHIPTYPE {
    S_DROPRACE owner;
    S_SHIPTYPERECORD shipType;
    S_STORAGELINK shipTypeLink;
    std::u16string name;
    int32_t ships = 0;    // ships of the race's groups of this type
    int32_t planets = 0;  // the race's planets that build it
    std::u16string firstPlanet;
};

struct S_DROPSCIENCE {
    S_DROPRACE owner;
    S_SCIENCERECORD science;
    std::u16string name;
    int32_t planets = 0;  // the race's planets that research it
    std::u16string firstPlanet;
};

struct S_DROPFLEET {
    S_DROPRACE owner;
    S_FLEETRECORD fleet;
    std::u16string name;
    S_PLANETSTATE planet;
    std::u16string planetName;
    S_STORAGELINK planetLink;
    std::list<S_DROPGROUP> groups;
};

}  // namespace DROP

// A planet and the destinations of its four cargo routes (kinds 0-3), with a text.
struct S_PLANETROUTES {
    DROP::S_DROPPLANET planets[5];
    std::u16string text;
};
