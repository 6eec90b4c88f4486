#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <atomic>
#include <cmath>
#include <string>
#include <thread>

#include "client/mapview/MapObjectBuilder.h"
#include "client/mapview/MapPainter.h"
#include "client/mapview/tests/MapTestSupport.h"
#include "platform/ThreadPriority.h"

namespace {
constexpr QRgb kBackground = 0xFF000000;

S_MAPPAINTSETTINGS Settings(int quality = 0) {
    S_MAPPAINTSETTINGS s;
    s.quality = quality;
    for (const S_COLORDEFAULT& d : g_ColorDefaults) s.colors[d.item.id] = d.item;
    s.colors[COLOR_BACKGROUND].screen = RGB(0, 0, 0);
    s.colors[COLOR_GRID].screen = RGB(0, 200, 0);
    s.colors[COLOR_ROUTES].screen = RGB(255, 255, 0);
    s.flags = {0x00, 0x00, 0x00};
    return s;
}

S_MAPOBJECT Planet(float x, float y, float r, int32_t argb) {
    S_MAPOBJECT o;
    o.kind = MAPOBJ_PLANET;
    o.x = x;
    o.y = y;
    o.shapeRect = QRectF(x - r, y - r, 2 * r, 2 * r);
    o.EditExtra().highlightRect = o.shapeRect.adjusted(-1, -1, 1, 1);
    o.bounds = o.Extra().highlightRect;
    o.color = argb;
    o.inReach = 1;
    return o;
}

// A 100-unit map at scale 1, painted into a 200 x 200 picture (a 100 x 100 window).
QImage Render(const S_MAPPAINTSETTINGS& s, const std::vector<S_MAPOBJECT>& records, float x = 0, float y = 0) {
    CMapViewport view;
    view.SetMapSize(100);
    view.SetClientSize(QSize(100, 100));
    view.Snapshot() = S_SNAPSHOT{x, y, 1.0f, false};
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    RenderMapPicture(image, view, s, records);
    return image;
}

// Labels need the font system, which needs an application.
void EnsureGuiApplication() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "mapview_tests";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);  // lives until the process ends
}

// The picture point of a map point at pan (0, 0): the square spans 50..150.
QPoint At(float x, float y) { return QPoint(int(50 + x), int(50 + y)); }
}  // namespace

TEST(MapPainter, GridLabelsRunFromA9ToJ0) {
    EXPECT_EQ(GridCellLabel(0, 0), "A9");
    EXPECT_EQ(GridCellLabel(9, 9), "J0");
    EXPECT_EQ(GridCellLabel(2, 4), "C5");
}

TEST(MapPainter, GridDrawsCellEdgesOnlyWithItsSwitch) {
    S_MAPPAINTSETTINGS s = Settings();
    const QPoint onEdge = At(30, 45);  // the left edge of column D
    EXPECT_EQ(Render(s, {}).pixel(onEdge), kBackground);
    s.flags[0] = 0x40;
    const QImage withGrid = Render(s, {});
    EXPECT_EQ(QColor(withGrid.pixel(onEdge)).green(), 200);
}

TEST(MapPainter, DimmingKeepsAThirdOfTheAlpha) {
    EXPECT_EQ(DimmedColor(QColor::fromRgba(0xFFFF0000)).alpha(), 85);
    EXPECT_EQ(DimmedColor(QColor::fromRgba(0x80FF0000)).alpha(), 42);
}

// The picture is painted over an opaque background, so every pixel stays
// opaque: a dimmed planet's label (a third of its colour's alpha) is blended
// into what lies under it, with or without smoothed text, wherever the label
// lies in the picture.
TEST(MapPainter, TranslucentLabelsAreBlendedIntoThePicture) {
    EnsureGuiApplication();
    struct Case {
        int quality;
        uint8_t textFlags;  // labels, and smoothed text with 0x80
        float x, y;
    };
    for (const Case c : {Case{0, 0x02, 30, 40}, Case{2, 0x02, 60, 75}, Case{2, 0x82, 30, 40}}) {
        S_MAPOBJECT planet = Planet(c.x, c.y, 3, int32_t(0xFFFF0000));
        planet.inReach = 0;  // dimmed with the reach switch
        planet.name = u"Dimmed";
        planet.EditExtra().nameRect = QRectF(c.x - 10, c.y + 4, 20, 4);
        planet.bounds = planet.Extra().highlightRect.united(planet.Extra().nameRect);
        S_MAPPAINTSETTINGS s = Settings(c.quality);
        s.flags = {0x80, c.textFlags, 0x00};
        s.objectsFactor = 0.25f;  // labels of about 3 pixels
        const QImage image = Render(s, {planet});
        int translucent = 0, blended = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                translucent += qAlpha(image.pixel(x, y)) != 255;
                blended += QRectF(At(c.x - 10, c.y + 4), QSizeF(20, 4)).contains(QPointF(x + 0.5, y + 0.5)) &&
                           image.pixel(x, y) != kBackground;
            }
        EXPECT_EQ(translucent, 0) << "quality " << c.quality << " at " << c.x << ", " << c.y;
        EXPECT_GT(blended, 0) << "quality " << c.quality << ": the label is drawn";
    }
}

