/*
 * Fights battles on a private copy of the set-up and turns their outcomes into running averages.
 * Loading resolves the relations into a list of groups that may fire and, per firing side, a list
 * of groups it may fire at; both point into the copied sides. A battle then alternates between a
 * check, which refills the round and drops ships without a useful target, and the firing of one
 * ship. The live ship counts in the groups are the state shared by all these steps. After the
 * battle they are added to raw sums, from which the displayed figures are worked out afresh.
 */
#include "client/simulator/SimulationEngine.h"

#include <algorithm>
#include <cmath>

#include "client/turndata/GameFormulas.h"
#include "platform/Profile.h"

namespace {

// A battle whose shots no longer destroy anything ends after this many shots
// in a row without a kill: a target just under four times the attack is hit
// with a chance near zero, and nothing else would end such a battle.
constexpr int64_t kMaxShotsWithoutKill = 200000;

// Dividing a natural logarithm by this gives a logarithm to base 4, so an attack four times the
// defence counts as 1 and an attack of a quarter of it as -1.
const double kLogOfFour = std::log(4.0);

// 100 x mass rounded half away from zero, times 0.01.
double RoundToHundredths(double value) { return std::round(value * 100.0) * 0.01; }

}  // namespace

double SimulatorHitChance(double attack, double defence) {
    // A defence of exactly four times the attack also counts as no effect. An attack of 0 against
    // any positive defence ends here too, so the logarithm below is not taken of zero.
    if (!(defence < 4 * attack) && defence > 0) return -1;  // a shot of no effect
    if (defence <= 0) return 1;
    return (std::log(attack / defence) / kLogOfFour + 1) / 2;
}

double SimulatorAttack(const S_GROUPINSIMULATOR& group) {
    return double(group.data.shipType.weapons) * double(group.data.group.tech[1]);
}

double SimulatorDefence(const S_GROUPINSIMULATOR& group) {
    return double(CalcShipDefence(group.data.shipType, group.data.group));
}

bool ReadRocketsSetting(const CProfile& profile) { return profile.GetInt("Settings", "RocketsWeapon", 0) != 0; }

CSimulationEngine::CSimulationEngine(uint32_t seed, bool rockets) : m_random(seed), m_rockets(rockets) {}

void CSimulationEngine::Load(const SimulatorSides& sides, const SimulatorRelations& relations) {
    m_sides = sides;
    m_relations = relations;
    // Missing sides are added before the sums are sized and the lists built, so that they get
    // their entries like the others.
    for (const S_SIMULATOR_RELATION& r : m_relations) {
        for (uint8_t side : {r.from, r.to})
            if (!m_sides.count(side)) m_sides.emplace(side, CSimulatorSide(side));
    }
    m_shown = {};
    m_raw = {};
    m_groupSums.clear();
    for (const auto& [number, side] : m_sides) m_groupSums[number].assign(side.groups.size(), {});
    // This comes last because the lists keep pointers to the groups inside m_sides. Adding,
    // removing or replacing groups afterwards would leave those pointers dangling until the lists
    // are built again.
    BuildLists();
}

bool CSimulationEngine::HasArmedGroup(uint8_t side) const {
    auto it = m_sides.find(side);
    return it != m_sides.end() && it->second.CountArmedGroups() > 0;
}

// In a one-way relation the attacking side is engaged by the relation alone, while the attacked
// side is engaged only if the attacker has an armed group. BuildLists uses the same distinction
// when it hands out targets.
bool CSimulationEngine::IsEngaged(uint8_t side) const {
    for (const S_SIMULATOR_RELATION& r : m_relations) {
        if (r.from != side && r.to != side) continue;
        switch (r.state) {
            case kRelationAll:
                return true;
            case kRelationFromTo:
                if (r.from == side || HasArmedGroup(r.from)) return true;
                break;
            case kRelationToFrom:
                if (r.to == side || HasArmedGroup(r.to)) return true;
                break;
            default:
                break;
        }
    }
    return false;
}

