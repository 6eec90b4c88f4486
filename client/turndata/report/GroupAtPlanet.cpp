#include "client/turndata/report/GroupAtPlanet.h"

#include "client/turndata/GameDBView.h"

bool IsGroupAtPlanet(CGameDBView& view, const S_STORAGELINK& planet) {
    bool found = false;
    view.ForEachOfKind<RK_RACE>(kKeyReport, [&](const S_STORAGELINK& raceLink, S_RACESTATE*) {
        const S_RACESTATE* race = view.Newest<RK_RACE>(raceLink);
        if (!race) return true;
        view.ForEach<RK_GROUP>(race->groups, [&](const S_STORAGELINK& link, S_GROUPTECHSTATE*) {
            const S_GROUPTECHSTATE* g = view.Newest<RK_GROUP>(link);
            if (g && g->state != GS_LAUNCHED && g->state != GS_INSPACE && g->destination == planet) found = true;
            return !found;
        });
        return !found;
    });
    return found;
}
