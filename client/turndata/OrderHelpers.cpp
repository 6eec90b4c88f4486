/*
 * Answers questions about groups, planets and ship types before an order is applied, and carries
 * out the follow-up changes to planet masses and fleet figures. Chains are walked through m_View,
 * and the tests look at the newest record behind a link, not the one the chain holds. Mass shifts
 * run in two steps: GroupMasses collects one entry per group with a destination, then ShiftMasses
 * applies the entries to writable planet copies. Fleet figures are likewise computed from
 * collected groups before anything is written.
 */
#include "client/turndata/OrderHelpers.h"

#include <map>
#include <vector>

#include "client/turndata/FleetFigures.h"
#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBChainOrdinals.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/GameDBView.h"
#include "client/turndata/GameFormulas.h"

// Returns -1 when no group can be read. Groups in state GS_GONE count as well, since the state is
// not tested.
int32_t COrderHelpers::GetMaxGroupNumber(const S_STORAGELINK& groupChain) const {
    int32_t highest = -1;
    ForEachInPages<RK_GROUP>(m_View, groupChain, [&](const S_STORAGELINK& l, const S_GROUPTECHSTATE* inChain) {
        // A record without a newer link is itself the newest, which saves the lookup.
        if (const S_GROUPTECHSTATE* g = inChain->newer.IsNone() ? inChain : m_View.Newest<RK_GROUP>(l))
            highest = std::max(highest, int32_t(g->number));
        return true;
    });
    return highest;
}

// True when the fleet holds at least one group whose state differs from the given one; a fleet
// without groups gives false.
bool COrderHelpers::FleetHasOtherGroup(const S_STORAGELINK& groupChain, const S_STORAGELINK& fleet,
                                       int32_t state) const {
    bool found = false;
    m_View.ForEach<RK_GROUP>(groupChain, [&](const S_STORAGELINK& l, S_GROUPTECHSTATE*) {
        const S_GROUPTECHSTATE* g = m_View.Newest<RK_GROUP>(l);
        // Each visit overwrites found, so the walk has to stop at the first hit or a later group
        // would erase it.
        found = g && g->fleet == fleet && g->state != state;
        return !found;
    });
    return found;
}

// Groups that are gone do not keep a ship type in use.
bool COrderHelpers::IsShipTypeUsed(const S_STORAGELINK& groupChain, const S_STORAGELINK& shipType) const {
    bool found = false;
    m_View.ForEach<RK_GROUP>(groupChain, [&](const S_STORAGELINK& l, S_GROUPTECHSTATE*) {
        const S_GROUPTECHSTATE* g = m_View.Newest<RK_GROUP>(l);
        found = g && g->state != GS_GONE && g->shipType == shipType;
        return !found;
    });
    return found;
}

namespace {
// The target link is compared together with the production code, because the same field holds a
// ship type under code 4 and a science under code 2.
bool PlanetProduces(const CGameDBView& view, const S_STORAGELINK& planetChain, const S_STORAGELINK& race,
                    int32_t production, const S_STORAGELINK& target) {
    bool found = false;
    view.ForEach<RK_PLANET>(planetChain, [&](const S_STORAGELINK& l, S_PLANETSTATE*) {
        const S_PLANETSTATE* p = view.Newest<RK_PLANET>(l);
        found = p && p->state == 2 && p->owner == race && p->production == production && p->productionTarget == target;
        return !found;
    });
    return found;
}
}  // namespace

bool COrderHelpers::IsShipTypeInProduction(const S_STORAGELINK& planetChain, const S_STORAGELINK& race,
                                           const S_STORAGELINK& shipType) const {
    return PlanetProduces(m_View, planetChain, race, 4, shipType);
}

bool COrderHelpers::IsScienceInResearch(const S_STORAGELINK& planetChain, const S_STORAGELINK& race,
                                        const S_STORAGELINK& science) const {
    return PlanetProduces(m_View, planetChain, race, 2, science);
}

