// The groups table: which groups each mode shows, the order and colours of
// the rows, the stored mode, and the view's shared mode, planets pane and drops.
#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QMenu>
#include <QSpinBox>
#include <optional>
#include <sstream>

#include "client/foundation/FontsAndColors.h"
#include "client/objectviews/windows/GroupsTable.h"
#include "client/objectviews/windows/GroupsView.h"
#include "client/objectviews/windows/tests/GroupsTestSupport.h"
#include "client/script/TableCatalog.h"
#include "client/tables/GroupsModeDialog.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/widgets/WindowContext.h"

using namespace groupstest;
using TABLE_RASTERIZATOR::FillRoutine;

namespace {

// Each text is a race and a ship type joined by a space, the form in which Names() reports a row.
// The tests compare whole vectors, so the order in the expected lists counts as much as their
// members: the player's Zorgons come first, then the Krell.
const QString kCruiser = QStringLiteral("Zorgons Cruiser"), kFreighter = QStringLiteral("Zorgons Freighter"),
              kScout = QStringLiteral("Zorgons Scout"), kDrone = QStringLiteral("Zorgons Drone"),
              kFighter = QStringLiteral("Krell Fighter"), kHauler = QStringLiteral("Krell Hauler");

// A race filter and the groups it shows (race and ship type).
struct S_RACEFILTERCASE {
    // Copied into raceFilter unchanged, so a case can hold a number beyond 0 to 4, as the 7 in
    // RaceFilters does.
    int filter;
    const char* raceName;
    bool showOwn;
    std::vector<QString> shown;

    // Takes the mode by value and replaces just its three race fields, so whatever else the caller
    // set up, as All() does, reaches the fill unchanged.
    CGroupsViewMode Mode(CGroupsViewMode mode) const {
        mode.values.raceFilter = filter;
        mode.values.raceName = QString::fromLatin1(raceName);
        mode.values.showOwnAlways = showOwn;
        return mode;
    }
};

}  // namespace

// The second argument of FillGroups is the selection. The default mode filters by it, so an empty
// selection leaves no rows, while All() lifts that filter and gives the six rows the later tests
// measure against.
TEST_F(GroupsOnTurn, SelectionFilterNeedsASelectedPlanet) {
    EXPECT_TRUE(FillGroups(CGroupsViewMode())->rows.empty()) << "the defaults show nothing without a selection";
    const auto all = FillGroups(All());
    EXPECT_EQ(Names(all), (std::vector<QString>{kCruiser, kFreighter, kScout, kDrone, kFighter, kHauler}));
    // The data has to carry the key of the turn it was filled from: the links in its rows are read
    // together with a key, and ReadGroups finds no groups when given another turn's.
    EXPECT_EQ(all->key, key);

    // Orbiting and incoming groups of the selected planet alike.
    EXPECT_EQ(Names(FillGroups(CGroupsViewMode(), {u"Krellhome"})), (std::vector<QString>{kCruiser, kFighter}));
    EXPECT_EQ(Names(FillGroups(CGroupsViewMode(), {u"Forge", u"Mine"})), (std::vector<QString>{kScout, kDrone}));
}

TEST_F(GroupsOnTurn, ReachAddsGroupsThatGetThereInTime) {
    // The fighters at Krellhome (speed about 3.6) are 20 from Outpost.
    CGroupsViewMode mode;
    // The default reach is 0 turns, which leaves just the groups that belong to the planet itself.
    auto names = Names(FillGroups(mode, {u"Outpost"}));
    EXPECT_EQ(std::count(names.begin(), names.end(), kFighter), 0);
    // 20 at about 3.6 a turn takes some 5.6 turns, well within 10. The count below looks at the
    // fighters alone, so other groups coming within reach do not disturb it, and a count of 1 also
    // rules out a row shown twice.
    mode.values.reachTurns = 10;
    names = Names(FillGroups(mode, {u"Outpost"}));
    EXPECT_EQ(std::count(names.begin(), names.end(), kFighter), 1);
}

TEST_F(GroupsOnTurn, LightGroupsByTotalOrShipMass) {
    CGroupsViewMode mode = All();
    // groupTotals is still on here, so the limit is held against the mass of the whole group.
    // Turning it off below compares the mass of one ship, and the scouts drop out: 2 together
    // passes, 1 each does not.
    mode.values.hideLightGroups = true;
    // Two scouts of mass 1 weigh 2 together; the single drone weighs 1.00.
    EXPECT_EQ(Names(FillGroups(mode)), (std::vector<QString>{kCruiser, kFreighter, kScout, kFighter, kHauler}));
    mode.values.groupTotals = false;
    EXPECT_EQ(Names(FillGroups(mode)), (std::vector<QString>{kCruiser, kFreighter, kFighter, kHauler}));

    // The limit lies at 1.00 as seen with two decimals: 1.004 still reads as 1.00 and is light,
    // 1.006 reads as 1.01 and is not. Zero and negative masses count as light too. What happens
    // between 1.004 and 1.006 is left open by these cases.
    struct Case {
        float mass;
        bool light;
    } cases[] = {{1.0f, true}, {1.004f, true}, {0.0f, true}, {-3.0f, true}, {1.01f, false}, {1.006f, false}};
    for (const Case& c : cases) EXPECT_EQ(CGroupsTable::IsLight(c.mass), c.light) << c.mass;
}

TEST_F(GroupsOnTurn, RaceFilters) {
    // Filter 1 keeps the player's own groups and 4 those of the named race. The KRELL cases show
    // that letter case matters: no race matches, so the table is empty until showOwn brings in the
    // player's four groups by itself. A number outside the known filters, here 7, hides nothing.
    const S_RACEFILTERCASE cases[] = {
        {0, "", false, {kCruiser, kFreighter, kScout, kDrone, kFighter, kHauler}},
        {1, "", false, {kCruiser, kFreighter, kScout, kDrone}},
        // The hauler sits at an uninhabited planet, though its race holds most mass there.
        {2, "", false, {kCruiser, kFreighter, kScout, kDrone, kFighter}},
        {3, "", false, {kCruiser, kFreighter, kScout, kDrone, kFighter, kHauler}},
        {4, "Krell", false, {kFighter, kHauler}},
        {4, "KRELL", false, {}},
        {4, "KRELL", true, {kCruiser, kFreighter, kScout, kDrone}},
        {7, "", false, {kCruiser, kFreighter, kScout, kDrone, kFighter, kHauler}},
    };
    for (const S_RACEFILTERCASE& c : cases)
        EXPECT_EQ(Names(FillGroups(c.Mode(All()))), c.shown) << c.filter << " " << c.raceName;
}

