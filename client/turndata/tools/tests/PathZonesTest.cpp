// Path zone factors and covering arcs.
#include "client/turndata/tools/PathZones.h"

#include <gtest/gtest.h>

namespace {

S_ZONE Square(float value, bool closed) {
    S_ZONE z;
    z.points = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    z.value = value;
    z.closed = closed;
    return z;
}

TEST(PathZones, ZoneFactors) {
    const S_STORAGELINK a(1, 1), b(1, 2), c(2, 0);
    struct Case {
        const char* what;
        S_ZONESET zones;
        S_STORAGELINK from, to;
        S_ZONEPOINT start, end;
        float factor;
    } cases[] = {
        {"no zones", {}, a, b, {0, 0}, {5, 5}, 1},
        {"pair factor", {{{0, 0, a, 0, 0, b, 3}}, {}}, a, b, {20, 20}, {30, 30}, 3},
        {"pair factor either way", {{{0, 0, a, 0, 0, b, 3}}, {}}, b, a, {20, 20}, {30, 30}, 3},
        {"first matching pair", {{{0, 0, a, 0, 0, b, 3}, {0, 0, b, 0, 0, a, 5}}, {}}, b, a, {20, 20}, {30, 30}, 3},
        {"pair of other planets", {{{0, 0, a, 0, 0, c, 3}}, {}}, a, b, {20, 20}, {30, 30}, 1},
        {"wholly inside a closed zone", {{}, {Square(2, true)}}, a, b, {2, 2}, {8, 8}, 2},
        {"inside the hull of an open zone", {{}, {Square(2, false)}}, a, b, {2, 2}, {8, 8}, 1},
        {"crossing an edge", {{}, {Square(2, false)}}, a, b, {5, 5}, {5, 20}, 2},
        {"touching an edge at an end point", {{}, {Square(2, true)}}, a, b, {10, 5}, {20, 5}, 2},
        {"crossing the closing edge of a closed zone", {{}, {Square(2, true)}}, a, b, {-5, 5}, {5, 5}, 2},
        {"the open zone has no closing edge", {{}, {Square(2, false)}}, a, b, {-5, 5}, {-1, 5}, 1},
        {"collinear, not overlapping", {{}, {Square(2, false)}}, a, b, {20, 0}, {30, 0}, 2},
        {"outside", {{}, {Square(2, true)}}, a, b, {20, 20}, {30, 30}, 1},
        {"factors multiply", {{{0, 0, a, 0, 0, b, 3}}, {Square(2, true), Square(5, false)}}, a, b, {5, 5}, {5, 20}, 30},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(CalcPathZoneFactor(c.from, c.zones, c.start, c.to, c.end), c.factor) << c.what;
}

TEST(PathZones, CoveringArcs) {
    struct Case {
        std::set<float> positions;
        float c;
        float first, last;
    } cases[] = {
        {{10, 20, 90}, 100, 90, 120},
        {{42}, 100, 42, 42},
        {{10, 20, 30}, 100, 10, 30},
        {{0, 50}, 100, 50, 100},  // equal gaps: the first one (0 to 50) stays the longest
        {{}, 100, 0, 0},
    };
    for (const Case& c : cases) {
        const auto [first, last] = CalcCoveringArc(c.positions, c.c);
        EXPECT_FLOAT_EQ(first, c.first);
        EXPECT_FLOAT_EQ(last, c.last);
    }
}

}  // namespace
