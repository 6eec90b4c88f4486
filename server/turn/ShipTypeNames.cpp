#include "server/turn/ShipTypeNames.h"

#include <algorithm>

namespace VORLAX_TURN {

using namespace VORLAX_KERNEL;

namespace {
thread_local ShipTypeNames* t_active = nullptr;
}  // namespace

ShipTypeNames::ShipTypeNames(const Race& race) : m_race(race), m_outer(t_active) { t_active = this; }

ShipTypeNames::~ShipTypeNames() { t_active = m_outer; }

ShipTypeNames* ShipTypeNames::ActiveFor(const Race& race) {
    return t_active && &t_active->m_race == &race ? t_active : nullptr;
}

void ShipTypeNames::Reset() {
    m_byName.clear();
    m_seen = 0;
}

void ShipTypeNames::Add(const std::string& name, int32_t index) {
    std::vector<int32_t>& list = m_byName[name];
    const auto at = std::lower_bound(list.begin(), list.end(), index);
    if (at == list.end() || *at != index) list.insert(at, index);
}

void ShipTypeNames::CatchUp() {
    // A shorter list means types were removed and the rest renumbered.
    if (m_race.shipTypes.size() < m_seen) Reset();
    for (; m_seen < m_race.shipTypes.size(); ++m_seen) Add(m_race.shipTypes[m_seen].name, static_cast<int32_t>(m_seen));
}

const std::vector<int32_t>& ShipTypeNames::TypesNamed(const std::string& name) {
    static const std::vector<int32_t> none;
    CatchUp();
    const auto it = m_byName.find(name);
    if (it == m_byName.end()) return none;
    std::vector<int32_t>& list = it->second;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](int32_t i) { return m_race.shipTypes[static_cast<size_t>(i)].name != name; }),
               list.end());
    return list;
}

void ShipTypeNames::NoteName(int index) {
    CatchUp();
    if (index < 0 || static_cast<size_t>(index) >= m_seen) return;
    Add(m_race.shipTypes[static_cast<size_t>(index)].name, index);
}

}  // namespace VORLAX_TURN