TEST_F(GroupsOnTurn, OwnGroupsArePinnedAndColouredByState) {
    // In a row, flag 1 goes with a colour of the row's own in values[0], and values[1] is the bold
    // mark. With flag 0 the row keeps the table's colour. colorOtherRaces is off at first, so the
    // Krell colour handed in below must have no effect yet.
    CGroupsViewMode mode = All();
    auto data = FillGroups(mode, {}, {{u"Krell", 0x123456}});
    for (const TableRow& r : data->rows)
        EXPECT_EQ(r->m_important, CellOf(r, CGroupsTable::kRaceColumn) == QStringLiteral("Zorgons") ? 1 : 0);
    const TableRow scout = RowOf(data, QStringLiteral("Scout"));
    // The row is dereferenced next, so a missing scout has to end the test here.
    ASSERT_TRUE(scout);
    EXPECT_EQ(scout->flag, 1);
    EXPECT_EQ(scout->values[0], RGB(1, 2, 3)) << "the colour of the settings handed";
    const TableRow cruiser = RowOf(data, QStringLiteral("Cruiser"));
    EXPECT_EQ(cruiser->values[0], display.colors.Screen(COLOR_TABLE_IN_SPACE));
    const TableRow freighter = RowOf(data, QStringLiteral("Freighter"));
    // In orbit is the plain state: the freighter gets no colour of its own, unlike the cruiser in
    // space and the launched scout.
    EXPECT_EQ(freighter->flag, 0);
    EXPECT_EQ(freighter->values[1], 0u) << "bold only when asked";
    EXPECT_EQ(RowOf(data, QStringLiteral("Fighter"))->flag, 0) << "other races keep the table's colour";

    // The two switches act on different fields: colorOtherRaces gives rivals the colour of the
    // map, markInOrbit sets the bold mark of groups in orbit. The scout is checked again because
    // the player's groups must keep the colours of their states.
    mode.values.colorOtherRaces = true;
    mode.values.markInOrbit = true;
    data = FillGroups(mode, {}, {{u"Krell", 0x123456}});
    EXPECT_EQ(RowOf(data, QStringLiteral("Fighter"))->flag, 1);
    EXPECT_EQ(RowOf(data, QStringLiteral("Fighter"))->values[0], 0x123456u);
    EXPECT_EQ(RowOf(data, QStringLiteral("Freighter"))->values[1], 1u);
    EXPECT_EQ(RowOf(data, QStringLiteral("Scout"))->values[0], display.colors.Screen(COLOR_TABLE_LAUNCHED));
    // A race missing from the colour map gets colour 0.
    data = FillGroups(mode);
    // The flag stays 1, so the 0 stands as the row's colour and the row does not fall back to the
    // colour of the table.
    EXPECT_EQ(RowOf(data, QStringLiteral("Hauler"))->flag, 1);
    EXPECT_EQ(RowOf(data, QStringLiteral("Hauler"))->values[0], 0u);
}

TEST_F(GroupsOnTurn, FiguresOfTheRows) {
    const auto data = FillGroups(All());
    const TableRow scout = RowOf(data, QStringLiteral("Scout"));
    // 10.2 / 5 is 2.04 turns, which counts as 3 whole ones, and 12 + 3 gives 15. Column 40032
    // holds the turn of arrival and stays empty for a group that is not under way.
    EXPECT_EQ(CellOf(scout, 40032), QStringLiteral("15")) << "10.2 away at 5 a turn from turn 12";
    EXPECT_EQ(CellOf(scout, CGroupsTable::kStateColumn), QStringLiteral("Launched"));
    EXPECT_EQ(CellOf(RowOf(data, QStringLiteral("Freighter")), 40032), QString()) << "in orbit: no arrival";
    EXPECT_EQ(CellOf(RowOf(data, QStringLiteral("Cruiser")), CGroupsTable::kShipsColumn), QStringLiteral("5"));
    // The search text is a # with the number of the group's planet. The fighters at Krellhome give
    // #7, and so does the cruiser bound for Krellhome in ReadsTheDraggedGroupsAndShowsTheTable.
    EXPECT_EQ(
        CGroupsTable::MapSearchText(catalog.Header(CGroupsTable::kTableId), RowOf(data, QStringLiteral("Fighter"))),
        QStringLiteral("#7"));
    // Adding a default column or taking one away changes this count.
    EXPECT_EQ(CGroupsTable::DefaultColumns().m_columns.size(), 31u);
}

TEST_F(GroupsOnTurn, PlanetsPaneShowsTheGroupsAtTheMarkedPlanets) {
    CGroupsViewMode mode;
    // In this mode the marks in mode.planets decide what is shown. No selection is passed anywhere
    // in this test, yet rows appear once a planet is marked.
    mode.planetsPaneMode = true;
    EXPECT_TRUE(FillGroups(mode)->rows.empty()) << "nothing marked yet";
    // Marks carry the key of the turn they were made in and count only while it equals the key of
    // the turn being filled. Marking Krellhome then gives the same two rows as selecting it does.
    mode.planets.key = key;
    mode.planets.rows = {{PlanetLink(u"Krellhome"), u"Krellhome"}};
    EXPECT_EQ(Names(FillGroups(mode)), (std::vector<QString>{kCruiser, kFighter}));
    // The marked row stays as it was and just the key changes, so the empty result comes from the
    // key alone.
    mode.planets.key = S_GAMEKEY{11, 0, u"Zorgons"};
    EXPECT_TRUE(FillGroups(mode)->rows.empty()) << "marks of another turn";
}

