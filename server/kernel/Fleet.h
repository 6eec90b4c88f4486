#pragma once
// A named fleet of one race. Membership is carried by the groups (their
// fleetName); `members` is a cache of their indexes rebuilt by Update. Used
// under the game's lock.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/kernel/ParentLink.h"
#include "server/kernel/PointT.h"
#include "server/kernel/RaceNameIndex.h"

namespace VORLAX_KERNEL {

class Race;

class Fleet : public PointT<double>, public ParentLink {
public:
    Fleet() = default;
    Fleet(const Fleet&) = default;
    Fleet& operator=(const Fleet&) = default;
    Fleet(Fleet&&) noexcept = default;
    Fleet& operator=(Fleet&&) noexcept = default;

    void Write(GameDbWriter& out, const Game& game) const override;
    void Read(GameDbReader& in, Game& game) override;

    // The owner race, null when the owner number is not a race of the game.
    Race* GetOwner() const;
    // Rebuilds the member list from the groups: those with ships that carry
    // the fleet's name, in group order; the first gives the fleet its place
    // and flight, the others take the fleet's place. Walks only the groups a
    // FleetNameIndex of the owner names when one is active, else all.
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

private:
    // Update over ascending group indexes among which are all groups of the name.
    void UpdateFrom(Race& race, const std::vector<int32_t>* candidates);
};

class Group;

// A race's groups by the name of the fleet they are in (a group without a
// fleet is in none): see RaceNameIndex.
struct GroupFleetNames {
    static const std::vector<Group>& Items(const Race& race);
    static const std::string& NameOf(const Group& group);
    static constexpr bool kIndexesEmptyNames = false;
};
extern template class RaceNameIndex<GroupFleetNames>;
using FleetNameIndex = RaceNameIndex<GroupFleetNames>;

}  // namespace VORLAX_KERNEL
