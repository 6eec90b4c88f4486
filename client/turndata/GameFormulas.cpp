/*
 * Works out the figures of a turn-based space game: ship and fleet strength, planet output and
 * growth, upgrade costs, positions on a map that wraps at its edges, and ship types built from
 * text templates. The functions keep no state between calls; results are returned or written into
 * the record passed in. Tech levels and four-block arrays share one order, drive, weapons,
 * shields, cargo, so an index means the same throughout. Some calls form pairs: MakeMapLine
 * prepares the line that IsPointOnMapLine tests, and ParseShipTemplate fills the template that
 * BuildShipTypeFromTemplate turns into blocks. Sums run in double and are narrowed to float at the
 * end, since displayed and compared values depend on that rounding.
 */
#include "client/turndata/GameFormulas.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include "client/foundation/ColumnIds.h"
#include "client/foundation/Text.h"
#include "client/foundation/TextScan.h"
#include "client/script/TableHeader.h"
#include "client/script/TableItem.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/ShipFormulas.h"

namespace {

// Divides, answering 0 when the divisor is not positive.
double Ratio(double a, double b) { return b > 0 ? a / b : 0.0; }

double LoadMass(const S_GROUPTECHSTATE& g) { return FORMULA::LoadMass(g.load, g.tech[3]); }

double FullHold(const S_SHIPTYPERECORD& t, const S_GROUPTECHSTATE& g) {
    return FORMULA::FullHoldMass(t.cargo, g.tech[3]);
}

}  // namespace

// ---- Ships -------------------------------------------------------------------------------

float EmptyShipMass(const S_SHIPTYPERECORD& t) { return float(FORMULA::EmptyMass(t)); }

float CalcShipMass(const S_SHIPTYPERECORD& t, const S_GROUPTECHSTATE& g) { return float(FORMULA::ShipMass(t, g)); }

// Defence is shields times shield tech, scaled by the cube root of 30 / mass. A ship of mass 30
// keeps its plain value; at mass 240 the factor is the cube root of 0.125, so shields 10 at tech 1
// defend with 5. Load counts, because the loaded mass is used.
float CalcShipDefence(const S_SHIPTYPERECORD& t, const S_GROUPTECHSTATE& g) {
    const double m = FORMULA::ShipMass(t, g);
    if (!(m > 0)) return 0;
    // The exponent is the single-precision third widened to double, which differs slightly from
    // 1.0 / 3.0; changing it can change the last digits of the result.
    const double k = double(1.0f / 3.0f);
    return float(double(t.shields) * g.tech[2] * std::pow(30.0 / m, k));
}

float CalcShipSpeed(const S_SHIPTYPERECORD& t, const S_GROUPTECHSTATE& g) { return float(FORMULA::ShipSpeed(t, g)); }

float ShipSpeedWithTech(const S_SHIPTYPERECORD& t, float driveTech) { return float(FORMULA::EmptySpeed(t, driveTech)); }

float ShipSpeedFullyLoaded(const S_SHIPTYPERECORD& t, const S_GROUPTECHSTATE& g) {
    return float(FORMULA::FullSpeed(t, g));
}

// The order is full hold, present load, empty, the same as in the per-group speeds of
// ComputeFleetFigures. The returned reference is the caller's own array.
std::array<float, 3>& ComputeGroupSpeeds(const S_SHIPTYPERECORD& t, const S_GROUPTECHSTATE& g,
                                         std::array<float, 3>& s) {
    s[0] = float(FORMULA::FullSpeed(t, g));
    s[1] = float(FORMULA::ShipSpeed(t, g));
    s[2] = float(FORMULA::EmptySpeed(t, g.tech[0]));
    return s;
}

float ShipAttack(const S_SHIPTYPERECORD& t, const S_GROUPTECHSTATE& g) {
    // One gun's strength is weapons times weapons tech, and it gains a bonus with its root.
    // Weapons 25 at tech 1 with 2 guns give 25 × 2 × (1 + 0.1 × 5) = 75. The test on a also keeps
    // a negative value out of the root.
    const double a = double(t.weapons) * g.tech[1];
    return a > 0 ? float(a * t.armament * (1 + 0.1 * std::sqrt(a))) : 0.0f;
}

// Compares the five blocks exactly, without a tolerance, and ignores the rest of the record.
bool ShipTypeBlocksEqual(const S_SHIPTYPERECORD& a, const S_SHIPTYPERECORD& b) {
    return a.armament == b.armament && a.drive == b.drive && a.weapons == b.weapons && a.shields == b.shields &&
           a.cargo == b.cargo;
}

// A block is either absent or at least 1, and guns and weapons come together or not at all. The
// last test turns away a type without mass, such as one with no blocks.
bool IsValidShipType(const S_SHIPTYPERECORD& t) {
    auto between01 = [](float v) { return v > 0 && v < 1; };
    if (between01(t.drive) || between01(t.shields) || between01(t.cargo)) return false;
    if (t.armament >= 1 && t.weapons < 1) return false;
    if (t.armament == 0 && t.weapons > 0) return false;
    return EmptyShipMass(t) > 0;
}

