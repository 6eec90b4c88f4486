#include "client/turndata/GameDBView.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <map>
#include <new>
#include <system_error>

#include "client/turndata/GameDB.h"
#include "platform/Memory.h"

namespace {

// Largest file the format can address comfortably (page numbers are int32,
// the size uint32).
constexpr uint32_t kMaxFileSize = 0x7FF00000u;
// Address range reserved per view so that growth keeps the base address.
constexpr size_t kDefaultReserve = size_t(64) << 20;
std::atomic<size_t> g_minReserve{kDefaultReserve};

size_t ReserveFor(uint32_t size) {
    size_t want = std::max(g_minReserve.load(std::memory_order_relaxed), size_t(size) * 2);
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    return (want + page - 1) / page * page;
}

// Extends the file from its end at `from` to `to` bytes with its blocks
// allocated at once: writing a page through the mapping then finds its block
// ready (on a large file, finding blocks one page fault at a time costs more
// per page the larger the file grows), and a full disk fails here instead of
// killing the process when a page of a hole is first written. A file system
// that cannot allocate ahead gets a plain extension. On failure the file ends
// at `from` again.
bool ExtendFile(int file, uint64_t from, uint64_t to) {
    if (to <= from) return true;
    int result;
    do {
        result = posix_fallocate(file, off_t(from), off_t(to - from));
    } while (result == EINTR);
    if (result == 0) return true;
    if ((result == EOPNOTSUPP || result == EINVAL) && ftruncate(file, off_t(to)) == 0) return true;
    (void)!ftruncate(file, off_t(from));
    return false;
}

size_t SystemPage() { return size_t(sysconf(_SC_PAGESIZE)); }

// Maps `reserve` bytes of the file from its start. A writable mapping starts
// on a large-page boundary, so that the pages a view keeps in memory of its
// own (see CGameDBPrivatePages::Take) can be large pages, which the system
// only gives to ranges aligned on their size.
void* MapFile(int file, size_t reserve, bool writable) {
    const int prot = writable ? PROT_READ | PROT_WRITE : PROT_READ;
    if (writable) {
        void* range =
            mmap(nullptr, reserve + kGameDBLargePage, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (range != MAP_FAILED) {
            auto* start = static_cast<uint8_t*>(range);
            auto* aligned = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(start) + kGameDBLargePage - 1) &
                                                       ~uintptr_t(kGameDBLargePage - 1));
            void* p = mmap(aligned, reserve, prot, MAP_SHARED | MAP_FIXED, file, 0);
            if (p != MAP_FAILED) {
                if (aligned > start) munmap(start, size_t(aligned - start));
                const size_t tail = size_t(start + reserve + kGameDBLargePage - (aligned + reserve));
                if (tail) munmap(aligned + reserve, tail);
                return p;
            }
            munmap(range, reserve + kGameDBLargePage);
        }
    }
    return mmap(nullptr, reserve, prot, MAP_SHARED, file, 0);
}

const S_RECORDKINDINFO* KindInfo(int32_t kind) { return RecordKindInfo(kind); }

// Lists a page (its header at `header`) after the directory's last page
// `dir`, numbered dirPage: as the next directory page when that one is full,
// else as a free entry of it. True when it became a directory page.
bool ListPage(S_PAGEHEADER* dir, int32_t dirPage, int32_t page, S_PAGEHEADER* header) {
    if (dir->count >= kGameDBDirCapacity) {
        *header = S_PAGEHEADER{-1, 0, RK_DIRECTORY, 0, 12, -1};
        dir->next = page;
        return true;
    }
    const uint16_t slot = dir->count;
    auto* entry = reinterpret_cast<S_DIRENTRY*>(reinterpret_cast<uint8_t*>(dir) + kGameDBPageHeaderSize + slot * 12u);
    *entry = S_DIRENTRY{RK_FREE, page, kKeyReport};
    dir->count = uint16_t(slot + 1);
    *header = S_PAGEHEADER{dirPage, slot, RK_FREE, 0, 1, -1};
    return false;
}

// The view of this thread with writes beside it (see SetWritesBeside): a
// view made meanwhile of the same database first waits for them, since
// making it hands the other view's own pages to the file.
thread_local CGameDBView* t_WritesBeside = nullptr;

S_STORAGELINK ReadLinkAt(const void* record, int offset) {
    S_STORAGELINK l;
    std::memcpy(&l, static_cast<const uint8_t*>(record) + offset, sizeof l);
    return l;
}

void WriteLinkAt(void* record, int offset, const S_STORAGELINK& l) {
    std::memcpy(static_cast<uint8_t*>(record) + offset, &l, sizeof l);
}

int32_t ReadInt32At(const void* record, int offset) {
    int32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(record) + offset, sizeof v);
    return v;
}

void WriteInt32At(void* record, int offset, int32_t v) {
    std::memcpy(static_cast<uint8_t*>(record) + offset, &v, sizeof v);
}

}  // namespace

