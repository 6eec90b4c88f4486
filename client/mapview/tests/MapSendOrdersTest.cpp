/*
 * Checks the MAPORDERS functions that turn items dragged on the map into order lines, reach
 * figures, status text and paths to draw. Two builders make groups and fleets with few fields set,
 * and the tests wrap them as S_MAPDRAGITEM values, pass them in and compare the result with exact
 * text or numbers. DistributeLines also changes the items passed to it, so its test reads them
 * again after the call. The status text test first puts its own texts into the static string
 * table, which the formatting then reads.
 */
#include <gtest/gtest.h>

#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/mapview/MapSendOrders.h"

namespace {

// A group left as built here counts as free to send: it is in no fleet and has no state set. Tests
// that need a group to be refused change one of those fields or the owner afterwards.
DROP::S_DROPGROUP Group(int32_t number, int32_t ships, float drive = 10, float cargo = 0) {
    DROP::S_DROPGROUP g;
    g.owner.raceName = u"Rhea";
    g.group.number = number;
    g.group.ships = ships;
    g.group.tech[0] = 1;
    g.shipType.drive = drive;
    g.shipType.cargo = cargo;
    g.planetLink = S_STORAGELINK(3, 1);
    g.planet.x = 10;
    g.planet.y = 10;
    return g;
}

// The speed goes into speedCurrent, the only speed set here, so the reach and turn figures
// expected below rest on it.
S_MAPDRAGITEM Fleet(const std::u16string& name, float speed, float x, float y) {
    DROP::S_DROPFLEET f;
    f.name = name;
    f.fleet.speedCurrent = speed;
    f.fleet.x = x;
    f.fleet.y = y;
    return MAPORDERS::FleetItem(f);
}

}  // namespace

TEST(MapSendOrders, DistributionGivesOneShipPerPlanetInPickOrder) {
    struct Case {
        const char* name;
        // The place in this list gives the group its number: {1, 2} means group 1 with one ship
        // and group 2 with two.
        std::vector<int32_t> ships;  // of groups 1, 2, ...
        std::vector<std::u16string> planets;
        std::u16string lines;
        std::vector<int32_t> left;
    } cases[] = {
        {"three ships over two planets", {3}, {u"Alpha", u"Beta"}, u"S 1 Alpha 1\nS 1 Beta 1\n", {1}},
        {"groups of one and two ships over three planets",
         {1, 2},
         {u"Alpha", u"Beta", u"Gamma"},
         u"S 1 Alpha 1\nS 2 Beta 1\nS 2 Gamma 1\n",
         {0, 0}},
        {"more planets than ships: the walk stops", {1}, {u"Alpha", u"Beta"}, u"S 1 Alpha 1\n", {0}},
        {"an empty group is passed over", {0, 1}, {u"Alpha"}, u"S 2 Alpha 1\n", {0, 0}},
        {"no planets: nothing", {2}, {}, u"", {2}},
    };
    for (const Case& c : cases) {
        std::vector<S_MAPDRAGITEM> items;
        for (size_t i = 0; i < c.ships.size(); ++i)
            items.push_back(MAPORDERS::GroupItem(Group(int32_t(i + 1), c.ships[i])));
        // The call takes the ships it sends off the groups in items. With {1, 2} over three
        // planets, group 1 is used up on Alpha and group 2 serves Beta and Gamma, leaving {0, 0}.
        // Planets are walked once, so three ships over two planets leave one behind.
        EXPECT_EQ(MAPORDERS::DistributeLines(items, c.planets), c.lines) << c.name;
        for (size_t i = 0; i < c.left.size(); ++i) EXPECT_EQ(items[i].group.group.ships, c.left[i]) << c.name;
    }
}

