/*
 * Keeps one game's send queue and its turn, report and message marks in a memory-mapped file, so
 * changes reach the file without a separate save. Directory pages, chained from page 0, list
 * record pages that each hold fixed-size records of one type; records refer to one another and to
 * their strings by page and slot links. Opening checks the directory and rebuilds the page tables
 * that later lookups rely on. The queue and mark methods take m_cs, then use unlocked helpers to
 * allocate, resolve and walk records.
 */
#include "transport/core/StorageIndex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cstring>
#include <unordered_set>

namespace {

constexpr uint8_t kMagic[4] = {'K', 'I', 'D', 'X'};
constexpr uint32_t kCharsPerPiece = 30;

// Fields are copied with memcpy because records of odd sizes, such as 67 or 25 bytes, leave them
// at unaligned addresses. Values are stored in the machine's own byte order.
uint16_t Get16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
uint32_t Get32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
void Put16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// A link packs the slot in the high 16 bits and the page in the low 16: page 3, slot 2 gives
// 0x00020003.
constexpr uint32_t LinkOf(uint32_t page, uint32_t slot) { return (slot << 16) | (page & 0xFFFF); }
constexpr uint32_t PageOf(uint32_t link) { return link & 0xFFFF; }
constexpr uint32_t SlotOf(uint32_t link) { return link >> 16; }
constexpr bool IsNone(uint32_t link) { return PageOf(link) == CStorageIndex::kNoLink; }

// Writes only the 14 header bytes: the next directory page's link is at 6, the entry size at 10
// and the entry count at 12. The count of 0 is enough to make old entries behind it ignored.
void WriteDirectoryHeader(uint8_t* page) {
    std::memcpy(page, kMagic, 4);
    Put16(page + 4, 1);
    Put32(page + 6, CStorageIndex::kNoLink);
    Put16(page + 10, 8);
    Put16(page + 12, 0);
}

// A game name must not lead the file out of the storage folder.
bool UsableName(const QString& game) {
    return !game.contains(QLatin1Char('/')) && !game.contains(QChar(0)) && game != QLatin1String(".") &&
           game != QLatin1String("..");
}

}  // namespace

// Each size is the sum of the fields the methods below write. A String is 67: a flag byte, a
// 4-byte next link, a 2-byte length and 30 UTF-16 units. An unknown type gives 0, which
// LoadDirectory and AllocRecord refuse. Record pages store their size, so files with pages of a
// type whose size changes no longer load.
uint32_t CStorageIndex::RecordSize(uint32_t type) {
    switch (type) {
        case String:
            return 67;
        case Queued:
            return 25;
        case Turn:
            return 15;
        case Prep:
            return 13;
        case Message:
            return 19;
        default:
            return 0;
    }
}

CStorageIndex::CStorageIndex(const QString& folder, const QString& game) : m_game(game) {
    m_path = folder + game + QStringLiteral(".idx");
    const QString openError = QStringLiteral("! Can't open index-file \"%1%2.idx\"\n").arg(folder, game);
    if (!UsableName(game)) {
        m_error = openError;
        return;
    }
    const QByteArray native = QFile::encodeName(m_path);
    m_fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        m_error = openError;
        return;
    }
    // Opened for this object alone, as the queue must not be read twice.
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(m_fd);
        m_fd = -1;
        m_error = openError;
        return;
    }
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) {
        m_error = openError;
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    const uint64_t pages = uint64_t(st.st_size) / kPageSize;
    if (pages == 0 || pages > 0xFFFF) {
        Format();
        return;
    }
    if (!MapFile(pages * kPageSize)) {
        Format();
        return;
    }
    const uint8_t* p0 = PagePtr(0);
    // A file without the expected start is formatted in place; one with a good start but an
    // inconsistent directory goes to KeepDamagedAndRestart, which tries to keep a copy.
    if (std::memcmp(p0, kMagic, 4) != 0 || Get16(p0 + 4) != 1) {
        Format();
        return;
    }
    if (!LoadDirectory()) KeepDamagedAndRestart();
}

CStorageIndex::~CStorageIndex() {
    Unmap();
    if (m_fd >= 0) ::close(m_fd);
}