CGameDBView::CGameDBView(CGameDB& db, EAccess access)
    : m_DB(db), m_Access(access), m_Index(*this, db.m_DirStamp), m_PrivatePages(*this) {
    if (t_WritesBeside && &t_WritesBeside->DB() == &db) t_WritesBeside->JoinWritesBeside();
    db.StampLastUse();
    if (!db.GetFileName().isEmpty()) db.Reopen();
    if (db.m_File < 0) return;
    // What another view keeps in memory of its own is the file's from now on.
    db.PublishPrivatePages();
    struct stat st {};
    if (fstat(db.m_File, &st) != 0) return;
    uint64_t size = std::min<uint64_t>(uint64_t(st.st_size), db.m_Size);
    size = std::min<uint64_t>(size, kMaxFileSize);
    size -= size % kGameDBPageSize;
    if (size < kGameDBPageSize) return;
    // The mapping reaches past the file's end: a page there becomes usable as
    // soon as the file is extended over it, without mapping anything again.
    // Nothing past m_Size is ever touched.
    CGameDB::S_SPAREMAP spare;
    // A read-only view first joins the mapping the read-only views live now read through.
    m_SharesLive = access == ReadOnly && db.ShareLiveMapping(size_t(size), m_Generation, spare);
    if (m_SharesLive || db.TakeSpareMapping(access == AllAccess, size_t(size), m_Generation, spare)) {
        m_Base = spare.base;
        m_Reserved = spare.reserved;
        m_MapWritable = spare.writable;
        // A read-only view keeps the count for the writable views after it.
        if (spare.writable) m_Populated = std::min<uint32_t>(spare.populated, uint32_t(size));
    } else {
        const size_t reserve = ReserveFor(uint32_t(size));
        void* p = MapFile(db.m_File, reserve, access == AllAccess);
        if (p == MAP_FAILED) return;
        m_Base = static_cast<uint8_t*>(p);
        m_Reserved = reserve;
        m_MapWritable = access == AllAccess;
    }
    m_Size = uint32_t(size);
    if (access == ReadOnly && !m_SharesLive)
        m_SharesLive =
            db.OfferLiveMapping({m_Base, m_Reserved, std::min(m_Populated, m_Size), m_MapWritable}, m_Generation);
    ++db.m_LiveViews;
    m_Counted = true;
}

CGameDBView::~CGameDBView() { Unmap(); }

void CGameDBView::Unmap() {
    JoinWritesBeside();
    // A mapping whose pages could not all be handed back to the file serves no other view.
    const bool keep = m_PrivatePages.Release();
    // The file ends where its last registered page ends, as if grown five pages at a time.
    if (m_Base && m_Access == AllAccess && m_DB.m_GrownAhead && m_DB.m_File >= 0 && m_DB.m_FileBytes > m_DB.m_Size)
        m_DB.CutBackTo(m_DB.m_Size);
    // A shared mapping is disposed of by its last user.
    const bool last = !m_SharesLive || m_DB.LeaveLiveMapping();
    m_SharesLive = false;
    if (m_Base && last) {
        if (keep)
            m_DB.KeepSpareMapping({m_Base, m_Reserved, std::min(m_Populated, m_Size), m_MapWritable}, m_Generation);
        else
            munmap(m_Base, m_Reserved);
    }
    if (m_Counted) --m_DB.m_LiveViews;
    m_Counted = false;
    m_Base = nullptr;
    m_Size = 0;
    m_Reserved = 0;
    m_Index.Invalidate();
}

uint32_t CGameDBView::Options() const { return m_DB.GetOptions(); }

void CGameDBView::SetWritesBeside(std::function<void()> join) {
    m_JoinBeside = std::move(join);
    if (m_JoinBeside)
        t_WritesBeside = this;
    else if (t_WritesBeside == this)
        t_WritesBeside = nullptr;
}

void CGameDBView::JoinWritesBeside() {
    if (!m_JoinBeside) return;
    // Dropped first: the join may end by dropping it itself.
    const std::function<void()> join = std::move(m_JoinBeside);
    SetWritesBeside(nullptr);
    join();
}

void CGameDBView::SetAddressReserve(size_t bytes) {
    g_minReserve.store(bytes ? bytes : kDefaultReserve, std::memory_order_relaxed);
}

void CGameDBView::PrepareToWriteAll() {
    if (!m_Base || m_Access != AllAccess || m_Populated >= m_Size) return;
    const size_t sysPage = SystemPage();
    const size_t from = size_t(m_Populated) / sysPage * sysPage;
    // The view's own pages need no bringing in from the file.
    const size_t to = m_PrivatePages.HasPages() ? std::min<size_t>(m_Size, m_PrivatePages.From()) : m_Size;
    if (to > from) (void)Memory::Populate(m_Base + from, to - from);
    m_Populated = m_Size;
}

void CGameDBView::PrepareToGrow(uint64_t bytes) {
    // A second call while the file's pages are brought in finds them coming
    // (a thread that brings in the view's own pages is another matter).
    if (!m_Base || m_Access != AllAccess || m_DB.m_Size != m_Size ||
        (m_PrivatePages.IsBringingIn() && !m_PrivatePages.HasPages()))
        return;
    m_DB.FinishCut();
    struct stat st {};
    if (fstat(m_DB.m_File, &st) != 0 || uint64_t(st.st_size) != m_DB.m_FileBytes) return;
    uint64_t ahead = std::min<uint64_t>(kMaxFileSize, uint64_t(m_Size) + bytes);
    ahead -= ahead % kGameDBPageSize;
    if (ahead <= m_DB.m_FileBytes) return;
    // The same extension as GrowPages makes, only larger.
    if (!ExtendFile(m_DB.m_File, m_DB.m_FileBytes, ahead)) return;
    if (!MapAtLeast(uint32_t(ahead))) {
        (void)!ftruncate(m_DB.m_File, off_t(m_DB.m_FileBytes));
        return;
    }
    const uint64_t oldEnd = m_DB.m_FileBytes;
    m_DB.m_FileBytes = ahead;
    m_DB.m_GrownAhead = true;
    JoinWritesBesideBeforeTake();
    m_PrivatePages.TakeOrBringIn(oldEnd, ahead);
}