// A label is drawn where a layout of its text in a box at its point puts it,
// pixel for pixel: plain lines from their baseline, other texts (letters
// beyond Latin-1, a line break, a soft hyphen) laid out; at any scale and
// offset of the tile, with plain and smoothed text, in a bold or slanted face.
TEST(MapPainter, LabelsLieWhereALayoutInTheirBoxPutsThem) {
    EnsureGuiApplication();
    const std::u16string names[] = {u"Planet 12",
                                    u"#123",
                                    u"\u00c4\u00d6\u00fc \u00e9\u00f1 x.y-z_(q)",
                                    u"  leading blanks",
                                    u"WWW iii",
                                    u"\u041f\u043b\u0430\u043d\u0435\u0442\u0430",
                                    u"two\nlines",
                                    u"soft\u00adhyphen",
                                    u"AVATAR Wa To. fi ffl"};
    struct Case {
        bool smoothText, bold, italic;
        double scale, dx, dy;
        float x, y;
    };
    const Case cases[] = {{false, false, false, 1.07, 3.25, 7.5, 12.3f, 40.71f},
                          {false, true, false, 4.5, -120.4, -80.02, 30.017f, 25.5f},
                          {true, false, true, 0.8, 11.0, 0.37, 5.55f, 60.125f},
                          {true, true, true, 11.3, -301.7, -610.9, 33.3f, 66.61f},
                          {false, false, false, 40.0, -1500.3, -1200.7, 40.2f, 30.1f}};
    for (const Case& c : cases)
        for (const std::u16string& name : names) {
            S_MAPPAINTSETTINGS s = Settings();
            s.flags[1] = c.smoothText ? 0x82 : 0x02;
            s.quality = 2;
            s.font.bold = c.bold;
            s.font.italic = c.italic;
            const S_MAPPAINTTOOLS tools(s, float(c.scale), 100);
            S_MAPOBJECT note;
            note.kind = MAPOBJ_NOTE;
            note.noteKind = 1;
            note.name = name;
            note.color = int32_t(0xFFFFC040);
            note.shapeRect = QRectF(c.x, c.y, 20, 3);
            note.bounds = note.shapeRect;
            const QTransform tile(c.scale, 0, 0, c.scale, c.dx, c.dy);
            QImage drawn(400, 300, QImage::Format_ARGB32_Premultiplied), laidOut = drawn;
            drawn.fill(kBackground);
            laidOut.fill(kBackground);
            {
                QPainter p(&drawn);
                p.setRenderHint(QPainter::TextAntialiasing, s.SmoothText());
                p.setWorldTransform(tile);
                PaintMapObject(p, note, tools);
            }
            {
                QPainter p(&laidOut);
                p.setRenderHint(QPainter::TextAntialiasing, s.SmoothText());
                p.setWorldTransform(QTransform::fromScale(1.0 / kMapTextScale, 1.0 / kMapTextScale) * tile);
                p.setFont(tools.labelFont);
                p.setPen(ArgbColor(note.color));
                p.drawText(QRectF(note.shapeRect.topLeft() * kMapTextScale, QSizeF(0, 0)),
                           Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, QString::fromStdU16String(name));
            }
            QImage background = drawn;
            background.fill(kBackground);
            EXPECT_NE(drawn, background) << "drawn at all";
            EXPECT_TRUE(drawn == laidOut) << QString::fromStdU16String(name).toStdString() << " at scale " << c.scale;
        }
}

TEST(MapPainter, ASelectedPlanetsLabelIsReadOnTheMapsBackground) {
    EnsureGuiApplication();
    S_MAPPAINTSETTINGS s = Settings(0);
    s.flags[1] = 0x02;  // labels, drawn without smoothing
    const double scale = 4;
    const S_MAPPAINTTOOLS tools(s, float(scale), 100);
    for (const int32_t colour : {int32_t(0xFFFFFFFF), int32_t(0xFFFF2020)}) {
        SCOPED_TRACE(colour);
        S_MAPOBJECT planet = Planet(20, 20, 3, colour);
        planet.name = u"Zorgonia";
        planet.selected = 1;
        planet.EditExtra().nameRect = QRectF(12, 24, 24, 5);
        QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
        image.fill(kBackground);
        {
            QPainter p(&image);
            p.setWorldTransform(QTransform::fromScale(scale, scale));
            PaintMapObject(p, planet, tools);
        }
        // Inside the label's box: the background and the label in its planet's colour, not the
        // highlight's half tone of that colour.
        const QColor full = ArgbColor(colour);
        const QRect box =
            QTransform::fromScale(scale, scale).mapRect(planet.Extra().nameRect).toAlignedRect().adjusted(3, 3, -3, -3);
        int halfTone = 0, text = 0, all = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                ++all;
                halfTone += std::abs(c.red() - full.red() / 2) < 24 && std::abs(c.green() - full.green() / 2) < 24 &&
                            c.red() + c.green() + c.blue() > 60;
                text += c == full;
            }
        EXPECT_LT(halfTone, all / 10) << halfTone << " of " << all;
        EXPECT_GT(text, 0) << "no label";
    }
}

