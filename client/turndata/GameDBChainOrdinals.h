#pragma once
// The place of each record of a chain in chain order, found from its link
// without a search: a table by page of the place of the page's first record.
// For passes that gather what they need of many records into dense arrays
// instead of following links into the mapped pages again and again.
#include <cstdint>
#include <vector>

#include "client/turndata/GameDBView.h"

class CChainOrdinals {
    struct S_PAGE {
        int64_t first = -1;  // the place of the page's first record
        uint32_t used = 0;   // its records in use; 0 for a page not in the chain
    };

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
                if (m_Pages.size() <= size_t(link.page)) m_Pages.resize(size_t(link.page) + 1);
                S_PAGE& page = m_Pages[size_t(link.page)];
                if (page.first < 0)
                    page = {m_Count, used};
                else
                    m_Revisited = true;
            }
            for (uint16_t slot = link.slot; slot < used; ++slot) m_Links.push_back(S_STORAGELINK(link.page, slot));
            m_Count += used - link.slot;
            it.slot = used;
        }
    }
    // The place of the record at link; -1 when it is not in the chain.
    int64_t Find(const S_STORAGELINK& link) const { return Finder().Find(link); }
    // The links in chain order (a page visited twice appears twice).
    const std::vector<S_STORAGELINK>& Links() const { return m_Links; }
    int64_t Count() const { return m_Count; }
    // Whether each record's place is its position in Links(): no page was visited twice.
    bool PlacesInOrder() const { return !m_Revisited; }

    // Find for a loop over many records, which keeps the finder at hand
    // where it would follow the ordinals' table again for each; valid while
    // the ordinals live unchanged.
    class CFinder {
    public:
        CFinder() = default;
        explicit CFinder(const std::vector<S_PAGE>& pages) : m_Pages(pages.data()), m_Count(pages.size()) {}
        int64_t Find(const S_STORAGELINK& link) const {
            if (size_t(uint32_t(link.page)) >= m_Count) return -1;
            const S_PAGE& page = m_Pages[size_t(link.page)];
            return link.slot < page.used ? page.first + link.slot : -1;
        }

    private:
        const S_PAGE* m_Pages = nullptr;
        size_t m_Count = 0;
    };
    CFinder Finder() const { return CFinder(m_Pages); }

private:
    std::vector<S_PAGE> m_Pages;
    std::vector<S_STORAGELINK> m_Links;
    int64_t m_Count = 0;
    bool m_Revisited = false;
};