TEST(MapSendOrders, DirectAndFleetSendsWriteOneLineEachEndingInABreak) {
    // Groups and a fleet share one list because each function has to pick out its own kind and
    // pass over the other.
    std::vector<S_MAPDRAGITEM> items{MAPORDERS::GroupItem(Group(4, 2)), MAPORDERS::GroupItem(Group(17, 1)),
                                     Fleet(u"Home", 5, 0, 0)};
    EXPECT_EQ(MAPORDERS::DirectSendLines(items, u"Vega"), u"S 4 Vega\nS 17 Vega\n");
    EXPECT_EQ(MAPORDERS::FleetSendLines(items, u"#12"), u"S Home #12\n");
    // Two ships and one ship make 3; the fleet item adds nothing to the count.
    EXPECT_EQ(MAPORDERS::ShipCount(items), 3);
    EXPECT_EQ(MAPORDERS::DirectSendLines({}, u"Vega"), u"");
}

TEST(MapSendOrders, GroupsSentOnAreTheRacesFreeGroupsOfADraggedMake) {
    const std::vector<S_MAPDRAGITEM> dragged{MAPORDERS::GroupItem(Group(1, 2, 10))};
    // Every group but the first differs from the dragged one in a single tested respect: ships,
    // drive, fleet, state or owner. Number 8 still matches number 1, so the number plays no part
    // in the comparison.
    DROP::S_DROPGROUP same = Group(8, 2, 10), otherShips = Group(9, 3, 10), otherDrive = Group(10, 2, 12),
                      inFleet = Group(11, 2, 10), moving = Group(12, 2, 10), foreign = Group(13, 2, 10);
    inFleet.fleetName = u"F";
    moving.group.state = 1;
    foreign.owner.raceName = u"Other";
    const std::list<DROP::S_DROPGROUP> there{same, otherShips, otherDrive, inFleet, moving, foreign};
    const std::vector<S_MAPDRAGITEM> next = MAPORDERS::GroupsToSendOn(there, dragged, u"Rhea");
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].group.group.number, 8);
    EXPECT_FLOAT_EQ(next[0].x, 10.0f);
    EXPECT_FLOAT_EQ(next[0].size, 5.0f);
}

TEST(MapSendOrders, ReachTakesTheSlowestAndFastestItemAndTheirTurns) {
    S_MAPDRAGLIST list;
    // Turns are the whole turns of travel plus one: 40 / 2 gives 20 + 1 = 21, and 10 / 8 gives 1 +
    // 1 = 2. An exact division therefore still costs the extra turn.
    list.items = {Fleet(u"Slow", 2, 0, 0), Fleet(u"Fast", 8, 0, 30)};
    // Target at (0, 40): the slow fleet is 40 away (20 turns and one), the fast 10 (two turns).
    const S_DRAGREACH r = MAPORDERS::MeasureReach(list, S_STORAGELINK(1, 1), 0, 40, 1000, false);
    ASSERT_TRUE(r.valid);
    EXPECT_FLOAT_EQ(r.slowest, 2);
    EXPECT_FLOAT_EQ(r.fastest, 8);
    EXPECT_FLOAT_EQ(r.nearest, 10);
    EXPECT_FLOAT_EQ(r.farthest, 40);
    EXPECT_EQ(r.fewestTurns, 2);
    EXPECT_EQ(r.mostTurns, 21);
    // The map wraps: a target across the edge is near unless the game measures plainly.
    S_MAPDRAGLIST one;
    one.items = {Fleet(u"Edge", 1, 1, 50)};
    // From x = 1 to x = 99 on a map 100 wide is 98 straight across but 2 over the edge; the last
    // argument chooses the straight measure.
    EXPECT_NEAR(MAPORDERS::MeasureReach(one, {}, 99, 50, 100, false).nearest, 2.0f, 1e-4);
    EXPECT_NEAR(MAPORDERS::MeasureReach(one, {}, 99, 50, 100, true).nearest, 98.0f, 1e-4);
    // An item that cannot move has no turn count.
    one.items = {Fleet(u"Still", 0, 1, 50)};
    EXPECT_EQ(MAPORDERS::MeasureReach(one, {}, 5, 50, 100, false).mostTurns, 0);
}

