// Movement, battle rules, bombing and heroes of a group.
#include <algorithm>
#include <climits>
#include <cmath>

#include "server/kernel/Game.h"
#include "server/kernel/KernelRandom.h"
#include "server/kernel/KernelTables.h"
#include "server/kernel/ModifierContext.h"

namespace VORLAX_KERNEL {

// ---- movement ----

void Group::MoveStep(FleetSpeeds* fleetSpeeds) {
    // Only a group with ships that is under way moves; one in orbit or being upgraded stays as it
    // is. The step is settled first, then the group either arrives or advances along the shortest
    // line.
    Game* g = GetParent();
    if (!g || ships < 1 || !(state == In_Space || state == Launched || state == Transferred)) return;
    const Planet* target = g->PlanetAt(destination);
    if (!target) return;
    double step = fleetSpeeds ? GetSpeed(*fleetSpeeds) : GetSpeed();
    // A negative or undefined speed (a damaged design) never moves a group backwards.
    if (!(step > 0)) step = 0;
    // These events override the speed worked out above. A star gate makes the step equal to the
    // whole remaining distance, so a favoured race arrives at once; a pilots' walkout holds the
    // others where they are.
    if (g->IsUniverseUnstableNow())
        if (const Race* r = GetOwner()) {
            if (r->favoured && g->IsStarGate()) step = distanceLeft;
            if (!r->favoured && g->IsPilotsWalkout()) step = 0;
        }
    // A remainder under 0.005 counts as arrival: 10.003 left with a step of 10 lands. It also
    // keeps the distance from being zero where it is a divisor further down.
    if (distanceLeft - step < 0.005) {
        origin = destination;
        state = In_Orbit;
        x = target->x;
        y = target->y;
        distanceLeft = 0;
        if (g->HasBombs() && !IsInFleet())
            if (const ShipType* t = GetShipType(); t && t->IsBomb())
                g->AddTurnLocation(SLocation(destination, owner, number));
        return;
    }
    // The map joins at its edges, so the shorter way round is taken: with a size of 100 a
    // difference of 70 becomes -30.
    auto wrap = [&](double d) {
        if (d > g->Size / 2)
            d -= g->Size;
        else if (d < -g->Size / 2)
            d += g->Size;
        return d;
    };
    const double dx = wrap(target->x - x);
    const double dy = wrap(target->y - y);
    // The step covers its share of the remaining way: with 40 left and a step of 10, a quarter of
    // dx and dy. This needs the distance from before the move, so the subtraction comes last. The
    // new point may lie beyond an edge and is normalised afterwards.
    x += dx * step / distanceLeft;
    y += dy * step / distanceLeft;
    g->NormalizePoint(*this);
    state = In_Space;
    distanceLeft -= step;
}

void Group::RecomputeDistance() {
    Game* g = GetParent();
    const Planet* p = g ? g->PlanetAt(destination) : nullptr;
    // Groups already at their destination, or without ships, keep their distance.
    if (ships > 0 && destination != origin && p) distanceLeft = g->GetDistance(*this, *p);
}

// Ends a flight at once at its destination, however far there is still to go.
void Group::LandInSpace() {
    Game* g = GetParent();
    const Planet* p = g ? g->PlanetAt(destination) : nullptr;
    if (state != In_Space || !p) return;
    origin = destination;
    state = In_Orbit;
    x = p->x;
    y = p->y;
    distanceLeft = 0;
}

void Group::CancelLaunch(const std::set<int>& from, const std::set<int>& to) {
    if (state != Launched && state != Transferred) return;
    if (!from.empty() && !from.count(origin)) return;
    if (!to.empty() && !to.count(destination)) return;
    Game* g = GetParent();
    // Later rules look up a group in orbit by its destination, so that must be set back too, not
    // just the state.
    destination = origin;
    state = In_Orbit;
    if (const Planet* p = g ? g->PlanetAt(origin) : nullptr) {
        x = p->x;
        y = p->y;
    }
    distanceLeft = 0;
}

void Group::KillAt(int planet) {
    if (state == In_Space) return;
    // A launched group has not left yet and is still hit at its origin; the other states are
    // judged by the destination. Groups in space are out of reach.
    if ((state == Launched ? origin : destination) == planet) ships = 0;
}

bool Group::IsBombAt(int planet) const {
    const ShipType* t = GetShipType();
    return ships > 0 && (state == In_Orbit || state == Upgrade) && t && t->IsBomb() && destination == planet;
}

void Group::RegisterBomb() const {
    const ShipType* t = GetShipType();
    Game* g = GetParent();
    // Unlike IsBombAt, this also takes launched bombs, which are registered at the planet they are
    // leaving.
    if (!g || !t || !t->IsBomb() || ships <= 0 || !(state == In_Orbit || state == Launched || state == Upgrade)) return;
    g->AddTurnLocation(SLocation(state == Launched ? origin : destination, owner, number));
}

// Files the hero under the place where it acts: a planet, or a fleet named by owner and fleet
// name. A hero flying alone is filed nowhere.
void Group::ReportHeroPlace(ModifierContext& collector) const {
    if (!isHero || ships <= 0) return;
    const std::pair<int, int> entry(owner, number);
    if (state == In_Orbit) {
        collector.orbit[destination].push_back(entry);
    } else if (state == Launched) {
        collector.launched[origin].push_back(entry);
        // A hero launched with its fleet still acts on the fleet.
        if (IsInFleet()) collector.fleets[{owner, fleetName}].push_back(entry);
    } else if (state == In_Space && IsInFleet()) {
        collector.fleets[{owner, fleetName}].push_back(entry);
    }
}

// ---- battle ----

void Group::AddOwnerIfInOrbit(std::set<int>& owners) const {
    if (ships > 0 && state == In_Orbit) owners.insert(owner);
}

void Group::SetInBattle() {
    const Race* r = GetOwner();
    // A group being upgraded does not fight, yet IsEnemyInBattle still offers it as a target when
    // its race is in the battle.
    inBattle = state != Upgrade && r && r->inBattle ? 1 : 0;
}

double Group::GetAttack() const {
    const ShipType* t = GetShipType();
    return t ? RoundTo2(GetWeapons()) * t->weapons : 0.0;
}

double Group::GetDefence() const {
    const ShipType* t = GetShipType();
    const double mass = GetMass();
    if (!t || !(mass > 0)) return 0.0;
    // Heavier ships are easier to hit. Shields 10 at level 2 give 20 at a mass of 30, where the
    // cube root is 1, but only 10 at a mass of 240, where it is 0.5.
    return RoundTo2(GetShields()) * t->shields * std::cbrt(30 / mass);
}

// The number of races must be set before the table sized from it, which the order of the members
// in the class ensures. A negative count becomes 0, and then no pair is at war.
WarTable::WarTable(const Game& game)
    : m_game(game),
      m_races(static_cast<size_t>(std::max(game.GetRaceCount(), 0))),
      m_war(m_races * m_races, kUnknown) {}

uint8_t WarTable::Ask(int a, int b) const { return m_game.AreAtWar(a, b) ? kWar : kPeace; }

namespace {
// A group of a race at war with this one that takes part in the battle: one
// that fights, or one being upgraded while its race fights (it is shot at, but never fires).
bool IsEnemyInBattle(const Game& game, const WarTable* war, const Group& self, const Group& q) {
    if (q.owner == self.owner || !(war ? war->AtWar(self.owner, q.owner) : game.AreAtWar(self.owner, q.owner)))
        return false;
    if (q.inBattle) return true;
    const Race* r = q.state == Upgrade ? game.RaceAt(q.owner) : nullptr;
    return r && r->inBattle;
}
}  // namespace

// Counts enemy ships, not groups, but answers 0 when not one enemy group can be hurt. One group
// with a defence below four times the attack is enough for all to count: attack 10 against 3 ships
// of defence 50 and 2 of defence 30 gives 5.
int Group::CountTargets(const std::vector<Group*>& groups, const double* defences, const WarTable* war) const {
    const Game* g = GetParent();
    const ShipType* t = GetShipType();
    if (!g || !inBattle || GetWeapons() == 0 || !t || t->armament < 1 || ships <= 0) return 0;
    const double attack = GetAttack();
    if (!(attack > 0)) return 0;
    int64_t sum = 0;
    bool vulnerable = false;
    for (size_t i = 0; i < groups.size(); ++i) {
        const Group* q = groups[i];
        if (!q || q->ships <= 0 || !IsEnemyInBattle(*g, war, *this, *q)) continue;
        sum += q->ships;
        if (!vulnerable) vulnerable = (defences ? defences[i] : q->GetDefence()) / attack < 4;
    }
    // The sum is kept in 64 bits and capped, so very large groups cannot overflow the result.
    return vulnerable ? static_cast<int>(std::min<int64_t>(sum, INT_MAX)) : 0;
}

// Each enemy ship is equally likely, so a group's chance follows its size. With groups of 3 and 2
// ships, a draw of 0 to 2 picks the first and 3 or 4 the second. The filter must match the one in
// CountTargets, or the draw could run past the end. Nothing is drawn when there is no target.
int Group::ChooseTarget(const std::vector<Group*>& groups, const double* defences, const WarTable* war) const {
    const int n = CountTargets(groups, defences, war);
    if (n == 0) return -1;
    Game* g = GetParent();
    const int r = g->Random.Int(n);
    int64_t sum = 0;
    for (size_t i = 0; i < groups.size(); ++i) {
        const Group* q = groups[i];
        if (!q || !IsEnemyInBattle(*g, war, *this, *q)) continue;
        sum += q->ships;
        if (r < sum) return static_cast<int>(i);
    }
    return -1;
}

double Group::KillProbability(const Group& target) const { return KillProbability(GetAttack(), target.GetDefence()); }

double Group::KillProbability(double attack, double defence) {
    if (!(defence > 0)) return 1.0;
    if (!(attack > 0)) return 0.0;
    // Equal attack and defence give (0 + 1) / 2 = 0.5. The result can exceed 1 for a strong
    // attack, which TryKill treats as a certain hit.
    const double p = (std::log(attack / defence) / LogOfFour + 1) / 2;
    return p < 0 ? 0.0 : p;
}

bool Group::TryKill(Group& target) const { return TryKill(target, KillProbability(target)); }

bool Group::TryKill(Group& target, double probability) const {
    Game* g = GetParent();
    // One number is drawn for every shot, even a certain one, so the sequence of the generator
    // does not depend on the chance.
    if (!g || g->Random.Real() > probability) return false;
    // The destroyed ship may be one that has yet to fire: with 2 unfired among 5 the chance is 2
    // in 5. This must be drawn before the ship is taken off the count.
    if (target.unfiredShips > 0 && g->Random.Int(target.ships) < target.unfiredShips) --target.unfiredShips;
    --target.ships;
    return true;
}

// Strength is worked out per ship and then for the whole group. Without a ship type all of it is
// 0, and ApplyExperience then gives nothing.
void Group::ComputeBattleStrength() {
    const ShipType* t = GetShipType();
    if (!t) {
        battleStrength = TechState(0, 0, 0, 0);
    } else {
        battleStrength = TechState(t->drive * GetDrive(), t->GetWeaponsMass() * GetWeapons(), t->shields * GetShields(),
                                   t->cargo * GetCargo());
    }
    battleStrengthTotal = battleStrength.Scaled(ships);
}

// Experience follows the share of the group's strength that was damaged: 50 of 100 gives a = 0.1,
// and an effective level of 2 gains 0.2 under the linear rule. Needs the totals from
// ComputeBattleStrength.
void Group::ApplyExperience() {
    const Game* g = GetParent();
    if (!g) return;
    double total = 0, damage = 0;
    for (int k = 0; k < 4; ++k) {
        total += battleStrengthTotal.GetLevel(k);
        damage += battleDamage.GetLevel(k);
    }
    if (!(total > 0)) return;
    const double a = damage / total * 0.2;
    const bool nonlinear = g->IsFormatAtLeast(19) && (g->IsNonlinearTechnologies() || g->IsDriveLimitEnabled());
    const double effective[4] = {GetDrive(), GetWeapons(), GetShields(), GetCargo()};
    for (int k = 0; k < 4; ++k) {
        if (!(battleStrengthTotal.GetLevel(k) > 0)) continue;
        const double e = effective[k];
        // The nonlinear rule picks the new level n so that 1.3^(n - 1) = 1.3^(e - 1) + a x e,
        // which makes gains shrink at high levels. A very high level can overflow the power, and a
        // gain that is not finite is dropped.
        double gain = nonlinear ? std::log(std::pow(1.3, e - 1) + a * e) / std::log(1.3) + 1 - e : a * e;
        // The gain is worked out from the effective level but added to the group's own level.
        if (std::isfinite(gain)) TechState::GetLevel(k) += gain;
    }
}

double Group::GetBombPower() const {
    const ShipType* t = GetShipType();
    if (!t) return 0.0;
    const double attack = RoundTo2(GetWeapons()) * t->weapons;
    if (!(attack > 0)) return 0.0;
    // Attack 25 with 2 guns gives 2 x 25 x (5 / 10 + 1) = 75, so a few strong guns bomb better
    // than many weak ones of the same total.
    return t->armament * attack * (std::sqrt(attack) / 10 + 1);
}

void Group::AddBombing(BombingTable& table) const {
    const Game* g = GetParent();
    if (!g || state != In_Orbit || ships < 1) return;
    const double power = GetBombPower();
    if (!(power > 0)) return;
    const Planet* p = g->PlanetAt(destination);
    // Bombing needs an inhabited planet of another race that is not at peace with the owner.
    if (!p || p->IsUninhabited() || p->owner == owner || g->IsAtPeace(owner, p->owner)) return;
    BombingEntry& e = table[destination][owner];
    e.power += power * ships;
    if (isHero) {
        const ShipType* t = GetShipType();
        // Such a hero adds its power but leaves the skip mark as it was; an ordinary group or a
        // qualifying hero clears it.
        if (!t || !t->IsPredefined() || !(t->heroKind == 2 || t->heroKind == 4)) return;
        e.annihilate = true;
    }
    e.skip = false;
}

// ---- heroes ----

namespace {
// The bonus grows with how far the multiplier is above 1: multiplier 1.5, factor 10 and level 4
// add 10 x 0.5 / 50 x 4 = 0.4. A multiplier of exactly 1 adds nothing.
void RaiseAddend(ModifierPair& m, int k, double factor, double level) {
    m.addend.GetLevel(k) += factor * (m.multiplier.GetLevel(k) - 1) / 50 * level;
}
}  // namespace

// Works on a copy, so the stored modifier stays as it is and repeated calls do not add up.
// Experience raises drive and cargo whatever the karma; weapons and shields rise only with
// positive karma.
ModifierPair Group::GetFriendsEffect() const {
    ModifierPair m = friendsModifier;
    const Race* r = GetOwner();
    if (!r || r->roleMode.empty()) return m;
    if (r->karma > 0) {
        RaiseAddend(m, 1, std::abs(r->karma), r->weapons);
        RaiseAddend(m, 2, std::abs(r->karma), r->shields);
    }
    RaiseAddend(m, 0, r->experience, r->drive);
    RaiseAddend(m, 3, r->experience, r->cargo);
    return m;
}

ModifierPair Group::GetEnemiesEffect() const {
    ModifierPair m = enemiesModifier;
    const Race* r = GetOwner();
    if (!r || r->roleMode.empty()) return m;
    // The mirror of the friends' effect: only negative karma counts here, taken by its size, so a
    // race strengthens one side or the other, and neither at 0.
    if (r->karma < 0) {
        RaiseAddend(m, 1, std::abs(r->karma), r->weapons);
        RaiseAddend(m, 2, std::abs(r->karma), r->shields);
    }
    return m;
}

void Group::RegenerateHero(HeroRegeneration& data) {
    if (!isHero) return;
    Game* g = GetParent();
    switch (heroKind) {
        case 1:
            ships = initialShips;
            break;
        case 2:
            if (ships == initialShips) break;
            // An artefact that has lost ships is restored at once only for the listed races;
            // otherwise it is noted by owner and number for the caller to settle.
            if (data.races.count(owner))
                ships = initialShips;
            else
                data.waiting.emplace_back(owner, number);
            break;
        case 3:
            if (ships == 0) {
                // A game without planets has nowhere to put the hero back.
                if (!g || g->GetPlanetCount() == 0) break;
                // Only a hero with no ships left is moved to a random planet; one with survivors
                // is refilled where it is, without a draw.
                const int b = g->Random.Int(g->GetPlanetCount());
                origin = destination = b;
                x = g->Planets[b].x;
                y = g->Planets[b].y;
            }
            ships = initialShips;
            break;
        default:
            break;
    }
}

}  // namespace VORLAX_KERNEL
