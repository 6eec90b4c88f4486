#include "client/turndata/GameDBPrivatePages.h"

#include <fcntl.h>
#include <linux/types.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "client/foundation/Log.h"
#include "client/turndata/BesideThread.h"
#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBView.h"
#include "platform/Memory.h"

namespace {

size_t SystemPage() { return size_t(sysconf(_SC_PAGESIZE)); }

// The system's page map scan (Linux 6.7 on), declared here as the system
// defines it: older headers lack it, and an older system answers the call
// with an error.
struct S_PAGEREGION {
    __u64 start, end, categories;
};
struct S_PAGEMAPSCAN {
    __u64 size, flags, start, end, walk_end, vec, vec_len, max_pages, category_inverted, category_mask,
        category_anyof_mask, return_mask;
};
constexpr unsigned long kPagemapScan = _IOWR('f', 16, S_PAGEMAPSCAN);
constexpr __u64 kPageIsHuge = 1u << 6;

// The chunk the view's own pages are written in when they are small pages (see Publish).
constexpr size_t kSmallPagesChunk = size_t(256) << 10;

// While a view keeps pages in memory of its own, the file and what the view
// wrote part ways: a change in the pages shared with the file (a directory
// entry, a chain's link) may name pages that are still only in the view's
// memory, and the one large write that hands them over may itself be cut
// short. A process killed in between leaves a file that reads as whole but is
// not. The two bytes after the last directory entry of page 0, which nothing
// else uses, hold this mark from before the file and the view part ways until
// the write is done; a file found with it was left in the middle (see
// CGameDB::OpenAndCheck). Readers that do not know the mark never look there.
constexpr off_t kWritingMarkAt = kGameDBPageHeaderSize + kGameDBDirCapacity * 12;
constexpr uint16_t kWritingMark = 0x5A57;
static_assert(kWritingMarkAt + sizeof kWritingMark <= kGameDBPageSize);

bool WriteWritingMark(int file, uint16_t value) {
    uint8_t bytes[2];
    std::memcpy(bytes, &value, sizeof bytes);
    for (;;) {
        const ssize_t n = pwrite(file, bytes, sizeof bytes, kWritingMarkAt);
        if (n < 0 && errno == EINTR) continue;
        return n == ssize_t(sizeof bytes);
    }
}

std::function<void()> g_publishCut;
size_t g_publishCutAt = 0;
bool g_filePagesAllowed = true;

}  // namespace

CGameDBPrivatePages::CGameDBPrivatePages(CGameDBView& view) : m_View(view) {}

CGameDBPrivatePages::~CGameDBPrivatePages() = default;

bool CGameDBPrivatePages::CanTake() const {
    const CGameDB& db = m_View.m_DB;
    return m_View.m_Base && m_View.m_Access == CGameDBView::AllAccess && db.m_File >= 0 && db.m_LiveViews == 1 &&
           (!db.m_PrivateWriter || db.m_PrivateWriter == this);
}

