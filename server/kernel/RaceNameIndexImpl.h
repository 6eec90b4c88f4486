/*
 * Keeps a sorted list of item indexes for each name and brings it up to date only when asked. Both
 * a lookup and a note first take in the items appended since the last call; a lookup then also
 * weeds out entries whose item has another name by now. A per-thread pointer leads to the
 * innermost index, and each index remembers the one it hid.
 */
#pragma once
// The members of RaceNameIndex, for the one file that instantiates each kind.
#include <algorithm>

#include "server/kernel/RaceNameIndex.h"

namespace VORLAX_KERNEL {

template <class Kind>
thread_local RaceNameIndex<Kind>* RaceNameIndex<Kind>::t_active = nullptr;

template <class Kind>
RaceNameIndex<Kind>::RaceNameIndex(const Race& race) : m_race(race), m_outer(t_active) {
    t_active = this;
}

template <class Kind>
RaceNameIndex<Kind>::~RaceNameIndex() {
    // Indexes must be destroyed in the reverse order of their construction, or this would bring
    // back the wrong one.
    t_active = m_outer;
}

template <class Kind>
RaceNameIndex<Kind>* RaceNameIndex<Kind>::ActiveFor(const Race& race) {
    return t_active && &t_active->m_race == &race ? t_active : nullptr;
}

template <class Kind>
void RaceNameIndex<Kind>::Reset() {
    m_byName.clear();
    m_seen = 0;
}

template <class Kind>
void RaceNameIndex<Kind>::Add(const std::string& name, int32_t index) {
    if (name.empty() && !Kind::kIndexesEmptyNames) return;
    std::vector<int32_t>& list = m_byName[name];
    const auto at = std::lower_bound(list.begin(), list.end(), index);
    // Keeps the list ascending and free of repeats, as when an item is renamed away and back
    // before its old entry was weeded out.
    if (at == list.end() || *at != index) list.insert(at, index);
}

template <class Kind>
void RaceNameIndex<Kind>::CatchUp() {
    const auto& items = Kind::Items(m_race);
    // A shorter list means items were removed and the rest renumbered.
    if (items.size() < m_seen) Reset();
    for (; m_seen < items.size(); ++m_seen) Add(Kind::NameOf(items[m_seen]), static_cast<int32_t>(m_seen));
}

template <class Kind>
const std::vector<int32_t>& RaceNameIndex<Kind>::Named(const std::string& name) {
    static const std::vector<int32_t> none;
    // Must come before the lookup: it also starts afresh after a removal, which keeps the listed
    // indexes within items.
    CatchUp();
    const auto it = m_byName.find(name);
    if (it == m_byName.end()) return none;
    const auto& items = Kind::Items(m_race);
    std::vector<int32_t>& list = it->second;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](int32_t i) { return Kind::NameOf(items[static_cast<size_t>(i)]) != name; }),
               list.end());
    return list;
}

template <class Kind>
void RaceNameIndex<Kind>::NoteName(int index) {
    CatchUp();
    if (index < 0 || static_cast<size_t>(index) >= m_seen) return;
    Add(Kind::NameOf(Kind::Items(m_race)[static_cast<size_t>(index)]), index);
}

}  // namespace VORLAX_KERNEL
