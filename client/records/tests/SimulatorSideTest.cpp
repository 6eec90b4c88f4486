/*
 * Checks the battle simulator's records without running a battle: parsing text lines into groups,
 * the lists a side keeps, battle and batch bookkeeping, table rows and the view scripts get.
 * Groups enter a side through a parser or an append call, and both draw ids from a counter the
 * test owns, so one counter can serve two sides. A side keeps a total beside its groups, and
 * several tests compare both id lists to see that they stay aligned.
 */
#include <gtest/gtest.h>

#include "client/foundation/StringIds.h"
#include "client/foundation/TextScan.h"
#include "client/records/BattleTableLines.h"
#include "client/records/SimulatorSide.h"
#include "client/records/SimulatorsOptimizationContext.h"
#include "client/script/TableHeader.h"
#include "client/script/TableItem.h"

namespace {

// Builds a group with all four technologies at 1, so technology does not alter a value until a
// test changes it. With two guns the defaults weigh 40: (2 + 1) x 10 / 2 for weapons, 5 for
// shields, 20 for drive and nothing for cargo.
DROP::S_DROPGROUP Group(int ships, int guns, float weapons = 10, float shields = 5, float drive = 20, float cargo = 0) {
    DROP::S_DROPGROUP g;
    g.owner.raceName = u"Zorg";
    g.shipTypeName = u"Cruiser";
    g.group.ships = ships;
    g.group.tech[0] = g.group.tech[1] = g.group.tech[2] = g.group.tech[3] = 1;
    g.shipType.armament = guns;
    g.shipType.weapons = weapons;
    g.shipType.shields = shields;
    g.shipType.drive = drive;
    g.shipType.cargo = cargo;
    return g;
}

// Keeps the stored order, so a comparison fails on a wrong order as well as on a wrong id.
std::vector<int32_t> Ids(const CSimulatorSide& side) {
    std::vector<int32_t> ids;
    for (const auto& g : side.groups) ids.push_back(g.Id());
    return ids;
}

std::vector<int32_t> TotalIds(const CSimulatorSide& side) {
    std::vector<int32_t> ids;
    for (const auto& t : side.totals) ids.push_back(t.id);
    return ids;
}

std::vector<int32_t> Ships(const CSimulatorSide& side) {
    std::vector<int32_t> ships;
    for (const auto& g : side.groups) ships.push_back(g.Ships());
    return ships;
}

// A plain line reads guns, weapons:tech, shields:tech, total mass and ships. The drive is derived
// as mass - weapons x (guns + 1) / 2 - shields: 40 - 15 - 5 = 20 in the first case, 9 - 2 - 3 = 4
// in the fifth.
TEST(BattleTableLines, PlainLinesGiveTheDriveWhatTheOtherPartsLeave) {
    struct Case {
        const char16_t* line;
        bool added;
        int guns;
        float weapons, weaponsTech, shields, shieldsTech;
        int ships;
        float drive, driveTech;
    };
    // With masses 20 and 10 the weapons and shields already take 20, so the drive stops at 0
    // instead of going negative and its technology becomes 0 too. Trailing words are ignored, but
    // a missing number or colon refuses the line. 1e309 exceeds a double, 1e39 only a float.
    const Case cases[] = {
        {u"2 10:1.5 5:1 40 8", true, 2, 10, 1.5f, 5, 1, 8, 20, 1},
        {u"2 10:1.5 5:1 20 8", true, 2, 10, 1.5f, 5, 1, 8, 0, 0},
        {u"2 10:1.5 5:1 10 8", true, 2, 10, 1.5f, 5, 1, 8, 0, 0},
        {u"0 0:0 0:0 3.5 1\r", true, 0, 0, 0, 0, 0, 1, 3.5f, 1},
        {u"  1 2:1 3:1 9 4 trailing", true, 1, 2, 1, 3, 1, 4, 4, 1},
        {u"2 10:1.5 5:1 40", false},
        {u"2 10 1.5 5 1 40 8", false},
        {u"2 10:1.5 5:1 40 -3", false},
        {u"-1 10:1.5 5:1 40 3", false},
        {u"2 -10:1.5 5:1 40 3", false},
        // Numbers no float holds, and those that are no number at all.
        {u"2 1e309:1.5 5:1 40 3", false},
        {u"2 10:1e39 5:1 40 3", false},
        {u"2 10:1.5 5:1 inf 3", false},
        {u"2 10:1.5 nan:1 40 3", false},
        {u"", false},
        {u"Cruiser 10:1.5 5:1 40 8", false},
    };
    for (const Case& c : cases) {
        CSimulatorSide side(1);
        int32_t ids = 0;
        EXPECT_EQ(ParsePlainBattleLine(side, c.line, ids), c.added);
        ASSERT_EQ(side.groups.size(), c.added ? 1u : 0u);
        // Refused cases leave their expected values at zero, so there is nothing to compare.
        if (!c.added) continue;
        const S_GROUPINSIMULATOR& g = side.groups[0];
        EXPECT_EQ(g.data.shipType.armament, c.guns);
        EXPECT_FLOAT_EQ(g.data.shipType.weapons, c.weapons);
        EXPECT_FLOAT_EQ(g.data.group.tech[1], c.weaponsTech);
        EXPECT_FLOAT_EQ(g.data.shipType.shields, c.shields);
        EXPECT_FLOAT_EQ(g.data.group.tech[2], c.shieldsTech);
        EXPECT_EQ(g.Ships(), c.ships);
        EXPECT_FLOAT_EQ(g.data.shipType.drive, c.drive);
        EXPECT_FLOAT_EQ(g.data.group.tech[0], c.driveTech);
        EXPECT_EQ(g.Id(), 1);
        EXPECT_EQ(g.side, 1);
        EXPECT_TRUE(g.enabled);
        EXPECT_EQ(TotalIds(side), std::vector<int32_t>{1});
    }
}

TEST(BattleTableLines, ShipTypeLinesTakeTheRaceOfTheLastRaceLine) {
    std::u16string race;
    EXPECT_TRUE(ParseBattleTableRace(u"; Race: Zorg", race));
    EXPECT_EQ(race, u"Zorg");
    // Both refusals must leave race as it was, because the group added below is expected to belong
    // to Zorg.
    EXPECT_FALSE(ParseBattleTableRace(u"# Race: Zorg", race));
    EXPECT_FALSE(ParseBattleTableRace(u"; Race:", race));

    CSimulatorSide side;
    int32_t ids = 10;
    EXPECT_TRUE(ParseShipTypeBattleLine(side, u"2 10:1.5 5:1 40 8 ; Shiptype: \"Cruiser\"", race, ids));
    EXPECT_FALSE(ParseShipTypeBattleLine(side, u"2 10:1.5 5:1 40 8", race, ids)) << "the name is required";
    EXPECT_FALSE(ParseShipTypeBattleLine(side, u"2 10:1.5 5:1 40 8 ; Type: X", race, ids));
    ASSERT_EQ(side.groups.size(), 1u);
    EXPECT_EQ(side.groups[0].data.shipTypeName, u"Cruiser");
    EXPECT_EQ(side.groups[0].data.owner.raceName, u"Zorg");
    EXPECT_FLOAT_EQ(side.groups[0].data.shipType.drive, 20);
    EXPECT_EQ(side.groups[0].Id(), 11);
    // Two refused lines followed the accepted one, so a counter still at 11 means a refusal uses
    // up no id.
    EXPECT_EQ(ids, 11);

    // A name as long as the reader stores is taken whole; a longer one refuses
    // the line instead of being cut, and adds no group.
    const std::u16string longest(CTextScan::kMaxWord, u'N');
    EXPECT_TRUE(ParseShipTypeBattleLine(side, u"1 1:1 1:1 5 1 ; Shiptype: " + longest, race, ids));
    EXPECT_EQ(side.groups.back().data.shipTypeName, longest);
    const size_t groups = side.groups.size();
    EXPECT_FALSE(ParseShipTypeBattleLine(side, u"1 1:1 1:1 5 1 ; Shiptype: " + longest + u"N", race, ids));
    EXPECT_EQ(side.groups.size(), groups);
}

TEST(BattleTableLines, TwoLineEntriesCarryStateAndDescription) {
    struct Case {
        const char16_t* first;
        const char16_t* second;
        bool added, enabled;
        const char* description;
    };
    // Without St the group is enabled. When St is given its case matters: off and Enabled both
    // give a disabled group. GC, the leading asterisk and the ship count ending the second line
    // are required, or no group is added.
    const Case cases[] = {
        {u"* Own=Zorg Nm=\"Cruiser\" x Dr=10:1.2 Cr=2:1 GC=0.5 St=enabled Descr=front", u"3 5:1 4:1 99 6", true, true,
         "front"},
        {u"* Own=Zorg Nm=Cruiser x Dr=10:1.2 Cr=2:1 GC=0.5 St=off Descr=back", u"3 5:1 4:1 99 6", true, false, "back"},
        {u"* Own=Zorg Nm=Cruiser x Dr=10:1.2 Cr=2:1 GC=0.5 St=Enabled", u"3 5:1 4:1 99 6", true, false, ""},
        {u"* Own=Zorg Nm=Cruiser x Dr=10:1.2 Cr=2:1 GC=0.5", u"3 5:1 4:1 99 6", true, true, ""},
        {u"* Own=Zorg Nm=Cruiser x Dr=10:1.2 Cr=2:1", u"3 5:1 4:1 99 6", false, false, ""},
        {u"* Own=Zorg Nm=Cruiser x Dr=10:1.2 Cr=2:1 GC=0.5", u"3 5:1 4:1 99", false, false, ""},
        {u"Own=Zorg Nm=Cruiser x Dr=10:1.2 Cr=2:1 GC=0.5", u"3 5:1 4:1 99 6", false, false, ""},
        {u"* Own=Zorg Nm=Cruiser x Dr=1e309:1.2 Cr=2:1 GC=0.5", u"3 5:1 4:1 99 6", false, false, ""},
        {u"* Own=Zorg Nm=Cruiser x Dr=10:1.2 Cr=2:1 GC=1e39", u"3 5:1 4:1 99 6", false, false, ""},
        {u"* Own=Zorg Nm=Cruiser x Dr=10:1.2 Cr=2:nan GC=0.5", u"3 5:1 4:1 99 6", false, false, ""},
    };
    for (const Case& c : cases) {
        CSimulatorSide side;
        int32_t ids = 0;
        EXPECT_EQ(ParseTwoLineBattleEntry(side, c.first, c.second, ids), c.added);
        ASSERT_EQ(side.groups.size(), c.added ? 1u : 0u);
        if (!c.added) continue;
        const S_GROUPINSIMULATOR& g = side.groups[0];
        EXPECT_EQ(g.enabled, c.enabled);
        EXPECT_EQ(g.description.toStdString(), c.description);
        EXPECT_EQ(g.data.owner.raceName, u"Zorg");
        EXPECT_EQ(g.data.shipTypeName, u"Cruiser");
        // Dr supplies the drive. Derived from the mass, as in a plain line, it would be 99 - 10 -
        // 4 = 85, so the 99 has no effect on it.
        EXPECT_FLOAT_EQ(g.data.shipType.drive, 10);
        EXPECT_FLOAT_EQ(g.data.group.tech[0], 1.2f);
        EXPECT_FLOAT_EQ(g.data.shipType.cargo, 2);
        EXPECT_FLOAT_EQ(g.data.group.load, 0.5f);
        EXPECT_EQ(g.data.shipType.armament, 3);
        EXPECT_FLOAT_EQ(g.data.shipType.shields, 4);
        EXPECT_EQ(g.Ships(), 6);
    }
}

TEST(SimulatorSide, SplittingNeverMakesOrLosesShips) {
    struct Case {
        int ships, n;
        bool split;
        std::vector<int32_t> after;
    };
    // The number moved to the new group is held between 1 and ships - 1, so neither half is empty:
    // asked for 9 of 5 it moves 4, asked for 0 or -3 it moves 1. A single ship cannot be split and
    // stays as it is.
    const Case cases[] = {
        {5, 2, true, {3, 2}}, {5, 4, true, {1, 4}},  {5, 5, true, {1, 4}}, {5, 9, true, {1, 4}},
        {5, 0, true, {4, 1}}, {5, -3, true, {4, 1}}, {2, 1, true, {1, 1}}, {1, 1, false, {1}},
    };
    for (const Case& c : cases) {
        CSimulatorSide side(2);
        int32_t ids = 0;
        side.AppendGroup(Group(c.ships, 1), ids);
        EXPECT_EQ(side.SplitGroup(1, c.n, ids), c.split) << c.ships << " " << c.n;
        EXPECT_EQ(Ships(side), c.after) << c.ships << " " << c.n;
        if (c.split) {
            EXPECT_EQ(Ids(side), (std::vector<int32_t>{1, 2}));
            EXPECT_EQ(TotalIds(side), (std::vector<int32_t>{1, 2}));
            EXPECT_EQ(side.groups[1].side, 2);
        }
    }
    CSimulatorSide side;
    int32_t ids = 0;
    EXPECT_FALSE(side.SplitGroup(7, 1, ids)) << "no group with the id";
}

TEST(SimulatorSide, DuplicateDeleteAndMoveKeepGroupsAndTotalsInStep) {
    CSimulatorSide a(0), b(1);
    int32_t ids = 0;
    for (int ships : {1, 2, 3}) a.AppendGroup(Group(ships, ships - 1), ids);
    // Position 2 is the total of group 3. The value marks it, so it can be followed through the
    // deletion and the move.
    a.totals[2].win = 33;
    // Copies go to the end with fresh ids 4 and 5 and their originals' ship counts; id 99 matches
    // no group and is skipped.
    a.DuplicateGroups({1, 3, 99}, ids);
    EXPECT_EQ(Ids(a), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(Ships(a), (std::vector<int32_t>{1, 2, 3, 1, 3}));
    EXPECT_EQ(TotalIds(a), Ids(a));

    // The return value counts the groups left, not those removed: 5 for an empty request, then 5 -
    // 2 = 3.
    EXPECT_EQ(a.DeleteGroups({}), 5u);
    EXPECT_EQ(a.DeleteGroups({2, 4}), 3u);
    EXPECT_EQ(Ids(a), (std::vector<int32_t>{1, 3, 5}));
    EXPECT_EQ(TotalIds(a), Ids(a));
    EXPECT_EQ(a.totals[1].win, 33) << "a total moves with its group";

    // The first move takes group 3 out of a, so the second finds no such id there and returns
    // false.
    EXPECT_TRUE(a.MoveGroup(3, b));
    EXPECT_FALSE(a.MoveGroup(3, b));
    EXPECT_EQ(Ids(a), (std::vector<int32_t>{1, 5}));
    EXPECT_EQ(Ids(b), std::vector<int32_t>{3});
    EXPECT_EQ(TotalIds(b), std::vector<int32_t>{3});
    EXPECT_EQ(b.totals[0].win, 33);
    EXPECT_EQ(b.groups[0].side, 1);

    a.AppendGroup(Group(1, 0), ids);
    EXPECT_EQ(a.groups.back().Id(), 6) << "ids only grow";
}

TEST(SimulatorSide, DesignGroupsAndArmedCount) {
    CSimulatorSide side;
    int32_t ids = 0;
    side.AppendDesignGroups(Group(4, 2), {{1, 1, 1, 1}, {2, 3, 4, 5}}, ids);
    ASSERT_EQ(side.groups.size(), 2u);
    EXPECT_FLOAT_EQ(side.groups[1].data.group.tech[3], 5);
    EXPECT_EQ(side.groups[1].Ships(), 4);
    // Ships without guns do not count as armed, so three groups give 2; disabling an armed one
    // then gives 1.
    side.AppendGroup(Group(4, 0), ids);
    EXPECT_EQ(side.CountArmedGroups(), 2);
    side.groups[0].enabled = false;
    EXPECT_EQ(side.CountArmedGroups(), 1);
}

// StartBattle sets remaining to the ship count, and remainingArmed too if the ships have guns. A
// disabled group starts with no ships remaining.
TEST(SimulatorSide, BattleStartAndLossSteps) {
    CSimulatorSide side;
    int32_t ids = 0;
    side.AppendGroup(Group(10, 2), ids);
    side.AppendGroup(Group(7, 0), ids);
    side.AppendGroup(Group(3, 1), ids);
    side.groups[1].data.shipTypeName = u"_Decoy";
    side.groups[2].enabled = false;
    side.groups[2].specialType = true;
    // With the flag true the group named _Decoy gets the special mark and the Cruiser does not;
    // the later call with false clears it again.
    for (auto& g : side.groups) g.StartBattle(true);
    EXPECT_EQ(side.groups[0].remaining, 10);
    EXPECT_EQ(side.groups[0].remainingArmed, 10);
    EXPECT_FALSE(side.groups[0].specialType);
    EXPECT_EQ(side.groups[1].remaining, 7);
    EXPECT_EQ(side.groups[1].remainingArmed, 0);
    EXPECT_TRUE(side.groups[1].specialType);
    EXPECT_EQ(side.groups[2].remaining, 0);
    EXPECT_TRUE(side.groups[2].specialType) << "a disabled group keeps its mark";
    side.groups[1].StartBattle(false);
    EXPECT_FALSE(side.groups[1].specialType);

    S_GROUPINSIMULATOR& g = side.groups[0];
    // Each step uses up one queued loss. 10 - 3 leaves 7, and the 20 after it exceeds what
    // remains, so the count stops at 0.
    g.losses = {3, 20};
    g.LossStep();
    EXPECT_EQ(g.remaining, 7);
    g.LossStep();
    EXPECT_EQ(g.remaining, 0);
    EXPECT_EQ(g.remainingArmed, 0);
    g.LossStep();  // nothing queued
    EXPECT_EQ(g.remaining, 0);
}

// The order matters: reset, then set remaining and accumulate once per battle, then finish.
// FinishBatch averages over the number it is given, which must therefore match the battles
// accumulated.
TEST(SimulatorSide, BatchStatisticsAverageOverTheBattles) {
    CSimulatorSide side;
    int32_t ids = 0;
    // One ship weighs (2 + 1) x 10 x 0.5 + 5 + 20 = 40.
    side.AppendGroup(Group(10, 2), ids);
    side.AppendGroup(Group(0, 0, 0, 0, 0), ids);  // nothing to weigh
    EXPECT_FLOAT_EQ(side.groups[0].ShipMass(), 40);
    side.ResetBatchTotals();
    // 15 survivors over 3 battles average 5. That is 5 of 10 ships, or 200 of 400 in mass, hence
    // 50 percent alive and 50 dead.
    for (int survivors : {4, 6, 5}) {
        side.groups[0].remaining = survivors;
        side.AccumulateBattle();
    }
    side.FinishBatch(3);
    EXPECT_EQ(side.groups[0].result.win, 5);
    EXPECT_FLOAT_EQ(side.groups[0].result.alive, 50);
    EXPECT_FLOAT_EQ(side.groups[0].result.dead, 50);
    EXPECT_EQ(side.groups[1].result.win, 0);
    EXPECT_FLOAT_EQ(side.groups[1].result.alive, 0) << "no division by a group of no mass";

    // Without the reset the 15 survivors of the first batch would stay in the sum and give 18 / 2
    // = 9 instead of 1.5.
    side.ResetBatchTotals();
    for (int survivors : {1, 2}) {
        side.groups[0].remaining = survivors;
        side.AccumulateBattle();
    }
    side.FinishBatch(2);
    EXPECT_EQ(side.groups[0].result.win, 2) << "1.5 rounds half up";
    // The load counts through the cargo technology.
    side.groups[0].data.group.load = 6;
    // A load of 6 divided by a cargo technology of 2 adds 3 to the mass of 40.
    side.groups[0].data.group.tech[3] = 2;
    EXPECT_FLOAT_EQ(side.groups[0].ShipMass(), 43);
}

// Columns are recognised by their string id, and a value goes into the cell at that column's
// position in the header.
TEST(SimulatorSide, TheGroupsRowPutsItsCellsUnderTheirColumns) {
    CSimulatorSide side;
    int32_t ids = 0;
    S_GROUPINSIMULATOR& g = side.AppendGroup(Group(10, 2), ids);
    g.result = S_SIMULATOR_GROUP_RESULT(1, 7, 12.5f, 3.25f);
    g.description = QStringLiteral("left wing");
    CTableHeader header;
    header.SetColumn(0, {40010, 0, 0, 0, 0, 0, 50});  // owner
    header.SetColumn(1, {STRID::SimSideEnabled, 0, 0, 0, 0, 0, 50});
    header.SetColumn(2, {STRID::SimSurvivors, 0, 0, 0, 0, 0, 50});
    CTableItem row;
    FillSimulatorGroupRow(g, row, header);
    ASSERT_GE(row.m_cells.size(), 7u);
    EXPECT_EQ(row.m_cells[0].m_text, u"Zorg");
    EXPECT_EQ(row.m_cells[1].m_int, 1);
    EXPECT_EQ(row.m_cells[2].m_int, 7);
    // Columns the table lacks get cells after the columns' own, in order: alive, dead, description.
    EXPECT_FLOAT_EQ(row.m_cells[3].m_float, 12.5f);
    EXPECT_FLOAT_EQ(row.m_cells[4].m_float, 3.25f);
    EXPECT_EQ(row.m_cells[5].m_text, u"left wing");
}

// Turns a script error into its text so it can be compared directly. Exceptions of other types
// pass through and fail the calling test.
std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const CPostfixProcException& e) {
        return e.what();
    }
    return "no error";
}

