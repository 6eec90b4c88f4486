/*
 * Checks the building blocks of the simulator's model without a window or document: the letters of
 * side numbers, the search for a free side, and the two ways groups enter a side, from a list of
 * drop groups or from a viewed battle. Both ways use a counter that holds the last id given, and
 * both add to groups and totals together, so the same index in each means the same group.
 */
#include <gtest/gtest.h>

#include "client/simulator/SimulatorModel.h"
#include "client/simulator/battleviewer/BattleData.h"
#include "client/simulator/tests/SimulatorTestSupport.h"

TEST(SideLetters, NumbersBecomeOneOrTwoLetters) {
    // Past Z the count goes on like spreadsheet columns: 52 is 2 * 26 + 0, which gives the second
    // letter, B, and then A.
    const std::pair<int, const wchar_t*> cases[] = {{0, L"A"},   {25, L"Z"},  {26, L"AA"},
                                                    {27, L"AB"}, {51, L"AZ"}, {52, L"BA"}};
    for (auto [number, letters] : cases) EXPECT_EQ(GetSideLetters(uint8_t(number)), letters) << number;
    // The shared converter that scripts use agrees.
    for (int n = 0; n < 256; ++n) {
        const std::wstring w = GetSideLetters(uint8_t(n));
        EXPECT_EQ(CSimulatorSideConverter::ToText(uint8_t(n)), std::u16string(w.begin(), w.end())) << n;
    }
}

TEST(AddGroups, IdsFollowTheCounterAndTotalsCarryThem) {
    CSimulatorSide side(4);
    int32_t counter = 10;
    std::list<DROP::S_DROPGROUP> list{MakeGroup({.ships = 1}), MakeGroup({.ships = 2}), MakeGroup({.ships = 3})};
    // The counter is raised before each use: from 10 the ids are 11, 12 and 13, and 13 remains.
    AddGroupsToSimulatorSide(side, list, counter);
    EXPECT_EQ(counter, 13);
    ASSERT_EQ(side.groups.size(), 3u);
    ASSERT_EQ(side.totals.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(side.groups[i].Id(), int32_t(11 + i));
        EXPECT_EQ(side.totals[i].id, int32_t(11 + i));
        EXPECT_EQ(side.groups[i].Ships(), int32_t(i + 1));  // list order kept
        EXPECT_TRUE(side.groups[i].enabled);
    }
    // An empty list takes no id and leaves the side alone.
    AddGroupsToSimulatorSide(side, {}, counter);
    EXPECT_EQ(counter, 13);
    EXPECT_EQ(side.groups.size(), 3u);
}

TEST(FreeSideNumber, TakesTheLowestGapAndRefusesWhenFull) {
    SimulatorSides sides;
    EXPECT_EQ(FreeSideNumber(sides), uint8_t(0));
    for (int n : {0, 1, 3}) sides.emplace(uint8_t(n), CSimulatorSide(uint8_t(n)));
    EXPECT_EQ(FreeSideNumber(sides), uint8_t(2));
    sides.clear();
    sides.emplace(uint8_t(255), CSimulatorSide(255));  // a high side does not wrap round onto side 0
    EXPECT_EQ(FreeSideNumber(sides), uint8_t(0));
    // Side 255 is still there and emplace leaves it be, so the map ends with all 256 numbers.
    for (int n = 0; n < 256; ++n) sides.emplace(uint8_t(n), CSimulatorSide(uint8_t(n)));
    EXPECT_FALSE(FreeSideNumber(sides).has_value());
}

TEST(ViewRelation, DegenerateWhenItJoinsASideOrWindowWithItself) {
    // The first two numbers are the sides, the last two the windows; either pair being equal is
    // enough.
    EXPECT_TRUE(S_VIEWSIMULATOR_RELATION(1, 1, 1, 5, 6).IsDegenerate());
    EXPECT_TRUE(S_VIEWSIMULATOR_RELATION(1, 2, 1, 5, 5).IsDegenerate());
    EXPECT_FALSE(S_VIEWSIMULATOR_RELATION(1, 2, 1, 5, 6).IsDegenerate());
    EXPECT_EQ(S_VIEWSIMULATOR_RELATION().fromWindow, -1);
}

TEST(BattleToSimulator, EveryTechnologyStateBecomesAGroupWithItsShips) {
    S_VIEWERSIDE battle;
    S_VIEWERGROUP& g = battle.groups.emplace_back();
    g.race = u"Zorgons";
    g.typeName = u"Cruiser";
    g.design.weapons = 3;
    g.design.armament = 2;
    S_GROUPTECHSTATE a, b;
    a.ships = 4;
    a.tech[1] = 1;
    b.ships = 1;
    b.tech[1] = 2.5f;
    // Two states of one group have to become two groups, as a simulator group carries a single set
    // of tech levels.
    g.states = {a, b};
    CSimulatorSide side(2);
    int32_t counter = 7;
    AddBattleSideToSimulatorSide(battle, side, counter);
    ASSERT_EQ(side.groups.size(), 2u);
    EXPECT_EQ(counter, 9);
    EXPECT_EQ(side.groups[0].data.owner.raceName, u"Zorgons");
    EXPECT_EQ(side.groups[0].data.shipTypeName, u"Cruiser");
    EXPECT_EQ(side.groups[0].Ships(), 4);
    EXPECT_EQ(side.groups[1].Ships(), 1);
    EXPECT_FLOAT_EQ(side.groups[1].data.group.tech[1], 2.5f);
    EXPECT_EQ(side.groups[1].data.shipType.armament, 2);
    EXPECT_EQ(side.totals[1].id, 9);
}