TEST(MapPainter, SolidPlanetsAtQualityZeroAndGradientsAtTwo) {
    const S_MAPOBJECT p = Planet(50, 50, 10, int32_t(0xFFFF0000));
    const QImage flat = Render(Settings(0), {p});
    EXPECT_EQ(flat.pixel(At(50, 50)), 0xFFFF0000u);
    EXPECT_EQ(flat.pixel(At(55, 47)), 0xFFFF0000u);
    const QImage smooth = Render(Settings(2), {p});
    // Towards the edge the gradient has faded towards the background.
    EXPECT_LT(QColor(smooth.pixel(At(57, 57))).red(), 200);
}

TEST(MapPainter, OutOfReachAndHiddenPlanets) {
    S_MAPOBJECT p = Planet(50, 50, 10, int32_t(0xFFFF0000));
    p.inReach = 0;
    S_MAPPAINTSETTINGS s = Settings(0);
    EXPECT_EQ(Render(s, {p}).pixel(At(50, 50)), 0xFFFF0000u);
    s.flags[0] = 0x80;  // dim planets out of reach
    const int dimmed = QColor(Render(s, {p}).pixel(At(50, 50))).red();
    EXPECT_NEAR(dimmed, 85, 2);

    S_MAPOBJECT hidden = Planet(50, 50, 10, int32_t(0xFFFF0000));
    hidden.EditExtra().rule.hidden = 1;
    s.flags = {0, 0, 0};
    EXPECT_EQ(Render(s, {hidden}).pixel(At(50, 50)), kBackground);
    s.flags[1] = 0x01;  // show hidden planets dimmed
    EXPECT_NEAR(QColor(Render(s, {hidden}).pixel(At(50, 50))).red(), 85, 2);
}

TEST(MapPainter, DimmedPlanetsCarryNoBattleCross) {
    S_MAPPAINTSETTINGS s = Settings(0);
    s.colors[COLOR_SHOOT_LINE].screen = RGB(0, 0, 255);
    s.flags = {0x80, 0x40, 0x00};
    S_MAPOBJECT p = Planet(50, 50, 2, int32_t(0xFFFF0000));
    p.battleStyle = 2;
    p.EditExtra().battleRect = QRectF(40, 40, 20, 20);
    p.bounds = p.Extra().battleRect;
    const QPoint onCross = At(43, 43);
    EXPECT_GT(QColor(Render(s, {p}).pixel(onCross)).blue(), 0);
    p.inReach = 0;
    EXPECT_EQ(Render(s, {p}).pixel(onCross), kBackground);
}

TEST(MapPainter, ALineIsDrawnOnlyInTilesItsSegmentReaches) {
    const S_MAPPAINTSETTINGS s = [] {
        S_MAPPAINTSETTINGS v = Settings(0);
        v.flags[0] = 0x01;  // routes
        return v;
    }();
    S_MAPOBJECT line;
    line.kind = MAPOBJ_LINE;
    line.family = MAPFAMILY_ROUTE;
    MapTileTransforms tiles;
    tiles.fill(QTransform());
    const QRectF clip(0, 0, 100, 100);
    const S_MAPPAINTTOOLS tools(s, 1.0f, 100);
    auto paint = [&](QPointF a, QPointF b) {
        line.shapeRect = QRectF(a, QSizeF(b.x() - a.x(), b.y() - a.y()));
        line.bounds = line.shapeRect.normalized();
        QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        PaintObjectInTiles(painter, line, tiles, clip, tools);
        painter.end();
        int lit = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x) lit += image.pixel(x, y) != kBackground;
        return lit;
    };
    // The box meets the clip at its corner; the segment passes beside it.
    EXPECT_EQ(paint({90, 130}, {130, 90}), 0);
    EXPECT_GT(paint({50, 150}, {60, 50}), 0);
    EXPECT_GT(paint({20, 20}, {30, 30}), 0);  // starts inside
}

TEST(MapPainter, AnObjectAtTheSeamShowsOnBothSides) {
    // Panned by half the map: its left and right edges meet in the middle of the picture (x 100).
    const S_MAPOBJECT left = Planet(1, 10, 3, int32_t(0xFFFF0000));
    const S_MAPOBJECT right = Planet(99, 30, 3, int32_t(0xFF00FF00));
    const QImage image = Render(Settings(0), {left, right}, 50, 50);
    EXPECT_EQ(image.pixel(99, 110), 0xFFFF0000u);
    EXPECT_EQ(image.pixel(102, 110), 0xFFFF0000u);
    EXPECT_EQ(image.pixel(98, 130), 0xFF00FF00u);
    EXPECT_EQ(image.pixel(101, 130), 0xFF00FF00u);
}

