/*
 * Fills name lists, sets and per-race figures from one turn database. Each function maps its own
 * read-only view, gives up early when that fails, then walks a record chain or the caller's links.
 * Walks mostly use the visited record only for its link and fetch the newest copy for the values.
 * Some functions empty their output first and others add to it, so a caller reusing a container
 * must know which it calls.
 */
#include "client/turndata/tools/RaceLists.h"

#include <algorithm>

#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBView.h"
#include "client/turndata/readers/ViewReaders.h"

namespace {

// fn(link, newest race) over every race record in chain order.
template <typename Fn>
void ForRaces(const CGameDBView& view, Fn&& fn) {
    // The visited record is ignored in favour of the newest copy; a race without one is skipped.
    view.ForEachOfKind<RK_RACE>(kKeyReport, [&](const S_STORAGELINK& link, S_RACESTATE*) {
        if (const S_RACESTATE* r = view.Newest<RK_RACE>(link)) fn(link, *r);
        return true;
    });
}

}  // namespace

void GetRaceNamesOfLinks(CGameDB& db, std::vector<std::u16string>& names, const std::list<S_STORAGELINK>& races) {
    names.clear();
    CGameDBView view(db, CGameDBView::ReadOnly);
    if (!view) return;
    // One name per link, in list order and with repeats, so names and races share their indexes.
    for (const S_STORAGELINK& link : races) names.push_back(view.NameOfRace(link));
}

// Names are appended; the list is not emptied first.
void GetOwnFleetNames(CGameDB& db, std::list<QString>& names) {
    CGameDBView view(db, CGameDBView::ReadOnly);
    if (!view) return;
    S_STORAGELINK link;
    const S_RACESTATE* r = view.FindRace(db.GetRaceName(), link);
    if (!r || S_STORAGELINK(r->fleets).IsNone()) return;
    view.ForEach<RK_FLEET>(r->fleets, [&](const S_STORAGELINK& l, S_FLEETRECORD*) {
        const S_FLEETRECORD* f = view.Newest<RK_FLEET>(l);
        // The state is taken from the newest copy, so a fleet that is gone there is left out even
        // though it is still in the chain.
        if (f && f->state != GS_GONE) names.push_back(QString::fromStdU16String(view.ReadString(f->name)));
        return true;
    });
}

void GetOwnGroupNumbers(CGameDB& db, GROUPNUMBERSET& groups) {
    // Emptied before the view is opened, so a failed mapping yields an empty set and not an old
    // one.
    groups.clear();
    CGameDBView view(db, CGameDBView::ReadOnly);
    if (!view) return;
    S_STORAGELINK link;
    const S_RACESTATE* r = view.FindRace(db.GetRaceName(), link);
    if (!r || S_STORAGELINK(r->groups).IsNone()) return;
    view.ForEach<RK_GROUP>(r->groups, [&](const S_STORAGELINK& l, S_GROUPTECHSTATE*) {
        const S_GROUPTECHSTATE* g = view.Newest<RK_GROUP>(l);
        if (g && g->state != GS_GONE) groups.insert({int32_t(g->number), l});
        return true;
    });
}

void GetRacePlanetCounts(CGameDB& db, std::map<std::u16string, int>& counts) {
    CGameDBView view(db, CGameDBView::ReadOnly);
    if (!view) return;
    ForRaces(view, [&](const S_STORAGELINK&, const S_RACESTATE& r) {
        // The count is read as unsigned 16 bits and so cannot come out negative. A name already in
        // the map keeps its earlier count.
        counts.insert({view.ReadString(r.name), int(uint16_t(r.planets))});
    });
}

float GetRacePopulations(CGameDB& db, std::map<std::u16string, float>& populations) {
    CGameDBView view(db, CGameDBView::ReadOnly);
    if (!view) return 0;
    float total = 0;
    ForRaces(view, [&](const S_STORAGELINK&, const S_RACESTATE& r) {
        // A stored population of 2500 becomes 2.5.
        const float x = float(double(r.population) * 0.001);
        // Added whether or not the insert below succeeds, so the total also covers a race whose
        // name was already in the map.
        total += x;
        populations.insert({view.ReadString(r.name), x});
    });
    return total;
}

// Sums are added to what the map already holds, so calls for several databases accumulate.
void SumRaceValuesByName(CGameDB& db, std::map<std::u16string, float>& sums) {
    CGameDBView view(db, CGameDBView::ReadOnly);
    if (!view) return;
    ForRaces(view, [&](const S_STORAGELINK&, const S_RACESTATE& r) {
        std::u16string name = view.ReadString(r.name);
        // Cuts the four characters of the suffix, case-sensitively, so both spellings share one
        // entry: "Abc" with 12 and "Abc_RIP" with 30 give "Abc" 42.
        if (name.size() >= 4 && name.compare(name.size() - 4, 4, u"_RIP") == 0) name.resize(name.size() - 4);
        auto [it, inserted] = sums.insert({name, float(r.massLost)});
        if (!inserted) it->second += r.massLost;
    });
}

