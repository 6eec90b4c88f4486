#include "client/turndata/report/PostImport.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <vector>

#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/GameDBView.h"
#include "client/turndata/GameFormulas.h"
#include "client/turndata/ShipFormulas.h"
#include "client/turndata/report/BattleSides.h"
#include "client/turndata/report/GroupAtPlanet.h"
#include "client/turndata/report/PlanetDistances.h"

namespace {

S_STORAGELINK HeaderRecord(const CGameDBView& view) {
    const S_STORAGELINK entry = view.FindDirEntry(kKeyReport, RK_HEADER);
    const int32_t page = view.EntryPage(entry);
    if (page < 0) return {};
    const S_STORAGELINK link(page, 0);
    return view.RecordAt<RK_HEADER>(link) ? link : S_STORAGELINK();
}

float MapSize(const CGameDBView& view) {
    const S_GAMEDBHEADER* h = view.RecordAt<RK_HEADER>(HeaderRecord(view));
    return h ? h->mapSize : 0.f;
}

double GroupMass(const S_SHIPTYPERECORD& type, const S_GROUPTECHSTATE& group) {
    return FORMULA::GroupMass(type, group);
}

}  // namespace

void ComputeBattleTotals(CGameDBView& view) {
    std::map<S_STORAGELINK, int32_t> atPlanet;
    std::vector<S_STORAGELINK> battles;
    view.ForEachOfKind<RK_BATTLE>(kKeyReport, [&](const S_STORAGELINK& link, S_BATTLERECORD*) {
        battles.push_back(link);
        return true;
    });
    for (const S_STORAGELINK& link : battles) {
        std::vector<BattleSide> sides;
        BuildBattleSides(view, link, sides);
        S_BATTLERECORD* battle = view.RecordAt<RK_BATTLE>(link);
        if (!battle) continue;
        double mass[2] = {0, 0}, loss[2] = {0, 0};
        for (size_t i = 0; i < sides.size(); ++i) {
            const BattleSide& side = sides[i];
            view.ForEach<RK_BATTLEGROUP>(battle->groups, [&](const S_STORAGELINK&, const S_GROUPTECHSTATE* g) {
                if (g->shipType.IsNone() || std::find(side.begin(), side.end(), g->owner) == side.end()) return true;
                const S_SHIPTYPERECORD* type = view.Newest<RK_SHIPTYPE>(g->shipType);
                if (!type) return true;
                const double m = FORMULA::EmptyMass(*type);
                mass[i % 2] += m * g->ships;
                loss[i % 2] += m * (double(g->ships) - g->shipsLeft);
                return true;
            });
        }
        battle->sideAMass = float(mass[0]);
        battle->sideALoss = float(loss[0]);
        battle->sideBMass = float(mass[1]);
        battle->sideBLoss = float(loss[1]);
        int32_t& counter = atPlanet[battle->planet];
        battle->indexAtPlanet = counter++;
    }
}

