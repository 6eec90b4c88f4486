#pragma once
// Which items of a race (its groups by fleet name, its ship types by name)
// carry which name, while a run of orders changes them one at a time: without
// it each order walks all the race's items, which a file of thousands of
// orders on thousands of items cannot afford. Active on its thread for the
// race from construction to destruction (one at a time per kind; an inner one
// hides an outer one).
//
// The index may list items that no longer carry a name (they are dropped
// when the name is next asked for) but never misses one that does: items
// appended to the race are taken in as they appear, a race whose list got
// shorter is indexed anew, and code that names an existing item tells the
// index (NoteName). Clearing a name needs no word.
//
// Kind says where the items are and what their name is:
//   static const std::vector<Item>& Items(const Race&);
//   static const std::string& NameOf(const Item&);
//   static constexpr bool kIndexesEmptyNames;
// Each kind is instantiated once, by the file that defines its functions
// (so they inline there); its header declares the instantiation extern.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace VORLAX_KERNEL {

class Race;

template <class Kind>
class RaceNameIndex {
public:
    explicit RaceNameIndex(const Race& race);
    ~RaceNameIndex();
    RaceNameIndex(const RaceNameIndex&) = delete;
    RaceNameIndex& operator=(const RaceNameIndex&) = delete;

    // The index active on this thread for the race, or null.
    static RaceNameIndex* ActiveFor(const Race& race);
    // Tells the index active for the race, if any, that the item at the index was just named.
    static void NoteNameFor(const Race& race, int index) {
        if (RaceNameIndex* active = ActiveFor(race)) active->NoteName(index);
    }

    // Ascending indexes of the items that carry the name.
    const std::vector<int32_t>& Named(const std::string& name);
    // The item at the index was just given its name.
    void NoteName(int index);
    // Forgets everything: the next question indexes all items anew.
    void Reset();

private:
    void CatchUp();
    void Add(const std::string& name, int32_t index);

    const Race& m_race;
    RaceNameIndex* m_outer;
    size_t m_seen = 0;  // items [0, m_seen) are indexed
    std::unordered_map<std::string, std::vector<int32_t>> m_byName;
    static thread_local RaceNameIndex* t_active;
};

template <class Kind>
thread_local RaceNameIndex<Kind>* RaceNameIndex<Kind>::t_active = nullptr;

template <class Kind>
RaceNameIndex<Kind>::RaceNameIndex(const Race& race) : m_race(race), m_outer(t_active) {
    t_active = this;
}

template <class Kind>
RaceNameIndex<Kind>::~RaceNameIndex() {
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
