/*
 * Exercises the logic behind the options dialog's pages without opening a window. Each test builds
 * a plain settings record, hands it to a page core by reference together with a "modified"
 * callback, calls the core as a click or keystroke would, and then checks the record itself as
 * well as what the core reports. The record is thus the shared state: edits land in it at once.
 * Where a test counts callbacks, the number matters as much as the values, since it shows which
 * actions tell the dialog that something changed.
 */
#include <gtest/gtest.h>

#include <set>

#include "client/foundation/NameFilters.h"
#include "client/foundation/StringTable.h"
#include "client/shell/options/OptionsPageCores.h"

namespace {
// Counts how often a core reports a change. The callback captures this object's address, so a
// Counter has to outlive the core that holds its callback and must stay where it is once Fn() has
// been called.
struct Counter {
    int count = 0;
    ModifiedFn Fn() {
        return [this] { ++count; };
    }
};

// Fonts are keyed by display name, the same text the core returns as a row's name, so tests can go
// from a row straight to its record with c.Fonts[core.Row(row).name].
S_CONFIGURATION FontsRecord() {
    S_CONFIGURATION c;
    for (const S_FONTDEFAULT& f : g_FontDefaults)
        c.Fonts[QString::fromStdU16String(f.displayName)] = DefaultFont(f.index);
    return c;
}

// Builds one race entry; the fields not named here keep the values S_OPTRACEENTRY starts with.
S_OPTRACEENTRY Race(const char16_t* name, const char16_t* password, bool removed = false, bool locked = false) {
    S_OPTRACEENTRY e;
    e.info.race = name;
    e.info.password = password;
    e.NameLocked = locked;
    e.Removed = removed;
    return e;
}

// Lists the visible names in row order. It goes through Entry(), so the argument is a row number
// and not an index into game.Races; the two differ as soon as a removed race sits in between.
QStringList Names(const CPasswordsPageCore& core) {
    QStringList out;
    for (size_t r = 0; r < core.Rows().size(); ++r) out << QString::fromStdU16String(core.Entry(int(r)).info.race);
    return out;
}
}  // namespace

// ---- Fonts -------------------------------------------------------------------------------------

TEST(FontsPage, OneRowPerProgramFontInTheProgramOrder) {
    S_CONFIGURATION c = FontsRecord();
    CFontsPageCore core(c, {});
    ASSERT_EQ(core.RowCount(), 18);
    EXPECT_EQ(core.Row(0).name, QString::fromStdU16String(g_FontDefaults[0].displayName));
    // DefaultFont takes the index stored in the table entry, not the entry's position in the
    // table.
    const S_FONTSETTING f = DefaultFont(g_FontDefaults[3].index);
    EXPECT_EQ(core.Row(3).size, QString::number(f.size));
    EXPECT_EQ(core.Row(3).weight, f.bold ? QStringLiteral("Bold") : QStringLiteral("Normal"));
}