// Groups are strict towards scripts: an unknown name, a wrong argument count or item access raises
// an error. Case matters, so Enable is unknown although enable exists.
TEST(SimulatorScripts, GroupsAnswerTheirMembersAndMethods) {
    CSimulatorSide side(26);
    int32_t ids = 0;
    S_GROUPINSIMULATOR& g = side.AppendGroup(Group(3, 1), ids);
    g.description = QStringLiteral("old");
    S_VARIABLE r;
    g.GetMembers(r);
    EXPECT_EQ(r.GetElements(), (std::vector<std::u16string>{u"description", u"enabled", u"group", u"result", u"side"}));
    g.GetMethods(r);
    EXPECT_EQ(r.GetElements(), (std::vector<std::u16string>{u"disable()", u"enable()", u"setdescription(a)"}));
    // Scripts see side numbers as letters: 0 is A, 25 is Z and 26 becomes AA.
    g.GetMember(r, u"side");
    EXPECT_EQ(r.Text(), u"AA");
    VARIABLE_LIST none;
    EXPECT_EQ(ErrorOf([&] { g.CallMethod(r, u"setdescription", none); }),
              "Runtime error: Invalid numver of parameters.");
    EXPECT_EQ(g.description, QStringLiteral("old"));
    VARIABLE_LIST one{S_VARIABLE(std::u16string(u"new"))};
    g.CallMethod(r, u"setdescription", one);
    EXPECT_EQ(g.description, QStringLiteral("new"));
    g.CallMethod(r, u"disable", none);
    g.GetMember(r, u"enabled");
    EXPECT_EQ(r.Number(), 0);
    EXPECT_EQ(ErrorOf([&] { g.CallMethod(r, u"Enable", none); }), "Runtime error: Invalid methods name.");
    EXPECT_EQ(ErrorOf([&] { g.GetMember(r, u"ships"); }), "Runtime error: Invalid members name.");
    EXPECT_EQ(ErrorOf([&] {
                  S_VARIABLE i(1.0f);
                  g.GetItem(r, i);
              }),
              "Runtime error: This object is not a container");

    g.GetMember(r, u"result");
    auto* result = dynamic_cast<IObjectsAccess*>(r.GetObject());
    // The member refers to the result inside the group, not to a copy, so the win set below shows
    // through this pointer.
    ASSERT_EQ(result, &g.result);
    EXPECT_EQ(ErrorOf([&] { result->GetMember(r, u"Win"); }), "Runtime error: Invalid members name.");
    g.result.win = 4;
    result->GetMember(r, u"win");
    EXPECT_EQ(r.Number(), 4);

    g.GetMember(r, u"group");
    IBasicAccess* proxy = r.GetObject();
    ASSERT_NE(proxy, nullptr);
    g.GetMember(r, u"group");
    EXPECT_EQ(r.GetObject(), proxy) << "made once and kept";
    // g already holds a proxy here, so the empty one in the copy shows that copying leaves it out.
    S_GROUPINSIMULATOR copy = g;
    EXPECT_TRUE(copy.proxy.IsEmpty()) << "a copy never shares a proxy of another record's data";
}

