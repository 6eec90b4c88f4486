// The simulator groups table's operations on the document's sides: ids stay
// unique across sides (also after a load that left the counter behind), new
// groups join only a shown side, operations reach every side holding an id,
// a move keeps ids and figures in step, a clear keeps the sides.
#include <gtest/gtest.h>

#include "client/simulator/SimulatorGroups.h"
#include "client/simulator/tests/SimulatorTestSupport.h"

namespace {

// Gives each test that uses it two sides: side 0 with groups 0 (5 ships) and 1 (3 ships), and side
// 2 with group 2 (7 ships). Side 1 is left out so that a move can make it. groups works through
// the addresses of sides and counter, so a test may change either directly.
struct SidesFixture : ::testing::Test {
    CLockedMap<uint8_t, CSimulatorSide> sides;
    int32_t counter = -1;
    CSimulatorGroups groups{&sides, &counter};

    // The counter is raised before an id is taken, so from -1 the first id is 0 and the counter
    // ends at 2, the last id given.
    void SetUp() override {
        counter = -1;
        SimulatorSides made;
        made.emplace(0, MakeSide(0, {{5}, {3}}, counter));  // ids 0, 1
        made.emplace(2, MakeSide(2, {{7}}, counter));       // id 2
        sides.Set(made);
    }
    // Reads in table order under the sides' lock. at() throws for a side that is not there, so an
    // empty answer proves that the side exists and holds no group.
    std::vector<int32_t> Ids(uint8_t side) {
        CObjectLock lock(&sides);
        std::vector<int32_t> out;
        for (const auto& g : sides.Value().at(side).groups) out.push_back(g.Id());
        return out;
    }
    std::vector<int32_t> Ships(uint8_t side) {
        CObjectLock lock(&sides);
        std::vector<int32_t> out;
        for (const auto& g : sides.Value().at(side).groups) out.push_back(g.Ships());
        return out;
    }
    // Checks that totals and groups pair up by index, and that each group names the side it is
    // filed under; a move that forgot to rewrite side would fail here.
    bool TotalsInStep() {
        CObjectLock lock(&sides);
        for (const auto& [n, s] : sides.Value()) {
            if (s.totals.size() != s.groups.size()) return false;
            for (size_t i = 0; i < s.groups.size(); ++i)
                if (s.totals[i].id != s.groups[i].Id() || s.groups[i].side != n) return false;
        }
        return true;
    }
};

}  // namespace

TEST_F(SidesFixture, EditedGroupsReplaceTheirIdsAndNewOnesJoinOnlyAShownSide) {
    std::vector<S_GROUPINSIMULATOR> edited = groups.Copies({1, 2});
    ASSERT_EQ(edited.size(), 2u);
    for (auto& g : edited) g.data.group.ships = 11;
    S_GROUPINSIMULATOR fresh;
    // An id of -1 matches no group, so ApplyEdited takes this one as new.
    fresh.result.id = -1;
    fresh.data.group.ships = 4;
    fresh.description = QStringLiteral("new");
    edited.push_back(fresh);

    EXPECT_EQ(groups.ApplyEdited(edited, CSimulatorGroups::kAllSides), 2u);  // every side shown: no new group
    EXPECT_EQ(Ships(0), (std::vector<int32_t>{5, 11}));
    EXPECT_EQ(Ships(2), (std::vector<int32_t>{11}));
    // The counter stands at 2 after SetUp and the group turned away above used up no id, so this
    // one gets 3.
    EXPECT_EQ(groups.ApplyEdited({fresh}, 5), 1u);  // a side not yet there is made
    EXPECT_EQ(Ids(5), std::vector<int32_t>{3});
    CObjectLock lock(&sides);
    EXPECT_EQ(sides.Value().at(5).groups[0].description, QStringLiteral("new"));
}

TEST_F(SidesFixture, NewIdsNeverRepeatOnesInUseEvenWhenTheCounterIsBehind) {
    counter = 0;  // as a file read back may leave it
    // Counting on from 0 would hand out 1 and 2 again; the highest id in use is 2, so the copies
    // get 3 and 4, each on its original's side.
    groups.Duplicate({0, 2});
    EXPECT_EQ(Ids(0), (std::vector<int32_t>{0, 1, 3}));
    EXPECT_EQ(Ids(2), (std::vector<int32_t>{2, 4}));
    EXPECT_TRUE(TotalsInStep());
}