TEST(FontsPage, AnEditAppliesToEverySelectedRow) {
    // Columns are 1 face, 2 size, 3 weight and 4 italic. Sizes below one are raised to 1, so both
    // "0" and "-7" end as 1, and the style words are matched without regard to case.
    struct Case {
        int column;
        const char* text;
        std::function<bool(const S_FONTSETTING&)> check;
    } cases[] = {
        {2, "0", [](const S_FONTSETTING& f) { return f.size == 1; }},
        {2, "-7", [](const S_FONTSETTING& f) { return f.size == 1; }},
        {2, "14", [](const S_FONTSETTING& f) { return f.size == 14; }},
        {1, "DejaVu Sans", [](const S_FONTSETTING& f) { return f.face == u"DejaVu Sans"; }},
        {3, "bold", [](const S_FONTSETTING& f) { return f.bold; }},
        {3, "Normal", [](const S_FONTSETTING& f) { return !f.bold; }},
        {4, "ITALIC", [](const S_FONTSETTING& f) { return f.italic; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        // A fresh record and counter for each case keep one edit from hiding the failure of the
        // next.
        S_CONFIGURATION c = FontsRecord();
        Counter modified;
        CFontsPageCore core(c, modified.Fn());
        // Rows 1 and 5 are selected while the edited cell is in row 9: the edit reaches all three,
        // yet the dialog is told once, not once per row.
        core.Edit({1, 5}, 9, k.column, QString::fromLatin1(k.text));
        for (int row : {1, 5, 9}) EXPECT_TRUE(k.check(c.Fonts[core.Row(row).name])) << "row " << row;
        EXPECT_EQ(c.Fonts[core.Row(2).name], DefaultFont(g_FontDefaults[2].index)) << "an unselected row stays";
        EXPECT_EQ(modified.count, 1);
    }
}

TEST(FontsPage, TheNameColumnIsNotEditable) {
    S_CONFIGURATION c = FontsRecord();
    const auto before = c.Fonts;
    Counter modified;
    CFontsPageCore core(c, modified.Fn());
    // The name is the key under which the font is stored, so the whole map is compared: a rename
    // could otherwise show up as an added entry rather than a changed one.
    core.Edit({}, 0, 0, QStringLiteral("Renamed"));
    EXPECT_EQ(c.Fonts, before);
    EXPECT_EQ(modified.count, 0);
}

// ---- Colors ------------------------------------------------------------------------------------

TEST(ColorsPage, PrinterColumnOpensOnlyForColoursThatHaveOne) {
    S_CONFIGURATION c;
    Counter modified;
    CColorsPageCore core(c, modified.Fn());
    ASSERT_EQ(core.RowCount(), 35);
    // Column 0 is the screen colour, 1 the printer colour and 2 the name. Only the printer column
    // depends on the item's own flag.
    for (int r = 0; r < core.RowCount(); ++r) {
        EXPECT_TRUE(core.CanPick(r, 0));
        EXPECT_EQ(core.CanPick(r, 1), core.Item(r).hasPrinterColor != 0) << core.Name(r).toStdString();
        EXPECT_FALSE(core.CanPick(r, 2));
    }
    // The row is looked up by colour id, because a row number says nothing fixed about which
    // colour it shows.
    int odd = -1;
    for (int r = 0; r < core.RowCount(); ++r)
        if (core.Item(r).id == COLOR_TABLE_ODD) odd = r;
    ASSERT_GE(odd, 0);
    EXPECT_FALSE(core.CanPick(odd, 1));
    const COLORREF before = core.Item(odd).printer;
    // SetColor has to refuse by itself, without relying on the caller to ask CanPick first; a
    // refused pick neither changes the item nor counts as a modification.
    core.SetColor(odd, 1, RGB(1, 2, 3));
    EXPECT_EQ(core.Item(odd).printer, before);
    EXPECT_EQ(modified.count, 0);
    core.SetColor(odd, 0, RGB(1, 2, 3));
    EXPECT_EQ(c.Colors[COLOR_TABLE_ODD].screen, RGB(1, 2, 3));
    EXPECT_EQ(modified.count, 1);
}

TEST(ColorsPage, RestoreGivesTheDefaultColours) {
    S_CONFIGURATION c;
    // Every colour is first moved away from its default, so an item that the restore skips cannot
    // pass by chance.
    for (const S_COLORDEFAULT& d : g_ColorDefaults)
        c.Colors[d.item.id] = S_COLORITEM{RGB(9, 9, 9), RGB(9, 9, 9), 1, d.item.id};
    CColorsPageCore core(c, {});
    core.RestoreDefaults();
    EXPECT_EQ(c.Colors[COLOR_BACKGROUND].screen, RGB(0, 0, 0));
    EXPECT_EQ(c.Colors[COLOR_BACKGROUND].printer, RGB(255, 255, 255));
    for (const S_COLORDEFAULT& d : g_ColorDefaults) EXPECT_EQ(c.Colors[d.item.id], d.item);
}

TEST(ColorsPage, SortsByScreenPrinterAndName) {
    S_CONFIGURATION c;
    CColorsPageCore core(c, {});
    core.Sort(0, true);
    // Colours are ordered as plain COLORREF numbers, where red is the lowest byte: RGB(1, 2, 3) is
    // 0x030201, so blue weighs most and red least.
    for (int r = 1; r < core.RowCount(); ++r) EXPECT_LE(core.Item(r - 1).screen, core.Item(r).screen);
    core.Sort(1, true);
    EXPECT_EQ(core.Item(0).hasPrinterColor, 0) << "colours without a printer colour come first";
    core.Sort(2, false);
    for (int r = 1; r < core.RowCount(); ++r) EXPECT_GE(core.Name(r - 1).compare(core.Name(r), Qt::CaseInsensitive), 0);
}

// ---- Race colors -------------------------------------------------------------------------------

class RaceColorsPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The names are deliberately unsorted and in mixed case. A "_rip" ending in either case
        // marks a dead race.
        game.RaceNames = {u"Zorg_rip", u"beta", u"Alpha", u"Gamma_RIP", u"delta"};
        // Index 0 is the peace colour and index 1 the war colour. The page shows them in columns 1
        // and 2, so a column maps to colors[column - 1].
        defaults.colors[0] = RGB(0, 200, 0);
        defaults.colors[1] = RGB(200, 0, 0);
    }
    S_GAMECONFIGURATION game;
    S_RACECOLORS defaults;
    Counter modified;
};