// Blocks below 1 are dropped, not raised to 1. Afterwards armament and weapons are both zero or
// both present: 3 guns with weapons 0.5 lose both, and weapons 5 without guns becomes 0. The
// result can still be a type with no mass, which IsValidShipType refuses.
void NormalizeShipType(S_SHIPTYPERECORD& t) {
    if (t.drive < 1) t.drive = 0;
    if (t.shields < 1) t.shields = 0;
    if (t.cargo < 1) t.cargo = 0;
    if (t.weapons > 0 && t.armament == 0) t.weapons = 0;
    if (t.armament != 0 && t.weapons < 1) t.armament = 0;
    if (t.weapons < 1) t.weapons = 0;
}

// ---- Record helpers ------------------------------------------------------------------------

void InitShotKey(S_SHOTRECORD& s) {
    // Just these four fields are emptied; anything else in the record keeps its value, unlike the
    // two functions below, which replace the whole record.
    s.attackerRace.Clear();
    s.attackerType.Clear();
    s.targetRace.Clear();
    s.targetType.Clear();
}

void InitHeroRecord(S_HERORECORD& h) { h = S_HERORECORD(); }

void InitDamageRecord(S_DAMAGERECORD& d) { d = S_DAMAGERECORD(); }

// The flag is derived from the state and does not follow it by itself, so this has to run again
// after a change of state.
void SetRaceStateFlag(S_RACEMARKRECORD& m) { m.flag = (m.state == 4 || m.state == 5) ? 1 : 0; }

bool TechLevelsEqual(const float a[4], const float b[4]) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}

// True as soon as one figure of a is lower. This is no ordering: with better tech but fewer
// planets on one side, each race is below the other.
bool RaceFiguresBelow(const S_RACESTATE& a, const S_RACESTATE& b) {
    for (int i = 0; i < 4; ++i)
        if (a.tech[i] < b.tech[i]) return true;
    return a.population < b.population || a.industry < b.industry || a.planets < b.planets;
}

// A linear search by operator==; a link already present leaves the list and its order unchanged.
void AddUniqueLink(std::list<S_STORAGELINK>& links, const S_STORAGELINK& link) {
    if (std::find(links.begin(), links.end(), link) == links.end()) links.push_back(link);
}

// Same rule for a vector. Appending may move the elements, so pointers and iterators into it
// should not be kept across the call.
void AddUniqueLink(std::vector<S_STORAGELINK>& links, const S_STORAGELINK& link) {
    if (std::find(links.begin(), links.end(), link) == links.end()) links.push_back(link);
}

// The stamp is the first 14 bytes of a default-constructed header. It therefore depends on the
// default values, order and packing of the leading fields of S_GAMEDBHEADER, which must stay at
// least 14 bytes long.
std::array<uint8_t, 14> MakeHeaderStamp() {
    std::array<uint8_t, 14> stamp{};
    S_GAMEDBHEADER h;
    std::memcpy(stamp.data(), &h, stamp.size());
    return stamp;
}

// ---- Map geometry ----------------------------------------------------------------------------

float WrappedDistanceSquared(float dx, float dy, float size) {
    // Takes the shorter way round on each axis: on a map of 100 a difference of 90 becomes -10 and
    // adds 100 to the sum. One subtraction per axis is enough only for differences up to one and a
    // half maps. The sign does not matter, as the result is squared.
    double a = std::fabs(double(dx)), b = std::fabs(double(dy));
    if (a > size * 0.5) a -= size;
    if (b > size * 0.5) b -= size;
    return float(a * a + b * b);
}

namespace {

// One coordinate of WrapPoint (size above 0). A coordinate less than one map
// out, as nearly every one is, takes one addition without the division: the
// quotient then truncates to -0 below the map and to 1 above it, and the
// general form gives the same number.
[[gnu::always_inline]] inline void WrapCoordinate(float& v, float size) {
    // The result lies from 0 to size with both ends allowed, so a coordinate equal to size is left
    // alone. On a map of 100, -250 gives a quotient of -2 after truncation, so 3 maps are added
    // and 50 results.
    if (v < 0) {
        if (v > -size)
            v = float(double(v) + double(size));
        else
            v = float(v + double(size) * (1 - std::trunc(double(v) / size)));
    }
    // From two maps upwards the whole maps are taken off at once: 250 on a map of 100 has the
    // quotient 2 and becomes 50.
    if (v > size) {
        if (double(v) < 2.0 * double(size))
            v = float(double(v) - double(size));
        else
            v = float(v - double(size) * std::trunc(double(v) / size));
    }
}

// A size of zero or less means there is nothing to wrap around, and the point stays as it is; this
// also avoids the division by size.
[[gnu::always_inline]] inline void WrapInto(S_POINT& p, float size) {
    if (!(size > 0)) return;
    WrapCoordinate(p.x, size);
    WrapCoordinate(p.y, size);
}

}  // namespace

void WrapPoint(S_POINT& p, float size) { WrapInto(p, size); }

