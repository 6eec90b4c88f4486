// The race steps of a turn: start, universe events, tidying and merging of
// groups, leaving the game, route unloading, movement, explosions, modifiers.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "server/kernel/Explosion.h"
#include "server/kernel/Game.h"
#include "server/kernel/KernelFunctors.h"
#include "server/kernel/KernelText.h"
#include "server/kernel/ModifierContext.h"

namespace VORLAX_KERNEL {

void Race::StartTurn(bool flamesOn) {
    ordersThisTurn = privateMessagesThisTurn = wallMessagesThisTurn = hypercastsThisTurn = 0;
    spareCounter = queryReportsThisTurn = 0;
    ++sleepTime;
    RecalculateTotals();
    CountVotes();
    if (flamesOn && flameLimit >= 0 && flameLimit < 5) ++flameLimit;
}

// ---- universe events ----

void Race::DeathOfSpies() {
    if (favoured || isOut) return;
    for (Group& g : groups) g.RemoveIfStrayDrone();
}

void Race::Disorganization() {
    if (favoured || isOut) return;
    for (Group& g : groups) g.ClearFleetName();
    fleets.clear();
}

void Race::PeacefulMode() {
    if (favoured || isOut) return;
    const Game* game = GetParent();
    const int count = game ? game->GetRaceCount() : 0;
    if (static_cast<int>(relations.size()) < count) relations.resize(count, 0);
    for (int r = 0; r < count; ++r)
        if (!hatred.count(r)) relations[r] = 1;
}

void Race::MetalFatigue() {
    if (favoured || isOut) return;
    ShipTypeMassRange range;
    for (const ShipType& t : shipTypes) range(t);
    if (!range.Any()) return;
    const int lightest = FindShipType(range.LightestName());
    const int heaviest = FindShipType(range.HeaviestName());
    if (lightest < 0 || heaviest < 0) return;
    Group* chosen = nullptr;
    double best = 0;
    for (Group& g : groups)
        if (g.ships > 0 && g.shipType == heaviest && (!chosen || g.GetMass() * g.ships > best)) {
            chosen = &g;
            best = g.GetMass() * g.ships;
        }
    if (!chosen)
        for (Group& g : groups)
            if (g.ships > 0 && (!chosen || g.GetMass() > best)) {
                chosen = &g;
                best = g.GetMass();
            }
    if (!chosen) return;
    const double lightMass = shipTypes[lightest].GetMass();
    // A massless lightest design would make an endless number of ships.
    if (!(lightMass > 0)) return;
    const double count = std::trunc(chosen->GetMass() * chosen->ships / lightMass);
    chosen->ships = count >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(std::max(0.0, count));
    chosen->shipType = lightest;
    chosen->cargoType = 3;
    chosen->cargoLoad = 0;
    chosen->NormaliseTech();
}

namespace {
// The planets nearest to a planet on the wrapped map, found by sweeping
// outward along x from the planet's place in an x-sorted list. Order: squared
// distance, then planet number.
class NearestPlanets {
public:
    explicit NearestPlanets(const Game& game) : m_game(game) {
        for (const Planet& p : game.Planets) m_byX.emplace_back(p.x, p.number);
        std::sort(m_byX.begin(), m_byX.end());
    }