bool CGameDBView::MapAtLeast(uint32_t size) {
    if (size <= m_Reserved) return true;
    JoinWritesBeside();
    m_PrivatePages.WaitForPages();
    // Out of mapped room: map the whole file anew elsewhere (the base moves),
    // with every page of it in the file first.
    if (!m_PrivatePages.Publish()) return false;
    const size_t reserve = ReserveFor(size);
    void* p = MapFile(m_DB.m_File, reserve, m_Access == AllAccess);
    if (p == MAP_FAILED) return false;
    munmap(m_Base, m_Reserved);
    m_Base = static_cast<uint8_t*>(p);
    m_Reserved = reserve;
    m_MapWritable = m_Access == AllAccess;
    m_Populated = 0;
    return true;
}

// ---- Pages and the directory ---------------------------------------------------------

S_STORAGELINK CGameDBView::EntryOfPage(int32_t page) const {
    S_PAGEHEADER* h = Page(page);
    if (!h || h->kind == RK_DIRECTORY) return {};
    S_STORAGELINK pos(h->ownerDirPage, h->ownerSlot);
    S_DIRENTRY* e = DirEntryAt(pos);
    if (!e || e->page != page) return {};
    return pos;
}

S_STORAGELINK CGameDBView::FindDirEntry(int32_t key, int32_t kind) const { return m_Index.Find(key, kind); }

void CGameDBView::RegisterNewPages(int32_t first, int32_t end, uint64_t zeroFrom) {
    m_Index.Update();
    // The last directory page: follow the chain while a page is full. Pages
    // before the one found last time stay full, so the walk goes on from there.
    // A link to a page that is no directory page (a damaged file) ends the
    // directory here, as it ends every walk of it: an entry written past it
    // would be found by none, and a full last page gets a new next page.
    int32_t last = Page(m_Index.LastDir()) ? m_Index.LastDir() : 0;
    for (int32_t visited = 0; visited < PageCount(); ++visited) {
        S_PAGEHEADER* dir = Page(last);
        const S_PAGEHEADER* next = dir->next == -1 ? nullptr : Page(dir->next);
        if (dir->count < kGameDBDirCapacity || !next || next->kind != RK_DIRECTORY || next->recordSize != 12) break;
        last = dir->next;
    }
    for (int32_t page = first; page < end; ++page) {
        uint8_t* p = m_Base + size_t(page) * kGameDBPageSize;
        if (uint64_t(page) * kGameDBPageSize < zeroFrom) std::memset(p, 0, kGameDBPageSize);
        auto* header = reinterpret_cast<S_PAGEHEADER*>(p);
        if (ListPage(Page(last), last, page, header)) {
            m_Index.DirectoryPageAdded(last, page);
            last = page;
        } else {
            m_Index.EntryAdded(last);
        }
    }
    m_Index.LastDir() = last;
    // A new page's header is written where nothing was read or written for
    // a long time: the headers the next growth writes are fetched now, while
    // the pages listed here are taken, instead of one miss after another then.
    const uint64_t ahead = std::min<uint64_t>(m_DB.m_FileBytes, m_Reserved) / kGameDBPageSize;
    for (int32_t page = end; page < end + int32_t(kGameDBGrowPages) && uint64_t(page) < ahead; ++page)
        __builtin_prefetch(m_Base + size_t(page) * kGameDBPageSize, 1);
}

S_STORAGELINK CGameDBView::Grow() {
    GrowPages();
    return FindDirEntry(kKeyReport, RK_FREE);
}

