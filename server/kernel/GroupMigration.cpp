/*
 * Hands each listed group to another race together with a usable ship design. The groups are taken
 * in order of race and group number, and each valid one reshuffles the candidates, so the order of
 * random draws is fixed by the list. A group for which no candidate fits stays untouched.
 */
#include "server/kernel/GroupMigration.h"

#include "server/kernel/Game.h"

namespace VORLAX_KERNEL {

void GroupMigration::Run() {
    for (const auto& [raceNumber, groupNumber] : m_groups) {
        Race* from = m_game.RaceAt(raceNumber);
        Group* group = from ? from->GetGroup(groupNumber) : nullptr;
        const ShipType* type = group ? group->GetShipType() : nullptr;
        if (!type) continue;
        std::vector<int> order = m_candidates;
        for (int i = static_cast<int>(order.size()) - 1; i > 0; --i)
            std::swap(order[i], order[m_game.Random.Int(i + 1)]);
        Race* chosen = nullptr;
        int found = -1;
        for (int candidate : order) {
            Race* x = m_game.RaceAt(candidate);
            if (!x) continue;
            // A candidate with a different design under the same name is passed over, because
            // designs are found by name.
            found = x->FindShipType(type->name);
            if (found < 0) {
                chosen = x;
                break;
            }
            ShipType& same = x->shipTypes[found];
            if (!same.DesignDiffers(*type) && same.IsPredefined() == type->IsPredefined()) {
                same.SetDesign(*type);
                chosen = x;
                break;
            }
        }
        if (!chosen) continue;
        // Both copies are taken before the old group is emptied and before the lists of the chosen
        // race grow, which could move the objects that group and type point to.
        Group copy = *group;
        const ShipType design = *type;
        group->ships = 0;
        copy.ships = copy.initialShips;
        copy.owner = chosen->number;
        copy.fleetName.clear();
        if (found < 0) {
            chosen->shipTypes.push_back(design);
            copy.shipType = static_cast<int32_t>(chosen->shipTypes.size() - 1);
        } else {
            copy.shipType = found;
        }
        chosen->AddGroup(copy);
    }
}

}  // namespace VORLAX_KERNEL
