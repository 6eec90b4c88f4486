#include <gtest/gtest.h>

#include <cmath>

#include "client/mapview/MapViewport.h"

namespace {
CMapViewport MakeView(float size, QSize client, float x = 0, float y = 0, float scale = 1) {
    CMapViewport v;
    v.SetMapSize(size);
    v.SetClientSize(client);
    v.Snapshot().x = x;
    v.Snapshot().y = y;
    v.Snapshot().scale = scale;
    return v;
}
}  // namespace

TEST(MapViewport, PanPastTheEdgeWrapsIntoTheMap) {
    struct Case {
        float start;
        double pixels;
        float expected;
    };
    const Case cases[] = {{0.0f, -0.5, 99.5f}, {99.0f, 2.0, 1.0f}, {10.0f, -310.0, 0.0f}, {50.0f, 0.0, 50.0f}};
    for (const Case& c : cases) {
        CMapViewport v = MakeView(100, QSize(200, 200), c.start, c.start);
        v.PanByPixels(c.pixels, c.pixels);
        EXPECT_NEAR(v.Snapshot().x, c.expected, 1e-4) << c.start << " by " << c.pixels;
        EXPECT_NEAR(v.Snapshot().y, c.expected, 1e-4);
        EXPECT_GE(v.Snapshot().x, 0.0f);
        EXPECT_LT(v.Snapshot().x, 100.0f);
    }
}

TEST(MapViewport, WrapWithoutAMapLeavesThePositionAlone) {
    CMapViewport v = MakeView(0, QSize(100, 100), -3, 7);
    v.WrapOrigin();
    EXPECT_FLOAT_EQ(v.Snapshot().x, -3);
    EXPECT_FLOAT_EQ(v.Snapshot().y, 7);
}

TEST(MapViewport, FortyStepsOfTenPercentAndTheClamps) {
    CMapViewport v = MakeView(100, QSize(100, 100));
    EXPECT_NEAR(CMapViewport::ZoomFactor(5), 1.43333, 1e-4);
    for (int i = 0; i < 40; ++i) v.ZoomIn(0);
    EXPECT_NEAR(v.Snapshot().scale, 45.26, 0.01);
    for (int i = 0; i < 500; ++i) v.ZoomIn(15);
    EXPECT_FLOAT_EQ(v.Snapshot().scale, 100000.0f);
    for (int i = 0; i < 1000; ++i) v.ZoomOut(15);
    EXPECT_FLOAT_EQ(v.Snapshot().scale, 0.0001f);
    v.DivideScale(1e-12);
    EXPECT_FLOAT_EQ(v.Snapshot().scale, 100000.0f);
}

TEST(MapViewport, ZoomToFitUsesTheClientLessFivePixelsEachSide) {
    CMapViewport v = MakeView(300, QSize(410, 310), 0, 0, 3);
    EXPECT_TRUE(v.ZoomToFit());
    EXPECT_FLOAT_EQ(v.Snapshot().scale, 1.0f);
    CMapViewport none = MakeView(0, QSize(410, 310), 0, 0, 3);
    EXPECT_FALSE(none.ZoomToFit());
    EXPECT_FLOAT_EQ(none.Snapshot().scale, 3.0f);
}

TEST(MapViewport, ScreenAndMapPointsRoundTripThroughTheTiles) {
    // A map of 100 at scale 2 in a 200 x 200 client: the square fills the client.
    CMapViewport v = MakeView(100, QSize(200, 200), 30, 60, 2);
    const QPointF mapPoints[] = {{0, 0}, {10, 90}, {69.5, 39.5}, {99, 1}, {50, 50}};
    for (QPointF m : mapPoints) {
        const QPoint c = v.MapToScreen(m);
        const QPointF back = v.ScreenToMap(QPointF(c));
        EXPECT_NEAR(std::fmod(back.x(), 100.0), m.x(), 0.5) << m.x() << "," << m.y();
        EXPECT_NEAR(std::fmod(back.y(), 100.0), m.y(), 0.5);
    }
    // The client centre shows size / 2 - offset.
    const QPointF centre = v.ScreenToMap(QPointF(100, 100));
    EXPECT_NEAR(centre.x(), 20.0, 1e-4);
    EXPECT_NEAR(centre.y(), 90.0, 1e-4);
}