QString CStorageIndex::TakeError() {
    QString e;
    e.swap(m_error);
    return e;
}

bool CStorageIndex::MapFile(uint64_t size) {
    Unmap();
    if (size == 0) return false;
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0);
    if (p == MAP_FAILED) return false;
    m_base = static_cast<uint8_t*>(p);
    m_size = size;
    return true;
}

void CStorageIndex::Unmap() {
    if (m_base) ::munmap(m_base, m_size);
    m_base = nullptr;
    m_size = 0;
}

void CStorageIndex::Format() {
    Unmap();
    struct stat st {};
    uint64_t size = (::fstat(m_fd, &st) == 0) ? uint64_t(st.st_size) : 0;
    if (size < kPageSize) {
        if (::posix_fallocate(m_fd, 0, kPageSize) != 0 && ::ftruncate(m_fd, kPageSize) != 0) {
            m_error = QStringLiteral("! Internal error.\n");
            return;
        }
        size = kPageSize;
    }
    // A longer file keeps its size; the pages after page 0 become unreachable.
    const uint64_t pages = std::min<uint64_t>(size / kPageSize, 0xFFFF);
    if (!MapFile(pages * kPageSize)) {
        m_error = QStringLiteral("! Internal error.\n");
        return;
    }
    WriteDirectoryHeader(PagePtr(0));
    m_entries.clear();
    m_dirPages.assign(1, 0);
    m_roles.assign(pages, Unused);
    m_roles[0] = Directory;
    m_pageType.assign(pages, 0);
}

// Walks the directory chain from page 0 and rebuilds m_entries, m_dirPages, m_roles and
// m_pageType. A false return leaves them half filled, so the caller must format the index before
// using it.
bool CStorageIndex::LoadDirectory() {
    const uint32_t pages = PageCount();
    m_roles.assign(pages, Unused);
    m_pageType.assign(pages, 0);
    m_entries.clear();
    m_dirPages.clear();
    uint32_t dir = 0;
    while (true) {
        if (dir >= pages || m_roles[dir] != Unused) return false;  // out of the file, or a loop in the chain
        const uint8_t* d = PagePtr(dir);
        if (std::memcmp(d, kMagic, 4) != 0 || Get16(d + 4) != 1 || Get16(d + 10) != 8) return false;
        const uint32_t count = Get16(d + 12);
        if (count > kDirectoryCapacity) return false;
        m_roles[dir] = Directory;
        m_dirPages.push_back(dir);
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* e = d + 14 + i * 8;
            const uint32_t link = Get32(e);
            const uint32_t type = Get32(e + 4);
            const uint32_t page = PageOf(link);
            if (SlotOf(link) != 0 || page == 0 || page >= pages || RecordSize(type) == 0) return false;
            if (m_roles[page] != Unused) return false;  // a page named twice
            const uint8_t* r = PagePtr(page);
            // The record page must point back to this very entry and agree on type and record
            // size, because Record() later relies on the tables without comparing the headers
            // again.
            if (Get16(r) != dir || Get16(r + 2) != i || Get32(r + 4) != type || Get16(r + 8) != RecordSize(type) ||
                Get16(r + 10) > Capacity(type))
                return false;
            m_roles[page] = Records;
            m_pageType[page] = type;
            m_entries.push_back({dir, i, page, type});
        }
        const uint32_t next = Get32(d + 6);
        if (IsNone(next)) break;
        if (SlotOf(next) != 0) return false;
        dir = PageOf(next);
    }
    return true;
}