TEST(MapSendOrders, DragStatusNamesThePlanetTheReachAndTheTurnsOfArrival) {
    // One placeholder per value, parted by bars, shows a swapped or missing argument at its place
    // in the expected text.
    CStringTable::Set(STRID::MapDragStatus, "%1|%2|%3|%4|%5|%6|%7|%8|%9|%10|%11");
    CStringTable::Set(STRID::MapOutOfReach, " - out of reach");
    S_DRAGREACH r;
    r.nearest = 3.5f;
    r.farthest = 12.25f;
    r.slowest = 2;
    // The text shows the gap between a speed and its plain value, not the plain value: 2 - 1.5
    // prints as 0.50, and 4 - 4 as 0.00.
    r.slowestPlain = 1.5f;
    r.fastest = 4;
    r.fastestPlain = 4;
    r.fewestTurns = 2;
    r.mostTurns = 7;
    r.valid = true;
    struct S_CASE {
        const char* name;
        int turn;
        bool outOfReach;
        const char* expected;
    };
    // The last two fields are the turn on show plus the fewest and most turns: 5 + 2 = 7 and 5 + 7
    // = 12. For 0xFFFF the sum starts from 0, giving 2 and 7.
    const S_CASE cases[] = {
        {"arrival counted from the turn on show", 5, false, "Ares|3.50|12.25|2.00|0.50|4.00|0.00|2|7|7|12"},
        {"the current turn counts as 0", 0xFFFF, false, "Ares|3.50|12.25|2.00|0.50|4.00|0.00|2|7|2|7"},
        {"out of reach", 5, true, "Ares|3.50|12.25|2.00|0.50|4.00|0.00|2|7|7|12 - out of reach"},
    };
    for (const S_CASE& c : cases)
        EXPECT_EQ(MAPORDERS::DragStatusText(u"Ares", r, c.turn, c.outOfReach), QString::fromUtf8(c.expected)) << c.name;
}

// The carried items' paths: one turn of travel apart along the line to the
// pointer, the last circle short of it; nothing twice from one place; no
// circles when a turn is shorter on screen than the marker.
TEST(MapSendOrders, DragPathsMarkEachTurnOfTravelTowardsThePointer) {
    // This factor and the 2.0 passed to DragPaths below are the same scale, so change them
    // together.
    const auto screen = [](QPointF map) { return map * 2.0; };  // two pixels a unit, no offset
    struct Case {
        const char* name;
        std::vector<S_MAPDRAGITEM> items;
        size_t paths;
        // Speed 4 moves 8 pixels a turn, so the fifth circle falls on the end point at 40. Speed 2
        // moves only 4 pixels, less than the marker's width of 5, and gets none. Of the two fleets
        // 0.005 apart one path remains, with the circles of speed 4 and not the 12 pixel steps of
        // speed 6.
        std::vector<QPointF> circles;  // of the first path
    } cases[] = {
        // Speed 4 at scale 2: a circle every 8 pixels of the 40 to the pointer at (20, 0).
        {"a fleet", {Fleet(u"A", 4, 0, 0)}, 1, {{8, 0}, {16, 0}, {24, 0}, {32, 0}, {40, 0}}},
        {"two fleets at one place",
         {Fleet(u"A", 4, 0, 0), Fleet(u"B", 6, 0.005f, 0)},
         1,
         {{8, 0}, {16, 0}, {24, 0}, {32, 0}, {40, 0}}},
        {"a fleet slower on screen than its marker", {Fleet(u"A", 2, 0, 0)}, 1, {}},
        {"a fleet that cannot move", {Fleet(u"A", 0, 0, 0)}, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pointer is given in map units, while the paths come back in screen pixels: (20, 0)
        // becomes (40, 0).
        const std::vector<MAPORDERS::S_DRAGPATH> paths = MAPORDERS::DragPaths(c.items, QPointF(20, 0), screen, 2.0);
        // This must stop the test on a wrong count, since the lines after it read the first path.
        ASSERT_EQ(paths.size(), c.paths);
        EXPECT_EQ(paths[0].from, QPointF(0, 0));
        EXPECT_EQ(paths[0].to, QPointF(40, 0));
        EXPECT_DOUBLE_EQ(paths[0].radius, 2.5);
        EXPECT_EQ(paths[0].circles, c.circles);
    }
}
