// Record helpers shared by the order commands, and the fleet figures. Records
// are read at their newest copy; changes go to changeable copies.
#include <list>
#include <map>
#include <vector>

#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBChainOrdinals.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/GameDBView.h"
#include "client/turndata/GameFormulas.h"

int32_t CGameDBView::GetMaxGroupNumber(const S_STORAGELINK& groupChain) const {
    int32_t highest = -1;
    ForEach<RK_GROUP>(groupChain, [&](const S_STORAGELINK& l, S_GROUPTECHSTATE*) {
        if (const S_GROUPTECHSTATE* g = Newest<RK_GROUP>(l)) highest = std::max(highest, int32_t(g->number));
        return true;
    });
    return highest;
}

S_GROUPTECHSTATE* CGameDBView::AppendGroup(const S_STORAGELINK& groupChain, const S_GROUPTECHSTATE& group,
                                           S_STORAGELINK* link) {
    const S_STORAGELINK appended = AppendPlain(RK_GROUP, groupChain, &group);
    if (link) *link = appended;
    return RecordAt<RK_GROUP>(appended);
}

bool CGameDBView::FleetHasOtherGroup(const S_STORAGELINK& groupChain, const S_STORAGELINK& fleet, int32_t state) const {
    bool found = false;
    ForEach<RK_GROUP>(groupChain, [&](const S_STORAGELINK& l, S_GROUPTECHSTATE*) {
        const S_GROUPTECHSTATE* g = Newest<RK_GROUP>(l);
        found = g && g->fleet == fleet && g->state != state;
        return !found;
    });
    return found;
}

bool CGameDBView::IsShipTypeUsed(const S_STORAGELINK& groupChain, const S_STORAGELINK& shipType) const {
    bool found = false;
    ForEach<RK_GROUP>(groupChain, [&](const S_STORAGELINK& l, S_GROUPTECHSTATE*) {
        const S_GROUPTECHSTATE* g = Newest<RK_GROUP>(l);
        found = g && g->state != GS_GONE && g->shipType == shipType;
        return !found;
    });
    return found;
}