    std::vector<std::pair<double, int>> Nearest(const Planet& from, size_t count) const {
        std::vector<std::pair<double, int>> best;  // kept sorted, at most `count`
        const int n = static_cast<int>(m_byX.size());
        if (n == 0 || count == 0) return best;
        const double half = m_game.Size / 2;
        auto worst = [&] { return best.size() < count ? HUGE_VAL : best.back().first; };
        auto offer = [&](int planet) {
            if (planet == from.number) return;
            for (const auto& b : best)
                if (b.second == planet) return;
            std::pair<double, int> entry(m_game.GetDistance2(m_game.Planets[planet], from), planet);
            if (best.size() == count && !(entry < best.back())) return;
            best.insert(std::upper_bound(best.begin(), best.end(), entry), entry);
            if (best.size() > count) best.pop_back();
        };
        const int start = static_cast<int>(
            std::lower_bound(m_byX.begin(), m_byX.end(), std::pair<double, int>(from.x, -1)) - m_byX.begin());
        for (int dir : {1, -1}) {
            int i = dir == 1 ? start : start - 1;
            for (int steps = 0; steps < n; ++steps, i += dir) {
                const int k = ((i % n) + n) % n;
                double dx = (m_byX[k].first - from.x) * dir;
                if (dx < 0) dx += m_game.Size;  // wrapped round the edge of the map
                if (dx > half || dx * dx > worst()) break;
                offer(m_byX[k].second);
            }
        }
        return best;
    }

private:
    const Game& m_game;
    std::vector<std::pair<double, int>> m_byX;
};

// The nearest planets depend on the map alone, yet every race's navigators
// ask for them, one race after another: the answers are kept for the next
// race as long as the map is the same. "The same" is checked against a copy
// of what the answers depend on (the map's size and every planet's place and
// number), so a planet that moved, or another game, starts them afresh.
class NearestPlanetsOfMap {
public:
    // The nearest planets to the planet at the index `at` of the game's
    // planets. The game is the one last checked.
    const std::vector<std::pair<double, int>>& Nearest(const Game& game, int at, const Planet& from) {
        auto it = m_answers.find(at);
        if (it == m_answers.end()) {
            if (!m_index) m_index = std::make_unique<NearestPlanets>(game);
            it = m_answers.emplace(at, m_index->Nearest(from, kCount)).first;
        }
        return it->second;
    }
    // Called once per race before its questions: the map may have changed since the last race.
    void Check(const Game& game) {
        if (!SameMap(game)) Start(game);
        m_index.reset();  // it refers to the game, which may be gone by the next call
    }

    // Only the ten nearest can be drawn: the eleven nearest are kept (one may be the origin).
    static constexpr size_t kCount = 11;

private:
    struct Place {
        double x, y;
        int32_t number;
    };
    static bool Same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
    bool SameMap(const Game& game) const {
        if (!Same(m_size, game.Size) || m_places.size() != game.Planets.size()) return false;
        for (size_t i = 0; i < m_places.size(); ++i) {
            const Planet& p = game.Planets[i];
            if (!Same(m_places[i].x, p.x) || !Same(m_places[i].y, p.y) || m_places[i].number != p.number) return false;
        }
        return true;
    }
    void Start(const Game& game) {
        m_size = game.Size;
        m_places.clear();
        for (const Planet& p : game.Planets) m_places.push_back({p.x, p.y, p.number});
        m_answers.clear();
        m_index.reset();
    }

    double m_size = 0;
    std::vector<Place> m_places;
    std::unordered_map<int, std::vector<std::pair<double, int>>> m_answers;
    std::unique_ptr<NearestPlanets> m_index;
};

// One per thread: games on different threads never share it.
NearestPlanetsOfMap& MapNearest() {
    thread_local NearestPlanetsOfMap nearest;
    return nearest;
}
}  // namespace

void Race::DrankNavigators() {
    Game* game = GetParent();
    if (favoured || isOut || !game) return;
    NearestPlanetsOfMap& nearest = MapNearest();
    nearest.Check(*game);
    std::map<std::string, int> fleetDestinations;
    for (Group& g : groups) {
        if (g.state != Launched) continue;
        if (g.IsInFleet()) {
            auto it = fleetDestinations.find(g.fleetName);
            if (it != fleetDestinations.end()) {
                g.destination = it->second;
                g.RecomputeDistance();
                continue;
            }
        }
        const Planet* current = game->PlanetAt(g.destination);
        if (!current) continue;
        int list[10];
        int count = 0;
        for (const auto& [distance, planet] : nearest.Nearest(*game, g.destination, *current))
            if (planet != g.origin && count < 10) list[count++] = planet;
        if (count == 0) continue;
        int k = game->Random.Int(10);
        if (k > count - 1) k = count - 1;
        g.destination = list[k];
        // The flight is measured again to the new destination, so the group flies there and arrives when it is reached.
        g.RecomputeDistance();
        if (g.IsInFleet()) fleetDestinations[g.fleetName] = g.destination;
    }
}

void Race::DropGoods() {
    Game* game = GetParent();
    if (favoured || isOut || !game) return;
    for (Group& g : groups) {
        if (g.cargoType == 3 || g.ships <= 0) continue;
        Planet* p = game->PlanetAt(g.destination);
        if (!p) continue;
        if (g.cargoType == 2 && !(p->owner == number || p->owner == -1)) continue;
        UnloadCargo(*p, g.cargoType, g.ships * g.cargoLoad);
        g.cargoLoad = 0;
        g.cargoType = 3;
    }
}

// ---- tidying ----

bool Race::TidyGroups(const std::set<std::string>& waitingNames) {
    if (isOut) return false;
    MergeGroups();
    if (waitingNames.count(AsciiLower(name))) return false;
    RemoveEmptyGroups();
    return true;
}

namespace {

// A hash of what Group::IsSameAs compares, equal for any two groups it calls alike.
size_t MergeKey(const Group& g) {
    size_t h = std::hash<std::string>()(g.fleetName);
    const auto mix = [&h](size_t v) { h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); };
    // 0.0 and -0.0 compare equal, so they must hash alike.
    const auto real = [&mix](double v) { mix(std::hash<double>()(v == 0.0 ? 0.0 : v)); };
    for (const int32_t v : {g.shipType, g.cargoType, g.origin, g.destination, g.state}) mix(size_t(uint32_t(v)));
    for (const double v : {g.GetDrive(), g.GetWeapons(), g.GetShields(), g.GetCargo(), g.cargoLoad, g.distanceLeft})
        real(v);
    return h;
}

}  // namespace