void CGameDBView::GrowPages() {
    if (!m_Base || m_Access != AllAccess) throw std::bad_alloc();
    // Another view of the same database may have grown it.
    if (m_DB.m_Size > m_Size) {
        if (!MapAtLeast(m_DB.m_Size)) throw std::bad_alloc();
        m_Size = m_DB.m_Size;
        m_Index.Invalidate();
    }
    // So may something that did not tell the database: its pages are taken as
    // they are. That is looked for where the file is to be extended, from
    // the end the database knows: the pages the file was grown ahead by are
    // the database's own, and asking the system for the file's size at every
    // growth of five pages cost an import more than taking the pages did.
    m_DB.FinishCut();
    if (uint64_t(m_Size) + kGameDBGrowPages * kGameDBPageSize > m_DB.m_FileBytes) {
        struct stat st {};
        if (fstat(m_DB.m_File, &st) != 0) throw std::bad_alloc();
        if (uint64_t(st.st_size) > m_DB.m_FileBytes) {
            // What it wrote past the pages this view keeps in its own memory
            // shows through again. (The hand-over waits for the writes beside,
            // and so does moving the mapping below.)
            if (!m_PrivatePages.Publish()) throw std::bad_alloc();
            uint64_t actual = std::min<uint64_t>(uint64_t(st.st_size), kMaxFileSize);
            actual -= actual % kGameDBPageSize;
            m_DB.m_FileBytes = uint64_t(st.st_size);
            m_DB.m_ZeroFrom = m_DB.m_FileBytes;  // nothing is known of what it wrote
            if (actual > m_Size) {
                if (!MapAtLeast(uint32_t(actual))) throw std::bad_alloc();
                m_Size = m_DB.m_Size = uint32_t(actual);
                m_Index.Invalidate();
            }
        }
    }
    const uint32_t oldSize = m_Size;
    if (oldSize > kMaxFileSize - kGameDBGrowPages * kGameDBPageSize) throw std::bad_alloc();
    const uint32_t newSize = oldSize + kGameDBGrowPages * kGameDBPageSize;
    if (newSize > m_DB.m_FileBytes) {
        m_PrivatePages.WaitForPages();
        // The file is extended ahead (half its size, at least 128 KiB and at
        // most 2 MiB) so that growing stays cheap; the pages are still
        // registered five at a time. The bound keeps the pages brought in but
        // never used (cut off when the view closes) a small share of a large file.
        const uint32_t step = std::clamp<uint32_t>(oldSize / 2, 1u << 17, 2u << 20);
        const uint64_t wanted = std::min<uint64_t>(kMaxFileSize, std::max<uint64_t>(newSize, uint64_t(oldSize) + step));
        uint64_t ahead = wanted - wanted % kGameDBPageSize;
        // Pages kept in the view's own memory come in whole large pages, each
        // cleared when taken: an extension that reaches a little way into the
        // next one clears 2 MiB for pages that are mostly never used. It stops
        // at the boundary instead (or where the view's own pages end already)
        // when that leaves room for the pages registered now; growing past it
        // later takes the next large page.
        if (m_PrivatePages.CanTake() && reinterpret_cast<uintptr_t>(m_Base) % kGameDBLargePage == 0) {
            const uint64_t boundary =
                std::max<uint64_t>((uint64_t(newSize) + kGameDBLargePage - 1) / kGameDBLargePage * kGameDBLargePage,
                                   m_PrivatePages.HasPages() ? m_PrivatePages.To() : 0);
            if (ahead > boundary) ahead = boundary;
        }
        if (!ExtendFile(m_DB.m_File, m_DB.m_FileBytes, ahead)) {
            ahead = newSize;
            if (!ExtendFile(m_DB.m_File, m_DB.m_FileBytes, ahead)) throw std::bad_alloc();
        }
        if (!MapAtLeast(uint32_t(ahead))) {
            (void)!ftruncate(m_DB.m_File, off_t(m_DB.m_FileBytes));
            throw std::bad_alloc();
        }
        JoinWritesBesideBeforeTake();
        if (!m_PrivatePages.Take(m_DB.m_FileBytes, ahead)) {
            // Pages written soon are brought in at once, not one fault at a time.
            const size_t sysPage = SystemPage();
            const size_t from = size_t(m_DB.m_FileBytes) / sysPage * sysPage;
            if (ahead > from) (void)Memory::Populate(m_Base + from, size_t(ahead) - from);
        }
        m_DB.m_FileBytes = ahead;
        m_DB.m_GrownAhead = true;
    }
    m_Size = newSize;
    m_DB.m_Size = newSize;
    // An extension reads as zeros: pages there need no clearing.
    const uint64_t zeroFrom = std::max<uint64_t>(m_DB.m_ZeroFrom, oldSize);
    RegisterNewPages(int32_t(oldSize / kGameDBPageSize), int32_t(newSize / kGameDBPageSize), zeroFrom);
    // Registering a page writes its header.
    if (m_Populated >= oldSize) m_Populated = newSize;
    m_DB.m_ZeroFrom = std::max<uint64_t>(zeroFrom, newSize);
    // The file's next large page is taken into the view's own memory a little
    // before it is needed, and cleared on another processor meanwhile (the
    // same extension as above, cut off when the view closes if never used).
    if (const uint64_t ahead = m_PrivatePages.AheadEnd(newSize)) {
        const uint64_t oldEnd = m_DB.m_FileBytes;
        m_PrivatePages.WaitForPages();
        if (ExtendFile(m_DB.m_File, oldEnd, ahead)) {
            JoinWritesBesideBeforeTake();
            if (m_PrivatePages.Take(oldEnd, ahead)) {
                m_DB.m_FileBytes = ahead;
                m_DB.m_GrownAhead = true;
            } else {
                (void)!ftruncate(m_DB.m_File, off_t(oldEnd));
            }
        }
    }
    m_PrivatePages.BringInAhead(newSize);
}

S_STORAGELINK CGameDBView::TakeFreePage(const S_STORAGELINK& after) {
    if (!m_Base || m_Access != AllAccess) return {};
    for (int attempt = 0; attempt < 2; ++attempt) {
        m_Index.Update();
        // Entries before FreeFrom are known not to be free; a search that
        // starts there may move it on.
        int64_t from = m_Index.FreeFrom();
        bool fromFirstFree = true;
        if (!after.IsNone()) {
            const int64_t a = m_Index.OrdinalOf(after);
            if (a + 1 > from) {
                from = a + 1;
                fromFirstFree = false;
            }
        }
        S_STORAGELINK found;
        int64_t ordinal = from;
        for (S_STORAGELINK pos = m_Index.EntryAt(from); !pos.IsNone(); pos = m_Index.EntryAt(++ordinal)) {
            const S_DIRENTRY* e = DirEntryAt(pos);
            if (e->kind != RK_FREE || e->key != kKeyReport) continue;
            // The entry's page, with its header naming the entry back (PageOfEntry, entry already found).
            const S_PAGEHEADER* h = e->page > 0 ? Page(e->page) : nullptr;
            if (h && h->ownerDirPage == pos.page && h->ownerSlot == pos.slot) {
                found = pos;
                m_Index.Offered(pos, ordinal);
                break;
            }
        }
        if (fromFirstFree) m_Index.FreeFrom() = ordinal;
        if (!found.IsNone() || attempt == 1) return found;
        try {
            // The search above goes on over the new entries: no need to find the first free one here.
            GrowPages();
        } catch (const std::bad_alloc&) {
            return {};
        }
    }
    return {};
}

// ---- Chains ---------------------------------------------------------------------------

S_STORAGELINK CGameDBView::NewPage(int32_t kind, int32_t key) {
    const S_RECORDKINDINFO* info = KindInfo(kind);
    if (!info || kind == RK_DIRECTORY) return {};
    S_STORAGELINK pos = TakeFreePage();
    S_PAGEHEADER* h = PageOfEntry(pos);
    if (!h) return {};
    h->count = 0;
    h->recordSize = info->size;
    h->next = -1;
    h->kind = kind;
    S_DIRENTRY* e = DirEntryAt(pos);
    e->kind = kind;
    e->key = key;
    m_Index.Taken(pos, kind, key);
    return pos;
}

