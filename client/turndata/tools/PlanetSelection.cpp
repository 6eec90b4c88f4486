/*
 * Carries a planet selection between databases by way of planet numbers. The source's numbers are
 * collected first, in a view that is closed before the target's is opened; then the target's
 * planets are walked and matches appended to whatever selection already holds.
 */
#include "client/turndata/tools/PlanetSelection.h"

#include <set>

#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBView.h"

void MatchPlanetsByNumber(CGameDB& target, CGameDB& source, const std::list<S_STORAGELINK>& sourcePlanets,
                          std::list<S_SELECTEDPLANET>& selection) {
    // The set folds repeated source links together.
    std::set<int32_t> numbers;
    {
        CGameDBView from(source, CGameDBView::ReadOnly);
        if (!from) return;
        for (const S_STORAGELINK& link : sourcePlanets)
            if (const S_PLANETSTATE* p = from.Newest<RK_PLANET>(link)) numbers.insert(p->number);
    }
    if (numbers.empty()) return;
    // A target without planets matches nothing; it is only read.
    CGameDBView to(target, CGameDBView::ReadOnly);
    if (!to) return;
    to.ForEachOfKind<RK_PLANET>(kKeyReport, [&](const S_STORAGELINK& link, S_PLANETSTATE* p) {
        if (numbers.count(p->number)) selection.push_back(S_SELECTEDPLANET{link, QString()});
        return true;
    });
}