TEST(MapPainter, MarkersFollowTheirFamilySwitches) {
    S_MAPOBJECT g;
    g.kind = MAPOBJ_GROUP;
    g.family = MAPFAMILY_GROUP;
    g.mass = 1;
    g.shapeRect = QRectF(45, 45, 10, 10);
    g.bounds = g.shapeRect;
    g.color = int32_t(0xFF00FFFF);
    S_MAPPAINTSETTINGS s = Settings(0);
    struct Case {
        uint8_t byte0;
        bool drawn;
    };
    for (const Case c : {Case{0x00, false}, Case{0x08, true}, Case{0x18, false}}) {
        s.flags[0] = c.byte0;
        EXPECT_EQ(Render(s, {g}).pixel(At(50, 50)) != kBackground, c.drawn) << int(c.byte0);
    }
}

// A course is dashed four pixels on, two off, counted from where the group
// is (the line's start), whichever way it runs and at either quality.
TEST(MapPainter, CourseDashesCountFromTheLinesStart) {
    S_MAPPAINTSETTINGS s = Settings(0);
    s.flags[0] = 0x08;  // groups and their courses
    S_MAPOBJECT course;
    course.kind = MAPOBJ_LINE;
    course.family = MAPFAMILY_GROUP;
    course.mass = 5;
    struct Case {
        float from, to;  // map x at y 30.5: picture row 80
        int quality;
    };
    for (const Case c : {Case{10.2f, 60, 0}, Case{60, 10.2f, 0}, Case{13.7f, 70, 2}, Case{70, 13.7f, 2}}) {
        s.quality = c.quality;
        course.shapeRect = QRectF(c.from, 30.5, c.to - c.from, 0.0001);
        course.bounds = course.shapeRect.normalized();
        const QImage image = Render(s, {course});
        // Lit columns of row 80 in the order the course runs, from its first.
        const bool right = c.to > c.from;
        const int first = right ? int(std::ceil(50 + c.from - 0.5)) : int(std::floor(50 + c.from - 0.5));
        const int last = right ? int(std::ceil(50 + c.to - 0.5)) - 1 : int(std::floor(50 + c.to - 0.5)) + 1;
        std::string seen, expected;
        for (int x = first, k = 0; right ? x <= last : x >= last; x += right ? 1 : -1, ++k) {
            seen += image.pixel(x, 80) != kBackground ? '#' : '.';
            expected += k % 6 < 4 ? '#' : '.';
        }
        EXPECT_EQ(seen, expected) << c.from << " to " << c.to << ", quality " << c.quality;
        EXPECT_EQ(image.pixel(right ? first - 1 : first + 1, 80), kBackground);
    }
}

// A straight link is filled by the picture's own rasterizing when smoothed:
// its pixels must be those the painter strokes it with, over any pixels
// beneath, whichever way it runs, steep or flat, at any scale and pan, and
// where it reaches past the picture or across the map's seam.
TEST(MapPainter, StraightSmoothLinksHaveThePaintersPixels) {
    struct Case {
        QPointF a, b;
        float scale, panX, panY;
        bool selected;
    };
    const Case cases[] = {
        {{10, 10}, {90, 85}, 1.0f, 0, 0, false},
        {{90, 85}, {10, 10}, 1.0f, 0, 0, false},
        {{20.3, 5.7}, {27.9, 96.1}, 1.3f, 3.3f, 1.9f, true},
        {{5.1, 40.2}, {97.3, 44.9}, 0.77f, 0.4f, 0, false},
        {{70.6, 60.2}, {2.4, 58.8}, 2.1f, 0.25f, 0.6f, true},
        {{50, 5}, {50, 95}, 1.0f, 0.5f, 0.5f, false},
        {{3, 50.5}, {97, 50.5}, 1.0f, 0, 0, true},
        {{1.5, 98.5}, {98.5, 1.5}, 1.6f, 50, 50, false},
        {{40.2, 40.7}, {40.9, 41.1}, 3.0f, 0, 0, false},
    };
    EnsureGuiApplication();
    const S_MAPPAINTSETTINGS s = Settings(2);
    for (const Case& c : cases) {
        S_MAPOBJECT link;
        link.kind = MAPOBJ_LINK_LINE;
        link.selected = c.selected;
        link.points = {c.a, c.b};
        link.shapeRect = link.bounds = QRectF(c.a, c.b).normalized().adjusted(-1e-3, -1e-3, 1e-3, 1e-3);
        CMapViewport view;
        view.SetMapSize(100);
        view.SetClientSize(QSize(100, 100));
        view.Snapshot() = S_SNAPSHOT{c.panX, c.panY, c.scale, false};
        MapTileTransforms tiles;
        QTransform main;
        view.TileTransforms(tiles, main, 1.0f, QPointF(100, 100));
        const S_MAPPAINTTOOLS tools(s, c.scale, 100);
        // Pixels of every colour and opacity beneath, the same in both pictures.
        QImage written(200, 200, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x)
                written.setPixel(x, y, qPremultiply(qRgba(x * 5 % 256, y * 3 % 256, (x ^ y) % 256, (x + y) % 256)));
        const QImage beneath = written.copy();
        QImage stroked = written.copy();
        {
            QPainter p(&written);
            p.setRenderHint(QPainter::Antialiasing);
            PaintObjectInTiles(p, link, tiles, QRectF(0, 0, 200, 200), tools);
        }
        {
            QPainter p(&stroked);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(c.selected ? tools.hyperchannelSelected : tools.hyperchannel);
            for (const QTransform& tile : tiles) {
                p.setWorldTransform(tile);
                p.drawPolyline(QPolygonF({c.a, c.b}));
            }
        }
        int differing = 0, drawn = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x) {
                differing += written.pixel(x, y) != stroked.pixel(x, y);
                drawn += stroked.pixel(x, y) != beneath.pixel(x, y);
            }
        EXPECT_GT(drawn, 0);
        EXPECT_EQ(differing, 0) << c.a.x() << "," << c.a.y() << " to " << c.b.x() << "," << c.b.y() << " at scale "
                                << c.scale;
    }
}