S_STORAGELINK CGameDBView::FirstPage(int32_t kind, int32_t key) {
    S_STORAGELINK pos = FindDirEntry(key, kind);
    if (!pos.IsNone()) return pos;
    return NewPage(kind, key);
}

S_STORAGELINK CGameDBView::ChainTail(int32_t kind, int32_t key) {
    // Chains only grow while a view lives (freeing clears this), so the page
    // last seen with room is a valid place to go on from.
    auto it = m_Tails.find({kind, key});
    if (it != m_Tails.end()) {
        const S_PAGEHEADER* h = PageOfEntry(it->second);
        const S_DIRENTRY* e = DirEntryAt(it->second);
        if (h && e && h->kind == kind && e->kind == kind && e->key == key) return it->second;
    }
    return FirstPage(kind, key);
}

S_STORAGELINK CGameDBView::NextPage(const S_STORAGELINK& entry, int32_t key, int32_t* nextPage) {
    if (nextPage) *nextPage = -1;
    S_PAGEHEADER* h = PageOfEntry(entry);
    if (!h) return {};
    const int32_t kind = h->kind;
    const S_RECORDKINDINFO* info = KindInfo(kind);
    if (!info || kind == RK_DIRECTORY || kind == RK_FREE) return {};
    if (h->next != -1) {
        S_STORAGELINK next = EntryOfPage(h->next);
        S_PAGEHEADER* nh = PageOfEntry(next);
        if (!nh || nh->kind != kind) return {};
        if (nextPage) *nextPage = h->next;
        return next;
    }
    // The free page `nh` of entry `e` goes on the chain after its page `tail`,
    // taking the chain's kind and key.
    auto linkAfter = [&](S_PAGEHEADER* tail, S_DIRENTRY* e, S_PAGEHEADER* nh) {
        tail->next = e->page;
        nh->count = 0;
        nh->next = -1;
        nh->kind = kind;
        nh->recordSize = info->size;
        e->kind = kind;
        e->key = key;
        if (nextPage) *nextPage = e->page;
    };
    // A chain mostly ends at the entry taken last, and the entry after it on
    // its directory page is free (growth lists five at a time): that one is
    // taken at once, as the search below would find it first (no entry
    // before FreeFrom is free), with none of the look-ups the search and the
    // index's notes of first entries need (the chain's first entry comes
    // before this one).
    if (const int64_t last = m_Index.LastTakenOrdinal(entry); last >= 0 && !m_Index.FreeFound()) {
        const S_DIRENTRY* before = DirEntryAt(entry);
        S_PAGEHEADER* dir = Page(entry.page);
        const uint16_t slot = uint16_t(entry.slot + 1);
        if (before->kind == kind && before->key == key && slot < UsedSlots(dir)) {
            auto* e = reinterpret_cast<S_DIRENTRY*>(reinterpret_cast<uint8_t*>(dir) + kGameDBPageHeaderSize +
                                                    size_t(slot) * 12u);
            S_PAGEHEADER* nh = e->kind == RK_FREE && e->key == kKeyReport && e->page > 0 ? Page(e->page) : nullptr;
            if (nh && nh->ownerDirPage == entry.page && nh->ownerSlot == slot) {
                const S_STORAGELINK pos(entry.page, slot);
                linkAfter(h, e, nh);
                m_Index.TakenAfterLast(pos, last + 1);
                return pos;
            }
        }
    }
    // A free page whose entry lies after this one keeps a chain that the
    // directory finds by its first entry intact. Taking it may grow the file
    // and move the mapping: the page is found again by its number.
    const int32_t page = int32_t((reinterpret_cast<uint8_t*>(h) - m_Base) / kGameDBPageSize);
    const S_STORAGELINK pos = TakeFreePage(entry);
    // TakeFreePage checked the entry it answers and its page (and nothing has changed them since).
    S_DIRENTRY* e = DirEntryAt(pos);
    S_PAGEHEADER* nh = e && e->page > 0 ? Page(e->page) : nullptr;
    h = Page(page);
    if (!nh || !h) return {};
    linkAfter(h, e, nh);
    m_Index.Taken(pos, kind, key);
    return pos;
}

S_STORAGELINK CGameDBView::NewestLink(int32_t kind, const S_STORAGELINK& link) const {
    const S_RECORDKINDINFO* info = KindInfo(kind);
    void* rec = RecordAddress(kind, link);
    if (!info || !rec) return {};
    if (info->newerOffset < 0) return link;
    S_STORAGELINK current = link;
    // A copy is made at most once per record, so real chains are short; the cap
    // only stops a damaged file's loop.
    for (int hops = 0; hops < PageCount() * int(info->perPage) && hops < 65536; ++hops) {
        S_STORAGELINK next = ReadLinkAt(rec, info->newerOffset);
        void* nextRec = next.IsNone() ? nullptr : RecordAddress(kind, next);
        if (!nextRec) break;
        current = next;
        rec = nextRec;
    }
    return current;
}

