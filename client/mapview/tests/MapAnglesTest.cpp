/*
 * Checks that the sine and cosine tables hold an entry for each tenth of a degree, so 90 degrees
 * is entry 900, and that a direction of any length finds its nearest entry, the zero vector giving
 * entry 0.
 */
#include <gtest/gtest.h>

#include "client/mapview/MapAngles.h"

TEST(AngleTables, TenthsOfADegree) {
    EXPECT_FLOAT_EQ(g_SinTable[0], 0.0f);
    EXPECT_FLOAT_EQ(g_CosTable[0], 1.0f);
    EXPECT_NEAR(g_SinTable[900], 1.0f, 1e-6);
    EXPECT_NEAR(g_CosTable[1800], -1.0f, 1e-6);
    EXPECT_NEAR(g_SinTable[300], 0.5f, 1e-6);
}

TEST(AngleTables, DirectionsFindTheirNearestEntry) {
    struct Case {
        double dx, dy;
        int index;
    } cases[] = {
        {1, 0, 0},     {0, 1, 900},   {-1, 0, 1800},
        {0, -1, 2700}, {1, -1e-9, 0},  // just below the axis still rounds to the first entry, never to 3600
        {0, 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(AngleIndex(c.dx, c.dy), c.index) << c.dx << ", " << c.dy;
}
