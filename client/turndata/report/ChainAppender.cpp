#include "client/turndata/report/ChainAppender.h"

#include <algorithm>
#include <cstring>

#include "client/turndata/GameDBView.h"

CChainAppender::CChainAppender(CGameDBView& view, int32_t kind, const S_STORAGELINK& entry)
    : m_View(view), m_Kind(kind), m_Entry(entry), m_Info(RecordKindInfo(kind)) {
    m_Page = m_View.EntryPage(m_Entry);
}

S_STORAGELINK CChainAppender::Append(const void* record) {
    if (m_Entry.IsNone()) return {};
    bool failed = false;
    if (S_PAGEHEADER* h = SlotPage(failed)) {
        // The usual case, room on the chain's own page: the record goes
        // straight into its next slot, as the view's own append would put it.
        const S_STORAGELINK link(m_Page, h->count);
        uint8_t* dst = reinterpret_cast<uint8_t*>(h) + kGameDBPageHeaderSize + size_t(link.slot) * m_Info->size;
        std::memcpy(dst, record, m_Info->size);
        if (m_Info->newerOffset >= 0) {
            const S_STORAGELINK none;
            std::memcpy(dst + m_Info->newerOffset, &none, sizeof none);
        }
        h->count = uint16_t(link.slot + 1);
        return link;
    }
    if (failed) return {};
    const S_STORAGELINK link = m_View.AppendPlain(m_Kind, m_Entry, record);
    if (!link.IsNone()) {
        m_Entry = m_View.EntryOfPage(link.page);  // the page appended to: the next append starts there
        m_Page = m_Entry.IsNone() ? -1 : link.page;
    }
    return link;
}

S_PAGEHEADER* CChainAppender::SlotPage(bool& failed) {
    failed = false;
    if (!m_Info || m_Page <= 0 || !m_View.IsWritable()) return nullptr;
    S_PAGEHEADER* h = m_View.Page(m_Page);
    auto ours = [&](const S_PAGEHEADER* p) {
        return p && p->kind == m_Kind && p->recordSize == m_Info->size && p->ownerDirPage == m_Entry.page &&
               p->ownerSlot == m_Entry.slot;
    };
    if (!ours(h)) return nullptr;
    if (h->count < m_Info->perPage) return h;
    // The page is full: the chain goes on with the page after it, a new
    // one of the chain's key when it ends (the view's append would take
    // the same page). Taken here, the view keeps no note of every page
    // the chain passed through.
    failed = true;
    const S_DIRENTRY* e = m_View.DirEntryAt(m_Entry);
    int32_t page = -1;
    const S_STORAGELINK next = e ? m_View.NextPage(m_Entry, e->key, &page) : S_STORAGELINK();
    if (next.IsNone()) return nullptr;
    m_Entry = next;
    m_Page = page;
    h = m_View.Page(m_Page);
    if (!ours(h)) return nullptr;  // a damaged page of another kind or record size
    failed = false;
    return h->count < m_Info->perPage ? h : nullptr;
}

template <typename Sink>
size_t CChainAppender::AppendRuns(const void* records, size_t count, Sink&& sink) {
    const auto* from = static_cast<const uint8_t*>(records);
    size_t done = 0;
    while (done < count && !m_Entry.IsNone()) {
        // The chain's own page with room left (the next one taken when the
        // last is full): as many records as fit go there at once, a new
        // page's first with the rest. Anything else (a damaged page, no page
        // yet) is left to the view's append, record by record.
        bool failed = false;
        S_PAGEHEADER* h = SlotPage(failed);
        if (!h) {
            if (failed || Append(from + done * (m_Info ? m_Info->size : 0)).IsNone()) break;
            ++done;
            continue;
        }
        const size_t n = std::min<size_t>(count - done, size_t(m_Info->perPage - h->count));
        sink(S_LATERCOPY{from + done * m_Info->size, m_Page, h->count, uint16_t(n), uint32_t(m_Info->size),
                         int32_t(m_Info->newerOffset)});
        h->count = uint16_t(h->count + n);
        done += n;
    }
    return done;
}

size_t CChainAppender::AppendAll(const void* records, size_t count) {
    return AppendRuns(records, count, [this](const S_LATERCOPY& run) { CopyLater(m_View, run); });
}

size_t CChainAppender::AppendAllLater(const void* records, size_t count, S_LATERRUNS& later) {
    return AppendRuns(records, count, [this, &later](const S_LATERCOPY& run) {
        if (later.count < later.room)
            later.runs[later.count++] = run;
        else
            CopyLater(m_View, run);
    });
}

void CChainAppender::CopyLater(const CGameDBView& view, const S_LATERCOPY& copy) {
    if (view.Page(copy.page)) CopyLater(view.Base(), copy);
}

void CChainAppender::CopyLater(uint8_t* base, const S_LATERCOPY& copy) {
    uint8_t* dst = base + size_t(copy.page) * kGameDBPageSize + kGameDBPageHeaderSize + size_t(copy.slot) * copy.size;
    std::memcpy(dst, copy.from, size_t(copy.count) * copy.size);
    if (copy.newerOffset >= 0) {
        const S_STORAGELINK none;
        for (size_t k = 0; k < copy.count; ++k)
            std::memcpy(dst + k * copy.size + size_t(copy.newerOffset), &none, sizeof none);
    }
}