// A turn whose races' names share their beginnings: the player Zorgons with
// a freighter at Zorgonia and scouts launched to Forge, Zorg raiders at the
// uninhabited Rock, Krell fighters at Krellhome and Krellix strikers at
// Ridge; a hyperchannel joins Krellhome and Outpost, five times as fast.
class GroupsOfLikeNamedRaces : public GroupsOnTurn {
protected:
    // The report's name is all that differs from GroupsOnTurn, so the helpers of that fixture work
    // on this turn as they are.
    GroupsOfLikeNamedRaces() : GroupsOnTurn("GroupsRaces_t12.rep") {}
};

namespace {
const QString kOwnFreighter = QStringLiteral("Zorgons Freighter"), kOwnScout = QStringLiteral("Zorgons Scout"),
              kRaider = QStringLiteral("Zorg Raider"), kKrellFighter = QStringLiteral("Krell Fighter"),
              kStriker = QStringLiteral("Krellix Striker");
}  // namespace

TEST_F(GroupsOfLikeNamedRaces, RaceFiltersMatchWholeNames) {
    // Matching by beginnings would show up here: Krell would also bring in the Krellix strikers,
    // and Zorg the player's two groups. Filter 2 drops the raiders because Rock is uninhabited,
    // and 3 lets them back in.
    const S_RACEFILTERCASE cases[] = {
        {0, "", false, {kOwnFreighter, kOwnScout, kRaider, kKrellFighter, kStriker}},
        {1, "", false, {kOwnFreighter, kOwnScout}},
        {2, "", false, {kOwnFreighter, kOwnScout, kKrellFighter, kStriker}},
        {3, "", false, {kOwnFreighter, kOwnScout, kRaider, kKrellFighter, kStriker}},
        {4, "Krell", false, {kKrellFighter}},
        {4, "Krellix", true, {kOwnFreighter, kOwnScout, kStriker}},
        {4, "Zorg", false, {kRaider}},
        {4, "Zorgons", false, {kOwnFreighter, kOwnScout}},
    };
    for (const S_RACEFILTERCASE& c : cases) {
        const auto data = FillGroups(c.Mode(All()));
        EXPECT_EQ(Names(data), c.shown) << c.filter << " " << c.raceName;
        // The raiders are the telling row: Zorg is the beginning of Zorgons, but their groups must
        // not be pinned as the player's.
        for (const TableRow& r : data->rows)
            EXPECT_EQ(r->m_important, CellOf(r, CGroupsTable::kRaceColumn) == QStringLiteral("Zorgons") ? 1 : 0)
                << c.filter << " " << c.raceName << " " << CellOf(r, CGroupsTable::kTypeColumn).toStdString();
    }
}

TEST_F(GroupsOfLikeNamedRaces, EachRivalRaceTakesItsOwnColour) {
    CGroupsViewMode mode = All();
    mode.values.colorOtherRaces = true;
    // The three colours are those expected for the Zorg, Krell and Krellix rows. In the second
    // case the map holds Krell and Zorgons, so Krellix may not borrow from Krell, nor Zorg from
    // Zorgons: both get 0.
    struct Case {
        std::map<std::u16string, uint32_t> colours;
        uint32_t raider, fighter, striker;
    } cases[] = {
        {{{u"Zorg", 0x333333}, {u"Krell", 0x111111}, {u"Krellix", 0x222222}}, 0x333333, 0x111111, 0x222222},
        // A race the map lacks takes 0, whatever the races named like it take.
        {{{u"Krell", 0x111111}, {u"Zorgons", 0x444444}}, 0, 0x111111, 0},
        {{{u"Krellix", 0x222222}}, 0, 0, 0x222222},
    };
    for (const Case& c : cases) {
        const auto data = FillGroups(mode, {}, c.colours);
        ASSERT_EQ(data->rows.size(), 5u);
        const std::pair<QString, uint32_t> rivals[] = {{QStringLiteral("Raider"), c.raider},
                                                       {QStringLiteral("Fighter"), c.fighter},
                                                       {QStringLiteral("Striker"), c.striker}};
        for (const auto& [type, colour] : rivals) {
            const TableRow r = RowOf(data, type);
            ASSERT_TRUE(r) << type.toStdString();
            EXPECT_EQ(r->flag, 1) << type.toStdString();
            EXPECT_EQ(r->values[0], colour) << type.toStdString();
        }
        // The player's own groups keep the colours of their states.
        EXPECT_EQ(RowOf(data, QStringLiteral("Freighter"))->flag, 0);
        // The second case has an entry for Zorgons itself, and even that must not replace the
        // colour of a launched group.
        EXPECT_EQ(RowOf(data, QStringLiteral("Scout"))->values[0], display.colors.Screen(COLOR_TABLE_LAUNCHED));
    }
}

TEST_F(GroupsOfLikeNamedRaces, ReachOfTheSelectionCountsHyperchannels) {
    // The fighters and the strikers fly 20 a turn, 80 and 75 from Outpost;
    // only the fighters' way runs through the hyperchannel.
    CGroupsViewMode mode;
    EXPECT_TRUE(FillGroups(mode, {u"Outpost"})->rows.empty()) << "no group is bound for Outpost";
    // In open space the ways take 80 / 20 = 4 and 75 / 20 = 3.75 turns, both more than 2. The
    // channel from Krellhome is five times as fast, so the fighters need 80 / 100 = 0.8 turns and
    // are the only ones in time.
    mode.values.reachTurns = 2;
    EXPECT_EQ(Names(FillGroups(mode, {u"Outpost"})), (std::vector<QString>{kKrellFighter}));
    // Now the 3.75 turns of the strikers fit as well, without any channel.
    mode.values.reachTurns = 4;
    const auto names = Names(FillGroups(mode, {u"Outpost"}));
    EXPECT_EQ(std::count(names.begin(), names.end(), kStriker), 1);
}