TEST_F(RaceColorsPageTest, DeadRacesSortLastInBothDirections) {
    CRaceColorsPageCore core(game, defaults, {});
    auto names = [&core] {
        std::vector<std::u16string> out;
        for (int r = 0; r < core.RowCount(); ++r) out.push_back(core.Name(r));
        return out;
    };
    // The rows are already in ascending order here, without a call to Sort.
    EXPECT_EQ(names(), (std::vector<std::u16string>{u"Alpha", u"beta", u"delta", u"Gamma_RIP", u"Zorg_rip"}));
    core.Sort(0, false);
    // The direction turns the order around inside each group, while the living stay ahead of the
    // dead. Reversing the whole list would put Zorg_rip first.
    EXPECT_EQ(names(), (std::vector<std::u16string>{u"delta", u"beta", u"Alpha", u"Zorg_rip", u"Gamma_RIP"}));
}

TEST_F(RaceColorsPageTest, PickingAWarColourGivesTheRaceOwnColoursWithTheDefaultPeace) {
    CRaceColorsPageCore core(game, defaults, modified.Fn());
    const int row = 0;  // Alpha
    EXPECT_FALSE(core.HasOwnColors(row));
    EXPECT_EQ(core.Color(row, 2), defaults.colors[1]);
    // Alpha has no entry of its own yet, so the pick must create one from the defaults before it
    // sets the war colour; otherwise the peace colour would be lost.
    core.SetColor(row, 2, RGB(1, 2, 3));
    ASSERT_TRUE(game.RaceColors.count(u"Alpha"));
    EXPECT_EQ(game.RaceColors[u"Alpha"].colors[0], defaults.colors[0]);
    EXPECT_EQ(game.RaceColors[u"Alpha"].colors[1], RGB(1, 2, 3));
    EXPECT_EQ(core.Color(row, 2), RGB(1, 2, 3));
    EXPECT_EQ(modified.count, 1);
}

TEST_F(RaceColorsPageTest, ToggleRemovesOwnColoursAndASecondClickBringsThemBack) {
    S_RACECOLORS own;
    own.colors[0] = RGB(10, 20, 30);
    game.RaceColors[u"beta"] = own;
    CRaceColorsPageCore core(game, defaults, modified.Fn());
    const int row = 1;  // beta
    ASSERT_EQ(core.Name(row), u"beta");
    EXPECT_TRUE(core.HasOwnColors(row));
    // The entry leaves the game record, but the core remembers its colours, which is how the next
    // toggle can bring back exactly the same pair.
    core.ToggleOwn(row);
    EXPECT_FALSE(game.RaceColors.count(u"beta"));
    EXPECT_EQ(core.Color(row, 1), defaults.colors[0]);
    core.ToggleOwn(row);
    EXPECT_EQ(game.RaceColors[u"beta"], own);
    core.ToggleOwn(2);  // delta had none: it gets the defaults
    EXPECT_EQ(game.RaceColors[u"delta"], defaults);
    EXPECT_EQ(modified.count, 3);
}

