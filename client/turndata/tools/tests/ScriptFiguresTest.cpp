// Planet and group figures for the script functions, over the fixture turn.
#include <cmath>

#include "client/turndata/tools/ScriptFigures.h"
#include "client/turndata/tools/tests/ToolTurn.h"

namespace {

// Checks planet and group forecasts, mostly as rows of a table. A row holds the turn's options, an
// optional change, the figure to compute and the expected result; RunCases plays it on a turn of
// its own, so no change reaches the next row. The example functions set up a planet whose figures
// can be worked out by hand. Planets are addressed by name or by number: Mars is 1, Venus 2 and
// Rigelia 4. Tests that need several calls on one turn, or a copied record, build the turn
// themselves.
struct S_FIGURECASE {
    const char* what;
    uint32_t options;
    std::function<void(CToolTurn&)> setUp;
    std::function<float(CGameDB&)> figure;
    float expected;
};

void RunCases(const std::vector<S_FIGURECASE>& cases) {
    for (const S_FIGURECASE& c : cases) {
        CToolTurn turn(c.options);
        // A row with nullptr holds an empty std::function, and calling that would throw. The
        // change runs before the lock is taken.
        if (c.setUp) c.setUp(turn);
        CObjectLock<CGameDB> lock(&turn.DB());
        EXPECT_NEAR(c.figure(turn.DB()), c.expected, 1e-4) << c.what;
    }
}

// A planet filled to its size: 8 percent growth would bring 108 people, and the 8 without room
// become 1 colonist. Starting from 3, one turn gives 4 and two give 5.
void SmallVenus(CToolTurn& t) {
    t.EditPlanet(u"Venus", [](S_PLANETSTATE& p) {
        p.size = 100;
        p.population = 100;
        p.colonists = 3;
    });
}

// One turn by hand: production 50 at 5 per unit adds 10 to the capital of 20. The population grows
// from 50 to 54, so industry can rise from 40 to 54 and takes 14 of the 30, leaving 16. With 100
// materials in stock nothing has to be mined.
void CapitalExample(CToolTurn& t) {
    t.EditPlanet(u"Rigelia", [](S_PLANETSTATE& p) {
        p.freeProduction = 50;
        p.capital = 20;
        p.materials = 100;
        p.industry = 40;
        p.population = 50;
        p.size = 100;
    });
}

// With an empty stock, each unit of mass costs 10 production plus 1 / resources for mining its
// material. For resources 1 that is 100 / 11, about 9.09; for resources 0 nothing can be mined and
// the mass is 0.
void MassExample(CToolTurn& t, float resources) {
    t.EditPlanet(u"Mars", [resources](S_PLANETSTATE& p) {
        p.freeProduction = 100;
        p.materials = 0;
        p.resources = resources;
        p.population = 100;
        p.industry = 100;
        p.size = 1000;
    });
}

// Zero turns returns the present value, and an unknown planet name or number gives 0 instead of an
// error.
TEST(ScriptFigures, ColonistsAndCapitalAfterTurns) {
    RunCases({
        {"one turn of a full planet adds 1 colonist", 0, SmallVenus,
         [](CGameDB& db) { return GetColAfterTurns(db, u"Venus", 1); }, 4.0f},
        {"no turn: the present colonists", 0, SmallVenus, [](CGameDB& db) { return GetColAfterTurns(db, 2, 0); }, 3.0f},
        {"two turns", 0, SmallVenus, [](CGameDB& db) { return GetColAfterTurns(db, 2, 2); }, 5.0f},
        {"a planet with room left grows no colonists", 0, nullptr,
         [](CGameDB& db) { return GetColAfterTurns(db, u"Mars", 3); }, 0.0f},
        {"capital after one turn", 0, CapitalExample, [](CGameDB& db) { return GetCapAfterTurns(db, u"Rigelia", 1); },
         16.0f},
        {"capital by number", 0, CapitalExample, [](CGameDB& db) { return GetCapAfterTurns(db, 4, 1); }, 16.0f},
        {"capital after no turn", 0, CapitalExample, [](CGameDB& db) { return GetCapAfterTurns(db, 4, 0); }, 20.0f},
        {"unknown planet", 0, nullptr, [](CGameDB& db) { return GetCapAfterTurns(db, u"Pluto", 1); }, 0.0f},
        {"unknown number", 0, nullptr, [](CGameDB& db) { return GetColAfterTurns(db, 99, 1); }, 0.0f},
    });
}

TEST(ScriptFigures, CapitalMinesMissingMaterials) {
    // prod 50, no materials, resources 1: q = 50 mined at 1/r + 5 = 6 per unit of industry.
    CToolTurn turn;
    turn.EditPlanet(u"Rigelia", [](S_PLANETSTATE& p) {
        p.freeProduction = 50;
        p.capital = 0;
        p.materials = 0;
        // Industry equals population, so it has room for just the 8 that the population grows by
        // in this turn.
        p.industry = 100;
        p.population = 100;
        p.size = 1000;
        p.resources = 1;
    });
    CObjectLock<CGameDB> lock(&turn.DB());
    // pop 108; ind 100 + 50/6 = 108.33 > 108: 0.33 back to the capital.
    EXPECT_NEAR(GetCapAfterTurns(turn.DB(), 4, 1), 50.0 / 6.0 - 8.0, 1e-4);
}

TEST(ScriptFigures, MassProduction) {
    const float oneTurn = 100.0f / 11.0f;
    // Production in the second turn is a quarter of the population plus three quarters of the
    // industry: 27 + 75 = 102, hence 102 / 11, about 9.27. The first turn uses the planet's stored
    // free production of 100 instead.
    const float secondTurn = (0.25f * 108 + 0.75f * 100) / 11.0f;
    // Option 0x2 has to be set for a result: the same planet gives 0 without it. Zero turns counts
    // as one here, unlike in the colonist and capital figures.
    RunCases({
        {"no material, resources 1", 0x2, [](CToolTurn& t) { MassExample(t, 1); },
         [](CGameDB& db) { return GetMassProduction(db, u"Mars", 1); }, oneTurn},
        {"no material, no resources", 0x2, [](CToolTurn& t) { MassExample(t, 0); },
         [](CGameDB& db) { return GetMassProduction(db, u"Mars", 1); }, 0.0f},
        {"no turns is still the first turn", 0x2, [](CToolTurn& t) { MassExample(t, 1); },
         [](CGameDB& db) { return GetMassProduction(db, 1, 0); }, oneTurn},
        {"two turns, the population grows", 0x2, [](CToolTurn& t) { MassExample(t, 1); },
         [](CGameDB& db) { return GetMassProduction(db, 1, 2); }, oneTurn + secondTurn},
        {"without the options list nothing", 0, [](CToolTurn& t) { MassExample(t, 1); },
         [](CGameDB& db) { return GetMassProduction(db, u"Mars", 1); }, 0.0f},
        {"materials in stock are used first", 0x2,
         [](CToolTurn& t) {
             // Mass 10 needs 10 of the 50 materials, so nothing is mined and the full 100 / 10 is
             // reached.
             t.EditPlanet(u"Mars", [](S_PLANETSTATE& p) { p.freeProduction = 100, p.materials = 50; });
         },
         [](CGameDB& db) { return GetMassProduction(db, u"Mars", 1); }, 10.0f},
    });
}

TEST(ScriptFigures, TurnsAreSixteenBitsAndAtMost255) {
    CToolTurn turn;
    turn.EditPlanet(u"Venus", [](S_PLANETSTATE& p) {
        p.size = 100;
        p.population = 100;
    });
    CObjectLock<CGameDB> lock(&turn.DB());
    const float at255 = GetColAfterTurns(turn.DB(), 2, 255);
    EXPECT_NEAR(at255, 255.0f, 1e-2);
    // Equality can be exact because 300 is cut to 255 and then runs the same number of turns.
    EXPECT_EQ(GetColAfterTurns(turn.DB(), 2, 300), at255);
    EXPECT_EQ(GetColAfterTurns(turn.DB(), 2, -1), at255) << "-1 is 65535";
    // The cut to 16 bits comes before the limit: -65535 + 65536 = 1, a single turn. A limit
    // applied first would not give this.
    EXPECT_NEAR(GetColAfterTurns(turn.DB(), 2, -65535), 1.0f, 1e-5) << "-65535 is 1";
}

TEST(ScriptFigures, BombingsSpeedsCountsAndMasses) {
    const float cruiser = 20.0f * 2 * 10 / 19;  // empty mass 10 + 4 x 2 x 0.5 + 5
    const float haulerEmpty = 20.0f * 2 * 5 / 15;
    // The hold doubles the mass from 15 to 30, so the speed drops from 13.33 to 6.67. The slowest
    // speed assumes a full hold whatever the group really carries.
    const float haulerFull = 20.0f * 2 * 5 / 30;  // a full hold of 10 + 100 x 0.05
    auto bombings = [](CToolTurn& t) {
        t.Build([&](CTurnDBBuilder&, CGameDBView& view) {
            // Mars appears twice, with Venus in between, so its total of 3 + 4.5 = 7.5 requires
            // reading past the first match.
            for (auto [planet, attack] : {std::pair{u"Mars", 3.0f}, {u"Venus", 10.0f}, {u"Mars", 4.5f}}) {
                S_BOMBINGRECORD b;
                b.planet = t.planets.at(planet);
                b.attack = attack;
                view.AppendPlain(RK_BOMBING, view.FirstPage(RK_BOMBING, kKeyReport), &b);
            }
        });
    };
    // Speeds look at groups standing at the planet: A1 gives Alpha's maximum of about 21.05 and A2
    // its minimum. Once A1 is in space, the empty hauler is the fastest. Masses go by destination
    // instead, so the flying A4 counts: 2 x 19 + 3 x 19 + 4 x 15 = 155.
    RunCases({
        {"bombings of one planet add up", 0, bombings, [](CGameDB& db) { return GetBombingTotal(db, u"Mars"); }, 7.5f},
        {"bombings by number", 0, bombings, [](CGameDB& db) { return GetBombingTotal(db, 2); }, 10.0f},
        {"no bombing", 0, bombings, [](CGameDB& db) { return GetBombingTotal(db, 3); }, 0.0f},
        {"fastest empty group; launched and flying ones left out", 0, nullptr,
         [](CGameDB& db) { return GetMaxGroupSpeed(db, u"Mars", u"Alpha"); }, cruiser},
        {"slowest fully loaded group", 0, nullptr, [](CGameDB& db) { return GetMinGroupSpeed(db, 1, u"your"); },
         haulerFull},
        {"a race without groups there", 0, nullptr, [](CGameDB& db) { return GetMinGroupSpeed(db, 1, u"Vega"); }, 0},
        {"a drive below 1 is not counted", 0,
         [](CToolTurn& t) { t.Edit<RK_SHIPTYPE>(t.types.at(u"Scout"), [](S_SHIPTYPERECORD& s) { s.drive = 0.5f; }); },
         [](CGameDB& db) { return GetMaxGroupSpeed(db, u"Mars", u"Rigel"); }, 0},
        {"an empty hauler alone", 0,
         [](CToolTurn& t) { t.Edit<RK_GROUP>(t.groups.at(u"A1"), [](S_GROUPTECHSTATE& g) { g.state = GS_INSPACE; }); },
         [](CGameDB& db) { return GetMaxGroupSpeed(db, u"Mars", u"Alpha"); }, haulerEmpty},
        {"groups not gone", 0, nullptr, [](CGameDB& db) { return float(GetGroupsCount(db, u"Alpha")); }, 4},
        {"a gone group does not count", 0,
         [](CToolTurn& t) { t.Edit<RK_GROUP>(t.groups.at(u"A4"), [](S_GROUPTECHSTATE& g) { g.state = GS_GONE; }); },
         [](CGameDB& db) { return float(GetGroupsCount(db, u"YOUR")); }, 3},
        {"unknown race", 0, nullptr, [](CGameDB& db) { return float(GetGroupsCount(db, u"alpha")); }, 0},
        // A1 2 x 19, A2 3 x (15 + 8 / 2), A4 4 x 15 bound for Mars; A3 is bound for Terra.
        {"mass at a planet, any state", 0, nullptr, [](CGameDB& db) { return GetRaceMass(db, u"Mars", u"Alpha"); },
         155.0f},
        {"mass by number", 0, nullptr, [](CGameDB& db) { return GetRaceMassAt(db, 1, u"Alpha"); }, 155.0f},
        {"no planet name: the race's total", 0,
         [](CToolTurn& t) { t.Edit<RK_RACE>(t.races.at(u"Alpha"), [](S_RACESTATE& r) { r.groupMass = 123; }); },
         [](CGameDB& db) { return GetRaceMass(db, u"", u"Alpha"); }, 123.0f},
        {"mass of an unknown planet", 0, nullptr, [](CGameDB& db) { return GetRaceMass(db, u"Pluto", u"Alpha"); }, 0},
    });
}

TEST(ScriptFigures, FiguresCountOrdersImportedOnTopOfTheReport) {
    CToolTurn turn;
    turn.EditPlanet(u"Venus", [](S_PLANETSTATE& p) {
        p.size = 100;
        p.population = 100;
    });
    {
        CObjectLock<CGameDB> lock(&turn.DB());
        CGameDBView view(turn.DB(), CGameDBView::AllAccess);
        // The link is that of the report's record, but the edit goes into the returned copy. The
        // result 10 + 1 = 11 shows that a lookup by name finds the copy, not the record below it.
        S_PLANETSTATE* copy = view.WritableCopy<RK_PLANET>(turn.planets.at(u"Venus"));
        ASSERT_TRUE(copy);
        copy->colonists = 10;
    }
    CObjectLock<CGameDB> lock(&turn.DB());
    EXPECT_FLOAT_EQ(GetColAfterTurns(turn.DB(), u"Venus", 1), 11.0f);
}

}  // namespace
