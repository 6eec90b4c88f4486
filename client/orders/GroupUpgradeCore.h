#pragma once
// The group upgrade dialog's rules without a window: targets for the four
// blocks (drive, weapons, shields, cargo) between the groups' present levels
// and the race's, their cost against the production of the planet where the
// groups stand, what the ships will do at those levels, and the "X" lines.
// Works on copies of the groups the caller read; one thread at a time.
#include <QString>
#include <array>
#include <list>
#include <vector>

#include "client/turndata/DropRecords.h"

class CGroupUpgradeCore {
public:
    using Levels = std::array<float, 4>;  // drive, weapons, shields, cargo

    CGroupUpgradeCore(const std::list<DROP::S_DROPGROUP>& groups, uint32_t options);

    QString Title() const;
    const QString& PlanetName() const { return m_PlanetName; }
    // "%s (%.02f%%)" when the planet builds ships, else empty.
    const QString& ProductionText() const { return m_ProductionText; }
    float Budget() const { return m_Budget; }
    float Cost() const { return m_Cost; }
    float Left() const { return m_Left; }
    const Levels& Current() const { return m_Current; }
    const Levels& Targets() const { return m_Targets; }
    bool Switched(int block) const { return m_On[size_t(block)]; }
    bool BlockEnabled(int block) const { return m_Enabled[size_t(block)]; }
    int Ships() const { return m_Ships; }
    bool ShipsEnabled() const;
    bool OkEnabled() const { return m_Cost > 0 && m_Left >= 0; }

    // What the first group's ships will do at the targets.
    float EmptySpeed() const;
    float LoadedSpeed() const;
    float Attack() const;
    float Defence() const;
    float Capacity() const;

    void LeaveShips(int ships);
    void StepShips(int step) { LeaveShips(m_Ships + step); }
    void LeaveTarget(int block, float target);
    void StepTarget(int block, double step) { LeaveTarget(block, float(m_Targets[size_t(block)] + step)); }
    // Switches the block on and raises its target as far as the production pays.
    void MaximiseTarget(int block);
    void Switch(int block, bool on);
    // The X lines of every group.
    QString OrderText() const;

    // What the targets cost for the groups (switched-off blocks cost nothing).
    float CostOf(const Levels& targets) const;

private:
    const DROP::S_DROPGROUP& First() const { return m_Groups.front(); }
    float RaceLevel(int block) const;
    S_GROUPTECHSTATE TargetState() const;
    void Recompute();

    std::vector<DROP::S_DROPGROUP> m_Groups;
    uint32_t m_Options;
    Levels m_Current{}, m_Targets{};
    std::array<bool, 4> m_On{true, true, true, true};
    std::array<bool, 4> m_Enabled{true, true, true, true};
    int m_Ships = 0;
    float m_Budget = 0, m_Cost = 0, m_Left = 0;
    QString m_PlanetName, m_ProductionText;
};
