/*
 * Keeps one turn database file: opens and checks it, grows or cuts it, and lends mappings of it to
 * the views that read and write its records. Record access goes through a CGameDBView built on
 * this object, so the file's size fields must be right before a view is made. Mappings are handed
 * on between views as spares or as one counted live mapping, all under m_SpareLock and tied to a
 * file generation. The lookup caches hold links into the file and are dropped whenever its content
 * may be replaced.
 */
#include "client/turndata/GameDB.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <array>
#include <cerrno>
#include <system_error>
#include <utility>

#include "client/foundation/Log.h"
#include "client/turndata/BesideThread.h"
#include "client/turndata/GameDBClock.h"
#include "client/turndata/GameDBPrivatePages.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/GameDBView.h"
#include "client/turndata/GameFormulas.h"

CGameDB::CGameDB() : m_LastUse(GameDBTickCount()) {}

CGameDB::~CGameDB() { Close(); }

// The descriptor goes last: a cut still running on another thread uses its number, which the
// system could give to another file once closed. Closing an already closed database is harmless,
// so the open paths begin with it.
void CGameDB::Close() {
    PublishPrivatePages();
    FinishCut();
    DropSpareMappings();
    if (m_File >= 0) ::close(m_File);
    m_File = -1;
}

// Brings the file to rest as Close does, but keeps the descriptor and the spare mappings for the
// next view.
void CGameDB::Settle() {
    PublishPrivatePages();
    FinishCut();
}

void CGameDB::PublishPrivatePages() {
    if (m_PrivateWriter) m_PrivateWriter->Publish();
}

// The new size counts at once while the truncation runs beside the caller; the old end is saved
// for FinishCut to restore. There is room for one saved end, so an earlier cut is finished first.
// Cutting 8 MB to 5 MB sets m_FileBytes to 5 MB and m_CutFrom to 8 MB.
void CGameDB::CutBackTo(uint64_t size) {
    FinishCut();
    m_CutFrom = m_FileBytes;
    m_CutZeroFrom = m_ZeroFrom;
    m_FileBytes = size;
    m_ZeroFrom = m_FileBytes;
    m_GrownAhead = false;
    // Copied so that the task reads no field of this object from its thread.
    const int file = m_File;
    m_Cutting = std::make_unique<CBesideThread>([file, size] {
        if (ftruncate(file, off_t(size)) != 0) throw std::system_error(errno, std::generic_category());
    });
}

void CGameDB::FinishCut() {
    if (!m_Cutting) return;
    try {
        // RunHere, not Drop: a cut that no thread has begun must still happen, as the size fields
        // already count on it.
        m_Cutting->Finish(CBesideThread::RunHere);
    } catch (const std::system_error&) {
        // The file keeps its end: it is cut back when the next writable view closes.
        m_FileBytes = m_CutFrom;
        m_ZeroFrom = m_CutZeroFrom;
        m_GrownAhead = true;
    }
    m_Cutting.reset();
}

// On success the mapping leaves its place and belongs to the caller. A read-only request falls
// back to the writable spare, but a writable one never gets the read-only spare. The generation is
// set even when the result is false, so that a mapping the caller makes itself can be offered back
// with it.
bool CGameDB::TakeSpareMapping(bool writable, size_t size, uint64_t& generation, S_SPAREMAP& map) {
    S_SPAREMAP spare;
    {
        std::lock_guard<std::mutex> lock(m_SpareLock);
        generation = m_FileGeneration;
        if (!writable) std::swap(spare, m_Spare[kReadSpare]);
        if (!spare.base) std::swap(spare, m_Spare[kWriteSpare]);
    }
    if (!spare.base) return false;
    // Too short for the request and already out of its place, so it is unmapped here or it would
    // leak.
    if (spare.reserved < size) {
        munmap(spare.base, spare.reserved);
        return false;
    }
    map = spare;
    return true;
}

void CGameDB::KeepSpareMapping(const S_SPAREMAP& map, uint64_t generation) {
    // A kept writable mapping serves the read-only views as well: a read-only
    // one beside it would only hold every page of the file a second time.
    S_SPAREMAP dropped = map;
    {
        std::lock_guard<std::mutex> lock(m_SpareLock);
        S_SPAREMAP& place = m_Spare[map.writable ? kWriteSpare : kReadSpare];
        // A mapping from before the last DropSpareMappings may show a file since replaced, so it
        // is refused, as is one whose place is taken.
        if (generation == m_FileGeneration && !place.base && (map.writable || !m_Spare[kWriteSpare].base)) {
            place = map;
            dropped = map.writable ? std::exchange(m_Spare[kReadSpare], S_SPAREMAP()) : S_SPAREMAP();
        }
    }
    // Unmapped after the lock is released, so other threads don't wait for it. This is the refused
    // mapping, or the read-only spare that a writable one displaced.
    if (dropped.base) munmap(dropped.base, dropped.reserved);
}

bool CGameDB::ShareLiveMapping(size_t size, uint64_t& generation, S_SPAREMAP& map) {
    std::lock_guard<std::mutex> lock(m_SpareLock);
    if (m_Live.users == 0 || m_Live.generation != m_FileGeneration || m_Live.map.reserved < size) return false;
    ++m_Live.users;
    generation = m_Live.generation;
    map = m_Live.map;
    return true;
}

