// The groups distributor on the sample turn (map 200, wrapping): the scouts of
// group 3 at Zorgonia (10, 10), speed 70, fan out over the planets within one
// turn in angle order, one ship each, the last ship without a count; each
// step's lines are imported before the next step reads the turn. The turn's
// zone around Zorgonia doubles every way out of it, so only the planets within
// 35 are in reach: #2 (20 away), Edge and Ice (across the edges). Scout 5 is
// bound for Ice, so Ice is not free.
#include <gtest/gtest.h>

#include "DistributorFixtures.h"

namespace {

using GroupsDistributorTest = GroupsDistributorFixture;

TEST_F(GroupsDistributorTest, ReachablePlanetsAreThoseWithinOneTurnInAngleOrderAcrossTheEdges) {
    const DROP::S_DROPGROUP scouts = Group(3);
    CObjectLock<CGameDB> lock(db.Get());
    const auto reach =
        CGroupsDistributorCore::ReachablePlanets(*db, scouts.planet, scouts.planetLink, 70, scouts.planet);
    std::vector<int> numbers;
    CTurnReader reader(*db);
    for (const auto& r : reach) {
        DROP::S_DROPPLANET p;
        ASSERT_TRUE(reader.GetPlanet(r.link, p));
        numbers.push_back(p.planet.number);
        EXPECT_LE(r.distance, 70.0f);
    }
    // Edge (195, 195) and Ice (5, 190) are near only across the map's edges; the angles are
    // those of the plain differences.
    EXPECT_EQ(numbers, (std::vector<int>{2, 3, 10}));
    // They are the turn's own distribution targets, in the same order.
    std::vector<S_DISTRIBUTIONTARGET> targets;
    FindDistributionTargets(*db, scouts.planet.x, scouts.planet.y, scouts.planetLink, scouts.planet.x, scouts.planet.y,
                            70, targets);
    ASSERT_EQ(targets.size(), reach.size());
    for (size_t i = 0; i < reach.size(); ++i) EXPECT_EQ(targets[i].planet, reach[i].link) << i;
}

TEST_F(GroupsDistributorTest, TwoScoutsTakeTheFirstFreePlanetsAndEveryLineIsAccepted) {
    // Planet 2 first, then Edge with the last scout (no count: the whole group); Ice, where
    // scout 5 is bound, would be passed over (a group being transferred moves on nowhere).
    EXPECT_EQ(Run(Group(3)), u"S 3 #2 1\nS 3 #3\n");
    // One import per step, each before the next step looked at the turn.
    EXPECT_EQ(imports, (std::vector<std::u16string>{u"S 3 #2 1\n", u"S 3 #3\n"}));
    const auto lines = Orders();
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& l : lines) EXPECT_TRUE(l.message.empty()) << QString::fromStdU16String(l.message).toStdString();
}

TEST_F(GroupsDistributorTest, ARunWithoutATurnOrWithoutSpeedSendsNothing) {
    CGroupsDistributorCore none(Group(3), AUTO::CSmartPtr<CGameDB>(), u"Zorgons", {});
    EXPECT_FALSE(none.Start());
    DROP::S_DROPGROUP stuck = Group(3);
    stuck.group.tech[0] = 0;  // no drive: no speed, no planet in reach
    EXPECT_EQ(Run(stuck), u"");
    EXPECT_TRUE(Orders().empty());
}

TEST_F(GroupsDistributorTest, ACancelledRunKeepsTheStepsItFinished) {
    DROP::S_DROPGROUP scouts = Group(3);
    scouts.group.ships = 5;
    EXPECT_EQ(Run(scouts, 3), u"S 3 #2 1\nS 3 #3 1\n");
    EXPECT_EQ(Orders().size(), 2u);
}

}  // namespace