TEST(MapPainter, PlanetMoveTravelFollowsTheProductionMix) {
    // (1 - 0.0004 x 100) x ((0.75 x 200 + 0.25 x 400) x 10 x 2 / 100)
    EXPECT_NEAR(PlanetMoveTravel(100, 200, 400, 2, false), 0.96 * 50.0, 1e-3);
    EXPECT_NEAR(PlanetMoveTravel(100, 200, 400, 2, true), 0.96 * (0.9 * 200 + 0.1 * 400) * 0.2, 1e-3);
    EXPECT_EQ(PlanetMoveTravel(0, 200, 400, 2, false), 0.0f);
}

TEST(MapPainter, WithoutAMapOnlyTheBackgroundShows) {
    CMapViewport view;
    view.SetClientSize(QSize(50, 50));
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    RenderMapPicture(image, view, Settings(0), {Planet(0, 0, 10, int32_t(0xFFFF0000))});
    EXPECT_EQ(image.pixel(50, 50), kBackground);
}

TEST(MapPainter, TracksOfUnidentifiedGroupsNeedBothSwitches) {
    S_MAPOBJECT line;
    line.kind = MAPOBJ_LINE;
    line.family = MAPFAMILY_UNIDENTIFIED;
    line.shapeRect = QRectF(20, 20, 60, 50);
    line.bounds = line.shapeRect;
    S_MAPPAINTSETTINGS s = Settings(0);
    s.colors[COLOR_UNIDENTIFIED_TRACKS].screen = RGB(255, 255, 255);
    auto lit = [&](uint8_t byte0, int mode = 0) {
        s.flags[0] = byte0;
        s.mode = mode;
        const QImage image = Render(s, {line});
        int n = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x) n += image.pixel(x, y) != kBackground;
        return n;
    };
    EXPECT_EQ(lit(0x20), 0);  // the tracks switch alone
    EXPECT_EQ(lit(0x02), 0);
    EXPECT_GT(lit(0x22), 0);
    EXPECT_EQ(lit(0x22, 5), 0);  // a track ruler shows its own track instead
}

namespace {
// Overlays of a 100-unit map at scale 2 in a 200 x 200 window; counts lit pixels.
int OverlayPixels(const S_MAPOVERLAY& overlay, const S_MAPPAINTSETTINGS& s, QImage* out = nullptr) {
    CMapViewport view;
    view.SetMapSize(100);
    view.SetClientSize(QSize(200, 200));
    view.Snapshot() = S_SNAPSHOT{0, 0, 2, false};
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter p(&image);
    PaintMapOverlays(p, view, s, overlay);
    p.end();
    int n = 0;
    for (int y = 2; y < 198; ++y)
        for (int x = 2; x < 198; ++x) n += image.pixel(x, y) != kBackground;
    if (out) *out = image;
    return n;
}
}  // namespace

TEST(MapPainter, ModeOverlaysFollowThePointerMode) {
    S_MAPPAINTSETTINGS s = Settings(0);
    S_MAPOVERLAY o;
    o.band = QRectF(50, 50, 60, 40);
    EXPECT_EQ(OverlayPixels(o, s), 0);  // idle: only the border, outside the counted area
    for (int mode : {3, 4, 7, 9}) {
        o.mode = mode;
        EXPECT_GT(OverlayPixels(o, s), 0) << mode;
    }
    o.mode = 14;
    EXPECT_EQ(OverlayPixels(o, s), 0);
}