// Moves from start by the given distance along the shorter way to target. On a map of 100, from x
// 95 towards x 5 at the same height, a distance of 8 gives 103, which wraps to 3. The distance is
// not capped at the target, so a longer one passes it. Since the offset is taken first, out may be
// the same object as start or target.
S_POINT& MoveTowardsWrapped(const S_POINT& target, const S_POINT& start, float distance, float size, S_POINT& out) {
    S_POINT d{target.x - start.x, target.y - start.y};
    // Wrapping brings each offset into 0 to size; taking a map off the values above half then
    // leaves the signed short way, so -90 on a map of 100 becomes 10, and 90 becomes -10.
    WrapInto(d, size);
    if (d.x > size * 0.5) d.x -= size;
    if (d.y > size * 0.5) d.y -= size;
    const double q = double(d.x) * d.x + double(d.y) * d.y;
    // Scales the offset to the wanted distance. When both points coincide there is no direction,
    // and the factor 0 keeps out at start.
    const double r = q == 0 ? 0.0 : std::sqrt(double(distance) * distance / q);
    out.x = float(start.x + r * d.x);
    out.y = float(start.y + r * d.y);
    WrapInto(out, size);
    return out;
}

// Stores the line as m·x + n·y = c. For the ends (10, 0) and (0, 10) det is 100, so m and n are
// 0.1 and c is 1. The ends are saved as given, without the shift made below, and distance is
// filled in later by IsPointOnMapLine.
S_MAPLINE& MakeMapLine(const S_MAPLINEEND& a, const S_MAPLINEEND& b, bool noWrap, float size, S_MAPLINE& line) {
    line.a = a;
    line.b = b;
    line.distance = 0;
    line.size = size;
    line.noWrap = noWrap ? 1 : 0;
    double ax = a.x, ay = a.y, bx = b.x, by = b.y;
    if (!noWrap) {
        // When the ends are more than half a map apart, the lower one moves up by a map so that
        // the line takes the short way: 95 and 5 on a map of 100 become 95 and 105. The line can
        // thus run past the upper edge, but not below 0.
        if (std::fabs(ax - bx) > size * 0.5) (ax < bx ? ax : bx) += size;
        if (std::fabs(ay - by) > size * 0.5) (ay < by ? ay : by) += size;
    }
    const double det = by * ax - ay * bx;
    if (det != 0) {
        line.m = float((by - ay) / det);
        line.n = float((ax - bx) / det);
        line.c = 1;
    } else {
        // The line passes through the origin (or both ends coincide): keep the
        // unscaled normal, whose constant is then 0.
        line.m = float(by - ay);
        line.n = float(ax - bx);
        line.c = float(double(line.m) * ax + double(line.n) * ay);
    }
    // This is the length of the normal (m, n), by which distances are divided, not the distance
    // between the ends. It is 0 when the ends coincide.
    line.length = float(std::sqrt(double(line.n) * line.n + double(line.m) * line.m));
    return line;
}

namespace {
// Repeats the shift of MakeMapLine on copies of the ends, so v must already be shifted to match.
// With the ends 95 and 5 on a map of 100 the range is 95 to 105, both included, and a point at 2
// has to arrive as 102.
bool InRange(double v, double e1, double e2, const S_MAPLINE& line) {
    if (!line.noWrap && std::fabs(e1 - e2) > line.size * 0.5) (e1 < e2 ? e1 : e2) += line.size;
    return std::min(e1, e2) <= v && v <= std::max(e1, e2);
}
}  // namespace

// First finds the distance to the endless line, then checks that the point lies between the ends.
// The distance is left in line.distance even when the answer is false. The line must come from
// MakeMapLine.
bool IsPointOnMapLine(S_MAPLINE& line, const S_POINT& p) {
    auto distanceTo = [&](double x, double y) {
        if (!(line.length > 0))  // both ends at one point
            return std::sqrt((x - line.a.x) * (x - line.a.x) + (y - line.a.y) * (y - line.a.y));
        return std::fabs(double(line.m) * x + double(line.n) * y - line.c) / line.length;
    };
    bool shiftX = false, shiftY = false;
    line.distance = float(distanceTo(p.x, p.y));
    if (!line.noWrap) {
        const double s = line.size;
        const struct {
            double dx, dy;
            bool sx, sy;
        } shifts[] = {{s, 0, true, false}, {0, s, false, true}, {s, s, true, true}};
        for (const auto& sh : shifts) {
            const float d = float(distanceTo(p.x + sh.dx, p.y + sh.dy));
            if (d < line.distance) {
                line.distance = d;
                shiftX = sh.sx;
                shiftY = sh.sy;
            }
        }
    }
    // A point may be up to 0.1 map units beside the line.
    if (line.distance > 0.1f) return false;
    const double x = shiftX ? double(p.x) + line.size : p.x;
    const double y = shiftY ? double(p.y) + line.size : p.y;
    return InRange(x, line.a.x, line.b.x, line) && InRange(y, line.a.y, line.b.y, line);
}

// ---- Four-block vectors ------------------------------------------------------------------

void AddTechLevels(FourBlocks& out, const FourBlocks& a, const FourBlocks& b) {
    // Each entry is read before it is written, so out may be the same array as a or b; this also
    // holds for SubtractTechLevels and RoundTechLevels.
    for (int i = 0; i < 4; ++i) out[i] = float(double(a[i]) + b[i]);
}

void SubtractTechLevels(FourBlocks& out, const FourBlocks& a, const FourBlocks& b) {
    for (int i = 0; i < 4; ++i) out[i] = float(double(a[i]) - b[i]);
}

void RoundTechLevels(const FourBlocks& v, FourBlocks& out) {
    for (int i = 0; i < 4; ++i) out[i] = RoundToHundredths(v[i]);
}

