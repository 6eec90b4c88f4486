#pragma once
// Combines the friends effects of the heroes of one fleet: the first effect
// is taken as it is, later ones by element-wise maximum.
#include <vector>

#include "server/kernel/Race.h"

namespace VORLAX_KERNEL {

class FriendsEffectCollector {
public:
    explicit FriendsEffectCollector(std::vector<Race>& races) : m_races(races) {}
    void operator()(int race, int group) {
        if (race < 0 || race >= static_cast<int>(m_races.size())) return;
        const Group* g = m_races[race].GetGroup(group);
        if (!g) return;
        ModifierPair effect = g->GetFriendsEffect();
        if (m_first)
            m_accumulator = effect;
        else
            m_accumulator.Maximum(effect);
        m_first = false;
    }
    const ModifierPair& Result() const { return m_accumulator; }

private:
    ModifierPair m_accumulator;
    bool m_first = true;
    std::vector<Race>& m_races;
};

}  // namespace VORLAX_KERNEL