TEST(MapPainter, GridCirclesNeedAPointARadiusAndTheSwitchAndStopAtRadiusNum) {
    S_MAPPAINTSETTINGS s = Settings(0);
    s.colors[COLOR_GRID].screen = RGB(255, 255, 255);
    S_MAPOVERLAY o;
    o.selectionPoint = QPointF(50, 50);
    o.circleRadius = 10;
    o.circlesOn = true;
    EXPECT_EQ(OverlayPixels(o, s), 0);  // no selection point yet
    o.selectionPointValid = true;
    s.radiusNum = 1;
    const int one = OverlayPixels(o, s);
    EXPECT_GT(one, 0);
    s.radiusNum = 3;
    QImage image;
    EXPECT_GT(OverlayPixels(o, s, &image), one);
    // The third circle (radius 30 units, 60 pixels) passes through (100 + 60, 100).
    EXPECT_NE(image.pixel(160, 100), kBackground);
    EXPECT_EQ(image.pixel(180, 100), kBackground);
    o.circlesOn = false;
    EXPECT_EQ(OverlayPixels(o, s), 0);
}

TEST(MapPainter, MoveTargetOverlayDrawsAtMostNinetyNineTurnCircles) {
    S_MAPPAINTSETTINGS s = Settings(0);
    S_MAPOVERLAY o;
    o.mode = 12;
    o.subMode = 3;
    o.pickTarget = QPointF(90, 50);
    S_MAPOVERLAY::S_PICKED planet;
    planet.position = QPointF(10, 50);
    planet.circleRadius = 1;
    planet.travel = 0.001f;  // rounds to 0.00: no circles
    o.picked = {planet};
    const int line = OverlayPixels(o, s);
    EXPECT_GT(line, 0);
    o.picked[0].travel = 0.1f;  // 800 possible steps, 99 drawn
    EXPECT_GT(OverlayPixels(o, s), line);
}

namespace {
// The picture as one painter over all of it paints it: the background, the
// grid and every record in every tile that meets the map square.
QImage PaintedWhole(const CMapViewport& view, const S_MAPPAINTSETTINGS& s, const std::vector<S_MAPOBJECT>& records,
                    QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    const float mapSize = view.MapSize();
    const S_MAPPAINTTOOLS tools(s, view.Snapshot().scale, mapSize);
    image.fill(tools.background);
    MapTileTransforms tiles;
    QTransform main;
    view.TileTransforms(tiles, main, 1.0f, QPointF(size.width() / 2, size.height() / 2));
    const QRectF clip =
        QRectF(0, 0, size.width(), size.height()).intersected(main.mapRect(QRectF(0, 0, mapSize, mapSize)));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, s.Smooth());
    p.setRenderHint(QPainter::TextAntialiasing, s.SmoothText());
    p.setRenderHint(QPainter::SmoothPixmapTransform, s.Smooth());
    p.setClipRect(clip);
    const double cell = mapSize / 10.0;
    for (const QTransform& tile : tiles)
        for (int col = 0; col < 10; ++col)
            for (int row = 0; row < 10; ++row) {
                const QRectF box(col * cell, row * cell, cell, cell);
                if (!tile.mapRect(box).intersects(clip)) continue;
                p.setWorldTransform(tile);
                p.setPen(tools.gridPen);
                p.drawLine(box.topLeft(), box.bottomLeft());
                p.drawLine(box.topLeft(), box.topRight());
                const QTransform world = p.worldTransform();
                p.setWorldTransform(QTransform::fromScale(1.0 / kMapTextScale, 1.0 / kMapTextScale) * world);
                p.setFont(tools.gridFont);
                p.setPen(tools.grid);
                p.drawText(QRectF(box.topLeft() * kMapTextScale, box.size() * kMapTextScale),
                           Qt::AlignCenter | Qt::TextDontClip, GridCellLabel(col, row));
                p.setWorldTransform(world);
            }
    for (const S_MAPOBJECT& o : records) PaintObjectInTiles(p, o, tiles, clip, tools);
    return image;
}
}  // namespace