// True when the player's race has no type of that name, or has one with equal blocks. False when
// the given type cannot be read, or when the names agree but the blocks differ.
bool COrderHelpers::MatchesOwnShipType(const S_STORAGELINK& shipType) {
    const S_SHIPTYPERECORD* type = m_View.Newest<RK_SHIPTYPE>(shipType);
    if (!type) return false;
    const S_SHIPTYPERECORD design = *type;
    S_STORAGELINK own;
    const S_SHIPTYPERECORD* mine =
        m_View.FindShipTypeOfRace(m_View.DB().GetRaceName(), m_View.ReadString(design.name), own);
    if (!mine) return true;
    const S_SHIPTYPERECORD* newest = m_View.Newest<RK_SHIPTYPE>(own);
    return newest && ShipTypeBlocksEqual(*newest, design);
}

// One-off form: the planet copies are remembered for this call only. A caller that shifts the same
// masses repeatedly can keep the list and the map and call ShiftMasses itself.
bool COrderHelpers::ShiftGroupMasses(const S_STORAGELINK& groupChain, bool toWar) {
    std::vector<S_GROUPMASS> masses;
    GroupMasses(groupChain, masses);
    PlanetCopies copies;
    return ShiftMasses(masses, toWar, copies);
}

// A group without a destination gives false and leaves out untouched. Ten empty ships with drive
// 2, armament 1, weapons 1, shields 1 and cargo 0 weigh 2 + 1 + 1 = 4 each, so the mass is 40.
bool COrderHelpers::GroupMass(const S_STORAGELINK& group, const S_GROUPTECHSTATE& g, S_GROUPMASS& out) const {
    if (g.destination.IsNone()) return false;
    const S_SHIPTYPERECORD* t = m_View.Newest<RK_SHIPTYPE>(g.shipType);
    out.group = group;
    out.planet = g.destination;
    out.mass = float(double(g.ships) * CalcShipMass(t ? *t : S_SHIPTYPERECORD(), g));
    return true;
}

void COrderHelpers::GroupMasses(const S_STORAGELINK& groupChain, std::vector<S_GROUPMASS>& out) const {
    S_GROUPMASS m;
    ForEachInPages<RK_GROUP>(m_View, groupChain, [&](const S_STORAGELINK& l, const S_GROUPTECHSTATE* inChain) {
        const S_GROUPTECHSTATE* g = inChain->newer.IsNone() ? inChain : m_View.Newest<RK_GROUP>(l);
        if (g && GroupMass(l, *g, m)) out.push_back(m);
        return true;
    });
}

// Moves each entry's mass between its planet's peace and war totals. The entries are updated with
// the copy's link and offset, so a later call with the same list goes straight to the arithmetic.
// The offsets count from the view's base and hold only while the copies stay where they are in the
// file.
bool COrderHelpers::ShiftMasses(std::vector<S_GROUPMASS>& masses, bool toWar, PlanetCopies& copies) {
    bool complete = true;
    for (S_GROUPMASS& m : masses) {
        if (!m.copied) {
            // Page and slot packed into one number: page 3, slot 5 gives 3 × 65536 + 5 = 196613.
            // The key is made from the original link, so several groups bound for one planet share
            // one copy.
            const uint64_t key = uint64_t(uint32_t(m.planet.page)) << 16 | m.planet.slot;
            const auto known = copies.find(key);
            if (known != copies.end()) {
                m.planet = known->second.first;
                m.at = known->second.second;
            } else {
                // Taking the copy may grow the file: the planet is reached by its new link only.
                const S_STORAGELINK copy = m_View.WritableCopyLink(RK_PLANET, m.planet);
                const S_PLANETSTATE* p = copy.IsNone() ? nullptr : m_View.RecordAt<RK_PLANET>(copy);
                if (!p) {
                    // The other entries are still shifted, so false means a partial result. This
                    // entry stays unmarked and is tried again on the next call.
                    complete = false;
                    continue;
                }
                m.planet = copy;
                // An offset is kept instead of a pointer, because a copy taken for a later entry
                // may move the base.
                m.at = size_t(reinterpret_cast<const uint8_t*>(p) - m_View.Base());
                copies.emplace(key, std::make_pair(copy, m.at));
            }
            m.copied = true;
        }
        // The address is formed anew for each entry, after any copy it needed has been taken.
        auto* p = reinterpret_cast<S_PLANETSTATE*>(m_View.Base() + m.at);
        // With mass 40, peace 100 and war 10 become 60 and 50; the opposite direction restores
        // them, apart from float rounding.
        if (toWar) {
            p->peaceMass -= m.mass;
            p->warMass += m.mass;
        } else {
            p->warMass -= m.mass;
            p->peaceMass += m.mass;
        }
    }
    return complete;
}