// Zero counts as 1. Applied to a difference from SubtractTechLevels, a 1 marks a block in which
// the first operand is at least as high as the second.
void TechLevelsToMask(FourBlocks& v) {
    for (float& x : v) x = x >= 0 ? 1.0f : 0.0f;
}

void MaxTechLevels(FourBlocks& v, const FourBlocks& other) {
    for (int i = 0; i < 4; ++i) v[i] = std::max(v[i], other[i]);
}

// Costs of 0 mean no upgrade and are skipped; -1 is returned if none is above 0. On a tie the
// lower index wins: {0, 30, 12, 12} gives 2.
int FindCheapestUpgradeBlock(const FourBlocks& costs) {
    int best = -1;
    for (int i = 0; i < 4; ++i)
        if (costs[i] > 0 && (best < 0 || costs[i] < costs[best])) best = i;
    return best;
}

// Weights 1, 1, 2 and 0 split an amount of 20 into 5, 5, 10 and 0. Weights that sum to 0 give
// nothing to any block.
void SplitByWeights(const FourBlocks& w, float amount, FourBlocks& out) {
    const double sum = double(w[0]) + w[1] + w[2] + w[3];
    for (int i = 0; i < 4; ++i) out[i] = sum != 0 ? float(double(w[i]) * amount / sum) : 0.0f;
}

// ---- Planets ----------------------------------------------------------------------------------

namespace {
double Production(uint32_t options, double population, double industry) {
    return FORMULA::Production(options, population, industry);
}
}  // namespace

float ComputePlanetProduction(uint32_t options, const S_PLANETSTATE& p) {
    return float(Production(options, p.population, p.industry));
}

float ComputePlanetProduction(uint32_t options, const DROP::S_DROPPLANET& p) {
    return ComputePlanetProduction(options, p.planet);
}

void CopyPlanetState(const S_PLANETSTATE& s, S_PLANETSTATE& d) {
    // The whole record is taken and the destination's own fields put back, so
    // that a figure added to the record is copied without being listed here.
    S_PLANETSTATE r = s;
    // A new field that belongs to the destination itself must be put back here too, or the copy
    // overwrites it.
    r.x = d.x;
    r.y = d.y;
    r.newer = d.newer;
    for (int i = 0; i < 4; ++i) r.routes[i] = d.routes[i];
    r.number = d.number;
    r.owner = d.owner;
    r.name = d.name;
    r.productionTarget = d.productionTarget;
    // What the destination's file knows of the planet, not a figure of it.
    r.dataOrigin = d.dataOrigin;
    r.battles = d.battles;
    r.nearestDistance = d.nearestDistance;
    r.olderTurn = d.olderTurn;
    d = r;
}

// The first turn has only the free production, the later ones a full turn's. Mass costs 10
// production while materials last; beyond that the material must be mined too, at 1 / resources
// more. With 160 production, 5 materials and resources 1, 50 go into the stock's 5 and 110 / 11
// gives 10 more, 15 in all. Without resources the stock is the limit.
float ComputeProducibleMass(uint32_t options, const S_PLANETSTATE& p, float turns) {
    const double e = (double(turns) - 1) * Production(options, p.population, p.industry) + p.freeProduction;
    double m = e * 0.1;
    if (m > p.materials)
        m = p.materials + (p.resources == 0 ? 0.0 : (e - 10.0 * p.materials) / (1.0 / p.resources + 10));
    if ((options & GO_MASSPRODUCTIONPLUSONE) && turns >= 1) m += 0.99;
    return float(m);
}

// Takes x from industry, population and colonists separately, each down to 0 at the lowest. Lost
// industry turns into materials.
void ReducePlanet(S_PLANETSTATE& p, uint32_t options, float x) {
    if (!(x > 0)) return;
    const float fromIndustry = std::min(x, float(p.industry));
    p.materials += fromIndustry;
    p.industry -= fromIndustry;
    p.population -= std::min(x, float(p.population));
    p.colonists -= std::min(x, float(p.colonists));
    if (p.population > 0) {
        // Growth must run before production is worked out, since it refills population and
        // industry from colonists and capital. The free production it adjusts is then replaced by
        // a full turn's.
        std::array<float, 3> ignored{};
        ComputePlanetGrowth(options, p, ignored);
        p.freeProduction = ComputePlanetProduction(options, p);
    } else {
        p.freeProduction = 0;
    }
}

// Averages output over the turns needed for the first ship. With free production 100 and ample
// materials, 10 mass is built per turn; a ship of mass 25 takes 3 turns, so 30 / (25 × 3) = 0.4.
// Light ships give more than 1.
float ComputeShipsPerTurn(const S_PLANETSTATE& p, uint32_t options, float mass) {
    if (!(mass > 0)) return 0;
    const double f = p.freeProduction * 0.1;
    double stock = p.materials, built = 0;
    int turns = 0;
    do {
        // The search stops after 100 turns and answers 0.01, so the loop ends even for very heavy
        // ships.
        if (turns >= 100) return 0.01f;
        if (stock == 0 && p.resources == 0) return 0;
        if (f <= stock) {
            built += f;
            stock -= f;
        } else {
            stock = 0;
            built += p.resources == 0 ? 0.0 : f * 10 / (1.0 / p.resources + 10);
        }
        // With this option a ship lacking less than 0.99 mass counts as finished, the counterpart
        // of the 0.99 added in ComputeProducibleMass.
        if ((options & GO_MASSPRODUCTIONPLUSONE) && built < mass && mass - built < 0.99) built = mass;
        ++turns;
    } while (built < mass);
    if (turns >= 100) return 0.01f;
    return float(built / (double(mass) * turns));
}