S_STORAGELINK CGameDBView::WritableCopyLink(int32_t kind, const S_STORAGELINK& link) {
    const S_RECORDKINDINFO* info = KindInfo(kind);
    if (!info || info->newerOffset < 0 || m_Access != AllAccess) return {};
    void* rec = RecordAddress(kind, link);
    if (!rec) return {};
    // The page's own directory entry, looked up once (EntryOfPage and then
    // DirEntryAt would look it up twice; this runs for every record an order changes).
    auto inOrderArea = [&](const S_STORAGELINK& l) {
        const S_PAGEHEADER* h = Page(l.page);
        if (!h || h->kind == RK_DIRECTORY) return false;
        const S_DIRENTRY* e = DirEntryAt(S_STORAGELINK(h->ownerDirPage, h->ownerSlot));
        return e && e->page == l.page && e->key == kKeyOrders;
    };
    if (!ReadLinkAt(rec, info->newerOffset).IsNone()) {
        S_STORAGELINK newest = NewestLink(kind, link);
        return newest != link && inOrderArea(newest) ? newest : S_STORAGELINK();
    }
    if (inOrderArea(link))  // already a copy
        return link;
    S_STORAGELINK entry = ChainTail(kind, kKeyOrders);
    S_PAGEHEADER* h = PageOfEntry(entry);
    for (int32_t visited = 0; h && h->count >= info->perPage; ++visited) {
        if (visited > PageCount()) return {};
        entry = NextPage(entry, kKeyOrders);
        h = PageOfEntry(entry);
    }
    if (!h) return {};
    m_Tails[{kind, kKeyOrders}] = entry;
    const int32_t page = EntryPage(entry);
    const uint16_t slot = h->count;
    h->count = uint16_t(slot + 1);
    rec = RecordAddress(kind, link);  // pages may have been taken
    void* copy = RecordAddress(kind, S_STORAGELINK(page, slot));
    if (!rec || !copy) {
        h->count = slot;
        return {};
    }
    std::memcpy(copy, rec, info->size);
    WriteLinkAt(copy, info->newerOffset, S_STORAGELINK());
    WriteLinkAt(rec, info->newerOffset, S_STORAGELINK(page, slot));
    return S_STORAGELINK(page, slot);
}

S_STORAGELINK CGameDBView::AppendPlain(int32_t kind, const S_STORAGELINK& entryIn, const void* record) {
    const S_RECORDKINDINFO* info = KindInfo(kind);
    if (!info || m_Access != AllAccess) return {};
    S_STORAGELINK entry = entryIn;
    S_PAGEHEADER* h = PageOfEntry(entry);
    // A damaged page (another kind or record size) is refused like any other.
    auto damaged = [&](const S_PAGEHEADER* p) { return p->kind != kind || p->recordSize != info->size; };
    if (!h || damaged(h)) return {};
    // Pages added to a chain take the chain's key.
    const int32_t key = DirEntryAt(entryIn)->key;
    // The pages before the one the last append reached stay full while the view
    // lives (only freeing a page empties one, and that forgets every end): go on from there.
    if (auto known = m_ChainEnds.find(entryIn); known != m_ChainEnds.end()) {
        S_PAGEHEADER* end = PageOfEntry(known->second);
        const S_DIRENTRY* e = DirEntryAt(known->second);
        if (end && e && !damaged(end) && e->kind == kind && e->key == key) {
            entry = known->second;
            h = end;
        }
    }
    for (int32_t visited = 0; h && h->count >= info->perPage; ++visited) {
        if (visited > PageCount()) return {};
        entry = NextPage(entry, key);
        h = PageOfEntry(entry);
        if (h && damaged(h)) return {};
    }
    if (!h) return {};
    m_ChainEnds[entryIn] = entry;
    const S_STORAGELINK link(EntryPage(entry), h->count);
    h->count = uint16_t(link.slot + 1);
    void* dst = RecordAddress(kind, link);
    if (!dst) {
        h->count = link.slot;
        return {};
    }
    std::memcpy(dst, record, info->size);
    if (info->newerOffset >= 0) WriteLinkAt(dst, info->newerOffset, S_STORAGELINK());
    return link;
}

S_GROUPTECHSTATE* CGameDBView::AppendGroup(const S_STORAGELINK& groupChain, const S_GROUPTECHSTATE& group,
                                           S_STORAGELINK* link) {
    const S_STORAGELINK appended = AppendPlain(RK_GROUP, groupChain, &group);
    if (link) *link = appended;
    return RecordAt<RK_GROUP>(appended);
}

S_STORAGELINK CGameDBView::AppendRecordLink(int32_t kind, const S_STORAGELINK& entry, const void* record,
                                            S_STORAGELINK* appendedOut) {
    if (appendedOut) *appendedOut = S_STORAGELINK();
    const S_RECORDKINDINFO* info = KindInfo(kind);
    if (!info || info->markOffset < 0) return {};
    const S_STORAGELINK appended = AppendPlain(kind, entry, record);
    if (appended.IsNone()) return {};
    WriteInt32At(RecordAddress(kind, appended), info->markOffset, info->markValue);
    const S_STORAGELINK copy = WritableCopyLink(kind, appended);
    if (copy.IsNone()) {
        // Without its copy the record would be an order's change in the report
        // area: give the slot back.
        if (S_PAGEHEADER* h = Page(appended.page)) h->count = appended.slot;
        return {};
    }
    WriteInt32At(RecordAddress(kind, copy), info->markOffset, ReadInt32At(record, info->markOffset));
    if (appendedOut) *appendedOut = appended;
    return copy;
}

void CGameDBView::CollectLinks(const S_STORAGELINK& entry, std::vector<S_STORAGELINK>& links) const {
    S_STORAGEITERATOR it = GetFirst(entry);
    S_STORAGELINK link;
    while (GetNext(it, link)) links.push_back(link);
}

S_PLANETSTATE* CGameDBView::PlanetInPage(const S_STORAGELINK& entry, uint16_t slot) const {
    return Newest<RK_PLANET>(S_STORAGELINK(EntryPage(entry), slot));
}

S_STORAGEITERATOR CGameDBView::GetFirst(const S_STORAGELINK& entry) const {
    S_STORAGEITERATOR it;
    if (PageOfEntry(entry)) it.page = EntryPage(entry);
    return it;
}

