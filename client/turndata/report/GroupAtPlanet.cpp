#include "client/turndata/report/GroupAtPlanet.h"

#include "client/turndata/GameDBView.h"

namespace {

// Calls fn(group) for the newest copy of every group of every race, in chain
// order, until fn returns false.
template <typename Fn>
void ForEachGroupStanding(CGameDBView& view, Fn&& fn) {
    bool more = true;
    view.ForEachOfKind<RK_RACE>(kKeyReport, [&](const S_STORAGELINK& raceLink, S_RACESTATE*) {
        const S_RACESTATE* race = view.Newest<RK_RACE>(raceLink);
        if (!race) return true;
        view.ForEach<RK_GROUP>(race->groups, [&](const S_STORAGELINK& link, S_GROUPTECHSTATE*) {
            const S_GROUPTECHSTATE* g = view.Newest<RK_GROUP>(link);
            if (g && g->state != GS_LAUNCHED && g->state != GS_INSPACE) more = fn(*g);
            return more;
        });
        return more;
    });
}

}  // namespace

bool IsGroupAtPlanet(CGameDBView& view, const S_STORAGELINK& planet) {
    bool found = false;
    ForEachGroupStanding(view, [&](const S_GROUPTECHSTATE& g) {
        found = g.destination == planet;
        return !found;
    });
    return found;
}

std::set<S_STORAGELINK> PlanetsWithGroups(CGameDBView& view) {
    std::set<S_STORAGELINK> planets;
    ForEachGroupStanding(view, [&](const S_GROUPTECHSTATE& g) {
        planets.insert(g.destination);
        return true;
    });
    return planets;
}
