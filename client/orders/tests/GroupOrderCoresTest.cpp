// The break, kill, gift and send dialogs' figures and order lines, without a
// window: the lines are the forms the server's order reader takes.
#include <gtest/gtest.h>

#include "GroupFixtures.h"
#include "client/orders/GroupOrderCores.h"

namespace {

// The text is compared only when ok is true; refused cases leave it empty.
struct BreakCase {
    const char* name;
    int groupShips;
    bool kill;
    int ships;
    bool ok;
    const char* text;
};

class BreakTest : public ::testing::TestWithParam<BreakCase> {};

TEST_P(BreakTest, OkAndLineFollowTheShipsChosen) {
    const BreakCase& c = GetParam();
    // One-ship groups get number 17 and the others 4, which is where the numbers in the expected
    // lines come from.
    CGroupBreakCore core(MakeGroup({.number = c.groupShips == 1 ? 17 : 4, .ships = c.groupShips}), c.kill);
    core.LeaveShips(c.ships);
    EXPECT_EQ(core.OkEnabled(), c.ok) << c.name;
    if (c.ok) {
        EXPECT_EQ(core.OrderText(), QString::fromUtf8(c.text)) << c.name;
    }
}

// A break must leave at least one ship behind, while a kill may take them all. A count is written
// only for part of a group: 3 of 5 gives "K 4 3", all 5 give "K 4", and 9 is first cut to 5 and so
// gives "K 4" too.
INSTANTIATE_TEST_SUITE_P(Cases, BreakTest,
                         ::testing::Values(BreakCase{"break one ship off a one-ship group", 1, false, 1, false, ""},
                                           BreakCase{"kill the whole one-ship group 17", 1, true, 1, true, "K 17"},
                                           BreakCase{"kill 3 of 5", 5, true, 3, true, "K 4 3"},
                                           BreakCase{"break 2 of 5", 5, false, 2, true, "B 4 2"},
                                           BreakCase{"kill all 5", 5, true, 5, true, "K 4"},
                                           BreakCase{"break all 5 is no break", 5, false, 5, false, ""},
                                           BreakCase{"no ships", 5, true, 0, false, ""},
                                           BreakCase{"more than the group is the group", 5, true, 9, true, "K 4"}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(GroupBreak, StepsAndTitles) {
    CGroupBreakCore core(MakeGroup({.number = 4, .ships = 5}), false);
    EXPECT_EQ(core.Ships(), 1);
    EXPECT_EQ(core.Title(), QStringLiteral("Break group 4"));
    core.EditShips(0);  // typed 0 stays 0 and disables OK
    EXPECT_FALSE(core.OkEnabled());
    core.Step(-1);  // from 0 down gives 1
    EXPECT_EQ(core.Ships(), 1);
    // Leaving the field with a negative number gives 0, not 1; only stepping brings the count back
    // to 1.
    core.LeaveShips(-3);
    EXPECT_EQ(core.Ships(), 0);
    // A typed 5 is kept although breaking off all 5 is not allowed, and a step up stops at the
    // group's size.
    core.EditShips(5);
    core.Step(1);
    EXPECT_EQ(core.Ships(), 5);
    EXPECT_EQ(CGroupBreakCore(MakeGroup({.number = 4}), true).Title(), QStringLiteral("Kill group 4"));
    // Each line of the list form ends in a line break, unlike the single group's OrderText, which
    // has none.
    EXPECT_EQ(KillGroupsText({MakeGroup({.number = 4}), MakeGroup({.number = 9})}), QStringLiteral("K 4\nK 9\n"));
}

TEST(GroupGift, RecipientsLeaveOutTheOwnRaceTheDeadAndUnwritableNames) {
    // Zorgons is the own race, the ending _RIP marks the dead in either case, and a name with a
    // blank would fall apart into two words in the order line.
    CGroupGiftCore core({MakeGroup({.number = 8})},
                        {MakeRace(u"Zorgons"), MakeRace(u"Vega"), MakeRace(u"Mordax_RIP"), MakeRace(u"Old_rip"),
                         MakeRace(u"Two Words"), MakeRace(u"Krell")},
                        u"Zorgons");
    EXPECT_EQ(core.Recipients(), (QStringList{"Vega", "Krell"}));
    // A name outside the list is not taken, so no gift line appears.
    core.SetRecipient({0}, QStringLiteral("Mordax_RIP"));
    EXPECT_EQ(core.OrderText(), QString());
}

TEST(GroupGift, LinesForWholeGroupsAndSomeShipsInListOrder) {
    CGroupGiftCore core({MakeGroup({.number = 8, .ships = 5, .type = u"Scout"}),
                         MakeGroup({.number = 3, .ships = 2, .type = u"Cruiser"}),
                         MakeGroup({.number = 5, .ships = 4, .type = u"Hauler"})},
                        {MakeRace(u"Vega"), MakeRace(u"Krell")}, u"Zorgons");
    // Sorted by label: Cruiser (3), Hauler (5), Scout (8).
    ASSERT_EQ(core.Rows().size(), 3u);
    // Row indexes in the calls below refer to the sorted rows, not to the order the groups were
    // passed in.
    EXPECT_EQ(core.Rows()[0].group.group.number, 3);
    EXPECT_EQ(core.Rows()[2].group.group.number, 8);
    core.SetRecipient({0, 2}, QStringLiteral("Vega"));
    EXPECT_EQ(core.SharedRecipient({0, 2}), QStringLiteral("Vega"));
    // Row 0 goes to Vega and row 1 to nobody; differing recipients show as empty.
    EXPECT_EQ(core.SharedRecipient({0, 1}), QString());
    // Row 1 has no recipient and so no line; whole groups are written without a count.
    EXPECT_EQ(core.OrderText(), QStringLiteral("G 3 Vega\nG 8 Vega\n"));
    // Row 2 is group 8 with 5 ships; giving only 2 of them puts the count at the end of its line.
    core.SetShipsText(2, QStringLiteral("2"));
    EXPECT_EQ(core.OrderText(), QStringLiteral("G 3 Vega\nG 8 Vega 2\n"));
}

TEST(GroupGift, TypedShipsAreHeldToTheGroupAndTheMassFollows) {
    // Empty mass 10 + 4 × 2 × 0.5 + 5 + 4 = 23 per ship.
    CGroupGiftCore core({MakeGroup({.number = 8, .ships = 5})}, {MakeRace(u"Vega")}, u"Zorgons");
    // All 5 ships are given at first: 5 × 23 = 115.
    EXPECT_EQ(core.MassText(0), QStringLiteral("115.00"));
    // Text that is not a number is treated like one below 1 and gives 1 ship, 12 is cut to the 5
    // there are, and blanks around a number are ignored.
    for (const auto& [typed, ships] :
         std::vector<std::pair<const char*, int>>{{"0", 1}, {"-4", 1}, {"abc", 1}, {"3", 3}, {"12", 5}, {" 2 ", 2}}) {
        core.SetShipsText(0, QString::fromUtf8(typed));
        EXPECT_EQ(core.Rows()[0].ships, ships) << typed;
    }
    // Relies on " 2 " being the last entry of the loop: 2 × 23 = 46.
    EXPECT_EQ(core.MassText(0), QStringLiteral("46.00"));
}

// Trips run along x only, with y at 0 on both ends; 0 turns means that the group never arrives.
struct TripCase {
    float fromX, toX;
    float speed, mapSize;
    bool noWrap;
    int turns;
};

class TripTest : public ::testing::TestWithParam<TripCase> {};

TEST_P(TripTest, TurnsOfATrip) {
    const TripCase& c = GetParam();
    EXPECT_EQ(GROUPFIGURES::TravelTurns(c.fromX, 0, c.toX, 0, c.speed, c.mapSize, c.noWrap), c.turns);
}

// The turns are the whole part of distance / speed, plus 1. So 7 / 3.5 gives 3 and not 2, and a
// distance of 0 still takes 1 turn. Across the edge of a map of 100, the way from 95 to 5 is 100 -
// 90 = 10. Speed 0 has to be caught before the division.
INSTANTIATE_TEST_SUITE_P(Cases, TripTest,
                         ::testing::Values(TripCase{0, 7, 3.5f, 100, false, 3},    // whole part of 2, and 1 more
                                           TripCase{95, 5, 1.0f, 100, false, 11},  // wraps: 10, not 90
                                           TripCase{95, 5, 1.0f, 100, true, 91},   // no wrap
                                           TripCase{0, 7, 0.0f, 100, false, 0},    // cannot move
                                           TripCase{0, 0, 2.0f, 100, false, 1}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(GroupSend, LinesTimesAndTheDestinationsName) {
    // All three groups start at x = 95 and the destination is at 5, so on a map of 100 the way is
    // 10 across the edge.
    std::vector<DROP::S_DROPGROUP> groups = {MakeGroup({.number = 2, .ships = 3, .x = 95}),
                                             // No drive: speed 0, no time, no line.
                                             MakeGroup({.number = 6, .ships = 1, .type = u"Base", .drive = 0, .x = 95}),
                                             MakeGroup({.number = 9,
                                                        .ships = 4,
                                                        .type = u"Scout",
                                                        .drive = 1,
                                                        .weapons = 0,
                                                        .shields = 0,
                                                        .cargo = 0,
                                                        .armament = 0,
                                                        .x = 95})};
    // Only the Cruiser gets this factor, which halves its speed.
    groups[0].furtherFigure = 0.5f;
    CGroupSendCore core(12, groups, MakePlanet(u"", 7, 5, 0), 0, 100);
    EXPECT_EQ(core.DestinationName(), QStringLiteral("#7"));
    // Rows by label: Base (6), Cruiser (2), Scout (9).
    ASSERT_EQ(core.Rows().size(), 3u);
    // Without a drive the speed is still shown, but the time stays empty.
    EXPECT_EQ(core.SpeedText(0), QStringLiteral("0.00"));
    EXPECT_EQ(core.TimeText(0), QString());
    // Cruiser: 20 × 10 / 23 = 8.70, halved by the route factor to 4.35: 10 / 4.35 → 3 turns.
    EXPECT_EQ(core.SpeedText(1), QStringLiteral("4.35"));
    // The number in brackets is the turn of arrival, counted from the current turn 12: 12 + 3 =
    // 15.
    EXPECT_EQ(core.TimeText(1), QStringLiteral("3(15)"));
    // Scout: 20 × 1 / 1 = 20: 1 turn.
    EXPECT_EQ(core.TimeText(2), QStringLiteral("1(13)"));
    core.SetShipsText(2, QStringLiteral("2"));
    // Group 6 cannot move and is passed over. The Scout sends 2 of its 4 ships, so its line ends
    // in the count, after the destination.
    EXPECT_EQ(core.OrderText(), QStringLiteral("S 2 #7\nS 9 #7 2\n"));
    // A row named twice is removed once, and the Cruiser's row stays.
    core.Remove({2, 2});
    EXPECT_EQ(core.OrderText(), QStringLiteral("S 2 #7\n"));
    // A named destination is written by its name; a name with a blank by its number.
    EXPECT_EQ(CGroupSendCore(12, groups, MakePlanet(u"Vega", 3, 0, 0), 0, 100).DestinationName(),
              QStringLiteral("Vega"));
    // The order line separates its fields by blanks, so "New Vega" would read as two of them.
    EXPECT_EQ(CGroupSendCore(12, groups, MakePlanet(u"New Vega", 3, 0, 0), 0, 100).DestinationName(),
              QStringLiteral("#3"));
}

}  // namespace