// ---- Texts ----------------------------------------------------------------------------

std::u16string CGameDBView::ReadString(const S_STORAGELINK& link) const {
    std::u16string text;
    S_STORAGELINK at = link;
    const int64_t maxChunks = int64_t(PageCount()) * RecordKind<RK_STRING>::info.perPage;
    for (int64_t n = 0; !at.IsNone() && n < maxChunks; ++n) {
        auto* chunk = RecordAt<RK_STRING>(at);
        if (!chunk) break;
        const uint8_t count = std::min<uint8_t>(chunk->count, kStringChunkUnits);
        for (uint8_t i = 0; i < count; ++i) {
            char16_t c;
            std::memcpy(&c, reinterpret_cast<const uint8_t*>(chunk) + 1 + 2 * i, 2);
            text.push_back(c);
        }
        at = chunk->next;
    }
    return text;
}

S_STORAGELINK CGameDBView::WriteString(std::u16string_view text, int32_t key) {
    if (text.empty() || m_Access != AllAccess) return {};
    const uint16_t perPage = RecordKind<RK_STRING>::info.perPage;
    // A report writes thousands of names one after another into the same
    // page: the tail the last text of the key went to is kept beside the map
    // of tails (always the same entry as the map's) and checked as ChainTail
    // checks it, without a look-up in the map.
    S_STORAGELINK entry;
    S_PAGEHEADER* tail = nullptr;  // the page of entry, found already
    if (m_StringTail.key == key && !m_StringTail.entry.IsNone()) {
        S_PAGEHEADER* h = PageOfEntry(m_StringTail.entry);
        const S_DIRENTRY* e = h ? DirEntryAt(m_StringTail.entry) : nullptr;
        if (e && h->kind == RK_STRING && e->kind == RK_STRING && e->key == key) {
            entry = m_StringTail.entry;
            tail = h;
        }
    }
    if (entry.IsNone()) entry = ChainTail(RK_STRING, key);
    S_STORAGELINK first;
    // Where the chunk before is, from the mapping's start (taking a page may move the mapping).
    size_t previous = 0;
    const uint16_t chunkSize = RecordKind<RK_STRING>::info.size;
    for (size_t offset = 0; offset < text.size(); offset += kStringChunkUnits) {
        S_PAGEHEADER* h = tail ? tail : PageOfEntry(entry);
        tail = nullptr;
        for (int32_t visited = 0; h && h->count >= perPage; ++visited) {
            if (visited > PageCount()) return {};
            entry = NextPage(entry, key);
            h = PageOfEntry(entry);
        }
        if (!h) return {};
        if (m_StringTail.key != key || m_StringTail.entry != entry) {
            m_Tails[{RK_STRING, key}] = entry;
            m_StringTail = {key, entry};
        }
        // PageOfEntry found the page through the entry: it is the entry's page.
        const S_STORAGELINK at(int32_t((reinterpret_cast<uint8_t*>(h) - m_Base) / kGameDBPageSize), h->count);
        h->count = uint16_t(at.slot + 1);
        // A damaged page whose kind or record size does not fit holds no chunk (RecordAt's checks;
        // the slot is below the count and the page's capacity, and no entry names page 0).
        if (h->kind != RK_STRING || h->recordSize != chunkSize) return {};
        const size_t place = size_t(at.page) * kGameDBPageSize + kGameDBPageHeaderSize + size_t(at.slot) * chunkSize;
        auto* chunk = reinterpret_cast<S_STRINGCHUNK*>(m_Base + place);
        const size_t n = std::min<size_t>(kStringChunkUnits, text.size() - offset);
        std::memset(static_cast<void*>(chunk), 0, sizeof *chunk);
        chunk->count = uint8_t(n);
        std::memcpy(reinterpret_cast<uint8_t*>(chunk) + 1, text.data() + offset, n * 2);
        chunk->next = S_STORAGELINK();
        if (first.IsNone())
            first = at;
        else
            reinterpret_cast<S_STRINGCHUNK*>(m_Base + previous)->next = at;
        previous = place;
    }
    return first;
}

// ---- Whole-file operations --------------------------------------------------------

bool CGameDBView::Format() {
    if (!m_Base || m_Access != AllAccess || m_Size < kGameDBNewFileSize) return false;
    JoinWritesBeside();
    std::memset(m_Base, 0, kGameDBNewFileSize);
    auto* dir = reinterpret_cast<S_PAGEHEADER*>(m_Base);
    *dir = S_PAGEHEADER{-1, 0, RK_DIRECTORY, 5, 12, -1};
    for (int32_t i = 0; i < 5; ++i) {
        auto* e = reinterpret_cast<S_DIRENTRY*>(m_Base + kGameDBPageHeaderSize + i * 12);
        *e = S_DIRENTRY{RK_FREE, i + 1, kKeyReport};
        *Page(i + 1) = S_PAGEHEADER{0, uint16_t(i), RK_FREE, 0, 1, -1};
    }
    m_Index.Invalidate();
    m_Tails.clear();
    m_StringTail = {};
    m_ChainEnds.clear();
    m_Index.Changed();
    return true;
}

void CGameDBView::FreePage(S_DIRENTRY& entry) {
    // An entry freed anywhere moves where free entries start: the index is built anew.
    m_Index.Invalidate();
    m_ChainEnds.clear();
    m_Index.Changed();
    S_PAGEHEADER* h = Page(entry.page);
    entry.kind = RK_FREE;
    entry.key = kKeyReport;
    if (h && entry.page > 0) {
        h->kind = RK_FREE;
        h->count = 0;
        h->recordSize = 1;
        h->next = -1;
    }
}

