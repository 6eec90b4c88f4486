// The distributor's candidates are the turn's own distribution targets: a zone
// lengthens or shortens the way, a planet too far from every own planet is
// never offered, marked planets and the start are left out.
#include <gtest/gtest.h>

#include <algorithm>

#include "client/orders/GroupsDistributorCore.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/turndata/tools/DistributorQueries.h"
#include "client/turndata/tools/tests/ToolTurn.h"

namespace {

TEST(DistributorTargets, CandidatesAreTheTurnsTargetsWithoutMarkedPlanets) {
    CToolTurn turn;
    turn.AddZoneAroundMars();
    // 40 x drive technology 2 is 80: Terra, that far from the own planets, is beyond reach.
    turn.EditPlanet(u"Terra", [](S_PLANETSTATE& p) { p.nearestDistance = 80; });
    turn.Build([&](CTurnDBBuilder&, CGameDBView& view) {
        S_PLANETMARKRECORD mark;
        mark.planet = turn.planets.at(u"#6");
        view.AppendPlain(RK_PLANETMARK, view.FirstPage(RK_PLANETMARK, kKeyReport), &mark);
    });
    CObjectLock<CGameDB> lock(&turn.DB());
    DROP::S_DROPPLANET mars;
    ASSERT_TRUE(CTurnReader(turn.DB()).GetPlanet(turn.planets.at(u"Mars"), mars));
    const auto candidates =
        CGroupsDistributorCore::ReachablePlanets(turn.DB(), mars.planet, mars.planetLink, 60, mars.planet);
    std::vector<S_DISTRIBUTIONTARGET> targets;
    FindDistributionTargets(turn.DB(), mars.planet.x, mars.planet.y, mars.planetLink, mars.planet.x, mars.planet.y, 60,
                            targets);
    std::erase_if(targets, [&](const S_DISTRIBUTIONTARGET& t) { return t.planet == turn.planets.at(u"#6"); });
    ASSERT_EQ(candidates.size(), targets.size());
    for (size_t i = 0; i < targets.size(); ++i) {
        EXPECT_EQ(candidates[i].link, targets[i].planet) << i;
        EXPECT_FLOAT_EQ(candidates[i].distance, targets[i].reach) << i;
        EXPECT_FLOAT_EQ(candidates[i].fromOrigin, targets[i].reference) << i;
    }
    auto has = [&](const char16_t* name) {
        return std::any_of(candidates.begin(), candidates.end(),
                           [&](const S_REACHABLEPLANET& r) { return r.link == turn.planets.at(name); });
    };
    EXPECT_FALSE(has(u"Terra")) << "beyond 40 x drive from every own planet";
    EXPECT_FALSE(has(u"#6")) << "marked";
    EXPECT_FALSE(has(u"Mars")) << "the start";
    ASSERT_TRUE(has(u"Vegan"));
    for (const S_REACHABLEPLANET& r : candidates)
        if (r.link == turn.planets.at(u"Vegan")) {
            EXPECT_NEAR(r.distance, 10, 1e-4) << "the zone doubles the way";
        }
}

}  // namespace