// An open descriptor follows its file through a rename, so m_fd then refers to the kept copy and a
// new file has to be opened under the old path.
void CStorageIndex::KeepDamagedAndRestart() {
    Unmap();
    const QString kept = m_path + QStringLiteral(".damaged");
    QFile::remove(kept);
    const bool renamed = ::rename(QFile::encodeName(m_path).constData(), QFile::encodeName(kept).constData()) == 0;
    int fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // If the rename failed, this open reached the same file, and the lock held through m_fd
    // refuses a second one. The new descriptor is then closed and the file is emptied through
    // m_fd, which keeps its lock.
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        ::close(m_fd);
        m_fd = fd;
    } else if (fd >= 0) {
        ::close(fd);
        if (::ftruncate(m_fd, 0) != 0) {
            m_error = QStringLiteral("! Internal error.\n");
            return;
        }
    } else if (::ftruncate(m_fd, 0) != 0) {
        m_error = QStringLiteral("! Internal error.\n");
        return;
    }
    Format();
    if (m_error.isEmpty())
        m_error = renamed ? QStringLiteral("! Index-file \"%1\" is damaged: kept as \"%2\", a new one was started.\n")
                                .arg(m_path, kept)
                          : QStringLiteral("! Index-file \"%1\" is damaged: a new one was started.\n").arg(m_path);
}

// Adds one zeroed page at the end and extends both page tables. mremap may move the whole mapping,
// so pointers taken from PagePtr or Record before the call are no longer valid. On failure the old
// mapping and the tables stay as they were.
bool CStorageIndex::Grow(uint32_t& newPage) {
    const uint32_t pages = PageCount();
    if (pages >= 0xFFFF) return false;  // page numbers are 16 bits and 0xFFFF means no link
    const uint64_t newSize = uint64_t(pages + 1) * kPageSize;
    // Reserve the blocks so that a full disk fails here, not as a fault on first write.
    if (::posix_fallocate(m_fd, off_t(pages) * kPageSize, kPageSize) != 0) return false;
    void* p = ::mremap(m_base, m_size, newSize, MREMAP_MAYMOVE);
    if (p == MAP_FAILED) return false;
    m_base = static_cast<uint8_t*>(p);
    m_size = newSize;
    std::memset(PagePtr(pages), 0, kPageSize);
    m_roles.push_back(Unused);
    m_pageType.push_back(0);
    newPage = pages;
    return true;
}

uint32_t CStorageIndex::SlotsUsed(uint32_t page) const {
    const uint32_t type = m_pageType[page];
    const uint32_t used = Get16(PagePtr(page) + 10);
    const uint32_t cap = Capacity(type);
    return used < cap ? used : cap;
}

// Gives null when the page is unknown or holds another type, or the slot was not handed out yet. A
// freed record still resolves, so callers that care must test its flag byte, which is 0 while in
// use.
uint8_t* CStorageIndex::Record(uint32_t link, uint32_t type) const {
    if (!m_base || IsNone(link)) return nullptr;
    const uint32_t page = PageOf(link);
    if (page >= m_roles.size() || m_roles[page] != Records || m_pageType[page] != type) return nullptr;
    const uint32_t slot = SlotOf(link);
    if (slot >= SlotsUsed(page)) return nullptr;
    return PagePtr(page) + 12 + size_t(slot) * RecordSize(type);
}

// A bound for chain walks: a chain without a loop cannot have more records than all pages could
// hold, so a loop in a damaged file ends the walk instead of hanging it.
uint32_t CStorageIndex::ChainLimit(uint32_t type) const { return PageCount() * Capacity(type) + 1; }

