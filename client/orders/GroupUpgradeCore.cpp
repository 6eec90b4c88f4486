/*
 * Builds an upgrade proposal for copied groups, prices it against the planet's production and
 * turns it into order lines. The constructor takes planet, budget and opening proposal from the
 * first group; edits then change m_Ships, m_Targets or m_On and end in Recompute, which refreshes
 * the stored cost and remainder. CostOf is the common measure for the opening proposal, Recompute
 * and the search in MaximiseTarget. Speed, attack, defence and capacity describe the first group
 * through TargetState, so they need at least one group.
 */
#include "client/orders/GroupUpgradeCore.h"

#include <algorithm>
#include <cmath>

#include "client/foundation/Text.h"
#include "client/orders/GroupOrderCores.h"
#include "client/turndata/GameFormulas.h"
#include "client/turndata/ShipFormulas.h"

namespace {
// Same index order as the tech arrays; the words go into the X lines exactly as spelled here.
constexpr const char* kBlockWords[4] = {"DRIVE", "WEAPONS", "SHIELDS", "CARGO"};

// The size of each block that an upgrade pays for; the weapons switch goes by the weapons block itself.
std::array<float, 4> SwitchSizes(const S_SHIPTYPERECORD& t) { return {t.drive, t.weapons, t.shields, t.cargo}; }
}  // namespace

CGroupUpgradeCore::CGroupUpgradeCore(const std::list<DROP::S_DROPGROUP>& groups, uint32_t options)
    : m_Groups(groups.begin(), groups.end()), m_Options(options) {
    // Without groups the members keep their defaults: the cost stays 0, OkEnabled stays false, and
    // First must not be called.
    if (m_Groups.empty()) return;
    const DROP::S_DROPGROUP& g = First();
    for (int i = 0; i < 4; ++i) m_Current[size_t(i)] = g.group.tech[i];
    m_PlanetName = WStringToCString(g.planetName);
    m_Budget = g.planet.freeProduction;
    m_Ships = g.group.ships;
    if (g.planet.production == 4)
        m_ProductionText =
            QStringLiteral("%1 (%2%)").arg(WStringToCString(g.production), GROUPFIGURES::Fixed2(g.productionFigure));
    const auto sizes = SwitchSizes(g.shipType);
    for (int i = 0; i < 4; ++i) {
        m_Targets[size_t(i)] = std::max(g.group.tech[i], RaceLevel(i));
        // Judged on the first group alone. m_Enabled is not set again later, so Switch and
        // MaximiseTarget refuse such a block for the life of the object.
        if (sizes[size_t(i)] < 1 || !(RaceLevel(i) > g.group.tech[i])) m_Enabled[size_t(i)] = m_On[size_t(i)] = false;
    }
    if (m_Groups.size() > 1) {
        for (const auto& other : m_Groups)
            MaxTechLevels(m_Current,
                          {other.group.tech[0], other.group.tech[1], other.group.tech[2], other.group.tech[3]});
    } else {
        // Propose what the planet can pay: fewer ships, or one ship at lower levels.
        Levels race{};
        for (int i = 0; i < 4; ++i) race[size_t(i)] = RaceLevel(i);
        FourBlocks costs{};
        ComputeUpgradeCosts(m_Current, race, g.shipType, costs);
        const float perShip = costs[0] + costs[1] + costs[2] + costs[3];
        if (perShip > 0 && perShip * float(m_Ships) > m_Budget) {
            // Whole ships payable at full race levels: a budget of 25 at 10 a ship gives 2. The
            // small addition keeps a quotient like 2.9999998 from being cut to 2 instead of 3.
            m_Ships = int(m_Budget / perShip + 0.000001f);
            if (m_Ships <= 0) {
                m_Ships = 1;
                Levels fitted = race;
                ComputePartialUpgrade(g.shipType, fitted, m_Current, m_Budget);
                for (int i = 0; i < 4; ++i)
                    if (m_On[size_t(i)]) m_Targets[size_t(i)] = fitted[size_t(i)];
                // If the fitted levels still cost too much, hundredths come off from cargo back to
                // drive, so drive gives way last. No target already at its present level or below
                // 1.01 is lowered.
                for (int block = 3; block >= 0 && CostOf(m_Targets) > m_Budget; --block) {
                    float& t = m_Targets[size_t(block)];
                    while (t > m_Current[size_t(block)] && t >= 1.01f && CostOf(m_Targets) > m_Budget)
                        t = RoundToHundredths(t - 0.01f);
                }
            }
        }
    }
    Recompute();
}

float CGroupUpgradeCore::RaceLevel(int block) const { return First().owner.race.tech[block]; }

bool CGroupUpgradeCore::ShipsEnabled() const { return m_Groups.size() == 1 && First().group.ships > 1; }

QString CGroupUpgradeCore::Title() const {
    QString title = QStringLiteral("Upgrade group(s) ");
    for (size_t i = 0; i < m_Groups.size(); ++i)
        title += (i ? QStringLiteral(",") : QString()) + QString::number(m_Groups[i].group.number);
    return title;
}

