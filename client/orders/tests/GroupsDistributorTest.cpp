// The groups distributor on the sample turn (map 200, wrapping): the scouts of
// group 3 at Zorgonia (10, 10), speed 70, fan out over the planets within one
// turn in angle order, one ship each, the last ship without a count; each
// step's lines are imported before the next step reads the turn. Scout 5 is
// bound for Ice and scout 6 stands at Forge, so those two are not free.
#include <gtest/gtest.h>

#include "DistributorFixtures.h"

namespace {

using GroupsDistributorTest = GroupsDistributorFixture;

TEST_F(GroupsDistributorTest, ReachablePlanetsAreThoseWithinOneTurnInAngleOrderAcrossTheEdges) {
    const DROP::S_DROPGROUP scouts = Group(3);
    CObjectLock<CGameDB> lock(db.Get());
    const auto reach =
        CGroupsDistributorCore::ReachablePlanets(*db, scouts.planet, scouts.planetLink, 70, scouts.planet, 200, false);
    std::vector<int> numbers;
    CTurnReader reader(*db);
    for (const auto& r : reach) {
        DROP::S_DROPPLANET p;
        ASSERT_TRUE(reader.GetPlanet(r.link, p));
        numbers.push_back(p.planet.number);
        EXPECT_LE(r.distance, 70.0f);
    }
    // Edge (195, 195) and Ice (5, 190) are near only across the map's edges.
    EXPECT_EQ(numbers, (std::vector<int>{3, 10, 2, 5, 4, 12, 11}));
    // Measured straight, the far side is out of reach.
    const auto plain =
        CGroupsDistributorCore::ReachablePlanets(*db, scouts.planet, scouts.planetLink, 70, scouts.planet, 200, true);
    EXPECT_EQ(plain.size(), 3u);
}

TEST_F(GroupsDistributorTest, TwoScoutsTakeTheFirstFreePlanetsAndEveryLineIsAccepted) {
    // Edge first; Ice is where scout 5 is bound, and a group being transferred takes
    // no send order, so Ice is passed over; the last scout (no count: the whole group) takes planet 2.
    EXPECT_EQ(Run(Group(3)), u"S 3 #3 1\nS 3 #2\n");
    // One import per step, each before the next step looked at the turn.
    EXPECT_EQ(imports, (std::vector<std::u16string>{u"S 3 #3 1\n", u"S 3 #2\n"}));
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
    EXPECT_EQ(Run(scouts, 3), u"S 3 #3 1\nS 3 #2 1\n");
    EXPECT_EQ(Orders().size(), 2u);
}

}  // namespace
