/*
 * Checks how font and colour settings start, load, change and go back to the profile. Load lays
 * the stored texts over built-in defaults, Set and Replace change the table in memory, and Save
 * writes it out under Font.N and Color.N keys, so several tests read the profile to see what was
 * saved. The fixture gives each of its tests a temporary profile file of its own, so nothing
 * stored by one reaches another. The parser for single colour texts is tested without a profile.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <set>

#include "client/foundation/DisplaySettings.h"
#include "client/foundation/FontsAndColors.h"
#include "platform/Profile.h"

namespace {

class FontsAndColorsTest : public ::testing::Test {
protected:
    // The order matters: profile takes its path from dir when the members are built, and is
    // destroyed before dir removes the folder.
    QTemporaryDir dir;
    std::unique_ptr<CProfile> profile = CProfile::FromFile(dir.filePath(QStringLiteral("p.ini")));
};

TEST_F(FontsAndColorsTest, DefaultTablesHoldEighteenFontsAndThirtyFiveColours) {
    ASSERT_EQ(g_FontDefaults.size(), 18u);
    // Each row's index must equal its position, so a font number can be used directly as a
    // subscript.
    for (int i = 0; i < FONT_COUNT; ++i) EXPECT_EQ(g_FontDefaults[size_t(i)].index, i);
    EXPECT_EQ(DefaultFont(3), (S_FONTSETTING{9, u"Tahoma", false, false}));
    EXPECT_EQ(DefaultFont(10), (S_FONTSETTING{9, u"Verdana", true, false}));
    EXPECT_EQ(DefaultFont(14), (S_FONTSETTING{10, u"Courier", false, false}));
    std::set<int32_t> ids;
    for (const S_COLORDEFAULT& row : g_ColorDefaults) ids.insert(row.item.id);
    // 35 different ids with 0 as the lowest and 34 as the highest leave no gap in the numbering.
    EXPECT_EQ(ids.size(), 35u);
    EXPECT_EQ(*ids.begin(), 0);
    EXPECT_EQ(*ids.rbegin(), 34);
    EXPECT_EQ(g_ColorDefaults[5].item.id, 29) << "table order, not id order";
    EXPECT_EQ(g_ColorDefaults[33].item, (S_COLORITEM{RGB(0x74, 0xBA, 0xDC), 0, 0, 33}));
    EXPECT_EQ(g_ColorDefaults[3].item, (S_COLORITEM{RGB(0, 0xB4, 0), RGB(0, 0x7F, 0), 1, 3}));
}

TEST_F(FontsAndColorsTest, StoredFontTextsReadFieldByFieldOverTheDefaults) {
    struct Case {
        QString text;
        int index;
        S_FONTSETTING font;
    };
    // Fields are split at tabs, so a face name may hold spaces. A missing field takes the default
    // of the given font index: "14" changes the height alone. A first field that is no number
    // stops the reading, so the "bold" after "x" is not taken. Style words match in upper or lower
    // case, and a face name of 40 letters is cut to 32.
    const Case cases[] = {
        {QStringLiteral("12\tbold\tnormal\tTimes New Roman"), 0, {12, u"Times New Roman", true, false}},
        {QStringLiteral("14"), 0, {14, u"Verdana", false, false}},
        {QString(), 3, {9, u"Tahoma", false, false}},
        {QStringLiteral("8\tBOLD\tItalic\tArial"), 5, {8, u"Arial", true, true}},
        {QStringLiteral("7\tnormal"), 1, {7, u"Verdana", false, false}},
        {QStringLiteral("x\tbold"), 4, {13, u"Verdana", false, false}},
        {QStringLiteral("9\tnormal\tnormal\t") + QString(40, QLatin1Char('F')),
         2,
         {9, std::u16string(32, u'F'), false, false}},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseFontText(c.text, c.index), c.font) << c.text.toStdString();
}

TEST_F(FontsAndColorsTest, FontsAndColoursRoundTripThroughTheProfile) {
    CDisplaySettings display;
    display.fonts.Load(*profile);
    display.colors.Load(*profile);
    for (int i = 0; i < FONT_COUNT; ++i) EXPECT_EQ(display.fonts.Get(i), DefaultFont(i));
    display.fonts.Set(7, S_FONTSETTING{15, u"DejaVu Sans Mono", true, true});
    display.colors.Set(COLOR_GRID, S_COLORITEM{RGB(1, 2, 3), RGB(0xAB, 0xCD, 0xEF), 1, COLOR_GRID});
    display.colors.Set(999, S_COLORITEM{RGB(9, 9, 9), 0, 1, -1});  // not a program colour: never written
    display.fonts.Save(*profile);
    display.colors.Save(*profile);
    EXPECT_EQ(profile->GetString(QStringLiteral("Fonts"), QStringLiteral("Font.7")),
              QStringLiteral("15\tbold\titalic\tDejaVu Sans Mono"));
    // The text has the screen colour first and writes red, green, blue from left to right,
    // although a COLORREF keeps red in its lowest byte.
    EXPECT_EQ(profile->GetString(QStringLiteral("Colors"), QStringLiteral("Color.7")),
              QStringLiteral("#010203,#ABCDEF"));
    EXPECT_EQ(profile->GetString(QStringLiteral("Colors"), QStringLiteral("Color.8")),
              QStringLiteral("#E8E8E8,#000000"));
    EXPECT_FALSE(profile->Contains(QStringLiteral("Colors"), QStringLiteral("Color.999")));
    // Saving writes the whole set, changed or not, and the extra id 999 adds no key.
    EXPECT_EQ(profile->Keys(QStringLiteral("Colors")).size(), 35);
    EXPECT_EQ(profile->Keys(QStringLiteral("Fonts")).size(), 18);

    CDisplaySettings loaded;
    // Put in before Load, so that its absence afterwards shows that the table was cleared.
    loaded.colors.Set(999, S_COLORITEM{});
    loaded.fonts.Load(*profile);
    loaded.colors.Load(*profile);
    EXPECT_EQ(loaded.fonts.Get(7), (S_FONTSETTING{15, u"DejaVu Sans Mono", true, true}));
    EXPECT_EQ(loaded.fonts.Get(0), DefaultFont(0));
    EXPECT_EQ(loaded.colors.Find(COLOR_GRID), (S_COLORITEM{RGB(1, 2, 3), RGB(0xAB, 0xCD, 0xEF), 1, COLOR_GRID}));
    EXPECT_FALSE(loaded.colors.Find(999)) << "loading starts from an empty table";
}

TEST_F(FontsAndColorsTest, StoredColourTextsReplaceBothColoursOrNeither) {
    struct Case {
        QString text;
        COLORREF screen, printer;
    };
    // Row 11 of the table holds the grid colour, whose id is 7, hence the key Color.7 below.
    const S_COLORITEM grid = g_ColorDefaults[11].item;
    // Both halves must parse before either is used: "#112233,#44" has a good first colour and
    // still changes nothing.
    const Case cases[] = {
        {QStringLiteral("#abcdef,#010203"), RGB(0xAB, 0xCD, 0xEF), RGB(1, 2, 3)},
        {QStringLiteral("#112233"), grid.screen, grid.printer},
        {QStringLiteral("garbage"), grid.screen, grid.printer},
        {QStringLiteral("#112233,#44"), grid.screen, grid.printer},
    };
    CProgramColors colors;
    for (const Case& c : cases) {
        profile->WriteString(QStringLiteral("Colors"), QStringLiteral("Color.7"), c.text);
        // The same object is loaded again for each case. A bad text brings back the defaults, not
        // the colours of the case before.
        colors.Load(*profile);
        const std::optional<S_COLORITEM> item = colors.Find(COLOR_GRID);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->screen, c.screen) << c.text.toStdString();
        EXPECT_EQ(item->printer, c.printer) << c.text.toStdString();
        EXPECT_EQ(item->hasPrinterColor, 1);
    }
    // The last text was bad, so the defaults are in memory and saving writes them over it.
    colors.Save(*profile);
    EXPECT_EQ(profile->GetString(QStringLiteral("Colors"), QStringLiteral("Color.7")),
              QStringLiteral("#3F3F3F,#C0C0C0"));
}

TEST_F(FontsAndColorsTest, AMissingColourReadsBlackAndIsNotAdded) {
    CProgramColors colors;
    colors.Replace({{COLOR_GRID, g_ColorDefaults[11].item}});
    EXPECT_FALSE(colors.Find(COLOR_BACKGROUND));
    EXPECT_EQ(colors.Screen(COLOR_BACKGROUND), 0u);
    EXPECT_EQ(colors.Screen(4242), 0u);
    // For an id absent from the table the built-in colour comes next; the second argument is used
    // when there is no built-in colour either.
    EXPECT_EQ(colors.ScreenOrDefault(COLOR_TABLE_ODD, 7), RGB(0xE8, 0xE8, 0xE8)) << "the built-in colour";
    EXPECT_EQ(colors.ScreenOrDefault(4242, 7), 7u) << "not a program colour";
    EXPECT_EQ(colors.All().size(), 1u) << "reading added nothing";
    // Saving writes a missing colour as black on black, still adding nothing.
    colors.Save(*profile);
    EXPECT_EQ(profile->GetString(QStringLiteral("Colors"), QStringLiteral("Color.0")),
              QStringLiteral("#000000,#000000"));
    EXPECT_EQ(colors.All().size(), 1u);
}

TEST_F(FontsAndColorsTest, ResetPutsEveryEntryBackToItsDefault) {
    CProgramColors colors;
    colors.Load(*profile);
    colors.Set(COLOR_BACKGROUND, S_COLORITEM{RGB(5, 5, 5), 0, 1, COLOR_BACKGROUND});
    colors.Set(4242, S_COLORITEM{RGB(6, 6, 6), 0, 1, 4242});
    // Reset overwrites the program's own ids and leaves others alone, unlike Load, which empties
    // the table first.
    colors.ResetToDefaults();
    EXPECT_EQ(colors.Screen(COLOR_BACKGROUND), RGB(0, 0, 0));
    EXPECT_EQ(colors.Find(COLOR_MAP_BORDER), g_ColorDefaults[1].item);
    EXPECT_EQ(colors.Screen(4242), RGB(6, 6, 6)) << "an id that is not a program colour stays";
}

// Each settings object holds its own fonts and colours: loading, setting or
// replacing one leaves another as it was.
TEST_F(FontsAndColorsTest, TwoDisplaySettingsAreIndependent) {
    // The profile is filled before Load, so that first ends up different from the defaults and
    // from second.
    profile->WriteString(QStringLiteral("Fonts"), QStringLiteral("Font.4"), QStringLiteral("20\tbold\tnormal\tMine"));
    profile->WriteString(QStringLiteral("Colors"), QStringLiteral("Color.0"), QStringLiteral("#102030,#405060"));
    CDisplaySettings first, second;
    first.fonts.Load(*profile);
    first.colors.Load(*profile);
    EXPECT_EQ(first.fonts.Get(FONT_MAP), (S_FONTSETTING{20, u"Mine", true, false}));
    EXPECT_EQ(first.colors.Screen(COLOR_BACKGROUND), RGB(0x10, 0x20, 0x30));
    EXPECT_EQ(second.fonts.Get(FONT_MAP), S_FONTSETTING{}) << "unset until loaded";
    EXPECT_EQ(second.fonts.GetOrDefault(FONT_MAP), DefaultFont(FONT_MAP));
    EXPECT_EQ(second.colors.Screen(COLOR_BACKGROUND), g_ColorDefaults[0].item.screen);
    second.colors.Replace({});
    second.fonts.Set(FONT_MAP, S_FONTSETTING{7, u"Other", false, true});
    EXPECT_EQ(first.fonts.Get(FONT_MAP), (S_FONTSETTING{20, u"Mine", true, false}));
    EXPECT_EQ(first.colors.All().size(), kColorCount);
    // What a window handed no settings shows.
    EXPECT_EQ(FontOf(nullptr, FONT_MAP), S_FONTSETTING{});
    EXPECT_EQ(FontOf(&first, FONT_MAP), (S_FONTSETTING{20, u"Mine", true, false}));
    EXPECT_EQ(ScreenColorOf(nullptr, COLOR_BACKGROUND), g_ColorDefaults[0].item.screen);
    EXPECT_EQ(ScreenColorOf(&second, COLOR_BACKGROUND), 0u);
    EXPECT_EQ(ColorsOf(nullptr).size(), kColorCount);
}

TEST(ParseColorText, ReadsHexAndDecimalForms) {
    struct Case {
        QString text;
        bool invalid, empty;
        COLORREF color;
    };
    // Hex needs the # and exactly six digits. Decimal needs three numbers, each cut to its low
    // byte, so 300 becomes 44 and -1 becomes 255. Empty text is invalid too, and a flag of its own
    // tells it from bad text. A refused text gives colour 0.
    const Case cases[] = {
        {QStringLiteral("#FF8000"), false, false, RGB(255, 128, 0)},
        {QStringLiteral("#ff8000"), false, false, RGB(255, 128, 0)},
        {QStringLiteral("255,128,0"), false, false, RGB(255, 128, 0)},
        {QStringLiteral("300,0,-1"), false, false, RGB(300 & 0xFF, 0, 0xFF)},
        {QStringLiteral("FF8000"), true, false, 0},
        {QStringLiteral("#FF80"), true, false, 0},
        {QStringLiteral("#FF8000A"), true, false, 0},
        {QStringLiteral("1,2"), true, false, 0},
        {QStringLiteral(",1,2,3"), true, false, 0},
        {QStringLiteral("red"), true, false, 0},
        {QString(), true, true, 0},
    };
    for (const Case& c : cases) {
        const S_COLORTEXT r = ParseColorText(c.text);
        EXPECT_EQ(r.invalid, c.invalid) << c.text.toStdString();
        EXPECT_EQ(r.empty, c.empty) << c.text.toStdString();
        EXPECT_EQ(r.color, c.color) << c.text.toStdString();
        // The text comes back unchanged, even when it was refused.
        EXPECT_EQ(r.text, c.text);
    }
}

}  // namespace