TEST_F(SidesFixture, SplitTakesShipsIntoANewGroupAndLeavesAtLeastOne) {
    struct Case {
        int32_t id, k;
        bool split;
        std::vector<int32_t> ships;
    } const cases[] = {
        {0, 2, true, {3, 3, 2}},  // 5 ships: 2 go
        {0, 9, true, {1, 3, 4}},  // more than there are: one stays
        {1, 0, false, {5, 3}},    // nothing asked
        {42, 1, false, {5, 3}},   // no such group
    };
    for (const Case& c : cases) {
        // Starts each case from the same ids and ships, since a split in the case before has
        // changed the table.
        SetUp();
        EXPECT_EQ(groups.Split(c.id, c.k), c.split) << c.id << " " << c.k;
        EXPECT_EQ(Ships(0), c.ships) << c.id << " " << c.k;
        EXPECT_TRUE(TotalsInStep());
    }
    SetUp();
    {
        CObjectLock lock(&sides);
        sides.Value().at(0).groups[1].data.group.ships = 1;
    }
    EXPECT_FALSE(groups.Split(1, 1)) << "a group of one ship cannot be split";
}

TEST_F(SidesFixture, RemoveClearAndMoveKeepGroupsAndFiguresInStep) {
    groups.Move({0, 2}, 1);  // side 1 is made
    EXPECT_EQ(Ids(1), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(Ids(0), std::vector<int32_t>{1});
    EXPECT_TRUE(Ids(2).empty());
    EXPECT_TRUE(TotalsInStep());
    EXPECT_EQ(groups.Move({1}, 0), 0u) << "already on that side";

    // 99 is on no side and is passed over; 2 is removed from side 1, where the move put it.
    groups.Remove({2, 99});
    EXPECT_EQ(Ids(1), std::vector<int32_t>{0});

    groups.Clear(1);
    EXPECT_TRUE(Ids(1).empty());
    EXPECT_EQ(Ids(0), std::vector<int32_t>{1});
    groups.Clear(CSimulatorGroups::kAllSides);
    CObjectLock lock(&sides);
    EXPECT_EQ(sides.Value().size(), 3u) << "the sides stay";
    for (const auto& [n, s] : sides.Value()) EXPECT_TRUE(s.groups.empty() && s.totals.empty());
}

TEST_F(SidesFixture, ParticipationChangesOnlyTheGroupOfItsSide) {
    EXPECT_TRUE(groups.SetEnabled(0, 1, false));
    EXPECT_FALSE(groups.SetEnabled(2, 1, false)) << "group 1 is not on side 2";
    EXPECT_FALSE(groups.SetEnabled(9, 1, false));
    const std::vector<S_GROUPINSIMULATOR> copies = groups.Copies({0, 1});
    // The copies carry the enabled mark, which shows that group 1 was switched off and group 0
    // left alone.
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_TRUE(copies[0].enabled);
    EXPECT_FALSE(copies[1].enabled);
}

TEST(TechLevelSteps, FromTheFirstLevelsByTheStepNeverBelowZero) {
    // The third level goes 1.5, 0.5 and then -0.5, which is held at 0; the first goes 1, 1.5, 2.
    const std::vector<SimulatorTechLevels> steps = TechLevelSteps({1, 2, 1.5f, 0}, {0.5f, 0, -1, 0}, 3);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0], (SimulatorTechLevels{1, 2, 1.5f, 0}));
    EXPECT_EQ(steps[1], (SimulatorTechLevels{1.5f, 2, 0.5f, 0}));
    EXPECT_EQ(steps[2], (SimulatorTechLevels{2, 2, 0, 0}));
    // The count is held between 1 and kMaxTechSteps: 0 still answers one set of levels, and 1000
    // is cut down.
    EXPECT_EQ(TechLevelSteps({1, 1, 1, 1}, {}, 0).size(), 1u);
    EXPECT_EQ(TechLevelSteps({1, 1, 1, 1}, {}, 1000).size(), size_t(kMaxTechSteps));
}

TEST_F(SidesFixture, ADesignAtSeveralTechLevelsJoinsItsGroupsSideWithNewIds) {
    const std::vector<SimulatorTechLevels> states{{1, 1, 1, 1}, {2, 2, 2, 2}};
    // One copy per state joins behind group 2, each with its 7 ships; the ids go on from 2 to 3
    // and 4.
    EXPECT_EQ(groups.AddAtTechLevels(2, states), 2u);
    EXPECT_EQ(Ids(2), (std::vector<int32_t>{2, 3, 4}));
    EXPECT_EQ(Ships(2), (std::vector<int32_t>{7, 7, 7}));
    {
        CObjectLock lock(&sides);
        const auto& added = sides.Value().at(2).groups;
        EXPECT_FLOAT_EQ(added[2].data.group.tech[1], 2.0f);
        EXPECT_EQ(added[2].data.shipTypeName, added[0].data.shipTypeName);
    }
    EXPECT_TRUE(TotalsInStep());
    EXPECT_EQ(groups.AddAtTechLevels(99, states), 0u);  // no such group
    EXPECT_EQ(Ids(0), (std::vector<int32_t>{0, 1}));
}
