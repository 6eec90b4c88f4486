/*
 * Lets RaceNameIndex read a race's ship types by name, and holds the one explicit instantiation of
 * that index.
 */
#include "server/turn/ShipTypeNames.h"

namespace VORLAX_TURN {

const std::vector<VORLAX_KERNEL::ShipType>& ShipTypeNamesKind::Items(const VORLAX_KERNEL::Race& race) {
    return race.shipTypes;
}
const std::string& ShipTypeNamesKind::NameOf(const VORLAX_KERNEL::ShipType& type) { return type.name; }

}  // namespace VORLAX_TURN

template class VORLAX_KERNEL::RaceNameIndex<VORLAX_TURN::ShipTypeNamesKind>;
