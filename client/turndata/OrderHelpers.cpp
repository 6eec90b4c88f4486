// Record helpers shared by the order commands, and the fleet figures. Records
// are read at their newest copy; changes go to changeable copies.
#include <map>
#include <vector>

#include "client/turndata/GameDB.h"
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
    std::vector<S_STORAGELINK> fleets;
    CollectLinks(fleetChain, fleets);
    if (fleets.empty()) return;
    std::map<S_STORAGELINK, size_t> index;
    for (size_t i = 0; i < fleets.size(); ++i) index.emplace(fleets[i], i);
    // One walk of the groups sorts their links by fleet; the copies a fleet's
    // figures need are made fleet by fleet, so they stay few at a time
    // however many groups the race has.
    std::vector<std::vector<S_STORAGELINK>> members(fleets.size());
    ForEach<RK_GROUP>(groupChain, [&](const S_STORAGELINK& l, S_GROUPTECHSTATE*) {
        const S_GROUPTECHSTATE* g = Newest<RK_GROUP>(l);
        if (!g || g->state == GS_GONE) return true;
        const auto it = index.find(g->fleet);
        if (it != index.end()) members[it->second].push_back(l);
        return true;
    });
    // A fleet that appears twice in a damaged chain is figured each time, as fleet by fleet.
    for (const S_STORAGELINK& fleet : fleets) ComputeFleetSpeedsOfGroups(fleet, members[index.at(fleet)], false);
}
