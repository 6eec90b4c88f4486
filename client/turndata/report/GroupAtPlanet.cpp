#include "client/turndata/report/GroupAtPlanet.h"

#include "client/turndata/GameDBView.h"

std::set<S_STORAGELINK> PlanetsWithGroups(CGameDBView& view) {
    std::set<S_STORAGELINK> planets;
    view.ForEachOfKind<RK_RACE>(kKeyReport, [&](const S_STORAGELINK& raceLink, S_RACESTATE*) {
        const S_RACESTATE* race = view.Newest<RK_RACE>(raceLink);
        if (!race) return true;
        view.ForEach<RK_GROUP>(race->groups, [&](const S_STORAGELINK& link, S_GROUPTECHSTATE*) {
            const S_GROUPTECHSTATE* g = view.Newest<RK_GROUP>(link);
            if (g && g->state != GS_LAUNCHED && g->state != GS_INSPACE) planets.insert(g->destination);
            return true;
        });
        return true;
    });
    return planets;
}
