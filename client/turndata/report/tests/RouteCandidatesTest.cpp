#include <gtest/gtest.h>

#include <cmath>

#include "client/foundation/ObjectLock.h"
#include "client/turndata/report/ReportParser.h"
#include "client/turndata/report/RouteCandidates.h"
#include "client/turndata/report/tests/ReportTestSupport.h"

namespace {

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
    EXPECT_TRUE(game.DB().NeedsPostImport());
}

TEST_F(RouteCandidates, TheFiveNearestOfSevenAreKeptInOrderAndTheFlagIsSet) {
    // Point 0 (150, 30): seven pairs at distances 7, 6, ..., 1 (the pair index is its rank from far to near).
    for (int i = 0; i < 7; ++i) points[0].candidates.push_back(Candidate(planets[i], planets[i + 1], float(7 - i)));
    // Point 1: two candidates only; the Ice-Edge pair wraps around the corner.
    points[1].candidates.push_back(Candidate(planets[9], planets[2], 0.05f));
    points[1].candidates.push_back(Candidate(planets[0], planets[1], 0.02f, true));
    {
        CObjectLock<CGameDB> lock(&game.DB());
        ASSERT_TRUE(StoreRouteCandidates(game.DB(), points));
    }
    const auto records = game.All<RK_UNIDENTIFIED>();
    const S_UNIDENTIFIEDRECORD& seven = records[0].second;
    EXPECT_EQ(seven.candidates, 5);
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
    EXPECT_NEAR(two.candidate[1].distanceSecond, std::hypot(24.5, 200 - 114.75), 1e-3)
        << "Edge (195, 195) seen from (170.5, 80.25) across the bottom edge";
    EXPECT_TRUE(two.candidate[2].first.IsNone()) << "unused slots keep their empty links";
    EXPECT_FALSE(game.DB().NeedsPostImport());
}

TEST_F(RouteCandidates, AShorterSecondGuessLeavesTheLaterSlotsAsTheyWere) {
    for (int i = 0; i < 5; ++i) points[0].candidates.push_back(Candidate(planets[i], planets[i + 1], float(i)));
    CObjectLock<CGameDB> lock(&game.DB());
    ASSERT_TRUE(StoreRouteCandidates(game.DB(), points));
    points[0].candidates.resize(2);
    std::swap(points[0].candidates[0], points[0].candidates[1]);
    points[0].candidates[0].distance = 0.5f;
    ASSERT_TRUE(StoreRouteCandidates(game.DB(), points));
    const S_UNIDENTIFIEDRECORD r = game.All<RK_UNIDENTIFIED>()[0].second;
    EXPECT_EQ(+r.candidates, 2);
    EXPECT_EQ(r.candidate[0].first, planets[0].link);
    EXPECT_EQ(r.candidate[1].first, planets[1].link);
    EXPECT_EQ(r.candidate[4].first, planets[4].link) << "slot 4 still holds the first guess";
}

TEST(RouteCandidateCases, ADatabaseWithoutHeaderStoresNothing) {
    CTestGame game;
    std::vector<S_ROUTEPOINT> points;
    CObjectLock<CGameDB> lock(&game.DB());
    EXPECT_FALSE(StoreRouteCandidates(game.DB(), points));
}

}  // namespace
