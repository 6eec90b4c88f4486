/*
 * Tests the writing and reading of simulator battles in three text forms: battle tables, group
 * tables and plain group lines. Sides and relations from the fixture go through FormatBattleFile
 * and are compared with exact text, or are read again by ReadBattleText into a layout of windows
 * and a locked map of sides. Hand-written texts cover loose forms, refused lines and numbers out
 * of range. The reader appends to the layout, map and group counter it is given, so tests that
 * need a clean start build fresh ones. The closing test takes the same path through real files.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "client/simulator/BattleFiles.h"
#include "client/simulator/tests/SimulatorTestSupport.h"

namespace {

// ReadBattleText takes UTF-16 while FormatBattleFile answers a std::string, so written text passes
// through here before it is read back.
std::u16string U16(const std::string& s) { return QString::fromStdString(s).toStdU16String(); }

// Puts race and ship type names on a group whose numbers come from the shared test support.
DROP::S_DROPGROUP Named(const char16_t* race, const char16_t* type, GroupSpec spec) {
    DROP::S_DROPGROUP g = MakeGroup(spec);
    g.owner.raceName = race;
    g.shipTypeName = type;
    return g;
}

class BattleFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Sides A, C and F (numbers 0, 2, 5).
        int32_t c = 0;
        // The gaps between the side numbers let the tests tell a side's number from its position,
        // which is what a written relation uses.
        CSimulatorSide a(0), cs(2), f(5);
        a.AppendGroup(Named(u"Zorg", u"Cruiser", {.ships = 10, .guns = 2, .weapons = 1, .shields = 1, .drive = 2.5f}),
                      c);
        a.groups[0].data.planetName = u"Home";
        a.groups[0].data.group.load = 1.5f;
        a.groups[0].data.shipType.cargo = 2;
        a.groups[0].description = "first wave";
        cs.AppendGroup(Named(u"Vela", u"Drone", {.ships = 3}), c);
        // One disabled group, so that both states appear in the written table.
        cs.groups[0].enabled = false;
        // Zorg and Vela each own groups on two sides, which shows whether a format collects its
        // groups by side or by race.
        f.AppendGroup(Named(u"Zorg", u"Gunboat", {.ships = 7, .guns = 1, .weapons = 3.25f, .shields = 2}), c);
        f.AppendGroup(Named(u"Vela", u"Shield", {.ships = 1, .shields = 9}), c);
        sides = {{0, a}, {2, cs}, {5, f}};
        relations = {{0, 2, kRelationAll}, {2, 5, kRelationFromTo}, {5, 0, kRelationToFrom}, {0, 9, kRelationAll}};
    }

    SimulatorSides sides;
    SimulatorRelations relations;
};

}  // namespace

TEST(BattleFileKind, ChosenByTheLastExtensionInAnyCase) {
    // Only what follows the last dot of the file name counts: x.btl.gbt is a group table, and a
    // dot in a folder name gives no extension.
    const std::pair<const char*, BattleFileKind> cases[] = {
        {"a.btl", BattleFileKind::BattleTable},     {"a.BTL", BattleFileKind::BattleTable},
        {"x.btl.gbt", BattleFileKind::GroupTable},  {"a.txt", BattleFileKind::PlainText},
        {"noextension", BattleFileKind::PlainText}, {"dir.btl/file", BattleFileKind::PlainText}};
    for (auto [name, kind] : cases) EXPECT_EQ(BattleFileKindOf(name), kind) << name;
}

TEST_F(BattleFilesTest, BattleTableIsWrittenLineByLine) {
    const std::string text = FormatBattleFile(BattleFileKind::BattleTable, sides, relations);
    // The fourth field of a group line is the loaded mass of one ship. For the Cruiser that is
    // drive 2.5 + guns 1.5 + shields 1 + cargo 2 + load 1.5 = 8.50, two guns of size 1 weighing (2
    // + 1) x 1 / 2. Relations name positions, so side 2 is written as 1 and side 5 as 2.
    const std::string expected =
        "* Own=\"Zorg\" Nm=\"Cruiser\" Dest=\"Home\" Dr=2.50:1.00 Cr=2.00:1.00 GC=1.50 St=\"enabled\" "
        "Descr=\"first_wave\"\r\n"  // each field one word
        "2\t1.00:1.00\t1.00:1.00\t8.50\t10\r\n"
        "\r\n"
        "* Own=\"Vela\" Nm=\"Drone\" Dest=\"\" Dr=1.00:1.00 Cr=0.00:1.00 GC=0.00 St=\"disabled\" Descr=\"\"\r\n"
        "0\t0.00:1.00\t0.00:1.00\t1.00\t3\r\n"
        "\r\n"
        "* Own=\"Zorg\" Nm=\"Gunboat\" Dest=\"\" Dr=1.00:1.00 Cr=0.00:1.00 GC=0.00 St=\"enabled\" Descr=\"\"\r\n"
        "1\t3.25:1.00\t2.00:1.00\t6.25\t7\r\n"
        "* Own=\"Vela\" Nm=\"Shield\" Dest=\"\" Dr=1.00:1.00 Cr=0.00:1.00 GC=0.00 St=\"enabled\" Descr=\"\"\r\n"
        "0\t0.00:1.00\t9.00:1.00\t10.00\t1\r\n"
        "\r\n"
        "*Relations\r\n"
        "* from=0 to=1 state=all\r\n"
        "* from=1 to=2 state=ft\r\n"
        "* from=2 to=0 state=tf\r\n";
    EXPECT_EQ(text, expected);  // the relation with the missing side 9 is left out
}

TEST_F(BattleFilesTest, OtherKindsAreWrittenWithoutRelations) {
    // Plain text keeps the division into sides by an empty line after each side, but drops the
    // names, the enabled state and the drive.
    EXPECT_EQ(FormatBattleFile(BattleFileKind::PlainText, sides, relations),
              "2\t1.00:1.00\t1.00:1.00\t8.50\t10\r\n\r\n"
              "0\t0.00:1.00\t0.00:1.00\t1.00\t3\r\n\r\n"
              "1\t3.25:1.00\t2.00:1.00\t6.25\t7\r\n0\t0.00:1.00\t9.00:1.00\t10.00\t1\r\n\r\n");
    // The group table collects by race across the sides: the Cruiser of side 0 and the Gunboat of
    // side 5 share the Zorg heading, so the original sides cannot be told from it.
    EXPECT_EQ(FormatBattleFile(BattleFileKind::GroupTable, sides, relations),
              "\r\n; Race: Zorg\r\n"
              "2 1.00:1.00 1.00:1.00 8.50 10 ; Shiptype: Cruiser\r\n"
              "1 3.25:1.00 2.00:1.00 6.25 7 ; Shiptype: Gunboat\r\n"
              "\r\n; Race: Vela\r\n"
              "0 0.00:1.00 0.00:1.00 1.00 3 ; Shiptype: Drone\r\n"
              "0 0.00:1.00 9.00:1.00 10.00 1 ; Shiptype: Shield\r\n");
}

TEST_F(BattleFilesTest, BattleTableReadsBackIntoAnEmptyView) {
    const std::string text = FormatBattleFile(BattleFileKind::BattleTable, sides, relations);
    S_SIMULATOR_LAYOUT layout;
    CLockedMap<uint8_t, CSimulatorSide> doc;
    // Starting at 100 shows that the counter is carried on: four groups bring it to 104, and the
    // first group read gets Id 101.
    int32_t counter = 100;
    const S_BATTLEFILE_RESULT r = ReadBattleText(BattleFileKind::BattleTable, U16(text), layout, doc, counter);
    EXPECT_EQ(r.sidesAdded, 3);
    EXPECT_EQ(r.groupsAdded, 4);
    EXPECT_EQ(counter, 104);
    ASSERT_EQ(layout.windows.size(), 3u);
    // Sides 0, 2 and 5 come back as 0, 1 and 2, numbered in the order they are read.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(layout.windows[size_t(i)].side, i);
    const auto& read = doc.Value();
    ASSERT_EQ(read.size(), 3u);
    const S_GROUPINSIMULATOR& g = read.at(0).groups.at(0);
    EXPECT_EQ(g.data.owner.raceName, u"Zorg");
    EXPECT_EQ(g.data.shipTypeName, u"Cruiser");
    EXPECT_EQ(g.description, "first_wave");  // every field is one word: written with "_" for its blanks
    EXPECT_FLOAT_EQ(g.data.shipType.drive, 2.5f);
    EXPECT_FLOAT_EQ(g.data.shipType.cargo, 2.0f);
    EXPECT_FLOAT_EQ(g.data.group.load, 1.5f);
    EXPECT_EQ(g.data.shipType.armament, 2);
    EXPECT_EQ(g.data.group.ships, 10);
    EXPECT_EQ(g.Id(), 101);
    EXPECT_FALSE(read.at(1).groups.at(0).enabled);
    EXPECT_EQ(read.at(2).groups.size(), 2u);
    ASSERT_EQ(layout.relations.size(), 3u);
    // Written for sides 2 and 5, this relation now joins the renumbered sides 1 and 2. It also
    // carries the id of the window that shows the first of them.
    const S_VIEWSIMULATOR_RELATION& rel = layout.relations[1];
    EXPECT_EQ(rel.from, 1);
    EXPECT_EQ(rel.to, 2);
    EXPECT_EQ(rel.state, kRelationFromTo);
    EXPECT_EQ(rel.fromWindow, layout.windows[1].id);
    EXPECT_EQ(rel.selected, 0);
    // Written again, the file is the same but for the destination, which is not read back.
    std::string withoutDestination = text;
    // The 11 characters replaced are the word Dest, the equals sign and Home with both its quotes.
    withoutDestination.replace(withoutDestination.find("Dest=\"Home\""), 11, "Dest=\"\"");
    // Comparing a second writing with the first covers the fields that have no check of their own
    // above.
    EXPECT_EQ(FormatBattleFile(BattleFileKind::BattleTable, read,
                               SimulatorRelations(layout.relations.begin(), layout.relations.end())),
              withoutDestination);
}

// One group of a battle table through the import: a header line and the group line after it.
bool ReadsOneGroup(const std::u16string& header, const std::u16string& line, S_GROUPINSIMULATOR& group) {
    S_SIMULATOR_LAYOUT layout;
    CLockedMap<uint8_t, CSimulatorSide> doc;
    int32_t counter = 0;
    const S_BATTLEFILE_RESULT r =
        ReadBattleText(BattleFileKind::BattleTable, header + u"\r\n" + line + u"\r\n", layout, doc, counter);
    // A refused group can leave the map empty, and begin() of an empty map must not be
    // dereferenced. The caller's group stays untouched in that case.
    if (r.groupsAdded != 1) return false;
    group = doc.Value().begin()->second.groups.at(0);
    return true;
}

// Shows how far a header may vary. Quotes, St and Descr are optional, while the leading star, Cr
// and GC are required and a negative drive is refused. Leaving St out enables the group; a state
// other than exactly enabled, such as Enabled, disables it.
TEST(BattleFileReading, HeaderLinesOfTheOlderAndLooserForms) {
    struct Case {
        const char* header;
        bool parses;
        const char16_t* owner;
        const char16_t* type;
        bool enabled;
        const char* description;
    };
    const Case cases[] = {
        {"* Own=Zorg Nm=Cruiser Dest=X Dr=1.00:1.00 Cr=0.00:0.00 GC=0.00", true, u"Zorg", u"Cruiser", true, ""},
        {"* Own=\"Zorg\" Nm=\"Cruiser\" Dest=\"X\" Dr=1.00:1.00 Cr=0.00:0.00 GC=0.00 St=\"disabled\"", true, u"Zorg",
         u"Cruiser", false, ""},
        {"* Own=Zorg Nm=Cruiser Dest=X Dr=1.00:1.00 Cr=0.00:0.00 GC=0.00 St=enabled Descr=\"said hi\"", true, u"Zorg",
         u"Cruiser", true, "said"},
        // Names are single words: a blank in one leaves the rest of the line out of step.
        {"* Own=\"Star Lords\" Nm=\"Big Gun\" Dest=\"X\" Dr=1.00:1.00 Cr=0.00:0.00 GC=0.00", false, u"", u"", true, ""},
        // Quotes alone are an empty name (a group without a ship type name is written so).
        {"* Own=Zorg Nm=\"\" Dest=X Dr=1.00:1.00 Cr=0.00:0.00 GC=0.00", true, u"Zorg", u"", true, ""},
        {"* Own=Zorg Nm=Cruiser Dest=X Dr=1.00:1.00 St=enabled", false, u"", u"", true, ""},
        {"Own=Zorg Nm=Cruiser Dest=X Dr=1.00:1.00 Cr=0.00:0.00 GC=0.00", false, u"", u"", true, ""},
        {"* Own=Zorg Nm=Cruiser Dest=X Dr=-1.00:1.00 Cr=0.00:0.00 GC=0.00", false, u"", u"", true, ""},
        {"* Own=Zorg Nm=Cruiser Dest=X Dr=1.00:1.00 Cr=0.00:0.00 GC=0.00 St=Enabled", true, u"Zorg", u"Cruiser", false,
         ""},
    };
    for (const Case& c : cases) {
        S_GROUPINSIMULATOR g;
        // The same group line follows each header, so the header alone decides the outcome.
        ASSERT_EQ(ReadsOneGroup(U16(c.header), u"2 1.00:1.00 1.00:1.00 5.00 10", g), c.parses) << c.header;
        if (!c.parses) continue;
        EXPECT_EQ(g.data.owner.raceName, c.owner) << c.header;
        EXPECT_EQ(g.data.shipTypeName, c.type) << c.header;
        EXPECT_EQ(g.enabled, c.enabled) << c.header;
        EXPECT_EQ(g.description.toStdString(), c.description) << c.header;
    }
    S_GROUPINSIMULATOR g;
    // This group line has four fields where the ones above have five: the mass is left out.
    EXPECT_FALSE(ReadsOneGroup(u"* Own=a Nm=b Dest=c Dr=1:1 Cr=0:0 GC=0", u"2 1.00:1.00 1.00:1.00 10", g));
}

// Numbers that are no finite float refuse the group, as the scenario readers
// refuse them.
TEST(BattleFileReading, NumbersPastTheirRangeRefuseTheGroup) {
    struct Case {
        const char* header;
        const char16_t* line;
    };
    // 1e309 is past the range of a double, while 1e39 fits a double but not a float, which ends
    // near 3.4e38; inf and nan are not finite. Both the header and the group line are tried, and
    // both the size and the technology of a pair.
    const Case cases[] = {
        {"* Own=Zorg Nm=Cruiser Dest=X Dr=1e309:1.00 Cr=0.00:0.00 GC=0.00", u"2 1.00:1.00 1.00:1.00 5.00 10"},
        {"* Own=Zorg Nm=Cruiser Dest=X Dr=1.00:inf Cr=0.00:0.00 GC=0.00", u"2 1.00:1.00 1.00:1.00 5.00 10"},
        {"* Own=Zorg Nm=Cruiser Dest=X Dr=1.00:1.00 Cr=nan:0.00 GC=0.00", u"2 1.00:1.00 1.00:1.00 5.00 10"},
        {"* Own=Zorg Nm=Cruiser Dest=X Dr=1.00:1.00 Cr=0.00:0.00 GC=1e39", u"2 1.00:1.00 1.00:1.00 5.00 10"},
        {"* Own=Zorg Nm=Cruiser Dest=X Dr=1.00:1.00 Cr=0.00:0.00 GC=0.00", u"2 1e309:1.00 1.00:1.00 5.00 10"},
        {"* Own=Zorg Nm=Cruiser Dest=X Dr=1.00:1.00 Cr=0.00:0.00 GC=0.00", u"2 1.00:1.00 1.00:1e39 5.00 10"},
    };
    for (const Case& c : cases) {
        S_GROUPINSIMULATOR g;
        EXPECT_FALSE(ReadsOneGroup(U16(c.header), c.line, g)) << c.header;
    }
    // The accepting side of the limit: 2147483647, the largest signed 32-bit integer, stands as
    // gun count and as ship count, and 1e30 still fits a float.
    S_GROUPINSIMULATOR g;
    EXPECT_TRUE(ReadsOneGroup(u"* Own=Zorg Nm=Cruiser Dest=X Dr=1e30:1.00 Cr=0.00:0.00 GC=0.00",
                              u"2147483647 1.00:1.00 1.00:1.00 5.00 2147483647", g))
        << "the largest values that fit are taken";
}

// A plain line gives the mass but no drive, so the drive is what the other parts leave over. For
// the first line that is 5 - 1.5 for two guns of size 1 - 1 for the shields = 2.5.
TEST(BattleFileReading, PlainLinesDeriveTheDrive) {
    S_SIMULATOR_LAYOUT layout;
    CLockedMap<uint8_t, CSimulatorSide> doc;
    int32_t counter = 0;
    const std::u16string text =
        u"2 1.00:1.00 1.00:1.00 5.00 10\r\nnot a group\r\n   \r\n\r\n \t\r\n"
        u"1 1.00:1.00 0.00:0.00 9.00 2\r\n";
    const S_BATTLEFILE_RESULT r = ReadBattleText(BattleFileKind::PlainText, text, layout, doc, counter);
    EXPECT_EQ(r.sidesAdded, 2);  // a line of blanks opens a side but adds no group
    EXPECT_EQ(r.groupsAdded, 2);
    const S_GROUPINSIMULATOR& g = doc.Value().at(0).groups.at(0);
    EXPECT_EQ(g.data.group.ships, 10);
    EXPECT_FLOAT_EQ(g.data.shipType.drive, 2.5f);
    EXPECT_FLOAT_EQ(g.data.group.tech[0], 1.0f);
    // Plain text holds no relation lines, so the reader itself sets the two sides against each
    // other with the state for all.
    ASSERT_EQ(layout.relations.size(), 1u);
    EXPECT_EQ(layout.relations[0].state, kRelationAll);
}

TEST(BattleFileReading, GroupTableTakesOneWordRacesAndNamedShipTypes) {
    S_SIMULATOR_LAYOUT layout;
    CLockedMap<uint8_t, CSimulatorSide> doc;
    int32_t counter = 0;
    const std::u16string text =
        u"\r\n; Race: Star Lords\r\n2 1.00:1.00 1.00:1.00 5.00 10 ; Shiptype: \"Big\"\r\n"
        u"1 1.00:1.00 1.00:1.00 5.00 4 ; Shiptype:\r\n"       // no ship type word: no group
        u"1 1.00:1.00 1.00:1.00 5.00 4 ; Shiptype: \"\"\r\n"  // a type without a name, as written
        u"1 1.00:1.00 1.00:1.00 5.00 4\r\n"                   // a plain line is no group of this table
        u"\r\n; Race: Vela\r\n0 0.00:0.00 0.00:0.00 1.00 3 ; Shiptype: Drone\r\n"
        u"\r\n0 0.00:0.00 0.00:0.00 1.00 5 ; Shiptype: Probe\r\n";  // after an empty line the race is forgotten
    // The three sides are Star, Vela and one without a race. The four groups are Big, the type
    // with an empty name, Drone and Probe.
    const S_BATTLEFILE_RESULT r = ReadBattleText(BattleFileKind::GroupTable, text, layout, doc, counter);
    EXPECT_EQ(r.sidesAdded, 3);
    EXPECT_EQ(r.groupsAdded, 4);
    ASSERT_EQ(doc.Value().at(0).groups.size(), 2u);
    EXPECT_EQ(doc.Value().at(0).groups.at(1).data.shipTypeName, u"");
    EXPECT_EQ(doc.Value().at(0).groups.at(1).data.group.ships, 4);
    const S_GROUPINSIMULATOR& g = doc.Value().at(0).groups.at(0);
    EXPECT_EQ(g.data.owner.raceName, u"Star");  // one word, as written by a race name of one word
    EXPECT_EQ(g.data.shipTypeName, u"Big");
    // Mass 5 less 1.5 for the guns and 1 for the shields, derived as for a plain line.
    EXPECT_FLOAT_EQ(g.data.shipType.drive, 2.5f);
    EXPECT_EQ(doc.Value().at(1).groups.at(0).data.owner.raceName, u"Vela");
    EXPECT_EQ(doc.Value().at(2).groups.at(0).data.owner.raceName, u"");
    EXPECT_EQ(doc.Value().at(2).groups.at(0).data.shipTypeName, u"Probe");
}

// Every name of a battle or group table is read back as one word: written with "_" for its blanks.
TEST(BattleFileReading, NamesWithBlanksAreWrittenAsOneWordAndReadBack) {
    int32_t c = 0;
    CSimulatorSide side(0);
    // Race, type and description each hold a blank, which would put a reader that splits at blanks
    // out of step if they were written as they are.
    side.AppendGroup(Named(u"Star Lords", u"Big Gun", {.ships = 4, .guns = 1, .weapons = 1}), c);
    side.groups[0].description = "first wave";
    side.AppendGroup(Named(u"Star Lords", u"", {.ships = 2}), c);  // no ship type name
    for (BattleFileKind kind : {BattleFileKind::BattleTable, BattleFileKind::GroupTable}) {
        S_SIMULATOR_LAYOUT layout;
        CLockedMap<uint8_t, CSimulatorSide> doc;
        int32_t counter = 0;
        const S_BATTLEFILE_RESULT r =
            ReadBattleText(kind, U16(FormatBattleFile(kind, {{0, side}}, {})), layout, doc, counter);
        ASSERT_EQ(r.groupsAdded, 2) << int(kind);
        const auto& groups = doc.Value().begin()->second.groups;
        EXPECT_EQ(groups[0].data.owner.raceName, u"Star_Lords") << int(kind);
        EXPECT_EQ(groups[0].data.shipTypeName, u"Big_Gun") << int(kind);
        // The nameless group has to survive. In a group table a line without a type word is no
        // group, so the writer must put something down even for an empty name.
        EXPECT_EQ(groups[1].data.shipTypeName, u"") << int(kind);
        EXPECT_EQ(groups[1].data.group.ships, 2) << int(kind);
        // Checked for the battle table alone, as the lines of a group table have no field for a
        // description.
        if (kind == BattleFileKind::BattleTable) EXPECT_EQ(groups[0].description, "first_wave");
    }
}

TEST_F(BattleFilesTest, ReadingIntoAViewWithSidesAppendsAndNeverReusesANumber) {
    S_SIMULATOR_LAYOUT layout;
    // Each entry is a window id and the side it shows. Side 255 is the top of uint8_t, so numbers
    // for new sides cannot be found by counting on from the highest one.
    layout.windows = {{1, 0}, {2, 255}};
    // New windows take their ids from here: the three sides read get 3, 4 and 5.
    layout.nextWindowId = 3;
    CLockedMap<uint8_t, CSimulatorSide> doc;
    doc.Value().emplace(0, CSimulatorSide(0));
    doc.Value().emplace(255, CSimulatorSide(255));
    doc.Value().emplace(1, CSimulatorSide(1));  // a side without a window still holds its number
    int32_t counter = 0;
    // Relation positions count the existing windows first; position 7 is beyond the last window.
    const std::u16string text = U16(FormatBattleFile(BattleFileKind::BattleTable, sides, {})) +
                                u"* from=0 to=3 state=TF\r\n* from=0 to=7 state=all\r\n* from=1 to=2 state=odd\r\n";
    const S_BATTLEFILE_RESULT r = ReadBattleText(BattleFileKind::BattleTable, text, layout, doc, counter);
    EXPECT_EQ(r.sidesAdded, 3);
    ASSERT_EQ(layout.windows.size(), 5u);
    // Numbers 0, 1 and 255 are held already, so the new sides get 2, 3 and 4.
    EXPECT_EQ(layout.windows[2].side, 2);
    EXPECT_EQ(layout.windows[3].side, 3);
    EXPECT_EQ(layout.windows[4].side, 4);
    EXPECT_EQ(layout.windows[4].id, 5);
    // Of the three relation lines the one to position 7 is dropped. TF is read without regard to
    // case, and the unknown state odd is taken as all.
    ASSERT_EQ(layout.relations.size(), 2u);
    EXPECT_EQ(layout.relations[0].from, 0);
    EXPECT_EQ(layout.relations[0].to, 3);
    EXPECT_EQ(layout.relations[0].state, kRelationToFrom);
    EXPECT_EQ(layout.relations[1].to, 2);
    // Position 1 is the second window that was there before the import, and it shows side 255.
    EXPECT_EQ(layout.relations[1].from, 255);
    EXPECT_EQ(layout.relations[1].state, kRelationAll);

    // Plain text into the same view: "all" between every pair of all windows.
    S_SIMULATOR_LAYOUT two;
    two.windows = {{1, 0}};
    CLockedMap<uint8_t, CSimulatorSide> doc2;
    ReadBattleText(BattleFileKind::PlainText, u"1 1.00:1.00 0.00:0.00 9.00 2\r\n\r\n1 1.00:1.00 0.00:0.00 9.00 2\r\n",
                   two, doc2, counter);
    // One window was there and the text adds two sides; three windows make three pairs.
    EXPECT_EQ(two.windows.size(), 3u);
    EXPECT_EQ(two.relations.size(), 3u);
}

TEST_F(BattleFilesTest, LineBreaksInTextsCannotAddLinesToTheFile) {
    // Written unchanged, this description would add a relation line and the type name below a
    // further group line.
    sides.at(0).groups[0].description = "one\r\n* from=0 to=0 state=all";
    sides.at(0).groups[0].data.shipTypeName = u"Cruiser\n2 1.00:1.00 1.00:1.00 5.00 10";
    for (BattleFileKind kind : {BattleFileKind::BattleTable, BattleFileKind::GroupTable}) {
        S_SIMULATOR_LAYOUT layout;
        CLockedMap<uint8_t, CSimulatorSide> doc;
        int32_t counter = 0;
        const S_BATTLEFILE_RESULT r =
            ReadBattleText(kind, U16(FormatBattleFile(kind, sides, {})), layout, doc, counter);
        EXPECT_EQ(r.groupsAdded, 4);
        // The battle table is written without relations, so a count above 0 would have come from
        // the description. The group table gives two sides, Zorg and Vela, and the reader adds the
        // one relation between them.
        EXPECT_EQ(r.relationsAdded, kind == BattleFileKind::BattleTable ? 0 : 1);
    }
}

TEST_F(BattleFilesTest, SaveAndLoadThroughRealFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CLockedMap<uint8_t, CSimulatorSide> doc;
    doc.Set(sides);
    QString error;
    // The file name picks the format on saving and again on loading. The formats differ in what
    // they keep, but the four groups come through in each of them.
    for (const char* name : {"fight.btl", "fight.gbt", "fight.txt"}) {
        const QString path = dir.filePath(name);
        ASSERT_TRUE(SaveBattleFile(path, doc, relations, error)) << error.toStdString();
        S_SIMULATOR_LAYOUT layout;
        CLockedMap<uint8_t, CSimulatorSide> loaded;
        int32_t counter = 0;
        S_BATTLEFILE_RESULT r;
        ASSERT_TRUE(LoadBattleFile(path, layout, loaded, counter, r, error)) << name;
        EXPECT_EQ(r.groupsAdded, 4) << name;
    }
    S_SIMULATOR_LAYOUT layout;
    int32_t counter = 0;
    S_BATTLEFILE_RESULT r;
    // A failed load must give a reason and leave the layout without windows.
    EXPECT_FALSE(LoadBattleFile(dir.filePath("missing.btl"), layout, doc, counter, r, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(layout.windows.empty());
    // A folder that does not exist: the save fails and says why.
    EXPECT_FALSE(SaveBattleFile(dir.filePath("no/such/folder.btl"), doc, relations, error));
    EXPECT_FALSE(error.isEmpty());
}
