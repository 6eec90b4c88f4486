/*
 * Tests how a status line is measured, placed, drawn, evaluated and stored in a profile. Measuring
 * comes first: it breaks the items into rows and writes a rectangle into each item, and the
 * placing and drawing tests start from a line measured that way. A fixed text size replaces real
 * font metrics, so expected rectangles can be worked out by hand. The later tests fill a line from
 * a description array, evaluate its expressions against an object, and write and read it through
 * an ini file in a temporary folder.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include "TestApp.h"
#include "client/script/TableItem.h"
#include "client/widgets/StatusLine.h"
#include "platform/Profile.h"

namespace {

// Every character is 10 pixels wide and the font 12 high.
QSize FixedExtent(const QString& text) { return QSize(10 * int(text.size()), 12); }

// Each pair is a width in pixels and an end-of-row flag. The text gets width / 10 characters, so
// FixedExtent measures it back to the same width: 50 gives five characters and 50 pixels. Widths
// must be multiples of 10, since 55 would also come out as 50.
S_STATUSLINE Line(std::initializer_list<std::pair<int, int>> widthsAndEnd) {
    S_STATUSLINE line;
    for (auto [width, endOfRow] : widthsAndEnd) {
        S_STATUSITEM item;
        item.text = QString(width / 10, QLatin1Char('x'));
        item.endOfRow = endOfRow;
        line.items.push_back(item);
    }
    return line;
}

TEST(StatusLine, ItemsFlowIntoRowsNoWiderThanTheMaximum) {
    struct Case {
        const char* name;
        S_STATUSLINE line;
        int maxWidth;
        std::vector<QRect> rects;
        QRect total;
    };
    std::vector<Case> cases;
    // Two items reach 100; a third would reach 150, past 120, so it starts a row at y 12. The
    // total is as wide as the widest row, 100, and two rows high, 24.
    cases.push_back({"three of 50 in 120",
                     Line({{50, 0}, {50, 0}, {50, 0}}),
                     120,
                     {QRect(0, 0, 50, 12), QRect(50, 0, 50, 12), QRect(0, 12, 50, 12)},
                     QRect(0, 0, 100, 24)});
    // A break after the last item opens no empty row: the height stays 12, not 24.
    cases.push_back({"end of row on the last item",
                     Line({{50, 0}, {50, 1}}),
                     120,
                     {QRect(0, 0, 50, 12), QRect(50, 0, 50, 12)},
                     QRect(0, 0, 100, 12)});
    // With 500 pixels there is room for both items side by side, so only the flag can cause this
    // break.
    cases.push_back({"end of row inside",
                     Line({{50, 1}, {50, 0}}),
                     500,
                     {QRect(0, 0, 50, 12), QRect(0, 12, 50, 12)},
                     QRect(0, 0, 50, 24)});
    // The item of 200 gets a row to itself and keeps its full width, so the total is 200 wide
    // although the maximum is 120.
    cases.push_back({"too wide alone",
                     Line({{50, 0}, {200, 0}, {50, 0}}),
                     120,
                     {QRect(0, 0, 50, 12), QRect(0, 12, 200, 12), QRect(0, 24, 50, 12)},
                     QRect(0, 0, 200, 36)});
    // The row is still empty when the wide item arrives, so no break comes before it. It stays at
    // y 0 and the narrow item follows at y 12.
    cases.push_back({"first too wide",
                     Line({{200, 0}, {10, 0}}),
                     120,
                     {QRect(0, 0, 200, 12), QRect(0, 12, 10, 12)},
                     QRect(0, 0, 200, 24)});
    for (Case& c : cases) {
        // Measuring returns the bounding rectangle and also writes each item's own rectangle into
        // the line, so both results are checked.
        const QRect total = MeasureStatusLine(c.line, &FixedExtent, c.maxWidth);
        EXPECT_EQ(total, c.total) << c.name;
        for (size_t i = 0; i < c.rects.size(); ++i) EXPECT_EQ(c.line.items[i].rect, c.rects[i]) << c.name << " " << i;
    }
}

TEST(StatusLine, GapsTakeTheHeightOfTheirRow) {
    S_STATUSLINE line;
    line.items.resize(4);
    line.items[0].type = S_STATUSITEM::Separator;
    line.items[1].text = QStringLiteral("ab");
    line.items[2].type = S_STATUSITEM::Space;
    line.items[3].type = 9;  // unknown: measures as nothing
    MeasureStatusLine(line, &FixedExtent, 1000);
    EXPECT_EQ(line.items[0].rect.width(), 30);
    EXPECT_EQ(line.items[0].rect.height(), 0) << "a separator first in an empty line is 30 x 0";
    // An empty rectangle adds nothing to its row, so the next item starts at 0 again.
    EXPECT_EQ(line.items[1].rect, QRect(0, 0, 20, 12));
    // The text "ab" ends at 20, where the space starts. The space is 8 wide and takes its height
    // of 12 from that text.
    EXPECT_EQ(line.items[2].rect, QRect(20, 0, 8, 12));
    EXPECT_EQ(line.items[3].rect.width(), 0);
}

TEST(StatusLine, RowsAreAlignedWithinTheTarget) {
    struct Case {
        int mode;
        QRect target;
        int x, y;
    };
    // The row is 20 + 30 = 50 wide. Mode 2 aligns right: 10 + 200 - 50 = 160. Mode 1 centres in
    // whole pixels: (101 - 50) / 2 = 25, and in a target of 40 the row starts left of it, at 10 -
    // 5 = 5. Centring is horizontal only, so y stays at the top. Mode 5 matches no alignment and
    // leaves the row at 0, 0 whatever the target.
    const Case cases[] = {
        {0, QRect(10, 5, 200, 30), 10, 5}, {2, QRect(10, 5, 200, 30), 160, 5}, {1, QRect(0, 0, 101, 30), 25, 0},
        {1, QRect(10, 0, 40, 30), 5, 0},   {5, QRect(10, 5, 200, 30), 0, 0},
    };
    for (const Case& c : cases) {
        S_STATUSLINE line = Line({{20, 0}, {30, 0}});
        line.mode = c.mode;
        MeasureStatusLine(line, &FixedExtent, 1000);
        const std::vector<S_STATUSPLACE> places = PlaceStatusLine(line, c.target, 1000);
        ASSERT_EQ(places.size(), 2u);
        EXPECT_EQ(places[0].rect.topLeft(), QPoint(c.x, c.y)) << c.mode;
        EXPECT_EQ(places[1].rect.x(), c.x + 20) << c.mode;
    }
    // Rows break where the bounds are narrower than the measured row.
    S_STATUSLINE line = Line({{50, 0}, {50, 0}});
    line.mode = 2;
    // At a maximum of 1000 both items share one row of 100. The bound of 80 below splits them into
    // two rows of 50, and each is aligned right by itself: 200 - 50 = 150.
    MeasureStatusLine(line, &FixedExtent, 1000);
    const std::vector<S_STATUSPLACE> places = PlaceStatusLine(line, QRect(0, 0, 200, 40), 80);
    EXPECT_EQ(places[0].rect.x(), 150);
    EXPECT_EQ(places[1].rect.x(), 150) << "a row drawn narrower than measured is aligned by its own left edge";
}

TEST(StatusLine, ItemsAreDrawnInTheirColours) {
    // Qt needs an application object before text can be drawn with a font, even into an image.
    TestApp();
    S_STATUSLINE line = Line({{40, 0}, {40, 0}});
    // The second item turns off the default background and brings its own red. The first keeps the
    // default, which is the blue passed to DrawStatusLine.
    line.items[1].useDefaultBack = 0;
    line.items[1].backColor = RGB(255, 0, 0);
    MeasureStatusLine(line, &FixedExtent, 1000);
    QImage image(100, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    DrawStatusLine(line, painter, QColor(0, 0, 255), Qt::black, QRect(0, 0, 100, 20), 100);
    painter.end();
    // The items cover x 0 to 39 and 40 to 79, and y 11 is the last line of their 12 pixels. The
    // samples lie near the outer edges of the items, and x 95 lies past both, where the white fill
    // must remain.
    EXPECT_EQ(image.pixelColor(2, 11), QColor(0, 0, 255));
    EXPECT_EQ(image.pixelColor(78, 11), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(95, 11), QColor(Qt::white));
}

TEST(StatusLine, ExpressionItemsShowTheirValueForTheObject) {
    const S_STATUSITEMDESCRIPTION items[] = {
        {0, 0xFFFFFF, 1, 1, 0, S_STATUSITEM::Text, u"Sum:", nullptr},
        {0, 0xFFFFFF, 1, 1, 0, S_STATUSITEM::Expression, nullptr, u"2+3*4"},
        {0, 0xFFFFFF, 1, 1, 1, S_STATUSITEM::Separator, nullptr, nullptr},
    };
    S_STATUSLINE line;
    // The 3 is the length of the array, and the last argument becomes the mode of the line.
    SetStatusLineItems(line, items, 3, nullptr, 0, 1);
    EXPECT_EQ(line.mode, 1);
    ASSERT_EQ(line.items.size(), 3u);
    EXPECT_EQ(line.items[0].text, QStringLiteral("Sum:"));
    ASSERT_TRUE(line.items[1].expression);
    // An empty item is enough here, because the expression names no field. The result 14 also
    // shows that the product is taken before the sum; left to right it would be 20.
    CTableItem row;
    EvaluateStatusLine(line, &row, 0, nullptr);
    EXPECT_EQ(line.items[1].text, QStringLiteral("14"));
    // Evaluating again without an object must clear the 14 of the previous call, or the line would
    // go on showing the value of an object that is gone.
    EvaluateStatusLine(line, nullptr, 0, nullptr);
    EXPECT_EQ(line.items[1].text, QString()) << "no object, no text";
    S_STATUSLINE copy = line;
    ASSERT_TRUE(copy.items[1].expression);
    EXPECT_NE(copy.items[1].expression.get(), line.items[1].expression.get()) << "copies own their expression";
    SetStatusLineItems(line, nullptr, 0, nullptr, 0, 0);
    EXPECT_TRUE(line.items.empty());
}

TEST(StatusLine, ProfileFormRoundTripsAndToleratesDamage) {
    QTemporaryDir dir;
    auto profile = CProfile::FromFile(dir.filePath(QStringLiteral("p.ini")));
    const S_STATUSITEMDESCRIPTION items[] = {
        {RGB(1, 2, 3), RGB(4, 5, 6), 0, 0, 1, S_STATUSITEM::Text, u"Name", nullptr},
        {0, 0xFFFFFF, 1, 1, 0, S_STATUSITEM::Expression, nullptr, u"1+1"},
        {0, 0xFFFFFF, 1, 1, 0, S_STATUSITEM::Space, nullptr, nullptr},
    };
    S_STATUSLINE line;
    SetStatusLineItems(line, items, 3, nullptr, 0, 0);
    // The flag true writes and false reads. The line's section holds one Mode entry for each item,
    // and an item's expression goes to a subsection with the item's number, both counted from 1.
    line.SerializeProfile(*profile, true, QStringLiteral("Context\\1\\1"));
    // RGB puts red in the lowest byte: 1 + 2 * 256 + 3 * 65536 = 197121, and 4 + 5 * 256 + 6 *
    // 65536 = 394500. The two default flags, the end of row and the type follow.
    EXPECT_EQ(profile->GetString(QStringLiteral("Context\\1\\1"), QStringLiteral("Mode.1")),
              QStringLiteral("197121,394500,0,0,1,0"));
    EXPECT_EQ(profile->GetString(QStringLiteral("Context\\1\\1\\2"), QStringLiteral("Expression")),
              QStringLiteral("1+1"));

    // This line starts empty, so its three items can come only from the profile.
    S_STATUSLINE back;
    back.SerializeProfile(*profile, false, QStringLiteral("Context\\1\\1"));
    ASSERT_EQ(back.items.size(), 3u);
    EXPECT_EQ(back.items[0].text, QStringLiteral("Name"));
    EXPECT_EQ(back.items[0].textColor, RGB(1, 2, 3));
    EXPECT_EQ(back.items[0].endOfRow, 1);
    ASSERT_TRUE(back.items[1].expression);
    EXPECT_EQ(back.items[1].expression->m_text, u"1+1");
    EXPECT_EQ(back.items[2].type, S_STATUSITEM::Space);

    // Item 2 with five numbers changes only its colours; a missing subsection gives an empty expression.
    profile->WriteString(QStringLiteral("Context\\1\\1"), QStringLiteral("Mode.2"), QStringLiteral("7,8,0,0,1"));
    profile->RemoveSection(QStringLiteral("Context\\1\\1\\2"));
    // Reading into a copy of the full line shows what a damaged entry leaves alone. The colours
    // become 7 and 8, but the fifth number, 1, is not taken as the end of row, and the old
    // expression survives the loss of its subsection.
    S_STATUSLINE damaged = line;
    damaged.SerializeProfile(*profile, false, QStringLiteral("Context\\1\\1"));
    EXPECT_EQ(damaged.items[1].textColor, 7u);
    EXPECT_EQ(damaged.items[1].backColor, 8u);
    EXPECT_EQ(damaged.items[1].endOfRow, 0) << "the rest of item 2 stays";
    EXPECT_EQ(damaged.items[1].expression->m_text, u"1+1");
    EXPECT_EQ(damaged.items[0].text, QStringLiteral("Name"));
    profile->WriteString(QStringLiteral("Context\\1\\1"), QStringLiteral("Mode.2"), QStringLiteral("0,0,1,1,0,3"));
    // Here the entry has all six numbers and the line starts empty, so there is no older
    // expression to keep. An expression object is still made, with empty text, and can be
    // dereferenced.
    S_STATUSLINE missing;
    missing.SerializeProfile(*profile, false, QStringLiteral("Context\\1\\1"));
    ASSERT_TRUE(missing.items[1].expression);
    EXPECT_TRUE(missing.items[1].expression->m_text.empty());
}

}  // namespace
