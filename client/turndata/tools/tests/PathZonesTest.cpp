// Path zone factors and covering arcs, as the distributor's reach depends on them.
#include <gtest/gtest.h>

#include "client/turndata/readers/MapZones.h"

namespace {

// Builds small zone sets by hand and checks two pure calculations against tables of expected
// numbers, with no game database involved. Square makes an outline zone and Pair a planet pair;
// together they fill the two halves of the zone set that CalcPathZoneFactor weighs against a
// path's end planets and end points. The second table hands CalcCoveringArc positions on a circle
// and reads back the two ends of the arc.
S_PLANETLIST Square(float value, bool closed) {
    S_PLANETLIST z;
    z.points = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    z.value = value;
    // Decides whether a path that stays inside counts: (2, 2) to (8, 8) gives factor 2 with the
    // flag set and 1 without it.
    z.flag = closed ? 1 : 0;
    return z;
}

S_PLANETPAIR Pair(const S_STORAGELINK& a, const S_STORAGELINK& b, float value) {
    S_PLANETPAIR p;
    p.first = a;
    p.second = b;
    p.value = value;
    return p;
}

TEST(PathZones, ZoneFactors) {
    const S_STORAGELINK a(1, 1), b(1, 2), c(2, 0);
    struct Case {
        const char* what;
        S_ZONESET zones;
        S_STORAGELINK from, to;
        S_MAPPOINT start, end;
        float factor;
    } cases[] = {
        {"no zones", {}, a, b, {0, 0}, {5, 5}, 1},
        {"pair factor", {{Pair(a, b, 3)}, {}}, a, b, {20, 20}, {30, 30}, 3},
        {"pair factor either way", {{Pair(a, b, 3)}, {}}, b, a, {20, 20}, {30, 30}, 3},
        {"first matching pair", {{Pair(a, b, 3), Pair(b, a, 5)}, {}}, b, a, {20, 20}, {30, 30}, 3},
        {"pair of other planets", {{Pair(a, c, 3)}, {}}, a, b, {20, 20}, {30, 30}, 1},
        {"wholly inside a closed zone", {{}, {Square(2, true)}}, a, b, {2, 2}, {8, 8}, 2},
        {"inside the hull of an open zone", {{}, {Square(2, false)}}, a, b, {2, 2}, {8, 8}, 1},
        {"crossing an edge", {{}, {Square(2, false)}}, a, b, {5, 5}, {5, 20}, 2},
        {"touching an edge at an end point", {{}, {Square(2, true)}}, a, b, {10, 5}, {20, 5}, 2},
        {"crossing the closing edge of a closed zone", {{}, {Square(2, true)}}, a, b, {-5, 5}, {5, 5}, 2},
        {"the open zone has no closing edge", {{}, {Square(2, false)}}, a, b, {-5, 5}, {-1, 5}, 1},
        {"collinear, not overlapping", {{}, {Square(2, false)}}, a, b, {20, 0}, {30, 0}, 2},
        {"outside", {{}, {Square(2, true)}}, a, b, {20, 20}, {30, 30}, 1},
        {"factors multiply", {{Pair(a, b, 3)}, {Square(2, true), Square(5, false)}}, a, b, {5, 5}, {5, 20}, 30},
    };
    // A path that matches nothing keeps factor 1. In the last row the pair matches and the path
    // leaves both squares through y = 10, so the result is 3 x 2 x 5 = 30.
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(CalcPathZoneFactor(c.from, c.zones, c.start, c.to, c.end), c.factor) << c.what;
}

TEST(PathZones, CoveringArcs) {
    struct Case {
        std::vector<float> positions;
        float c;
        float first, last;
    } cases[] = {
        {{10, 20, 90}, 100, 90, 120},
        {{42}, 100, 42, 42},
        {{10, 20, 30}, 100, 10, 30},
        {{0, 50}, 100, 50, 100},  // equal gaps: the first one (0 to 50) stays the longest
        {{}, 100, 0, 0},
    };
    // The arc is what remains once the longest gap is cut out. For 10, 20, 90 on a circle of 100
    // the gaps are 10, 70 and 20, so the arc starts at 90 and ends at 20 + 100 = 120; the end may
    // exceed the circumference.
    for (const Case& c : cases) {
        // -1 occurs in no expected row, so the row without positions shows that both outputs are
        // written as 0 and not left alone.
        float first = -1, last = -1;
        CalcCoveringArc(c.positions, c.c, first, last);
        EXPECT_FLOAT_EQ(first, c.first);
        EXPECT_FLOAT_EQ(last, c.last);
    }
}

}  // namespace