// Everything a refill leaves in its rows, one text per row.
std::vector<std::string> Contents(const TableDataPtr& data) {
    // Cells are written out as they stand, with no call to UpdateText, so a text or valid mark
    // left from an earlier fill shows up as a difference and is not smoothed over.
    std::vector<std::string> out;
    for (const TableRow& r : data->rows) {
        std::ostringstream s;
        s << r->page << ':' << r->slot << ' ' << r->x << ',' << r->y << " v";
        for (uint32_t v : r->values) s << ' ' << v;
        // The int casts make small fields print as numbers; a field the size of a char would go
        // out as a character.
        s << " f" << int(r->flag) << " s" << r->m_selected << " i" << r->m_important << " a"
          << QString::fromStdU16String(r->m_appendix).toStdString() << " |";
        for (const S_TABLECELL& c : r->m_cells)
            s << ' ' << int(c.m_kind) << '/' << QString::fromStdU16String(c.m_text).toStdString() << '/'
              << int(c.m_textValid) << '/' << c.m_int << '/' << c.m_float << '/' << c.m_time << '/' << c.m_textColor
              << '/' << c.m_background << '/' << int(c.m_defaultTextColor) << int(c.m_defaultBackground);
        out.push_back(s.str());
    }
    return out;
}

// The rows of a refill are filled again by the next ones: whatever the
// views, colour rules and custom columns left in them, a refill's rows are
// those a refill of new rows makes, mode by mode.
TEST_F(GroupsOfLikeNamedRaces, RowsFilledAgainMatchNewRows) {
    // Rows kept from earlier refills are set aside: the first refill of each
    // mode below makes new rows.
    TableRows aside;
    {
        TABLE_RASTERIZATOR::CRowSource source;
        // The count is read once, before the loop, because Next() draws on the kept rows it
        // counts. The rows are held in a list outside this block, so they stay out of use until
        // the test ends.
        for (size_t n = TABLE_RASTERIZATOR::KeptRowCount(); n > 0; --n) aside.push_back(source.Next());
    }
    std::vector<CGroupsViewMode> modes;
    // The modes vary more than the filter: the even ones colour the other races, and filter 1
    // works with the mass of single ships. The race name matters to filter 4 alone.
    for (int filter : {0, 1, 2, 3, 4}) {
        CGroupsViewMode mode = All();
        mode.values.raceFilter = filter;
        mode.values.raceName = QStringLiteral("Krell");
        mode.values.colorOtherRaces = filter % 2 == 0;
        mode.values.groupTotals = filter != 1;
        modes.push_back(mode);
    }
    // The default mode filters by the selection, so with a reach of 2 and Outpost selected this
    // last case takes the way through the reach test that the modes built on All() do not need.
    modes.push_back(CGroupsViewMode());
    modes.back().values.reachTurns = 2;
    // Zorg is missing from the map, so a raider's row has to be given colour 0 afresh, even when
    // the row filled again held another colour before.
    const std::map<std::u16string, uint32_t> colours = {{u"Krell", 0x111111}, {u"Krellix", 0x222222}};
    for (const CGroupsViewMode& mode : modes) {
        // Just the text is kept. The table goes at the end of this statement, which frees its rows
        // for the fills that follow.
        const std::vector<std::string> expected = Contents(FillGroups(mode, {u"Outpost"}, colours));
        {
            // All() fills a row for each of the five groups, and the table goes at the end of this
            // block. That has to happen before the refill below: while the spoilt rows are still
            // held, the refill cannot pick them up and the comparison would prove nothing.
            TableDataPtr earlier = FillGroups(All(), {}, colours);
            for (const TableRow& r : earlier->rows) {
                // The fields spoilt here are ones that Contents() writes out, so any that a refill
                // forgets to set again makes the texts differ.
                r->m_selected = 1;
                r->m_appendix = u"left over";
                r->values[3] = 7;
                for (S_TABLECELL& c : r->m_cells) {
                    c.UpdateText();
                    c.m_text = c.m_text.str() + u" and a long text left over";
                    c.m_time = 5;
                    c.m_textColor = c.m_background = 0x405060;
                    c.m_defaultTextColor = c.m_defaultBackground = 0;
                }
                // A refill that merely overwrote the cells it needs would leave these three at the
                // end, and Contents() walks all the cells of a row.
                r->m_cells.resize(r->m_cells.size() + 3);
            }
        }
        EXPECT_EQ(Contents(FillGroups(mode, {u"Outpost"}, colours)), expected)
            << mode.values.raceFilter << " reach " << mode.values.reachTurns;
    }
}

TEST(GroupsTableMode, StoredFormKeepsDefaultsForMissingNumbers) {
    // The numbers are, in order: showOwnAlways and colorOtherRaces, groupTotals and
    // filterBySelection, raceFilter, hideLightGroups, reachTurns, markInOrbit. The last three may
    // be missing and then keep their defaults. Fewer than five numbers, or a first one that is no
    // number, discard the whole text: otherwise "1,1,1,1" would turn on showOwnAlways.
    struct Case {
        const char* text;
        S_GROUPSMODEVALUES expected;
    } cases[] = {
        {"1,1,0,0,4",
         [] {
             S_GROUPSMODEVALUES v;
             v.showOwnAlways = v.colorOtherRaces = true;
             v.groupTotals = v.filterBySelection = false;
             v.raceFilter = 4;
             return v;
         }()},
        {"0,0,1,1,0,1,3,1",
         [] {
             S_GROUPSMODEVALUES v;
             v.hideLightGroups = v.markInOrbit = true;
             v.reachTurns = 3;
             return v;
         }()},
        {"1,1,1,1", S_GROUPSMODEVALUES()},
        {"", S_GROUPSMODEVALUES()},
        {"x,1,1,1,1", S_GROUPSMODEVALUES()},
    };
    for (const Case& c : cases) {
        S_WINDOWCONTEXT context;
        context.texts[QStringLiteral("GroupsTableMode")] = QString::fromLatin1(c.text);
        // The settings are empty here, so the race name keeps its default even where the filter is
        // 4.
        EXPECT_EQ(CGroupsTable::RestoreMode(context, {}), c.expected) << c.text;
    }
    // What is saved comes back, the race from the document's settings.
    S_GROUPSMODEVALUES v;
    // The text holds numbers alone; the race's name goes to the settings under a key of its own.
    // That is why both SaveMode and RestoreMode take the context and the settings, and a restore
    // from the context alone loses the name.
    v.raceFilter = 4;
    v.raceName = QStringLiteral("Krell");
    v.reachTurns = 12;
    v.markInOrbit = true;
    S_WINDOWCONTEXT context;
    std::map<std::u16string, std::u16string> settings;
    CGroupsTable::SaveMode(v, context, settings);
    // Read by position: filter 4 is the fifth number, the reach of 12 the seventh and markInOrbit
    // the last. The two ones in the middle are the defaults of groupTotals and filterBySelection.
    EXPECT_EQ(context.texts[QStringLiteral("GroupsTableMode")], QStringLiteral("0,0,1,1,4,0,12,1"));
    EXPECT_EQ(settings[u"GroupsTableRace"], u"Krell");
    EXPECT_EQ(CGroupsTable::RestoreMode(context, settings), v);
}

