// Operations on a race's groups that need the race: unloading, upgrades,
// fleets, and the scenario actions on all its groups.
#include <algorithm>
#include <cmath>

#include "server/kernel/Game.h"
#include "server/kernel/KernelRandom.h"
#include "server/kernel/KernelTables.h"

namespace VORLAX_KERNEL {

// Only the planet and ownedPlanets change here, so DropGoods and route unloading empty the group
// themselves afterwards.
void Race::UnloadCargo(Planet& p, int cargoType, double amount) {
    switch (cargoType) {
        case 0:
            p.industry += amount;
            // Industry may not exceed population, and the excess becomes capital: population 100
            // and industry 90 with 30 unloaded leaves industry at 100 and adds 20 to capital.
            if (p.industry > p.population) {
                p.capital += p.industry - p.population;
                p.industry = p.population;
            }
            break;
        case 1:
            p.materials += amount;
            break;
        case 2:
            p.population += amount * 8;
            p.Settle();
            // Only an unowned planet changes hands. On a foreign one the population would just be
            // added, so DropGoods and route unloading skip those beforehand.
            if (p.owner == -1) {
                p.owner = number;
                p.productionKind = p.previousProductionKind = VORLAX_KERNEL::ProduceCapital;
                p.productionSubject = p.previousProductionSubject = std::string(CapitalName);
                ownedPlanets.insert(p.number);
            }
            break;
        default:
            break;
    }
}

void Race::UpgradeGroupTech(Planet& p, double& target, double& current, double weight, Group& g) {
    const double full = weight * 10 * g.ships;
    // The cost is the share of the target level still to be gained, times full: weight 5 and 2
    // ships give full 100, so going from 1 to 2 costs 50.
    double cost = target != 0 ? (1 - RoundTo2(current) / target) * full : 0.0;
    if (!std::isfinite(cost)) cost = 0;
    if (p.L < cost) {
        cost = p.L;
        // Solves the cost formula for the level that p.L can pay for: full 100, current 1 and p.L
        // 20 give 1 / (1 - 0.2) = 1.25. The caller sees the lowered target through the reference.
        const double reached = current / (1 - p.L / full);
        if (std::isfinite(reached)) target = reached;
    }
    current = target;
    g.state = Upgrade;
    if (g.IsInFleet()) {
        // The fleet has to be found before the name is cleared, and updated after it, so that the
        // group drops out of its members.
        const int f = FindFleet(g.fleetName);
        g.fleetName.clear();
        if (Fleet* fleet = GetFleet(f)) fleet->Update();
    }
    p.spentProduction += cost;
    p.L -= cost;
}

Fleet* Race::JoinFleet(const Fleet& fleet, int groupIndex) {
    Group* g = GetGroup(groupIndex);
    if (!g) return nullptr;
    RemoveEmptyFleets();
    int f = FindFleet(fleet.name);
    if (f < 0) {
        fleets.push_back(fleet);
        Fleet& added = fleets.back();
        added.SetParent(GetParent());
        added.owner = number;
        added.origin = g->origin;
        added.destination = g->destination;
        added.distanceLeft = g->distanceLeft;
        added.state = g->state;
        f = static_cast<int>(fleets.size() - 1);
    }
    // Membership is carried by the group's fleet name; the member list is rebuilt from it.
    g->fleetName = fleet.name;
    FleetNameIndex::NoteNameFor(*this, groupIndex);
    fleets[f].AddGroup(groupIndex);
    RemoveEmptyFleets();
    // The clean-up may have erased the fleet this group left and shifted the others, so f can be
    // stale and the name is looked up again.
    return GetFleet(FindFleet(fleet.name));
}

void Race::CloneGroups(const std::set<int>& from, const std::set<int>& to) {
    Game* game = GetParent();
    if (!game) return;
    // Fixed before any copy is added: with a planet in both sets, a copy placed there would match
    // again and the loop would not end.
    const size_t n = groups.size();
    for (size_t i = 0; i < n; ++i) {
        if (groups[i].ships <= 0 || groups[i].state != In_Orbit || !from.count(groups[i].destination)) continue;
        for (int q : to) {
            const Planet* p = game->PlanetAt(q);
            if (!p) continue;
            Group copy = groups[i];
            copy.origin = copy.destination = q;
            copy.x = p->x;
            copy.y = p->y;
            copy.fleetName.clear();
            AddGroup(copy);
        }
    }
}

void Race::CancelLaunches(const std::set<int>& from, const std::set<int>& to) {
    if (isOut) return;
    for (Group& g : groups) g.CancelLaunch(from, to);
}

namespace {
// Positive when p lies left of the line from u to v, negative on the right, zero on it: u (0,0), v
// (2,0), p (1,1) gives 2.
double Side(const PointT<double>& u, const PointT<double>& v, const PointT<double>& p) {
    return (v.x - u.x) * (p.y - u.y) - (v.y - u.y) * (p.x - u.x);
}
}  // namespace

bool Race::CheckForInsideRgn::Crosses(const PointT<double>& c, const PointT<double>& d) const {
    // Each segment must have the other's ends on opposite sides of its line or on it, so a mere
    // touch counts.
    return Side(c, d, m_a) * Side(c, d, m_b) <= 0 && Side(m_a, m_b, c) * Side(m_a, m_b, d) <= 0;
}

bool Race::CheckForInsideRgn::Inside(const std::vector<PointT<double>>& polygon, const PointT<double>& p) {
    bool inside = false;
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const PointT<double>& a = polygon[i];
        const PointT<double>& b = polygon[j];
        // Counts the edges that a ray from p towards larger x crosses; an odd count means inside.
        // Comparing both ends with the same strict test skips level edges, so the divisor is not
        // zero.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
    }
    return inside;
}

void Race::ModifySpeedInRegion(const std::vector<int>& region, bool closed, double factor, int code) {
    const Game* game = GetParent();
    if (isOut || !game) return;
    auto eligible = [code](int state) {
        switch (code) {
            case 8:
                return state == In_Space;
            case 9:
                return state == Launched || state == Transferred;
            case 10:
                return state == Launched || state == In_Space || state == Transferred;
            default:
                return false;
        }
    };
    if (code < 8 || code > 10) return;
    std::vector<PointT<double>> outline;
    for (int n : region)
        if (const Planet* p = game->PlanetAt(n)) outline.emplace_back(p->x, p->y);
    if (outline.empty()) return;
    std::vector<std::pair<PointT<double>, PointT<double>>> segments;
    for (size_t i = 0; i + 1 < outline.size(); ++i) segments.emplace_back(outline[i], outline[i + 1]);
    if (closed) segments.emplace_back(outline.back(), outline.front());
    for (Group& g : groups) {
        if (g.ships <= 0 || !eligible(g.state)) continue;
        const Planet* from = game->PlanetAt(g.origin);
        const Planet* to = game->PlanetAt(g.destination);
        if (!from || !to) continue;
        const PointT<double> a(from->x, from->y), b(to->x, to->y);
        // A flight wholly inside a closed region crosses no edge, so it needs this test. The path
        // is the whole line from origin to destination, not just the part still to fly.
        bool hit = closed && CheckForInsideRgn::Inside(outline, a) && CheckForInsideRgn::Inside(outline, b);
        const CheckForInsideRgn path(a, b);
        for (size_t i = 0; !hit && i < segments.size(); ++i) hit = path.Crosses(segments[i].first, segments[i].second);
        // Applied once per call however many edges are crossed, but calls accumulate: two with 0.5
        // turn 1 into 0.25.
        if (hit) g.speedFactor *= factor;
    }
}

}  // namespace VORLAX_KERNEL