// Takes the first freed slot of the type, else the next slot of a page with room, else a new page.
// The flag byte is 0 on return, but a reused slot keeps its other old bytes, so the caller must
// write each field. Gives kNoLink when the file cannot grow.
uint32_t CStorageIndex::AllocRecord(uint32_t type) {
    const uint32_t size = RecordSize(type);
    if (!m_base || size == 0) return kNoLink;
    int roomPage = -1;
    for (const Entry& e : m_entries) {
        if (e.type != type) continue;
        const uint32_t used = SlotsUsed(e.page);
        uint8_t* base = PagePtr(e.page) + 12;
        for (uint32_t s = 0; s < used; ++s) {
            if (base[s * size] != 0) {
                base[s * size] = 0;
                return LinkOf(e.page, s);
            }
        }
        if (roomPage < 0 && 12 + (used + 1) * size <= kPageSize) roomPage = int(e.page);
    }
    if (roomPage < 0) {
        uint32_t r = 0;
        if (!Grow(r)) return kNoLink;
        // The entry goes into the first directory page with room, else a new one.
        uint32_t dir = kNoLink;
        for (uint32_t d : m_dirPages) {
            // The header takes 14 bytes and each entry 8, so a page with 3 entries needs 14 + 4 *
            // 8 = 46 bytes to take one more.
            if (14u + (uint32_t(Get16(PagePtr(d) + 12)) + 1u) * 8u <= kPageSize) {
                dir = d;
                break;
            }
        }
        if (dir == kNoLink) {
            uint32_t nd = 0;
            if (!Grow(nd)) return kNoLink;
            WriteDirectoryHeader(PagePtr(nd));
            Put32(PagePtr(m_dirPages.back()) + 6, LinkOf(nd, 0));
            m_roles[nd] = Directory;
            m_dirPages.push_back(nd);
            dir = nd;
        }
        uint8_t* d = PagePtr(dir);
        const uint16_t index = Get16(d + 12);
        Put32(d + 14 + index * 8, LinkOf(r, 0));
        Put32(d + 14 + index * 8 + 4, type);
        Put16(d + 12, uint16_t(index + 1));
        // The page's own header mirrors its directory entry; LoadDirectory rejects the file if the
        // two differ.
        uint8_t* rp = PagePtr(r);
        Put16(rp, uint16_t(dir));
        Put16(rp + 2, index);
        Put32(rp + 4, type);
        Put16(rp + 8, uint16_t(size));
        Put16(rp + 10, 0);
        m_roles[r] = Records;
        m_pageType[r] = type;
        // Directory order: entries of later directory pages come after this one.
        Entry entry{dir, index, r, type};
        // m_entries keeps the order LoadDirectory would produce, so the queue is read in the same
        // order after the file is reopened. Directory pages are ranked by their place in the
        // chain, not by page number.
        auto pos = m_entries.end();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            const auto dirRank = [&](uint32_t dp) {
                return size_t(std::find(m_dirPages.begin(), m_dirPages.end(), dp) - m_dirPages.begin());
            };
            if (dirRank(it->dirPage) > dirRank(dir)) {
                pos = it;
                break;
            }
        }
        m_entries.insert(pos, entry);
        roomPage = int(r);
    }
    uint8_t* rp = PagePtr(uint32_t(roomPage));
    // The old count is the new slot's number: with 4 slots used, the record goes to slot 4 and the
    // count becomes 5.
    const uint16_t slot = Get16(rp + 10);
    Put16(rp + 10, uint16_t(slot + 1));
    uint8_t* rec = rp + 12 + size_t(slot) * size;
    std::memset(rec, 0, size);
    return LinkOf(uint32_t(roomPage), slot);
}

// Splits the text into pieces of up to 30 UTF-16 units: 70 units make 30, 30 and 10. An empty text
// takes no record and gives kNoLink with true, so only the return value shows a failure.
bool CStorageIndex::WriteString(const QString& text, uint32_t& link) {
    link = kNoLink;
    if (text.isEmpty()) return true;
    uint32_t prev = kNoLink;
    qsizetype pos = 0;
    while (pos < text.size()) {
        const uint32_t rec = AllocRecord(String);
        if (IsNone(rec)) {
            // Keep the chain well formed: give back what was written and report failure.
            FreeChain(link);
            link = kNoLink;
            return false;
        }
        const uint32_t n = uint32_t(std::min<qsizetype>(kCharsPerPiece, text.size() - pos));
        // The piece is complete, with no next link, before the previous one points to it, so
        // FreeChain can walk what exists if the next allocation fails.
        uint8_t* r = Record(rec, String);
        r[0] = 0;
        Put32(r + 1, kNoLink);
        Put16(r + 5, uint16_t(n));
        std::memcpy(r + 7, text.utf16() + pos, n * 2);
        if (IsNone(prev))
            link = rec;
        else if (uint8_t* p = Record(prev, String))
            Put32(p + 1, rec);
        prev = rec;
        pos += n;
    }
    return true;
}