// Registers the caller's mapping with the caller as its first user. On false nothing was
// registered and the mapping remains the caller's alone.
bool CGameDB::OfferLiveMapping(const S_SPAREMAP& map, uint64_t generation) {
    std::lock_guard<std::mutex> lock(m_SpareLock);
    if (m_Live.users != 0 || generation != m_FileGeneration) return false;
    m_Live = S_LIVEMAP{map, generation, 1};
    return true;
}

// Called once for each successful share or offer. True tells the last user that the mapping is now
// its own to dispose of; nothing is unmapped here.
bool CGameDB::LeaveLiveMapping() {
    std::lock_guard<std::mutex> lock(m_SpareLock);
    if (--m_Live.users > 0) return false;
    m_Live = S_LIVEMAP();
    return true;
}

void CGameDB::DropSpareMappings() {
    std::lock_guard<std::mutex> lock(m_SpareLock);
    // Mappings in use at this moment can't be unmapped, but the new generation keeps them from
    // being shared or kept later.
    ++m_FileGeneration;
    for (S_SPAREMAP& spare : m_Spare) {
        if (spare.base) munmap(spare.base, spare.reserved);
        spare = S_SPAREMAP();
    }
}

void CGameDB::StampLastUse() { m_LastUse = GameDBTickCount(); }

QString CGameDB::GetPath() const { return m_Folder + u'/' + m_FileName; }

uint32_t CGameDB::GetOptions() const { return m_Owner ? m_Owner->GetOptions() : 0; }