// A large picture is painted in bands at once: every pixel must be the one a
// paint of the whole picture gives, also where records and labels cross the
// edges of the bands or the seams of the wrapped map, and where a band draws
// links and areas through a painter over its own rows.
TEST(MapPainter, APicturePaintedInBandsEqualsOnePaintedWhole) {
    EnsureGuiApplication();
    CMapTestGame game;
    CFixedMeasurer measurer;
    S_MAPBUILDINPUT input;
    input.measurer = &measurer;
    for (const S_COLORDEFAULT& d : g_ColorDefaults) input.colors[d.item.id] = d.item;
    S_MAPRENDERRESULT built;
    S_MAPLAYOUTCONTEXT ctx;
    ASSERT_EQ(BuildMapObjects(game.DB(), input, built, ctx), EMapBuild::Done);
    ASSERT_GT(built.mapSize, 0);
    const float size = built.mapSize;
    // Records reaching over several bands: a long line, a large closed area, a
    // wide hypocentre disc and planets with long labels across the map.
    S_MAPOBJECT line;
    line.kind = MAPOBJ_LINE;
    line.family = MAPFAMILY_ROUTE;
    line.shapeRect = QRectF(size * 0.1, size * 0.05, size * 0.7, size * 0.9);
    line.bounds = line.shapeRect;
    built.objects.push_back(line);
    S_MAPOBJECT area;
    area.kind = MAPOBJ_AREA;
    area.battleStyle = 1;
    area.points = {{size * 0.2, size * 0.1}, {size * 0.9, size * 0.5}, {size * 0.3, size * 0.95}};
    area.shapeRect = area.bounds = QRectF(size * 0.2, size * 0.1, size * 0.7, size * 0.85);
    built.objects.push_back(area);
    // A link and an open area across the map: the bands paint these through
    // painters over their own rows, which must not move a pixel.
    S_MAPOBJECT link;
    link.kind = MAPOBJ_LINK_LINE;
    link.points = {{size * 0.85, size * 0.02}, {size * 0.15, size * 0.97}};
    link.shapeRect = link.bounds = QRectF(size * 0.15, size * 0.02, size * 0.7, size * 0.95);
    built.objects.push_back(link);
    S_MAPOBJECT border = area;
    border.battleStyle = 0;
    border.points = {{size * 0.05, size * 0.9}, {size * 0.6, size * 0.03}, {size * 0.95, size * 0.7}};
    border.shapeRect = border.bounds = QRectF(size * 0.05, size * 0.03, size * 0.9, size * 0.87);
    built.objects.push_back(border);
    S_MAPOBJECT disc;
    disc.kind = MAPOBJ_HYPOCENTRE_AREA;
    disc.color = int32_t(0xFF3080FF);
    disc.shapeRect = QRectF(size * 0.3, size * 0.2, size * 0.5, size * 0.6);
    disc.EditExtra().battleRect = QRectF(size * 0.55 - 1, size * 0.5 - 1, 2, 2);
    disc.name = u"Hypocentre of a race";
    disc.EditExtra().nameRect = QRectF(size * 0.55 + 0.5, size * 0.5 - 2.5, 20, 2);
    disc.bounds = disc.shapeRect.united(disc.Extra().nameRect);
    built.objects.push_back(disc);
    // Dashed and dotted courses and group markers, which a band writes into
    // its pixels itself: the dash pattern runs on from the line's start
    // across every band edge it crosses, steep or flat, either way.
    const struct {
        int32_t family;
        float x0, y0, x1, y1;
    } courses[] = {{MAPFAMILY_GROUP, 0.05f, 0.1f, 0.9f, 0.85f},  {MAPFAMILY_GROUP, 0.7f, 0.95f, 0.6f, 0.02f},
                   {MAPFAMILY_GROUP, 0.95f, 0.4f, 0.02f, 0.55f}, {MAPFAMILY_INCOMING_SLOW, 0.3f, 0.03f, 0.35f, 0.97f},
                   {MAPFAMILY_INCOMING, 0.9f, 0.9f, 0.1f, 0.3f}, {MAPFAMILY_UNIDENTIFIED, 0.5f, 0.5f, 0.52f, 0.98f}};
    for (const auto& c : courses) {
        S_MAPOBJECT course;
        course.kind = MAPOBJ_LINE;
        course.family = c.family;
        course.mass = 5;
        course.shapeRect = QRectF(size * c.x0, size * c.y0, size * (c.x1 - c.x0), size * (c.y1 - c.y0));
        course.bounds = course.shapeRect.normalized();
        built.objects.push_back(course);
    }
    for (int i = 0; i < 60; ++i) {
        S_MAPOBJECT marker;
        marker.kind = i % 3 == 0 ? MAPOBJ_GROUP : i % 3 == 1 ? MAPOBJ_UNIDENTIFIED_GROUP : MAPOBJ_INCOMING_GROUP;
        marker.family = i % 3 == 0 ? MAPFAMILY_GROUP : i % 3 == 1 ? MAPFAMILY_UNIDENTIFIED : MAPFAMILY_INCOMING;
        marker.mass = 5;
        marker.color = int32_t(0xFF40E0D0 - uint32_t(i % 3) * 0x30000000u);
        const double half = 0.3 + 0.1 * (i % 5);
        marker.shapeRect =
            QRectF(size * float((i * 13) % 60) / 60 - half, size * float(i) / 60 - half, 2 * half, 2 * half);
        marker.bounds = marker.shapeRect;
        built.objects.push_back(marker);
    }
    for (int i = 0; i < 40; ++i) {
        S_MAPOBJECT planet = Planet(size * float(i) / 40, size * float((i * 7) % 40) / 40, 2, int32_t(0xFFFFC000));
        planet.name = u"A planet of a long name " + std::u16string(1, char16_t(u'A' + i % 26));
        planet.EditExtra().nameRect = QRectF(planet.x - 12.5, planet.y + 2.5, 25, 2);
        planet.ringState = i % 4;
        planet.selected = i % 3 == 0;
        planet.bounds = planet.Extra().highlightRect.united(planet.Extra().nameRect.adjusted(-0.5, -0.5, 0.5, 0.5));
        built.objects.push_back(planet);
    }
    SortMapObjects(built.objects);

    struct Case {
        int quality;
        float zoom;  // times the scale that shows the whole map
        float panX, panY;
    };
    for (const Case c : {Case{0, 1, 0, 0}, Case{2, 1, 0.3f, 0.6f}, Case{1, 6, 0.5f, 0.5f}, Case{2, 12, 0.25f, 0.9f}}) {
        CMapViewport view;
        view.SetMapSize(size);
        view.SetClientSize(QSize(320, 520));
        ASSERT_TRUE(view.ZoomToFit());
        view.Snapshot().scale *= c.zoom;
        view.Snapshot().x = size * c.panX;
        view.Snapshot().y = size * c.panY;
        S_MAPPAINTSETTINGS s = Settings(c.quality);
        for (const S_COLORDEFAULT& d : g_ColorDefaults) s.colors[d.item.id] = d.item;
        s.flags = {0xEF, 0xE2,
                   0x12};  // routes, courses, tracks, groups, grid, labels, smooth text, battles, hypocentres
        QImage banded(640, 1040, QImage::Format_ARGB32_Premultiplied);
        RenderMapPicture(banded, view, s, built.objects);
        // The window's picture worker paints below normal priority, its
        // bands on the threads of the low pool.
        QImage low(banded.size(), QImage::Format_ARGB32_Premultiplied);
        std::thread worker([&] {
            ThreadPriority::LowerCurrent(ThreadPriority::kBelowNormal);
            RenderMapPicture(low, view, s, built.objects);
        });
        worker.join();
        const QImage whole = PaintedWhole(view, s, built.objects, banded.size());
        int differing = 0, differingLow = 0;
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x) {
                differing += banded.pixel(x, y) != whole.pixel(x, y);
                differingLow += low.pixel(x, y) != whole.pixel(x, y);
            }
        EXPECT_EQ(differing, 0) << "quality " << c.quality << ", zoom " << c.zoom;
        EXPECT_EQ(differingLow, 0) << "below normal priority, quality " << c.quality << ", zoom " << c.zoom;
    }
}

