/*
 * Checks how battle pictures of ships are measured, laid out by side, painted and described in
 * tooltips, and how shots are gathered into volleys. Most tests get their pictures from one helper
 * that keeps the order measuring depends on: create from the first group, add the other groups,
 * set the names, then measure. Its label sizes come from a fixed formula, so expected geometry
 * does not vary with the installed fonts. The painting tests start from a black image and count or
 * compare the pixels that changed, and two of them also save a PNG to look at.
 */
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <cmath>

#include "TestApp.h"
#include "client/foundation/StringTable.h"
#include "client/widgets/BattlePictures.h"

namespace {

// Six units per character and 10 high: "Cruiser" measures 42 by 10 and "Zorg" 24 by 10 on every
// machine.
QSizeF FixedLabel(const QString& text) { return QSizeF(6.0 * text.size(), 10); }

// Needs at least one group, since groups[0] is read unconditionally. The names are set before
// MeasurePicture because the label rectangles are sized from them.
ShipPicture Picture(S_PICTUREDESIGN design, std::vector<S_PICTUREGROUP> groups = {S_PICTUREGROUP()}) {
    ShipPicture p = CreatePicture(QRectF(), design, groups[0], Qt::cyan);
    for (size_t i = 1; i < groups.size(); ++i) AddGroupToPicture(p, groups[i]);
    p.typeName = QStringLiteral("Cruiser");
    p.ownerName = QStringLiteral("Zorg");
    MeasurePicture(p, &FixedLabel);
    return p;
}

TEST(BattlePictures, GeometryGrowsWithTheMasses) {
    struct Case {
        S_PICTUREDESIGN design;
        double hullWidth, hullHeight;
        bool flame, guns, shields;
        int armament;
        double gunRows;
    };
    // The expected width is sqrt(mass) * 1.5 + 5. The third design has mass 10 + 2 * (1 + 1) / 2 +
    // 3 = 15, so it is about 10.81 wide and 5/7 of that, 7.72, high. For the first, 5/7 of 6.5
    // would be 4.64, but a height of 5 is expected, so small hulls have a lower limit.
    const Case cases[] = {
        {{1, 0, 0, 0, 0}, 6.5, 5, true, false, false, 0, 0},
        {{0, 1, 0, 0, 200},
         std::sqrt(100.5) * 1.5 + 5,
         (std::sqrt(100.5) * 1.5 + 5) * 5 / 7,
         false,
         true,
         false,
         1,
         27},
        {{10, 2, 3, 0, 1}, std::sqrt(15.0) * 1.5 + 5, (std::sqrt(15.0) * 1.5 + 5) * 5 / 7, true, true, true, 2, 3},
    };
    for (const Case& c : cases) {
        const ShipPicture p = Picture(c.design);
        EXPECT_NEAR(p.hull.width(), c.hullWidth, 1e-4);
        EXPECT_NEAR(p.hull.height(), c.hullHeight, 1e-4);
        EXPECT_EQ(!p.driveFlame.isEmpty(), c.flame);
        EXPECT_EQ(!p.gunBlock.isEmpty(), c.guns);
        EXPECT_EQ(!p.shieldAbove.isEmpty(), c.shields);
        EXPECT_EQ(p.armament, c.armament);
        // QRectF counts as empty as soon as one side is zero, so an unarmed ship's block could
        // still have a height; it is compared only where guns are expected.
        if (c.guns) {
            EXPECT_DOUBLE_EQ(p.gunBlock.height(), c.gunRows);
        }
        // QRectF::contains is false for a null rectangle, so the label check also fails if the
        // label was never measured.
        EXPECT_TRUE(p.bounds.contains(p.hull));
        EXPECT_TRUE(p.bounds.contains(p.firstLabel));
    }
    // The gun and shield rectangles are left out of the union because this design has neither.
    const ShipPicture p = Picture({1, 0, 0, 0, 0});
    // All eight rectangles are centred on the origin together.
    QRectF all = p.hull.united(p.driveFlame).united(p.firstLabel).united(p.secondLabel).united(p.frame);
    EXPECT_NEAR(all.center().x(), 0, 1e-6);
    EXPECT_NEAR(all.center().y(), 0, 1e-6);
}

TEST(BattlePictures, GroupsAddShipsAndTooltipsShowRanges) {
    CStringTable::Set(40230, QStringLiteral("%s of %s: %s ships, attack %s, defence %s"));
    CStringTable::Set(40231, QStringLiteral("%s of %s: %s ships, attack %s-%s, defence %s-%s"));
    S_PICTUREGROUP a, b;
    // a.ships differs from 1 on purpose: the first group counts as one ship whatever its number.
    // Adding b then gives 1 + 2 = 3, which only happens to equal a.ships.
    a.ships = 3;
    b.ships = 2;
    // Doubling this tech turns the attack of 10 into 20 for the second group, so the tooltip has
    // to switch to the template with ranges.
    b.tech[1] = 2;
    ShipPicture one = Picture({1, 10, 5, 0, 1}, {a});
    EXPECT_EQ(one.initialCount, 1) << "the calculator's picture counts one ship";
    ShipPicture p = Picture({1, 10, 5, 0, 1}, {a, b});
    EXPECT_EQ(p.initialCount, 3);
    EXPECT_EQ(p.aliveCount, 3);
    EXPECT_EQ(PictureTooltip(one), QStringLiteral("Cruiser of Zorg: 1 ships, attack 10.00, defence ") +
                                       QString::number(double(one.Defence(a)), 'f', 2));
    EXPECT_TRUE(PictureTooltip(p).contains(QStringLiteral("attack 10.00-20.00")));
    // With no ship left alive the tooltip is empty, even though initialCount is still 3.
    p.aliveCount = 0;
    EXPECT_EQ(PictureTooltip(p), QString());
}

TEST(BattlePictures, SidesFillColumnsFromTheirInnerEdge) {
    std::vector<ShipPicture> pictures;
    for (int guns : {0, 1, 1}) pictures.push_back(Picture({4, 1, 0, 0, guns}));
    std::vector<ShipPicture*> side;
    // Pointers are taken only once the vector is full; a later push_back could move the pictures
    // and leave them dangling.
    for (ShipPicture& p : pictures) side.push_back(&p);
    // Room for two and a half pictures: two fit in a column and a third does not.
    const QRectF area(0, 0, 400, pictures[1].bounds.height() * 2.5);
    const QSizeF grouped = ArrangePictures(side, area, 0, 1, true, true);
    EXPECT_DOUBLE_EQ(grouped.height(), 2 * pictures[1].bounds.height()) << "the armed pair stack in one column";
    EXPECT_LT(pictures[0].x, 400);
    EXPECT_LT(pictures[1].x, pictures[0].x) << "side 0 fills leftwards, a new bucket a new column";
    EXPECT_EQ(pictures[1].x, pictures[2].x);
    EXPECT_LT(pictures[1].y, pictures[2].y);
    // Side 1 without grouping by armament. The 1e-9 turns the comparison into "no wider than",
    // because three ships can still need two columns here.
    const QSizeF joined = ArrangePictures(side, area, 1, 1, false, true);
    EXPECT_LT(joined.width(), grouped.width() + 1e-9);
    EXPECT_GT(pictures[0].x, 0);
}

TEST(BattlePictures, VolleysGroupShotsOfOneShooter) {
    S_VOLLEY v;
    // The 3 after a 0 is expected in the first target's first, and the 2 after a 1 in the second
    // target's second. The two refused shots must leave the volley as it was, hence still two
    // targets.
    StartVolley(v, {1, 1, 2, 5, 0, 3, false});
    EXPECT_TRUE(AddShotToVolley(v, {1, 1, 2, 6, 1, 2, false}));
    EXPECT_FALSE(AddShotToVolley(v, {1, 2, 2, 6, 1, 2, false})) << "another shooter";
    EXPECT_FALSE(AddShotToVolley(v, {1, 1, 2, 6, 0, 1, true})) << "a stand-alone shot never joins";
    ASSERT_EQ(v.targets.size(), 2u);
    EXPECT_EQ(v.targets[0].first, 3);
    EXPECT_EQ(v.targets[1].second, 2);
    S_VOLLEY alone;
    StartVolley(alone, {1, 1, 2, 6, 0, 1, true});
    EXPECT_EQ(alone.targets.size(), 1u);
    EXPECT_FALSE(AddShotToVolley(alone, {1, 1, 2, 6, 0, 1, false})) << "the shot after it starts another volley";
}

TEST(BattlePictures, ADrawnSceneShowsTheShips) {
    TestApp();
    std::vector<ShipPicture> pictures;
    for (int guns : {0, 3}) pictures.push_back(Picture({9, 4, 2, 1, guns}));
    // Highlight, losses and fade are set so that DrawSide also runs with these states; the pixel
    // count below does not check how each one looks.
    pictures[1].highlighted = true;
    pictures[0].volleyLosses = 2;
    pictures[0].fade = 10;
    std::vector<ShipPicture*> left{&pictures[0]}, right{&pictures[1]};
    QImage image(300, 120, QImage::Format_ARGB32);
    image.fill(Qt::black);
    ArrangePictures(left, QRectF(0, 0, 150, 120), 0, 3, true, true);
    ArrangePictures(right, QRectF(150, 0, 150, 120), 1, 3, true, true);
    QPainter painter(&image);
    DrawSide(left, painter, 0, 3, 0);
    DrawSide(right, painter, 1, 3, 0);
    // Ends painting before the image is saved and its pixels are read.
    painter.end();
    image.save(QStringLiteral(ZELK_BINARY_DIR "/battle_scene.png"));
    int lit = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) lit += image.pixelColor(x, y) != QColor(Qt::black);
    EXPECT_GT(lit, 300);
}