// ---- a game's rule bits ------------------------------------------------------------------------

TEST(GameMainPage, BitsOneAndFourRuleWhichBoxesMayChange) {
    // Bits 1 and 4 exclude each other: setting either one closes the other's box and opens a group
    // of its own. IsEnabled and SetBit take bit numbers, not control ids.
    S_GAMECONFIGURATION game;
    Counter modified;
    CGameMainPageCore core(game, modified.Fn());
    // Nothing set: the boxes of bit 1's group are off, 1322 (bit 4) is on.
    EXPECT_FALSE(core.IsEnabled(0));
    EXPECT_TRUE(core.IsEnabled(4));
    EXPECT_FALSE(core.IsEnabled(2));
    EXPECT_TRUE(core.IsEnabled(1));
    core.SetBit(4, true);  // checking 1322
    EXPECT_FALSE(core.IsEnabled(1));
    for (int bit : {2, 15, 16}) EXPECT_TRUE(core.IsEnabled(bit)) << bit;
    // These boxes stay closed because bit 4 alone is not enough to open them.
    for (int bit : {6, 3, 11, 10, 17}) EXPECT_FALSE(core.IsEnabled(bit)) << bit;
    // Bit 4 is cleared first, since bit 1's box is closed while bit 4 is set.
    core.SetBit(4, false);
    core.SetBit(1, true);
    for (int bit : {0, 5, 7, 8, 9, 12, 13, 14, 18, 19, 20}) EXPECT_TRUE(core.IsEnabled(bit)) << bit;
    EXPECT_FALSE(core.IsEnabled(4));
    // 0x2 is bit 1 alone, so nothing of bit 4 remains.
    EXPECT_EQ(game.Options, 0x2u);
    EXPECT_EQ(modified.count, 3);
}

TEST(GameMainPage, EveryRuleBitHasItsOwnBox) {
    // Sets drop duplicates, so two rules sharing a bit or a control would shrink the counts. With
    // 21 different bits from 0 up and 20 as the highest, there is no gap.
    std::set<int> bits, controls;
    for (const S_OPTIONBIT& b : kGameOptionBits) {
        bits.insert(b.bit);
        controls.insert(b.control);
    }
    EXPECT_EQ(bits.size(), 21u);
    EXPECT_EQ(*bits.rbegin(), 20);
    EXPECT_EQ(controls.size(), 21u);
    EXPECT_TRUE(controls.count(1322) && controls.count(1319));
}

TEST(GameMainPage, AClickChangesOnlyItsBit) {
    S_GAMECONFIGURATION game;
    // Bit 31 belongs to no box and must survive. Setting bit 20 gives 0x80100001, and clearing bit
    // 0 then gives 0x80100000.
    game.Options = 0x80000001u;
    CGameMainPageCore core(game, {});
    core.SetBit(20, true);
    core.SetBit(0, false);
    EXPECT_EQ(game.Options, 0x80100000u);
}

// ---- Passwords ---------------------------------------------------------------------------------

class PasswordsPageTest : public ::testing::Test {
protected:
    // The password source is replaced by a fixed text so that new entries can be compared exactly.
    // Tests fill game.Races before calling this.
    CPasswordsPageCore Make() {
        return CPasswordsPageCore(game, modified.Fn(), [] { return QStringLiteral("fresh123"); });
    }
    S_GAMECONFIGURATION game;
    Counter modified;
};

TEST_F(PasswordsPageTest, RemovedRacesAreHiddenButKept) {
    game.Races = {Race(u"Zorg", u"zpass"), Race(u"Gone", u"gpass", true), Race(u"Ilk", u"ipass")};
    CPasswordsPageCore core = Make();
    EXPECT_EQ(Names(core), (QStringList{"Zorg", "Ilk"}));
    // Rows() maps each visible row to its index in game.Races: row 1 is entry 2, because entry 1
    // is removed.
    EXPECT_EQ(core.Rows(), (std::vector<int>{0, 2}));
}