// The caller must pass out filled with zeros: its first two entries are written only when there is
// growth, yet the return value reads them. They hold the gain in population and industry, the
// third the gain in production.
bool ComputePlanetGrowth(uint32_t options, S_PLANETSTATE& p, std::array<float, 3>& out) {
    const float p0 = p.population, i0 = p.industry;
    if (p.population < p.size) {
        // One colonist unit becomes 8 population. With size 1000, population 960 and 10 colonists,
        // room for 40 takes 5 units and 5 stay packed.
        const float g = std::min(float((double(p.size) - p.population) * 0.125), float(p.colonists));
        p.colonists -= g;
        out[0] = 8 * g;
        p.population = float(double(p.population) + 8.0 * g);
    }
    // Population has grown by now, so capital can fill industry up to the new limit.
    if (i0 < p.population) {
        const float h = std::min(float(p.population - i0), float(p.capital));
        p.capital -= h;
        out[1] = h;
        p.industry = float(double(p.industry) + h);
    }
    out[2] = float(Production(options, p.population, p.industry) - Production(options, p0, i0));
    p.freeProduction = float(double(p.freeProduction) + out[2]);
    return out[0] > 0 || out[1] > 0;
}

// Advances a planet by one turn: population growth, production, then unpacking of colonists and
// capital. Output is taken before the growth, so new population works only from the next turn.
// freeProduction is read but not updated, so a second call with useFree starts from the same
// figure.
void SimulatePlanetTurn(uint32_t options, S_PLANETSTATE& p, bool useFree) {
    const double prod = useFree ? double(p.freeProduction) : Production(options, p.population, p.industry);
    p.population = float(p.population * 1.08);
    if (p.population > p.size) {
        // Population beyond the size is packed 8 to 1: 950 on a size of 1000 grows to 1026, and
        // the 26 too many become 3.25 colonists.
        p.colonists = float(p.colonists + (double(p.population) - p.size) * 0.125);
        p.population = p.size;
    }
    switch (p.production) {
        case 0: {
            // A unit of industry costs 5 production and 1 material. When materials run short, the
            // rest also pays 1 / r for mining: 110 production with 10 materials and r 1 gives 10
            // units for 50, then 60 / 6 = 10 more.
            const double e = 0.2 * prod;
            if (e < p.materials) {
                p.industry = float(p.industry + e);
                p.materials = float(p.materials - e);
            } else {
                const double materials = p.materials;
                p.industry = float(p.industry + materials);
                const double r = RoundToHundredths(p.resources);
                if (r > 0) p.industry = float(p.industry + (prod - 5 * materials) / (1 / r + 5));
                p.materials = 0;
            }
            // Industry cannot exceed population; the surplus waits as capital and can return at
            // the end of the turn.
            if (p.industry > p.population) {
                p.capital = float(double(p.capital) + p.industry - p.population);
                p.industry = p.population;
            }
            break;
        }
        case 1:
            p.materials = float(p.materials + prod * p.resources);
            break;
        case 2:
            if (options & GO_TERRAFORMING) {
                // Resources thin out in proportion to the old size, so this comes before the size
                // grows. Output 100 on size 1000 lowers resources of 10 by 0.3 and adds 10 to the
                // size, which stops at 2500.
                if (p.size > 0) p.resources = float(p.resources - p.resources * 0.3 * prod / p.size);
                p.size = float(std::min(2500.0, p.size + 0.1 * prod));
                p.materials = 0;
            }
            break;
        case 4:
            // Uses 1 material per 10 production, the same rate as in ComputeProducibleMass, and
            // stops at 0. The mass built is not recorded.
            if (0.1 * prod < p.materials)
                p.materials = float(p.materials - 0.1 * prod);
            else
                p.materials = 0;
            break;
        default:
            break;
    }
    // Colonists come first, because the population they add makes room for the capital moved into
    // industry below.
    if (p.size > p.population && p.colonists > 0) {
        const double g = std::min(double(p.size) - p.population, 8.0 * p.colonists);
        p.colonists = float(p.colonists - g * 0.125);
        p.population = float(p.population + g);
    }
    if (p.population > p.industry && p.capital > 0) {
        const float h = std::min(float(p.population - p.industry), float(p.capital));
        p.capital -= h;
        p.industry += h;
    }
}

// Takes the maximum field by field, so the result can mix figures from both records.
void MergeRaceMaxima(S_RACESTATE& race, const S_RACESTATE& other) {
    race.population = std::max(float(race.population), float(other.population));
    race.industry = std::max(float(race.industry), float(other.industry));
    race.planets = std::max(uint16_t(race.planets), uint16_t(other.planets));
    for (int i = 0; i < 4; ++i) race.tech[i] = std::max(float(race.tech[i]), float(other.tech[i]));
}

// ---- Upgrades -----------------------------------------------------------------------------