bool CGameDB::OpenFile(bool create) {
    Close();
    const QByteArray path = QFile::encodeName(GetPath());
    m_File = ::open(path.constData(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0644);
    return m_File >= 0;
}

bool CGameDB::Open(const QString& folder, const S_GAMEKEY& key, uint32_t size, CGameDBRegistry* owner) {
    Close();
    const QString fileName = FormatGameDBFileName(key);
    if (fileName.isEmpty()) return false;
    m_Owner = owner;
    m_RaceName = key.raceName;
    m_Key = key;
    m_Folder = folder;
    m_FileName = fileName;
    if (!OpenFile(true)) return false;
    struct stat st {};
    // Only ever lengthens the file. With size 4096 and a file of 10000 bytes, m_Size becomes 4096
    // and m_FileBytes stays 10000.
    if (fstat(m_File, &st) != 0 || (uint64_t(st.st_size) < size && ftruncate(m_File, off_t(size)) != 0)) {
        Close();
        return false;
    }
    m_Size = size;
    m_FileBytes = std::max<uint64_t>(uint64_t(st.st_size), size);
    m_ZeroFrom = m_FileBytes;
    m_GrownAhead = false;
    StampLastUse();
    return true;
}

// Leaves the file closed even on success; Reopen opens it again. A file that can't be opened or is
// shorter than a page fails without a log line.
bool CGameDB::OpenAndCheck(const QString& folder, const QString& fileName, const std::u16string& raceName,
                           CGameDBRegistry* owner) {
    Close();
    m_RaceName = raceName;
    m_Owner = owner;
    m_Folder = folder;
    m_FileName = fileName;
    m_Key = ParseGameDBFileName(fileName);
    if (!OpenFile(false)) return false;
    struct stat st {};
    if (fstat(m_File, &st) != 0 || st.st_size < off_t(kGameDBPageSize)) {
        Close();
        return false;
    }
    // Clamped, not wrapped: a 5 GiB file gives 0xFFFFFFFF here, while m_FileBytes keeps the full
    // length.
    m_Size = uint32_t(std::min<uint64_t>(uint64_t(st.st_size), 0xFFFFFFFFu));
    m_FileBytes = uint64_t(st.st_size);
    m_ZeroFrom = m_FileBytes;
    m_GrownAhead = false;
    QString message;
    {
        CGameDBView view(*this, CGameDBView::ReadOnly);
        if (!view) {
            message = QStringLiteral("Can't read file \"%1\".\r\n");
        } else {
            const S_STORAGELINK entry = view.FindDirEntry(kKeyReport, RK_HEADER);
            const auto* header = view.RecordAt<RK_HEADER>(S_STORAGELINK(view.EntryPage(entry), 0));
            // What this program writes: the file's header is compared with it, its time aside.
            const std::array<uint8_t, 14> stamp = MakeHeaderStamp();
            // Low byte first: bytes 2 and 1 give 258.
            const uint16_t version = uint16_t(stamp[4] | (stamp[5] << 8));
            if (!header || std::memcmp(header->signature, stamp.data(), 4) != 0)
                message = QStringLiteral("\"%1\" is not valid DB-file.\r\n");
            else if (header->version < version)
                message = QStringLiteral("\"%1\" has older version number than required.\r\n");
            else if (header->version > version)
                message = QStringLiteral("\"%1\" has newer version number than required. You have to update ZELK.\r\n");
            else if (CGameDBPrivatePages::IsMarkedAsBeingWritten(view))
                // Part of what was written may be missing: opened, it would pass for whole.
                message = QStringLiteral(
                    "\"%1\" was not written to its end (the program stopped while it wrote "
                    "it) and is not opened. Import its report again.\r\n");
        }
    }
    Close();
    if (!message.isEmpty()) {
        WriteLog(message.arg(fileName));
        return false;
    }
    return true;
}

// Reports no result: after a failure the file is simply still closed.
void CGameDB::Reopen() {
    if (m_File >= 0) return;
    if (!OpenFile(false)) {
        Close();
        return;
    }
    // The file may have been changed or replaced while it was closed: its
    // layout is taken from the file as it is now, never from before (growing
    // from a stale end would leave pages out of the directory).
    struct stat st {};
    if (fstat(m_File, &st) != 0) {
        Close();
        return;
    }
    m_Size = uint32_t(std::min<uint64_t>(uint64_t(st.st_size), 0xFFFFFFFFu));
    m_FileBytes = uint64_t(st.st_size);
    m_GrownAhead = false;
    ++m_DirStamp;
    // The lookup caches hold links into the file as it was.
    DropCaches();
}

void CGameDB::DropCaches() {
    m_PlanetNames.clear();
    m_PlanetNumbers.clear();
    m_Races.clear();
    m_RaceAreas.clear();
    m_Heroes.clear();
    // An empty cache alone would look like a database without such records, so each is also marked
    // stale.
    m_PlanetNamesStale = m_PlanetNumbersStale = m_RacesStale = m_RaceAreasStale = m_HeroesStale = true;
}

bool CGameDB::Clear() {
    // The caches hold links into the pages being freed.
    DropCaches();
    CGameDBView view(*this, CGameDBView::AllAccess);
    if (!view) return false;
    view.ClearAll();
    return true;
}

bool CGameDB::RevertToReport() {
    DropCaches();
    CGameDBView view(*this, CGameDBView::AllAccess);
    if (!view) return false;
    view.PrepareToWriteAll();
    view.RevertAll();
    return true;
}

bool CGameDB::HasRaceMarks() {
    CGameDBView view(*this, CGameDBView::ReadOnly);
    if (!view) return false;
    return view.UsedSlots(view.PageOfEntry(view.FindDirEntry(kKeyReport, RK_RACEMARK))) > 0;
}

// A database that can't be viewed gives false and an empty list, never the caller's old lines.
bool CGameDB::GetOrders(std::vector<S_ORDERLINE>& lines) {
    lines.clear();
    CGameDBView view(*this, CGameDBView::AllAccess);
    if (!view) return false;
    const S_STORAGELINK entry = view.FirstPage(RK_ORDER, kKeyReport);
    view.ForEach<RK_ORDER>(entry, [&](const S_STORAGELINK&, S_ORDERRECORD* r) {
        S_ORDERLINE line;
        line.status = r->status;
        line.line = view.ReadString(r->text);
        line.message = view.ReadString(r->message);
        line.normalized = view.ReadString(r->normalized);
        // One more than the text: "abc" gives 4.
        line.length = int32_t(line.line.size()) + 1;
        lines.push_back(std::move(line));
        return true;
    });
    return true;
}

// Gives 1 when there are no orders and 2 when an order follows the last "Sent at" comment;
// otherwise 0, also when no view can be had. The last line that decides wins: "# Sent at 10" then
// "a b" gives 2, the reverse 0. Other comments change nothing.
int CGameDB::GetOrdersState() {
    CGameDBView view(*this, CGameDBView::ReadOnly);
    if (!view) return 0;
    const S_STORAGELINK entry = view.FindDirEntry(kKeyReport, RK_ORDER);
    if (view.UsedSlots(view.PageOfEntry(entry)) == 0) return 1;
    int state = 0;
    view.ForEach<RK_ORDER>(entry, [&](const S_STORAGELINK&, S_ORDERRECORD* r) {
        std::u16string line = view.ReadString(r->text);
        const size_t b = line.find_first_not_of(u" \t");
        // Blank lines decide nothing, and line[0] below needs at least one character.
        if (b == std::u16string::npos) return true;
        line = line.substr(b, line.find_last_not_of(u" \t") - b + 1);
        if (line[0] != u'#')
            state = 2;
        else if (line.find(u" Sent at ") != std::u16string::npos)
            state = 0;
        return true;
    });
    return state;
}

// Copies the header out, since the record is reached through a view that ends with this call.
bool CGameDB::GetHeader(S_GAMEDBHEADER& header) {
    CGameDBView view(*this, CGameDBView::ReadOnly);
    if (!view) return false;
    const auto* h =
        view.RecordAt<RK_HEADER>(S_STORAGELINK(view.EntryPage(view.FindDirEntry(kKeyReport, RK_HEADER)), 0));
    if (!h) return false;
    std::memcpy(&header, h, sizeof header);
    return true;
}

// An unreadable header also answers false.
bool CGameDB::NeedsPostImport() {
    S_GAMEDBHEADER header;
    return GetHeader(header) && (header.flags & 1u) == 0;
}