TEST(GroupsTableMode, RaceTestComparesNamesExactly) {
    S_GROUPSMODEVALUES mode;
    CGroupsTable::S_RACETEST t;
    t.race = u"Krell";
    // Differs from the race of the group, so nothing below is kept for being the player's own.
    t.currentRace = u"Zorgons";
    t.destinationOwner = u"krell";
    // Filter 2 looks at the owners of the two planets. The destination's owner differs in its
    // first letter's case and does not count; one matching owner, here at the origin, is enough.
    mode.raceFilter = 2;
    EXPECT_FALSE(CGroupsTable::KeepByRace(mode, t));
    t.originOwner = u"Krell";
    EXPECT_TRUE(CGroupsTable::KeepByRace(mode, t));
    // Filter 3 asks who dominates a planet, not who owns it: the origin's owner is still Krell
    // from the step before, and the group is refused until the destination's dominant race
    // matches.
    mode.raceFilter = 3;
    EXPECT_FALSE(CGroupsTable::KeepByRace(mode, t));
    t.destinationDominant = u"Krell";
    EXPECT_TRUE(CGroupsTable::KeepByRace(mode, t));
}

// ---- the window -------------------------------------------------------------------------------------

namespace {
// Adds nothing to GroupsOnTurn; it gives the tests of the window a suite name of their own.
class GroupsViewTest : public GroupsOnTurn {};

// The using declaration makes the member reachable from outside the class. The pointer taken
// through this type is still a pointer to a member of CGroupsView, so it can be called on a plain
// view and no ExposedGroupsView is ever made.
struct ExposedGroupsView : CGroupsView {
    using CGroupsView::RestoreModeState;
};
}  // namespace

TEST_F(GroupsViewTest, ModeChangesReachEveryViewOfTheTable) {
    QWidget frame;
    // The frame is the parent of all three views and deletes them. It is also what they have in
    // common: a mode set on one is passed on to views with the same table id.
    auto* first = new CGroupsView(catalog, doc.get(), CGroupsTable::kTableId, &frame);
    auto* second = new CGroupsView(catalog, doc.get(), CGroupsTable::kTableId, &frame);
    auto* other = new CGroupsView(catalog, doc.get(), 40000, &frame);
    S_GROUPSMODEVALUES v = first->Mode();
    v.filterBySelection = false;
    first->SetMode(v);
    EXPECT_FALSE(second->Mode().filterBySelection);
    EXPECT_TRUE(other->Mode().filterBySelection) << "another table id keeps its mode";
    // The second view's mode panel: its race filter, race and reach reach the first view too.
    ASSERT_TRUE(first->RaceNames().contains(QStringLiteral("Krell")));
    CGroupsModeDialog panel(second, second);
    // The button's id in the group is the number of the race filter, so 4 selects the filter by
    // name. click() sends the signals a user's click would.
    panel.RaceFilter()->button(4)->click();
    // QComboBox emits activated for a user's choice but not when code sets the index, so the test
    // emits it itself. The assertion above makes sure that findText has something to find.
    emit panel.RaceName()->activated(panel.RaceName()->findText(QStringLiteral("Krell")));
    panel.ReachTurns()->setValue(3);
    EXPECT_EQ(first->Mode().raceFilter, 4);
    EXPECT_EQ(first->Mode().raceName, QStringLiteral("Krell"));
    EXPECT_EQ(first->Mode().reachTurns, 3);
    panel.ReachTurns()->setValue(-2);
    EXPECT_EQ(first->Mode().reachTurns, 0) << "no reach below 0";
}

TEST_F(GroupsViewTest, PlanetsPaneFollowsTheMarkedPlanets) {
    QWidget frame;
    auto* pane = new CGroupsView(catalog, doc.get(), CGroupsTable::kPlanetsFrameTableId, &frame);
    auto* plain = new CGroupsView(catalog, doc.get(), CGroupsTable::kTableId, &frame);
    // The command id of the frame turns the view into the planets pane. It also switches the
    // selection filter off, so that the marks decide alone.
    pane->SetFrameCommandId(CGroupsTable::kPlanetsFrameId);
    EXPECT_TRUE(pane->FullMode().planetsPaneMode);
    EXPECT_FALSE(pane->Mode().filterBySelection);
    S_MARKEDROWS rows;
    rows.key = key;
    rows.rows = {{PlanetLink(u"Rock"), u"Rock"}};
    // Both views get this call, as both are listeners below the frame. The plain one has to ignore
    // it by its own mode.
    ForEachDescendantAs<IFrameMarksListener>(&frame, [&rows](auto& window) { window.OnPlanetsMarked(rows); });
    EXPECT_EQ(pane->FullMode().planets.rows.size(), 1u);
    EXPECT_TRUE(plain->FullMode().planets.rows.empty()) << "only the planets pane follows the marks";

    // A restored context keeps the pane's planets and its pane flag.
    S_WINDOWCONTEXT context;
    // The fourth number asks for filterBySelection. The restored pane must leave it off all the
    // same, or its rows would depend on the selection again.
    context.texts[QStringLiteral("GroupsTableMode")] = QStringLiteral("0,0,1,1,0");
    (pane->*(&ExposedGroupsView::RestoreModeState))(context);
    EXPECT_TRUE(pane->FullMode().planetsPaneMode);
    EXPECT_FALSE(pane->Mode().filterBySelection);
    EXPECT_EQ(pane->FullMode().planets.rows.size(), 1u);
}