TEST_F(PasswordsPageTest, AddTakesTheSmallestFreeNewNumberCountingRemovedRaces) {
    game.Races = {Race(u"New.0", u"aaaa"), Race(u"New.1", u"bbbb", true)};
    CPasswordsPageCore core = Make();
    // New.1 is hidden but still owns its name, so the search goes on to New.2. Reusing it would
    // leave two entries with one name.
    const int row = core.Add();
    EXPECT_EQ(core.Entry(row).info.race, u"New.2");
    EXPECT_EQ(core.Entry(row).info.password, u"fresh123");
    EXPECT_EQ(core.Entry(row).info.turn, -1);
    EXPECT_FALSE(core.Entry(row).NameLocked);
    EXPECT_EQ(game.Races.size(), 3u);
    EXPECT_EQ(modified.count, 1);
}

TEST_F(PasswordsPageTest, CopiesAreNumberedFromOneWithTheirOwnPassword) {
    game.Races = {Race(u"Zorg", u"secret")};
    CPasswordsPageCore core = Make();
    core.Copy({0});
    // Copying the original again finds Zorg.1 taken and moves on to Zorg.2. Copies count from 1,
    // whereas added races count from 0.
    core.Copy({0});
    EXPECT_EQ(Names(core), (QStringList{"Zorg", "Zorg.1", "Zorg.2"}));
    EXPECT_EQ(core.Entry(1).info.password, u"fresh123") << "a copy never gets the copied race's password";
    EXPECT_EQ(modified.count, 2);
}