void Race::MergeGroups() {
    Game* game = GetParent();
    if (isOut) return;
    const GroupsByDestination byDestination(groups, game ? game->GetPlanetCount() : 0);
    const std::vector<Group*>& sorted = byDestination.Sorted();
    // Only alike groups merge, and every group alike to another has the same
    // key: comparing within a key's groups (in their order) merges just as
    // comparing every pair of the destination would, without its square cost
    // when thousands of groups share one destination.
    const auto mergeAlike = [](auto begin, auto end) {
        for (auto a = begin; a != end; ++a) {
            Group& first = **a;
            if (first.ships <= 0) continue;
            for (auto b = std::next(a); b != end; ++b) {
                Group& other = **b;
                if (other.ships <= 0 || !first.IsSameAs(other)) continue;
                first.ships += other.ships;
                first.initialShips += other.initialShips;
                other.ships = 0;
                other.initialShips = 0;
            }
        }
    };
    constexpr size_t kFewGroups = 16;  // fewer than this: comparing every pair costs less than keys
    std::unordered_map<size_t, std::vector<Group*>> alike;
    for (auto begin = sorted.begin(); begin != sorted.end();) {
        const int32_t destination = (*begin)->destination;
        auto end = std::next(begin);
        while (end != sorted.end() && (*end)->destination == destination) ++end;
        if (static_cast<size_t>(end - begin) < kFewGroups) {
            // A single group has nothing to merge with.
            if (end - begin > 1) mergeAlike(begin, end);
        } else {
            alike.clear();
            for (auto it = begin; it != end; ++it) alike[MergeKey(**it)].push_back(*it);
            for (auto& [key, list] : alike) mergeAlike(list.begin(), list.end());
        }
        begin = end;
    }
    if (game && game->IsTowingVersion())
        for (Group& g : groups) {
            const Planet* target = game->PlanetAt(g.destination);
            if (g.ships <= 0 || !target || !(game->GetDistance(g, *target) > 0) || g.GetSpeed() != 0) continue;
            if (g.state == Launched) {
                g.destination = g.origin;
                g.state = In_Orbit;
                g.distanceLeft = 0;
                if (const Planet* home = game->PlanetAt(g.origin)) {
                    g.x = home->x;
                    g.y = home->y;
                }
            } else {
                g.ships = 0;
                g.initialShips = 0;
            }
        }
    RemoveEmptyFleets();
}

void Race::RemoveEmptyGroups() {
    groups.erase(std::remove_if(groups.begin(), groups.end(), [](const Group& g) { return g.ships <= 0; }),
                 groups.end());
    for (size_t i = 0; i < groups.size(); ++i) groups[i].number = static_cast<int32_t>(i);
    RemoveEmptyFleets();
}