namespace {

// Notes a fleet's group read where it lies (those not in the fleet or gone are passed over).
void AddFleetMember(const CGameDBView& view, const S_STORAGELINK& fleet, const S_STORAGELINK& link,
                    std::vector<S_FLEETMEMBER>& members) {
    // Static, because members keeps a pointer to it after this function has returned.
    static const S_SHIPTYPERECORD noType{};
    const S_GROUPTECHSTATE* g = view.Newest<RK_GROUP>(link);
    if (!g || g->fleet != fleet || g->state == GS_GONE) return;
    const S_SHIPTYPERECORD* t = view.Newest<RK_SHIPTYPE>(g->shipType);
    members.push_back({g, t ? t : &noType});
}

}  // namespace

// The members point into the file, so they must not be used again after this call when changeable
// is set. Without changeable the figures go into the newest fleet record in place and no copy is
// taken.
float COrderHelpers::WriteFleetOf(const S_STORAGELINK& fleet, const std::vector<S_FLEETMEMBER>& members,
                                  bool changeable) {
    // The figures are made before the fleet's copy is taken: taking it may grow the file and move the groups.
    S_FLEETRECORD figures{};
    ComputeFleetFigures(figures, members, (m_View.Options() & GO_FLEETTRANSPORTING) != 0);
    return WriteFleetFigures(changeable ? m_View.WritableCopy<RK_FLEET>(fleet) : m_View.Newest<RK_FLEET>(fleet),
                             figures);
}

// Finds the fleet's groups by walking the whole chain; nothing may take a copy between this walk
// and the computation.
float COrderHelpers::ComputeFleetSpeeds(const S_STORAGELINK& fleet, const S_STORAGELINK& groupChain, bool changeable) {
    std::vector<S_FLEETMEMBER> members;
    m_View.ForEach<RK_GROUP>(groupChain, [&](const S_STORAGELINK& l, S_GROUPTECHSTATE*) {
        AddFleetMember(m_View, fleet, l, members);
        return true;
    });
    return WriteFleetOf(fleet, members, changeable);
}

// For callers that already know the candidate groups: it spares the chain walk, and links to
// groups outside the fleet do no harm because AddFleetMember drops them.
float COrderHelpers::ComputeFleetSpeedsOfGroups(const S_STORAGELINK& fleet, const std::vector<S_STORAGELINK>& groups,
                                                bool changeable) {
    std::vector<S_FLEETMEMBER> members;
    members.reserve(groups.size());
    for (const S_STORAGELINK& l : groups) AddFleetMember(m_View, fleet, l, members);
    return WriteFleetOf(fleet, members, changeable);
}

// Handles all fleets of the chain in one pass over the groups, where ComputeFleetSpeeds would walk
// the group chain once per fleet. The figures are written only after the last group has been
// added.
void COrderHelpers::ComputeFleetSpeedsOfChain(const S_STORAGELINK& fleetChain, const S_STORAGELINK& groupChain) {
    CFleetFigures figures(m_View, fleetChain);
    if (!figures.HasFleets()) return;
    m_View.ForEach<RK_GROUP>(groupChain, [&](const S_STORAGELINK& l, S_GROUPTECHSTATE* g) {
        figures.AddGroup(g->newer.IsNone() ? g : m_View.Newest<RK_GROUP>(l));
        return true;
    });
    figures.Write();
}