TEST(MapViewport, ScreenToMapAddsTheSizeOnlyOnce) {
    CMapViewport v = MakeView(100, QSize(100, 100), 0, 0, 1);
    // Far left of a map that does not cover the client.
    const QPointF p = v.ScreenToMap(QPointF(-200, 50));
    EXPECT_NEAR(p.x(), -100.0, 1e-4);
}

TEST(MapViewport, MapToScreenOfAPointNoTileShowsIsTheOrigin) {
    // A large map seen through a small window: the far side is not on screen.
    CMapViewport v = MakeView(1000, QSize(100, 100), 0, 0, 1);
    EXPECT_EQ(v.MapToScreen(QPointF(100, 100)), QPoint(0, 0));
    EXPECT_EQ(v.MapToScreen(QPointF(500, 500)), QPoint(50, 50));
    EXPECT_TRUE(v.MapCircleToScreen(QPointF(100, 100), 5).isEmpty());
    EXPECT_EQ(v.MapCircleToScreen(QPointF(500, 500), 5), QRectF(45, 45, 10, 10));
}

TEST(MapViewport, CentreOnBringsThePointUnderTheClientCentre) {
    CMapViewport v = MakeView(100, QSize(200, 100), 10, 20, 1.5f);
    v.CentreOn(QPointF(95, 3));
    const QPointF c = v.ScreenToMap(v.ClientCentre());
    EXPECT_NEAR(std::fmod(c.x(), 100.0), 95.0, 1e-3);
    EXPECT_NEAR(std::fmod(c.y(), 100.0), 3.0, 1e-3);
}

TEST(MapViewport, SegmentTests) {
    EXPECT_TRUE(SegmentsIntersect({0, 0}, {10, 10}, {0, 10}, {10, 0}));
    EXPECT_TRUE(SegmentsIntersect({0, 0}, {10, 0}, {10, 0}, {10, 5}));  // touching counts
    EXPECT_FALSE(SegmentsIntersect({0, 0}, {10, 0}, {0, 1}, {10, 1}));
    const QRectF clip(0, 0, 100, 100);
    EXPECT_TRUE(RectEdgesCrossSegment({-10, 50}, {50, 50}, clip));
    // The segment's box meets the rectangle but the segment passes by its corner.
    EXPECT_FALSE(RectEdgesCrossSegment({90, 130}, {130, 90}, clip));
    EXPECT_FALSE(RectEdgesCrossSegment({10, 10}, {20, 20}, clip));  // wholly inside: no edge crossed
}

TEST(MapViewport, AnOlderPictureIsShownWhereTheMapIsNow) {
    // The back buffer is twice the client size with the map's middle on its middle: a map point
    // lies at its client point of the painted position plus the client's middle. Shown through
    // the transform it lands on its client point now, or one map width away the short way round.
    struct S_CASE {
        const char* name;
        float paintedX, paintedY, paintedScale, x, y, scale;
    };
    const S_CASE cases[] = {
        {"the same position", 10, 20, 2, 10, 20, 2},
        {"zoomed in", 10, 20, 2, 10, 20, 3},
        {"zoomed out and moved", 10, 20, 2, 14, 17, 1.5f},
        {"moved across the map's edge", -45, 20, 2, 45, 20, 2},
    };
    const QPointF mapPoints[] = {{50, 50}, {10, 80}, {70, 30}};
    for (const S_CASE& c : cases) {
        SCOPED_TRACE(c.name);
        const CMapViewport painted = MakeView(100, QSize(200, 160), c.paintedX, c.paintedY, c.paintedScale);
        const CMapViewport now = MakeView(100, QSize(200, 160), c.x, c.y, c.scale);
        const QTransform shown = now.PictureTransform(painted);
        EXPECT_DOUBLE_EQ(shown.m11(), double(c.scale / c.paintedScale));
        const double width = 100.0 * c.scale;
        for (QPointF m : mapPoints) {
            const QPointF inPicture = painted.ViewTransform().map(m) + painted.ClientCentre();
            const QPointF off = shown.map(inPicture) - now.ViewTransform().map(m);
            EXPECT_NEAR(std::remainder(off.x(), width), 0.0, 1e-3);
            EXPECT_NEAR(std::remainder(off.y(), width), 0.0, 1e-3);
        }
        // The shift is the short way round: never more than half the map.
        const QPointF middleShift = shown.map(2 * painted.ClientCentre()) - now.ClientCentre();
        EXPECT_LE(std::abs(middleShift.x()), width / 2);
        EXPECT_LE(std::abs(middleShift.y()), width / 2);
    }
}
