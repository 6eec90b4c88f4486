// Upgrading groups: the blocks that can be upgraded, the proposal that the
// planet's production pays, the targets' limits, the affordable maximum, and
// the X lines with their split-off MAX forms.
#include <gtest/gtest.h>

#include "GroupFixtures.h"
#include "UpgradeFixtures.h"
#include "client/orders/GroupUpgradeCore.h"

namespace {

TEST(GroupUpgrade, BlocksWithoutSizeOrWithoutAHigherRaceLevelAreOff) {
    // No weapons block, whatever the armament; shields already at the race's level.
    CGroupUpgradeCore core({Upgradable(3, 2, {10, 3, 0, 5, 4}, {2, 2, 1, 2}, 1000)}, 0);
    EXPECT_TRUE(core.BlockEnabled(0));
    EXPECT_FALSE(core.BlockEnabled(1));
    EXPECT_FALSE(core.Switched(1));
    EXPECT_FALSE(core.BlockEnabled(2));
    EXPECT_TRUE(core.Switched(3));
    EXPECT_EQ(core.Title(), QStringLiteral("Upgrade group(s) 3"));
    CGroupUpgradeCore done({Upgradable(3, 2, {10, 3, 2, 5, 4}, {1, 1, 1, 1}, 1000)}, 0);
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(done.Switched(i));
    EXPECT_FLOAT_EQ(done.Cost(), 0);
    EXPECT_FALSE(done.OkEnabled());
}

TEST(GroupUpgrade, ShipsTheProductionPays) {
    // Drive 1.7 from level 1 to 1.25: (1 - 0.8) × 10 × 1.7 = 3.4 a ship; 20 pays 5 of 10.
    CGroupUpgradeCore core({Upgradable(12, 10, {1.7f, 0, 0, 0, 0}, {1.25f, 1, 1, 1}, 20)}, 0);
    EXPECT_EQ(core.Ships(), 5);
    EXPECT_NEAR(core.Cost(), 17.0f, 0.001f);
    EXPECT_NEAR(core.Left(), 3.0f, 0.001f);
    EXPECT_TRUE(core.OkEnabled());
    core.LeaveShips(10);
    EXPECT_LT(core.Left(), 0);
    EXPECT_FALSE(core.OkEnabled());
    core.LeaveShips(0);
    EXPECT_EQ(core.Ships(), 1);
}

TEST(GroupUpgrade, OneShipBeyondTheProductionGetsLowerTargets) {
    // To the race's levels one ship would cost (1 - 1/3) × 10 × 10 = 66.67 for the drive alone.
    CGroupUpgradeCore core({Upgradable(12, 4, {10, 0, 0, 5, 0}, {3, 1, 3, 1}, 20)}, 0);
    EXPECT_EQ(core.Ships(), 1);
    EXPECT_LE(core.Cost(), 20.0f);
    EXPECT_GT(core.Cost(), 0.0f);
    EXPECT_GT(core.Targets()[0], 1.0f);
    EXPECT_LT(core.Targets()[0], 3.0f);
    EXPECT_TRUE(core.OkEnabled());
}

TEST(GroupUpgrade, TargetsStayBetweenTheGroupsAndTheRacesLevels) {
    CGroupUpgradeCore core({Upgradable(12, 6, {10, 0, 0, 0, 0}, {3, 1, 1, 1}, 1000)}, 0);
    core.LeaveTarget(0, 7);
    EXPECT_FLOAT_EQ(core.Targets()[0], 3);
    core.LeaveTarget(0, 0.5f);
    EXPECT_FLOAT_EQ(core.Targets()[0], 1);
    core.StepTarget(0, 0.1);
    EXPECT_FLOAT_EQ(core.Targets()[0], 1.1f);
}

TEST(GroupUpgrade, MaximumNeverReachesTheProduction) {
    // Cost of one ship: (1 - 1/t) × 100; the production 30 pays up to t = 1.4286.
    CGroupUpgradeCore core({Upgradable(12, 1, {10, 0, 0, 0, 0}, {5, 1, 1, 1}, 30)}, 0);
    core.Switch(0, false);
    core.MaximiseTarget(0);
    EXPECT_TRUE(core.Switched(0));
    EXPECT_LT(core.Cost(), 30.0f);
    EXPECT_GT(core.Targets()[0], 1.40f);
    EXPECT_LT(core.Targets()[0], 1.43f);
}

TEST(GroupUpgrade, LinesOfOneGroupWholeAndSplit) {
    const auto group = Upgradable(12, 6, {10, 1, 2, 0, 0}, {3, 2, 1, 1}, 1000);
    {
        CGroupUpgradeCore core({group}, 0);
        core.Switch(1, false);
        EXPECT_EQ(core.OrderText(), QStringLiteral("X 12 DRIVE\n"));
        core.Switch(1, true);
        EXPECT_EQ(core.OrderText(), QStringLiteral("X 12 DRIVE\nX 12 WEAPONS\n"));
    }
    CGroupUpgradeCore core({group}, 0);
    core.LeaveShips(4);
    core.LeaveTarget(0, 2.5f);
    EXPECT_EQ(core.OrderText(), QStringLiteral("X 12 DRIVE 4 2.50\nX MAX WEAPONS 4\n"));
    core.LeaveTarget(1, 1.5f);
    EXPECT_EQ(core.OrderText(), QStringLiteral("X 12 DRIVE 4 2.50\nX MAX WEAPONS 4 1.50\n"));
    // Drive at the race's level with a split: the count follows the number.
    core.LeaveTarget(0, 3);
    core.Switch(1, false);
    EXPECT_EQ(core.OrderText(), QStringLiteral("X 12 DRIVE 4\n"));
}

TEST(GroupUpgrade, SeveralGroupsAreUpgradedWholeWithoutMax) {
    CGroupUpgradeCore core({Upgradable(1, 5, {10, 1, 2, 0, 0}, {3, 2, 1, 1}, 1000),
                            Upgradable(2, 3, {10, 1, 2, 0, 0}, {3, 2, 1, 1}, 1000)},
                           0);
    EXPECT_FALSE(core.ShipsEnabled());
    EXPECT_EQ(core.Title(), QStringLiteral("Upgrade group(s) 1,2"));
    core.LeaveTarget(0, 2.5f);
    EXPECT_EQ(core.OrderText(), QStringLiteral("X 1 DRIVE 5 2.50\nX 1 WEAPONS\nX 2 DRIVE 3 2.50\nX 2 WEAPONS\n"));
}

}  // namespace
