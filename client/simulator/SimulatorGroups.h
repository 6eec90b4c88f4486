#pragma once
// What the simulator's groups table does to the document's sides, without a
// window: groups found by id across the sides, edited groups written back or
// added, groups duplicated, split, removed, cleared, moved to another side,
// switched on and off. Group ids are unique
// across all sides and come from the document's counter (ids only grow).
// Every function takes the sides' lock itself; UI thread.
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "client/foundation/ObjectLock.h"
#include "client/records/SimulatorSide.h"

// count technology states: the first, then each one step higher (drive,
// weapons, shields, cargo); a level never goes below 0. count is held to
// 1 .. kMaxTechSteps.
constexpr int kMaxTechSteps = 100;
std::vector<SimulatorTechLevels> TechLevelSteps(const SimulatorTechLevels& first, const SimulatorTechLevels& step,
                                                int count);

class CSimulatorGroups {
public:
    using Sides = CLockedMap<uint8_t, CSimulatorSide>;
    // The side number that stands for every side.
    static constexpr int kAllSides = -1;

    // sides and counter outlive the object (the document's).
    CSimulatorGroups(Sides* sides, int32_t* counter) : m_sides(sides), m_counter(counter) {}

    // Copies of the groups whose ids are listed, side by side in ascending side number.
    std::vector<S_GROUPINSIMULATOR> Copies(const std::set<int32_t>& ids) const;
    // Edited groups: one with an id replaces every group of that id; a new one
    // (negative id) joins the shown side with a new id, and is dropped when
    // every side is shown. Answers the number of groups written or added.
    size_t ApplyEdited(const std::vector<S_GROUPINSIMULATOR>& edited, int shownSide);
    // A copy of each listed group at the end of its side, with a new id.
    void Duplicate(const std::set<int32_t>& ids);
    // The listed groups leave every side.
    void Remove(const std::set<int32_t>& ids);
    // Every group of the shown side (of every side for kAllSides) goes; the sides stay.
    void Clear(int shownSide);
    // k ships of the group of that id (every side holding it) into a new group
    // at the end of its side; false when no group of that id has two ships.
    bool Split(int32_t id, int32_t k);
    // The listed groups move to the end of the target side (made when missing),
    // keeping their ids; answers how many moved.
    size_t Move(const std::set<int32_t>& ids, uint8_t target);
    // The design of the group of that id once more per technology state, each
    // a new group of the same ships at the end of the group's side (the first
    // side holding it); answers how many were added.
    size_t AddAtTechLevels(int32_t id, const std::vector<SimulatorTechLevels>& states);
    // Switches the group of the side on or off; false when it is not there.
    bool SetEnabled(uint8_t side, int32_t id, bool enabled);

private:
    // The counter raised to the largest id in use, so a new id is never one a group holds.
    void CatchUpCounter();

    Sides* m_sides;
    int32_t* m_counter;
};
