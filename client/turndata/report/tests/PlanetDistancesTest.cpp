/*
 * Holds the grid's nearest-point and closest-pair searches to the answers of plain loops over the
 * points. The tests walk tables of maps, build a CPointGrid from a case's points or call
 * SmallestPairDistanceSquared, and ask BruteNearest or BrutePair for the expected value. Both
 * loops measure with MapDistanceSquared, so its own rules are pinned by hand-worked numbers and by
 * a bitwise comparison with WrappedDistanceSquared at the end. Random points come from fixed
 * seeds, and one test changes a thread limit that it has to put back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "client/turndata/GameFormulas.h"
#include "client/turndata/report/PlanetDistances.h"
#include "client/turndata/report/RowWorkers.h"

namespace {

// Points placed at random in a square, the same ones for the same seed.
class CScattered {
public:
    explicit CScattered(unsigned seed) : m_Random(seed) {}
    // Each call goes on from where the generator stopped, so two calls with the same arguments
    // give different points and a case's points depend on the calls made before it. Adding a case
    // in the middle of a table changes the random points of the cases after it.
    std::vector<S_MAPPOINT> operator()(size_t n, float lo, float hi) {
        std::vector<S_MAPPOINT> points;
        // Braces evaluate left to right, so x is drawn before y whatever the compiler. Function
        // arguments in parentheses would leave that order open.
        for (size_t i = 0; i < n; ++i) points.push_back({Place(lo, hi), Place(lo, hi)});
        return points;
    }

private:
    // The standard fixes the numbers mt19937 yields but not how the distribution turns them into
    // floats, so another standard library may place the points elsewhere. The expected values are
    // therefore computed, not written down.
    float Place(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(m_Random); }
    std::mt19937 m_Random;
};

// Returns start itself when no point is strictly nearer: with start 400 and the nearest point at
// 500 squared, the answer is 400. With positiveOnly, points exactly at x, y are passed over. A
// distance that is not a number fails the comparison with best and is never taken.
double BruteNearest(const std::vector<S_MAPPOINT>& points, float x, float y, double start, float mapSize, bool noWrap,
                    bool positiveOnly) {
    double best = start;
    for (const S_MAPPOINT& p : points) {
        const double q = MapDistanceSquared(x, y, p.x, p.y, mapSize, noWrap);
        if ((!positiveOnly || q > 0) && q < best) best = q;
    }
    return best;
}

// Zero serves both as "no pair yet" and as the answer when no two points lie apart, so equal
// positions never count. For x = 1, 2, 4, 8, 16 on one line of a plain map the result is 1.
double BrutePair(const std::vector<S_MAPPOINT>& points, float mapSize, bool noWrap) {
    double best = 0;
    for (size_t i = 0; i < points.size(); ++i)
        for (size_t j = i + 1; j < points.size(); ++j)
            if (const double q =
                    MapDistanceSquared(points[i].x, points[i].y, points[j].x, points[j].y, mapSize, noWrap);
                q > 0 && (best == 0 || q < best))
                best = q;
    return best;
}

// Point sets of the shapes maps have (and a few they should not), each
// searched by the grid and by comparing every point: the answers must be the
// same double, not merely close.
TEST(PlanetDistances, GridSearchesAnswerExactlyAsComparingEveryPoint) {
    struct Case {
        const char* what;
        float mapSize;
        bool noWrap;
        std::vector<S_MAPPOINT> points;
    };
    CScattered scattered(7);
    // Works in tenths: with size 1000 the remainder is taken by 10000, so p = 300 gives 11100 and
    // 27300, which become the point 110, 730. As 37 shares no factor with 10000, no x repeats
    // among the first 10000 points. The size must be at least 0.1, or the remainder would be by
    // zero.
    auto lattice = [](int n, float size) {
        std::vector<S_MAPPOINT> points;
        for (int p = 0; p < n; ++p)
            points.push_back({float(p * 37 % int(size * 10)) / 10, float(p * 91 % int(size * 10)) / 10});
        return points;
    };
    // On a wrapping map 0 and 200 are the same coordinate, so the three corners count as one place
    // and so do the two points at x = 100. The closest pair that counts is a corner and 199.9,
    // 0.1, at about 0.02 squared.
    std::vector<S_MAPPOINT> edges = {{0, 0}, {200, 200}, {0, 200}, {199.9f, 0.1f}, {100, 0}, {100, 200}, {0.05f, 99}};
    std::vector<S_MAPPOINT> twins = scattered(50, 0, 200);
    // Three planets now share one place. The pair search has to look past their zero distances,
    // and so does a positiveOnly search that starts from that place.
    twins.push_back(twins[3]);
    twins.push_back(twins[3]);
    std::vector<S_MAPPOINT> offMap = scattered(80, 0, 200);
    offMap.push_back({-5, 20});
    std::vector<S_MAPPOINT> notANumber = scattered(40, 0, 200);
    notANumber.push_back({std::nanf(""), 3});
    const Case cases[] = {
        {"scattered on a wrapping map", 200, false, scattered(600, 0, 200)},
        {"a lattice on a wrapping map", 1000, false, lattice(3000, 1000)},
        {"points on the edges of a wrapping map", 200, false, edges},
        {"twins at one place", 200, false, twins},
        {"a planet off a wrapping map", 200, false, offMap},
        {"a planet at no number", 200, false, notANumber},
        {"a plain map, planets anywhere", 200, true, scattered(500, -300, 900)},
        {"a plain map, all in a line", 200, true, {{1, 5}, {2, 5}, {4, 5}, {8, 5}, {16, 5}}},
        {"one planet", 200, false, {{50, 50}}},
        {"no planet", 200, false, {}},
        {"a clustered corner", 1000, false, scattered(400, 990, 1000)},
        // Own planets of a large game along a few lines, most of the map empty.
        {"planets on three lines of a wrapping map", 1000, false, lattice(320, 1000)},
        {"a plain map, two far clusters", 200, true,
         [&] {
             // The clusters fill opposite corners, 0 to 5 and 195 to 200. Wrapping would make them
             // neighbours; on this plain map they stay at least 190 apart on both axes, with
             // nothing between.
             std::vector<S_MAPPOINT> points = scattered(200, 0, 5);
             const std::vector<S_MAPPOINT> far = scattered(200, 195, 200);
             points.insert(points.end(), far.begin(), far.end());
             return points;
         }()},
        // What a damaged header may give: no planet pairs with itself, and
        // distances too large for a float still count.
        {"a map of negative size", -1e-5f, false, {{0, 32768}, {3, 4}, {3, 4}}},
        {"one planet on a map of negative size", -1e-5f, false, {{0, 32768}}},
        {"a map too large for squared distances", 1e30f, false, {{0, 0}, {1e30f, 1e30f}, {5e29f, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CPointGrid grid(c.points, c.mapSize, c.noWrap);
        // The distribution needs its lower bound not to exceed the upper one, so a map of negative
        // size gets queries between 0 and 1.
        std::vector<S_MAPPOINT> queries = scattered(300, 0, std::max(c.mapSize, 1.f));
        queries.insert(queries.end(), {{0, 0}, {c.mapSize, c.mapSize}, {c.mapSize, 0}, {-40, 10}, {5000, -70}});
        // Searching from the planets' own places gives distances of zero, the case in which
        // positiveOnly makes a difference.
        queries.insert(queries.end(), c.points.begin(), c.points.end());
        // An infinite start lets any finite distance win, while the squared map size can cut the
        // search off. On the plain maps of size 200, the query 5000, -70 is farther than 40000
        // squared from all planets, so that start has to come back unchanged.
        for (const S_MAPPOINT& q : queries)
            for (const double start : {double(c.mapSize) * c.mapSize, std::numeric_limits<double>::infinity()})
                for (const bool positiveOnly : {false, true})
                    ASSERT_EQ(grid.Nearest(q.x, q.y, start, positiveOnly),
                              BruteNearest(c.points, q.x, q.y, start, c.mapSize, c.noWrap, positiveOnly))
                        << q.x << "," << q.y;
        // Starting from any point (or none) changes no answer; the point named is at that distance.
        size_t hint = size_t(-1);
        for (const S_MAPPOINT& q : queries) {
            // Widened before multiplying: 1e30 squared is about 1e60, which a double holds and a
            // float does not.
            const double start = double(c.mapSize) * c.mapSize;
            // Zero is a valid index, not the mark for "none", so a search that finds nothing and
            // leaves this untouched fails the checks below.
            size_t at = 0;
            const double best = grid.NearestFrom(q.x, q.y, start, hint, &at);
            ASSERT_EQ(best, BruteNearest(c.points, q.x, q.y, start, c.mapSize, c.noWrap, false)) << q.x << "," << q.y;
            // The largest size_t means that no point was nearer than start, and then the distance
            // has to be start itself. Otherwise the index is checked against the size before it is
            // used.
            if (at != size_t(-1)) {
                ASSERT_LT(at, c.points.size());
                EXPECT_EQ(MapDistanceSquared(q.x, q.y, c.points[at].x, c.points[at].y, c.mapSize, c.noWrap), best);
            } else {
                EXPECT_EQ(best, start);
            }
            // The first step wraps round from the largest size_t to 6. With five points the
            // remainder is by 6, so the hints run 0, 1, 2 up to 5 and round again; 5 is one past
            // the last point, and such a hint must not change the answer either.
            hint = c.points.empty() ? size_t(-1) : (hint + 7) % (c.points.size() + 1);
        }
        EXPECT_EQ(SmallestPairDistanceSquared(c.points, c.mapSize, c.noWrap), BrutePair(c.points, c.mapSize, c.noWrap));
    }
}

// Many planets searched for at once among a player's few: each answer must
// be the double that comparing every point gives, wherever the planets lie
// in the cells the search goes by (on their bounds, at the map's edges, off
// the map, at no number).
TEST(PlanetDistances, TheNearestOfManyPointsAnswersAsComparingEveryPoint) {
    struct Case {
        const char* what;
        float mapSize;
        bool noWrap;
        std::vector<S_MAPPOINT> points, queries;
    };
    CScattered scattered(11);
    // Every place of a square lattice: many lie on the bounds of the cells.
    auto lattice = [](float lo, float hi, int n) {
        // Both ends are included, so n steps give (n + 1) squared points: lattice(0, 200, 25)
        // makes 676 of them, 8 apart, with some on both the 0 and the 200 edge.
        std::vector<S_MAPPOINT> points;
        for (int i = 0; i <= n; ++i)
            for (int j = 0; j <= n; ++j)
                points.push_back({lo + (hi - lo) * float(i) / n, lo + (hi - lo) * float(j) / n});
        return points;
    };
    auto line = [](int n) {
        std::vector<S_MAPPOINT> points;
        // All points share y = 3, so the set has no height, and with n = 400 its x values run well
        // past a map size of 200.
        for (int i = 0; i < n; ++i) points.push_back({float(i), 3});
        return points;
    };
    auto with = [](std::vector<S_MAPPOINT> points, std::initializer_list<S_MAPPOINT> more) {
        points.insert(points.end(), more);
        return points;
    };
    const float nan = std::nanf("");
    const Case cases[] = {
        {"a player's planets among many on a wrapping map", 1000, false, scattered(80, 0, 1000), lattice(0, 1000, 70)},
        {"own planets by the edges, nearest the other way round", 1000, false,
         with(scattered(40, 0, 8), {{995, 500}, {500, 999}, {1000, 1000}}), scattered(3000, 0, 1000)},
        {"one own planet", 200, false, {{10, 190}}, lattice(0, 200, 30)},
        {"many own planets, kept in a tree", 1000, false, scattered(400, 0, 1000), scattered(3000, 0, 1000)},
        {"many own planets on a plain map", 1000, true, scattered(300, 100, 600), lattice(-200, 1200, 50)},
        {"many own planets, one off the map", 1000, false, with(scattered(300, 0, 1000), {{-2, 5}}),
         with(scattered(2000, 0, 1000), {{nan, 1}, {3000, 3}})},
        {"twins among the own planets", 200, false, with(scattered(30, 0, 200), {{50, 50}, {50, 50}}),
         lattice(0, 200, 25)},
        {"planets searched for off the map and at no number", 200, false, scattered(60, 0, 200),
         with(scattered(500, 0, 200), {{-3, 5}, {201, 4}, {nan, 7}, {5, nan}, {200, 200}, {0, 0}})},
        {"an own planet off the map", 200, false, with(scattered(60, 0, 200), {{-1, 50}}), scattered(500, 0, 200)},
        {"a plain map, planets anywhere", 200, true, scattered(100, -300, 900), scattered(2000, -500, 1100)},
        {"a plain map, every planet searched for at one place", 200, true, scattered(50, 0, 200),
         std::vector<S_MAPPOINT>(100, S_MAPPOINT{7, 7})},
        {"a plain map, planets searched for in a line", 200, true, scattered(50, 0, 200), line(400)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CPointGrid grid(c.points, c.mapSize, c.noWrap);
        // A start of 400 caps the search at a distance of 20: a planet with nothing nearer than
        // that must get exactly 400 back.
        for (const double start : {double(c.mapSize) * c.mapSize, 400.0, std::numeric_limits<double>::infinity()}) {
            std::vector<double> each;
            grid.NearestOfEach(c.queries, start, each);
            // The answers are matched to the queries by index, so the count is checked first, and
            // each answer must stand at its query's position in whatever order the search took
            // them.
            ASSERT_EQ(each.size(), c.queries.size());
            for (size_t i = 0; i < c.queries.size(); ++i) {
                const S_MAPPOINT& q = c.queries[i];
                ASSERT_EQ(each[i], BruteNearest(c.points, q.x, q.y, start, c.mapSize, c.noWrap, false))
                    << q.x << "," << q.y << " from " << start;
            }
        }
    }
}

// Planets spread evenly, several at each place (as a generated map of many
// planets has them): the closest pair lies farther apart than the cells
// first tried, sized for the count of planets, are wide.
TEST(PlanetDistances, PlanetsSharingEvenlySpreadPlacesGiveTheClosestPairOfComparingEveryPair) {
    // The point at row i and column j of a copy has index copy * n * n + i * n + j, so with n = 40
    // index 817 is i = 20, j = 17 of the first copy, at 500, 425 for spacing 25. Three copies make
    // 4800 planets, an even share of the map being a square about 14.4 wide, while the places are
    // 25 apart.
    auto lattice = [](int n, float spacing, float offset, int copies) {
        std::vector<S_MAPPOINT> points;
        for (int copy = 0; copy < copies; ++copy)
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    points.push_back({offset + spacing * float(i), offset + spacing * float(j)});
        return points;
    };
    auto nudged = [](std::vector<S_MAPPOINT> points, size_t at, float dx, float dy) {
        points[at].x += dx;
        points[at].y += dy;
        return points;
    };
    struct Case {
        const char* what;
        float mapSize;
        bool noWrap;
        std::vector<S_MAPPOINT> points;
    };
    const Case cases[] = {
        {"a square lattice filling a wrapping map", 1000, false, lattice(40, 25, 0, 3)},
        {"one planet a little nearer its neighbour", 1000, false, nudged(lattice(40, 25, 0, 3), 817, 2.5f, 0)},
        {"the nearer pair across the map's edge", 1000, false, nudged(lattice(40, 25, 0, 3), 39, 3, 0)},
        {"a lattice on a plain map", 1000, true, nudged(lattice(40, 24, 13, 3), 400, 0, -1.5f)},
        {"a lattice in one corner of a wrapping map", 1000, false, lattice(30, 7, 780, 2)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SmallestPairDistanceSquared(c.points, c.mapSize, c.noWrap), BrutePair(c.points, c.mapSize, c.noWrap))
            << c.what;
}

TEST(PlanetDistances, ALargeMapSearchedOnSeveralThreadsGivesTheClosestPairOfOneThread) {
    // Enough points for several threads; the closest pair lies across the
    // map's edge, or in the middle of the list, or among the last points.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> place(0.f, 2000.f);
    std::vector<S_MAPPOINT> points(4200);
    for (S_MAPPOINT& p : points) p = {place(random), place(random)};
    struct Case {
        const char* what;
        size_t a, b;
        S_MAPPOINT at, near;
    };
    const Case cases[] = {
        {"across the edge", 10, 4190, {0.01f, 700.f}, {1999.995f, 700.f}},
        {"across the corner", 3, 4000, {0.002f, 1999.998f}, {1999.999f, 0.003f}},
        {"in the middle", 2099, 2101, {1000.f, 1000.f}, {1000.f, 1000.004f}},
        {"at the end", 4198, 4199, {500.f, 3.f}, {500.003f, 3.f}},
    };
    for (const Case& c : cases) {
        // Each case changes a fresh copy, so the close pair of one case is not left behind in the
        // next.
        std::vector<S_MAPPOINT> map = points;
        map[c.a] = c.at;
        map[c.b] = c.near;
        for (const bool noWrap : {false, true}) {
            // Comparing 4200 points takes about 8.8 million distances, so it is done once for each
            // map and wrap setting and serves both thread counts. On the plain map the two edge
            // pairs lie nearly 2000 apart, and another pair has to be found.
            const double brute = BrutePair(map, 2000.f, noWrap);
            for (const int threads : {1, 4}) {
                SetRowThreadLimit(threads);
                EXPECT_EQ(SmallestPairDistanceSquared(map, 2000.f, noWrap), brute)
                    << c.what << (noWrap ? " plain, " : " wrapping, ") << threads << " threads";
            }
        }
    }
    // The limit outlasts the calls it was set for, so it is put back for the tests that follow.
    // The loop uses EXPECT, not ASSERT, because a failed ASSERT would return before this line.
    SetRowThreadLimit(0);
}

TEST(PlanetDistances, TheMapWrapsAtItsEdgesUnlessPlain) {
    // Each axis differs by 198, which is 2 the short way round, so the sum is 4 + 4; the plain map
    // keeps 198 on both axes.
    EXPECT_DOUBLE_EQ(MapDistanceSquared(1, 1, 199, 199, 200, false), 8.0);
    EXPECT_DOUBLE_EQ(MapDistanceSquared(1, 1, 199, 199, 200, true), 2 * 198.0 * 198.0);
    EXPECT_DOUBLE_EQ(SmallestPairDistanceSquared({{1, 100}, {199, 100}, {100, 100}}, 200, false), 4.0);
}

// The searches' distance on a wrapping map is the game's wrapped distance to
// the bit: at half the map, across an edge, off the map and at odd sizes.
TEST(PlanetDistances, TheWrappedDistanceIsTheGamesToTheBit) {
    const float sizes[] = {200, 1000, 333.3f, 0.5f};
    // Holds half of the sizes 200 and 333.3 and values close beside 100, where the shorter way
    // round changes sides, besides places below zero and beyond the smaller maps.
    std::vector<float> places = {0, 0.1f, 99.99f, 100, 100.01f, 166.65f, 199.9f, 200, 250, -3, 1000, 1e-7f};
    std::mt19937 random(11);
    for (int i = 0; i < 40; ++i) places.push_back(std::uniform_real_distribution<float>(-50, 1050)(random));
    const size_t n = places.size();
    for (const float size : sizes)
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < n; ++j) {
                // There are 52 places, and neither 7 nor 5 shares a factor with 52, so y1 and y2
                // each run through every place while being paired with a different order of x.
                // With i = j = 0 they are 100 and 0.1. A count divisible by 5 or 7 would leave
                // places out.
                const float x1 = places[i], x2 = places[j], y1 = places[(i * 7 + 3) % n], y2 = places[(j * 5 + 1) % n];
                const double expected = WrappedDistanceSquared(x2 - x1, y2 - y1, size);
                const double got = MapDistanceSquared(x1, y1, x2, y2, size, false);
                // Comparing bytes tells 0.0 from -0.0, which == takes as equal.
                ASSERT_EQ(std::memcmp(&expected, &got, sizeof got), 0)
                    << size << ": " << x1 << "," << y1 << " to " << x2 << "," << y2;
            }
}

}  // namespace