namespace {

// Fleet::Update of every fleet of the race that the race owns, in one walk
// over its groups: each group with ships joins the fleets of its name, the
// first giving a fleet its place and flight, the others taking the fleet's
// place. A fleet's first member is never moved by another fleet of the same
// name, so fleets that share a name end up as if updated one after another.
// Fleets whose owner is another race are updated by their own walk.
void UpdateOwnFleets(Race& race) {
    std::unordered_map<std::string_view, std::vector<Fleet*>> byName;
    for (Fleet& f : race.fleets) {
        if (f.GetOwner() != &race) {
            f.Update();
            continue;
        }
        f.members.clear();
        byName[f.name].push_back(&f);
    }
    if (byName.empty()) return;
    const bool unnamedFleet = byName.count(std::string_view()) != 0;
    for (size_t k = 0; k < race.groups.size(); ++k) {
        Group& g = race.groups[k];
        if (g.ships <= 0 || (g.fleetName.empty() && !unnamedFleet)) continue;
        const auto it = byName.find(g.fleetName);
        if (it == byName.end()) continue;
        for (Fleet* f : it->second) {
            if (f->members.empty()) {
                f->x = g.x;
                f->y = g.y;
                f->distanceLeft = g.distanceLeft;
                f->origin = g.origin;
                f->state = g.state;
                f->destination = g.destination;
            } else {
                g.x = f->x;
                g.y = f->y;
                g.distanceLeft = f->distanceLeft;
            }
            f->members.push_back(static_cast<int32_t>(k));
        }
    }
}

}  // namespace

void Race::RemoveEmptyFleets() {
    // Each fleet looks for its groups by name: one walk over the race's groups
    // serves all fleets, or the index of the names while one is active.
    if (fleets.size() > 1 && !FleetNameIndex::ActiveFor(*this))
        UpdateOwnFleets(*this);
    else
        for (Fleet& f : fleets) f.Update();
    fleets.erase(std::remove_if(fleets.begin(), fleets.end(), [](const Fleet& f) { return f.members.empty(); }),
                 fleets.end());
    for (size_t i = 0; i < fleets.size(); ++i) fleets[i].number = static_cast<int32_t>(i);
}

// ---- leaving the game ----

void Race::Quit() {
    Game* game = GetParent();
    for (int32_t n : ownedPlanets)
        if (Planet* p = game ? game->PlanetAt(n) : nullptr)
            if (p->owner == number) p->Reset(true);
    ownedPlanets.clear();
    for (Group& g : groups) g.ships = 0;
    MergeGroups();
    isOut = true;
}

void Race::WipeOut() {
    if (isOut) return;
    const Game* game = GetParent();
    ownedPlanets.clear();  // the planets keep their owner field
    for (Group& g : groups) g.ships = 0;
    MergeGroups();
    isOut = true;
    quitTurn = game ? game->Turn : quitTurn;
}

// ---- route unloading ----

namespace {
// Planet::IsRouteTargetOf for one race, asked group after group: the targets
// of the race's planets by cargo kind, sorted, gathered again whenever the
// race's planets grew in number (colonists unloaded on a free planet). The
// race is the one the game has under the number, as for the planet's test.
class RouteTargets {
public:
    RouteTargets(const Game& game, int32_t race) : m_game(game), m_race(game.RaceAt(race)) {}
    bool Has(int kind, int32_t planet) {
        if (kind < 0 || kind >= Route::kKinds || !m_race) return false;
        if (m_gatheredFor != m_race->ownedPlanets.size()) Gather();
        const std::vector<int32_t>& list = m_targets[kind];
        return std::binary_search(list.begin(), list.end(), planet);
    }

private:
    void Gather() {
        for (std::vector<int32_t>& list : m_targets) list.clear();
        for (int32_t n : m_race->ownedPlanets)
            if (const Planet* p = m_game.PlanetAt(n))
                for (int k = 0; k < Route::kKinds; ++k) m_targets[k].push_back(p->routes[k]);
        for (std::vector<int32_t>& list : m_targets) std::sort(list.begin(), list.end());
        m_gatheredFor = m_race->ownedPlanets.size();
    }

    const Game& m_game;
    const Race* m_race;
    size_t m_gatheredFor = SIZE_MAX;
    std::vector<int32_t> m_targets[Route::kKinds];
};

bool IsWaitingLoaded(const Group& g) {
    return g.ships > 0 && g.cargoType != 3 && g.GetCargo() > 0 && g.cargoLoad > 0 && g.state == In_Orbit &&
           !g.IsInFleet();
}
}  // namespace

