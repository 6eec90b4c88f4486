/*
 * Answers the distributor's questions by walking planet, group and mark records through a
 * read-only view opened for the call. Planets are filtered by distance and path factor and then
 * sorted by direction, while both group searches share one walk over a race's group chain and
 * differ in the states they accept. Planets, groups, ship types and the own race are judged by
 * their newest records, not by the ones the walk hands over.
 */
#include "client/turndata/tools/DistributorQueries.h"

#include <algorithm>
#include <cmath>

#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/GameDBView.h"
#include "client/turndata/GameFormulas.h"
#include "client/turndata/readers/MapZones.h"
#include "client/turndata/readers/StarMapQueries.h"
#include "client/turndata/readers/ViewReaders.h"

namespace {

// Compares the floats without tolerance and ignores name, owner and status, so equal designs of
// different races or under different names match.
bool SameDesign(const S_SHIPTYPERECORD& a, const S_SHIPTYPERECORD& b) {
    return a.armament == b.armament && a.drive == b.drive && a.weapons == b.weapons && a.shields == b.shields &&
           a.cargo == b.cargo;
}

// Drive technology 2.5 gives a reach of 100. Without the own race the reach is 0, which makes
// FindDistributionTargets reject planets at any distance from zero up.
float OwnDriveReach(CGameDBView& view) {
    S_STORAGELINK link;
    if (!view.FindRace(view.DB().GetRaceName(), link)) return 0;
    const S_RACESTATE* r = view.Newest<RK_RACE>(link);
    return r ? float(r->tech[0]) * 40.0f : 0.0f;
}

// fn(link, newest group, its ship type or null) over the race's group chain.
template <typename Fn>
void ForRaceGroups(CGameDBView& view, const std::u16string& race, Fn&& fn) {
    // An unknown race or one whose group chain was not started yet ends here, without a call of
    // fn.
    S_STORAGELINK raceLink;
    const S_RACESTATE* r = view.FindRace(race, raceLink);
    if (!r || S_STORAGELINK(r->groups).IsNone()) return;
    view.ForEach<RK_GROUP>(r->groups, [&](const S_STORAGELINK& l, S_GROUPTECHSTATE*) {
        const S_GROUPTECHSTATE* g = view.Newest<RK_GROUP>(l);
        // The result of fn decides whether the walk goes on, so a callback returns false to stop
        // early. A group without a newest record is skipped by returning true. The ship type may
        // be null, and the callbacks must test it.
        return g ? fn(l, *g, view.Newest<RK_SHIPTYPE>(g->shipType)) : true;
    });
}

}  // namespace

void FindDistributionTargets(CGameDB& db, float sx, float sy, const S_STORAGELINK& startPlanet, float rx, float ry,
                             float maxReach, std::vector<S_DISTRIBUTIONTARGET>& targets) {
    S_ZONESET zones;
    CStarMapQueries(db).GetZoneSet(zones);
    CGameDBView view(db, CGameDBView::ReadOnly);
    // Without a planet directory entry there is nothing to walk; the vector stays as the caller
    // passed it, unsorted.
    if (!view || view.FindDirEntry(kKeyReport, RK_PLANET).IsNone()) return;
    const float ownReach = OwnDriveReach(view);
    const float size = ViewMapSize(view);
    const bool wraps = !(view.Options() & GO_ORIGINPOSITIONS);
    // Squares are compared with squares, so the root is taken just for the planets that are kept.
    const double limit = double(maxReach) * double(maxReach);
    view.ForEachOfKind<RK_PLANET>(kKeyReport, [&](const S_STORAGELINK& link, S_PLANETSTATE*) {
        const S_PLANETSTATE* p = view.Newest<RK_PLANET>(link);
        if (!p) return true;
        const float px = p->x, py = p->y;
        // Leaves out the start itself, found by position because startPlanet may not name a
        // planet; the tolerance is 0.01 on both axes.
        if (std::fabs(px - sx) < 0.01f && std::fabs(py - sy) < 0.01f) return true;
        // The negated form also drops a planet whose nearest distance is NaN.
        if (!(p->nearestDistance < ownReach)) return true;
        const double f = CalcPathZoneFactor(startPlanet, zones, S_MAPPOINT{sx, sy}, link, S_MAPPOINT{px, py});
        // This must come before the divisions below, which would otherwise divide by zero; NaN is
        // caught too.
        if (!(f > 0)) return true;  // a barred way reaches nothing
        double d2, r2;
        if (!wraps) {
            // A factor below 1 lengthens the way: distance 30 at factor 0.5 counts as 60, so d2 is
            // 900 / 0.25 = 3600 and a maximal reach of 50 (limit 2500) rejects the planet. The
            // distance to the reference point is not scaled.
            d2 = (double(px - sx) * double(px - sx) + double(py - sy) * double(py - sy)) / (f * f);
            r2 = double(px - rx) * double(px - rx) + double(py - ry) * double(py - ry);
        } else {
            d2 = double(WrappedDistanceSquared(px - sx, py - sy, size)) / (f * f);
            r2 = WrappedDistanceSquared(px - rx, py - ry, size);
        }
        if (d2 > limit) return true;
        targets.push_back(S_DISTRIBUTIONTARGET{link, float(std::atan2(double(py - sy), double(px - sx))),
                                               float(std::sqrt(d2)), float(std::sqrt(r2))});
        return true;
    });
    // Entries that were in the vector before the call are sorted along with the new ones. The
    // order of equal angles is unspecified, as std::sort is not stable.
    std::sort(targets.begin(), targets.end(),
              [](const S_DISTRIBUTIONTARGET& a, const S_DISTRIBUTIONTARGET& b) { return a.angle < b.angle; });
}

