/*
 * Keeps a fleet in step with the groups that carry its name. Update rebuilds the member indexes
 * and takes place and flight from the first matching group; SendTo and GetSpeed then walk those
 * indexes. Groups are reached through the owner race, itself looked up by number in the parent
 * game.
 */
#include "server/kernel/Fleet.h"

#include <algorithm>
#include <limits>

#include "server/kernel/Game.h"
#include "server/kernel/KernelRandom.h"

namespace VORLAX_KERNEL {

Race* Fleet::GetOwner() const {
    Game* g = GetParent();
    return g ? g->RaceAt(owner) : nullptr;
}

void Fleet::Update() {
    members.clear();
    Race* r = GetOwner();
    // The list is already cleared, so a fleet without an owner ends up with no members.
    if (!r) return;
    FleetNameIndex* index = FleetNameIndex::ActiveFor(*r);
    UpdateFrom(*r, index ? &index->Named(name) : nullptr);
}

void Fleet::UpdateFrom(Race& r, const std::vector<int32_t>* candidates) {
    const size_t count = candidates ? candidates->size() : r.groups.size();
    for (size_t k = 0; k < count; ++k) {
        const size_t index = candidates ? static_cast<size_t>((*candidates)[k]) : k;
        Group& g = r.groups[index];
        // Candidates may include groups that do not belong, so name and ships are tested on both
        // paths.
        if (g.fleetName != name || g.ships <= 0) continue;
        if (members.empty()) {
            x = g.x;
            y = g.y;
            distanceLeft = g.distanceLeft;
            origin = g.origin;
            state = g.state;
            destination = g.destination;
        } else {
            // Only place and remaining distance are copied; a later member keeps its own origin,
            // state and destination.
            g.x = x;
            g.y = y;
            g.distanceLeft = distanceLeft;
        }
        members.push_back(static_cast<int32_t>(index));
    }
}

const std::vector<Group>& GroupFleetNames::Items(const Race& race) { return race.groups; }
const std::string& GroupFleetNames::NameOf(const Group& group) { return group.fleetName; }
template class RaceNameIndex<GroupFleetNames>;

// Changes the cache only: fleetName is untouched, so the next Update drops a group that does not
// carry the name.
void Fleet::AddGroup(int index) {
    if (std::find(members.begin(), members.end(), index) == members.end()) members.push_back(index);
}

bool Fleet::RemoveGroup(int index) {
    auto it = std::find(members.begin(), members.end(), index);
    if (it == members.end()) return false;
    members.erase(it);
    return true;
}

bool Fleet::SendTo(int planet) {
    const Game* game = GetParent();
    if (!game || !game->PlanetAt(planet)) return false;
    destination = planet;
    // A fleet sent to its own origin gets state 0, one sent anywhere else state 1.
    state = planet != origin ? 1 : 0;
    Race* r = GetOwner();
    if (!r) return true;
    Group* first = nullptr;
    for (int32_t index : members)
        if (Group* g = r->GetGroup(index)) {
            g->SendTo(planet);
            if (!first) first = g;
        }
    // Read after the members were sent, so the fleet takes the new distance of its first valid
    // member.
    if (first) distanceLeft = first->distanceLeft;
    return true;
}

double Fleet::GetSpeed() {
    if (members.empty()) Update();
    Race* r = GetOwner();
    if (members.empty() || !r) return 0.0;
    const Game* game = GetParent();
    const bool towing = game && game->IsTowingVersion();
    double slowest = std::numeric_limits<double>::infinity();
    double pull = 0.0, mass = 0.0;
    bool any = false;
    for (int32_t index : members) {
        const Group* g = r->GetGroup(index);
        if (!g || g->fleetName != name) continue;
        any = true;
        if (towing) {
            const ShipType* t = g->GetShipType();
            // Towing shares the pull over the whole mass: a pull of 400 on a mass of 40 gives
            // speed 10, and a group without drive adding another 40 of mass lowers it to 5.
            pull += 20.0 * (t ? t->drive : 0.0) * RoundTo2(g->GetDrive()) * g->ships;
            mass += g->GetMass() * g->ships;
        } else {
            slowest = std::min(slowest, g->GetOwnSpeed());
        }
    }
    // With only stale indexes, the non-towing case would otherwise return infinity.
    if (!any) return 0.0;
    if (towing) return mass > 0.0 ? pull / mass : 0.0;
    return slowest;
}

std::string Fleet::GetStateName() const { return StateName(state); }

// Read takes the fields in this same order, so change both together. The members are not written,
// as Update can rebuild them.
void Fleet::Write(GameDbWriter& out, const Game&) const {
    WritePoint(out);
    out.WriteString(name);
    out.WriteInt32(number);
    out.WriteInt32(origin);
    out.WriteInt32(destination);
    out.WriteDouble(distanceLeft);
    out.WriteInt32(owner);
    out.WriteInt32(state);
}

void Fleet::Read(GameDbReader& in, Game& game) {
    SetParent(&game);
    ReadPoint(in);
    name = in.ReadString();
    number = in.ReadInt32();
    origin = in.ReadInt32();
    destination = in.ReadInt32();
    distanceLeft = in.ReadDouble();
    owner = in.ReadInt32();
    state = in.ReadInt32();
    members.clear();
}

}  // namespace VORLAX_KERNEL