void Race::UnloadAtRouteDestinations() {
    Game* game = GetParent();
    if (isOut || !game) return;
    RouteTargets targets(*game, number);
    for (Group& g : groups) {
        if (!IsWaitingLoaded(g)) continue;
        Planet* p = game->PlanetAt(g.destination);
        if (!p) continue;
        const bool colonists = g.cargoType == 2;
        if (colonists && p->owner != -1 && p->owner != number) continue;
        if (!targets.Has(g.cargoType, p->number)) continue;
        if (colonists && p->owner == -1) {
            int winner = -1;
            double most = 0;
            for (const Race& s : game->Races) {
                if (!p->IsRouteTargetOf(2, s.number)) continue;
                double total = 0;
                for (const Group& q : s.groups)
                    if (IsWaitingLoaded(q) && q.cargoType == 2 && q.destination == p->number)
                        total += q.ships * q.cargoLoad;
                if (winner < 0 || total > most) {
                    winner = s.number;
                    most = total;
                }
            }
            if (winner != number) continue;
        }
        UnloadCargo(*p, g.cargoType, g.ships * g.cargoLoad);
        g.cargoLoad = 0;
        g.cargoType = 3;
    }
}

void Race::MoveGroups() {
    if (isOut) return;
    FleetSpeeds fleetSpeeds;
    fleetSpeeds.race = this;
    for (Group& g : groups) g.MoveStep(&fleetSpeeds);
}

void Race::SufferExplosion(Explosion& x) {
    Game* game = GetParent();
    if (isOut || !game) return;
    const int planet = x.place.planet;
    for (Group& g : groups) {
        if (g.ships <= 0) continue;
        double share;
        if (g.state == Upgrade && g.destination == planet) {
            share = x.fraction / 2;
        } else {
            const int at = g.state == Launched ? g.origin : g.destination;
            if (at != planet || g.state == In_Space) continue;
            share = x.fraction;
        }
        const double exact = g.ships * share;
        double lost = std::trunc(exact);
        if (lost < g.ships && lost != exact && game->Random.RealUpTo(1) < share) lost += 1;
        lost = std::clamp(lost, 0.0, static_cast<double>(g.ships));
        g.ships -= static_cast<int32_t>(lost);
        x.shipMass += g.GetMass() * lost;
        x.owners.insert(number);
    }
}

void Race::ApplyGroupModifiers(const ModifierContext& context) {
    Game* game = GetParent();
    if (isOut || !game) return;
    for (Group& g : groups) {
        if (g.ships <= 0) continue;
        switch (g.state) {
            case In_Orbit:
                g.modifierInForce = context.InOrbit(g.destination, number, game->Races);
                break;
            case Launched:
                g.modifierInForce = context.Launched(g.origin, number, game->Races);
                break;
            case In_Space:
                if (g.IsInFleet())
                    g.modifierInForce = context.InFleet(number, g.fleetName, game->Races);
                else if (g.IsHero())
                    g.modifierInForce = g.friendsModifier;
                else
                    g.modifierInForce = ModifierPair();
                break;
            default:
                g.modifierInForce = ModifierPair();
                break;
        }
    }
}

void Race::RankByMassAtPlanet(int planet, std::multimap<double, int>& ranking, std::set<int>& candidates) const {
    double mass = 0;
    for (const Group& g : groups)
        if (g.state == In_Orbit && g.destination == planet) mass += g.GetMass() * g.ships;
    if (mass > 0) {
        ranking.emplace(mass, number);
        candidates.erase(number);
    }
}

bool Race::HasInvalidNumber() const {
    const Game* game = GetParent();
    return !game || static_cast<uint32_t>(number) >= game->Races.size();
}

bool Race::IsPlanetSmaller(int32_t first, int32_t second) const {
    const Game* game = GetParent();
    return game && game->IsPlanetSmaller(first, second);
}

bool Race::HasHero() const {
    return std::any_of(groups.begin(), groups.end(), [](const Group& g) { return g.isHero != 0; });
}

}  // namespace VORLAX_KERNEL
