#include "client/turndata/FleetFigures.h"

#include <array>

#include "client/turndata/DropRecords.h"
#include "client/turndata/GameDBChainOrdinals.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/GameDBView.h"
#include "client/turndata/GameFormulas.h"

// Writes a fleet's summary into its record; returns the speed at the present load.
float WriteFleetFigures(S_FLEETRECORD* f, const DROP::S_DROPFLEET& summary) {
    return WriteFleetFigures(f, summary.fleet);
}

float WriteFleetFigures(S_FLEETRECORD* f, const S_FLEETRECORD& s) {
    if (!f) return 0;
    f->speedLoaded = s.speedLoaded;
    f->speedCurrent = s.speedCurrent;
    f->speedEmpty = s.speedEmpty;
    f->mass = s.mass;
    f->attack = s.attack;
    f->groups = s.groups;
    f->state = s.state;
    f->range = 0;
    if (s.groups > 0) {
        f->x = s.x;
        f->y = s.y;
        f->origin = s.origin;
        f->destination = s.destination;
        f->range = s.range;
    }
    return f->speedCurrent;
}

struct CFleetFigures::S_STATE {
    CChainOrdinals fleets;
    // The groups of every fleet in the order they came, each with the place
    // of its fleet's first visit: one array, not one that grows per fleet.
    // The groups are where the view holds them (copies of tens of thousands
    // of records, moved again whenever the array grew, cost more than
    // reading them once more).
    std::vector<int64_t> fleetOf;
    std::vector<const S_GROUPTECHSTATE*> groups;
    // After SortGroups: the groups of fleet place f are groups[byFleet[k]]
    // for k in [from[f], from[f + 1]), in the order they came.
    std::vector<size_t> from;
    std::vector<uint32_t> byFleet;
};

CFleetFigures::CFleetFigures(CGameDBView& view, const S_STORAGELINK& fleetChain)
    : m_View(view), m_State(new S_STATE{CChainOrdinals(view, fleetChain), {}, {}, {}, {}}), m_Fleets(m_State->fleets) {}

CFleetFigures::~CFleetFigures() = default;

bool CFleetFigures::HasFleets() const { return m_State->fleets.Count() > 0; }

void CFleetFigures::AddGroup(const S_GROUPTECHSTATE* g) {
    if (const int64_t fleet = FleetPlaceOf(g); fleet >= 0) AddGroupAt(fleet, g);
}

void CFleetFigures::ReserveGroups(size_t groups) {
    m_State->fleetOf.reserve(m_State->fleetOf.size() + groups);
    m_State->groups.reserve(m_State->groups.size() + groups);
}

void CFleetFigures::AddGroupAt(int64_t fleet, const S_GROUPTECHSTATE* g) {
    m_State->fleetOf.push_back(fleet);
    m_State->groups.push_back(g);
}

void CFleetFigures::AddGroupsAt(const std::pair<int64_t, const S_GROUPTECHSTATE*>* groups, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        m_State->fleetOf.push_back(groups[i].first);
        m_State->groups.push_back(groups[i].second);
    }
}

void CFleetFigures::Write() {
    SortGroups();
    WriteFleets(0, FleetCount());
}

size_t CFleetFigures::FleetCount() const { return m_State->fleets.Links().size(); }

void CFleetFigures::SortGroups() {
    // The groups sorted by fleet, each fleet's in the order they came.
    const size_t fleets = size_t(m_State->fleets.Count());
    std::vector<size_t>& from = m_State->from;
    from.assign(fleets + 1, 0);
    for (const int64_t f : m_State->fleetOf) ++from[size_t(f) + 1];
    for (size_t f = 0; f < fleets; ++f) from[f + 1] += from[f];
    std::vector<uint32_t>& byFleet = m_State->byFleet;
    byFleet.assign(m_State->groups.size(), 0);
    std::vector<size_t> next(from.begin(), from.end() - 1);
    for (size_t i = 0; i < m_State->fleetOf.size(); ++i) byFleet[next[size_t(m_State->fleetOf[i])]++] = uint32_t(i);
}

void CFleetFigures::WriteFleets(size_t first, size_t end) {
    const bool combined = (m_View.Options() & GO_FLEETTRANSPORTING) != 0;
    const std::vector<size_t>& from = m_State->from;
    const std::vector<uint32_t>& byFleet = m_State->byFleet;
    // The groups are read where they lie: nothing grows the file until the last fleet is written.
    std::vector<S_FLEETMEMBER> members;
    const S_SHIPTYPERECORD noType{};
    // A fleet's groups name a handful of ship types: each is looked up once,
    // in a place of its own (two types that share a place take turns). An
    // empty place holds no link, whose look-up gives no type.
    struct S_KNOWNTYPE {
        S_STORAGELINK link;
        const S_SHIPTYPERECORD* type = nullptr;
    };
    std::array<S_KNOWNTYPE, 16> known{};
    auto typeOf = [&](const S_STORAGELINK& link) {
        S_KNOWNTYPE& k = known[(uint32_t(link.page) * 8u + link.slot) % known.size()];
        if (!(k.link == link)) k = {link, m_View.Newest<RK_SHIPTYPE>(link)};
        return k.type;
    };
    const std::vector<S_STORAGELINK>& links = m_State->fleets.Links();
    // The groups of a fleet lie scattered over the chain, long out of the
    // cache when the fleets are figured: those of the next fleet are asked
    // for while this one is figured.
    auto prefetchGroupsOf = [&](size_t i) {
        if (i >= end || i >= links.size()) return;
        const int64_t place = m_State->fleets.Find(links[i]);
        if (place < 0) return;
        for (size_t k = from[size_t(place)]; k < from[size_t(place) + 1]; ++k) {
            const auto* g = reinterpret_cast<const char*>(m_State->groups[byFleet[k]]);
            __builtin_prefetch(g);
            __builtin_prefetch(g + sizeof(S_GROUPTECHSTATE) - 1);
        }
    };
    prefetchGroupsOf(first);
    for (size_t i = first; i < end && i < links.size(); ++i) {
        const S_STORAGELINK& fleet = links[i];
        prefetchGroupsOf(i + 1);
        // A fleet that appears twice in a damaged chain is figured each time, as fleet by fleet.
        const size_t place = size_t(m_State->fleets.Find(fleet));
        members.clear();
        for (size_t k = from[place]; k < from[place + 1]; ++k) {
            const S_GROUPTECHSTATE* g = m_State->groups[byFleet[k]];
            const S_SHIPTYPERECORD* t = typeOf(g->shipType);
            members.push_back({g, t ? t : &noType});
        }
        S_FLEETRECORD figures{};
        ComputeFleetFigures(figures, members, combined);
        WriteFleetFigures(m_View.Newest<RK_FLEET>(fleet), figures);
    }
}
