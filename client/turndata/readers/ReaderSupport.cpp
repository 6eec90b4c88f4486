/*
 * Walks the page chains of a mapped view and keeps texts read from it. FirstOfChain or FirstOfKind
 * sets an iterator on a first page; Step then hands out one link per call and moves on through
 * NextPageOf when a page is used up. Beside that, the newest CTextCache of a thread is the active
 * one, and its static methods use it just for the same view object.
 */
#include "client/turndata/readers/ReaderSupport.h"

#include "client/turndata/GameDBView.h"

namespace READERS {

namespace {
thread_local CTextCache* t_texts = nullptr;
}

// Caches nest: each remembers the one active before it and the destructor puts that one back, so
// they must end in reverse order of creation, on the same thread.
CTextCache::CTextCache(const CGameDBView& view) : m_View(view), m_Previous(t_texts) { t_texts = this; }

CTextCache::~CTextCache() { t_texts = m_Previous; }

std::u16string CTextCache::Read(const CGameDBView& view, const S_STORAGELINK& link) {
    CTextCache* cache = t_texts;
    if (!cache || &cache->m_View != &view || link.IsNone()) return view.ReadString(link);
    if (!cache->m_Entries) cache->m_Entries.reset(new S_ENTRY[kEntries]);
    // One place per link (the last text read there wins).
    const uint64_t key = uint64_t(uint32_t(link.page)) << 16 | link.slot;
    // The top 12 bits of the product pick one of the 4096 places.
    S_ENTRY& e = cache->m_Entries[(key * 0x9E3779B97F4A7C15ull) >> (64 - kBits)];
    if (e.link != link) {
        e.text = view.ReadString(link);
        e.link = link;
    }
    return e.text;
}

std::u16string CTextCache::RaceName(const CGameDBView& view, const S_STORAGELINK& race) {
    const S_RACESTATE* r = view.Newest<RK_RACE>(race);
    return r ? Read(view, r->name) : std::u16string();
}

std::shared_ptr<void>* CTextCache::Kept(const CGameDBView& view, const void* tag) {
    CTextCache* cache = t_texts;
    if (!cache || &cache->m_View != &view) return nullptr;
    for (auto& [owner, kept] : cache->m_Kept)
        if (owner == tag) return &kept;
    cache->m_Kept.emplace_back(tag, nullptr);
    return &cache->m_Kept.back().second;
}

S_STORAGEITERATOR FirstOfChain(const CGameDBView& view, const S_STORAGELINK& entry, int32_t kind) {
    S_STORAGEITERATOR it;
    const S_PAGEHEADER* h = view.PageOfEntry(entry);
    if (h && h->kind == kind) {
        it.page = view.EntryPage(entry);
        it.kind = kind;
    }
    return it;
}

S_STORAGEITERATOR FirstOfKind(const CGameDBView& view, int32_t kind) {
    return FirstOfChain(view, view.FindDirEntry(kKeyReport, kind), kind);
}

namespace {
const S_PAGEHEADER* PageOf(const CGameDBView& view, const S_STORAGEITERATOR& it) {
    if (it.page <= 0) return nullptr;
    const S_PAGEHEADER* h = view.Page(it.page);
    // A negative kind in the iterator accepts any page kind above RK_FREE.
    if (!h || h->kind <= RK_FREE || (it.kind >= 0 && h->kind != it.kind)) return nullptr;
    return h;
}
}  // namespace

bool At(const CGameDBView& view, const S_STORAGEITERATOR& it, S_STORAGELINK& link) {
    const S_PAGEHEADER* h = PageOf(view, it);
    if (!h || it.slot >= view.UsedSlots(h)) return false;
    link = S_STORAGELINK(it.page, it.slot);
    return true;
}

void NextPageOf(const CGameDBView& view, S_STORAGEITERATOR& it) {
    const S_PAGEHEADER* h = PageOf(view, it);
    const int32_t next = h ? h->next : -1;
    // Counted per page, so that a looping chain ends once more pages were visited than the file
    // has.
    ++it.pagesVisited;
    it.slot = 0;
    it.spare = 0;
    // A damaged chain that loops or leaves the file ends the walk.
    if (next <= 0 || next >= view.PageCount() || it.pagesVisited > uint32_t(view.PageCount())) {
        it.page = -1;
        return;
    }
    it.page = next;
}

bool Step(const CGameDBView& view, S_STORAGEITERATOR& it, S_STORAGELINK& link) {
    const S_PAGEHEADER* h = PageOf(view, it);
    if (!h) {
        it.page = -1;
        return false;
    }
    const uint16_t used = view.UsedSlots(h);
    if (it.slot >= used) return false;
    link = S_STORAGELINK(it.page, it.slot);
    ++it.slot;
    // Moving on right after the last used slot leaves the iterator on the next page or at page -1,
    // so At can answer without stepping.
    if (it.slot >= used) NextPageOf(view, it);
    return true;
}

}  // namespace READERS
