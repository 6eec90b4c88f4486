/*
 * Fills the caller's lists with copied groups, either picked from the database's group chains or,
 * for producing planets, made up from production figures. A function given a CGameDB opens a view,
 * finds its starting record and filters from there. The reach and at-planet queries walk through
 * ForGroups, with CollectGroupsAtPlanet as the filter shared by the at-planet ones, while
 * GetMovingGroups starts from links the caller already holds. Nothing is kept between calls, and
 * results are appended in the order they are met.
 */
#include "client/turndata/tools/SimulatorGroups.h"

#include <QString>
#include <cmath>

#include "client/foundation/Text.h"
#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/GameDBView.h"
#include "client/turndata/GameFormulas.h"
#include "client/turndata/ShipFormulas.h"
#include "client/turndata/readers/ViewReaders.h"

namespace {

// Walks a group chain: fn(link, newest copy) for every group.
template <typename Fn>
void ForGroups(const CGameDBView& view, const S_STORAGELINK& chain, Fn&& fn) {
    // The record the walk offers is ignored and looked up again through its link, so fn sees the
    // newest copy; a link without one is skipped. fn has no way to end the walk early.
    if (chain.IsNone()) return;
    view.ForEach<RK_GROUP>(chain, [&](const S_STORAGELINK& link, S_GROUPTECHSTATE*) {
        if (const S_GROUPTECHSTATE* g = view.Newest<RK_GROUP>(link)) fn(link, *g);
        return true;
    });
}

}  // namespace

void GetPlanetProductionGroups(CGameDB& db, const std::list<S_STORAGELINK>& planets, int32_t turns,
                               std::list<DROP::S_DROPGROUP>& groups) {
    if (turns <= 0) return;
    CGameDBView view(db, CGameDBView::ReadOnly);
    if (!view) return;
    const uint32_t options = view.Options();
    for (const S_STORAGELINK& link : planets) {
        const S_PLANETSTATE* found = view.Newest<RK_PLANET>(link);
        // States 0 and 1 have no inhabitants to build anything, and the owner link must be set
        // because the race's techs and name are read through it next.
        if (!found || found->state == 0 || found->state == 1 || S_STORAGELINK(found->owner).IsNone()) continue;
        const S_PLANETSTATE planet = *found;
        DROP::S_DROPGROUP g;
        ReadRace(view, planet.owner, g.owner);
        // The made-up group carries the owner's present tech levels; no rise during the turns is
        // counted in.
        for (int i = 0; i < 4; ++i) g.group.tech[i] = g.owner.race.tech[i];
        g.group.x = planet.x;
        g.group.y = planet.y;
        // Origin and destination are both the building planet, so the group counts as standing
        // there.
        g.group.origin = link;
        g.group.destination = link;
        g.group.owner = planet.owner;
        g.planet = planet;
        g.planetLink = link;
        g.planetName = view.ReadString(planet.name);
        const double driveTech = g.owner.race.tech[0];

        bool ofType = false;
        if (planet.production == 4) {
            if (const S_SHIPTYPERECORD* t = view.Newest<RK_SHIPTYPE>(planet.productionTarget)) {
                // The count is rounded before it is compared with 1, and the cast below then drops
                // the fraction: 0.9 ships a turn over 3 turns gives 2.7, so the group gets 2
                // ships. Below one whole ship ofType stays false and the mass form is used
                // instead.
                const float n =
                    RoundToHundredths(ComputeShipsPerTurn(planet, options, EmptyShipMass(*t)) * float(turns));
                if (n >= 1) {
                    ofType = true;
                    g.shipType = *t;
                    g.shipTypeName = view.ReadString(t->name);
                    g.shipTypeLink = planet.productionTarget;
                    g.group.ships = int32_t(n);
                    g.group.shipType = planet.productionTarget;
                    g.group.speed = float(FORMULA::EmptySpeed(*t, driveTech));
                }
            }
        }
        if (!ofType) {
            // Reached for planets that build something other than ships, whose ship type is not
            // found, or that complete no whole ship. The type exists only in this copy, so no ship
            // type link is set for it.
            const float M = ComputeProducibleMass(options, planet, float(turns));
            g.shipType = S_SHIPTYPERECORD();
            g.shipType.drive = M;
            g.shipTypeName =
                g.owner.raceName + u":" + g.planetName + u":" + QString::number(double(M), 'f', 2).toStdU16String();
            g.group.ships = 1;
            // A ship that is all drive; one of no mass does not move.
            g.group.speed = float(FORMULA::EmptySpeed(g.shipType, driveTech));
        }
        groups.push_back(std::move(g));
    }
}