bool GetRaceGroupsAtPlanet(CGameDB& db, const S_STORAGELINK& planet, const std::u16string& race,
                           const S_SHIPTYPERECORD& type) {
    CGameDBView view(db, CGameDBView::ReadOnly);
    if (!view) return false;
    bool found = false;
    ForRaceGroups(view, race, [&](const S_STORAGELINK&, const S_GROUPTECHSTATE& g, const S_SHIPTYPERECORD* t) {
        // Each group overwrites the flag, which is correct because the walk stops at the first
        // match.
        found = g.destination == planet &&
                (g.state == GS_INORBIT || g.state == GS_LAUNCHED || g.state == GS_TRANSFERRED) &&
                S_STORAGELINK(g.fleet).IsNone() && t && SameDesign(*t, type);
        return !found;
    });
    return found;
}

bool GetSmallestGroupAtPlanet(CGameDB& db, const std::u16string& race, const S_STORAGELINK& planet,
                              const S_SHIPTYPERECORD& type, DROP::S_DROPGROUP& group) {
    CGameDBView view(db, CGameDBView::ReadOnly);
    if (!view) return false;
    S_STORAGELINK best;
    int32_t fewest = 0;
    ForRaceGroups(view, race, [&](const S_STORAGELINK& link, const S_GROUPTECHSTATE& g, const S_SHIPTYPERECORD* t) {
        // Stricter than GetRaceGroupsAtPlanet, which also accepts launched and transferred groups;
        // a true answer there does not promise a group here. The strict comparison keeps the
        // earlier group: with 5, 3 and 3 ships the first group of 3 wins. The count in fewest
        // means something only once best is set, hence the IsNone test before it.
        if (g.destination == planet && g.state == GS_INORBIT && S_STORAGELINK(g.fleet).IsNone() && t &&
            SameDesign(*t, type) && (best.IsNone() || g.ships < fewest)) {
            best = link;
            fewest = g.ships;
        }
        return true;
    });
    if (best.IsNone()) return false;
    // The copy is made after the walk, so group is written for the winner alone.
    return ReadGroup(view, best, group);
}

float GetOwnDriveReach(CGameDB& db) {
    CGameDBView view(db, CGameDBView::ReadOnly);
    return view ? OwnDriveReach(view) : 0.0f;
}

void GetMarkedPlanets(CGameDB& db, std::set<S_STORAGELINK>& planets) {
    CGameDBView view(db, CGameDBView::ReadOnly);
    if (!view) return;
    // The set absorbs planets that are marked more than once.
    view.ForEachOfKind<RK_PLANETMARK>(kKeyReport, [&](const S_STORAGELINK&, S_PLANETMARKRECORD* m) {
        planets.insert(m->planet);
        return true;
    });
}