namespace {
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

bool CGameDBView::IsShipTypeInProduction(const S_STORAGELINK& planetChain, const S_STORAGELINK& race,
                                         const S_STORAGELINK& shipType) const {
    return PlanetProduces(*this, planetChain, race, 4, shipType);
}

bool CGameDBView::IsScienceInResearch(const S_STORAGELINK& planetChain, const S_STORAGELINK& race,
                                      const S_STORAGELINK& science) const {
    return PlanetProduces(*this, planetChain, race, 2, science);
}

bool CGameDBView::MatchesOwnShipType(const S_STORAGELINK& shipType) {
    const S_SHIPTYPERECORD* type = Newest<RK_SHIPTYPE>(shipType);
    if (!type) return false;
    const S_SHIPTYPERECORD design = *type;
    S_STORAGELINK own;
    const S_SHIPTYPERECORD* mine = FindShipTypeOfRace(m_DB.GetRaceName(), ReadString(design.name), own);
    if (!mine) return true;
    const S_SHIPTYPERECORD* newest = Newest<RK_SHIPTYPE>(own);
    return newest && ShipTypeBlocksEqual(*newest, design);
}

bool CGameDBView::ShiftGroupMasses(const S_STORAGELINK& groupChain, bool toWar) {
    std::vector<S_STORAGELINK> groups;
    CollectLinks(groupChain, groups);
    bool complete = true;
    for (const S_STORAGELINK& l : groups) {
        const S_GROUPTECHSTATE* g = Newest<RK_GROUP>(l);
        if (!g || g->destination.IsNone()) continue;
        const S_SHIPTYPERECORD* t = Newest<RK_SHIPTYPE>(g->shipType);
        const float mass = float(double(g->ships) * CalcShipMass(t ? *t : S_SHIPTYPERECORD(), *g));
        const S_STORAGELINK planet = g->destination;
        // Taking the copy may grow the file: the planet is reached by its new link only.
        S_PLANETSTATE* p = WritableCopy<RK_PLANET>(planet);
        if (!p) {
            complete = false;
            continue;
        }
        if (toWar) {
            p->peaceMass -= mass;
            p->warMass += mass;
        } else {
            p->warMass -= mass;
            p->peaceMass += mass;
        }
    }
    return complete;
}

namespace {
// Writes a fleet's summary into its record; returns the speed at the present load.
float WriteFleetFigures(S_FLEETRECORD* f, const DROP::S_DROPFLEET& summary) {
    if (!f) return 0;
    const S_FLEETRECORD& s = summary.fleet;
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
}  // namespace

float CGameDBView::ComputeFleetSpeeds(const S_STORAGELINK& fleet, const S_STORAGELINK& groupChain, bool changeable) {
    // The copied fleet's summary is the one implementation of the fleet figures.
    DROP::S_DROPFLEET summary;
    ForEach<RK_GROUP>(groupChain, [&](const S_STORAGELINK& l, S_GROUPTECHSTATE*) {
        const S_GROUPTECHSTATE* g = Newest<RK_GROUP>(l);
        if (!g || g->fleet != fleet || g->state == GS_GONE) return true;
        DROP::S_DROPGROUP& copy = summary.groups.emplace_back();
        copy.group = *g;
        if (const S_SHIPTYPERECORD* t = Newest<RK_SHIPTYPE>(g->shipType)) copy.shipType = *t;
        return true;
    });
    ComputeFleetSummary(summary, (Options() & GO_FLEETTRANSPORTING) != 0);
    return WriteFleetFigures(changeable ? WritableCopy<RK_FLEET>(fleet) : Newest<RK_FLEET>(fleet), summary);
}

float CGameDBView::ComputeFleetSpeedsOfGroups(const S_STORAGELINK& fleet, const std::vector<S_STORAGELINK>& groups,
                                              bool changeable) {
    DROP::S_DROPFLEET summary;
    for (const S_STORAGELINK& l : groups) {
        const S_GROUPTECHSTATE* g = Newest<RK_GROUP>(l);
        if (!g || g->fleet != fleet || g->state == GS_GONE) continue;
        DROP::S_DROPGROUP& copy = summary.groups.emplace_back();
        copy.group = *g;
        if (const S_SHIPTYPERECORD* t = Newest<RK_SHIPTYPE>(g->shipType)) copy.shipType = *t;
    }
    ComputeFleetSummary(summary, (Options() & GO_FLEETTRANSPORTING) != 0);
    return WriteFleetFigures(changeable ? WritableCopy<RK_FLEET>(fleet) : Newest<RK_FLEET>(fleet), summary);
}

void CGameDBView::ComputeFleetSpeedsOfChain(const S_STORAGELINK& fleetChain, const S_STORAGELINK& groupChain) {
    CFleetFigures figures(*this, fleetChain);
    if (!figures.HasFleets()) return;
    ForEach<RK_GROUP>(groupChain, [&](const S_STORAGELINK& l, S_GROUPTECHSTATE* g) {
        figures.AddGroup(g->newer.IsNone() ? g : Newest<RK_GROUP>(l));
        return true;
    });
    figures.Write();
}

struct CGameDBView::CFleetFigures::S_STATE {
    CChainOrdinals fleets;
    // The groups of every fleet in the order they came, each with the place
    // of its fleet's first visit: one array, not one that grows per fleet.
    // The groups are where the view holds them (copies of tens of thousands
    // of records, moved again whenever the array grew, cost more than
    // reading them once more).
    std::vector<int64_t> fleetOf;
    std::vector<const S_GROUPTECHSTATE*> groups;
};

CGameDBView::CFleetFigures::CFleetFigures(CGameDBView& view, const S_STORAGELINK& fleetChain)
    : m_View(view), m_State(new S_STATE{CChainOrdinals(view, fleetChain), {}, {}}) {}

CGameDBView::CFleetFigures::~CFleetFigures() = default;

bool CGameDBView::CFleetFigures::HasFleets() const { return m_State->fleets.Count() > 0; }

void CGameDBView::CFleetFigures::AddGroup(const S_GROUPTECHSTATE* g) {
    if (!g || g->state == GS_GONE || g->fleet.IsNone()) return;
    const int64_t fleet = m_State->fleets.Find(g->fleet);
    if (fleet < 0) return;
    m_State->fleetOf.push_back(fleet);
    m_State->groups.push_back(g);
}

void CGameDBView::CFleetFigures::Write() {
    const bool combined = (m_View.Options() & GO_FLEETTRANSPORTING) != 0;
    // The groups sorted by fleet, each fleet's in the order they came.
    const size_t fleets = size_t(m_State->fleets.Count());
    std::vector<size_t> from(fleets + 1, 0);
    for (const int64_t f : m_State->fleetOf) ++from[size_t(f) + 1];
    for (size_t f = 0; f < fleets; ++f) from[f + 1] += from[f];
    std::vector<uint32_t> byFleet(m_State->groups.size());
    {
        std::vector<size_t> next(from.begin(), from.end() - 1);
        for (size_t i = 0; i < m_State->fleetOf.size(); ++i) byFleet[next[size_t(m_State->fleetOf[i])]++] = uint32_t(i);
    }
    // One summary serves every fleet; its group copies are reused from fleet to fleet.
    DROP::S_DROPFLEET summary;
    std::list<DROP::S_DROPGROUP> spare;
    const std::vector<S_STORAGELINK>& links = m_State->fleets.Links();
    for (const S_STORAGELINK& fleet : links) {
        // A fleet that appears twice in a damaged chain is figured each time, as fleet by fleet.
        const size_t place = size_t(m_State->fleets.Find(fleet));
        const size_t count = from[place + 1] - from[place];
        while (summary.groups.size() > count) spare.splice(spare.end(), summary.groups, summary.groups.begin());
        while (summary.groups.size() < count) {
            if (spare.empty())
                summary.groups.emplace_back();
            else
                summary.groups.splice(summary.groups.end(), spare, spare.begin());
        }
        auto copy = summary.groups.begin();
        for (size_t k = from[place]; k < from[place + 1]; ++k) {
            const S_GROUPTECHSTATE& g = *m_State->groups[byFleet[k]];
            copy->group = g;
            const S_SHIPTYPERECORD* t = m_View.Newest<RK_SHIPTYPE>(g.shipType);
            copy->shipType = t ? *t : S_SHIPTYPERECORD();
            ++copy;
        }
        summary.fleet = S_FLEETRECORD();
        ComputeFleetSummary(summary, combined);
        WriteFleetFigures(m_View.Newest<RK_FLEET>(fleet), summary);
    }
}
