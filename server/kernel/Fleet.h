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

// Which groups of a race carry which fleet name, while a run of orders
// changes fleets one at a time: without it each refresh of a fleet walks all
// groups, which a file of thousands of join orders on thousands of groups
// cannot afford. Active on its thread for the race from construction to
// destruction (one at a time; an inner one hides an outer one).
//
// The index may list groups that no longer carry a name (they are dropped
// when the name is next asked for) but never misses one that does: groups
// appended to the race are taken in as they appear, a race whose group list
// got shorter is indexed anew, and code that gives an existing group a fleet
// name tells the index (NoteName). Clearing a name needs no word.
class FleetNameIndex {
public:
    explicit FleetNameIndex(Race& race);
    ~FleetNameIndex();
    FleetNameIndex(const FleetNameIndex&) = delete;
    FleetNameIndex& operator=(const FleetNameIndex&) = delete;

    // The index active on this thread for the race, or null.
    static FleetNameIndex* ActiveFor(const Race& race);
    // Ascending indexes of the groups that carry the name (an empty name has none).
    const std::vector<int32_t>& GroupsNamed(const std::string& name);
    // The group at the index was just given its fleet name.
    void NoteName(int index);
    // Forgets everything: the next question indexes all groups anew.
    void Reset();

    // Tells the index active for the race, if any, that the group was named.
    static void NoteNameFor(const Race& race, int index) {
        if (FleetNameIndex* active = ActiveFor(race)) active->NoteName(index);
    }

private:
    void CatchUp();
    void Add(const std::string& name, int32_t index);

    Race& m_race;
    FleetNameIndex* m_outer;
    size_t m_seen = 0;  // groups [0, m_seen) are indexed
    std::unordered_map<std::string, std::vector<int32_t>> m_byName;
};

}  // namespace VORLAX_KERNEL
