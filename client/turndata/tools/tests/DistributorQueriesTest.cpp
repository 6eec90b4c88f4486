// Queries of the group distributor.
#include <cmath>

#include "client/turndata/tools/DistributorQueries.h"
#include "client/turndata/tools/tests/ToolTurn.h"

namespace {

// Looks each found link up in turn.planets and files the target under the planet's name, so the
// tests can ask for names instead of links. A target whose link is not in that map is dropped, and
// two targets for one planet collapse to the later one, so the size checks below count distinct
// known planets.
std::map<std::u16string, S_DISTRIBUTIONTARGET> ByName(CToolTurn& t, const std::vector<S_DISTRIBUTIONTARGET>& v) {
    std::map<std::u16string, S_DISTRIBUTIONTARGET> out;
    for (const S_DISTRIBUTIONTARGET& d : v)
        for (const auto& [name, link] : t.planets)
            if (link == d.planet) out[name] = d;
    return out;
}

// The search starts from Mars whatever point is passed, and begins with an empty vector. The lock
// covers the query and ends on return, so callers look at copies without holding it.
std::vector<S_DISTRIBUTIONTARGET> Targets(CToolTurn& t, float sx, float sy, float reach) {
    std::vector<S_DISTRIBUTIONTARGET> v;
    CObjectLock<CGameDB> lock(&t.DB());
    FindDistributionTargets(t.DB(), sx, sy, t.planets.at(u"Mars"), 0, 0, reach, v);
    return v;
}

TEST(DistributorQueries, TargetsAroundAStartingPlanet) {
    CToolTurn turn;
    const std::vector<S_DISTRIBUTIONTARGET> v = Targets(turn, 10, 10, 60);
    // Compares neighbours in the raw vector, before ByName loses the order. With fewer than two
    // targets nothing is compared, and the count of five below catches that.
    for (size_t i = 1; i < v.size(); ++i) EXPECT_LE(v[i - 1].angle, v[i].angle) << "sorted by angle";
    auto m = ByName(turn, v);
    ASSERT_EQ(m.size(), 5u) << "every planet but the start";
    EXPECT_FALSE(m.count(u"Mars"));
    const double pi = std::acos(-1.0);
    // The figures fit a map that wraps at 100. Rigelia is 10 and 70 away from the start: the angle
    // uses 10 and 70, but the reach takes 30 round the edge for the 70, giving the root of 1000.
    // The reference fits the distance from the point 0, 0 passed by Targets, wrapped too: 20 and
    // 20 for Rigelia.
    struct Case {
        const char16_t* planet;
        float reach, angle, reference;
    } cases[] = {
        {u"Venus", 15, 0, 5 * std::sqrt(1.0f + 4)},  // round the edge; the angle of the plain difference
        {u"Vegan", 5, float(pi), float(std::sqrt(125.0))},
        {u"Terra", float(std::sqrt(3200.0)), float(pi / 4), float(std::sqrt(5000.0))},
        {u"Rigelia", float(std::sqrt(1000.0)), float(std::atan2(70.0, 10.0)), float(std::sqrt(400.0 + 400.0))},
    };
    for (const Case& c : cases) {
        // A missing planet makes at() throw and ends the test. The fifth target, #6, is counted
        // above but its figures are not compared here.
        const S_DISTRIBUTIONTARGET& d = m.at(c.planet);
        const std::string shown = QString::fromStdU16String(c.planet).toStdString();
        EXPECT_NEAR(d.reach, c.reach, 1e-3) << shown;
        EXPECT_NEAR(d.angle, c.angle, 1e-5) << shown;
        EXPECT_NEAR(d.reference, c.reference, 1e-3) << shown;
    }
}

TEST(DistributorQueries, WhatLimitsTheTargets) {
    {
        CToolTurn turn;
        // Venus lies at exactly the limit and still counts, so the reach limit is inclusive.
        EXPECT_EQ(ByName(turn, Targets(turn, 10, 10, 15)).size(), 2u) << "Venus 15, Vegan 5, #6 28.3: two within 15";
    }
    {
        CToolTurn turn;
        // The point is about 0.007 off Mars, so leaving out the start must not depend on a
        // distance of exactly zero.
        EXPECT_FALSE(ByName(turn, Targets(turn, 10.005f, 10.005f, 60)).count(u"Mars")) << "the start itself";
    }
    {
        CToolTurn turn(0x4);
        // Without the wrap Venus is 85 away instead of 15, beyond the reach of 60.
        EXPECT_FALSE(ByName(turn, Targets(turn, 10, 10, 60)).count(u"Venus")) << "no way round the edge";
    }
    {
        CToolTurn turn;
        // 40 x drive technology 2 is 80: a planet exactly that far from the own planets is out.
        turn.EditPlanet(u"Terra", [](S_PLANETSTATE& p) { p.nearestDistance = 80; });
        // Just under the limit stays in while 80 itself is out, which pins a strict comparison for
        // this rule, unlike the inclusive reach.
        turn.EditPlanet(u"Vegan", [](S_PLANETSTATE& p) { p.nearestDistance = 79.99f; });
        auto m = ByName(turn, Targets(turn, 10, 10, 60));
        EXPECT_FALSE(m.count(u"Terra"));
        EXPECT_TRUE(m.count(u"Vegan"));
    }
    {
        // A pair factor of 2 halves the way: #6 at 28.3 has reach 14.1.
        CToolTurn turn;
        // The record names #6 first and Mars second although the search starts at Mars, so the
        // pair has to be found from its second end as well.
        turn.Build([&](CTurnDBBuilder&, CGameDBView& view) {
            S_HYPERCHANNELRECORD pair;
            pair.first = turn.planets.at(u"#6");
            pair.second = turn.planets.at(u"Mars");
            pair.value = 2;
            view.AppendPlain(RK_HYPERCHANNEL, view.FirstPage(RK_HYPERCHANNEL, kKeyReport), &pair);
        });
        // Unscaled, 28.3 would fail the limit of 15. The planet can be present only if the limit
        // is applied to the shortened way.
        auto m = ByName(turn, Targets(turn, 10, 10, 15));
        ASSERT_TRUE(m.count(u"#6"));
        EXPECT_NEAR(m.at(u"#6").reach, std::sqrt(800.0) / 2, 1e-4);
    }
    {
        // A closed zone around Mars and Vegan scales moves inside it.
        CToolTurn turn;
        turn.AddZoneAroundMars();
        auto m = ByName(turn, Targets(turn, 10, 10, 60));
        ASSERT_TRUE(m.count(u"Vegan"));
        // Vegan is 5 away, and 5 / 0.5 gives 10.
        EXPECT_NEAR(m.at(u"Vegan").reach, 10, 1e-4) << "factor 0.5 doubles the way";
    }
}

TEST(DistributorQueries, EntriesAlreadyThereAreSortedWithTheNewOnes) {
    CToolTurn turn;
    // Calls the query directly because Targets starts with an empty vector. The seeded entries
    // must be kept and sorted in: 2 old and 5 new make 7. Angle -3.0 goes first, and 3.1 lands at
    // index 5, just before Vegan's 3.14159.
    std::vector<S_DISTRIBUTIONTARGET> v{{S_STORAGELINK(99, 0), -3.0f, 0, 0}, {S_STORAGELINK(98, 0), 3.1f, 0, 0}};
    CObjectLock<CGameDB> lock(&turn.DB());
    FindDistributionTargets(turn.DB(), 10, 10, turn.planets.at(u"Mars"), 0, 0, 60, v);
    ASSERT_EQ(v.size(), 7u);
    EXPECT_EQ(v.front().planet, S_STORAGELINK(99, 0));
    EXPECT_EQ(v[5].planet, S_STORAGELINK(98, 0)) << "only Vegan's pi is larger";
}

TEST(DistributorQueries, GroupsOfAShipTypeAtAPlanet) {
    CToolTurn turn;
    const S_SHIPTYPERECORD cruiser = turn.Newest<RK_SHIPTYPE>(turn.types.at(u"Cruiser"));
    S_SHIPTYPERECORD other = cruiser;
    // Differs from the cruiser in one figure by a thousandth and in nothing else, so a refusal
    // below shows that ship types are matched by their figures.
    other.shields += 0.001f;
    S_STORAGELINK small, fleet;
    turn.Build([&](CTurnDBBuilder& b, CGameDBView&) {
        small = b.AddGroup(turn.races.at(u"Alpha"), 8, turn.types.at(u"Cruiser"), 1, turn.planets.at(u"Mars"));
        fleet = b.AddFleet(turn.races.at(u"Alpha"), u"Red");
    });
    CObjectLock<CGameDB> lock(&turn.DB());
    CGameDB& db = turn.DB();
    EXPECT_TRUE(GetRaceGroupsAtPlanet(db, turn.planets.at(u"Mars"), u"Alpha", cruiser));
    EXPECT_FALSE(GetRaceGroupsAtPlanet(db, turn.planets.at(u"Mars"), u"Alpha", other));
    EXPECT_FALSE(GetRaceGroupsAtPlanet(db, turn.planets.at(u"Mars"), u"Nobody", cruiser));
    EXPECT_TRUE(GetRaceGroupsAtPlanet(db, turn.planets.at(u"Terra"), u"Alpha", cruiser)) << "launched counts";

    DROP::S_DROPGROUP out;
    // A marker value: if the failed search wrote to its output, the -5 would be gone.
    out.group.number = -5;
    EXPECT_FALSE(GetSmallestGroupAtPlanet(db, u"Alpha", turn.planets.at(u"Terra"), cruiser, out))
        << "launched does not";
    EXPECT_EQ(out.group.number, -5);
    // The word "your" finds the own race just as its name Alpha does.
    ASSERT_TRUE(GetSmallestGroupAtPlanet(db, u"your", turn.planets.at(u"Mars"), cruiser, out));
    // Group 8 has a single ship, fewer than group 1 at the same planet.
    EXPECT_EQ(out.group.number, 8);
    EXPECT_EQ(out.shipTypeName, u"Cruiser");
    turn.Edit<RK_GROUP>(small, [&](S_GROUPTECHSTATE& g) { g.fleet = fleet; });  // the lock is recursive
    ASSERT_TRUE(GetSmallestGroupAtPlanet(db, u"Alpha", turn.planets.at(u"Mars"), cruiser, out));
    EXPECT_EQ(out.group.number, 1) << "a group in a fleet is never taken";
    EXPECT_FALSE(GetRaceGroupsAtPlanet(db, turn.planets.at(u"Venus"), u"Alpha", cruiser));
}

TEST(DistributorQueries, DriveReachAndMarks) {
    CToolTurn turn;
    turn.Build([&](CTurnDBBuilder&, CGameDBView& view) {
        for (const char16_t* p : {u"Terra", u"Venus", u"Terra"}) {
            S_PLANETMARKRECORD mark;
            mark.planet = turn.planets.at(p);
            view.AppendPlain(RK_PLANETMARK, view.FirstPage(RK_PLANETMARK, kKeyReport), &mark);
        }
    });
    CObjectLock<CGameDB> lock(&turn.DB());
    EXPECT_FLOAT_EQ(GetOwnDriveReach(turn.DB()), 80);
    // The set starts with a foreign link to show that marks are added to what is there. Terra is
    // marked twice and appears once, as a set holds no duplicates.
    std::set<S_STORAGELINK> marked{S_STORAGELINK(77, 1)};
    GetMarkedPlanets(turn.DB(), marked);
    EXPECT_EQ(marked,
              (std::set<S_STORAGELINK>{S_STORAGELINK(77, 1), turn.planets.at(u"Terra"), turn.planets.at(u"Venus")}));
}

}  // namespace