namespace {
FourBlocks BlockMasses(const S_SHIPTYPERECORD& t) {
    return {t.drive, float(FORMULA::WeaponsMass(t)), t.shields, t.cargo};
}
}  // namespace

// Raising a block costs 10 × mass × (1 - current / target): mass 10 from level 1 to 2 costs 50.
// Entries that need no upgrade are not written, so the caller has to zero costs first. Levels
// below 1 are skipped.
void ComputeUpgradeCosts(const FourBlocks& current, const FourBlocks& target, const S_SHIPTYPERECORD& t,
                         FourBlocks& costs) {
    const FourBlocks mass = BlockMasses(t);
    for (int i = 0; i < 4; ++i)
        if (current[i] >= 1 && current[i] < target[i])
            costs[i] = float((1 - double(current[i]) / target[i]) * 10 * mass[i]);
}

// Lowers the targets to what x production can pay for, sharing x in proportion to the full costs
// and inverting the cost formula. For one block of mass 10 going from 1 to 2, a cost of 50, x = 25
// gives 1 / (1 - 0.25) = 1.33, and x = 50 gives the full 2. A block of mass 1 or more with no cost
// ends at its current level, rounded.
void ComputePartialUpgrade(const S_SHIPTYPERECORD& t, FourBlocks& target, const FourBlocks& current, float x) {
    FourBlocks costs{};
    ComputeUpgradeCosts(current, target, t, costs);
    const double total = double(costs[0]) + costs[1] + costs[2] + costs[3];
    if (!(total > 0)) return;  // nothing to upgrade: the target stays
    const FourBlocks mass = BlockMasses(t);
    for (int i = 0; i < 4; ++i) {
        if (mass[i] < 1) continue;
        const double divisor = 1 - (x * costs[i] / total) * 0.1 / mass[i];
        if (divisor > 0)  // an amount far beyond the cost would divide by zero or less: the target stays
            target[i] = RoundToHundredths(float(current[i] / divisor));
    }
}

// ---- Copied records --------------------------------------------------------------------

DROP::S_DROPSHIPTYPE& ShipTypeFromGroup(const DROP::S_DROPGROUP& group, DROP::S_DROPSHIPTYPE& out) {
    out = DROP::S_DROPSHIPTYPE();
    out.owner = group.owner;
    out.shipType = group.shipType;
    out.shipTypeLink = group.shipTypeLink;
    out.name = group.shipTypeName;
    return out;
}

void ComputeFleetSummary(DROP::S_DROPFLEET& fleet, bool combined) {
    std::vector<S_FLEETMEMBER> groups;
    groups.reserve(fleet.groups.size());
    // The members hold pointers into fleet.groups, valid only while that list stays unchanged, as
    // it does during this call.
    for (const DROP::S_DROPGROUP& g : fleet.groups) groups.push_back({&g.group, &g.shipType});
    ComputeFleetFigures(fleet.fleet, groups, combined);
}

void ComputeFleetFigures(S_FLEETRECORD& f, const std::vector<S_FLEETMEMBER>& groups, bool combined) {
    // Figures are reset first, so a fleet without groups ends with zeros and the state GS_GONE.
    // Its position, origin, destination and range keep their old values.
    f.speedLoaded = f.speedCurrent = f.speedEmpty = 0;
    f.attack = f.mass = 0;
    f.groups = 0;
    f.state = GS_GONE;
    double thrust = 0, loaded = 0, current = 0, empty = 0, attack = 0, mass = 0;
    bool first = true;
    std::array<float, 3> slowest{};
    for (const S_FLEETMEMBER& member : groups) {
        const S_GROUPTECHSTATE& gr = *member.group;
        const S_SHIPTYPERECORD& t = *member.shipType;
        // Position, route and state come from the first group alone; the fleet is taken to travel
        // together.
        if (first) {
            f.x = gr.x;
            f.y = gr.y;
            f.origin = gr.origin;
            f.destination = gr.destination;
            f.range = gr.range;
            f.state = gr.state;
        }
        ++f.groups;
        attack += ShipAttack(t, gr);
        // Each mass once: a ship's empty mass, with its present load (the
        // group's mass per ship) and with a full hold (C + 0.05 × C², as for
        // a single group); the speeds are FORMULA::Speed of these three.
        const double ships = gr.ships;
        const double m = FORMULA::EmptyMass(t);
        const double present = LoadMass(gr) + m;
        const double full = m + FullHold(t, gr);
        thrust += ships * t.drive * gr.tech[0];
        mass += ships * present;
        loaded += ships * full;
        current += ships * present;
        empty += ships * m;
        if (!combined) {
            const std::array<float, 3> s{float(FORMULA::Speed(t.drive, gr.tech[0], full)),
                                         float(FORMULA::Speed(t.drive, gr.tech[0], present)),
                                         float(FORMULA::Speed(t.drive, gr.tech[0], m))};
            for (int i = 0; i < 3; ++i) slowest[i] = first ? s[i] : std::min(slowest[i], s[i]);
        }
        // Cleared only at the end, because the slowest speeds above need to know the first group,
        // whose values start the minimum.
        first = false;
    }
    f.attack = float(attack);
    f.mass = float(mass);
    if (first) return;
    // Combined, the ships pool their thrust: one with drive 10 at tech 1 and one without a drive,
    // each of mass 20, move at 20 × 10 / 40 = 5. Otherwise the slowest group sets each speed.
    if (combined) {
        f.speedLoaded = float(Ratio(20 * thrust, loaded));
        f.speedCurrent = float(Ratio(20 * thrust, current));
        f.speedEmpty = float(Ratio(20 * thrust, empty));
    } else {
        f.speedLoaded = slowest[0];
        f.speedCurrent = slowest[1];
        f.speedEmpty = slowest[2];
    }
}