// The side is looked up again in m_sides because the list needs pointers to groups it can change:
// shots lower the counts through them. The defence is worked out once here, so a shot need not
// repeat the formula.
void CSimulationEngine::AddTargets(uint8_t firingSide, const CSimulatorSide& targetSide) {
    Targets& list = m_targets[firingSide];
    CSimulatorSide& side = m_sides.at(targetSide.side);
    for (S_GROUPINSIMULATOR& g : side.groups) {
        g.side = side.side;
        list.groups.push_back({&g, SimulatorDefence(g)});
    }
    // A side can be reached through several relations, but UpdateStatistics needs it only once
    // when it looks for surviving enemies.
    if (std::find(list.sides.begin(), list.sides.end(), side.side) == list.sides.end()) list.sides.push_back(side.side);
}

// Each side is visited once, and every relation it belongs to is read from its point of view as
// the target: the question is which other side may fire at it.
void CSimulationEngine::BuildLists() {
    m_shooters.clear();
    m_targets.clear();
    for (auto& [number, side] : m_sides) {
        side.side = number;
        side.ResetBatchTotals();
        if (side.CountArmedGroups() > 0 && IsEngaged(number))
            for (S_GROUPINSIMULATOR& g : side.groups) m_shooters.push_back({&g, SimulatorAttack(g), number});
        for (const S_SIMULATOR_RELATION& r : m_relations) {
            if (r.from != number && r.to != number) continue;
            const bool armed = side.CountArmedGroups() > 0;
            switch (r.state) {
                case kRelationAll:
                    AddTargets(r.from == number ? r.to : r.from, side);
                    break;
                // With a relation from side 1 to side 2, side 1 may fire at side 2 in any case,
                // but side 2 gets side 1 as a target only if side 1 is armed. The next case is the
                // mirror image.
                case kRelationFromTo:
                    if (r.to == number)
                        AddTargets(r.from, side);
                    else if (armed)
                        AddTargets(r.to, side);
                    break;
                case kRelationToFrom:
                    if (r.from == number)
                        AddTargets(r.to, side);
                    else if (armed)
                        AddTargets(r.from, side);
                    break;
                default:
                    break;
            }
        }
    }
    // The armed test above was made for the side as a whole, so its disabled and unarmed groups
    // are still in the list and are taken out here.
    std::erase_if(m_shooters, [](const Shooter& s) { return !s.group->enabled || !s.group->IsArmed(); });
}

// Picks a group with a weight equal to its remaining ships, so every surviving ship is equally
// likely. With 3, 0 and 5 ships left, draws 0 to 2 pick the first group and 3 to 7 the third; an
// empty group cannot bring the draw below zero and is passed over.
CSimulationEngine::Target* CSimulationEngine::DrawTarget(Targets& targets) {
    int64_t total = 0;
    for (const Target& t : targets.groups) total += t.group->remaining;
    if (total <= 0) return nullptr;
    int64_t r = m_random.NextBelow(uint32_t(std::min<int64_t>(total, UINT32_MAX)));
    for (Target& t : targets.groups) {
        r -= t.group->remaining;
        if (r < 0) return &t;
    }
    return nullptr;
}

// A shot without effect and a shot at zero defence are decided without drawing a random number.
// Drawing one there would shift the sequence and change every later result for the same seed.
bool CSimulationEngine::Hits(double attack, double defence) {
    const double p = SimulatorHitChance(attack, defence);
    if (p < 0) return false;
    if (defence <= 0) return true;
    return !(m_random.NextDouble() > p);
}

// When no ship has its shot left, a new round begins and all surviving armed ships are refilled.
// Groups that can hurt none of their remaining targets then lose their shots. The battle is over
// only if that leaves nothing straight after a refill; in mid-round the answer is still true, and
// the next call starts the new round.
bool CSimulationEngine::CanBattleContinue(bool& roundStart) {
    int64_t s = 0;
    for (const Shooter& sh : m_shooters) s += sh.group->remainingArmed;
    roundStart = s == 0;
    if (s == 0) {
        for (const Shooter& sh : m_shooters) {
            S_GROUPINSIMULATOR& g = *sh.group;
            g.remainingArmed = g.IsArmed() ? g.remaining : 0;
            s += g.remainingArmed;
        }
    }
    for (const Shooter& sh : m_shooters) {
        S_GROUPINSIMULATOR& g = *sh.group;
        if (g.remainingArmed == 0) continue;
        bool hurtable = false;
        auto it = m_targets.find(sh.side);
        if (it != m_targets.end())
            for (const Target& t : it->second.groups)
                if (t.group->remaining != 0 && SimulatorHitChance(sh.attack, t.defence) >= 0) {
                    hurtable = true;
                    break;
                }
        if (!hurtable) {
            s -= g.remainingArmed;
            g.remainingArmed = 0;
        }
    }
    return !(s <= 0 && roundStart);
}