void GetRacePlanets(CGameDB& db, const std::u16string& race, std::vector<DROP::S_DROPPLANET>& planets) {
    planets.clear();
    CGameDBView view(db, CGameDBView::ReadOnly);
    if (!view) return;
    S_STORAGELINK raceLink;
    if (!view.FindRace(race, raceLink)) return;
    view.ForEachOfKind<RK_PLANET>(kKeyReport, [&](const S_STORAGELINK& link, S_PLANETSTATE*) {
        const S_PLANETSTATE* p = view.Newest<RK_PLANET>(link);
        // Ownership is compared by link, and only in state 2, the state in which this file reads a
        // planet's owner.
        if (p && p->state == 2 && p->owner == raceLink) {
            DROP::S_DROPPLANET out;
            if (ReadPlanet(view, link, out)) planets.push_back(std::move(out));
        }
        return true;
    });
}

// Works in two passes: first the owners of the selected planets, then the races with a group
// there. The set is not emptied, and a name already in it is not examined again in the second
// pass.
void GetRacesAtPlanets(CGameDB& db, const std::list<S_STORAGELINK>& selection, std::set<std::u16string>& races) {
    CGameDBView view(db, CGameDBView::ReadOnly);
    if (!view) return;
    // The selection as a set, since the second pass looks up the destination of many groups in it.
    const std::set<S_STORAGELINK> links(selection.begin(), selection.end());
    for (const S_STORAGELINK& link : selection) {
        const S_PLANETSTATE* p = view.Newest<RK_PLANET>(link);
        if (!p || p->state != 2) continue;
        // The owner as the report gave it, not as orders changed it.
        if (const S_RACESTATE* owner = view.RecordAt<RK_RACE>(p->owner)) races.insert(view.ReadString(owner->name));
    }
    view.ForEachOfKind<RK_RACE>(kKeyReport, [&](const S_STORAGELINK&, S_RACESTATE* race) {
        const std::u16string name = view.ReadString(race->name);
        if (races.count(name) || S_STORAGELINK(race->groups).IsNone()) return true;
        view.ForEach<RK_GROUP>(race->groups, [&](const S_STORAGELINK& l, S_GROUPTECHSTATE*) {
            const S_GROUPTECHSTATE* g = view.Newest<RK_GROUP>(l);
            // The newest copy decides: launched, in-space and gone groups do not count.
            if (g && g->state != GS_LAUNCHED && g->state != GS_INSPACE && g->state != GS_GONE &&
                links.count(g->destination)) {
                races.insert(name);
                // One group is enough, so false ends the walk over this race's groups; the outer
                // walk still goes on to the next race.
                return false;
            }
            return true;
        });
        return true;
    });
}

void GetOwnersOfPlanets(CGameDB& db, const std::list<S_STORAGELINK>& planets, std::list<DROP::S_DROPRACE>& owners) {
    owners.clear();
    CGameDBView view(db, CGameDBView::ReadOnly);
    if (!view) return;
    for (const S_STORAGELINK& link : planets) {
        const S_PLANETSTATE* p = view.Newest<RK_PLANET>(link);
        if (!p || p->state != 2 || S_STORAGELINK(p->owner).IsNone()) continue;
        const S_STORAGELINK ownerLink = p->owner;
        const std::u16string name = view.NameOfRace(ownerLink);
        // Each owner is listed once, by name, in the order its first planet appears in the
        // selection.
        if (std::any_of(owners.begin(), owners.end(), [&](const DROP::S_DROPRACE& r) { return r.raceName == name; }))
            continue;
        DROP::S_DROPRACE race;
        ReadRace(view, ownerLink, race);
        owners.push_back(std::move(race));
    }
}

bool GetScienceOfRace(CGameDB& db, const std::u16string& race, const std::u16string& science,
                      DROP::S_DROPSCIENCE& out) {
    CGameDBView view(db, CGameDBView::ReadOnly);
    if (!view) return false;
    S_STORAGELINK raceLink;
    if (!view.FindRace(race, raceLink)) return false;
    // The science lookup is given the race's name as stored, not the text the caller passed.
    const std::u16string stored = view.NameOfRace(raceLink);
    S_STORAGELINK link;
    if (!view.FindScienceOfRace(stored, science, link)) return false;
    return ReadScience(view, link, out);
}
