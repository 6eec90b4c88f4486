// Technology increase forecasts over the fixture turn.
#include <array>
#include <cmath>

#include "client/turndata/tools/TechForecast.h"
#include "client/turndata/tools/tests/ToolTurn.h"

namespace {

using Four = std::array<float, 4>;

// Makes a planet of Alpha research: a technology index, or the named science.
struct S_RESEARCH {
    // Either a planet of the fixture or a new name, which Apply then adds as a planet of Alpha.
    const char16_t* planet;
    float L;
    int tech;                 // -1: the science
    const char16_t* science;  // added to Alpha with the shares
    Four shares;
};

// One row of the table: the game's options, Alpha's level in technology 0, the research to set up
// and the forecasts expected for the four technologies. Empty braces in normal or special stand
// for four zeros.
struct S_FORECASTCASE {
    const char* what;
    uint32_t options;
    float driveLevel;
    std::vector<S_RESEARCH> research;
    Four normal;
    Four special;
};

// Adds the science if one is named, then the planet if the turn lacks it, and last points the
// planet's production at them. The science has to come first because its link is stored in the
// planet record.
void Apply(CToolTurn& t, const S_RESEARCH& r) {
    S_STORAGELINK science;
    if (r.science)
        t.Build([&](CTurnDBBuilder& b, CGameDBView&) {
            science = b.AddScience(t.races.at(u"Alpha"), r.science, r.shares[0], r.shares[1], r.shares[2], r.shares[3]);
        });
    if (!t.planets.count(r.planet))
        t.Build([&](CTurnDBBuilder& b, CGameDBView&) {
            // The map starts with six planets, so P3 gets number 106, P4 107 and P5 108, clear of
            // the fixture's 1 to 6.
            t.planets[r.planet] = b.AddPlanet(r.planet, 100 + int(t.planets.size()), 1, 1, t.races.at(u"Alpha"));
        });
    t.EditPlanet(r.planet, [&](S_PLANETSTATE& p) {
        p.freeProduction = r.L;
        // Here 2 goes with a science, linked through productionTarget, and 3 with the technology
        // in productionTech.
        p.production = r.science ? 2 : 3;
        p.productionTech = r.tech;
        p.productionTarget = science;
    });
}

// The linear rows expect one level for 5000 of free production, rounded to hundredths planet by
// planet: 33 gives 0.0066, so 0.01, and two such planets 0.02, where 66 rounded once would give
// 0.01. Special sciences count three times and are rounded after the sum: 10 and 10 give 0.012, so
// 0.01.
TEST(TechForecast, TableOfRules) {
    // The nonlinear rows fit a level of 1 + log2(x), where 3000 of production adds 1 to x. From
    // level 1, x goes from 1 to 2, a gain of 1; from level 2 it goes from 2 to 3, a gain of
    // log2(3) - 1, about 0.585.
    const float l2of3 = float(std::log2(3.0) - 1);
    const S_FORECASTCASE cases[] = {
        {"linear, one planet on drive", 0, 2, {{u"Mars", 1000, 0, nullptr, {}}}, {0.2f, 0, 0, 0}, {}},
        {"linear, five planets on drive",
         0,
         2,
         {{u"Mars", 1000, 0, nullptr, {}},
          {u"Venus", 1000, 0, nullptr, {}},
          {u"P3", 1000, 0, nullptr, {}},
          {u"P4", 1000, 0, nullptr, {}},
          {u"P5", 1000, 0, nullptr, {}}},
         {1.0f, 0, 0, 0},
         {}},
        {"linear, each planet rounded",
         0,
         2,
         {{u"Mars", 33, 3, nullptr, {}}, {u"Venus", 33, 3, nullptr, {}}},
         {0, 0, 0, 0.02f},
         {}},
        {"linear, a science split half and half",
         0,
         2,
         {{u"Mars", 1000, -1, u"Mix", {1, 1, 0, 0}}},
         {0.1f, 0.1f, 0, 0},
         {}},
        {"a science of no proportions adds nothing", 0, 2, {{u"Mars", 1000, -1, u"Nil", {0, 0, 0, 0}}}, {}, {}},
        {"nonlinear at level 1", 0x4002, 1, {{u"Mars", 3000, 0, nullptr, {}}}, {1.0f, 0, 0, 0}, {}},
        {"nonlinear at level 2", 0x4002, 2, {{u"Mars", 3000, 0, nullptr, {}}}, {l2of3, 0, 0, 0}, {}},
        {"nonlinear needs the options list too", 0x4000, 2, {{u"Mars", 3000, 0, nullptr, {}}}, {0.6f, 0, 0, 0}, {}},
        {"nonlinear science points",
         0x4002,
         1,
         {{u"Mars", 6000, -1, u"Mix", {1, 1, 0, 0}}},
         {1.0f, l2of3, 0, 0},
         {}},  // weapons stand at level 2
        {"a move science left out with the movement option",
         0x102,
         2,
         {{u"Mars", 1000, -1, u"move_fast", {1, 0, 0, 0}}},
         {},
         {}},
        {"a move science counts without the options list",
         0x100,
         2,
         {{u"Mars", 1000, -1, u"MOVEit", {1, 0, 0, 0}}},
         {0.2f, 0, 0, 0},
         {}},
        {"terraforming left out with its option",
         0x1002,
         2,
         {{u"Mars", 1000, -1, u"_terraforming", {1, 0, 0, 0}}},
         {},
         {0.6f, 0, 0, 0}},
        {"a special science counts normally and three times specially",
         0x2,
         2,
         {{u"Mars", 1000, -1, u"_Speed", {1, 0, 0, 0}}},
         {0.2f, 0, 0, 0},
         {0.6f, 0, 0, 0}},
        {"turbo technologies leave special sciences out",
         0x40002,
         2,
         {{u"Mars", 1000, -1, u"_Speed", {1, 0, 0, 0}}},
         {},
         {0.6f, 0, 0, 0}},
        {"special forecast sums before rounding",
         0,
         2,
         {{u"Mars", 10, -1, u"_A", {1, 0, 0, 0}}, {u"Venus", 10, -1, u"_B", {1, 0, 0, 0}}},
         {},
         {0.01f, 0, 0, 0}},
    };
    for (const S_FORECASTCASE& c : cases) {
        // A fresh turn for each row, so that no science or planet of an earlier row adds to the
        // forecast.
        CToolTurn turn(c.options);
        turn.Edit<RK_RACE>(turn.races.at(u"Alpha"), [&](S_RACESTATE& r) { r.tech[0] = c.driveLevel; });
        for (const S_RESEARCH& r : c.research) Apply(turn, r);
        float normal[4], special[4];
        CObjectLock<CGameDB> lock(&turn.DB());
        GetTechForecast(turn.DB(), u"your", normal);
        GetSpecialScienceForecast(turn.DB(), u"Alpha", special);
        for (int i = 0; i < 4; ++i) {
            // Tight enough to tell 0.58496 from 0.58: the nonlinear gains are expected unrounded.
            EXPECT_NEAR(normal[i], c.normal[i], 1e-5) << c.what << " block " << i;
            EXPECT_NEAR(special[i], c.special[i], 1e-5) << c.what << " special block " << i;
        }
    }
}

TEST(TechForecast, OtherRacesPlanetsAndUnknownRaces) {
    CToolTurn turn;
    turn.EditPlanet(u"Rigelia", [](S_PLANETSTATE& p) {
        p.freeProduction = 1000;
        p.production = 3;
        p.productionTech = 1;
    });
    // Starting from nines, a zero found later must have been written by the query.
    float out[4] = {9, 9, 9, 9};
    CObjectLock<CGameDB> lock(&turn.DB());
    GetTechForecast(turn.DB(), u"Alpha", out);
    EXPECT_EQ(out[1], 0.0f) << "Rigel's research is Rigel's";
    GetTechForecast(turn.DB(), u"Rigel", out);
    EXPECT_NEAR(out[1], 0.2f, 1e-6);
    // Filled again because the last answer may already hold zeros, which would hide a query that
    // writes nothing for an unknown race.
    std::fill(out, out + 4, 9.0f);
    GetTechForecast(turn.DB(), u"Nobody", out);
    for (float v : out) EXPECT_EQ(v, 0.0f);
    std::fill(out, out + 4, 9.0f);
    GetSpecialScienceForecast(turn.DB(), u"Nobody", out);
    for (float v : out) EXPECT_EQ(v, 0.0f);
}

}  // namespace
