#pragma once
// Combines the effects of the heroes at one place on the groups of race R:
// heroes of races at war with R (by the last turn's relations) act as enemies
// (element-wise minimum), the others as friends (element-wise maximum). The
// very first entry, friend or enemy, is taken as it is.
#include <vector>

#include "server/kernel/Race.h"

namespace VORLAX_KERNEL {

class HeroEffectCollector {
public:
    HeroEffectCollector(int race, std::vector<Race>& races) : m_race(race), m_races(races) {}
    void operator()(int race, int group) {
        if (race < 0 || race >= static_cast<int>(m_races.size())) return;
        const Race& owner = m_races[race];
        const Group* g = owner.GetGroup(group);
        if (!g) return;
        const bool enemy = race != m_race && m_race >= 0 && m_race < static_cast<int>(owner.previousRelations.size()) &&
                           owner.previousRelations[m_race] == 0;
        ModifierPair& accumulator = enemy ? m_enemies : m_friends;
        ModifierPair effect = enemy ? g->GetEnemiesEffect() : g->GetFriendsEffect();
        if (m_first)
            accumulator = effect;
        else if (enemy)
            accumulator.Minimum(effect);
        else
            accumulator.Maximum(effect);
        m_first = false;
    }
    const ModifierPair& Friends() const { return m_friends; }
    const ModifierPair& Enemies() const { return m_enemies; }
    // The friends accumulator combined with the enemies one.
    ModifierPair Result() const {
        ModifierPair m = m_friends;
        m.Combine(m_enemies);
        return m;
    }

private:
    ModifierPair m_friends;
    ModifierPair m_enemies;
    bool m_first = true;
    int m_race;
    std::vector<Race>& m_races;
};

}  // namespace VORLAX_KERNEL
