/*
 * Tests the map's flag and view helpers with small hand-checked numbers: parsing a flag's text
 * line, placing its points in a box, and stepping a view towards a target. Each test stands alone.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "client/records/MapFlags.h"

namespace {

TEST(MapFlags, FlagLinesGiveScaleAlignmentNameAndPoints) {
    FlagShape f;
    ASSERT_TRUE(ParseFlagLine(QStringLiteral("1.5 right pennant 0,0 1/2,1 1,1/2"), f));
    EXPECT_FLOAT_EQ(f.scale, 1.5f);
    EXPECT_EQ(f.alignment, 1);
    EXPECT_EQ(f.name, QStringLiteral("pennant"));
    EXPECT_EQ(f.points, (std::vector<QPointF>{{0, 0}, {0.5, 1}, {1, 0.5}}));

    struct Case {
        const char* line;
        bool ok;
        int alignment;
        size_t points;
    };
    // Alignment words are read without regard to case, and "centre" and "both" both give 2. A name
    // without points is enough, but an unknown word, a missing name or a scale that is no number
    // fails. Tabs, repeated spaces and a trailing CR are accepted.
    const Case cases[] = {
        {"2 CENTRE mid", true, 2, 0}, {"2 both b 3/0,1 7", true, 2, 2}, {"2 middle m 0,0", false, 0, 0},
        {"2 left", false, 0, 0},      {"x left f", false, 0, 0},        {"1 Left f\t1,1   2,2\r", true, 0, 2},
    };
    for (const Case& c : cases) {
        FlagShape g;
        EXPECT_EQ(ParseFlagLine(QString::fromLatin1(c.line), g), c.ok) << c.line;
        if (!c.ok) continue;
        EXPECT_EQ(g.alignment, c.alignment) << c.line;
        EXPECT_EQ(g.points.size(), c.points) << c.line;
    }
    FlagShape odd;
    ParseFlagLine(QStringLiteral("2 both b 3/0,1 7"), odd);
    EXPECT_EQ(odd.points[0], QPointF(0, 1)) << "a division by 0 gives 0";
    EXPECT_EQ(odd.points[1], QPointF(0, 0)) << "a piece without a comma is (0, 0)";
}

TEST(MapFlags, PointsArePlacedInTheBoxAndLeftFlagsMirrored) {
    FlagShape f;
    ParseFlagLine(QStringLiteral("1 right r 0,0 1/2,1 1,1/2"), f);
    QPoint out[3];
    // The box runs from (10, 20) to (30, 40) and flag heights count upwards: (0, 0) lands at the
    // bottom left, and (1, 1/2) at x = 10 + 20, y = 40 - 10.
    PlaceFlagPoints(f, out, 3, 10, 20, 30, 40);
    EXPECT_EQ(out[0], QPoint(10, 40));
    EXPECT_EQ(out[1], QPoint(20, 20));
    EXPECT_EQ(out[2], QPoint(30, 30));
    f.alignment = 0;
    PlaceFlagPoints(f, out, 3, 10, 20, 30, 40);
    EXPECT_EQ(out[1], QPoint(20, 20));
    EXPECT_EQ(out[2], QPoint(10, 30));
    QPointF fo[3];
    // This form takes width and height instead of the far corner, so 20, 20 describes the same
    // box.
    PlaceFlagPointsF(f, fo, 3, 10, 20, 20, 20);
    EXPECT_EQ(fo[2], QPointF(10, 30));

    float x = 100, w = 40;
    f.alignment = 2;
    // Half of 40 is 20, and moving x by a quarter, 10, keeps the narrower box centred.
    HalfBoxForFlag(f, x, w);
    EXPECT_FLOAT_EQ(x, 110);
    EXPECT_FLOAT_EQ(w, 20);
}

TEST(MapFlags, ViewMovesAndColours) {
    const S_VIEWPOSITION start{90, 50, 1, 7}, target{10, 50, 3, 0};
    const S_VIEWPOSITION end = StepViewPosition(start, target, 10, 100);
    EXPECT_NEAR(end.x, 10, 1e-3);
    EXPECT_FLOAT_EQ(end.scale, 3);
    // The flag comes from the start position, not from the target, which has 0.
    EXPECT_EQ(end.flag, 7);
    const S_VIEWPOSITION half = StepViewPosition(start, target, 5, 100);
    EXPECT_NEAR(std::fmod(half.x, 100.0f), 0, 1e-3) << "across the edge: 90 to 10 is 20 the short way";
    EXPECT_FLOAT_EQ(half.scale, 2);
    // A COLORREF keeps red in its lowest byte, so red and blue change places and a full alpha is
    // added.
    EXPECT_EQ(ColorRefToArgb(RGB(16, 32, 48)), 0xFF102030u);
}

}  // namespace