// The firing ship is drawn like a target, but weighted by the ships that have yet to fire this
// round, so a large group fires more often without any ship firing twice.
void CSimulationEngine::FireOneShip() {
    int64_t total = 0;
    for (const Shooter& sh : m_shooters) total += sh.group->remainingArmed;
    if (total <= 0) return;
    int64_t r = m_random.NextBelow(uint32_t(std::min<int64_t>(total, UINT32_MAX)));
    Shooter* shooter = nullptr;
    for (Shooter& sh : m_shooters) {
        r -= sh.group->remainingArmed;
        if (r < 0) {
            shooter = &sh;
            break;
        }
    }
    if (!shooter) return;
    // The shot is used up before the guns are resolved, so the ship has had its turn even if its
    // side has no targets.
    --shooter->group->remainingArmed;
    auto it = m_targets.find(shooter->side);
    if (it == m_targets.end()) return;
    for (int32_t gun = 0; gun < shooter->group->data.shipType.armament; ++gun) {
        Target* target = DrawTarget(it->second);
        if (!target) break;
        if (!Hits(shooter->attack, target->defence)) {
            ++m_shotsWithoutKill;
            continue;
        }
        m_shotsWithoutKill = 0;
        S_GROUPINSIMULATOR& t = *target->group;
        // The lost ship may be one that had not fired yet this round.
        if (t.remainingArmed > 0 && m_random.NextDouble() <= double(t.remainingArmed) / double(t.remaining))
            --t.remainingArmed;
        --t.remaining;
    }
}

// Kills are only noted in the target's queue and its remaining ships stay unchanged, so later
// rockets of the same salvo still draw among the same counts. Using up all shots here keeps these
// groups out of FireOneShip for the rest of the round.
void CSimulationEngine::FireRockets() {
    for (Shooter& sh : m_shooters) {
        S_GROUPINSIMULATOR& g = *sh.group;
        if (!g.specialType || g.remainingArmed <= 0) continue;
        auto it = m_targets.find(sh.side);
        while (g.remainingArmed > 0) {
            if (it != m_targets.end()) {
                for (int32_t gun = 0; gun < g.data.shipType.armament; ++gun) {
                    Target* target = DrawTarget(it->second);
                    if (!target) break;
                    if (!Hits(sh.attack, target->defence)) continue;
                    // The queue is padded to two entries and the kill is counted in the last one,
                    // behind any losses that are already due.
                    std::deque<int32_t>& queue = target->group->losses;
                    while (queue.size() < 2) queue.push_back(0);
                    ++queue.back();
                }
            }
            --g.remainingArmed;
        }
    }
}

void CSimulationEngine::ApplyPendingLosses() {
    for (auto& [number, targets] : m_targets)
        for (Target& t : targets.groups) t.group->LossStep();
}

// The battle is counted before it is fought, so the averages never divide by zero and an
// interrupted battle is part of them.
bool CSimulationEngine::RunBattle(const StopCheck& stop) {
    ++m_shown.battles;
    ++m_raw.battles;
    for (auto& [number, side] : m_sides)
        for (S_GROUPINSIMULATOR& g : side.groups) g.StartBattle(m_rockets);
    bool completed = true;
    bool roundStart = false;
    bool firstRound = true;
    m_shotsWithoutKill = 0;
    if (CanBattleContinue(roundStart)) {
        for (;;) {
            if (stop && stop()) {
                completed = false;
                break;
            }
            if (m_progress) m_progress();
            // The first pass needs the round-start steps even if the check found shots already
            // loaded and so did not report a new round.
            if (roundStart || firstRound) {
                ApplyPendingLosses();
                firstRound = false;
                FireRockets();
            }
            FireOneShip();
            if (m_shotsWithoutKill >= kMaxShotsWithoutKill) break;
            if (!CanBattleContinue(roundStart)) break;
        }
    }
    // The battle can end while rocket kills are still queued; they are worked off here so that the
    // statistics see the final counts.
    for (int i = 0; i < 3; ++i) ApplyPendingLosses();
    UpdateStatistics();
    return completed;
}