void AddGroupsFromBattles(CGameDBView& view, const S_STORAGELINK& ownRace) {
    std::vector<S_STORAGELINK> battles;
    view.ForEachOfKind<RK_BATTLE>(kKeyReport, [&](const S_STORAGELINK& link, S_BATTLERECORD* b) {
        if (!b->planet.IsNone()) battles.push_back(link);
        return true;
    });
    // Where groups stand, found once; the groups added below stand at their
    // battle's planet and join it as they are added.
    std::set<S_STORAGELINK> withGroups;
    if (!battles.empty()) withGroups = PlanetsWithGroups(view);
    for (const S_STORAGELINK& link : battles) {
        const S_BATTLERECORD* battle = view.RecordAt<RK_BATTLE>(link);
        if (!battle) continue;
        const S_STORAGELINK planetLink = battle->planet;
        const S_PLANETSTATE* planet = view.Newest<RK_PLANET>(planetLink);
        if (!planet) continue;
        if (planet->state != 0 && planet->dataOrigin != 1 && planet->dataOrigin != 2) continue;
        if (withGroups.count(planetLink)) continue;
        if (planet->battles > 1 && battle->indexAtPlanet == 0)
            continue;  // at a planet with several battles only the later ones count
        std::vector<S_STORAGELINK> groups;
        view.CollectLinks(battle->groups, groups);
        for (const S_STORAGELINK& groupLink : groups) {
            const S_GROUPTECHSTATE* found = view.Newest<RK_BATTLEGROUP>(groupLink);
            if (!found) continue;
            S_GROUPTECHSTATE group = *found;
            if ((group.state == GS_INBATTLE && group.shipsLeft < 1) || group.owner.IsNone() || group.owner == ownRace)
                continue;
            S_RACESTATE* race = view.RecordAt<RK_RACE>(group.owner);
            if (!race) continue;
            S_STORAGELINK chain = race->groups;
            if (!view.DirEntryAt(chain)) {
                chain = view.NewPage(RK_GROUP, kKeyReport);
                if (chain.IsNone()) continue;
                race = view.RecordAt<RK_RACE>(group.owner);
                if (!race) continue;
                race->groups = chain;
                if (S_RACESTATE* newest = view.Newest<RK_RACE>(group.owner); newest && newest != race)
                    newest->groups = chain;
            }
            group.state = GS_FROMBATTLE;
            group.ships = group.shipsLeft;
            if (view.AppendPlain(RK_GROUP, chain, &group).IsNone()) continue;
            // Seen by the walk of groups when it lies in the chain of the race's newest copy.
            const S_RACESTATE* newest = view.Newest<RK_RACE>(group.owner);
            if (newest && newest->groups == chain) withGroups.insert(group.destination);
        }
    }
}

void ComputeMassesAndAverages(CGameDB& db, CGameDBView& view, const S_STORAGELINK& headerLink,
                              const S_STORAGELINK& ownRace) {
    const uint32_t options = db.GetOptions();
    view.ForEachOfKind<RK_PLANET>(kKeyReport, [&](const S_STORAGELINK&, S_PLANETSTATE* p) {
        p->ownMass = p->peaceMass = p->warMass = 0;
        return true;
    });
    double tech[4] = {0, 0, 0, 0};
    double production = 0;
    int races = 0, producing = 0;
    std::vector<S_STORAGELINK> raceLinks;
    view.ForEachOfKind<RK_RACE>(kKeyReport, [&](const S_STORAGELINK& link, S_RACESTATE*) {
        raceLinks.push_back(link);
        return true;
    });
    for (const S_STORAGELINK& raceLink : raceLinks) {
        S_RACESTATE* r = view.RecordAt<RK_RACE>(raceLink);
        if (!r) continue;
        for (int i = 0; i < 4; ++i) tech[i] += r->tech[i];
        if (r->population > 0 || r->industry > 0) {
            production += FORMULA::Production(options, r->population, r->industry);
            ++producing;
        }
        const int32_t relation = r->relation;
        double total = 0;
        view.ForEach<RK_GROUP>(r->groups, [&](const S_STORAGELINK&, const S_GROUPTECHSTATE* g) {
            if (g->shipType.IsNone() || g->destination.IsNone()) return true;
            const S_SHIPTYPERECORD* type = view.RecordAt<RK_SHIPTYPE>(g->shipType);
            S_PLANETSTATE* planet = view.RecordAt<RK_PLANET>(g->destination);
            if (!type) return true;
            const double m = GroupMass(*type, *g);
            if (planet) {
                if (g->owner == ownRace) {
                    if (g->state >= GS_INORBIT && g->state <= GS_UPGRADE) planet->ownMass = float(planet->ownMass + m);
                } else if (relation == 0) {
                    planet->warMass = float(planet->warMass + m);
                } else if (relation == 1) {
                    planet->peaceMass = float(planet->peaceMass + m);
                }
            }
            total += m;
            return true;
        });
        if ((r = view.RecordAt<RK_RACE>(raceLink))) r->groupMass = float(total);
        ++races;
    }
    if (S_GAMEDBHEADER* h = view.RecordAt<RK_HEADER>(headerLink)) {
        for (int i = 0; i < 4; ++i) h->averageTech[i] = races ? float(tech[i] / races) : 0.f;
        h->averageProduction = producing ? float(production / producing) : 0.f;
    }
}