bool CGameDBPrivatePages::Take(uint64_t oldEnd, uint64_t newEnd) {
    if (!CanTake()) return false;
    uint8_t* const base = m_View.m_Base;
    const int file = m_View.m_DB.m_File;
    // Whole large pages where the mapping allows: the system gives large
    // pages only to aligned ranges, and one fault (or none, populated below)
    // per large page instead of one per small page is what is gained here.
    const size_t sysPage = SystemPage();
    const bool aligned = reinterpret_cast<uintptr_t>(base) % kGameDBLargePage == 0;
    const size_t unit = aligned ? kGameDBLargePage : sysPage;
    const size_t to =
        std::min<size_t>((size_t(newEnd) + unit - 1) / unit * unit, m_View.m_Reserved / sysPage * sysPage);
    if (HasPages() && newEnd <= m_To) return true;
    const size_t from = HasPages() ? m_To : size_t(oldEnd) / unit * unit;
    if (to < newEnd || to <= from) return false;
    const bool first = !HasPages();
    // The large pages wholly past the file's end may stay the file's own,
    // written through the shared mapping, where the file system gives its
    // cache large pages (see FileTakesLargePages): then nothing is to be
    // written at the end for them. The large page that holds the file's
    // last bytes is then kept in the view's own memory only where it cannot
    // be brought in as the file's own (see ZeroFilePages below).
    size_t ownTo = to;
    if (aligned && g_filePagesAllowed && m_FilePages != kNoFilePages)
        ownTo = first ? std::min(to, (size_t(oldEnd) + unit - 1) / unit * unit) : from;
    // Pages past the view's own, asked to come in large pages; the first
    // time, one small page of them tells whether they do, else they are
    // taken into the view's own memory after all.
    if (ownTo < to) {
        (void)madvise(base + ownTo, to - ownTo, MADV_HUGEPAGE);
        if (m_FilePages == kFilePagesUnknown) {
            m_FilePages = FilePagesOf(file, base + ownTo) ? kFilePagesLarge : kNoFilePages;
            if (m_FilePages == kNoFilePages) ownTo = to;
        }
    }
    // With the file's own large pages after it, the large page that holds
    // the file's last bytes becomes the file's own too: the file's small
    // pages there keep it from coming in as one page, but zeros written past
    // them in one write bring it in a few large runs, in less time than its
    // writing at the end would take.
    if (first && ownTo > from && ownTo < to && ZeroFilePages(from, oldEnd, ownTo)) ownTo = from;
    // The file mapped back over the view's own pages, where a step below fails.
    auto fileBack = [&] {
        if (ownTo > from)
            (void)mmap(base + from, ownTo - from, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, file, off_t(from));
    };
    if (ownTo > from) {
        void* p =
            mmap(base + from, ownTo - from, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (p == MAP_FAILED) {
            // Put the file back where the failed call may have taken it away.
            fileBack();
            return false;
        }
        (void)madvise(p, ownTo - from, MADV_HUGEPAGE);
    }
    // A last large page the range only begins (the margin of an estimate of
    // what is to be written) is left to its first write: bringing it in clears
    // 2 MiB, on a virtual machine fresh from its host, that may never be used.
    const size_t populateTo = unit > sysPage && to - from > unit && (to - size_t(newEnd)) * 2 > unit ? to - unit : to;
    // The first pages are brought in now: they are written at once, and a
    // writer takes them before it has anything to write (an import splits its
    // report beside it meanwhile). Pages added to them come in later, each
    // large page a little before it is written (see BringInAhead).
    if (first) (void)Memory::Populate(base + from, populateTo - from);
    // The file's bytes the view's own pages start with are kept: the shared
    // mapping showed the file itself, so they are read from there.
    const size_t keep = oldEnd > from ? std::min<size_t>(size_t(oldEnd), ownTo) - from : 0;
    for (size_t at = 0; at < keep;) {
        const ssize_t n = pread(file, base + from + at, keep - at, off_t(from + at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            fileBack();
            return false;
        }
        at += size_t(n);
    }
    // From here on the file and what the view shows part ways: pages below
    // `from` or past the view's own are written in the file at once and may
    // name pages that are not yet there. (Pages all kept from page 0 on
    // leave the file as it was until they are written: it is marked then.)
    // The mark goes in after the file's bytes were read, which it is no part of.
    if ((from > 0 || ownTo < to) && !m_MarkedInFile) {
        if (!WriteWritingMark(file, kWritingMark)) {
            fileBack();
            return false;
        }
        m_MarkedInFile = true;
    }
    if (first || ownTo > from) m_OwnTo = ownTo;
    if (first) {
        m_From = from;
        // A last large page left to its first write is not brought in ahead either.
        m_BroughtIn = to;
    }
    m_To = to;
    m_View.m_DB.m_PrivateWriter = this;
    return true;
}

bool CGameDBPrivatePages::ZeroFilePages(size_t from, uint64_t oldEnd, size_t to) {
    // Never written: it reads as the system's one page of zeros.
    static char s_zeros[kGameDBLargePage];
    const size_t sysPage = SystemPage();
    const size_t start = std::max(from, (size_t(oldEnd) + sysPage - 1) / sysPage * sysPage);
    for (size_t at = start; at < to;) {
        const ssize_t n = pwrite(m_View.m_DB.m_File, s_zeros, std::min(to - at, sizeof s_zeros), off_t(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += size_t(n);
    }
    return true;
}

bool CGameDBPrivatePages::FilePagesOf(int file, uint8_t* at) {
    // Asking brings in a large page, which a writer that takes a large page
    // ahead of its use may never use: the devices whose files were found to
    // take large pages are known from then on. (Where they were not, asking
    // costs a small page, and may find otherwise the next time.)
    struct stat st {};
    if (fstat(file, &st) != 0) return false;
    static std::mutex lock;
    static std::vector<dev_t> large;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (std::find(large.begin(), large.end(), st.st_dev) != large.end()) return true;
    }
    if (!FileTakesLargePages(at)) return false;
    std::lock_guard<std::mutex> guard(lock);
    if (std::find(large.begin(), large.end(), st.st_dev) == large.end()) large.push_back(st.st_dev);
    return true;
}

bool CGameDBPrivatePages::FileTakesLargePages(uint8_t* at) {
    // One small page written brings in the large page around it when the
    // file system gives its cache large pages; the system's page map then
    // tells it is mapped whole (systems that cannot tell say no).
    if (madvise(at, SystemPage(), MADV_POPULATE_WRITE) != 0) return false;
    const int pagemap = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (pagemap < 0) return false;
    S_PAGEREGION region{};
    S_PAGEMAPSCAN scan{};
    scan.size = sizeof scan;
    scan.start = reinterpret_cast<uintptr_t>(at);
    scan.end = scan.start + kGameDBLargePage;
    scan.vec = reinterpret_cast<uintptr_t>(&region);
    scan.vec_len = 1;
    scan.category_mask = kPageIsHuge;
    scan.return_mask = kPageIsHuge;
    const long found = ioctl(pagemap, kPagemapScan, &scan);
    close(pagemap);
    return found == 1 && region.start == scan.start && region.end == scan.end;
}

uint64_t CGameDBPrivatePages::AheadEnd(uint64_t used) const {
    // A quarter of a large page takes a millisecond or more to fill: time
    // enough for another processor to clear the next one.
    constexpr size_t kNear = kGameDBLargePage / 4;
    if (!HasPages() || reinterpret_cast<uintptr_t>(m_View.m_Base) % kGameDBLargePage != 0 || used + kNear < m_To ||
        m_View.m_DB.m_FileBytes > m_To || m_To + kGameDBLargePage > m_View.m_Reserved || !CanTake())
        return 0;
    return m_To + kGameDBLargePage;
}

void CGameDBPrivatePages::BringInAhead(uint64_t used) {
    // A large page ahead: a run of records copied in one go (the groups of a
    // report) fills a quarter of one sooner than it is cleared.
    if (!HasPages() || m_BroughtIn >= m_To || used + kGameDBLargePage < m_BroughtIn) return;
    // The page before is long in by now (a large page written since).
    WaitForPages();
    uint8_t* const start = m_View.m_Base + m_BroughtIn;
    const size_t length =
        std::min(m_To, m_BroughtIn / kGameDBLargePage * kGameDBLargePage + kGameDBLargePage) - m_BroughtIn;
    m_BroughtIn += length;
    m_BringingIn = std::make_unique<CBesideThread>([start, length] { (void)Memory::Populate(start, length); });
}

void CGameDBPrivatePages::TakeOrBringIn(uint64_t oldEnd, uint64_t newEnd) {
    if (Take(oldEnd, newEnd)) return;
    const size_t sysPage = SystemPage();
    const size_t from = size_t(oldEnd) / sysPage * sysPage;
    uint8_t* const start = m_View.m_Base + from;
    const size_t length = size_t(newEnd) - from;
    // The new pages hold nothing to read: a first write there would otherwise
    // read around it as far as the device's read-ahead reaches (megabytes on
    // some machines), and that on the view's thread, before the helper below
    // has come to them. Each page is brought in alone instead.
    (void)madvise(start, length, MADV_RANDOM);
    m_BringingIn = std::make_unique<CBesideThread>([start, length] { (void)Memory::Populate(start, length); });
}

void CGameDBPrivatePages::WaitForPages() {
    // Pages the thread has not begun to bring in come in as they are first
    // written: nothing here waits for the thread to be scheduled.
    if (m_BringingIn) m_BringingIn->Finish(CBesideThread::Drop);
    m_BringingIn.reset();
}

void CGameDBPrivatePages::SetPublishCutForTesting(size_t bytes, std::function<void()> atCut) {
    g_publishCutAt = bytes;
    g_publishCut = std::move(atCut);
}

void CGameDBPrivatePages::SetFilePagesForTesting(bool allowed) { g_filePagesAllowed = allowed; }

bool CGameDBPrivatePages::IsMarkedAsBeingWritten(const CGameDBView& view) {
    if (!view.Base() || view.MappedSize() < kGameDBPageSize) return false;
    uint16_t mark = 0;
    std::memcpy(&mark, view.Base() + kWritingMarkAt, sizeof mark);
    return mark == kWritingMark;
}

void CGameDBPrivatePages::ClearWritingMark() {
    CGameDB& db = m_View.m_DB;
    if (!m_MarkedInFile || db.m_File < 0) return;
    // A mark that stays makes a whole file read as cut short: said, not hidden.
    if (!WriteWritingMark(db.m_File, 0))
        WriteLog(QStringLiteral("! Can't write the turn database \"%1\": %2.\r\n")
                     .arg(db.GetPath(), QString::fromLocal8Bit(std::strerror(errno))));
    m_MarkedInFile = false;
}

bool CGameDBPrivatePages::Publish() {
    CGameDB& db = m_View.m_DB;
    uint8_t* const base = m_View.m_Base;
    if (!HasPages() || !base) {
        // A mark set for pages the view then could not take.
        ClearWritingMark();
        return true;
    }
    // Nothing is mapped anew under the thread bringing pages in, nor under
    // writes the view's thread has going on beside it (a settling or closing
    // of the database may come while they are).
    m_View.JoinWritesBeside();
    WaitForPages();
    auto fail = [&](int error) {
        WriteLog(QStringLiteral("! Can't write the turn database \"%1\": %2.\r\n")
                     .arg(db.GetPath(), QString::fromLocal8Bit(std::strerror(error))));
        return false;
    };
    // The file is marked before the write begins and cleared only after it
    // ended: a write cut short anywhere leaves the mark. Page 0 among the
    // view's own pages is written with the mark in it for the same reason.
    // A write that failed leaves it too: what the view could not hand over is lost.
    if (!m_MarkedInFile) {
        if (!WriteWritingMark(db.m_File, kWritingMark)) return fail(errno);
        m_MarkedInFile = true;
    }
    // Only the pages in use: the rest of the range is beyond them and was never written.
    const size_t end = std::min<size_t>(m_View.m_Size, m_OwnTo);
    if (m_From <= size_t(kWritingMarkAt) && end >= size_t(kWritingMarkAt) + sizeof kWritingMark)
        std::memcpy(base + kWritingMarkAt, &kWritingMark, sizeof kWritingMark);
    // The write goes a chunk at a time, and each chunk written is mapped from
    // the file again at once, which frees the view's own pages under it: the
    // file's pages the next chunk is written to are made of those just freed.
    // One large write would need all the file's pages as new memory beside the
    // view's own, and on a virtual machine that hands freed memory back to its
    // host, each new page costs a fault there (the write then runs at a fifth
    // of its speed). A chunk is a whole large page where the view's own pages
    // are large ones (the system frees one only whole), else a run of small ones.
    const size_t chunk =
        reinterpret_cast<uintptr_t>(base) % kGameDBLargePage == 0 ? kGameDBLargePage : kSmallPagesChunk;
    // Tests stop the write part of the way, as a kill would, to look at the file then.
    const size_t cutAt = g_publishCut && end > m_From && g_publishCutAt < end - m_From ? m_From + g_publishCutAt : end;
    bool cut = false;
    while (m_From < m_OwnTo) {
        const size_t stop = std::min(end, (m_From / chunk + 1) * chunk);
        for (size_t at = m_From; at < stop;) {
            if (at == cutAt && g_publishCut && !std::exchange(cut, true)) g_publishCut();
            const size_t upTo = at < cutAt ? std::min(cutAt, stop) : stop;
            const ssize_t n = pwrite(db.m_File, base + at, upTo - at, off_t(at));
            if (n < 0 && errno == EINTR) continue;
            // The chunks before are the file's already; the rest is written again at the next chance.
            if (n <= 0) return fail(n < 0 ? errno : ENOSPC);
            at += size_t(n);
        }
        // The last chunk hands back the view's pages past the pages in use too.
        const size_t handed = stop >= end ? m_OwnTo : stop;
        void* p = mmap(base + m_From, handed - m_From, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, db.m_File,
                       off_t(m_From));
        // The chunk is in the file; a view that cannot map it back keeps its own
        // (written again at the next chance, the same bytes).
        if (p == MAP_FAILED) return false;
        // Pages the view had mapped for writing (see PrepareToWriteAll) stay so:
        // brought in here, from the file's pages just written, rather than by
        // the next view that writes all over the file, which would fault them
        // in one at a time, each waiting for the cut of the file's unused end
        // (see CGameDB::CutBackTo) when it comes right after this one.
        if (stop > m_From && (m_View.m_Populated < stop || !Memory::Populate(base + m_From, stop - m_From)))
            m_View.m_Populated = std::min<uint32_t>(m_View.m_Populated, uint32_t(m_From));
        m_From = handed;
    }
    if (cutAt == end && g_publishCut && !cut) g_publishCut();
    ClearWritingMark();
    m_From = m_To = m_OwnTo = m_BroughtIn = 0;
    if (db.m_PrivateWriter == this) db.m_PrivateWriter = nullptr;
    return true;
}

bool CGameDBPrivatePages::Release() {
    WaitForPages();
    const bool whole = Publish();
    // Pages the write could not hand over are lost: the file keeps its mark.
    m_MarkedInFile = false;
    if (m_View.m_DB.m_PrivateWriter == this) m_View.m_DB.m_PrivateWriter = nullptr;
    m_From = m_To = m_OwnTo = m_BroughtIn = 0;
    return whole;
}
