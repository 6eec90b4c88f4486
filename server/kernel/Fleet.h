#pragma once
// A named fleet of one race. Membership is carried by the groups (their
// fleetName); `members` is a cache of their indexes rebuilt by Update. Used
// under the game's lock.
#include <cstdint>
#include <string>
#include <vector>

#include "server/kernel/ParentLink.h"
#include "server/kernel/PointT.h"

namespace VORLAX_KERNEL {

class Race;

class Fleet : public PointT<double>, public ParentLink {
public:
    Fleet() = default;
    Fleet(const Fleet&) = default;
    Fleet& operator=(const Fleet&) = default;

    void Write(GameDbWriter& out, const Game& game) const override;
    void Read(GameDbReader& in, Game& game) override;

    // The owner race, null when the owner number is not a race of the game.
    Race* GetOwner() const;
    void Update();
    void AddGroup(int index);
    bool RemoveGroup(int index);
    // Sends the fleet and its members to a planet of the game; false (nothing
    // changed) for a number that is no planet. Stale member indexes are skipped.
    bool SendTo(int planet);
    double GetSpeed();
    std::string GetStateName() const;

    int32_t number = -1;
    std::string name;
    int32_t owner = -1;
    int32_t origin = -1;
    int32_t destination = -1;
    double distanceLeft = 0;
    std::vector<int32_t> members;
    int32_t state = 0;
};

}  // namespace VORLAX_KERNEL
