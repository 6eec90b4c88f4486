// Sends and routes beyond the drive's reach are refused as the server refuses
// them, so the turn never shows a launch the server will not make.
#include "client/turndata/orders/tests/OrderFixture.h"

namespace {

// The fixture's turn with the planets' distances to Alpha's nearest planet
// (Mars at 10,10 and Venus at 95,10 on a wrapped map of 100) as the import
// figures them, and Alpha's drive at the level given.
struct S_REACHTURN {
    explicit S_REACHTURN(float drive) {
        turn.Patch<RK_RACE>(turn.races[u"Alpha"], [&](S_RACESTATE& r) {
            r.tech[0] = drive;
            r.planets = 2;
        });
        Nearest(u"Terra", 56.57f);
        Nearest(u"Rigelia", 31.62f);
        Nearest(u"#5", 28.28f);
    }
    void Nearest(const std::u16string& planet, float distance) {
        turn.Patch<RK_PLANET>(turn.planets.at(planet), [&](S_PLANETSTATE& p) { p.nearestDistance = distance; });
    }
    COrderTurn turn;
};

TEST(DriveReach, SendsAndRoutesBeyondTheReachAreRefusedAndChangeNothing) {
    struct S_CASE {
        const char* name;
        float drive;
        std::u16string line;
        int message;
        uint8_t status;
    };
    const S_CASE cases[] = {
        {"group beyond 40 x drive", 0.5f, u"S 1 Terra", OM_BEYOND_DRIVE_RANGE, 2},
        {"part of a group beyond", 0.5f, u"S 1 #5 2", OM_BEYOND_DRIVE_RANGE, 2},
        {"fleet beyond", 0.5f, u"S Red Terra", OM_BEYOND_DRIVE_RANGE, 2},
        {"route beyond", 0.5f, u"R Mars CAP Terra", OM_BEYOND_DRIVE_RANGE, 3},
        {"own planet, however far", 0.1f, u"S 1 Venus", OM_NONE, kNoWordAtFault},
        {"route to an own planet", 0.1f, u"R Mars COL Venus", OM_NONE, kNoWordAtFault},
        {"route cleared", 0.1f, u"R Mars CAP", OM_NONE, kNoWordAtFault},
        {"just within", 1.5f, u"S 1 Terra", OM_NONE, kNoWordAtFault},
        {"another race's planet within", 1.0f, u"S Red Rigelia", OM_NONE, kNoWordAtFault},
    };
    for (const S_CASE& c : cases) {
        S_REACHTURN reach(c.drive);
        const auto before = reach.turn.Groups(u"Alpha");
        const S_ORDEROUTCOME out = reach.turn.Apply(c.line);
        EXPECT_EQ(Val(out.message), Val(c.message)) << c.name << ": " << out.MessageText().toStdString();
        EXPECT_EQ(Val(out.status), Val(c.status)) << c.name;
        if (c.message == OM_NONE) continue;
        EXPECT_TRUE(out.normalized.isEmpty()) << c.name;
        const auto after = reach.turn.Groups(u"Alpha");
        EXPECT_EQ(Val(after.size()), Val(before.size())) << c.name;
        for (const auto& [number, g] : before) {
            EXPECT_EQ(Val(after.at(number).state), Val(g.state)) << c.name << " group " << number;
            EXPECT_EQ(Val(after.at(number).destination), Val(g.destination)) << c.name << " group " << number;
        }
        EXPECT_TRUE(reach.turn.Planet(u"Mars").routes[0].IsNone()) << c.name;
    }
}

TEST(DriveReach, TheMessageNamesThePlanetAndTheReach) {
    S_REACHTURN reach(0.5f);
    CStringTable::Set(OM_BEYOND_DRIVE_RANGE, QStringLiteral("out of range: %1 beyond %2"));
    EXPECT_EQ(Val(reach.turn.Apply(u"S 1 Terra").MessageText()),
              Val(QStringLiteral("out of range: Terra beyond 20.00")));
}

TEST(DriveReach, ADistanceCountsAtMostHalfTheMap) {
    // 70 from Alpha's planets, but a reach of half the map (50) is enough.
    S_REACHTURN reach(1.25f);
    reach.Nearest(u"Terra", 70);
    EXPECT_EQ(Val(reach.turn.Apply(u"S 1 Terra").message), Val(OM_NONE));
    EXPECT_EQ(Val(reach.turn.Groups(u"Alpha").at(1).state), Val(GS_LAUNCHED));
}

TEST(DriveReach, ARaceWithoutPlanetsReachesNone) {
    S_REACHTURN reach(10);
    reach.turn.Patch<RK_RACE>(reach.turn.races[u"Alpha"], [](S_RACESTATE& r) { r.planets = 0; });
    // The import leaves every planet at the map's size from a race without planets.
    reach.Nearest(u"Terra", 100);
    EXPECT_EQ(Val(reach.turn.Apply(u"S 1 Terra").message), Val(OM_BEYOND_DRIVE_RANGE));
}

TEST(DriveReach, HeroesFlyAnywhereButArtefactsDoNot) {
    for (const auto& [kind, message] : {std::pair{uint8_t(0), int(OM_NONE)}, std::pair{uint8_t(1), int(OM_NONE)},
                                        std::pair{uint8_t(2), int(OM_BEYOND_DRIVE_RANGE)}}) {
        S_REACHTURN reach(0.5f);
        {
            CObjectLock<CGameDB> lock(&reach.turn.DB());
            CGameDBView v(reach.turn.DB(), CGameDBView::AllAccess);
            CTurnDBBuilder(v).AddHero(kind, reach.turn.races[u"Alpha"], reach.turn.types[u"Alpha.Cruiser"]);
        }
        EXPECT_EQ(Val(reach.turn.Apply(u"S 1 Terra").message), Val(message)) << "hero kind " << int(kind);
        // Only the hero's own type flies free.
        EXPECT_EQ(Val(reach.turn.Apply(u"S 2 Terra").message), Val(OM_BEYOND_DRIVE_RANGE)) << "hero kind " << int(kind);
    }
}

}  // namespace