TEST(BattlePictures, TheCalculatorsPictureShrinksToFitAndNeverGrows) {
    struct Case {
        QSizeF bounds, area;
        double scale;
    };
    // A picture that is too large is scaled by 1 / (1.1 * ratio), with the larger of the two
    // ratios. 400 by 300 in 200 by 100 has ratios 2 and 3, which gives 1 / 3.3, about 0.303. The
    // 1.1 applies only when shrinking, so an exact fit stays at 1.
    const Case cases[] = {
        {{50, 40}, {200, 100}, 1},                // fits: drawn as measured
        {{200, 100}, {200, 100}, 1},              // exactly the area
        {{400, 100}, {200, 100}, 1 / (1.1 * 2)},  // too wide
        {{100, 300}, {200, 100}, 1 / (1.1 * 3)},  // too high: the larger ratio counts
        {{400, 300}, {200, 100}, 1 / (1.1 * 3)},  // both
        {{100, 100}, {0, 100}, 1},                // no area to fit
    };
    for (const Case& c : cases)
        EXPECT_NEAR(DesignPictureScale(c.bounds, c.area), c.scale, 1e-9)
            << c.bounds.width() << "x" << c.bounds.height();
}

TEST(BattlePictures, TheCalculatorsPictureFacesLeftInTheMiddle) {
    TestApp();
    // Each call starts from a new black image, and the painter is destroyed on return, so the
    // pixels can be read straight afterwards.
    auto draw = [](const S_PICTUREDESIGN& design, const S_PICTUREGROUP& group, QImage& image) {
        image = QImage(200, 100, QImage::Format_ARGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        return DrawDesignPicture(painter, QRectF(0, 0, 200, 100), design, group, Qt::green, 0);
    };
    auto lit = [](const QImage& image, int from, int to) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = from; x < to; ++x) n += image.pixelColor(x, y) != QColor(Qt::black);
        return n;
    };
    QImage image;
    // No mass: nothing is drawn; a load alone in an empty hull still has mass.
    EXPECT_FALSE(draw({}, S_PICTUREGROUP(), image));
    EXPECT_EQ(lit(image, 0, 200), 0);
    S_PICTUREGROUP loaded;
    loaded.load = 3;
    EXPECT_TRUE(draw({}, loaded, image));
    // A gunned ship is drawn turned round: the picture mirrors the one the battle viewer draws facing right.
    const S_PICTUREDESIGN gunned{6, 3, 2, 1, 4};
    EXPECT_TRUE(draw(gunned, S_PICTUREGROUP(), image));
    image.save(QStringLiteral(ZELK_BINARY_DIR "/design_picture.png"));
    EXPECT_GT(lit(image, 0, 200), 100);
    QImage facingRight(200, 100, QImage::Format_ARGB32);
    facingRight.fill(Qt::black);
    {
        ShipPicture p = CreatePicture(QRectF(), gunned, S_PICTUREGROUP(), Qt::green);
        QFont font(QStringLiteral("Arial"));
        font.setPointSize(10);
        // Label sizes take part in centring the picture, so they have to be measured as
        // DrawDesignPicture measures them or the two ships would not line up.
        const QFontMetricsF metrics(font);
        MeasurePicture(p, [&](const QString& text) { return metrics.size(0, text); });
        QPainter painter(&facingRight);
        // The picture is centred on its own origin, so this puts it in the middle of the 200 by
        // 100 image. No scale is applied, so the design must be small enough to be drawn at 1.
        painter.translate(100, 50);
        DrawPicture(p, painter, 0);
    }
    // Flipping both ways is a half turn: pixel (x, y) moves to (199 - x, 99 - y).
    const QImage turned = facingRight.mirrored(true, true);
    int differing = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            const QColor a = image.pixelColor(x, y), b = turned.pixelColor(x, y);
            // Small colour differences, up to 60 summed over the three channels, are tolerated as
            // edge smoothing; beyond that, fewer than a twentieth of the lit pixels may differ.
            differing +=
                std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 60;
        }
    EXPECT_LT(differing, lit(image, 0, 200) / 20);
    EXPECT_GT(lit(facingRight, 0, 100), 0);
    // A design far larger than the area still fits inside it.
    EXPECT_TRUE(draw({5000, 300, 4000, 2000, 40}, S_PICTUREGROUP(), image));
    // At the scale tested above, a shrunk picture is at most 100 / 1.1, about 91 pixels high, so
    // the outermost rows and columns stay black. The count at the end makes sure that something
    // was drawn at all.
    for (int x : {0, 199})
        for (int y = 0; y < 100; ++y) EXPECT_EQ(image.pixelColor(x, y), QColor(Qt::black)) << x << "," << y;
    for (int y : {0, 99})
        for (int x = 0; x < 200; ++x) EXPECT_EQ(image.pixelColor(x, y), QColor(Qt::black)) << x << "," << y;
    EXPECT_GT(lit(image, 0, 200), 1000);
}

}  // namespace
