#pragma once
// The place of each record of a chain in chain order, found from its link
// without a search: a table by page of the place of the page's first record.
// For passes that gather what they need of many records into dense arrays
// instead of following links into the mapped pages again and again.
#include <cstdint>
#include <vector>

#include "client/turndata/GameDBView.h"

class CChainOrdinals {
public:
    CChainOrdinals() = default;
    // Every record of the chain at entry, in chain order. A page that a
    // damaged chain visits twice keeps the place of its first visit, as a
    // search of the chain from its start finds it first.
    CChainOrdinals(const CGameDBView& view, const S_STORAGELINK& entry) {
        S_STORAGEITERATOR it = view.GetFirst(entry);
        S_STORAGELINK link;
        while (view.GetNext(it, link)) {
            // The rest of the page at once: these are the records the cursor
            // would give one at a time, the slots below the page's count,
            // without its checks of the page for each.
            const uint16_t used = view.UsedSlots(view.Page(link.page));
            if (link.slot == 0 && size_t(link.page) < size_t(view.PageCount())) {
                if (m_First.size() <= size_t(link.page)) {
                    m_First.resize(size_t(link.page) + 1, -1);
                    m_Used.resize(size_t(link.page) + 1, 0);
                }
                if (m_First[size_t(link.page)] < 0) {
                    m_First[size_t(link.page)] = m_Count;
                    m_Used[size_t(link.page)] = used;
                }
            }
            for (uint16_t slot = link.slot; slot < used; ++slot) m_Links.push_back(S_STORAGELINK(link.page, slot));
            m_Count += used - link.slot;
            it.slot = used;
        }
    }
    // The place of the record at link; -1 when it is not in the chain.
    int64_t Find(const S_STORAGELINK& link) const {
        if (link.page < 0 || size_t(link.page) >= m_First.size()) return -1;
        const int64_t first = m_First[size_t(link.page)];
        if (first < 0 || link.slot >= m_Used[size_t(link.page)]) return -1;
        return first + link.slot;
    }
    // The links in chain order (a page visited twice appears twice).
    const std::vector<S_STORAGELINK>& Links() const { return m_Links; }
    int64_t Count() const { return m_Count; }

private:
    std::vector<int64_t> m_First;
    std::vector<uint16_t> m_Used;
    std::vector<S_STORAGELINK> m_Links;
    int64_t m_Count = 0;
};