TEST(GroupsViewDrops, AnswerByTarget) {
    using V = CGroupsView;
    // For the map, both flags matter: same is needed for any drop, and inside then decides between
    // at once and on release. The other targets are tried with both false and still accept, the
    // simulator's relations with an answer of their own. No target gives a plain -1.
    struct Case {
        V::ETarget kind;
        bool same, inside;
        int answer;
    } cases[] = {
        {V::TARGET_MAP, true, true, CTableView::DROP_AT_ONCE},
        {V::TARGET_MAP, true, false, CTableView::DROP_ON_RELEASE},
        {V::TARGET_MAP, false, true, CTableView::DROP_REFUSED},
        {V::TARGET_SHIP_CALCULATOR, false, false, CTableView::DROP_ON_RELEASE},
        {V::TARGET_SIMULATOR_GROUPS, false, false, CTableView::DROP_ON_RELEASE},
        {V::TARGET_SIMULATOR_RELATIONS, false, false, CTableView::DROP_ON_RELEASE_ALT},
        {V::TARGET_INCOMINGS, false, false, CTableView::DROP_ON_RELEASE},
        {V::TARGET_CALCULATOR, false, false, CTableView::DROP_ON_RELEASE},
        {V::TARGET_NONE, false, false, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(V::DropAnswer(c.kind, c.same, c.inside), c.answer) << int(c.kind);
}

TEST_F(GroupsViewTest, ReadsTheDraggedGroupsAndShowsTheTable) {
    const auto data = FillGroups(All());
    std::vector<S_STORAGELINK> links;
    // The cast copies just the link part of the row, which is all that ReadGroups needs to find
    // the group in the turn.
    for (const TableRow& r : data->rows) links.push_back(static_cast<const S_STORAGELINK&>(*r));
    links.push_back(S_STORAGELINK());  // a link that cannot be read is left out
    const auto groups = CGroupsTable::ReadGroups(registry.Get(), key, links);
    // Seven links go in and six groups come out, in the order of the links. With the key of
    // another turn the same links yield nothing.
    ASSERT_EQ(groups.size(), 6u);
    EXPECT_EQ(groups.front().shipTypeName, u"Cruiser");
    EXPECT_TRUE(CGroupsTable::ReadGroups(registry.Get(), S_GAMEKEY{3, 0, u"Zorgons"}, links).empty());

    CGroupsView view(catalog, doc.get());
    int refills = 0;
    // The view asks for its rows through this request, and here they are filled on the spot, so
    // they are in place when SetMode returns. It has to be set before the mode is changed.
    view.SetRefillRequest([&](CTableView& v) {
        ++refills;
        RefillInLine(v, *doc, abort);
    });
    S_GROUPSMODEVALUES v = view.Mode();
    v.filterBySelection = false;
    v.markInOrbit = true;
    view.SetMode(v);
    // Two values of the mode changed in a single SetMode, and that makes one refill, not two.
    EXPECT_EQ(refills, 1);
    ASSERT_EQ(view.State().Rows().size(), 6u);
    // Sorted by the number of ships, either way, the player's groups come first.
    for (bool invert : {false, true}) {
        // A copy of the row pointers is sorted, so the view keeps its own order.
        std::vector<TableRow> rows(view.State().Rows().begin(), view.State().Rows().end());
        const int index = catalog.Header(CGroupsTable::kTableId).GetCellIndex(CGroupsTable::kShipsColumn);
        std::stable_sort(rows.begin(), rows.end(),
                         [&](const TableRow& a, const TableRow& b) { return a->Compare(index, *b, invert) < 0; });
        // Compare is told about the inversion instead of having its result negated, because the
        // pinned rows must stay on top either way. The first four are the player's cruiser,
        // freighter, scout and drone.
        for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i]->m_important, i < 4 ? 1 : 0) << i;
    }
    QStringList searches;
    view.SetMapSearch([&](const QString& text) { searches << text; });
    // Opens OnActivateRows to the test in the same way as ExposedGroupsView above. Of the two
    // calls the one with no rows must not start a search, so a single text is expected.
    struct Helper : CGroupsView {
        using CGroupsView::OnActivateRows;
    };
    (view.*(&Helper::OnActivateRows))(TableRows{view.State().Rows().front()}, key);
    (view.*(&Helper::OnActivateRows))(TableRows{}, key);
    EXPECT_EQ(searches, QStringList{QStringLiteral("#7")}) << "the cruiser is bound for Krellhome";
    view.resize(900, 260);
    view.show();
    // Lets the pending show and layout events run before the picture is taken. The picture is
    // written to the build directory and compared with nothing.
    QCoreApplication::processEvents();
    view.grab().save(QStringLiteral(ZELK_BINARY_DIR "/groups-view.png"));
}

// ---- the commands -------------------------------------------------------------------------------------