// Joins the pieces until the chain ends. At a freed, unresolvable or badly sized piece it stops
// and returns what it has so far.
QString CStorageIndex::ReadString(uint32_t link) const {
    QString out;
    uint32_t limit = ChainLimit(String);
    while (!IsNone(link) && limit-- > 0) {
        const uint8_t* r = Record(link, String);
        if (!r || r[0] != 0) break;
        const uint32_t n = Get16(r + 5);
        if (n == 0 || n > kCharsPerPiece) break;
        char16_t buf[kCharsPerPiece];
        std::memcpy(buf, r + 7, n * 2);
        out.append(QStringView(buf, n));
        link = Get32(r + 1);
    }
    return out;
}

bool CStorageIndex::MatchString(uint32_t link, const QString& text) const {
    qsizetype pos = 0;
    uint32_t limit = ChainLimit(String);
    while (!IsNone(link)) {
        if (limit-- == 0) return false;
        const uint8_t* r = Record(link, String);
        if (!r || r[0] != 0) return false;
        const uint32_t n = Get16(r + 5);
        // A piece longer than the rest of text cannot match, and comparing it would read past the
        // end of text.
        if (n == 0 || n > kCharsPerPiece || qsizetype(n) > text.size() - pos) return false;
        if (std::memcmp(r + 7, text.utf16() + pos, n * 2) != 0) return false;
        pos += n;
        link = Get32(r + 1);
    }
    return pos == text.size();
}

// Marks each piece as free for AllocRecord to reuse. Only the flag byte changes, so the next link
// can still be read; a piece already free ends the walk.
void CStorageIndex::FreeChain(uint32_t link) {
    uint32_t limit = ChainLimit(String);
    while (!IsNone(link) && limit-- > 0) {
        uint8_t* r = Record(link, String);
        if (!r || r[0] != 0) break;
        r[0] = 1;
        link = Get32(r + 1);
    }
}

uint32_t CStorageIndex::WriteStringLocked(const QString& text) {
    CSingleLock lock(m_cs);
    uint32_t link;
    WriteString(text, link);
    return link;
}

QString CStorageIndex::ReadStringLocked(uint32_t link) {
    CSingleLock lock(m_cs);
    return ReadString(link);
}

// ---------------------------------------------------------------------------
// Send queue

bool CStorageIndex::QueueItem(const S_TRANSPORT_RACE_INFORMATION& race, const QString& text, const QString& id,
                              S_OUTPUTLINK::tagOutType type) {
    CSingleLock lock(m_cs);
    if (!m_base) return false;
    uint32_t links[4];
    const QString* texts[4] = {&race.Race, &race.Password, &text, &id};
    for (int i = 0; i < 4; ++i) {
        if (!WriteString(*texts[i], links[i])) {
            // The failed WriteString has already given back its own pieces, so only the strings
            // before it are freed.
            for (int j = 0; j < i; ++j) FreeChain(links[j]);
            return false;
        }
    }
    // The record is allocated last, once all four strings are stored. A failed allocation gives
    // kNoLink, which Record turns into null.
    const uint32_t rec = AllocRecord(Queued);
    uint8_t* r = Record(rec, Queued);
    if (!r) {
        for (uint32_t l : links) FreeChain(l);
        return false;
    }
    r[0] = 0;
    Put32(r + 1, links[0]);
    Put32(r + 5, links[1]);
    Put16(r + 9, uint16_t(race.Turn));
    Put16(r + 11, uint16_t(race.Section));
    Put32(r + 13, uint32_t(int32_t(type)));
    Put32(r + 17, links[2]);
    Put32(r + 21, links[3]);
    return true;
}

bool CStorageIndex::IsQueueEmpty() {
    if (!m_error.isEmpty() && !m_base) return true;
    CSingleLock lock(m_cs);
    const uint32_t size = RecordSize(Queued);
    for (const Entry& e : m_entries) {
        if (e.type != Queued) continue;
        const uint8_t* base = PagePtr(e.page) + 12;
        const uint32_t used = SlotsUsed(e.page);
        for (uint32_t s = 0; s < used; ++s)
            if (base[s * size] == 0) return false;
    }
    return true;
}