void CGameDBView::ClearAll() {
    if (m_Access != AllAccess || !Page(0)) return;
    JoinWritesBeside();
    m_Tails.clear();
    m_StringTail = {};
    m_ChainEnds.clear();
    // Formatting and then growth page by page: the page after a full
    // directory page becomes the next directory page, every other page gets
    // the next entry and the free header. Pages the file was grown ahead by
    // and never listed (a killed process cuts nothing back) are listed too.
    S_PAGEHEADER* dir = Page(0);
    int32_t dirPage = 0;
    *dir = S_PAGEHEADER{-1, 0, RK_DIRECTORY, 0, 12, -1};
    for (int32_t page = 1; page < PageCount(); ++page) {
        S_PAGEHEADER* h = Page(page);
        if (ListPage(dir, dirPage, page, h)) {
            dir = h;
            dirPage = page;
        }
    }
    m_Index.Invalidate();
    m_Index.Changed();
}

void CGameDBView::RevertAll() {
    if (m_Access != AllAccess) return;
    JoinWritesBeside();
    m_Tails.clear();
    m_StringTail = {};
    m_ChainEnds.clear();
    // The chains orders started for races, as they noted them (freed below with the order area).
    std::vector<S_RACEMARKRECORD> started;
    ForEachOfKind<RK_RACEMARK>(kKeyOrders, [&](const S_STORAGELINK&, S_RACEMARKRECORD* m) {
        started.push_back(*m);
        return true;
    });
    ForEachDirEntry([&](const S_STORAGELINK& pos, S_DIRENTRY& e) {
        S_PAGEHEADER* h = PageOfEntry(pos);
        if (!h) return true;
        if (e.key != kKeyReport || e.kind == RK_ORDER || h->kind == RK_ORDER) {
            FreePage(e);
            return true;
        }
        const S_RECORDKINDINFO* info = KindInfo(h->kind);
        if (!info || h->recordSize != info->size) return true;
        uint8_t* records = reinterpret_cast<uint8_t*>(h) + kGameDBPageHeaderSize;
        uint16_t used = UsedSlots(h);
        if (info->newerOffset >= 0)
            for (uint16_t s = 0; s < used; ++s)
                WriteLinkAt(records + s * info->size, info->newerOffset, S_STORAGELINK());
        if (info->markOffset >= 0) {
            while (used > 0 && ReadInt32At(records + (used - 1) * info->size, info->markOffset) == info->markValue)
                --used;
            // Dropped records are zeroed so the page reads as the report left it.
            std::memset(records + used * info->size, 0, size_t(UsedSlots(h) - used) * info->size);
            h->count = used;
        }
        return true;
    });
    DropEmptyTrailingPages();
    // A chain an order started for a race (a gift to a race without groups) is
    // empty again: the race record goes back to having none, as the report left it.
    for (const S_RACEMARKRECORD& m : started) {
        S_RACESTATE* race = RecordAt<RK_RACE>(m.race);
        const int32_t offset = m.state;
        if (!race ||
            (offset != int32_t(offsetof(S_RACESTATE, shipTypes)) &&
             offset != int32_t(offsetof(S_RACESTATE, sciences)) && offset != int32_t(offsetof(S_RACESTATE, groups)) &&
             offset != int32_t(offsetof(S_RACESTATE, fleets))))
            continue;
        const S_STORAGELINK chain = ReadLinkAt(race, offset);
        const S_PAGEHEADER* h = chain.IsNone() ? nullptr : PageOfEntry(chain);
        S_DIRENTRY* e = DirEntryAt(chain);
        if (!h || !e || h->count != 0 || h->next != -1 || e->key != kKeyReport) continue;
        FreePage(*e);
        WriteLinkAt(RecordAt<RK_RACE>(m.race), offset, S_STORAGELINK());
    }
}

bool CGameDBView::NoteChainStarted(const S_STORAGELINK& race, size_t offset) {
    S_RACEMARKRECORD mark;
    mark.race = race;
    mark.state = int32_t(offset);
    const S_STORAGELINK chain = FirstPage(RK_RACEMARK, kKeyOrders);
    return !chain.IsNone() && !AppendPlain(RK_RACEMARK, chain, &mark).IsNone();
}

void CGameDBView::DropEmptyTrailingPages() {
    // Records created by orders may have needed a further page on a race's or
    // battle's chain; once they are dropped, such a page is empty and last.
    // A report never chains an empty page behind another, so it goes too and
    // the chain ends where the report ended it.
    for (bool changed = true; changed;) {
        changed = false;
        std::map<int32_t, int32_t> previous;  // page -> the page whose next it is
        ForEachDirEntry([&](const S_STORAGELINK& pos, S_DIRENTRY& e) {
            const S_RECORDKINDINFO* info = KindInfo(e.kind);
            S_PAGEHEADER* h = PageOfEntry(pos);
            if (info && info->markOffset >= 0 && h && h->next != -1)
                previous[int32_t(h->next)] = e.page;  // copied: packed fields never bind to references
            return true;
        });
        ForEachDirEntry([&](const S_STORAGELINK& pos, S_DIRENTRY& e) {
            const S_RECORDKINDINFO* info = KindInfo(e.kind);
            S_PAGEHEADER* h = PageOfEntry(pos);
            auto it = previous.find(int32_t(e.page));
            if (!info || info->markOffset < 0 || !h || h->count != 0 || h->next != -1 || it == previous.end())
                return true;
            S_PAGEHEADER* before = Page(it->second);
            if (!before || before->kind != e.kind || before->next != e.page) return true;
            before->next = -1;
            FreePage(e);
            changed = true;
            return true;
        });
    }
}
