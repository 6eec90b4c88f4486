#pragma once
// Which ship types of a race carry which name, while a run of orders designs,
// renames and deletes types one at a time: without it every design order
// reads all the race's types. Code that renames an existing type tells the
// active index (NoteNameFor).
#include <cstdint>
#include <string>
#include <vector>

#include "server/kernel/Race.h"
#include "server/kernel/RaceNameIndex.h"

namespace VORLAX_TURN {

// A race's ship types by name: see RaceNameIndex.
struct ShipTypeNamesKind {
    static const std::vector<VORLAX_KERNEL::ShipType>& Items(const VORLAX_KERNEL::Race& race);
    static const std::string& NameOf(const VORLAX_KERNEL::ShipType& type);
    static constexpr bool kIndexesEmptyNames = true;
};
}  // namespace VORLAX_TURN

extern template class VORLAX_KERNEL::RaceNameIndex<VORLAX_TURN::ShipTypeNamesKind>;

namespace VORLAX_TURN {

using ShipTypeNames = VORLAX_KERNEL::RaceNameIndex<ShipTypeNamesKind>;

// The first of the race's types (by index) named `name` that `accept` takes,
// or -1; through the active index when there is one.
template <class Accept>
int FirstShipTypeNamed(const VORLAX_KERNEL::Race& race, const std::string& name, Accept accept) {
    if (ShipTypeNames* index = ShipTypeNames::ActiveFor(race)) {
        for (int32_t i : index->Named(name))
            if (accept(race.shipTypes[static_cast<size_t>(i)])) return i;
        return -1;
    }
    for (size_t i = 0; i < race.shipTypes.size(); ++i)
        if (race.shipTypes[i].name == name && accept(race.shipTypes[i])) return static_cast<int>(i);
    return -1;
}

}  // namespace VORLAX_TURN
