#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <set>

#include "client/foundation/FontsAndColors.h"
#include "platform/Profile.h"

namespace {

class FontsAndColorsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<CProfile> profile = CProfile::FromFile(dir.filePath(QStringLiteral("p.ini")));
};

TEST_F(FontsAndColorsTest, DefaultTablesHoldEighteenFontsAndThirtyFiveColours) {
    ASSERT_EQ(g_FontDefaults.size(), 18u);
    for (int i = 0; i < FONT_COUNT; ++i) EXPECT_EQ(g_FontDefaults[size_t(i)].index, i);
    EXPECT_EQ(DefaultFont(3), (S_FONTSETTING{9, u"Tahoma", false, false}));
    EXPECT_EQ(DefaultFont(10), (S_FONTSETTING{9, u"Verdana", true, false}));
    EXPECT_EQ(DefaultFont(14), (S_FONTSETTING{10, u"Courier", false, false}));
    std::set<int32_t> ids;
    for (const S_COLORDEFAULT& row : g_ColorDefaults) ids.insert(row.item.id);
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
    LoadFonts(*profile);
    LoadColors(*profile);
    for (int i = 0; i < FONT_COUNT; ++i) EXPECT_EQ(g_Fonts[size_t(i)].Get(), DefaultFont(i));
    {
        CObjectLock lock(&g_Fonts[7]);
        g_Fonts[7].Value() = S_FONTSETTING{15, u"DejaVu Sans Mono", true, true};
    }
    {
        CObjectLock lock(&g_Colors);
        GetColorEntry(COLOR_GRID) = S_COLORITEM{RGB(1, 2, 3), RGB(0xAB, 0xCD, 0xEF), 1, COLOR_GRID};
        GetColorEntry(999).screen = RGB(9, 9, 9);  // not a program colour: never written
    }
    SaveFonts(*profile);
    SaveColors(*profile);
    EXPECT_EQ(profile->GetString(QStringLiteral("Fonts"), QStringLiteral("Font.7")),
              QStringLiteral("15\tbold\titalic\tDejaVu Sans Mono"));
    EXPECT_EQ(profile->GetString(QStringLiteral("Colors"), QStringLiteral("Color.7")),
              QStringLiteral("#010203,#ABCDEF"));
    EXPECT_EQ(profile->GetString(QStringLiteral("Colors"), QStringLiteral("Color.8")),
              QStringLiteral("#E8E8E8,#000000"));
    EXPECT_FALSE(profile->Contains(QStringLiteral("Colors"), QStringLiteral("Color.999")));
    EXPECT_EQ(profile->Keys(QStringLiteral("Colors")).size(), 35);
    EXPECT_EQ(profile->Keys(QStringLiteral("Fonts")).size(), 18);

    for (auto& font : g_Fonts) font.Set({});
    LoadFonts(*profile);
    LoadColors(*profile);
    EXPECT_EQ(g_Fonts[7].Get(), (S_FONTSETTING{15, u"DejaVu Sans Mono", true, true}));
    EXPECT_EQ(g_Fonts[0].Get(), DefaultFont(0));
    CObjectLock lock(&g_Colors);
    EXPECT_EQ(GetColorEntry(COLOR_GRID), (S_COLORITEM{RGB(1, 2, 3), RGB(0xAB, 0xCD, 0xEF), 1, COLOR_GRID}));
    EXPECT_EQ(g_Colors.Value().count(999), 0u) << "loading starts from an empty table";
}

TEST_F(FontsAndColorsTest, StoredColourTextsReplaceBothColoursOrNeither) {
    struct Case {
        QString text;
        COLORREF screen, printer;
    };
    const S_COLORITEM grid = g_ColorDefaults[11].item;
    const Case cases[] = {
        {QStringLiteral("#abcdef,#010203"), RGB(0xAB, 0xCD, 0xEF), RGB(1, 2, 3)},
        {QStringLiteral("#112233"), grid.screen, grid.printer},
        {QStringLiteral("garbage"), grid.screen, grid.printer},
        {QStringLiteral("#112233,#44"), grid.screen, grid.printer},
    };
    for (const Case& c : cases) {
        profile->WriteString(QStringLiteral("Colors"), QStringLiteral("Color.7"), c.text);
        LoadColors(*profile);
        CObjectLock lock(&g_Colors);
        EXPECT_EQ(GetColorEntry(COLOR_GRID).screen, c.screen) << c.text.toStdString();
        EXPECT_EQ(GetColorEntry(COLOR_GRID).printer, c.printer) << c.text.toStdString();
        EXPECT_EQ(GetColorEntry(COLOR_GRID).hasPrinterColor, 1);
    }
    SaveColors(*profile);
    EXPECT_EQ(profile->GetString(QStringLiteral("Colors"), QStringLiteral("Color.7")),
              QStringLiteral("#3F3F3F,#C0C0C0"));
}

TEST_F(FontsAndColorsTest, UnknownColourIdsAreAddedAsBlackOnBlack) {
    CObjectLock lock(&g_Colors);
    g_Colors.Value().erase(4242);
    EXPECT_EQ(GetColorEntry(4242), (S_COLORITEM{0, 0, 1, -1}));
    EXPECT_EQ(g_Colors.Value().count(4242), 1u);
}

TEST_F(FontsAndColorsTest, ResetPutsEveryEntryBackToItsDefault) {
    LoadColors(*profile);
    {
        CObjectLock lock(&g_Colors);
        GetColorEntry(COLOR_BACKGROUND).screen = RGB(5, 5, 5);
    }
    ResetColorsToDefaults();
    EXPECT_EQ(GetScreenColor(COLOR_BACKGROUND), RGB(0, 0, 0));
}

TEST(ParseColorText, ReadsHexAndDecimalForms) {
    struct Case {
        QString text;
        bool invalid, empty;
        COLORREF color;
    };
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
        EXPECT_EQ(r.text, c.text);
    }
}

}  // namespace
