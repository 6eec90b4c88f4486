#pragma once
// The shared entry of one race in a database's race-name cache, with the
// race's own lookup caches. Made fresh by every refill of the race-name cache
// and handed out as AUTO::CSmartPtr<CRaceEntry>; read and changed only under
// the owning CGameDB's lock.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "client/turndata/GameDBRecords.h"

struct S_SHIPTYPECACHEENTRY {
    S_STORAGELINK link;   // page -1 when only a planet names the type
    int32_t ships = 0;    // ships in the race's groups of the type
    int32_t planets = 0;  // the race's planets that build it
    std::u16string firstPlanet;
};

struct S_SCIENCECACHEENTRY {
    S_STORAGELINK link;
    int32_t planets = 0;  // the race's planets that research it
    std::u16string firstPlanet;
};

// A race's group numbers and their groups' links in one array sorted by
// number: a refill appends the groups as its walk meets them (mostly in
// number order) and sorts once, without a node per group; a walk whose
// numbers rise needs no sorting.
class CGroupNumbers {
public:
    void clear() {
        m_Entries.clear();
        m_Rising = true;
    }
    void reserve(size_t count) { m_Entries.reserve(count); }
    // A refill's group, in chain order: of groups with one number the last added wins.
    void add(int32_t number, const S_STORAGELINK& link) {
        if (!m_Entries.empty() && number <= m_Entries.back().number) m_Rising = false;
        m_Entries.push_back({number, link});
    }
    // Ends a refill.
    void seal() {
        if (!m_Rising)
            std::stable_sort(m_Entries.begin(), m_Entries.end(),
                             [](const S_ENTRY& a, const S_ENTRY& b) { return a.number < b.number; });
        m_Rising = true;
        // Of a run of one number, the last is kept.
        size_t kept = 0;
        for (size_t i = 0; i < m_Entries.size(); ++i) {
            if (i + 1 < m_Entries.size() && m_Entries[i + 1].number == m_Entries[i].number) continue;
            m_Entries[kept++] = m_Entries[i];
        }
        m_Entries.resize(kept);
    }
    // The group of the number from now on.
    void set(int32_t number, const S_STORAGELINK& link) {
        const auto it = Lower(m_Entries, number);
        if (it != m_Entries.end() && it->number == number)
            it->link = link;
        else
            m_Entries.insert(it, {number, link});
    }
    // The link of the group with the number; null when there is none.
    const S_STORAGELINK* find(int32_t number) const {
        // Numbers mostly run without gaps from the first: its place is tried at once.
        if (!m_Entries.empty()) {
            const int64_t at = int64_t(number) - m_Entries.front().number;
            if (at >= 0 && at < int64_t(m_Entries.size()) && m_Entries[size_t(at)].number == number)
                return &m_Entries[size_t(at)].link;
        }
        const auto it = Lower(m_Entries, number);
        return it != m_Entries.end() && it->number == number ? &it->link : nullptr;
    }

private:
    struct S_ENTRY {
        int32_t number;
        S_STORAGELINK link;
    };
    template <typename Entries>
    static auto Lower(Entries& entries, int32_t number) -> decltype(entries.begin()) {
        return std::lower_bound(entries.begin(), entries.end(), number,
                                [](const S_ENTRY& e, int32_t n) { return e.number < n; });
    }
    std::vector<S_ENTRY> m_Entries;
    bool m_Rising = true;
};

class CRaceEntry {
public:
    S_STORAGELINK m_Link;  // the race record in the race chain

    std::map<std::u16string, S_SHIPTYPECACHEENTRY> m_ShipTypes;
    bool m_ShipTypesStale = true;
    std::map<std::u16string, S_SCIENCECACHEENTRY> m_Sciences;
    bool m_SciencesStale = true;
    CGroupNumbers m_GroupNumbers;  // looked up for every group an order names
    bool m_GroupNumbersStale = true;

    // Empties the three caches and marks them stale (after orders changed what they index).
    void MarkStale() {
        m_ShipTypes.clear();
        m_Sciences.clear();
        m_GroupNumbers.clear();
        m_ShipTypesStale = m_SciencesStale = m_GroupNumbersStale = true;
    }
};