// Relations, sides and the context answer an unknown member with the number 0, where a group
// raises an error.
TEST(SimulatorScripts, RelationsSidesAndTheContext) {
    S_SIMULATOR_RELATION rel(0, 27, 1);
    S_VARIABLE r;
    rel.GetMember(r, u"to");
    EXPECT_EQ(r.Text(), u"AB");
    rel.GetMember(r, u"state");
    EXPECT_EQ(r.Text(), u"war");
    rel.state = 7;
    rel.GetMember(r, u"state");
    EXPECT_EQ(r.Text(), u"");
    rel.GetMember(r, u"nothing");
    EXPECT_EQ(r.Kind(), VK_NUMBER);
    EXPECT_EQ(r.Number(), 0);
    rel.GetMethods(r);
    EXPECT_EQ(r.Kind(), VK_MAP);

    CSimulatorsOptimizationContext context;
    CSimulatorsOptimizationContext::Sides sides;
    int32_t ids = 0;
    sides[0].side = 0;
    sides[0].AppendGroup(Group(3, 1), ids);
    // Side 2 has no groups and is still listed as C below; side 1 was not filled in, and B is
    // absent.
    sides[2].side = 2;
    context.Replace(sides, {rel}, QStringLiteral("test"));
    context.GetMember(r, u"sides");
    auto* map = dynamic_cast<IObjectsAccess*>(r.GetObject());
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetObjectType(), 2);
    map->GetMember(r, u"keys");
    EXPECT_EQ(r.GetElements(), (std::vector<std::u16string>{u"A", u"C"}));
    S_VARIABLE key(std::u16string(u"A"));
    map->GetItem(r, key);
    auto* side = dynamic_cast<CSimulatorSide*>(r.GetObject());
    ASSERT_EQ(side, &context.sides[0]);
    side->GetMember(r, u"groups");
    auto* groups = dynamic_cast<IObjectsAccess*>(r.GetObject());
    ASSERT_NE(groups, nullptr);
    groups->GetMember(r, u"size");
    EXPECT_EQ(r.Number(), 1);
    side->GetMember(r, u"unknown");
    EXPECT_EQ(r.Number(), 0);
    context.GetMember(r, u"relations");
    auto* relations = dynamic_cast<IObjectsAccess*>(r.GetObject());
    ASSERT_NE(relations, nullptr);
    EXPECT_EQ(relations->GetObjectType(), 1);
    context.GetMember(r, u"unknown");
    EXPECT_EQ(r.Number(), 0);

    // Replacing the contents also drops the cached access objects, which were made for the
    // previous sides and relations.
    context.Replace({}, {}, QString());
    EXPECT_TRUE(context.sidesAccess.IsEmpty());
    EXPECT_TRUE(context.relationsAccess.IsEmpty());
}

}  // namespace