// ---- Ship templates ------------------------------------------------------------------------

namespace {

// A dash is a free block, a percentage a share and a plain number a fixed value, so 25% is stored
// as 0.25. The field is taken by value because the percent signs are cut off it.
bool ParseTemplateValue(std::u16string field, float& value, int32_t& kind) {
    if (field == u"-") {
        kind = TV_FREE;
        value = 0;
        return true;
    }
    if (!field.empty() && field.back() == u'%') {
        while (!field.empty() && field.back() == u'%') field.pop_back();
        if (!IsNumber(field)) return false;
        kind = TV_SHARE;
        value = float(ParseNumber(field, nullptr) * 0.01);
        return true;
    }
    if (!IsNumber(field)) return false;
    kind = TV_ABSOLUTE;
    value = float(ParseNumber(field, nullptr));
    return true;
}

}  // namespace

// Builds the result in a local template and moves it out last, so a line that fails leaves tpl
// untouched. In "1 Scout 10 2 5 - 25%" the drive is 10, with 2 guns of weapons 5, free shields and
// a cargo share of 0.25.
bool ParseShipTemplate(S_SHIPTEMPLATE& tpl, const std::u16string& line) {
    // Turns, the name and the five block values; a word takes at most 63 units.
    std::vector<S_SCANFIELD> f;
    if (CTextScan::Scan(line, "%f %63s %63s %63s %63s %63s %63s", f) != 7) return false;
    S_SHIPTEMPLATE t;
    t.turns = float(f[0].real);
    t.name = f[1].text;
    float* values[5] = {&t.drive, &t.armament, &t.weapons, &t.shields, &t.cargo};
    for (int i = 0; i < 5; ++i)
        if (!ParseTemplateValue(f[2 + i].text, *values[i], t.kinds[i])) return false;
    // A fixed number of guns has to be whole; a share is a fraction and must not be cut.
    if (t.kinds[1] == TV_ABSOLUTE) t.armament = std::trunc(t.armament);
    tpl = std::move(t);
    return true;
}

// Returns the positive root w of 2b·w² + 2a·w = a(a + b), where a is the weapons part of the mass
// and b the armament part. With a = 2 and b = 6 the root is (28 - 4) / 24 = 1, and guns() then
// gives 15 guns, whose mass 16 × 1 / 2 is the full 8. Without an armament part the answer is 0,
// which leads to no guns.
float WeaponSplit(float a, float b) {
    const double under = 4.0 * a * a + 8.0 * a * b * (double(a) + b);
    if (under < 0 || b == 0) return 0;
    return float((std::sqrt(under) - 2.0 * a) / (4.0 * b));
}