void GetGroupsInReach(CGameDB& db, const S_STORAGELINK& target, int32_t turns, std::list<DROP::S_DROPGROUP>& groups) {
    CGameDBView view(db, CGameDBView::ReadOnly);
    if (!view) return;
    const S_PLANETSTATE* t = view.Newest<RK_PLANET>(target);
    if (!t) return;
    const float tx = t->x, ty = t->y;
    const double size = ViewMapSize(view);
    const bool wraps = !(view.Options() & GO_ORIGINPOSITIONS);
    // The reach is squared further down, so a negative number of turns would otherwise count like
    // a positive one.
    const double span = std::max(0, turns);  // no way is covered in fewer than no turns
    view.ForEachOfKind<RK_RACE>(kKeyReport, [&](const S_STORAGELINK& raceLink, S_RACESTATE*) {
        const S_RACESTATE* race = view.Newest<RK_RACE>(raceLink);
        if (!race) return true;
        ForGroups(view, race->groups, [&](const S_STORAGELINK& link, const S_GROUPTECHSTATE& g) {
            // Groups already bound for the target are left out here; GetGroupsAtPlanet is the
            // query that finds them.
            if ((g.state != GS_INORBIT && g.state != GS_LAUNCHED) || g.destination == target) return;
            const S_SHIPTYPERECORD* type = view.Newest<RK_SHIPTYPE>(g.shipType);
            // A group in orbit stands at its destination planet, whereas a launched one has not
            // left yet, so its way is measured from its origin.
            const S_PLANETSTATE* at =
                view.Newest<RK_PLANET>(g.state == GS_LAUNCHED ? S_STORAGELINK(g.origin) : S_STORAGELINK(g.destination));
            if (!type || !at) return;
            const double reach = FORMULA::EmptySpeed(*type, g.tech[0]) * span;
            double dx = double(tx) - double(at->x), dy = double(ty) - double(at->y);
            if (wraps) {
                dx = std::fabs(dx);
                dy = std::fabs(dy);
                // On a wrapping map the shorter way may cross the edge. With size 200, a target at
                // x 10 and a group at x 190 differ by 180, which is more than 100 and becomes -20.
                // The sign does not matter because the difference is squared.
                if (dx > size / 2) dx -= size;
                if (dy > size / 2) dy -= size;
            }
            // Squares are compared, which saves the root, and an exact hit counts: speed 20 over 3
            // turns reaches 60, and a way of 36 by 48 gives 1296 + 2304 = 3600 on both sides.
            if (reach * reach >= dx * dx + dy * dy) {
                DROP::S_DROPGROUP copy;
                ReadGroup(view, link, copy);
                groups.push_back(std::move(copy));
            }
        });
        return true;
    });
}

void CollectGroupsAtPlanet(const CGameDBView& view, const S_STORAGELINK& groupChain, const S_STORAGELINK& planet,
                           std::list<DROP::S_DROPGROUP>& groups) {
    ForGroups(view, groupChain, [&](const S_STORAGELINK& link, const S_GROUPTECHSTATE& g) {
        // Only the destination is compared, not the state, so groups still on their way to the
        // planet are taken as well as those in orbit.
        if (g.destination != planet) return;
        DROP::S_DROPGROUP copy;
        if (ReadGroup(view, link, copy)) groups.push_back(std::move(copy));
    });
}

void GetGroupsAtPlanet(CGameDB& db, const S_STORAGELINK& planet, std::list<DROP::S_DROPGROUP>& groups) {
    CGameDBView view(db, CGameDBView::ReadOnly);
    if (!view) return;
    view.ForEachOfKind<RK_RACE>(kKeyReport, [&](const S_STORAGELINK& raceLink, S_RACESTATE*) {
        if (const S_RACESTATE* race = view.Newest<RK_RACE>(raceLink))
            CollectGroupsAtPlanet(view, race->groups, planet, groups);
        return true;
    });
}

void GetGroupsOfRaceAtPlanet(CGameDB& db, const std::u16string& race, const S_STORAGELINK& planet,
                             std::list<DROP::S_DROPGROUP>& groups) {
    // Emptied before anything can fail, so an unmapped file or an unknown race leaves an empty
    // list and not the result of an earlier call.
    groups.clear();
    CGameDBView view(db, CGameDBView::ReadOnly);
    if (!view) return;
    S_STORAGELINK link;
    if (const S_RACESTATE* r = view.FindRace(race, link)) CollectGroupsAtPlanet(view, r->groups, planet, groups);
}

void GetFleetGroups(CGameDB& db, const std::u16string& race, const S_STORAGELINK& fleet,
                    std::list<DROP::S_DROPGROUP>& groups) {
    CGameDBView view(db, CGameDBView::ReadOnly);
    if (!view) return;
    S_STORAGELINK link;
    // The list is not touched here; emptying it is left to CollectFleetGroups, which runs only for
    // a race that was found.
    if (const S_RACESTATE* r = view.FindRace(race, link)) CollectFleetGroups(view, r->groups, fleet, groups);
}

void GetMovingGroups(CGameDB& db, const std::list<S_STORAGELINK>& groupLinks, std::list<S_MOVINGGROUP>& groups) {
    CGameDBView view(db, CGameDBView::ReadOnly);
    if (!view) return;
    // The order of the links is kept, and a link listed twice gives two elements.
    for (const S_STORAGELINK& link : groupLinks) {
        if (!view.Newest<RK_GROUP>(link)) continue;  // not a group of this file
        S_MOVINGGROUP m;
        ReadGroup(view, link, m.group);
        const int32_t state = m.group.group.state;
        if (state != GS_INORBIT && state != GS_LAUNCHED && state != GS_TRANSFERRED) continue;
        // ReadGroup's planet fields are replaced by the origin planet for launched and transferred
        // groups, because a move starts from there. The group's own destination link stays as it
        // was.
        if (state != GS_INORBIT) {
            DROP::S_DROPPLANET origin;
            ReadPlanet(view, m.group.group.origin, origin);
            m.group.planet = origin.planet;
            m.group.planetLink = origin.planetLink;
            m.group.planetName = origin.name;
        }
        groups.push_back(std::move(m));
    }
}
