// Game formulas: ship figures, map geometry, planets, upgrades, templates, fleets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "client/foundation/Text.h"
#include "client/turndata/GameFormulas.h"

namespace {

// Checks the game's formulas against figures worked out by hand. Small builders make ship types,
// groups and planets from bare numbers, and most tests run tables of such inputs through one
// formula. Where a division by zero threatens, as with no mass, no technology or no size, the
// result must still be finite or exactly 0. Several formulas change the record they are given, so
// the tests copy or rebuild their inputs before using them again.
S_SHIPTYPERECORD Type(float d, int32_t a, float w, float s, float c) {
    S_SHIPTYPERECORD t;
    t.drive = d;
    t.armament = a;
    t.weapons = w;
    t.shields = s;
    t.cargo = c;
    return t;
}

// All four technologies get the same level; a test that needs one of them different sets it
// afterwards. The indexes run drive, weapons, shields, cargo.
S_GROUPTECHSTATE Group(float tech, float load = 0, int32_t ships = 1) {
    S_GROUPTECHSTATE g;
    for (float& t : g.tech) t = tech;
    g.load = load;
    g.ships = ships;
    return g;
}

bool Finite(float v) { return std::isfinite(v); }

TEST(ShipFormulas, MassDefenceAndSpeed) {
    // Guns weigh weapons × (1 + armament) / 2. In the example that is 2 × 4 / 2 = 4, so the empty
    // ship weighs 10 + 4 + 5 + 4 = 23, and the load adds 6 / 2 = 3. Without guns the same weapons
    // weigh 1. With cargo technology 0 the load is left out, where dividing by it would give
    // infinity.
    const struct {
        const char* name;
        S_SHIPTYPERECORD type;
        float cargoTech, load;
        float empty, mass;
    } cases[] = {
        {"example", Type(10, 3, 2, 5, 4), 2, 6, 23, 26},
        {"no guns count half a gun", Type(10, 0, 2, 5, 4), 1, 0, 20, 20},
        {"load without cargo technology", Type(1, 0, 0, 0, 1), 0, 50, 2, 2},
        {"nothing", Type(0, 0, 0, 0, 0), 1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        S_GROUPTECHSTATE g = Group(1, c.load);
        g.tech[3] = c.cargoTech;
        EXPECT_FLOAT_EQ(EmptyShipMass(c.type), c.empty) << c.name;
        EXPECT_FLOAT_EQ(CalcShipMass(c.type, g), c.mass) << c.name;
        EXPECT_TRUE(Finite(CalcShipSpeed(c.type, g)) && Finite(CalcShipDefence(c.type, g))) << c.name;
    }
    // Defence: 0 without mass; S × tS at mass 30; falls with the cube root of the mass.
    EXPECT_EQ(CalcShipDefence(Type(0, 0, 0, 0, 0), Group(2)), 0.0f);
    S_GROUPTECHSTATE g = Group(3);
    EXPECT_FLOAT_EQ(CalcShipDefence(Type(10, 0, 0, 10, 10), g), 30.0f);
    // The drive of 40 makes the mass 60, twice the 30 of the line before, so the defence falls by
    // the cube root of 30 / 60.
    EXPECT_NEAR(CalcShipDefence(Type(40, 0, 0, 10, 10), g), 30.0f * std::cbrt(0.5f), 1e-4);
    EXPECT_EQ(CalcShipSpeed(Type(0, 0, 0, 0, 0), g), 0.0f);
    EXPECT_FLOAT_EQ(CalcShipSpeed(Type(10, 0, 0, 0, 10), Group(2)), 20.0f);  // 20 × 2 × 10 / 20
    EXPECT_FLOAT_EQ(ShipSpeedWithTech(Type(10, 0, 0, 0, 10), 3), 30.0f);
    // A full hold of cargo block 10 weighs 15 whatever the cargo technology.
    S_GROUPTECHSTATE loaded = Group(2);
    // Thrust is 20 × 2 × 10 = 400 and the mass 20 + 15 = 35.
    EXPECT_FLOAT_EQ(ShipSpeedFullyLoaded(Type(10, 0, 0, 0, 10), loaded), 400.0f / 35.0f);
    // Without cargo technology the hold carries nothing, so the full ship is as fast as the empty
    // one: 400 / 20.
    loaded.tech[3] = 0;
    EXPECT_FLOAT_EQ(ShipSpeedFullyLoaded(Type(10, 0, 0, 0, 10), loaded), 20.0f);
    std::array<float, 3> s{};
    // The three speeds are for a full hold, the present load and an empty hold, in this order. The
    // load of 10 weighs 10 / 2 = 5, which makes the mass 25 for the second.
    ComputeGroupSpeeds(Type(10, 0, 0, 0, 10), Group(2, 10), s);
    EXPECT_FLOAT_EQ(s[0], 400.0f / 35.0f);
    EXPECT_FLOAT_EQ(s[1], 400.0f / 25.0f);
    EXPECT_FLOAT_EQ(s[2], 20.0f);
    // The array still holds the speeds from above, so the zeros must be written and not merely
    // left in place.
    ComputeGroupSpeeds(Type(0, 0, 0, 0, 0), Group(2), s);
    EXPECT_EQ(s, (std::array<float, 3>{0, 0, 0}));
    // Two guns count for more than twice one gun: 4 × 2 × 1.2 = 9.6.
    EXPECT_FLOAT_EQ(ShipAttack(Type(1, 2, 4, 0, 0), Group(1)), 4 * 2 * (1 + 0.1f * 2));
}

TEST(ShipFormulas, DesignRules) {
    // A block is either 0 or at least 1, and guns and weapons come only together. Each refused
    // case breaks one of these rules or has no mass at all.
    const struct {
        const char* name;
        S_SHIPTYPERECORD type;
        bool valid;
    } cases[] = {
        {"drive 0.5", Type(0.5f, 0, 0, 0, 0), false},
        {"weapons without guns", Type(1, 0, 2, 0, 0), false},
        {"guns without weapons", Type(1, 2, 0.5f, 0, 0), false},
        {"mass 0", Type(0, 0, 0, 0, 0), false},
        {"plain", Type(1, 0, 0, 0, 0), true},
        {"armed", Type(10, 2, 1, 1, 1), true},
    };
    for (const auto& c : cases) EXPECT_EQ(IsValidShipType(c.type), c.valid) << c.name;
    // Blocks below 1 fall to 0, while exactly 1 stays. The weapons of 0.5 go that way and take the
    // 3 guns with them, since guns without weapons are no valid design.
    S_SHIPTYPERECORD t = Type(0.5f, 3, 0.5f, 0.9f, 1);
    NormalizeShipType(t);
    EXPECT_EQ(t.drive, 0);
    EXPECT_EQ(t.shields, 0);
    EXPECT_EQ(t.cargo, 1);
    EXPECT_EQ(t.armament, 0);
    EXPECT_EQ(t.weapons, 0);
    // The same in the other direction: weapons of 3 are dropped because there are no guns.
    t = Type(5, 0, 3, 0, 0);
    NormalizeShipType(t);
    EXPECT_EQ(t.weapons, 0);
    EXPECT_TRUE(ShipTypeBlocksEqual(Type(1, 2, 3, 4, 5), Type(1, 2, 3, 4, 5)));
    EXPECT_FALSE(ShipTypeBlocksEqual(Type(1, 2, 3, 4, 5), Type(1, 3, 3, 4, 5)));
}

TEST(MapGeometry, WrappingDistancesAndMoves) {
    // On a map of size 100 an offset of 60 is 40 the other way round, squared 1600. 50 is just
    // half the map and stays. For 10 and 90 both offsets come to 10, which gives 200.
    const struct {
        float dx, dy, expected;
    } distances[] = {{60, 0, 1600}, {50, 0, 2500}, {-60, 0, 1600}, {10, 90, 200}, {0, 0, 0}};
    for (const auto& d : distances)
        EXPECT_FLOAT_EQ(WrappedDistanceSquared(d.dx, d.dy, 100), d.expected) << d.dx << "," << d.dy;
    // A coordinate equal to the map size stays as it is, so 100 and 0 both occur as results. -100
    // becomes 100 and not 0, since values below 0 are raised by one map size more than their
    // quotient.
    const struct { float in, out; } wraps[] = {{-10, 90}, {-100, 100}, {250, 50}, {100, 100}, {0, 0}, {42, 42}};
    for (const auto& w : wraps) {
        S_POINT p{w.in, w.in};
        WrapPoint(p, 100);
        EXPECT_FLOAT_EQ(p.x, w.out) << w.in;
        EXPECT_FLOAT_EQ(p.y, w.out) << w.in;
    }
    S_POINT p{-5, 7};
    WrapPoint(p, 0);  // no map size: nothing to wrap into
    EXPECT_FLOAT_EQ(p.x, -5);
    S_POINT out;
    // The target comes first, then the start. From 95 to 5 the short way leads over the edge, 10
    // units long, so a step of 4 ends at 99 and not at 91.
    MoveTowardsWrapped({5, 50}, {95, 50}, 4, 100, out);
    EXPECT_FLOAT_EQ(out.x, 99);
    EXPECT_FLOAT_EQ(out.y, 50);
    // The start is the target: the distance is 0 and must not be divided by.
    MoveTowardsWrapped({30, 40}, {30, 40}, 4, 100, out);
    EXPECT_FLOAT_EQ(out.x, 30);
    EXPECT_FLOAT_EQ(out.y, 40);
    // The distance is 5, so a step of 2.5 goes half the way.
    MoveTowardsWrapped({0, 0}, {3, 4}, 2.5f, 100, out);
    EXPECT_NEAR(out.x, 1.5f, 1e-5);
    EXPECT_NEAR(out.y, 2.0f, 1e-5);
}

// Wrapping as the map's rule states it: every coordinate by the quotient
// of the map size, truncated.
void WrapByQuotient(S_POINT& p, float size) {
    // Written so that a size that is not a number returns here too, as well as 0 and negative
    // sizes.
    if (!(size > 0)) return;
    for (float* v : {&p.x, &p.y}) {
        // -250 in a map of 100 has the quotient -2, so 100 × 3 is added and the result is 50. The
        // sum is formed in double and rounded to float once; rounding at another place could
        // change the last bit.
        if (*v < 0) *v = float(*v + double(size) * (1 - std::trunc(double(*v) / size)));
        if (*v > size) *v = float(*v - double(size) * std::trunc(double(*v) / size));
    }
}

// Comparing bits tells -0 from 0 and lets a result that is not a number equal itself, which a
// comparison of floats would not do. Infinite coordinates do lead to such results here.
uint32_t Bits(float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

TEST(MapGeometry, WrappingGivesTheQuotientRuleBitForBit) {
    const float inf = std::numeric_limits<float>::infinity();
    // With 3e38 the multiples below overflow a float and become infinite, and with 1e-3 the map is
    // tiny; the rule must hold there bit for bit as well.
    for (const float size : {1000.f, 100.f, 7.3f, 1e-3f, 3e38f, inf}) {
        // Around the map's edges and one and more map sizes out on both sides.
        std::vector<float> coordinates = {0.f, -0.f, 1e-30f, -1e-30f, size / 3, -size / 3, -inf, inf};
        // Each multiple is tried together with the nearest float below and above it, where a
        // shortcut for the quotient would most easily go wrong.
        for (const float edge : {size, -size, 2 * size, -2 * size, 5 * size + 0.25f, -7 * size - 0.5f})
            for (const float v : {std::nextafter(edge, -inf), edge, std::nextafter(edge, inf)})
                coordinates.push_back(v);
        for (const float v : coordinates) {
            // The second coordinate is the negated first, so each value is tried with both signs
            // in one pass.
            S_POINT wrapped{v, -v}, expected{v, -v};
            WrapPoint(wrapped, size);
            WrapByQuotient(expected, size);
            EXPECT_EQ(Bits(wrapped.x), Bits(expected.x)) << v << " in " << size;
            EXPECT_EQ(Bits(wrapped.y), Bits(expected.y)) << -v << " in " << size;
            // A move from there is wrapped by the same rule.
            const S_POINT target{size * 0.9f, size * 0.1f};
            S_POINT moved, expectedMove;
            MoveTowardsWrapped(target, S_POINT{v, -v}, size / 4, size, moved);
            // The start is (v, -v), so subtracting its second coordinate becomes adding v.
            S_POINT d{target.x - v, target.y + v};
            WrapByQuotient(d, size);
            // After wrapping, the offset is measured in one direction only. More than half the map
            // is shorter the other way: in a map of 100, 60 becomes -40.
            if (d.x > size * 0.5) d.x -= size;
            if (d.y > size * 0.5) d.y -= size;
            const double q = double(d.x) * d.x + double(d.y) * d.y;
            // The step's share of the distance, taken from the squares. It is not limited to 1, so
            // a step longer than the distance goes past the target, as happens for a start at 0.
            const double r = q == 0 ? 0.0 : std::sqrt(double(size / 4) * (size / 4) / q);
            expectedMove = S_POINT{float(v + r * d.x), float(-v + r * d.y)};
            WrapByQuotient(expectedMove, size);
            EXPECT_EQ(Bits(moved.x), Bits(expectedMove.x)) << v << " in " << size;
            EXPECT_EQ(Bits(moved.y), Bits(expectedMove.y)) << v << " in " << size;
        }
    }
}

TEST(MapGeometry, PointsOnMapLines) {
    // The point has to be close to the line and also within the span of its ends. A level line has
    // no height to its span, so 0.05 beside it is already off, while 0.1 beside a slanted line is
    // still on. The line from 95 to 5 takes the short way over the edge and meets x = 0 at y = 55;
    // without wrapping it runs through the map and never gets there.
    const struct {
        const char* name;
        S_MAPLINEEND a, b;
        bool noWrap;
        S_POINT p;
        bool on;
    } cases[] = {
        {"middle of a plain line", {10, 20}, {30, 20}, false, {20, 20}, true},
        {"near a level line but outside its height", {10, 20}, {30, 20}, false, {20, 20.05f}, false},
        {"near a slanted line", {10, 10}, {30, 50}, false, {20, 30.1f}, true},
        {"beside the line", {10, 20}, {30, 20}, false, {20, 21}, false},
        {"beyond the end", {10, 20}, {30, 20}, false, {35, 20}, false},
        {"through the origin", {10, 10}, {20, 20}, false, {15, 15}, true},
        {"through the origin, off", {10, 10}, {20, 20}, false, {15, 16}, false},
        {"through the origin, beyond", {10, 10}, {20, 20}, false, {25, 25}, false},
        {"across the edge", {95, 50}, {5, 60}, false, {0, 55}, true},
        {"across the edge, no wrap", {95, 50}, {5, 60}, true, {0, 55}, false},
        {"one point", {40, 40}, {40, 40}, false, {40, 40}, true},
        {"vertical", {30, 10}, {30, 50}, false, {30, 20}, true},
    };
    for (const auto& c : cases) {
        S_MAPLINE line;
        MakeMapLine(c.a, c.b, c.noWrap, 100, line);
        // A line is kept as m × x + n × y = 1. No finite m and n can write a line through the
        // origin that way, so those cases need separate handling and must still leave finite
        // numbers.
        EXPECT_TRUE(Finite(line.m) && Finite(line.n) && Finite(line.length)) << c.name;
        EXPECT_EQ(IsPointOnMapLine(line, c.p), c.on) << c.name;
        EXPECT_TRUE(Finite(line.distance)) << c.name;
    }
    S_MAPLINE line;
    MakeMapLine({10, 20}, {30, 20}, false, 100, line);
    EXPECT_FLOAT_EQ(line.m, 0);
    EXPECT_FLOAT_EQ(line.n, 0.05f);  // y = 20: 0.05 y = 1
}

TEST(FourBlocks, Helpers) {
    FourBlocks out{};
    AddTechLevels(out, {1, 2, 3, 4}, {0.5f, 0.5f, 0.5f, 0.5f});
    EXPECT_EQ(out, (FourBlocks{1.5f, 2.5f, 3.5f, 4.5f}));
    // The result is formed from the two arguments alone; the sums left in the array by the line
    // above do not enter into it.
    SubtractTechLevels(out, {1, 2, 3, 4}, {1, 1, 1, 1});
    EXPECT_EQ(out, (FourBlocks{0, 1, 2, 3}));
    RoundTechLevels({1.005f, -1.005f, 2.344f, 0.125f}, out);
    // 1.005 has no exact float, so the expected value comes from the rounding function itself.
    // 0.125 is exact and lies halfway, and it goes up to 0.13.
    EXPECT_FLOAT_EQ(out[0], RoundToHundredths(1.005f));
    EXPECT_FLOAT_EQ(out[2], 2.34f);
    EXPECT_FLOAT_EQ(out[3], 0.13f);
    FourBlocks mask{0, -1, 2, -0.5f};
    TechLevelsToMask(mask);
    EXPECT_EQ(mask, (FourBlocks{1, 0, 1, 0}));
    FourBlocks m{1, 5, 3, 0};
    MaxTechLevels(m, {2, 4, 3, -1});
    EXPECT_EQ(m, (FourBlocks{2, 5, 3, 0}));
    // Only costs above 0 take part, and the first of equal ones wins: index 1 for the two 3s. -1
    // means that no block has a cost.
    EXPECT_EQ(FindCheapestUpgradeBlock({0, 3, 3, -1}), 1);
    EXPECT_EQ(FindCheapestUpgradeBlock({0, 0, 0, 0}), -1);
    EXPECT_EQ(FindCheapestUpgradeBlock({5, 4, 0.5f, 0.5f}), 2);
    // The weights add up to 4, so each unit of weight gets 8 / 4 = 2. Weights that add up to 0
    // give zeros instead of a division by 0.
    SplitByWeights({1, 1, 2, 0}, 8, out);
    EXPECT_EQ(out, (FourBlocks{2, 2, 4, 0}));
    SplitByWeights({0, 0, 0, 0}, 8, out);
    EXPECT_EQ(out, (FourBlocks{0, 0, 0, 0}));
}

// The figures are all floats in a row, so swapped arguments compile without complaint. Of the
// production kinds, the simulated turns below use 0 for capital, 1 for materials, 2 for research
// and 4 for ships.
S_PLANETSTATE Planet(float size, float population, float industry, float resources, float materials,
                     float colonists = 0, float capital = 0, float freeProduction = 0, int32_t production = 5) {
    S_PLANETSTATE p;
    p.size = size;
    p.population = population;
    p.industry = industry;
    p.resources = resources;
    p.materials = materials;
    p.colonists = colonists;
    p.capital = capital;
    p.freeProduction = freeProduction;
    p.production = production;
    return p;
}

TEST(PlanetFormulas, ProductionAndProducibleMass) {
    const S_PLANETSTATE p = Planet(1000, 1000, 400, 10, 50);
    // Industry counts three quarters and population one quarter: 300 + 250 = 550. With option 0x10
    // the result equals 0.9 × 400 + 0.1 × 1000 = 460, and 0x10000 on top of it brings the first
    // result back.
    EXPECT_FLOAT_EQ(ComputePlanetProduction(0, p), 550);
    EXPECT_FLOAT_EQ(ComputePlanetProduction(0x10, p), 460);
    EXPECT_FLOAT_EQ(ComputePlanetProduction(0x10 | 0x10000, p), 550);
    // A unit of mass takes 10 production and one unit of material. With only 2 materials the first
    // 2 units cost 20, and the other 80 buy mass at 10.1 each, since resources of 10 make a
    // material for 0.1. The free production counts for the first turn and 550 for each further
    // one, so turns of 0 take 550 away and the result is -45.
    const struct {
        uint32_t options;
        float freeProduction, materials, resources, turns, expected;
    } cases[] = {
        {0, 100, 50, 10, 1, 10},                                 // materials enough
        {0, 100, 2, 10, 1, float(2 + (100 - 20) / (0.1 + 10))},  // resources make the rest
        {0, 100, 2, 0, 1, 2},                                    // no resources
        {0x80, 100, 50, 10, 1, 10.99f},                          // +1 of mass production
        {0x80, 100, 50, 10, 0, float((-550 + 100) * 0.1)},       // no turn, no bonus
        {0, 100, 1000, 10, 3, float((2 * 550 + 100) * 0.1)},     // further turns at full production
    };
    for (const auto& c : cases) {
        S_PLANETSTATE q = p;
        q.freeProduction = c.freeProduction;
        q.materials = c.materials;
        q.resources = c.resources;
        EXPECT_NEAR(ComputeProducibleMass(c.options, q, c.turns), c.expected, 1e-3) << c.options << " " << c.turns;
    }
}

TEST(PlanetFormulas, ShipsPerTurn) {
    // Free production of 250 makes 25 units of mass, or 2.5 ships of mass 10. With 10 it makes one
    // unit a turn, so such a ship takes ten turns, 0.1 a turn. A ship of mass 150 would give
    // 0.0067, but 0.01 is the least reported, even without production. 0 is kept for ships without
    // mass and planets with neither materials nor resources.
    const struct {
        const char* name;
        S_PLANETSTATE planet;
        uint32_t options;
        float mass, expected;
    } cases[] = {
        {"one turn", Planet(0, 0, 0, 1, 25, 0, 0, 250), 0, 10, 2.5f},
        {"ten turns", Planet(0, 0, 0, 1, 1000, 0, 0, 10), 0, 10, 0.1f},
        {"150 turns", Planet(0, 0, 0, 1, 1000, 0, 0, 10), 0, 150, 0.01f},
        {"no mass", Planet(0, 0, 0, 1, 1000, 0, 0, 10), 0, 0, 0},
        {"nothing left", Planet(0, 0, 0, 0, 0, 0, 0, 10), 0, 10, 0},
        {"no production", Planet(0, 0, 0, 1, 100, 0, 0, 0), 0, 10, 0.01f},
        {"+1 of mass production", Planet(0, 0, 0, 1, 1000, 0, 0, 10), 0x80, 10.5f, float(10.5 / (10.5 * 10))},
    };
    for (const auto& c : cases) {
        const float v = ComputeShipsPerTurn(c.planet, c.options, c.mass);
        EXPECT_NEAR(v, c.expected, 1e-5) << c.name;
        EXPECT_TRUE(Finite(v)) << c.name;
    }
}

TEST(PlanetFormulas, GrowthFromColonistsAndCapital) {
    // One colonist becomes 8 people, so three add 24. Of twenty, only 12.5 find room for the
    // missing 100 people and 7.5 remain. Capital becomes industry one for one, as far as the
    // population allows. The last three figures are the gains in population, industry and
    // production, where 24 people give 6 and 30 industry give 22.5.
    const struct {
        const char* name;
        S_PLANETSTATE planet;
        float population, colonists, industry, capital;
        std::array<float, 3> out;
        bool grew;
    } cases[] = {
        {"three colonists", Planet(200, 100, 100, 1, 0, 3), 124, 0, 100, 0, {24, 0, 6}, true},
        {"twenty colonists", Planet(200, 100, 100, 1, 0, 20), 200, 7.5f, 100, 0, {100, 0, 25}, true},
        {"capital", Planet(200, 200, 100, 1, 0, 0, 30), 200, 0, 130, 0, {0, 30, 22.5f}, true},
        {"full planet", Planet(200, 200, 200, 1, 0, 5, 5), 200, 5, 200, 5, {0, 0, 0}, false},
    };
    for (const auto& c : cases) {
        // The formula grows the planet in place, so each case works on a copy and keeps its
        // starting figures for the last comparison.
        S_PLANETSTATE p = c.planet;
        std::array<float, 3> out{};
        EXPECT_EQ(ComputePlanetGrowth(0, p, out), c.grew) << c.name;
        EXPECT_FLOAT_EQ(p.population, c.population) << c.name;
        EXPECT_FLOAT_EQ(p.colonists, c.colonists) << c.name;
        EXPECT_FLOAT_EQ(p.industry, c.industry) << c.name;
        EXPECT_FLOAT_EQ(p.capital, c.capital) << c.name;
        for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(out[i], c.out[i]) << c.name << " " << i;
        EXPECT_FLOAT_EQ(p.freeProduction, c.planet.freeProduction + c.out[2]) << c.name;
    }
}

TEST(PlanetFormulas, SimulatedTurns) {
    // The population grows by 8 percent to 108, but the size allows only 100; the 8 people too
    // many become one colonist.
    S_PLANETSTATE full = Planet(100, 100, 100, 1, 10, 0, 0, 0, 3);
    SimulatePlanetTurn(0, full, false);
    EXPECT_FLOAT_EQ(full.population, 100);
    EXPECT_FLOAT_EQ(full.colonists, 1);
    // Research of a science changes nothing unless terraforming is on; the size stops at 2500.
    S_PLANETSTATE research = Planet(2490, 100, 1000, 2, 10, 0, 0, 0, 2);
    S_PLANETSTATE same = research;
    SimulatePlanetTurn(0, same, false);
    EXPECT_FLOAT_EQ(same.size, 2490);
    EXPECT_FLOAT_EQ(same.resources, 2);
    SimulatePlanetTurn(0x1000, research, false);
    EXPECT_FLOAT_EQ(research.size, 2500);
    EXPECT_LT(research.resources, 2);
    EXPECT_EQ(research.materials, 0);
    // Size 0 with terraforming on must still leave a finite figure for the resources.
    S_PLANETSTATE sizeless = Planet(0, 0, 100, 2, 10, 0, 0, 0, 2);
    SimulatePlanetTurn(0x1000, sizeless, false);
    EXPECT_TRUE(Finite(sizeless.resources));
    // Materials: production × resources.
    S_PLANETSTATE mat = Planet(1000, 1000, 1000, 0.5f, 0, 0, 0, 0, 1);
    // 750 from industry and 250 from population make 1000, times resources of 0.5.
    SimulatePlanetTurn(0, mat, false);
    EXPECT_FLOAT_EQ(mat.materials, 500);
    // Capital from materials: industry grows by a fifth of the production, the rest beyond the population is capital.
    S_PLANETSTATE cap = Planet(1000, 100, 100, 1, 1000, 0, 0, 0, 0);
    // The production is 100, so 20 materials turn into 20 units of industry, 120 in all. Industry
    // cannot exceed the grown population of 108, which leaves 12 as capital.
    SimulatePlanetTurn(0, cap, false);
    EXPECT_FLOAT_EQ(cap.population, 108);
    EXPECT_FLOAT_EQ(cap.industry, 108);
    EXPECT_FLOAT_EQ(cap.capital, 100 + 20 - 108);
    EXPECT_FLOAT_EQ(cap.materials, 980);
    // Ship building uses a tenth of the production in materials.
    S_PLANETSTATE ships = Planet(1000, 100, 100, 1, 5, 0, 0, 0, 4);
    // With true the turn builds from the free production, which is 0 here; with false, from the
    // whole production. A tenth of that is more than the 5 materials on the planet, and they stop
    // at 0 instead of going below.
    SimulatePlanetTurn(0, ships, true);
    EXPECT_FLOAT_EQ(ships.materials, 5);  // free production 0 uses nothing
    SimulatePlanetTurn(0, ships, false);
    EXPECT_FLOAT_EQ(ships.materials, 0);
}

TEST(PlanetFormulas, ReduceCopyAndMerge) {
    S_PLANETSTATE p = Planet(100, 50, 40, 1, 0, 10, 0);
    ReducePlanet(p, 0, 0);
    EXPECT_FLOAT_EQ(p.industry, 40);
    // A loss of 30 takes the population from 50 to 20 and the industry from 40 to 10, and the lost
    // industry is left behind as materials.
    ReducePlanet(p, 0, 30);
    EXPECT_FLOAT_EQ(p.materials, 30);
    EXPECT_FLOAT_EQ(p.industry, 10);
    EXPECT_FLOAT_EQ(p.colonists, 0);
    EXPECT_FLOAT_EQ(p.population, 20);  // the colonists were lost too: nothing regrows
    S_PLANETSTATE gone = Planet(100, 10, 40, 1, 0, 0, 0, 99);
    // The loss equals the whole population, and an empty planet keeps none of its free production.
    ReducePlanet(gone, 0, 10);
    EXPECT_EQ(gone.freeProduction, 0);

    S_PLANETSTATE src = Planet(1, 2, 3, 4, 5, 6, 7, 8, 2);
    src.x = 55;
    src.number = 9;
    src.ownMass = 1.5f;
    src.productionTech = 3;
    S_PLANETSTATE dst;
    dst.x = 11;
    dst.number = 1;
    // The figures are copied, while the target keeps its own number and position.
    CopyPlanetState(src, dst);
    EXPECT_EQ(dst.x, 11);
    EXPECT_EQ(dst.number, 1);
    EXPECT_EQ(dst.size, 1);
    EXPECT_EQ(dst.freeProduction, 8);
    EXPECT_EQ(dst.ownMass, 1.5f);
    EXPECT_EQ(dst.production, 2);
    EXPECT_EQ(dst.productionTech, 3);

    S_RACESTATE a, b;
    // The first race is ahead in population but behind in planets and technology, and it already
    // counts as below. Merging raises each figure to the larger of the two, after which nothing is
    // below any more.
    a.population = 10;
    b.population = 5;
    a.planets = 1;
    b.planets = 3;
    a.tech[2] = 1;
    b.tech[2] = 2;
    EXPECT_TRUE(RaceFiguresBelow(a, b));
    MergeRaceMaxima(a, b);
    EXPECT_EQ(a.population, 10);
    EXPECT_EQ(a.planets, 3);
    EXPECT_EQ(a.tech[2], 2);
    EXPECT_FALSE(RaceFiguresBelow(a, b));
}

TEST(UpgradeFormulas, CostsAndPartialUpgrades) {
    const S_SHIPTYPERECORD t = Type(10, 3, 2, 5, 4);  // block masses 10, 4, 5, 4
    // The -1 marks blocks that the formula leaves alone, so the array must be filled before the
    // call.
    FourBlocks costs{-1, -1, -1, -1};
    ComputeUpgradeCosts({1, 0.5f, 2, 2}, {2, 2, 2, 4}, t, costs);
    EXPECT_FLOAT_EQ(costs[0], 50);  // (1 - 1/2) × 10 × 10
    EXPECT_FLOAT_EQ(costs[1], -1);  // below 1: untouched
    EXPECT_FLOAT_EQ(costs[2], -1);  // already there
    EXPECT_FLOAT_EQ(costs[3], 20);  // (1 - 2/4) × 10 × 4
    FourBlocks target{2, 1, 1, 4};
    ComputePartialUpgrade(t, target, {1, 1, 1, 2}, 70);  // the full cost: targets reached
    EXPECT_FLOAT_EQ(target[0], 2);
    EXPECT_FLOAT_EQ(target[3], 4);
    target = {2, 1, 1, 4};
    // The levels are read as targets and overwritten with what is reached, hence the fresh array.
    // Half the budget pays half of each block's cost: 25 of the drive's 50 solve (1 - 1/x) × 100 =
    // 25, so x is 1.33.
    ComputePartialUpgrade(t, target, {1, 1, 1, 2}, 35);  // half of it
    EXPECT_FLOAT_EQ(target[0], RoundToHundredths(1 / (1 - 0.25f)));
    EXPECT_LT(target[3], 4);
    FourBlocks untouched{3, 3, 3, 3};
    ComputePartialUpgrade(t, untouched, {3, 3, 3, 3}, 10);  // nothing costs anything
    EXPECT_EQ(untouched, (FourBlocks{3, 3, 3, 3}));
    FourBlocks huge{2, 1, 1, 4};
    // Scaling the upgrade by a budget this far above the full cost would make the divisor
    // negative; the levels must stay finite and above 0.
    ComputePartialUpgrade(t, huge, {1, 1, 1, 2}, 1e6f);
    for (float v : huge) EXPECT_TRUE(Finite(v) && v > 0);
}

TEST(ShipTemplates, ParsingLines) {
    // A kind of 0 is a free block written as a dash, 1 a fixed value and 2 a share, stored as a
    // fraction: 50% becomes 0.5. The armament is a whole number, so 2.7 is cut to 2. A missing
    // field or a word in place of a number refuses the line.
    const struct {
        const char16_t* line;
        bool ok;
        int32_t kinds[5];
        float values[5];  // drive, armament, weapons, shields, cargo
    } cases[] = {
        {u"1 Probe 10 - - - -", true, {1, 0, 0, 0, 0}, {10, 0, 0, 0, 0}},
        {u"2.5 Warship 50% 3 30% 20% -", true, {2, 1, 2, 2, 0}, {0.5f, 3, 0.3f, 0.2f, 0}},
        {u"2.5 Warship 50% many 30% 20% -", false, {}, {}},
        {u"1 Short 10 - -", false, {}, {}},
        {u"x Bad 1 1 1 1 1", false, {}, {}},
        {u"1 Trunc 1 2.7 1 1 1", true, {1, 1, 1, 1, 1}, {1, 2, 1, 1, 1}},
        {u"1 Pct 10%% - - - -", true, {2, 0, 0, 0, 0}, {0.1f, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        S_SHIPTEMPLATE t;
        const bool ok = ParseShipTemplate(t, c.line);
        EXPECT_EQ(ok, c.ok) << QString::fromUtf16(c.line).toStdString();
        // Nothing is promised about the fields of a refused template, so they are not compared.
        if (!ok) continue;
        const float values[5] = {t.drive, t.armament, t.weapons, t.shields, t.cargo};
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(t.kinds[i], c.kinds[i]) << i;
            EXPECT_FLOAT_EQ(values[i], c.values[i]) << i;
        }
    }
    S_SHIPTEMPLATE t;
    ASSERT_TRUE(ParseShipTemplate(t, u"3 Name 1 1 1 1 1"));
    EXPECT_EQ(t.name, u"Name");
    EXPECT_FLOAT_EQ(t.turns, 3);
}

TEST(ShipTemplates, BuildingDesigns) {
    S_SHIPTEMPLATE over;
    ASSERT_TRUE(ParseShipTemplate(over, u"1 Over 60% - 30% 30% -"));
    S_SHIPTYPERECORD type = Type(7, 7, 7, 7, 7);
    // 60, 30 and 30 percent come to more than the whole mass.
    EXPECT_FALSE(BuildShipTypeFromTemplate(over, type, 100));
    EXPECT_EQ(type.drive, 7) << "unchanged on failure";

    S_SHIPTEMPLATE fixed;
    ASSERT_TRUE(ParseShipTemplate(fixed, u"1 Fixed 10 2 3 4 5"));
    // Fixed blocks are taken as they are and not stretched to fill the mass: 10 + 3 × 3 / 2 + 4 +
    // 5 = 23.5 fits into 100 but not into 20.
    ASSERT_TRUE(BuildShipTypeFromTemplate(fixed, type, 100));
    EXPECT_TRUE(ShipTypeBlocksEqual(type, Type(10, 2, 3, 4, 5)));
    EXPECT_FALSE(BuildShipTypeFromTemplate(fixed, type, 20)) << "heavier than the mass";

    // Free blocks share what the fixed ones leave; the design fills the mass.
    S_SHIPTEMPLATE free;
    ASSERT_TRUE(ParseShipTemplate(free, u"1 Free - 0 0 - 10"));
    ASSERT_TRUE(BuildShipTypeFromTemplate(free, type, 50));
    // The cargo takes 10 of the 50, and drive and shields share the other 40. The tolerance leaves
    // room for rounding of the blocks.
    EXPECT_NEAR(EmptyShipMass(type), 50, 0.05);
    EXPECT_TRUE(IsValidShipType(type));

    const char16_t* lines[] = {u"1 A 50% 3 30% 20% -", u"1 B - - - - -",  u"1 C 40% 25% 25% - 10%",
                               u"1 D - 2 - - -",       u"1 E 10 - 5 - -", u"1 F - 0 0 0 -"};
    for (const char16_t* line : lines) {
        S_SHIPTEMPLATE tpl;
        ASSERT_TRUE(ParseShipTemplate(tpl, line));
        S_SHIPTYPERECORD out;
        // A line may be refused for this mass; whatever is built must be finite and not heavier
        // than asked, apart from rounding.
        if (!BuildShipTypeFromTemplate(tpl, out, 100)) continue;
        for (float v : {out.drive, out.weapons, out.shields, out.cargo})
            EXPECT_TRUE(Finite(v)) << QString::fromUtf16(line).toStdString();
        EXPECT_GE(out.armament, 0) << QString::fromUtf16(line).toStdString();
        EXPECT_LE(EmptyShipMass(out), 100.05f) << QString::fromUtf16(line).toStdString();
    }
    // Either argument at 0 gives 0. The last example is the positive root of x² + x = 6.
    EXPECT_FLOAT_EQ(WeaponSplit(0, 5), 0);
    EXPECT_FLOAT_EQ(WeaponSplit(4, 0), 0);
    EXPECT_FLOAT_EQ(WeaponSplit(6, 6), 2);  // (√(144 + 3456) − 12) / 24
}

TEST(CopiedRecordFormulas, FleetSummary) {
    DROP::S_DROPFLEET fleet;
    // A fleet without groups counts as gone and has no speed.
    ComputeFleetSummary(fleet, false);
    EXPECT_EQ(fleet.fleet.groups, 0);
    EXPECT_EQ(fleet.fleet.state, GS_GONE);
    EXPECT_EQ(fleet.fleet.speedCurrent, 0);

    DROP::S_DROPGROUP fast, slow;
    fast.shipType = Type(10, 0, 0, 0, 10);
    fast.group = Group(2, 0, 2);
    fast.group.x = 5;
    fast.group.state = GS_INSPACE;
    slow.shipType = Type(10, 1, 2, 0, 30);
    slow.group = Group(1, 10, 1);
    fleet.groups = {fast, slow};
    ComputeFleetSummary(fleet, false);
    std::array<float, 3> sf{}, ss{};
    ComputeGroupSpeeds(fast.shipType, fast.group, sf);
    ComputeGroupSpeeds(slow.shipType, slow.group, ss);
    EXPECT_EQ(fleet.fleet.groups, 2);
    EXPECT_EQ(fleet.fleet.state, GS_INSPACE);
    EXPECT_EQ(fleet.fleet.x, 5);
    // With false the groups fly separately, so for each kind of load the slowest group sets the
    // speed of the fleet.
    EXPECT_FLOAT_EQ(fleet.fleet.speedLoaded, std::min(sf[0], ss[0]));
    EXPECT_FLOAT_EQ(fleet.fleet.speedCurrent, std::min(sf[1], ss[1]));
    EXPECT_FLOAT_EQ(fleet.fleet.speedEmpty, std::min(sf[2], ss[2]));
    // Two ships of 20 and one of 42 with a load of 10 make 92. The guns of the second type weigh 2
    // × 2 / 2 = 2.
    EXPECT_FLOAT_EQ(fleet.fleet.mass, 2 * 20 + 1 * (10 + 2 + 30 + 10));
    EXPECT_FLOAT_EQ(fleet.fleet.attack, ShipAttack(slow.shipType, slow.group));

    ComputeFleetSummary(fleet, true);
    // With true the drives work together: the sum of ships × drive × technology, here 50, pulls
    // the mass of the whole fleet. At the present load that is 20 × 50 / 92, about 10.9, which is
    // faster than the slow group alone.
    const double thrust = 2 * 10 * 2 + 1 * 10 * 1;
    EXPECT_NEAR(fleet.fleet.speedCurrent, 20 * thrust / (2 * 20 + 1 * (42 + 10)), 1e-4);
    EXPECT_NEAR(fleet.fleet.speedEmpty, 20 * thrust / (2 * 20 + 42), 1e-4);
    // Full holds weigh 15 for a cargo block of 10 and 30 + 45 = 75 for one of 30, so the heavy
    // ship comes to 42 + 75 = 117.
    EXPECT_NEAR(fleet.fleet.speedLoaded, 20 * thrust / (2 * (20 + 15) + 1 * (42 + 30 + 45)), 1e-4);

    DROP::S_DROPFLEET massless;
    // A default group has no mass, and the speed must be 0 in both modes rather than the result of
    // a division by 0.
    massless.groups.emplace_back();
    ComputeFleetSummary(massless, true);
    EXPECT_EQ(massless.fleet.speedCurrent, 0);
    ComputeFleetSummary(massless, false);
    EXPECT_EQ(massless.fleet.speedLoaded, 0);
}

TEST(CopiedRecordFormulas, NamesFromNumbersAndShipTypesFromGroups) {
    DROP::S_DROPPLANET unnamed, named;
    unnamed.planet.number = 17;
    named.planet.number = 3;
    named.name = u"Terra";
    std::list<DROP::S_DROPPLANET> list{unnamed};
    // Only a planet without a name gets one made from its number, whether it is passed alone or in
    // the list.
    MakePlanetNamesFromNumbers(named, list);
    EXPECT_EQ(named.name, u"Terra");
    EXPECT_EQ(list.front().name, u"#17");

    DROP::S_DROPGROUP g;
    g.owner.raceName = u"Alpha";
    g.shipTypeName = u"Scout";
    g.shipTypeLink = S_STORAGELINK(3, 4);
    g.shipType = Type(1, 0, 0, 0, 0);
    DROP::S_DROPSHIPTYPE t;
    // Filled beforehand to show that the conversion resets what a group cannot tell about its
    // type.
    t.ships = 9;
    t.firstPlanet = u"x";
    ShipTypeFromGroup(g, t);
    EXPECT_EQ(t.owner.raceName, u"Alpha");
    EXPECT_EQ(t.name, u"Scout");
    EXPECT_EQ(t.shipTypeLink, S_STORAGELINK(3, 4));
    EXPECT_EQ(t.ships, 0);
    EXPECT_TRUE(t.firstPlanet.empty());
}

TEST(RecordHelpers, DefaultsFlagsAndLinks) {
    S_SHOTRECORD shot;
    shot.attackerRace = S_STORAGELINK(1, 1);
    shot.targetType = S_STORAGELINK(2, 2);
    shot.result = 2;
    // Only the links of the shot are cleared; its result stays. The two calls further down reset
    // the results and numbers as well.
    InitShotKey(shot);
    EXPECT_TRUE(shot.attackerRace.IsNone() && shot.targetType.IsNone());
    EXPECT_EQ(shot.result, 2);
    S_HERORECORD hero;
    hero.kind = 2;
    hero.numbers[5] = 3;
    InitHeroRecord(hero);
    EXPECT_EQ(hero.kind, 0);
    EXPECT_EQ(hero.numbers[5], 0);
    S_DAMAGERECORD damage;
    damage.result = 1;
    InitDamageRecord(damage);
    EXPECT_EQ(damage.result, 0);
    EXPECT_TRUE(damage.planet.IsNone());
    for (int32_t state = 0; state < 8; ++state) {
        S_RACEMARKRECORD mark;
        mark.state = state;
        // Starting from 7 shows that the flag is written for each state: 1 for states 4 and 5, and
        // 0 for the others.
        mark.flag = 7;
        SetRaceStateFlag(mark);
        EXPECT_EQ(mark.flag, (state == 4 || state == 5) ? 1 : 0) << state;
    }
    std::vector<S_STORAGELINK> links;
    // A link counts as present only when page and slot both match, so (1, 3) is added beside (1,
    // 2).
    AddUniqueLink(links, S_STORAGELINK(1, 2));
    AddUniqueLink(links, S_STORAGELINK(1, 2));
    AddUniqueLink(links, S_STORAGELINK(1, 3));
    EXPECT_EQ(links.size(), 2u);
    const float a[4] = {1, 2, 3, 4}, b[4] = {1, 2, 3, 4.5f};
    EXPECT_TRUE(TechLevelsEqual(a, a));
    EXPECT_FALSE(TechLevelsEqual(a, b));
    const auto stamp = MakeHeaderStamp();
    // The length is given because a zero byte after the four letters cannot be counted on; the
    // next byte is 1.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stamp.data()), 4), "BDKZ");
    EXPECT_EQ(stamp[4], 1);
    EXPECT_EQ(stamp[5], 0);
}

}  // namespace
