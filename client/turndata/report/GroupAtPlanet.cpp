#include "client/turndata/report/GroupAtPlanet.h"

#include <algorithm>
#include <vector>

#include "client/turndata/GameDBView.h"

std::set<S_STORAGELINK> PlanetsWithGroups(CGameDBView& view) {
    // Gathered in a row and sorted once: inserting every group's planet into
    // the tree would walk it for each of the many groups.
    std::vector<S_STORAGELINK> planets;
    view.ForEachOfKind<RK_RACE>(kKeyReport, [&](const S_STORAGELINK& raceLink, S_RACESTATE*) {
        const S_RACESTATE* race = view.Newest<RK_RACE>(raceLink);
        if (!race) return true;
        view.ForEach<RK_GROUP>(race->groups, [&](const S_STORAGELINK& link, S_GROUPTECHSTATE*) {
            const S_GROUPTECHSTATE* g = view.Newest<RK_GROUP>(link);
            if (StandsAtPlanet(g) && (planets.empty() || !(planets.back() == g->destination)))
                planets.push_back(g->destination);
            return true;
        });
        return true;
    });
    std::sort(planets.begin(), planets.end());
    planets.erase(std::unique(planets.begin(), planets.end()), planets.end());
    return std::set<S_STORAGELINK>(planets.begin(), planets.end());
}