// Prices each group from its own levels, not from m_Current, and rounds per group before adding. A
// single group counts m_Ships; several count all their ships.
float CGroupUpgradeCore::CostOf(const Levels& targets) const {
    float total = 0;
    for (const auto& g : m_Groups) {
        FourBlocks current{};
        for (int i = 0; i < 4; ++i) current[size_t(i)] = m_On[size_t(i)] ? g.group.tech[i] : 0.0f;
        FourBlocks costs{};
        ComputeUpgradeCosts(current, targets, g.shipType, costs);
        const int ships = m_Groups.size() == 1 ? m_Ships : int(g.group.ships);
        total += RoundToHundredths((costs[0] + costs[1] + costs[2] + costs[3]) * float(ships));
    }
    return total;
}

S_GROUPTECHSTATE CGroupUpgradeCore::TargetState() const {
    S_GROUPTECHSTATE state = First().group;
    for (int i = 0; i < 4; ++i)
        if (m_On[size_t(i)]) state.tech[i] = m_Targets[size_t(i)];
    return state;
}

float CGroupUpgradeCore::EmptySpeed() const { return ShipSpeedWithTech(First().shipType, TargetState().tech[0]); }

float CGroupUpgradeCore::LoadedSpeed() const { return ShipSpeedFullyLoaded(First().shipType, TargetState()); }

float CGroupUpgradeCore::Attack() const { return First().shipType.weapons * TargetState().tech[1]; }

float CGroupUpgradeCore::Defence() const { return CalcShipDefence(First().shipType, TargetState()); }

float CGroupUpgradeCore::Capacity() const {
    return float(FORMULA::HoldCapacity(First().shipType.cargo, TargetState().tech[3]));
}

void CGroupUpgradeCore::Recompute() {
    m_Cost = m_Groups.empty() ? 0 : CostOf(m_Targets);
    m_Left = RoundToHundredths(m_Budget - m_Cost);
}

void CGroupUpgradeCore::LeaveShips(int ships) {
    if (m_Groups.empty()) return;
    // std::clamp needs an upper bound not below the lower one, hence the inner max for a group
    // with 0 ships.
    m_Ships = std::clamp(ships, 1, std::max(int(First().group.ships), 1));
    Recompute();
}

void CGroupUpgradeCore::LeaveTarget(int block, float target) {
    if (m_Groups.empty() || block < 0 || block > 3) return;
    // With a present level of 1.20 and a race level of 2.00, an entry of 1.00 becomes 1.20 and
    // 2.35 becomes 2.00.
    target = std::max(target, m_Current[size_t(block)]);
    target = std::min(target, RaceLevel(block));
    m_Targets[size_t(block)] = target;
    Recompute();
}

void CGroupUpgradeCore::Switch(int block, bool on) {
    if (block < 0 || block > 3 || !m_Enabled[size_t(block)]) return;
    m_On[size_t(block)] = on;
    Recompute();
}

void CGroupUpgradeCore::MaximiseTarget(int block) {
    if (m_Groups.empty() || block < 0 || block > 3 || !m_Enabled[size_t(block)]) return;
    // Must precede the search: CostOf leaves out a block that is off, so its trial levels would
    // add nothing to the cost.
    m_On[size_t(block)] = true;
    const float current = m_Current[size_t(block)], race = RaceLevel(block);
    Levels trial = m_Targets;
    trial[size_t(block)] = current;
    if (race > current && CostOf(trial) <= m_Budget) {
        // Climbs by a step that is halved whenever the next level passes the race's or its cost is
        // not strictly below the budget. From 1.00 towards 1.80, with money for 1.45 but not 1.46:
        // 1.40 is taken, 1.80, 1.60 and 1.50 are refused, 1.45 is taken, and the search ends once
        // rounding no longer moves the level.
        float step = (race - current) / 2;
        while (step > 0.001f) {
            const float before = trial[size_t(block)];
            const float next = RoundToHundredths(before + step);
            if (next == before) break;
            Levels candidate = trial;
            candidate[size_t(block)] = next;
            if (next <= race && CostOf(candidate) < m_Budget)
                trial = candidate;
            else
                step /= 2;
        }
        m_Targets[size_t(block)] = trial[size_t(block)];
    }
    LeaveTarget(block, m_Targets[size_t(block)]);
}

QString CGroupUpgradeCore::OrderText() const {
    QString text;
    for (const auto& g : m_Groups) {
        const int n = m_Groups.size() == 1 ? m_Ships : int(g.group.ships);
        const bool split = n != g.group.ships;
        bool mark = false;
        const QString number = QString::number(g.group.number), count = QString::number(n);
        for (int i = 0; i < 4; ++i) {
            if (!m_On[size_t(i)]) continue;
            const QString word = QString::fromLatin1(kBlockWords[i]);
            const float target = m_Targets[size_t(i)];
            // A target within 0.01 of the owner's race level is written without a figure.
            // Upgrading 4 of the 10 ships in group 7, drive below the race level and cargo at it,
            // gives "X 7 DRIVE 4 2.00" and then "X MAX CARGO 4".
            const bool equal = std::fabs(target - g.owner.race.tech[i]) < 0.01f;
            // After the first line that splits ships off, the new group is addressed as MAX.
            const QString who = i > 0 && mark ? QStringLiteral("MAX") : number;
            if (!equal) {
                text += QStringLiteral("X %1 %2 %3 %4\n").arg(who, word, count, GROUPFIGURES::Fixed2(target));
                mark = split;
            } else if (!split) {
                text += QStringLiteral("X %1 %2\n").arg(number, word);
            } else {
                text += QStringLiteral("X %1 %2 %3\n").arg(who, word, count);
                mark = split;
            }
        }
    }
    return text;
}