namespace {
class GroupCommandsOnTurn : public GroupsOnTurn {
protected:
    // The base comes first because the view needs its document. The refill request has to be in
    // place before SetMode, since the change of mode is what fills the rows that Mark() works on.
    void SetUp() override {
        GroupsOnTurn::SetUp();
        view = std::make_unique<CGroupsView>(catalog, doc.get());
        view->SetRefillRequest([this](CTableView& v) { RefillInLine(v, *doc, abort); });
        S_GROUPSMODEVALUES v = view->Mode();
        v.filterBySelection = false;
        view->SetMode(v);
        // No dialog ever opens: each one is counted and refused, so the commands that need one end
        // without an order.
        view->SetDialogRunner([this](QDialog&) {
            ++dialogs;
            return false;
        });
        view->SetQuestion([this](const QString& text, QMessageBox::StandardButtons, QMessageBox::StandardButton) {
            questions << text;
            return answer;
        });
        // The hooks stand in for the windows around the view and just record what they are told,
        // so the tests can check the calls.
        CGroupsView::S_GROUPHOOKS hooks;
        hooks.sendOnMap = [this](int kind, const std::vector<DROP::S_DROPGROUP>& groups) {
            sent.emplace_back(kind, groups.size());
            return true;
        };
        hooks.mailTo = [this](const QString& to) { mail << to; };
        hooks.simulatorChanged = [this](int side, bool cleared) { simulator.emplace_back(side, cleared); };
        hooks.confirmations = [] { return 0u; };
        view->SetGroupHooks(hooks);
    }
    // Replaces the marks: all are cleared first, then the rows of the named ship types are marked.
    // An empty list leaves nothing marked.
    void Mark(std::initializer_list<const char*> types) {
        for (const TableRow& r : view->State().Rows()) r->m_selected = 0;
        for (const char* type : types) {
            const auto& rows = view->State().Rows();
            for (size_t i = 0; i < rows.size(); ++i)
                if (CellOf(rows[i], CGroupsTable::kTypeColumn) == QLatin1String(type))
                    view->State().SetMark(int(i), true);
        }
    }
    // Gives the number of groups for each side that exists, by its id. The lock is held until the
    // function returns, as the sides belong to the shared data of the document.
    std::map<uint8_t, size_t> Sides() {
        std::map<uint8_t, size_t> out;
        CObjectLock lock(doc->Data().GetSimulatorSides());
        for (const auto& [id, side] : doc->Data().GetSimulatorSides()->Value()) out[id] = side.groups.size();
        return out;
    }

    std::unique_ptr<CGroupsView> view;
    int dialogs = 0;
    QStringList questions, mail;
    QMessageBox::StandardButton answer = QMessageBox::Yes;
    // The kind of sending and the number of groups handed to the map.
    std::vector<std::pair<int, size_t>> sent;
    // The side reported as changed, and whether it was a clearing; -1 comes when the change is not
    // tied to one side.
    std::vector<std::pair<int, bool>> simulator;
};
}  // namespace

TEST_F(GroupCommandsOnTurn, UnloadAndKillLinesGoToTheTurn) {
    Mark({"Freighter", "Scout"});
    // The turn's import carries the unloads out, so the token goes first.
    EXPECT_EQ(view->RunCommand(CGroupCommands::CMD_UNLOAD_TOKEN), u"U 2 1 0.01\r\n");
    // Two groups are marked, 2 and 3, but just 2 has something to unload. The first five
    // characters are exactly its line with the line end; the rest of the text is not checked.
    EXPECT_EQ(view->RunCommand(CGroupCommands::CMD_UNLOAD).substr(0, 5), u"U 2\r\n");
    // A refused question must leave no order, yet it was asked. That is why two questions are
    // counted after the second kill.
    answer = QMessageBox::No;
    EXPECT_EQ(view->RunCommand(CGroupCommands::CMD_KILL), u"");
    answer = QMessageBox::Yes;
    EXPECT_EQ(view->RunCommand(CGroupCommands::CMD_KILL), u"K 2\nK 3\n");
    EXPECT_EQ(questions.size(), 2);
    EXPECT_EQ(dialogs, 0);
    // The lines must have reached the orders of the turn, beyond being returned by the command.
    std::vector<std::u16string> lines = OrderLines(false);
    EXPECT_NE(std::find(lines.begin(), lines.end(), u"U 2"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), u"K 3"), lines.end());

    // One group opens the dialogs; a refused dialog adds nothing.
    Mark({"Freighter"});
    EXPECT_EQ(view->RunCommand(CGroupCommands::CMD_UNLOAD), u"");
    EXPECT_EQ(view->RunCommand(CGroupCommands::CMD_KILL), u"");
    EXPECT_EQ(view->RunCommand(CGroupCommands::CMD_LOAD), u"");
    EXPECT_EQ(dialogs, 3);
    Mark({"Freighter", "Scout"});
    // With two groups marked the command ends before any dialog, so the count stays at 3.
    EXPECT_EQ(view->RunCommand(CGroupCommands::CMD_BREAK), u"") << "break takes one group";
    EXPECT_EQ(dialogs, 3);
}

TEST_F(GroupCommandsOnTurn, UpgradeAndDistributeOpenTheirDialogs) {
    Mark({"Freighter", "Scout"});
    EXPECT_EQ(view->RunCommand(CGroupCommands::CMD_UPGRADE), u"");
    EXPECT_EQ(dialogs, 0) << "one dialog upgrades groups of one ship type only";
    Mark({"Freighter"});
    EXPECT_EQ(view->RunCommand(CGroupCommands::CMD_UPGRADE), u"");
    EXPECT_EQ(dialogs, 1);
    // One distribution per group; a cancelled one ends the command with nothing written.
    Mark({"Freighter", "Scout"});
    // Two groups are marked, yet the count goes from 1 to 2 and not to 3: refusing the first
    // dialog spares the user the second.
    EXPECT_EQ(view->RunCommand(CGroupCommands::CMD_DISTRIBUTE), u"");
    EXPECT_EQ(dialogs, 2);
}

TEST_F(GroupCommandsOnTurn, MapMailAndMode) {
    Mark({"Fighter"});
    view->RunCommand(CGroupCommands::CMD_SEND);
    EXPECT_TRUE(sent.empty()) << "another race's groups are not sent";
    // One of three is sent: the fighters belong to the Krell and the cruiser is under way to
    // Krellhome. The entry also shows that sending directly reaches the map as kind 2.
    Mark({"Fighter", "Freighter", "Cruiser"});
    view->RunCommand(CGroupCommands::CMD_SEND_DIRECTLY);
    EXPECT_EQ(sent, (std::vector<std::pair<int, size_t>>{{2, 1}})) << "only the freighter stands at a planet";
    view->RunCommand(CGroupCommands::CMD_MAIL);
    // Three groups of two races are marked, and each race is named once. Krell stands first
    // although the player's rows lead the table.
    EXPECT_EQ(mail, QStringList{QStringLiteral("Krell;Zorgons")});

    const bool totals = view->Mode().groupTotals;
    view->RunCommand(CGroupCommands::CMD_TOTALS);
    EXPECT_NE(view->Mode().groupTotals, totals);
    view->RunCommand(CGroupCommands::CMD_TOTALS);
    EXPECT_EQ(view->Mode().groupTotals, totals);
    // SetUp switched this filter off, so the command, which toggles it, turns it on.
    view->RunCommand(CGroupCommands::CMD_BY_SELECTION);
    EXPECT_TRUE(view->Mode().filterBySelection);
}

