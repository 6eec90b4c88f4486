/*
 * Checks the search for pairs of planets whose connecting line passes near a point, and the
 * storing of the best pairs in the point's record. The fixture imports the sample report and
 * collects planets and points from it; its tests then fill in candidates by hand, store them under
 * the database lock and read the records back. The search tests need no database: they run
 * FindRouteCandidates and the plain pair loop on the same inputs and expect equal results.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "client/foundation/ObjectLock.h"
#include "client/turndata/report/ReportParser.h"
#include "client/turndata/report/RouteCandidates.h"
#include "client/turndata/report/tests/ReportTestSupport.h"

namespace {

// The distance is taken as given, not worked out from the positions, so a test can choose the
// ranking freely. The size of 200 is the length at which the expected planet distances wrap.
S_MAPLINE Candidate(const S_ROUTEPLANET& a, const S_ROUTEPLANET& b, float distance, bool noWrap = false) {
    S_MAPLINE line;
    line.a = {a.x, a.y, a.link};
    line.b = {b.x, b.y, b.link};
    line.distance = distance;
    line.size = 200;
    line.noWrap = noWrap ? 1 : 0;
    return line;
}

class RouteCandidates : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so the tests may index planets and
    // points. The lock ends with SetUp; a test that stores takes its own.
    void SetUp() override {
        ASSERT_TRUE(ImportReport(game.DB(), ReadReportFixture()));
        CObjectLock<CGameDB> lock(&game.DB());
        ASSERT_TRUE(CollectRouteInputs(game.DB(), planets, points));
    }
    CTestGame game;
    std::vector<S_ROUTEPLANET> planets;
    std::vector<S_ROUTEPOINT> points;
};

TEST_F(RouteCandidates, InputsAreThePlanetsAndThePointsInChainOrder) {
    ASSERT_EQ(planets.size(), 12u);
    EXPECT_FLOAT_EQ(planets[2].x, 195.f);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_FLOAT_EQ(points[1].x, 170.5f);
    EXPECT_FLOAT_EQ(points[1].y, 80.25f);
    EXPECT_TRUE(points[0].candidates.empty());
    // Collecting the inputs leaves the flag set; storing the candidates clears it.
    EXPECT_TRUE(game.DB().NeedsPostImport());
}

TEST_F(RouteCandidates, TheFiveNearestOfSevenAreKeptInOrderAndTheFlagIsSet) {
    // Point 0 (150, 30): seven pairs at distances 7, 6, ..., 1 (the pair index is its rank from far to near).
    for (int i = 0; i < 7; ++i) points[0].candidates.push_back(Candidate(planets[i], planets[i + 1], float(7 - i)));
    // Point 1: two candidates only; the Ice-Edge pair wraps around the corner.
    points[1].candidates.push_back(Candidate(planets[9], planets[2], 0.05f));
    // Added last but nearer (0.02 against 0.05), so it must move to slot 0. With wrapping off, its
    // first planet stays 160.5 away in x instead of 39.5 around the edge.
    points[1].candidates.push_back(Candidate(planets[0], planets[1], 0.02f, true));
    {
        CObjectLock<CGameDB> lock(&game.DB());
        ASSERT_TRUE(StoreRouteCandidates(game.DB(), points));
    }
    const auto records = game.All<RK_UNIDENTIFIED>();
    const S_UNIDENTIFIEDRECORD& seven = records[0].second;
    EXPECT_EQ(seven.candidates, 5);
    // Pair i has distance 7 - i, so slot j holds pair 6 - j: slot 0 gets planets 6 and 7 at
    // distance 1, and pairs 0 and 1 (distances 7 and 6) are dropped.
    for (int j = 0; j < 5; ++j) {
        EXPECT_EQ(seven.candidate[j].first, planets[6 - j].link) << j;
        EXPECT_EQ(seven.candidate[j].second, planets[7 - j].link) << j;
    }
    // Planet 7 (100, 100) seen from (150, 30).
    EXPECT_NEAR(seven.candidate[0].distanceFirst, std::hypot(50.0, 70.0), 1e-3);

    const S_UNIDENTIFIEDRECORD& two = records[1].second;
    EXPECT_EQ(two.candidates, 2);
    EXPECT_EQ(two.candidate[0].first, planets[0].link) << "the nearer line first";
    EXPECT_NEAR(two.candidate[0].distanceFirst, std::hypot(160.5, 70.25), 1e-3) << "no wrap for this line";
    // In y the planet is 114.75 away, more than half of 200, so the way around the edge counts:
    // 85.25.
    EXPECT_NEAR(two.candidate[1].distanceSecond, std::hypot(24.5, 200 - 114.75), 1e-3)
        << "Edge (195, 195) seen from (170.5, 80.25) across the bottom edge";
    EXPECT_TRUE(two.candidate[2].first.IsNone()) << "unused slots keep their empty links";
    EXPECT_FALSE(game.DB().NeedsPostImport());
}

// Storing again rewrites the count and only as many slots as there are candidates, so a reader
// must go by the count and not by whether a slot's links are empty.
TEST_F(RouteCandidates, AShorterSecondGuessLeavesTheLaterSlotsAsTheyWere) {
    for (int i = 0; i < 5; ++i) points[0].candidates.push_back(Candidate(planets[i], planets[i + 1], float(i)));
    CObjectLock<CGameDB> lock(&game.DB());
    ASSERT_TRUE(StoreRouteCandidates(game.DB(), points));
    points[0].candidates.resize(2);
    // Leaves pair 1 (distance 0.5) ahead of pair 0 (distance 0), so the store has to sort them
    // again.
    std::swap(points[0].candidates[0], points[0].candidates[1]);
    points[0].candidates[0].distance = 0.5f;
    ASSERT_TRUE(StoreRouteCandidates(game.DB(), points));
    // A copy, because All returns a temporary vector and a reference into it would dangle after
    // this line.
    const S_UNIDENTIFIEDRECORD r = game.All<RK_UNIDENTIFIED>()[0].second;
    EXPECT_EQ(+r.candidates, 2);
    EXPECT_EQ(r.candidate[0].first, planets[0].link);
    EXPECT_EQ(r.candidate[1].first, planets[1].link);
    EXPECT_EQ(r.candidate[4].first, planets[4].link) << "slot 4 still holds the first guess";
}

// The game is created but no report is imported, and even an empty list of points is refused. The
// suite has its own name because gtest does not allow TEST and TEST_F in one suite.
TEST(RouteCandidateCases, ADatabaseWithoutHeaderStoresNothing) {
    CTestGame game;
    std::vector<S_ROUTEPOINT> points;
    CObjectLock<CGameDB> lock(&game.DB());
    EXPECT_FALSE(StoreRouteCandidates(game.DB(), points));
}

// The search by angles finds exactly the lines the pair loop finds, in the same
// order with the same distances, on maps made to catch a miss: planets on a
// lattice (many on one line), points on and just beside lines that wrap
// around the edges, planets on top of points and of each other.
struct S_SEARCHCASE {
    const char* name;
    bool noWrap;
    // At 0 the inputs are spread over 100 units, while the searches are still given 0.
    float size;
    bool lattice;
};

void MakeSearchInputs(const S_SEARCHCASE& c, std::mt19937& random, std::vector<S_ROUTEPLANET>& planets,
                      std::vector<S_ROUTEPOINT>& points) {
    const float size = c.size > 0 ? c.size : 100.f;
    std::uniform_real_distribution<float> on(0, size), near(-0.15f, 0.15f), along(0, 1);
    for (int i = 0; i < 160; ++i) {
        S_ROUTEPLANET p;
        if (c.lattice) {
            // 37 and 200 share no factor, so the 160 planets all differ in x. On a map of size
            // 200, planet 3 lies at (111, 73).
            p.x = float((i * 37) % 200) * size / 200;
            p.y = float((i * 91) % 200) * size / 200;
        } else {
            p.x = on(random);
            p.y = on(random);
        }
        p.link = S_STORAGELINK(1 + i / 10, uint16_t(i % 10));
        planets.push_back(p);
    }
    // The copy has the same link too, and brings the count to 161.
    planets.push_back(planets[5]);  // two planets at one place
    for (int k = 0; k < 120; ++k) {
        const S_ROUTEPLANET& a = planets[random() % planets.size()];
        const S_ROUTEPLANET& b = planets[random() % planets.size()];
        double dx = b.x - a.x, dy = b.y - a.y;
        // Takes the shorter way around: at size 200, going from x 190 to 10 turns dx from -180
        // into 20, so the point may fall across the edge.
        if (!c.noWrap && c.size > 0) {
            if (dx > size / 2) dx -= size;
            if (dx < -size / 2) dx += size;
            if (dy > size / 2) dy -= size;
            if (dy < -size / 2) dy += size;
        }
        // Every seventh point starts at planet a itself. The shifts below skip x when k divides by
        // 3 and y when it divides by 5, so point 15 stays on its line and point 105 on its planet.
        const double t = k % 7 == 0 ? 0.0 : along(random);
        double x = a.x + t * dx + (k % 3 ? near(random) : 0.f);
        double y = a.y + t * dy + (k % 5 ? near(random) : 0.f);
        if (!c.noWrap && c.size > 0) {
            // fmod keeps the sign of its argument, so the size is added first: -3 becomes 197 on a
            // map of 200.
            x = std::fmod(x + size, double(size));
            y = std::fmod(y + size, double(size));
        }
        // On a map that does not wrap, the shift can push a point past the edge; clamping brings
        // it back.
        points.push_back({float(std::clamp(x, 0.0, double(size))),
                          float(std::clamp(y, 0.0, double(size))),
                          S_STORAGELINK(50, uint16_t(k)),
                          {}});
    }
}

TEST(RouteCandidateSearch, FindsWhatThePairLoopFinds) {
    const S_SEARCHCASE cases[] = {
        {"wrapping map, random planets", false, 200.f, false}, {"wrapping map, lattice", false, 200.f, true},
        {"map that does not wrap", true, 200.f, false},        {"lattice that does not wrap", true, 500.f, true},
        {"large wrapping map", false, 12000.f, false},         {"map of size 0", false, 0.f, false},
    };
    // The fixed seed repeats the inputs from run to run. The cases share the generator, so adding
    // or moving one changes the inputs of those after it.
    std::mt19937 random(7);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<S_ROUTEPLANET> planets;
        std::vector<S_ROUTEPOINT> fast, slow;
        MakeSearchInputs(c, random, planets, fast);
        // Copied before either search runs, so both start from the same points without candidates.
        slow = fast;
        std::vector<int64_t> seen;
        ASSERT_TRUE(FindRouteCandidates(planets, fast, c.noWrap, c.size, [&](int64_t tested) {
            seen.push_back(tested);
            return true;
        }));
        ASSERT_TRUE(FindRouteCandidatesByPairs(planets, slow, c.noWrap, c.size));
        size_t total = 0;
        for (size_t k = 0; k < fast.size(); ++k) {
            ASSERT_EQ(fast[k].candidates.size(), slow[k].candidates.size()) << "point " << k;
            for (size_t j = 0; j < fast[k].candidates.size(); ++j) {
                const S_MAPLINE &f = fast[k].candidates[j], &s = slow[k].candidates[j];
                EXPECT_EQ(f.a.planet, s.a.planet);
                EXPECT_EQ(f.b.planet, s.b.planet);
                // Compared without a tolerance: both searches must arrive at the very same float.
                EXPECT_EQ(f.distance, s.distance);
            }
            total += fast[k].candidates.size();
        }
        // Guards against two empty results agreeing with each other.
        EXPECT_GT(total, fast.size()) << "the inputs put points on lines";
        // Progress counts pairs from 0 up to all of them.
        const int64_t n = int64_t(planets.size());
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.front(), 0);
        // With 161 planets this is 12880 pairs.
        EXPECT_EQ(seen.back(), n * (n - 1) / 2);
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    }
}

TEST(RouteCandidateSearch, PositionsOffTheMapAndAStopAreHandled) {
    // Everything lies on y = 10, and the third planet is off the map at x = -5. The point at 20 is
    // between 10 and 30 and between -5 and 30, which gives its two candidates.
    std::vector<S_ROUTEPLANET> planets{
        {10, 10, S_STORAGELINK(1, 0)}, {30, 10, S_STORAGELINK(1, 1)}, {-5, 10, S_STORAGELINK(1, 2)}};
    std::vector<S_ROUTEPOINT> fast{{20, 10, S_STORAGELINK(2, 0), {}}, {2, 10, S_STORAGELINK(2, 1), {}}};
    std::vector<S_ROUTEPOINT> slow = fast;
    // A planet off a wrapping map: searched pair by pair, the same result.
    ASSERT_TRUE(FindRouteCandidates(planets, fast, false, 100.f));
    ASSERT_TRUE(FindRouteCandidatesByPairs(planets, slow, false, 100.f));
    for (size_t k = 0; k < fast.size(); ++k) ASSERT_EQ(fast[k].candidates.size(), slow[k].candidates.size());
    EXPECT_EQ(fast[0].candidates.size(), 2u);
    // A stop asked for at the first report abandons the search.
    for (auto& p : fast) p.candidates.clear();
    EXPECT_FALSE(FindRouteCandidates(planets, fast, true, 100.f, [](int64_t) { return false; }));
}

}  // namespace