void UpdateDerivedValues(CGameDB& db) {
    CGameDBView view(db, CGameDBView::AllAccess);
    if (!view) return;
    view.PrepareToWriteAll();
    const float mapSize = MapSize(view);
    const bool noWrap = (db.GetOptions() & GO_ORIGINPOSITIONS) != 0;
    S_STORAGELINK own;
    view.FindRace(db.GetRaceName(), own);

    std::vector<S_MAPPOINT> ownPlanets;
    std::vector<S_STORAGELINK> others;
    view.ForEachOfKind<RK_PLANET>(kKeyReport, [&](const S_STORAGELINK& link, S_PLANETSTATE* p) {
        p->ownMass = p->peaceMass = p->warMass = 0;
        if (!own.IsNone() && p->owner == own) {
            ownPlanets.push_back({p->x, p->y});
            p->nearestDistance = 0;
        } else {
            others.push_back(link);
        }
        return true;
    });
    const CPointGrid nearest(ownPlanets, mapSize, noWrap || mapSize <= 0);
    for (const S_STORAGELINK& link : others) {
        S_PLANETSTATE* p = view.RecordAt<RK_PLANET>(link);
        // Without a map size there is no bound to start from: the nearest own planet alone decides.
        const double start = mapSize > 0 ? double(mapSize) * mapSize : std::numeric_limits<double>::infinity();
        const double best = nearest.Nearest(p->x, p->y, start);
        if (std::isfinite(best)) p->nearestDistance = float(std::sqrt(best));
    }

    std::vector<std::pair<S_STORAGELINK, S_STORAGELINK>> fleets;  // the race's fleet and group chains
    view.ForEachOfKind<RK_RACE>(kKeyReport, [&](const S_STORAGELINK&, S_RACESTATE* r) {
        fleets.emplace_back(r->fleets, r->groups);
        return true;
    });
    for (const auto& [fleetChain, groups] : fleets) view.ComputeFleetSpeedsOfChain(fleetChain, groups);

    ComputeBattleTotals(view);
    AddGroupsFromBattles(view, own);
    ComputeMassesAndAverages(db, view, HeaderRecord(view), own);
    db.m_Races.clear();
    db.m_RacesStale = true;
}

float ComputePlanetScale(CGameDB& db) {
    CGameDBView view(db, CGameDBView::AllAccess);
    if (!view) return 1.f;
    std::vector<S_STORAGELINK> marked;
    view.ForEachOfKind<RK_PLANETMARK>(kKeyReport, [&](const S_STORAGELINK&, S_PLANETMARKRECORD* m) {
        marked.push_back(m->planet);
        return true;
    });
    std::sort(marked.begin(), marked.end());
    std::vector<S_MAPPOINT> planets;
    double s = 0;
    view.ForEachOfKind<RK_PLANET>(kKeyReport, [&](const S_STORAGELINK& link, S_PLANETSTATE* p) {
        if (!std::binary_search(marked.begin(), marked.end(), link)) {
            planets.push_back({p->x, p->y});
            s = std::max(s, double(p->size));
        }
        return true;
    });
    const float mapSize = MapSize(view);
    const bool noWrap = (db.GetOptions() & GO_ORIGINPOSITIONS) != 0 || mapSize <= 0;
    const double d = SmallestPairDistanceSquared(planets, mapSize, noWrap);
    if (d > 0 && s > 0) return float(std::sqrt(d) * double(0.6666667f) / s * 250.0);
    return 1.f;
}
