#pragma once
// Which ship types of a race carry which name, while a run of orders designs,
// renames and deletes types one at a time: without it every design order
// reads all the race's types, which a file of thousands of designs cannot
// afford. Active on its thread for the race from construction to destruction
// (one at a time; an inner one hides an outer one).
//
// The index may list types that no longer carry a name (they are dropped when
// the name is next asked for) but never misses one that does: types appended
// to the race are taken in as they appear, a race whose type list got shorter
// is indexed anew, and code that renames an existing type tells the index
// (NoteNameFor).
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/kernel/Race.h"

namespace VORLAX_TURN {

class ShipTypeNames {
public:
    explicit ShipTypeNames(const VORLAX_KERNEL::Race& race);
    ~ShipTypeNames();
    ShipTypeNames(const ShipTypeNames&) = delete;
    ShipTypeNames& operator=(const ShipTypeNames&) = delete;

    // The index active on this thread for the race, or null.
    static ShipTypeNames* ActiveFor(const VORLAX_KERNEL::Race& race);
    // Tells the index active for the race, if any, that the type at the index was just renamed.
    static void NoteNameFor(const VORLAX_KERNEL::Race& race, int index) {
        if (ShipTypeNames* active = ActiveFor(race)) active->NoteName(index);
    }

    // Ascending indexes of the types that carry the name.
    const std::vector<int32_t>& TypesNamed(const std::string& name);
    void NoteName(int index);
    // Forgets everything: the next question indexes all types anew.
    void Reset();

private:
    void CatchUp();
    void Add(const std::string& name, int32_t index);

    const VORLAX_KERNEL::Race& m_race;
    ShipTypeNames* m_outer;
    size_t m_seen = 0;  // types [0, m_seen) are indexed
    std::unordered_map<std::string, std::vector<int32_t>> m_byName;
};

// The first of the race's types (by index) named `name` that `accept` takes,
// or -1; through the active index when there is one.
template <class Accept>
int FirstShipTypeNamed(const VORLAX_KERNEL::Race& race, const std::string& name, Accept accept) {
    if (ShipTypeNames* index = ShipTypeNames::ActiveFor(race)) {
        for (int32_t i : index->TypesNamed(name))
            if (accept(race.shipTypes[static_cast<size_t>(i)])) return i;
        return -1;
    }
    for (size_t i = 0; i < race.shipTypes.size(); ++i)
        if (race.shipTypes[i].name == name && accept(race.shipTypes[i])) return static_cast<int>(i);
    return -1;
}

}  // namespace VORLAX_TURN