void CSimulationEngine::UpdateStatistics() {
    bool undecided = false;
    const int32_t n = m_raw.battles;
    for (auto& [number, side] : m_sides) {
        S_SIMULATOR_SIDE_FIGURES& f = m_raw.sides[number];
        // The starting figures are set anew for each battle, whereas the surviving guns and mass
        // keep adding up over all of them.
        f.gunsAtStart = 0;
        f.massAtStart = 0;
        bool survivors = false;
        for (const S_GROUPINSIMULATOR& g : side.groups) {
            // A disabled group takes no part: it neither starts nor is lost.
            if (!g.enabled) continue;
            const double m = RoundToHundredths(CalcShipMass(g.data.shipType, g.data.group));
            f.gunsAtStart += g.data.shipType.armament * g.Ships();
            f.survivingGuns += int64_t(g.remaining) * g.data.shipType.armament;
            f.massAtStart += double(g.Ships()) * m;
            f.survivingMass += double(g.remaining) * m;
            survivors = survivors || g.remaining > 0;
        }
        // A side with survivors wins if no side it may fire at has a ship left, which includes a
        // side without any targets. Otherwise it is undecided; a side without survivors gets
        // neither and so counts as a loss.
        if (survivors) {
            bool enemyLeft = false;
            auto it = m_targets.find(number);
            if (it != m_targets.end())
                for (uint8_t other : it->second.sides) {
                    const CSimulatorSide& o = m_sides.at(other);
                    enemyLeft = enemyLeft || std::any_of(o.groups.begin(), o.groups.end(),
                                                         [](const S_GROUPINSIMULATOR& g) { return g.remaining > 0; });
                }
            if (enemyLeft) {
                ++f.undecided;
                undecided = true;
            } else {
                ++f.wins;
            }
        }
        std::vector<S_SIMULATOR_GROUP_SUMS>& sums = m_groupSums[number];
        sums.resize(side.groups.size());
        for (size_t i = 0; i < side.groups.size(); ++i) {
            S_GROUPINSIMULATOR& g = side.groups[i];
            S_SIMULATOR_GROUP_SUMS& sum = sums[i];
            const double mass = CalcShipMass(g.data.shipType, g.data.group);
            sum.win += g.remaining;
            sum.alive += double(g.remaining) * mass;
            if (g.enabled) sum.dead += double(g.Ships() - g.remaining) * mass;
            // The average is rounded to whole ships: 7 survivors over 2 battles give 3.5 and are
            // shown as 4.
            g.result.win = int32_t(std::floor(double(sum.win) / n + 0.5));
            // A group of no ships or no mass has no share to show.
            const double whole = double(n) * g.Ships() * mass;
            g.result.alive = whole > 0 ? float(sum.alive * 100.0 / whole) : 0.0f;
            g.result.dead = whole > 0 ? float(sum.dead * 100.0 / whole) : 0.0f;
            // The side's totals keep their stored form: a whole count that fits, floats.
            S_SIMULATOR_GROUP_RESULT& total = side.totals[i];
            total.win = int32_t(std::min<int64_t>(sum.win, INT32_MAX));
            total.alive = float(sum.alive);
            total.dead = float(sum.dead);
        }
        S_SIMULATOR_SIDE_FIGURES& shown = m_shown.sides[number];
        shown.wins = f.wins;
        shown.undecided = f.undecided;
        shown.gunsAtStart = f.gunsAtStart;
        shown.massAtStart = f.massAtStart;
        shown.survivingGuns = int64_t(std::floor(double(f.survivingGuns) / n + 0.5));
        shown.survivingMass = f.survivingMass / n;
    }
    // The battle counts once as undecided, however many sides were left facing an enemy.
    if (undecided) {
        ++m_shown.undecided;
        ++m_raw.undecided;
    }
}