// Removed items stay in a page's used count, so the flags are counted instead: 5 used slots with 2
// freed give 3.
size_t CStorageIndex::QueueCount() {
    CSingleLock lock(m_cs);
    size_t n = 0;
    const uint32_t size = RecordSize(Queued);
    for (const Entry& e : m_entries) {
        if (e.type != Queued) continue;
        const uint8_t* base = PagePtr(e.page) + 12;
        for (uint32_t s = 0; s < SlotsUsed(e.page); ++s) n += base[s * size] == 0;
    }
    return n;
}

// Start with kNoLink in cursor; a true return leaves the item's link there, in the form
// RemoveQueueItem takes. Items come in slot order, which can differ from the order of queuing: an
// item that reuses freed slot 0 is read before older ones in slots 1 and 2. At the end cursor is
// kNoLink again, so one more call starts over.
bool CStorageIndex::NextQueueItem(uint32_t& cursor, S_MSG_OUTPUT& out) {
    CSingleLock lock(m_cs);
    if (!m_base) {
        cursor = kNoLink;
        return false;
    }
    const uint32_t size = RecordSize(Queued);
    size_t startEntry = 0;
    uint32_t startSlot = 0;
    if (!IsNone(cursor)) {
        const uint32_t page = PageOf(cursor);
        // The cursor is a position, so its item may have been removed since the last call: the
        // page keeps its entry and the scan goes on from the next slot.
        auto it = std::find_if(m_entries.begin(), m_entries.end(),
                               [&](const Entry& e) { return e.page == page && e.type == Queued; });
        if (it == m_entries.end()) {
            cursor = kNoLink;
            return false;
        }
        startEntry = size_t(it - m_entries.begin());
        startSlot = SlotOf(cursor) + 1;
    }
    for (size_t i = startEntry; i < m_entries.size(); ++i) {
        const Entry& e = m_entries[i];
        if (e.type != Queued) continue;
        const uint8_t* base = PagePtr(e.page) + 12;
        const uint32_t used = SlotsUsed(e.page);
        for (uint32_t s = (i == startEntry ? startSlot : 0); s < used; ++s) {
            if (base[s * size] == 0) {
                cursor = LinkOf(e.page, s);
                ReadQueueItem(cursor, out);
                return true;
            }
        }
    }
    cursor = kNoLink;
    return false;
}

void CStorageIndex::ReadQueueItem(uint32_t link, S_MSG_OUTPUT& out) const {
    const uint8_t* r = Record(link, Queued);
    if (!r) return;
    out.Race.Race = ReadString(Get32(r + 1));
    out.Race.Password = ReadString(Get32(r + 5));
    out.Id = ReadString(Get32(r + 21));
    out.Text = ReadString(Get32(r + 17));
    out.Game = m_game;
    out.Race.Turn = Get16(r + 9);
    out.Race.Section = Get16(r + 11);
    out.Type = static_cast<S_OUTPUTLINK::tagOutType>(int32_t(Get32(r + 13)));
}

void CStorageIndex::RemoveQueueItem(uint32_t link) {
    CSingleLock lock(m_cs);
    uint8_t* r = Record(link, Queued);
    // A second removal must do nothing: the freed record still holds its old links, and their
    // strings may have been reused by now.
    if (!r || r[0] != 0) return;
    r[0] = 1;
    FreeChain(Get32(r + 21));
    FreeChain(Get32(r + 17));
    FreeChain(Get32(r + 5));
    FreeChain(Get32(r + 1));
}

// ---------------------------------------------------------------------------
// Marks

uint32_t CStorageIndex::FindFirst(uint32_t type, const QString& name) {
    // Needs the name link at offset 5, as in Turn, Prep and Message records; a Queued record has
    // the password there. The head of a chain was allocated before its followers, so the scan
    // meets it first.
    const uint32_t size = RecordSize(type);
    // Records of one chain share one name string: a string already found not
    // to match is not compared again.
    std::unordered_set<uint32_t> mismatched;
    for (const Entry& e : m_entries) {
        if (e.type != type) continue;
        const uint8_t* base = PagePtr(e.page) + 12;
        const uint32_t used = SlotsUsed(e.page);
        for (uint32_t s = 0; s < used; ++s) {
            const uint8_t* r = base + s * size;
            if (r[0] != 0) continue;
            const uint32_t nameLink = Get32(r + 5);
            if (mismatched.count(nameLink)) continue;
            if (MatchString(nameLink, name)) return LinkOf(e.page, s);
            mismatched.insert(nameLink);
        }
    }
    return kNoLink;
}