TEST_F(GroupCommandsOnTurn, SimulatorSides) {
    Mark({"Cruiser", "Fighter", "Scout"});
    QMenu menu;
    view->BuildMenu(menu);
    QStringList sideItems;
    for (QAction* a : menu.actions())
        if (a->menu())
            for (QAction* s : a->menu()->actions()) sideItems << s->text();
    // With no side in the simulator yet, the menu offers just the first one to fill.
    EXPECT_EQ(sideItems, QStringList{QStringLiteral("Side A")});

    view->RunCommand(CGroupCommands::CMD_SIMULATOR_BY_RACE);
    // The cruiser and the scout are Zorgons and share side 0, the fighter goes to side 1 as Krell.
    EXPECT_EQ(Sides(), (std::map<uint8_t, size_t>{{0, 2}, {1, 1}}));
    Mark({"Hauler"});
    // The side's id is added to the first side's command, so this addresses side 2. The sides
    // filled before keep their groups.
    view->RunCommand(CGroupCommands::CMD_FIRST_SIDE + 2);
    EXPECT_EQ(Sides(), (std::map<uint8_t, size_t>{{0, 2}, {1, 1}, {2, 1}}));
    Mark({});
    // Clearing works on the whole simulator and needs no marked rows.
    view->RunCommand(CGroupCommands::CMD_CLEAR_SIMULATOR);
    EXPECT_TRUE(Sides().empty());
    EXPECT_EQ(simulator, (std::vector<std::pair<int, bool>>{{-1, false}, {2, false}, {-1, true}}));

    QMenu after;
    view->BuildMenu(after);
    for (QAction* a : after.actions())
        if (a->menu()) {
            // Clearing brought the list back to its single entry. The size is asserted first
            // because front() needs an entry.
            ASSERT_EQ(a->menu()->actions().size(), 1);
            EXPECT_FALSE(a->menu()->actions().front()->isEnabled()) << "nothing marked";
        }
}

// The column set a groups table finds in the catalog: kept when it was read
// back whole, the defaults in its place when there is none or when entries of
// it could not be read (they would show as blank captions over no rows).
TEST(GroupsTableColumns, AColumnSetReadBackWholeIsKeptAnUnreadOneGivesWay) {
    const CTableHeader defaults = CGroupsTable::DefaultColumns();
    CTableHeader own = defaults;
    // The first and the last column are altered, so a set that was kept can be told from the
    // defaults by its hidden mark and by its width.
    own.m_columns.front().m_hidden = 1;
    own.m_columns.back().m_width = 333;
    CTableHeader unread = own;
    // One entry in its default state stands for one that could not be read. It is enough to give
    // up the whole set, including the user's width and hidden mark, which are still in it.
    unread.m_columns[3] = S_TABLECELLHEADER();
    struct S_CASE {
        const char* name;
        std::optional<CTableHeader> stored;  // none: the catalog holds no set for the table
        const CTableHeader& expected;
    } const cases[] = {
        {"no set", std::nullopt, defaults},
        {"an empty set", CTableHeader(), defaults},
        {"the user's set", own, own},
        {"a set with an unread entry", unread, defaults},
    };
    for (const S_CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // A new catalog for each case, so no set installed by an earlier case is found.
        CTableCatalog catalog;
        if (c.stored) catalog.SetHeader(CGroupsTable::kTableId, *c.stored);
        CGroupsTable::InstallDefaultColumns(catalog, CGroupsTable::kTableId);
        const CTableHeader found = catalog.FindHeader(CGroupsTable::kTableId);
        // The loop indexes both lists with one counter, so differing sizes must stop the test
        // first.
        ASSERT_EQ(found.m_columns.size(), c.expected.m_columns.size());
        for (size_t i = 0; i < found.m_columns.size(); ++i) {
            EXPECT_EQ(found.m_columns[i].m_name, c.expected.m_columns[i].m_name) << i;
            EXPECT_FALSE(found.m_columns[i].m_name.isEmpty()) << i;
            EXPECT_EQ(found.m_columns[i].m_hidden, c.expected.m_columns[i].m_hidden) << i;
            EXPECT_EQ(found.m_columns[i].m_width, c.expected.m_columns[i].m_width) << i;
        }
    }
}

// A view made over an unread set shows the defaults' captions at their widths.
TEST_F(GroupsViewTest, AViewOverAnUnreadColumnSetShowsTheDefaultsAtTheirWidths) {
    CTableCatalog own;
    CTableHeader unread = CGroupsTable::DefaultColumns();
    // Here all the entries are unread, where the test above spoils a single one.
    for (S_TABLECELLHEADER& c : unread.m_columns) c = S_TABLECELLHEADER();
    own.SetHeader(CGroupsTable::kTableId, unread);
    // The view is made without a document, and the test installs no columns itself: making the
    // view has to replace the set.
    CGroupsView view(own, nullptr);
    const CTableHeader header = view.State().Header();
    // With no columns the loop below would check nothing and pass.
    ASSERT_FALSE(header.m_columns.empty());
    for (size_t i = 0; i < header.m_columns.size(); ++i) {
        EXPECT_FALSE(header.m_columns[i].m_name.isEmpty()) << i;
        // The layout is asked as well as the header, since it must work with the widths of the
        // defaults and not with those of the set that was replaced.
        EXPECT_EQ(view.Layout().WidthAt(header, int(i)), header.m_columns[i].m_width) << i;
    }
}
