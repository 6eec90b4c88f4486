/*
 * Builds a random galaxy by drawing points until they keep the required distances, giving each
 * planet a kind or an owner, and finally shuffling, numbering and naming the planets. Generate
 * picks the layout; the layouts share the placing helpers and end in Finish on success. Until then
 * a planet's name holds its kind and an empty name means it is still free, so the order of the
 * placing steps matters. A false result can leave the game with a partly filled planet list.
 */
#include "server/manager/RandomMaps.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <random>
#include <set>

#include "server/kernel/KernelRandom.h"
#include "server/kernel/KernelTables.h"
#include "server/manager/NewGameSizeRules.h"

namespace VORLAX_KERNEL {

namespace {

// Bounds the search for one point, so a map that is too crowded ends in a failure instead of an
// endless loop.
constexpr int kCandidates = 1000;
const double kPi = std::acos(-1.0);

using Points = std::vector<PointT<double>>;

// Draws up to kCandidates points and answers the first one the test accepts;
// nothing when none is.
template <class Draw, class Accept>
std::optional<PointT<double>> FirstFit(Draw draw, Accept accept) {
    for (int c = 0; c < kCandidates; ++c) {
        const PointT<double> p = draw();
        if (accept(p)) return p;
    }
    return std::nullopt;
}

std::string Format(const char* format, double a, double b = 0) {
    char text[200];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// The type of the first number picks the overload and must agree with the format: an int goes with
// %d, a double with %f. Text beyond 199 characters is cut off.
std::string Format(const char* format, int a, double b) {
    char text[200];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

PointT<double> RandomPoint(const Game& game) {
    PointT<double> p;
    p.x = RandomRealUpTo(game.Size);
    p.y = RandomRealUpTo(game.Size);
    return p;
}

PointT<double> PolarPoint(const Game& game, const PointT<double>& centre, double radius) {
    const double angle = RandomRealUpTo(2 * kPi);
    PointT<double> p;
    p.x = std::cos(angle) * radius + centre.x;
    p.y = std::sin(angle) * radius + centre.y;
    // One step of Size is enough, since the centres lie on the map and the radii used here stay
    // below half its size. On a map of 100, a centre at 95 with an offset of 8 gives 103, which
    // becomes 3.
    for (double* c : {&p.x, &p.y}) {
        if (*c < 0)
            *c += game.Size;
        else if (*c >= game.Size)
            *c -= game.Size;
    }
    return p;
}

// The values of a planet kind; `rich`, `normal` and `trash` ranges differ between the generators.
struct KindRanges {
    double richSizeFrom = 0.1;
    double normalSizeFrom = 200;
    double lowResourceFrom = 0;  // the lower end of normal and trash resources
};

// The kind of the next ordinary planet of a share: rich ones first, then
// normal ones, trash once both counts are used up.
const char* TakeKind(int& rich, int& normal) {
    if (rich > 0) {
        --rich;
        return "Rich";
    }
    if (normal > 0) {
        --normal;
        return "Normal";
    }
    return "Trash";
}

// Sets the kind, size and resources but not the position. The name written here also marks the
// planet as taken for the later passes. A poor map lowers the resource range only, not the size.
void MakeKind(Planet& p, const std::string& kind, bool poor, const KindRanges& ranges) {
    p.name = kind;
    p.owner = -1;
    p.kind = 0;
    if (kind == "Super") {
        p.size = RandomRealBetween(1500, 2500);
        p.resources = poor ? RandomRealBetween(0.05, 1) : RandomRealBetween(0.1, 3);
    } else if (kind == "Big") {
        p.size = RandomRealBetween(1000, 2000);
        p.resources = poor ? RandomRealBetween(0.1, 2) : RandomRealBetween(1, 10);
    } else if (kind == "Rich") {
        p.size = RandomRealBetween(ranges.richSizeFrom, 500);
        p.resources = poor ? RandomRealBetween(2, 10) : RandomRealBetween(5, 25);
    } else if (kind == "Normal") {
        p.size = RandomRealBetween(ranges.normalSizeFrom, 1000);
        p.resources =
            poor ? RandomRealBetween(ranges.lowResourceFrom, 1) : RandomRealBetween(ranges.lowResourceFrom, 10);
    } else if (kind == "Contestable") {
        p.size = RandomRealBetween(500, 2000);
        p.resources = poor ? RandomRealBetween(0.05, 5) : RandomRealBetween(0.1, 10);
    } else {  // Trash
        p.name = "Trash";
        p.size = RandomRealBetween(0.1, 10);
        p.resources =
            poor ? RandomRealBetween(ranges.lowResourceFrom, 0.5) : RandomRealBetween(ranges.lowResourceFrom, 1);
    }
}

void MakeWorld(Game& game, Planet& p, int race, bool home, const PointT<double>& at) {
    p.name = home ? "HW" : "DW";
    p.owner = race;
    p.kind = home ? 1 : 2;
    p.size = home ? 1000 : 500;
    p.population = p.industry = p.L = home ? 1000 : 500;
    p.resources = game.IsPoorMap() ? 1 : 10;
    p.x = at.x;
    p.y = at.y;
    // The race's position follows its home world. Finish writes it again after rounding, so both
    // keep the same coordinates.
    if (home) {
        Race& r = game.GetRace(race);
        r.x = at.x;
        r.y = at.y;
        if (game.IsSuperBlind()) r.origin = at;
    }
}

void Place(Planet& p, const PointT<double>& at) {
    p.x = at.x;
    p.y = at.y;
}

void Fresh(Game& game, int32_t planets) {
    // New planets have empty names, which the generators read as "no kind yet". A negative count
    // becomes 0, as the cast to size_t would turn it into a huge one.
    game.Planets.assign(static_cast<size_t>(std::max(planets, 0)), Planet());
    // The sets hold planet numbers of the previous map, which mean nothing in the new list.
    for (Race& r : game.Races) r.ownedPlanets.clear();
}

// Gives every planet among the first `count` that has no kind yet one: big
// ones (18% of s, each at least `spacing` from the placed points, which they
// join), then rich (18%), normal (50%) and trash for the rest.
void FillUnnamedPlanets(Game& game, size_t count, double s, double spacing, Points& placed, bool poor,
                        const KindRanges& ranges) {
    // With s = 100 this allows 18 big, 50 normal and 18 rich planets. The caller may have more
    // planets to fill than these, and the rest become trash.
    int bigs = RoundToInt(s * 0.18), normal = RoundToInt(s * 0.5), rich = RoundToInt(s * 0.18);
    for (size_t i = 0; i < count && i < game.Planets.size(); ++i) {
        Planet& p = game.Planets[i];
        if (!p.name.empty()) continue;
        // A planet too close to a placed point is not moved; it falls through to the next kind.
        // Big planets that find no room are therefore replaced by lesser ones, and the fill cannot
        // fail.
        if (bigs > 0 && RandomMapGenerator::CanPlacePoint({p.x, p.y}, game, spacing, placed)) {
            MakeKind(p, "Big", poor, ranges);
            placed.push_back({p.x, p.y});
            --bigs;
        } else if (rich > 0) {
            MakeKind(p, "Rich", poor, ranges);
            --rich;
        } else if (normal > 0) {
            MakeKind(p, "Normal", poor, ranges);
            --normal;
        } else {
            MakeKind(p, "Trash", poor, ranges);
        }
    }
}

}  // namespace

// Compares squared distances, which saves the root. A point exactly d away is accepted, and an
// empty list accepts any point as long as the map is larger than d.
bool RandomMapGenerator::CanPlacePoint(const PointT<double>& point, const Game& game, double d, const Points& list) {
    if (game.Size <= d) return false;
    const double limit = d * d;
    for (const PointT<double>& p : list)
        if (game.GetDistance2(point, p) < limit) return false;
    return true;
}

// Returns false in every case, so that a generator can log and give up in one return statement.
// Without report or a log sink it stays silent.
bool RandomMapGenerator::Fail(bool report, const std::string& text) const {
    if (report && m_log) m_log(text);
    return false;
}

bool RandomMapGenerator::Generate(Game& game, int32_t planets, bool report) {
    // Team mode is tested first because the team generator places secondary worlds itself when the
    // game has them.
    if (game.IsTeamMode()) return GenerateTeamMap(game, planets, report);
    if (game.IsThreePlanetsVersion()) return GenerateThreePlanetMap(game, planets, report);
    return GenerateSinglePlanetMap(game, planets, report);
}

bool RandomMapGenerator::GenerateTeamMap(Game& game, int32_t planets, bool report) {
    const int teams = game.GetTeamCount();
    // The radius below divides by the number of teams.
    if (teams == 0) return false;
    // Every race stands in exactly one team, or the map would give it no home world, or two.
    std::vector<int> memberships(game.Races.size(), 0);
    for (const STeam& t : game.Teams)
        for (int32_t m : t.members) {
            if (m < 0 || m >= game.GetRaceCount()) return Fail(report, "A team names a race the game does not have.\n");
            ++memberships[m];
        }
    for (int n : memberships)
        if (n != 1) return Fail(report, "Every race must be in exactly one team.\n");

    Fresh(game, planets);
    Points placed, big, centres;
    // Team centres keep this distance and members stand within half of it, so the areas of two
    // teams do not overlap. On a map of 200 with 4 teams the radius is 0.8 * 100 = 80, and homes
    // lie at most 40 from their centre.
    const double radius = 0.8 * std::sqrt(game.Size * game.Size / teams);
    for (int t = 0; t < teams; ++t) {
        const std::optional<PointT<double>> found =
            FirstFit([&] { return RandomPoint(game); },
                     [&](const PointT<double>& p) { return CanPlacePoint(p, game, radius, placed); });
        if (!found) return Fail(report, Format("Can't placed %d teams to map with size %.02f\n", teams, game.Size));
        const PointT<double> p = *found;
        centres.push_back(p);
        placed.push_back(p);
    }
    // The centres only fix where the teams gather and carry no planet, so they must not keep
    // planets away. Their positions live on in centres.
    placed.clear();
    // Three planets per race are set aside even when each race gets only a home world; the unused
    // ones are filled in the last loop. 130 planets and 10 races give s = 100, thus 6 super and 18
    // big planets.
    const int64_t s = static_cast<int64_t>(planets) - 3 * static_cast<int64_t>(game.GetRaceCount());
    if (s < 0) return Fail(report, "Not enough planets to placing all HWs and DWs.\n");
    size_t k = 0;
    const bool poor = game.IsPoorMap();
    const KindRanges ranges;
    int supers = RoundToInt(s * 0.06), bigs = RoundToInt(s * 0.18);
    // Super and big planets come first because they need the most room and the homes must then
    // avoid them. Super ones are used up before big ones, and both join the same list, so they
    // keep 20 from each other.
    while ((supers > 0 || bigs > 0) && k < game.Planets.size()) {
        const std::optional<PointT<double>> found =
            FirstFit([&] { return RandomPoint(game); },
                     [&](const PointT<double>& p) { return CanPlacePoint(p, game, 20, big); });
        if (!found)
            return Fail(report, Format("Can't placed super big or big planets to map with size %.02f\n", game.Size));
        const PointT<double> p = *found;
        big.push_back(p);
        placed.push_back(p);
        MakeKind(game.Planets[k], supers > 0 ? "Super" : "Big", poor, ranges);
        Place(game.Planets[k++], p);
        (supers > 0 ? supers : bigs)--;
    }
    for (int t = 0; t < teams; ++t) {
        for (int32_t r : game.Teams[t].members) {
            if (k >= game.Planets.size()) return Fail(report, "Not enough planets to placing all HWs and DWs.\n");
            const std::optional<PointT<double>> found =
                FirstFit([&] { return PolarPoint(game, centres[t], RandomRealUpTo(radius * 0.5)); },
                         [&](const PointT<double>& p) {
                             // A home keeps 21 from what is placed so far and 30 from super and
                             // big planets. The second test is the stricter one, so both lists are
                             // needed.
                             return CanPlacePoint(p, game, 21, placed) && CanPlacePoint(p, game, 30, big);
                         });
            if (!found) return Fail(report, Format("Can't placed all HWs to map with size %.02f\n", game.Size));
            const PointT<double> p = *found;
            MakeWorld(game, game.Planets[k], r, true, p);
            placed.push_back(p);
            // Taken before k moves on, because the secondary worlds are drawn around this point.
            const PointT<double> home{game.Planets[k].x, game.Planets[k].y};
            ++k;
            if (!game.IsThreePlanetsVersion()) continue;
            for (int second = 0; second < 2; ++second) {
                // A secondary world lies 5 to 10 from its home and at least 3 from the placed
                // points, which include the home and its first companion.
                const std::optional<PointT<double>> found =
                    FirstFit([&] { return PolarPoint(game, home, RandomRealBetween(5, 10)); },
                             [&](const PointT<double>& p) { return CanPlacePoint(p, game, 3, placed); });
                if (!found) return Fail(report, Format("Can't placed all DWs to map with size %.02f\n", game.Size));
                const PointT<double> p = *found;
                MakeWorld(game, game.Planets[k++], r, false, p);
                placed.push_back(p);
            }
        }
    }
    // The loop below uses up the planets that are left: rich ones first, then normal ones, and
    // trash until the list is full.
    int rich = RoundToInt(s * 0.18), normal = RoundToInt(s * 0.5);
    while (k < game.Planets.size()) {
        const std::optional<PointT<double>> found =
            FirstFit([&] { return RandomPoint(game); },
                     [&](const PointT<double>& p) { return CanPlacePoint(p, game, 20, big); });
        if (!found) return Fail(report, Format("Can't placed planets to map with size %.02f\n", game.Size));
        const PointT<double> p = *found;
        placed.push_back(p);
        MakeKind(game.Planets[k], TakeKind(rich, normal), poor, ranges);
        Place(game.Planets[k++], p);
    }
    Finish(game, true);
    return true;
}

bool RandomMapGenerator::GenerateThreePlanetMap(Game& game, int32_t planets, bool report) {
    // The hexagonal layout has room for one world per race only.
    if (game.HasOption6()) return Fail(report, "The hexagonal map has no room for secondary worlds.\n");
    if (game.IsClusteredMap()) return Clustered(game, planets, report, true);
    return ScatteredThree(game, planets, report);
}

bool RandomMapGenerator::GenerateSinglePlanetMap(Game& game, int32_t planets, bool report) {
    // The hexagonal layout derives its planet count from the number of races, so the requested
    // count is not passed on. It also takes precedence over clustering.
    if (game.HasOption6()) return Hexagonal(game, report);
    if (game.IsClusteredMap()) return Clustered(game, planets, report, false);
    return ScatteredSingle(game, planets, report);
}

bool RandomMapGenerator::Clustered(Game& game, int32_t planets, bool report, bool three) {
    const int races = game.GetRaceCount();
    if (races < 1) return Fail(report, "A map needs races.\n");
    Fresh(game, planets);
    // A cluster has at most radius 35, and less when the races share a small map. On a map of 200,
    // 4 races get min(35, 50) = 35 and 16 races get 25.
    const double radius = std::min(35.0, std::sqrt(game.Size * game.Size / races) / 2);
    int64_t s = static_cast<int64_t>(planets) - (three ? 3 : 1) * static_cast<int64_t>(races);
    const std::string notEnough =
        three ? "Not enough planets to placing all HWs and DWs.\n" : "Not enough planets to placing all HWs.\n";
    if (three && s < 0) return Fail(report, notEnough);
    // Below 20 a cluster has too little room. 16 races thus need a map of at least 2 * 20 * 4 =
    // 160.
    if (radius < 20)
        return Fail(report, Format("Can't create clustering map for %d races with size %.02f\n", races, game.Size));
    Points list, big;
    for (int r = 0; r < races; ++r) {
        const std::optional<PointT<double>> found =
            FirstFit([&] { return RandomPoint(game); },
                     [&](const PointT<double>& p) { return CanPlacePoint(p, game, 1.6 * radius, list); });
        if (!found) return Fail(report, Format("Can't placed %d clusters to map with size %.02f\n", races, game.Size));
        const PointT<double> p = *found;
        list.push_back(p);
    }
    if (s < 0) return Fail(report, notEnough);
    const bool poor = game.IsPoorMap();
    KindRanges ranges;
    ranges.normalSizeFrom = 300;
    ranges.lowResourceFrom = 0.01;
    size_t k = 0;
    // Only half the usual share of super planets: s = 100 gives 6 / 2 = 3. The minimum map size
    // counts them the same way.
    int supers = RoundToInt(s * 0.06) / 2, bigs = RoundToInt(s * 0.18);
    while ((supers > 0 || bigs > 0) && k < game.Planets.size()) {
        const std::optional<PointT<double>> found =
            FirstFit([&] { return RandomPoint(game); },
                     [&](const PointT<double>& p) {
                         // Keeping a full radius from the centres puts these planets between the
                         // clusters. Cluster planets reach only 0.75 radius, so the two groups
                         // stay at least 5 apart and big need not be tested again below.
                         return CanPlacePoint(p, game, 20, big) && CanPlacePoint(p, game, radius, list);
                     });
        if (!found)
            return Fail(report, Format("Can't placed super big or big planets to map with size %.02f\n", game.Size));
        const PointT<double> p = *found;
        big.push_back(p);
        MakeKind(game.Planets[k], supers > 0 ? "Super" : "Big", poor, ranges);
        Place(game.Planets[k++], p);
        (supers > 0 ? supers : bigs)--;
    }
    const int normal = RoundToInt(s * 0.5), rich = RoundToInt(s * 0.18);
    for (int w = 0; w < races; ++w) {
        // Divides what is left by the races still waiting, so the remainder is spread and the last
        // race uses up the list. 50 planets for 3 races give 16, 17 and 17.
        int64_t share = (static_cast<int64_t>(game.Planets.size()) - static_cast<int64_t>(k)) / (races - w);
        if (share < (three ? 3 : 1)) return Fail(report, notEnough);
        const PointT<double> centre = list[w];
        // The home stands on the cluster centre, which is already in list and therefore keeps the
        // other planets at least 3 away.
        MakeWorld(game, game.Planets[k++], w, true, centre);
        --share;
        if (three)
            for (int second = 0; second < 2; ++second) {
                const std::optional<PointT<double>> found =
                    FirstFit([&] { return PolarPoint(game, centre, RandomRealBetween(5, 10)); },
                             [&](const PointT<double>& p) { return CanPlacePoint(p, game, 3, list); });
                if (!found)
                    return Fail(report, Format("Can't placed %d planets to map with size %.02f\n",
                                               game.GetPlanetCount(), game.Size));
                const PointT<double> p = *found;
                list.push_back(p);
                MakeWorld(game, game.Planets[k++], w, false, p);
                --share;
            }
        // Each cluster gets the same mix: with 18 rich and 50 normal planets for 4 races, 4 rich
        // and 12 normal, and trash for the rest of its share. At least one rich planet is given
        // even when the division yields 0.
        int richHere = std::max(rich / races, 1), normalHere = normal / races;
        while (share > 0) {
            const std::optional<PointT<double>> found =
                FirstFit([&] { return PolarPoint(game, centre, RandomRealUpTo(0.75 * radius)); },
                         [&](const PointT<double>& p) { return CanPlacePoint(p, game, 3, list); });
            if (!found)
                return Fail(report, Format("Can't placed %d planets to map with size %.02f\n", game.GetPlanetCount(),
                                           game.Size));
            const PointT<double> p = *found;
            list.push_back(p);
            MakeKind(game.Planets[k], TakeKind(richHere, normalHere), poor, ranges);
            Place(game.Planets[k++], p);
            --share;
        }
    }
    Finish(game, false);
    return true;
}

bool RandomMapGenerator::ScatteredThree(Game& game, int32_t planets, bool report) {
    const int races = game.GetRaceCount();
    Fresh(game, planets);
    const int64_t s = static_cast<int64_t>(planets) - 3 * static_cast<int64_t>(races);
    if (s < 0) return Fail(report, "Not enough planets to placing all HWs and DW.\n");
    // The first planets of the list get free positions, and the last two per race are kept for
    // secondary worlds. 100 planets and 10 races give s = 70 and free = 80, so secondary worlds
    // take indexes 80 to 99.
    const size_t free = static_cast<size_t>(s + races);
    Points list;
    for (size_t i = 0; i < free; ++i) {
        const std::optional<PointT<double>> found =
            FirstFit([&] { return RandomPoint(game); },
                     [&](const PointT<double>& p) { return CanPlacePoint(p, game, 3, list); });
        if (!found) return Fail(report, Format("Can't placed %d planets to map with size %.02f\n", planets, game.Size));
        const PointT<double> p = *found;
        list.push_back(p);
        Place(game.Planets[i], p);
    }
    const bool poor = game.IsPoorMap();
    KindRanges ranges;
    ranges.lowResourceFrom = 0.01;
    Points homes;
    // j is not reset between races. A planet passed over is too near a home, and homes only grows,
    // so it could not fit a later race either.
    size_t j = 0, d = free;
    for (int w = 0; w < races; ++w) {
        while (j < free && !(game.Planets[j].name.empty() &&
                             CanPlacePoint({game.Planets[j].x, game.Planets[j].y}, game, 30, homes)))
            ++j;
        if (j >= free) return Fail(report, Format("Can't placed all HW to map with size %.02f\n", game.Size));
        const PointT<double> home{game.Planets[j].x, game.Planets[j].y};
        MakeWorld(game, game.Planets[j], w, true, home);
        for (int second = 0; second < 2 && d < game.Planets.size(); ++second) {
            const std::optional<PointT<double>> found =
                FirstFit([&] { return PolarPoint(game, home, RandomRealBetween(5, 10)); },
                         [&](const PointT<double>& p) {
                             // The distance of 30 applies to the homes of earlier races. This
                             // race's own home is not in homes yet; it is added after the loop,
                             // since a companion 5 to 10 away would otherwise never be accepted.
                             return CanPlacePoint(p, game, 3, list) && CanPlacePoint(p, game, 30, homes);
                         });
            if (!found) return Fail(report, Format("Can't placed DWs to map with size %.02f\n", game.Size));
            const PointT<double> p = *found;
            MakeWorld(game, game.Planets[d++], w, false, p);
            list.push_back(p);
        }
        homes.push_back(home);
    }
    int supers = RoundToInt(s * 0.06);
    for (size_t i = 0; i < static_cast<size_t>(s) && supers > 0; ++i) {
        Planet& p = game.Planets[i];
        if (!p.name.empty() || !CanPlacePoint({p.x, p.y}, game, 30, homes)) continue;
        MakeKind(p, "Super", poor, ranges);
        // From here homes also holds the super planets, so later super planets keep 30 from them
        // and big ones keep 20. A super planet that finds no room is dropped, and the planet it
        // would have used gets a kind in the final fill.
        homes.push_back({p.x, p.y});
        --supers;
    }
    // Stops at free because the planets after it are secondary worlds with a kind already.
    FillUnnamedPlanets(game, free, s, 20, homes, poor, ranges);
    Finish(game, false);
    return true;
}

bool RandomMapGenerator::ScatteredSingle(Game& game, int32_t planets, bool report) {
    const int races = game.GetRaceCount();
    Fresh(game, planets);
    Points list;
    // Positions are fixed for the whole list first, at least 3 apart; the later passes only choose
    // which planet becomes what.
    for (Planet& planet : game.Planets) {
        const std::optional<PointT<double>> found =
            FirstFit([&] { return RandomPoint(game); },
                     [&](const PointT<double>& p) { return CanPlacePoint(p, game, 3, list); });
        if (!found) return Fail(report, Format("Can't placed %d planets to map with size %.02f\n", planets, game.Size));
        const PointT<double> p = *found;
        list.push_back(p);
        Place(planet, p);
    }
    const int64_t s = static_cast<int64_t>(planets) - races;
    if (s < 0) return Fail(report, "Not enough planets to placing all HWs.\n");
    // The list changes its meaning from taken positions to planets that need clearance. Without
    // this each planet would find its own point at distance 0 and be refused.
    list.clear();
    const bool poor = game.IsPoorMap();
    KindRanges ranges;
    ranges.richSizeFrom = 1;
    ranges.lowResourceFrom = 0.01;
    // Super planets are chosen before the homes, so that the homes can keep 36 from them. If too
    // few fit, the loop simply ends and the planets receive other kinds later.
    int supers = RoundToInt(s * 0.06);
    for (Planet& p : game.Planets) {
        if (supers <= 0) break;
        if (!p.name.empty() || !CanPlacePoint({p.x, p.y}, game, 20, list)) continue;
        MakeKind(p, "Super", poor, ranges);
        list.push_back({p.x, p.y});
        --supers;
    }
    for (int w = 0; w < races; ++w) {
        bool done = false;
        // Takes the first free planet with enough clearance. Starting at the top for each race
        // favours early planets, but the shuffle in Finish removes that order.
        for (Planet& p : game.Planets) {
            if (!p.name.empty() || !CanPlacePoint({p.x, p.y}, game, 36, list)) continue;
            MakeWorld(game, p, w, true, {p.x, p.y});
            list.push_back({p.x, p.y});
            done = true;
            break;
        }
        if (!done) return Fail(report, Format("Can't placed all HW to map with size %.02f\n", game.Size));
    }
    // Big planets need only 10 from super planets, homes and each other here, half of what the
    // three-planet map asks.
    FillUnnamedPlanets(game, game.Planets.size(), s, 10, list, poor, ranges);
    Finish(game, false);
    return true;
}

bool RandomMapGenerator::Hexagonal(Game& game, bool report) {
    const HexLayout hex = HexFigures(game.GetRaceCount());
    // The layout holds C x rows races exactly; it never drops a registered race.
    if (hex.columns < 2 || hex.columns * hex.rows != game.GetRaceCount())
        return Fail(report, Format("The hexagonal map does not fit %d races.\n", game.GetRaceCount(), 0));
    const int c = hex.columns, rows = hex.rows;
    // Replaces the requested map size, so that the rows close up evenly at the wrapped edge: 16
    // races make 8 rows with step 26, a size of 208.
    game.Size = rows * hex.step;
    // Makes each pair of columns 3d wide, so that c / 2 pairs span the map exactly.
    const double d = 2 * game.Size / (3 * c);
    // One home per cell and one planet per column pair in each row, the same sum as in
    // GetMinimumPlanets: 16 + 8 = 24 for 16 races.
    Fresh(game, c * rows + (c / 2) * rows);
    auto wrap = [&](double v) {
        while (v < 0) v += game.Size;
        while (v >= game.Size) v -= game.Size;
        return v;
    };
    size_t k = 0;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < c; ++j) {
            const int q = i * c + j;
            // Homes stand in pairs d apart, pairs repeat after 3d, and odd rows shift by 1.5d.
            // With 2 columns, row 0 has homes at 0 and d, and row 1 at 1.5d and 2.5d.
            const PointT<double> p{wrap(RoundTo2((j / 2) * 3 * d + (j % 2 ? d : 0) + (i % 2 ? 1.5 * d : 0))),
                                   wrap(RoundTo2(i * hex.step))};
            // The planet's owner is the index q, so the race's number is set to agree with it.
            game.GetRace(q).number = q;
            MakeWorld(game, game.Planets[k++], q, true, p);
        }
    const bool poor = game.IsPoorMap();
    const KindRanges ranges;
    for (int row = 0; row < rows; ++row)
        for (int l = 0; l < c / 2; ++l) {
            Planet& p = game.Planets[k++];
            MakeKind(p, "Contestable", poor, ranges);
            // Fills the third place of each column pair. With 2 columns it is 2d in row 0; in row
            // 1 it is 3.5d, which wraps to 0.5d because the map is 3d wide.
            Place(p, {wrap(RoundTo2((l + 1) * 3 * d - d + (row % 2 ? 1.5 * d : 0))), wrap(RoundTo2(row * hex.step))});
        }
    Finish(game, false);
    return true;
}

void RandomMapGenerator::Finish(Game& game, bool team) {
    std::mt19937 engine(static_cast<uint32_t>(RandomInt(-1)));
    // Swaps each planet with one at or before its place, which makes all orders equally likely. It
    // must come before numbering, or a planet's number would show in which step it was made.
    for (size_t i = 1; i < game.Planets.size(); ++i)
        std::swap(game.Planets[i], game.Planets[std::uniform_int_distribution<size_t>(0, i)(engine)]);
    std::set<std::string> names;
    for (size_t i = 0; i < game.Planets.size(); ++i) {
        Planet& p = game.Planets[i];
        p.number = static_cast<int32_t>(i);
        p.SetParent(&game);
        // Rounding may carry a point onto the far edge, which is the near one on a wrapped map.
        p.x = RoundTo2(p.x);
        p.y = RoundTo2(p.y);
        if (p.x >= game.Size) p.x -= game.Size;
        if (p.y >= game.Size) p.y -= game.Size;
        p.size = RoundTo2(p.size);
        p.resources = RoundTo2(p.resources);
        // Outside team maps an ordinary planet is called "Planet", so its name does not give away
        // whether it is rich or trash. Team maps keep the kind as the first word.
        const std::string word = team ? p.name : p.kind == 1 ? "HW" : p.kind == 2 ? "DW" : "Planet";
        std::string name;
        // Draws again until the name is new on this map. The set is local, so names are unique
        // within one map only.
        do {
            char text[64];
            const int first = RandomInt(10000), second = RandomInt(10000);
            std::snprintf(text, sizeof text, "%s-%04i-%04i", word.c_str(), team ? first : second,
                          team ? second : first);
            name = text;
        } while (!names.insert(name).second);
        p.name = name;
        if (p.owner < 0) {
            p.productionKind = ProduceCapital;
            p.productionSubject = CapitalName;
        } else if (Race* owner = game.RaceAt(p.owner)) {
            // Ownership is recorded only now because the shuffle has settled the planet numbers.
            owner->ownedPlanets.insert(p.number);
            if (p.kind == 1) {
                // Repeats what MakeWorld set, this time with the rounded and wrapped coordinates,
                // so that race and home world match exactly.
                owner->x = p.x;
                owner->y = p.y;
                if (game.IsSuperBlind()) {
                    owner->homePlanet = p.number;
                    owner->origin = {p.x, p.y};
                }
            }
        }
    }
}

}  // namespace VORLAX_KERNEL
