// The simulator's group editor: shared values shown, differing ones empty, a
// value entered going to every group, and blocks, technologies, guns and
// cargo kept consistent as the game keeps them.
#include <gtest/gtest.h>

#include "GroupEditorFixtures.h"
#include "client/orders/GroupEditorCore.h"

namespace {

using E = CGroupEditorCore;

TEST(GroupEditorCoreTest, ANewGroupHasOneShipTheDefaultOwnerAndNothingElse) {
    std::vector<S_GROUPINSIMULATOR> set;
    // The core works on the caller's vector, adding the first group when it is empty, so later
    // checks can read set directly.
    E core(set, u"Zorgons", Levels);
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(core.Text(E::F_SHIPS), QStringLiteral("1"));
    EXPECT_EQ(core.Text(E::F_OWNER), QStringLiteral("Zorgons"));
    EXPECT_EQ(core.Text(E::F_DRIVE), QStringLiteral("0.00"));
    EXPECT_EQ(core.Text(E::F_MASS), QStringLiteral("0.00"));
    EXPECT_FALSE(core.CanAccept()) << "a group without mass";
    // Levels gives 2.5 for the drive, which the new block takes; the block also gives the group
    // the mass that CanAccept asks for.
    core.Apply(E::F_DRIVE, QStringLiteral("2"));
    EXPECT_FLOAT_EQ(set[0].data.group.tech[0], 2.5f) << "a new block takes the owner's level";
    EXPECT_TRUE(core.CanAccept());
}

TEST(GroupEditorCoreTest, DifferingValuesShowEmptyAndAnEnteredValueGoesToEveryGroup) {
    std::vector<S_GROUPINSIMULATOR> set{Group(2, 0, 0, 0), Group(4, 0, 0, 0)};
    // The drives 2 and 4 differ, so their field is empty, while both groups have 2 ships and that
    // number is shown.
    E core(set, u"Zorgons", Levels);
    EXPECT_TRUE(core.Text(E::F_DRIVE).isEmpty());
    EXPECT_EQ(core.Text(E::F_SHIPS), QStringLiteral("2"));
    core.Apply(E::F_DRIVE, QStringLiteral("3"));
    EXPECT_EQ(core.Text(E::F_DRIVE), QStringLiteral("3.00"));
    EXPECT_FLOAT_EQ(set[1].data.shipType.drive, 3);
}

// Each case starts from one group and enters one value.
TEST(GroupEditorCoreTest, BlocksTechnologiesAndGunsStayConsistent) {
    // The last three members are the values expected after the entry; only the weapons side is
    // checked.
    struct S_CASE {
        const char* what;
        S_GROUPINSIMULATOR group;
        E::EField field;
        const char* text;
        float weapons, weaponsTech;
        int armament;
    };
    // Weapons, their technology and the guns exist together or not at all. Entering one on an
    // unarmed type fills in the others, with a size of 1 and, where no technology was typed, the
    // owner's level 1.7.
    const S_CASE cases[] = {
        {"weapons below 1 are none, with their technology and guns", Group(1, 2, 3, 1.4f), E::F_WEAPONS, "0.5", 0, 0,
         0},
        {"a weapons technology on an unarmed type gives it a gun", Group(1, 0, 0, 0), E::F_WEAPONS_TECH, "1.2", 1, 1.2f,
         1},
        {"guns on an unarmed type take the owner's weapons level", Group(1, 0, 0, 0), E::F_ARMAMENT, "2", 1, 1.7f, 2},
        {"no guns on an armed type take the weapons away", Group(1, 2, 3, 1.4f), E::F_ARMAMENT, "0", 0, 0, 0},
        {"not a number reads as 0", Group(1, 2, 3, 1.4f), E::F_WEAPONS, "lots", 0, 0, 0},
    };
    for (const S_CASE& c : cases) {
        // A fresh copy for each case, since the core edits the groups in place.
        std::vector<S_GROUPINSIMULATOR> set{c.group};
        E core(set, u"Zorgons", Levels);
        core.Apply(c.field, QString::fromLatin1(c.text));
        EXPECT_FLOAT_EQ(set[0].data.shipType.weapons, c.weapons) << c.what;
        EXPECT_FLOAT_EQ(set[0].data.group.tech[1], c.weaponsTech) << c.what;
        EXPECT_EQ(set[0].data.shipType.armament, c.armament) << c.what;
    }
}

TEST(GroupEditorCoreTest, StepsCrossOneToNoneAndBackAndCargoNeverExceedsTheHold) {
    // Two ships, each with a full hold of 30, and a drive of 1, the smallest block there is.
    std::vector<S_GROUPINSIMULATOR> set{Group(1, 0, 0, 0, 10, 2, 30)};
    E core(set, u"Zorgons", Levels);
    // Any step down from 1 lands below 1, which counts as no block, so the size goes straight to
    // 0.
    core.Step(E::F_DRIVE, -1, false, false);
    EXPECT_FLOAT_EQ(set[0].data.shipType.drive, 0);
    EXPECT_FLOAT_EQ(set[0].data.group.tech[0], 0) << "no block, no technology";
    core.Step(E::F_DRIVE, +1, true, false);
    EXPECT_FLOAT_EQ(set[0].data.shipType.drive, 1) << "up from none is a whole block, not 0.01";
    core.Step(E::F_SHIPS, +1, true, true);
    // Both flags are set, yet the count goes from 2 to 3 only.
    EXPECT_EQ(set[0].data.group.ships, 3) << "ships always step by one";
    // Hold of one ship: (10 + 5) x 2 = 30; at cargo technology 1 it is 15.
    core.Apply(E::F_CARGO_TECH, QStringLiteral("1"));
    // The load is held per ship and is cut from 30 to the smaller hold.
    EXPECT_FLOAT_EQ(set[0].data.group.load, 15);
    // The carried figure is for the whole group: 3 ships × 15 = 45. An entered 30 is shared out
    // the same way, 30 / 3 = 10 a ship.
    EXPECT_EQ(core.Text(E::F_CARRIED), QStringLiteral("45.00"));
    core.Apply(E::F_CARRIED, QStringLiteral("30"));
    EXPECT_FLOAT_EQ(set[0].data.group.load, 10);
    // Without a cargo block there is no hold, so both the load and the cargo technology must go.
    core.Apply(E::F_CARGO, QStringLiteral("0"));
    EXPECT_FLOAT_EQ(set[0].data.group.load, 0);
    EXPECT_FLOAT_EQ(set[0].data.group.tech[3], 0);
}

}  // namespace