// A picture no one will show (its window is closing) is abandoned: its
// bands stop at once, leaving the records unpainted, where a picture not
// abandoned paints them all.
TEST(MapPainter, AnAbandonedPictureStopsWithItsBackground) {
    std::vector<S_MAPOBJECT> records;
    for (int i = 0; i < 600; ++i)
        records.push_back(Planet(float((i * 37) % 100), float((i * 53) % 100), 2.0f, int32_t(0xFFFFC000)));
    SortMapObjects(records);
    CMapViewport view;
    view.SetMapSize(100);
    view.SetClientSize(QSize(300, 300));
    ASSERT_TRUE(view.ZoomToFit());
    for (const bool abandoned : {false, true}) {
        const std::atomic<bool> abandon{abandoned};
        QImage picture(600, 600, QImage::Format_ARGB32_Premultiplied);
        RenderMapPicture(picture, view, Settings(), records, &abandon);
        int painted = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) painted += picture.pixel(x, y) != kBackground;
        if (abandoned)
            EXPECT_EQ(painted, 0);
        else
            EXPECT_GT(painted, 600);
    }
}

TEST(MapPainter, ANewMapPicturePaintsAsAPlainImage) {
    EXPECT_TRUE(NewMapPicture(QSize(0, 10)).isNull());
    EXPECT_TRUE(NewMapPicture(QSize(-4, 4)).isNull());
    std::vector<S_MAPOBJECT> records;
    for (int i = 0; i < 30; ++i)
        records.push_back(Planet(float((i * 37) % 100), float((i * 53) % 100), 1.5f + float(i % 4), 0xFF20C0F0));
    SortMapObjects(records);
    // Small pictures come from the heap, large ones are mapped apart.
    for (const QSize size : {QSize(200, 200), QSize(1200, 900)}) {
        CMapViewport view;
        view.SetMapSize(100);
        view.SetClientSize(size / 2);
        ASSERT_TRUE(view.ZoomToFit());
        QImage plain(size, QImage::Format_ARGB32_Premultiplied);
        RenderMapPicture(plain, view, Settings(2), records);
        QImage copy;
        {
            QImage picture = NewMapPicture(size);
            ASSERT_FALSE(picture.isNull());
            EXPECT_EQ(picture.size(), size);
            EXPECT_EQ(picture.format(), QImage::Format_ARGB32_Premultiplied);
            RenderMapPicture(picture, view, Settings(2), records);
            copy = picture;  // the pixels stay with the last copy
        }
        EXPECT_EQ(copy, plain) << size.width();
    }
}
