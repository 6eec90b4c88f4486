#include "client/turndata/FleetFigures.h"

#include <algorithm>
#include <array>
#include <vector>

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
    if (const int64_t fleet = FleetPlaceOf(g); fleet >= 0) {
        m_State->fleetOf.push_back(fleet);
        m_State->groups.push_back(g);
    }
}

void CFleetFigures::AddGroupsAt(const FleetGroup* groups, size_t count) {
    m_State->fleetOf.reserve(m_State->fleetOf.size() + count);
    m_State->groups.reserve(m_State->groups.size() + count);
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

namespace {

// Figures fleet after fleet from their groups, read where they lie: nothing
// may grow the file until the last fleet is written.
class CFleetWriter {
public:
    explicit CFleetWriter(const CGameDBView& view)
        : m_View(view), m_Combined((view.Options() & GO_FLEETTRANSPORTING) != 0) {}
    // The figures of the fleet at link from its groups in order, each
    // group(k) for k in [0, count), written into the fleet's newest copy.
    template <typename Group>
    void Write(const S_STORAGELINK& fleet, size_t count, Group&& group) {
        m_Members.clear();
        for (size_t k = 0; k < count; ++k) {
            const S_GROUPTECHSTATE* g = group(k);
            const S_SHIPTYPERECORD* t = TypeOf(g->shipType);
            m_Members.push_back({g, t ? t : &m_NoType});
        }
        S_FLEETRECORD figures{};
        ComputeFleetFigures(figures, m_Members, m_Combined);
        WriteFleetFigures(m_View.Newest<RK_FLEET>(fleet), figures);
    }

private:
    // A fleet's groups name a handful of ship types: each is looked up once,
    // in a place of its own (two types that share a place take turns). An
    // empty place holds no link, whose look-up gives no type.
    const S_SHIPTYPERECORD* TypeOf(const S_STORAGELINK& link) {
        S_KNOWNTYPE& k = m_Known[(uint32_t(link.page) * 8u + link.slot) % m_Known.size()];
        if (!(k.link == link)) k = {link, m_View.Newest<RK_SHIPTYPE>(link)};
        return k.type;
    }
    struct S_KNOWNTYPE {
        S_STORAGELINK link;
        const S_SHIPTYPERECORD* type = nullptr;
    };
    const CGameDBView& m_View;
    const bool m_Combined;
    std::vector<S_FLEETMEMBER> m_Members;
    const S_SHIPTYPERECORD m_NoType{};
    std::array<S_KNOWNTYPE, 16> m_Known{};
};

// The groups of a fleet lie scattered over the chain, long out of the cache
// when the fleets are figured: those of the next fleet are asked for while
// this one is figured.
inline void PrefetchGroup(const S_GROUPTECHSTATE* group) {
    const auto* g = reinterpret_cast<const char*>(group);
    __builtin_prefetch(g);
    __builtin_prefetch(g + sizeof(S_GROUPTECHSTATE) - 1);
}

}  // namespace

void CFleetFigures::WriteFleets(size_t first, size_t end) {
    const std::vector<size_t>& from = m_State->from;
    const std::vector<uint32_t>& byFleet = m_State->byFleet;
    const std::vector<const S_GROUPTECHSTATE*>& groups = m_State->groups;
    const std::vector<S_STORAGELINK>& links = m_State->fleets.Links();
    CFleetWriter writer(m_View);
    auto prefetchGroupsOf = [&](size_t i) {
        if (i >= end || i >= links.size()) return;
        const int64_t place = m_State->fleets.Find(links[i]);
        if (place < 0) return;
        for (size_t k = from[size_t(place)]; k < from[size_t(place) + 1]; ++k) PrefetchGroup(groups[byFleet[k]]);
    };
    prefetchGroupsOf(first);
    for (size_t i = first; i < end && i < links.size(); ++i) {
        prefetchGroupsOf(i + 1);
        // A fleet that appears twice in a damaged chain is figured each time, as fleet by fleet.
        const size_t place = size_t(m_State->fleets.Find(links[i]));
        writer.Write(links[i], from[place + 1] - from[place],
                     [&](size_t k) { return groups[byFleet[from[place] + k]]; });
    }
}

void CFleetFigures::WriteFleetsFromRuns(size_t first, size_t end, std::span<const std::span<const FleetGroup>> runs) {
    const std::vector<S_STORAGELINK>& links = m_State->fleets.Links();
    end = std::min(end, links.size());
    if (!PlacesInOrder() || first >= end) return;
    // The part's groups sorted by fleet, each fleet's in the order they
    // came: counted, then placed. The arrays keep their room on the thread
    // for the next part.
    thread_local std::vector<uint32_t> keptFrom;
    thread_local std::vector<const S_GROUPTECHSTATE*> keptGroups;
    std::vector<uint32_t>& from = keptFrom;
    std::vector<const S_GROUPTECHSTATE*>& byFleet = keptGroups;
    const size_t fleets = end - first;
    auto mine = [&](const FleetGroup& g) { return size_t(g.first) - first < fleets; };
    from.assign(fleets + 1, 0);
    for (const std::span<const FleetGroup>& run : runs)
        for (const FleetGroup& g : run)
            if (mine(g)) ++from[size_t(g.first) - first + 1];
    for (size_t f = 0; f < fleets; ++f) from[f + 1] += from[f];
    byFleet.resize(from[fleets]);
    // Each group goes to the next place of its fleet: from[f] moves on to
    // the end of fleet f, the start of f + 1, and is moved back after.
    for (const std::span<const FleetGroup>& run : runs)
        for (const FleetGroup& g : run)
            if (mine(g)) byFleet[from[size_t(g.first) - first]++] = g.second;
    for (size_t f = fleets; f > 0; --f) from[f] = from[f - 1];
    from[0] = 0;
    CFleetWriter writer(m_View);
    auto prefetchGroupsOf = [&](size_t f) {
        if (f >= fleets) return;
        for (uint32_t k = from[f]; k < from[f + 1]; ++k) PrefetchGroup(byFleet[k]);
    };
    prefetchGroupsOf(0);
    for (size_t i = first; i < end; ++i) {
        const size_t f = i - first;
        prefetchGroupsOf(f + 1);
        writer.Write(links[i], from[f + 1] - from[f], [&](size_t k) { return byFleet[from[f] + k]; });
    }
}