// Keeps the turns of a race as a chain. A turn already present only has its state replaced; a new
// one is added at the end. After turns 5 and 6, the record of 5 is the head and links to that of
// 6.
void CStorageIndex::MarkTurnState(const QString& race, int32_t turn, uint16_t state) {
    CSingleLock lock(m_cs);
    if (!m_base) return;
    uint32_t link = FindFirst(Turn, race);
    if (IsNone(link)) {
        uint32_t name;
        if (!WriteString(race, name)) return;
        const uint32_t rec = AllocRecord(Turn);
        uint8_t* r = Record(rec, Turn);
        if (!r) {
            FreeChain(name);
            return;
        }
        Put32(r + 1, kNoLink);
        Put32(r + 5, name);
        Put16(r + 9, uint16_t(turn));
        Put32(r + 11, state);
        return;
    }
    uint32_t limit = ChainLimit(Turn);
    uint32_t last = link;
    while (!IsNone(link) && limit-- > 0) {
        uint8_t* r = Record(link, Turn);
        if (!r) break;
        // The stored turn has 16 bits and is compared as 32, so only turns from 0 to 65535 can
        // match.
        if (uint32_t(Get16(r + 9)) == uint32_t(turn)) {
            Put32(r + 11, state);
            return;
        }
        last = link;
        link = Get32(r + 1);
    }
    const uint32_t nameLink = Get32(Record(last, Turn) + 5);
    const uint32_t rec = AllocRecord(Turn);
    uint8_t* r = Record(rec, Turn);
    if (!r) return;
    Put32(r + 1, kNoLink);
    Put32(r + 5, nameLink);
    Put16(r + 9, uint16_t(turn));
    Put32(r + 11, state);
    if (uint8_t* l = Record(last, Turn))  // the mapping may have moved while growing
        Put32(l + 1, rec);
}

void CStorageIndex::MarkTurn(const QString& race, int32_t turn) { MarkTurnState(race, turn, 1); }

void CStorageIndex::MarkTurnEmpty(const QString& race, int32_t turn) { MarkTurnState(race, turn, 2); }

// Either state counts as marked: 1 from MarkTurn and 2 from MarkTurnEmpty.
bool CStorageIndex::IsTurnMarked(const QString& race, int32_t turn) {
    CSingleLock lock(m_cs);
    if (!m_base) return false;
    uint32_t link = FindFirst(Turn, race);
    uint32_t limit = ChainLimit(Turn);
    while (!IsNone(link) && limit-- > 0) {
        const uint8_t* r = Record(link, Turn);
        if (!r) return false;
        if (uint32_t(Get16(r + 9)) == uint32_t(turn)) return true;
        link = Get32(r + 1);
    }
    return false;
}

void CStorageIndex::MarkPrep(const QString& race, int32_t turn, int32_t report) {
    // Report 0 also marks the turn itself, with state 1 even if it was marked empty before.
    // MarkTurn takes m_cs itself, so it runs before the lock below.
    if (report == 0) MarkTurn(race, turn);
    CSingleLock lock(m_cs);
    if (!m_base) return;
    uint32_t link = FindFirst(Prep, race);
    uint32_t nameLink;
    // Stays kNoLink only when the race has no chain yet. That later tells whether nameLink was
    // written by this call and may be freed on failure, or is shared with older records.
    uint32_t last = kNoLink;
    if (IsNone(link)) {
        if (!WriteString(race, nameLink)) return;
    } else {
        uint32_t limit = ChainLimit(Prep);
        last = link;
        while (!IsNone(link) && limit-- > 0) {
            const uint8_t* r = Record(link, Prep);
            if (!r) break;
            if (uint32_t(Get16(r + 9)) == uint32_t(turn) && uint32_t(Get16(r + 11)) == uint32_t(report)) return;
            last = link;
            link = Get32(r + 1);
        }
        nameLink = Get32(Record(last, Prep) + 5);
    }
    const uint32_t rec = AllocRecord(Prep);
    uint8_t* r = Record(rec, Prep);
    if (!r) {
        if (IsNone(last)) FreeChain(nameLink);
        return;
    }
    Put32(r + 1, kNoLink);
    Put32(r + 5, nameLink);
    Put16(r + 9, uint16_t(turn));
    Put16(r + 11, uint16_t(report));
    if (!IsNone(last))
        if (uint8_t* l = Record(last, Prep)) Put32(l + 1, rec);
}

