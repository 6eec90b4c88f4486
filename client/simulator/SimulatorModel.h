#pragma once
// What the simulator adds to the shared simulator records: side letters, the
// appending of copied groups to a side, the choice of a new side's number and
// the relation as the simulator's window holds it (with the ids of the two
// side windows it joins). Callers hold the lock of the sides they change.
#include <cstdint>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "client/records/SimulatorSide.h"
#include "client/turndata/DropRecords.h"

using SimulatorSides = std::map<uint8_t, CSimulatorSide>;
using SimulatorRelations = std::vector<S_SIMULATOR_RELATION>;

// Relation states.
enum : int32_t { kRelationNone = 0, kRelationAll = 1, kRelationFromTo = 2, kRelationToFrom = 3 };

// 0 "A" ... 25 "Z", then two letters: 26 "AA", 51 "AZ", 52 "BA".
std::wstring GetSideLetters(uint8_t side);

// Appends one group per list element (in list order) with a copy of the
// element as its game data; each takes the counter incremented first as its
// id and its total's id. An empty list changes nothing.
void AddGroupsToSimulatorSide(CSimulatorSide& side, const std::list<DROP::S_DROPGROUP>& groups, int32_t& counter);

struct S_VIEWERSIDE;
// A side of a battle of a turn put into the simulator: one group per
// technology state of each of its battle groups (race, ship type, that
// state and its ships at the start of the battle), in order, with new ids.
void AddBattleSideToSimulatorSide(const S_VIEWERSIDE& battleSide, CSimulatorSide& side, int32_t& counter);

// The lowest side number that no side uses yet; none when all 256 are taken.
// A new side never reuses the number of a side that still exists.
std::optional<uint8_t> FreeSideNumber(const SimulatorSides& sides);

// A relation in the simulator's window: the two side windows it joins.
struct S_VIEWSIMULATOR_RELATION : S_SIMULATOR_RELATION {
    S_VIEWSIMULATOR_RELATION() = default;
    S_VIEWSIMULATOR_RELATION(uint8_t from, uint8_t to, int32_t state, int fromWindow, int toWindow)
        : S_SIMULATOR_RELATION(from, to, state), fromWindow(fromWindow), toWindow(toWindow) {}
    // A relation of a side with itself, or of a window with itself, joins nothing.
    bool IsDegenerate() const { return from == to || fromWindow == toWindow; }

    int fromWindow = -1;
    int toWindow = -1;
    int selected = 0;
};