// Fits a template to the mass x. Fixed blocks are paid first, shares are fractions of the
// remainder h, and free blocks split the rest evenly. For x = 100, drive 40, no guns, shields 50%
// and cargo free, h is 60, and shields and cargo get 30 each. When it returns false, type is
// unchanged; on success only the five blocks change.
bool BuildShipTypeFromTemplate(const S_SHIPTEMPLATE& tpl, S_SHIPTYPERECORD& type, float x) {
    enum { D = 0, A = 1, W = 2, S = 3, C = 4 };
    const float values[5] = {tpl.drive, tpl.armament, tpl.weapons, tpl.shields, tpl.cargo};
    const int32_t* k = tpl.kinds;
    double fixed = 0;
    for (int i : {D, S, C})
        if (k[i] == TV_ABSOLUTE) fixed += values[i];
    // Guns weigh (A + 1) × W / 2, which is known in advance only when both values are fixed. If
    // just one is, the mass comes from the share or free part of the other.
    if (k[W] == TV_ABSOLUTE && k[A] == TV_ABSOLUTE) fixed += (double(values[A]) + 1) * values[W] * 0.5;
    if (x < fixed) return false;
    double shares = 0;
    int freeFields = 0;
    for (int i = 0; i < 5; ++i) {
        if (k[i] == TV_SHARE) shares += values[i];
        if (k[i] == TV_FREE) ++freeFields;
    }
    if (shares > 1) return false;
    const double h = x - fixed;
    const double q = freeFields > 0 ? (1 - shares) * h / freeFields : 0.0;
    auto block = [&](int i) { return k[i] == TV_FREE ? q : k[i] == TV_ABSOLUTE ? double(values[i]) : values[i] * h; };
    S_SHIPTYPERECORD t = type;
    t.drive = float(block(D));
    t.shields = float(block(S));
    t.cargo = float(block(C));
    // Guns from a weapons mass: A = trunc(mass × 2 / W − 1), none without a weapon mass.
    auto guns = [](double mass, double w) { return w > 0 ? int32_t(std::trunc(mass * 2 / w - 1)) : 0; };
    const double ws = values[W] * h, as = values[A] * h;
    double w = 0;
    int32_t a = 0;
    // The key joins the kinds of weapons and armament into one number, one per pair; default is
    // the pair where both are free. Each case finds w and a so that (a + 1) × w / 2 comes close to
    // the mass set aside, with guns cut to a whole number.
    switch (k[W] * 3 + k[A]) {
        case TV_ABSOLUTE * 3 + TV_ABSOLUTE:
            w = values[W];
            a = int32_t(std::trunc(values[A]));
            break;
        case TV_ABSOLUTE * 3 + TV_SHARE:
            w = values[W];
            a = guns(as, w);
            break;
        case TV_ABSOLUTE * 3 + TV_FREE:
            w = values[W];
            a = guns(q, w);
            break;
        case TV_SHARE * 3 + TV_ABSOLUTE:
            a = int32_t(std::trunc(values[A]));
            // The gun mass formula solved for W: a mass of 10 with 4 guns gives 10 × 2 / 5 = 4.
            w = a + 1 > 0 ? ws * 2 / (a + 1) : 0;
            break;
        case TV_SHARE * 3 + TV_SHARE:
            w = WeaponSplit(float(ws), float(as));
            a = guns(as + ws, w);
            break;
        case TV_SHARE * 3 + TV_FREE:
            w = WeaponSplit(float(ws), float(q));
            a = guns(ws + q, w);
            break;
        case TV_FREE * 3 + TV_ABSOLUTE:
            a = int32_t(std::trunc(values[A]));
            w = a + 1 > 0 ? q * 2 / (a + 1) : 0;
            break;
        case TV_FREE * 3 + TV_SHARE:
            w = WeaponSplit(float(q), float(as));
            a = guns(as + q, w);
            break;
        default:
            w = WeaponSplit(float(q), float(q));
            a = w > 0 ? int32_t(std::trunc(4 * q / w - 1)) : 0;
            break;
    }
    t.weapons = float(w);
    t.armament = a;
    // Rounding, whole guns and dropped small blocks shift the mass, so it is measured again
    // afterwards and corrected below.
    t.drive = RoundToHundredths(t.drive);
    t.weapons = RoundToHundredths(t.weapons);
    t.shields = RoundToHundredths(t.shields);
    t.cargo = RoundToHundredths(t.cargo);
    NormalizeShipType(t);
    const double b = EmptyShipMass(t);
    if (b > x) {
        // Too heavy: the excess plus 0.02 comes off the first block that stays at 1 or more. At
        // 100.01 for a limit of 100, 0.03 is removed, leaving 99.98. If no block can spare it, the
        // type stays as it is.
        const float delta = RoundToHundredths(float(b - x + 0.02));
        for (float* v : {&t.cargo, &t.shields, &t.drive})
            if (delta <= *v - 1) {
                *v -= delta;
                break;
            }
    } else if (x > b + 0.02 && (freeFields > 0 || shares > 0)) {
        const float delta = RoundToHundredths(float(x - b));
        for (float* v : {&t.drive, &t.shields, &t.cargo})
            if (*v >= 1) {
                *v += delta - 0.02f;
                break;
            }
    }
    type = t;
    return true;
}

// ---- Table rows ------------------------------------------------------------------------------

void FillGroupRowCells(const DROP::S_DROPGROUP& group, CTableItem& row, const CTableHeader& header) {
    const S_GROUPTECHSTATE& g = group.group;
    const S_SHIPTYPERECORD& t = group.shipType;
    const double n = g.ships;
    const double a = double(t.weapons) * g.tech[1];
    // Cells of the table's own columns exist first, so that the cells appended
    // for missing columns land after them instead of being taken over.
    int lastCell = -1;
    for (const S_TABLECELLHEADER& column : header.m_columns) lastCell = std::max(lastCell, int(column.m_cellIndex));
    if (lastCell >= 0) row.GetCell(lastCell);
    auto cell = [&](int id) -> S_TABLECELL& { return row.GetCell(header.GetCellIndex(id)); };
    cell(COLUMNID::Race).SetText(group.owner.raceName);
    cell(COLUMNID::Num).SetInt(g.ships);
    cell(COLUMNID::Name).SetText(group.shipTypeName);
    // Mass, capacity, load and armament are totals for the whole group, while attack, defence,
    // effective attack and speed are for one ship.
    cell(COLUMNID::Mass).SetFloat(float(FORMULA::GroupMass(t, g)));
    // Relies on the four tech columns having consecutive ids in block order, starting with the
    // drive.
    for (int i = 0; i < 4; ++i) cell(COLUMNID::DriveTech + i).SetFloat(g.tech[i]);
    cell(COLUMNID::Capacity).SetFloat(float(n * FORMULA::HoldCapacity(t, g)));
    cell(COLUMNID::Load).SetFloat(float(n * g.load));
    cell(COLUMNID::Armament).SetInt(int32_t(g.ships * t.armament));
    cell(COLUMNID::Attack).SetFloat(float(a));
    cell(COLUMNID::Defence).SetFloat(CalcShipDefence(t, g));
    // The same formula as in ShipAttack; a change to one has to be made in the other.
    cell(COLUMNID::EffectiveAttack).SetFloat(a > 0 ? float(t.armament * a * (1 + 0.1 * std::sqrt(a))) : 0.0f);
    cell(COLUMNID::Speed).SetFloat(CalcShipSpeed(t, g));
}