TEST_F(PasswordsPageTest, PasswordEdits) {
    // Typed text is cut at the first character a password cannot hold, so "new_pass!tail" is
    // stored as "new_pass". Text that yields no valid password is refused and the old one stays.
    struct Case {
        const char* typed;
        CPasswordsPageCore::EEdit result;
        const char16_t* stored;
    } cases[] = {
        {"abc", CPasswordsPageCore::EEdit::Refused, u"old-pass"},  // a typo must not wipe the password
        {"  ", CPasswordsPageCore::EEdit::Refused, u"old-pass"},
        {"old-pass", CPasswordsPageCore::EEdit::Unchanged, u"old-pass"},
        {"new_pass!tail", CPasswordsPageCore::EEdit::Changed, u"new_pass"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        game.Races = {Race(u"Zorg", u"old-pass")};
        CPasswordsPageCore core = Make();
        EXPECT_EQ(core.SetPassword(0, QString::fromLatin1(c.typed)), c.result);
        EXPECT_EQ(game.Races[0].info.password, c.stored);
    }
}

TEST_F(PasswordsPageTest, RenamingOntoAVisibleRaceIsRefusedAndLockedNamesStay) {
    game.Races = {Race(u"Zorg", u"zzzz"), Race(u"Ilk", u"iiii"), Race(u"Report", u"rrrr", false, true)};
    CPasswordsPageCore core = Make();
    // A name held by another visible race is refused, and so is text without a usable name. A
    // locked name reports Unchanged instead, and "Krak ok" is cut at the blank to "Krak". Only
    // that last call counts as a modification.
    EXPECT_EQ(core.SetName(0, QStringLiteral("Ilk")), CPasswordsPageCore::EEdit::Refused);
    EXPECT_EQ(core.SetName(0, QStringLiteral("!!")), CPasswordsPageCore::EEdit::Refused);
    EXPECT_EQ(core.SetName(2, QStringLiteral("Other")), CPasswordsPageCore::EEdit::Unchanged);
    EXPECT_EQ(core.SetName(0, QStringLiteral("Krak ok")), CPasswordsPageCore::EEdit::Changed);
    EXPECT_EQ(Names(core), (QStringList{"Krak", "Ilk", "Report"}));
    EXPECT_EQ(modified.count, 1);
}

TEST_F(PasswordsPageTest, RenamingOntoADeletedRaceBringsItBack) {
    game.Races = {Race(u"Zorg", u"zzzz"), Race(u"Ilk", u"iiii")};
    CPasswordsPageCore core = Make();
    core.Delete({1});
    EXPECT_EQ(Names(core), (QStringList{"Zorg"}));
    EXPECT_TRUE(game.Races[1].Removed);
    const int row = core.Add();  // New.0
    // The row is pointed back at entry 1, which becomes visible again, and the placeholder New.0
    // at entry 2 is marked removed in its place. The row number stays valid, but it now stands for
    // a different entry.
    EXPECT_EQ(core.SetName(row, QStringLiteral("Ilk")), CPasswordsPageCore::EEdit::Restored);
    EXPECT_EQ(Names(core), (QStringList{"Zorg", "Ilk"}));
    EXPECT_EQ(core.Entry(row).info.password, u"iiii") << "the race comes back with its old password";
    EXPECT_FALSE(game.Races[1].Removed);
    EXPECT_TRUE(game.Races[2].Removed);
    core.Delete({row});
    EXPECT_TRUE(game.Races[1].Removed) << "a later delete removes the returned race";
    core.DeleteAll();
    EXPECT_TRUE(core.Rows().empty());
    EXPECT_EQ(game.Races.size(), 3u) << "entries are never erased";
}

TEST(PasswordsPage, RandomPasswordsAreValidAndDiffer) {
    const QString a = CPasswordsPageCore::RandomPassword(), b = CPasswordsPageCore::RandomPassword();
    EXPECT_EQ(a.size(), 8);
    EXPECT_NE(a, b);
    // The filter returns the text whole, so a generated password is never shortened or refused
    // when it is entered.
    EXPECT_EQ(ExtractValidPassword(a), a);
}

// ---- Scheduler ---------------------------------------------------------------------------------

TEST(SchedulerPage, LeavingADayRewritesItsTimesAndAlwaysTellsTheDialog) {
    S_GAMECONFIGURATION game;
    Counter modified;
    CSchedulerPageCore core(game, modified.Fn());
    // Leaving a day parses the text, stores the times and returns them in standard form: "9:5"
    // becomes "09:05", the tab becomes one blank and the line end disappears.
    EXPECT_EQ(core.LeaveDay(1, QStringLiteral("9:5\t18:30/12\n")), QStringLiteral("09:05 18:30/12"));
    ASSERT_EQ(game.Schedule.days[1].size(), 2u);
    // Times are kept as minutes since midnight, so 18:30 is 1110; the number after the slash is
    // stored apart as the bound.
    EXPECT_EQ(game.Schedule.days[1][1].minutes, 18 * 60 + 30);
    EXPECT_EQ(game.Schedule.days[1][1].bound, 12);
    EXPECT_EQ(core.DayText(1), QStringLiteral("09:05 18:30/12"));
    // Standard text comes back unaltered, so visiting a day repeatedly cannot make its times
    // drift.
    EXPECT_EQ(core.LeaveDay(1, core.DayText(1)), QStringLiteral("09:05 18:30/12"));
    EXPECT_EQ(modified.count, 2) << "leaving unchanged still enables Apply";
    core.SetDate(QDate(2026, 12, 24));
    EXPECT_EQ(core.Date(), QDate(2026, 12, 24));
    core.SetGmt(true);
    EXPECT_TRUE(game.Schedule.gmt);
}

// ---- General -----------------------------------------------------------------------------------

TEST(GeneralPage, RadiusIsTakenOnlyAsAWholeNumberFromOneToEight) {
    // 4 is the radius a new record starts with, and a refused text leaves it alone. Blanks around
    // the number are accepted, but trailing letters are not: "3x" is not read as 3.
    struct Case {
        const char* text;
        bool valid;
        int stored;
    } cases[] = {{"5", true, 5}, {"12", false, 4}, {"0", false, 4}, {"3x", false, 4}, {"", false, 4}, {" 8 ", true, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        S_CONFIGURATION config;
        CGeneralPageCore core(config, {});
        EXPECT_EQ(core.SetRadiusText(QString::fromLatin1(c.text)), c.valid);
        EXPECT_EQ(config.RadiusNum, c.stored);
    }
}

TEST(GeneralPage, SwitchesAndSlidersGoIntoTheRecord) {
    S_CONFIGURATION config;
    Counter modified;
    CGeneralPageCore core(config, modified.Fn());
    core.SetMapFlag(4, true);
    core.SetCloseMapOnEscape(true);
    core.SetMapQuality(2);
    core.SetObjectsSize(9);
    core.SetZoomStep(1);
    EXPECT_TRUE(config.MapFlags[4]);
    EXPECT_TRUE(config.CloseMapOnEscape);
    EXPECT_EQ(config.MapQuality, 2);
    EXPECT_EQ(config.ObjectsSize, 9);
    EXPECT_EQ(config.ZoomStep, 1);
    // Five setters were called and each reported once.
    EXPECT_EQ(modified.count, 5);
}

// ---- Background and AI -------------------------------------------------------------------------

TEST(BackgroundPage, EnablingFollowsEnabledAndUseDefault) {
    // The default picture takes over only when the page is at game level and useDefault is set;
    // then both the fields and the enable box are closed. Otherwise the enable box is open and the
    // fields follow enabled.
    struct Case {
        bool gameLevel, enabled, useDefault;
        bool fields, enableBox;
    } cases[] = {
        {true, true, true, false, false},  {true, true, false, true, true}, {true, false, false, false, true},
        {false, true, true, true, true},  // the application's picture has no default to use
        {false, false, true, false, true},
    };
    for (const Case& c : cases) {
        S_BACKGROUNDIMAGE image;
        image.enabled = c.enabled;
        image.useDefault = c.useDefault;
        CBackgroundPageCore core(image, c.gameLevel, {});
        EXPECT_EQ(core.FieldsEnabled(), c.fields) << c.gameLevel << c.enabled << c.useDefault;
        EXPECT_EQ(core.EnableBoxEnabled(), c.enableBox) << c.gameLevel << c.enabled << c.useDefault;
    }
}

TEST(BackgroundPage, ValuesTellTheDialogOnlyWhenTheyChange) {
    S_BACKGROUNDIMAGE image;
    Counter modified;
    CBackgroundPageCore core(image, false, modified.Fn());
    // These four calls repeat the values a new image already holds: scale 1, offset 0, opacity 40
    // and no path. None of them may report a change.
    core.SetScale(1, 1);
    core.SetOffset(0, 0);
    core.SetLevel(40);
    core.SetPath(QString());
    EXPECT_EQ(modified.count, 0);
    core.SetScale(2, 1);
    // Levels above 100 are cut to 100 before they are stored.
    core.SetLevel(150);
    core.SetPath(QStringLiteral("/tmp/stars.png"));
    EXPECT_EQ(image.position[0], 2.0f);
    EXPECT_EQ(image.opacity, 100);
    EXPECT_EQ(image.fileName, u"/tmp/stars.png");
    EXPECT_EQ(modified.count, 3);
    core.SetUseDefault(false);
    EXPECT_EQ(modified.count, 3) << "the application's page has no use-default box";
}

TEST(AIPage, EnablingFollowsDefaultSettingsAndTheMode) {
    S_AISETTINGS ai;
    ai.DefaultSettings = true;
    ai.ModeAI = 0;
    // The second argument makes this a game's page, where DefaultSettings closes everything below
    // it. The program field also needs a mode other than 0, the built-in player.
    CAIPageCore core(ai, true, {});
    EXPECT_FALSE(core.SwitchesEnabled());
    EXPECT_FALSE(core.ProgramEnabled());
    core.SetDefaultSettings(false);
    EXPECT_TRUE(core.SwitchesEnabled());
    EXPECT_FALSE(core.ProgramEnabled()) << "the built-in player needs no program";
    core.SetMode(1);
    EXPECT_TRUE(core.ProgramEnabled());
    // Both cores work on the same record, so only the level passed here can explain the different
    // answer.
    CAIPageCore application(ai, false, {});
    ai.DefaultSettings = true;
    EXPECT_TRUE(application.SwitchesEnabled()) << "the application's defaults are always editable";
}