bool CStorageIndex::IsPrepMarked(const QString& race, int32_t turn, int32_t report) {
    CSingleLock lock(m_cs);
    if (!m_base) return false;
    uint32_t link = FindFirst(Prep, race);
    uint32_t limit = ChainLimit(Prep);
    while (!IsNone(link) && limit-- > 0) {
        const uint8_t* r = Record(link, Prep);
        if (!r) return false;
        if (uint32_t(Get16(r + 9)) == uint32_t(turn) && uint32_t(Get16(r + 11)) == uint32_t(report)) return true;
        link = Get32(r + 1);
    }
    return false;
}

// Each record has two strings: the section, shared by the whole chain, and its own name. A name
// already in the chain is not added again; that test is exact, so "A.rep" and "a.rep" get a record
// each.
void CStorageIndex::MarkMessage(const QString& section, const QString& name) {
    CSingleLock lock(m_cs);
    if (!m_base) return;
    uint32_t link = FindFirst(Message, section);
    uint32_t sectionLink;
    uint32_t last = kNoLink;
    if (IsNone(link)) {
        if (!WriteString(section, sectionLink)) return;
    } else {
        uint32_t limit = ChainLimit(Message);
        last = link;
        while (!IsNone(link) && limit-- > 0) {
            const uint8_t* r = Record(link, Message);
            if (!r) break;
            if (MatchString(Get32(r + 9), name)) return;
            last = link;
            link = Get32(r + 1);
        }
        sectionLink = Get32(Record(last, Message) + 5);
    }
    uint32_t nameLink;
    if (!WriteString(name, nameLink)) {
        // The section string is freed only if this call wrote it; otherwise older records still
        // use it.
        if (IsNone(last)) FreeChain(sectionLink);
        return;
    }
    const uint32_t rec = AllocRecord(Message);
    uint8_t* r = Record(rec, Message);
    if (!r) {
        FreeChain(nameLink);
        if (IsNone(last)) FreeChain(sectionLink);
        return;
    }
    Put32(r + 1, kNoLink);
    Put32(r + 5, sectionLink);
    Put32(r + 9, nameLink);
    Put32(r + 13, kNoLink);
    Put16(r + 17, 0);
    if (!IsNone(last))
        if (uint8_t* l = Record(last, Message)) Put32(l + 1, rec);
}

bool CStorageIndex::IsMessageMarked(const QString& section, const QString& name) {
    CSingleLock lock(m_cs);
    if (!m_base) return false;
    uint32_t link = FindFirst(Message, section);
    uint32_t limit = ChainLimit(Message);
    while (!IsNone(link) && limit-- > 0) {
        const uint8_t* r = Record(link, Message);
        if (!r) return false;
        // Case is ignored for the name, so a mark for "A.rep" also answers for "a.rep"; the
        // section is matched exactly by FindFirst.
        if (ReadString(Get32(r + 9)).compare(name, Qt::CaseInsensitive) == 0) return true;
        link = Get32(r + 1);
    }
    return false;
}

// Works by removal: the caller passes candidate names and is left with those not marked in the
// section "Direct". A marked name takes out all its exact copies; a copy in another case stays.
void CStorageIndex::GetMessageNames(QStringList& names) {
    CSingleLock lock(m_cs);
    if (!m_base) return;
    uint32_t link = FindFirst(Message, QStringLiteral("Direct"));
    uint32_t limit = ChainLimit(Message);
    while (!IsNone(link) && limit-- > 0) {
        const uint8_t* r = Record(link, Message);
        if (!r) return;
        names.removeAll(ReadString(Get32(r + 9)));
        link = Get32(r + 1);
    }
}
