// Regrouping ships into fleets: the fleet name rules, the state rule, the
// speeds that follow every move, the fleet box, and the J and B lines.
#include <gtest/gtest.h>

#include "FleetFixtures.h"
#include "GroupFixtures.h"
#include "client/orders/FleetManipulationsCore.h"

namespace {

TEST(FleetNames, TypedNamesAsTheGameTakesThem) {
    for (const auto& [typed, name] : std::vector<std::pair<const char*, const char*>>{{" Red ", "Red"},
                                                                                      {"max", ""},
                                                                                      {"MAX", ""},
                                                                                      {"Ship", ""},
                                                                                      {"-", ""},
                                                                                      {"", ""},
                                                                                      {"  ", ""},
                                                                                      {"7th", ""},
                                                                                      {"my fleet", "my_fleet"},
                                                                                      {"Red\tTwo", "Red_Two"},
                                                                                      {"x-1", "x-1"}})
        EXPECT_EQ(CFleetManipulationsCore::FleetName(QString::fromUtf8(typed)), QString::fromUtf8(name)) << typed;
}

class FleetCoreTest : public ::testing::Test {
protected:
    // Red holds an unlisted Cruiser (speed 8.70); the listed groups: a Scout outside any fleet,
    // a Cruiser in Red, and a Scout in flight (state 2).
    CFleetManipulationsCore Make(uint32_t options = 0) {
        return CFleetManipulationsCore(
            {Group(9, 10, u"Scout", 1, u""), Group(4, 2, u"Cruiser", 10, u"Red"), Group(5, 1, u"Drone", 1, u"", 2)},
            {Fleet(u"Red", {Group(3, 5, u"Cruiser", 10, u"Red"), Group(4, 2, u"Cruiser", 10, u"Red")})}, options);
    }
};

TEST_F(FleetCoreTest, RowsSpeedsAndAMoveIntoAFleet) {
    CFleetManipulationsCore core = Make();
    ASSERT_EQ(core.Rows().size(), 3u);
    // Sorted: Cruiser (4), Drone (5), Scout (9).
    EXPECT_EQ(core.Rows()[0].group.group.number, 4);
    EXPECT_EQ(core.SpeedText(0), QStringLiteral("8.70"));   // Red
    EXPECT_EQ(core.SpeedText(2), QStringLiteral("20.00"));  // the Scout alone
    EXPECT_EQ(core.MassText(2), QStringLiteral("10.00"));
    EXPECT_TRUE(core.SetFleet({2}, QStringLiteral("Red")));
    EXPECT_EQ(core.SpeedText(2), QStringLiteral("8.70"));
    EXPECT_EQ(core.OrderText(), QStringLiteral("J 9 Red\n"));
    // A group of another state cannot join Red: its fleet stays.
    EXPECT_FALSE(core.SetFleet({1}, QStringLiteral("Red")));
    EXPECT_TRUE(core.Rows()[1].fleet.empty());
}

TEST_F(FleetCoreTest, NoFleetNamesTakeGroupsOutAndCountsOnlyMatterWithAMove) {
    CFleetManipulationsCore core = Make();
    core.SetShipsText(2, QStringLiteral("3"));
    EXPECT_EQ(core.OrderText(), QString());  // only the count changed
    EXPECT_TRUE(core.SetFleet({2}, QStringLiteral("Hunters")));
    EXPECT_EQ(core.OrderText(), QStringLiteral("J 9 Hunters 3\n"));
    EXPECT_TRUE(core.SetFleet({0, 2}, QStringLiteral("max")));
    EXPECT_EQ(core.OrderText(), QStringLiteral("B 4\n"));
    core.SetShipsText(0, QStringLiteral("1"));
    EXPECT_EQ(core.OrderText(), QStringLiteral("B 4 1\n"));
    EXPECT_FALSE(core.SetFleet({0}, QStringLiteral("1st")));  // a digit first: no fleet, as it is
    EXPECT_EQ(core.OrderText(), QStringLiteral("B 4 1\n"));
}

TEST_F(FleetCoreTest, FleetBoxFollowsTheSelection) {
    CFleetManipulationsCore core({Group(9, 10, u"Scout", 1, u""), Group(4, 2, u"Cruiser", 10, u"Red"),
                                  Group(7, 1, u"Scout", 1, u"", 0, u"Venus")},
                                 {Fleet(u"Red", {Group(4, 2, u"Cruiser", 10, u"Red")})}, 0);
    // Rows: Cruiser (4) Mars, Scout (7) Venus, Scout (9) Mars.
    auto both = core.ComboState({0, 2});
    EXPECT_TRUE(both.enabled);
    EXPECT_EQ(both.choices, QStringList{"Red"});
    EXPECT_EQ(both.text, QStringLiteral("Red"));
    EXPECT_FALSE(core.ComboState({0, 1}).enabled);  // two planets
    EXPECT_FALSE(core.ComboState({}).enabled);
    // Red keeps only the listed Cruiser: taking it out leaves no fleet Red at Mars.
    core.SetFleet({0}, QString());
    EXPECT_TRUE(core.FleetsAt(u"Mars").isEmpty());
    core.SetFleet({2}, QStringLiteral("Blue"));
    EXPECT_EQ(core.FleetsAt(u"Mars"), QStringList{"Blue"});
}

}  // namespace
