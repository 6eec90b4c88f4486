#pragma once
// CGameDBView: a view of a whole turn database file, mapped for the duration of
// one operation by the thread that holds the database's lock, and unmapped by
// its destructor. It owns the page, directory, text and record primitives of
// the file format and the typed record tables.
//
// Addresses: every position is kept as (page, slot); a record address is good
// only until the next call that may take a free page (NewPage, NextPage,
// FirstPage, WritableCopy, AppendRecord, WriteString, Grow, StartChain...),
// because taking a page may grow the file. The view maps the file into a
// reserved address range so that growth normally keeps the base, but callers
// must still look records up again by link after such a call.
//
// Safety: every page, slot and link read from the file is checked against the
// mapping before it is followed; a bad one reads as "none" (null address,
// page -1) and chain walks stop after visiting as many pages as the file has.
#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "client/foundation/SmartPtr.h"
#include "client/turndata/GameDBDirectoryIndex.h"
#include "client/turndata/GameDBPrivatePages.h"
#include "client/turndata/GameDBRecords.h"
#include "client/turndata/RaceEntry.h"

class CGameDB;

class CGameDBView {
public:
    enum EAccess { ReadOnly, AllAccess };

    // Stamps the database's last use, reopens it when closed and maps the file.
    CGameDBView(CGameDB& db, EAccess access);
    ~CGameDBView();
    CGameDBView(const CGameDBView&) = delete;
    CGameDBView& operator=(const CGameDBView&) = delete;

    bool IsValid() const { return m_Base != nullptr; }
    // Maps every page of the file for writing in one go, for operations that
    // write all over the file (imports, reverting): the pages are then not
    // faulted in one at a time. Nothing for a read-only view.
    void PrepareToWriteAll();
    // Extends the file by about `bytes` ahead of the pages in use, so that a
    // long run of appends does not grow it five pages at a time. It stores
    // nothing: pages are still taken into use as they are needed, and the
    // part never used is cut off when the view closes, as after any growth.
    // Nothing when the file changed size behind the database's back, or for a
    // read-only view.
    //
    // Pages a view adds past the file's end are written in memory of the
    // view's own while it is the only view of the database, and go to the
    // file in large writes when it closes or another view, a settling or
    // closing of the database comes first (see CGameDBPrivatePages). What
    // another view or the file on disk shows is therefore always whole pages
    // as the writer left them.
    void PrepareToGrow(uint64_t bytes);
    // Unmaps the view early (the destructor does it otherwise).
    void Close() { Unmap(); }
    explicit operator bool() const { return IsValid(); }
    bool IsWritable() const { return m_Access == AllAccess; }
    uint8_t* Base() const { return m_Base; }
    uint32_t MappedSize() const { return m_Size; }
    int32_t PageCount() const { return int32_t(m_Size / kGameDBPageSize); }
    CGameDB& DB() const { return m_DB; }
    // Option flags of the database's registry.
    uint32_t Options() const;
    // Records being copied into pages the view took, on other threads while
    // this one goes on: `join` waits for them to be written. The view calls
    // it before its mapping may move or map other memory over pages in use,
    // before its own pages go to the file, before it is unmapped, cleared or
    // reverted, and before another view of the database is made on this
    // thread, so that no copy writes through a base that moved. The pages
    // must stay taken meanwhile. One at a time; an empty function drops it.
    void SetWritesBeside(std::function<void()> join);
    // Waits for the writes beside (nothing when there are none).
    void JoinWritesBeside();
    // Smallest address range reserved per view (0 restores the default of 64 MiB);
    // tests make it small to exercise growth that has to move the mapping.
    static void SetAddressReserve(size_t bytes);

    // ---- Pages and the directory -------------------------------------------------
    // The page header, null when the page lies outside the mapping.
    S_PAGEHEADER* Page(int32_t page) const {
        if (!m_Base || page < 0 || page >= PageCount()) return nullptr;
        return reinterpret_cast<S_PAGEHEADER*>(m_Base + size_t(page) * kGameDBPageSize);
    }
    // The directory entry at a directory-entry position; null when the position
    // is not a used slot of a directory page. (These three run for every page
    // an append or a walk reaches: inline.)
    S_DIRENTRY* DirEntryAt(const S_STORAGELINK& pos) const {
        S_PAGEHEADER* dir = Page(pos.page);
        if (!dir || dir->kind != RK_DIRECTORY || dir->recordSize != 12 || pos.slot >= UsedSlots(dir)) return nullptr;
        return reinterpret_cast<S_DIRENTRY*>(reinterpret_cast<uint8_t*>(dir) + kGameDBPageHeaderSize + pos.slot * 12u);
    }
    // The page header of the page an entry describes (validated both ways).
    S_PAGEHEADER* PageOfEntry(const S_STORAGELINK& pos) const {
        S_PAGEHEADER* h = Page(EntryPage(pos));
        if (!h || h->ownerDirPage != pos.page || h->ownerSlot != pos.slot) return nullptr;
        return h;
    }
    // Page number an entry describes; -1 when invalid.
    int32_t EntryPage(const S_STORAGELINK& pos) const {
        const S_DIRENTRY* e = DirEntryAt(pos);
        if (!e || e->page <= 0 || e->page >= PageCount()) return -1;
        return e->page;
    }
    // The directory-entry position named by a page's own header.
    S_STORAGELINK EntryOfPage(int32_t page) const;
    // Records in use on a page (the count, never above the kind's capacity).
    uint16_t UsedSlots(const S_PAGEHEADER* header) const {
        if (!header) return 0;
        const S_RECORDKINDINFO* info = RecordKindInfo(header->kind);
        if (!info || header->recordSize != info->size) return 0;
        return header->count < info->perPage ? header->count : info->perPage;
    }

    // First entry of that kind and key in directory order; page -1 when none.
    S_STORAGELINK FindDirEntry(int32_t key, int32_t kind) const;
    // Grows the file by five pages and registers them; returns the first free
    // entry. Throws std::bad_alloc when the file or mapping cannot be enlarged
    // (the file's pages stay as they were). The view maps more of the file
    // than it holds, so growing is mostly a matter of extending the file.
    S_STORAGELINK Grow();
    // The first free entry in directory order after `after` (any when none),
    // growing the file when there is none; page -1 when no page can be had.
    S_STORAGELINK TakeFreePage(const S_STORAGELINK& after = S_STORAGELINK());

    // ---- Chains (typed record tables) ------------------------------------------------
    // A new, empty first page of the kind with the key; page -1 when no page can be had.
    S_STORAGELINK NewPage(int32_t kind, int32_t key);
    // First page of the kind and key, made when there is none.
    S_STORAGELINK FirstPage(int32_t kind, int32_t key);
    // The next page of a chain, a new page of the same kind with the key being
    // chained on when the chain ends; page -1 when none can be had. The
    // number of the page the answer describes goes to *nextPage (-1 with none).
    S_STORAGELINK NextPage(const S_STORAGELINK& entry, int32_t key, int32_t* nextPage = nullptr);

    // Link of the record's newest copy (the link itself when it has none);
    // page -1 when the link is not a record of that kind.
    S_STORAGELINK NewestLink(int32_t kind, const S_STORAGELINK& link) const;
    // Link of the record's changeable copy in the order area, made when the
    // record has none. Page -1 when no copy can be had: the report's own record
    // is never handed out for writing.
    S_STORAGELINK WritableCopyLink(int32_t kind, const S_STORAGELINK& link);
    // Appends a record created by an order to a chain (report area, marked) and
    // returns the link of its changeable copy, which keeps the given record's
    // own mark value; the link of the record in the chain goes to *appended.
    // Page -1 (nothing appended) when the chain is none or no page can be had.
    S_STORAGELINK AppendRecordLink(int32_t kind, const S_STORAGELINK& entry, const void* record,
                                   S_STORAGELINK* appended = nullptr);
    // Appends a record as it is (no mark, no copy), with its newer-copy link
    // cleared; returns its link, page -1 when none.
    S_STORAGELINK AppendPlain(int32_t kind, const S_STORAGELINK& entry, const void* record);
    // Appends the link of every record of a chain.
    void CollectLinks(const S_STORAGELINK& entry, std::vector<S_STORAGELINK>& links) const;

    // Address of a record of a kind; null when the link does not name a used
    // slot of a page of that kind.
    void* RecordAddress(int32_t kind, const S_STORAGELINK& link) const {
        const S_RECORDKINDINFO* info = RecordKindInfo(kind);
        S_PAGEHEADER* h = Page(link.page);
        if (!info || !h || link.page == 0 || h->kind != kind || h->recordSize != info->size || link.slot >= h->count ||
            link.slot >= info->perPage)
            return nullptr;
        return reinterpret_cast<uint8_t*>(h) + kGameDBPageHeaderSize + size_t(link.slot) * info->size;
    }

    template <ERecordKind K>
    using Rec = typename RecordKind<K>::Record;

    template <ERecordKind K>
    Rec<K>* RecordAt(const S_STORAGELINK& link) const {
        return static_cast<Rec<K>*>(RecordAddress(K, link));
    }
    template <ERecordKind K>
    Rec<K>* Newest(const S_STORAGELINK& link, S_STORAGELINK* newest = nullptr) const {
        // Most records have no copy: answer them without a second look-up.
        Rec<K>* record = RecordAt<K>(link);
        constexpr int16_t offset = RecordKind<K>::info.newerOffset;
        if (record &&
            (offset < 0 ||
             reinterpret_cast<const S_STORAGELINK*>(reinterpret_cast<const uint8_t*>(record) + offset)->IsNone())) {
            if (newest) *newest = link;
            return record;
        }
        S_STORAGELINK l = record ? NewestLink(K, link) : S_STORAGELINK();
        if (newest) *newest = l;
        return RecordAt<K>(l);
    }
    template <ERecordKind K>
    Rec<K>* WritableCopy(const S_STORAGELINK& link, S_STORAGELINK* copy = nullptr) {
        S_STORAGELINK l = WritableCopyLink(K, link);
        if (copy) *copy = l;
        return RecordAt<K>(l);
    }
    template <ERecordKind K>
    Rec<K>* AppendRecord(const S_STORAGELINK& entry, const Rec<K>& record, S_STORAGELINK* copy = nullptr) {
        S_STORAGELINK l = AppendRecordLink(K, entry, &record);
        if (copy) *copy = l;
        return RecordAt<K>(l);
    }
    // The newest copy of the planet in a slot of a planet page.
    S_PLANETSTATE* PlanetInPage(const S_STORAGELINK& entry, uint16_t slot) const;

    // ---- Walking a chain ---------------------------------------------------------
    S_STORAGEITERATOR GetFirst(const S_STORAGELINK& entry) const;
    // The link of the record at the cursor, then advances; false at the end.
    bool GetNext(S_STORAGEITERATOR& it, S_STORAGELINK& link) const {
        while (it.page != -1) {
            S_PAGEHEADER* h = ChainPage(it);
            if (!h) return false;
            if (it.slot < UsedSlots(h)) {
                link = S_STORAGELINK(it.page, it.slot);
                ++it.slot;
                return true;
            }
            it.page = h->next;
            it.slot = 0;
            ++it.pagesVisited;
        }
        return false;
    }
    // Moves the cursor past the rest of its page to the next page of the
    // chain, as GetNext moves past a page's last record; false at the end.
    bool SkipPage(S_STORAGEITERATOR& it) const {
        if (it.page == -1) return false;
        S_PAGEHEADER* h = ChainPage(it);
        if (!h) return false;
        it.page = h->next;
        it.slot = 0;
        ++it.pagesVisited;
        return it.page != -1;
    }
    // Calls fn(link, record) for every record of a chain, in chain order; fn
    // returns false to stop. The record is the one in the chain, not its newest copy.
    template <ERecordKind K, typename Fn>
    void ForEach(const S_STORAGELINK& entry, Fn&& fn) const {
        S_STORAGEITERATOR it = GetFirst(entry);
        S_STORAGELINK link;
        while (GetNext(it, link)) {
            if (Rec<K>* r = RecordAt<K>(link))
                if (!fn(link, r)) return;
        }
    }
    // Every record of the chain of a kind and key found by the directory (planets, races, battles...).
    template <ERecordKind K, typename Fn>
    void ForEachOfKind(int32_t key, Fn&& fn) const {
        ForEach<K>(FindDirEntry(key, K), std::forward<Fn>(fn));
    }

    // ---- Texts ---------------------------------------------------------------------
    // The text at a string link; empty for page -1 or a damaged chunk.
    std::u16string ReadString(const S_STORAGELINK& link) const;
    // Stores a text in chunks of the key; page -1 for an empty text or when no page can be had.
    S_STORAGELINK WriteString(std::u16string_view text, int32_t key);

    // ---- Lookups by name and number ---------------------------------------------------
    // Each answers the record in its chain (not its newest copy; null when none)
    // and its link (page -1 when none). They refill the database's stale lookup
    // caches, so the caller holds the database's lock even in a read-only view.
    // Names are compared exactly; "your" in any case means the database's race.
    S_RACESTATE* FindRace(std::u16string name, S_STORAGELINK& link);
    // The race's shared cache entry; empty when the race is unknown.
    AUTO::CSmartPtr<CRaceEntry> FindRaceEntry(const std::u16string& name);
    // By name, or by number for "#" and a number unless option 0x10 is set; "-" and "" find nothing.
    S_PLANETSTATE* FindPlanet(const std::u16string& text, S_STORAGELINK& link);
    // By a name of ASCII bytes (no NUL), as FindPlanet finds its widened text
    // when that is a name: not "", "-" or "#" and a number.
    S_PLANETSTATE* FindPlanetByAsciiName(std::string_view name, S_STORAGELINK& link);
    S_PLANETSTATE* FindPlanetByNumber(int32_t number, S_STORAGELINK& link);
    // A table of about `more` planets is appended to the report's planet
    // chain next: the planet lookups (by name and by number) are brought up
    // to date with room for them, and each planet appended is then noted with
    // its name (empty: none), which keeps them up to date instead of having
    // them found anew from the whole chain at the next lookup.
    void PreparePlanetLookups(size_t more);
    void NotePlanetAppended(const S_STORAGELINK& link, std::u16string_view name);
    // Deleted ship types are never found; deleted sciences are.
    S_SHIPTYPERECORD* FindShipTypeOfRace(const std::u16string& race, const std::u16string& type, S_STORAGELINK& link);
    S_SCIENCERECORD* FindScienceOfRace(const std::u16string& race, const std::u16string& science, S_STORAGELINK& link);
    S_GROUPTECHSTATE* FindGroupOfRace(const std::u16string& race, int32_t number, S_STORAGELINK& link);
    S_FLEETRECORD* FindFleetInChain(const S_STORAGELINK& fleetChain, const std::u16string& name, S_STORAGELINK& link);
    // The first ship type of the chain, not deleted, with the design's armament and four blocks.
    S_SHIPTYPERECORD* FindShipTypeByDesign(const S_STORAGELINK& typeChain, const S_SHIPTYPERECORD& design,
                                           S_STORAGELINK& link);
    S_BATTLERECORD* FindBattleAtPlanet(const S_STORAGELINK& planet, int32_t indexAtPlanet, S_STORAGELINK& link);
    S_TEAMRECORD* FindTeam(const std::u16string& name, S_STORAGELINK& link);
    // The name of the record's newest copy (kinds with a name link).
    std::u16string NameOfRace(const S_STORAGELINK& race) const;
    std::u16string NameOfPlanet(const S_STORAGELINK& planet) const;
    std::u16string NameOfShipType(const S_STORAGELINK& type) const;
    std::u16string NameOfScience(const S_STORAGELINK& science) const;
    std::u16string NameOfFleet(const S_STORAGELINK& fleet) const;

    // Appends a copy of the group (newer-copy link cleared, no mark); null when the chain is none.
    S_GROUPTECHSTATE* AppendGroup(const S_STORAGELINK& groupChain, const S_GROUPTECHSTATE& group,
                                  S_STORAGELINK* link = nullptr);

    // ---- Whole-file operations -------------------------------------------------------
    // Formats a new file: directory page 0 with five free entries, pages 1-5 free.
    bool Format();
    // Frees every page (the file keeps its size). The directory is laid out
    // anew over all of the file's pages, just as growth lays it out, instead
    // of being walked: a file whose import was killed may hold a directory
    // that a write cut short left pointing at zeroed pages, and growing from
    // such a directory would list new pages where no walk finds them. On an
    // intact file the result is the same as freeing every entry.
    void ClearAll();
    // Frees the order area and order lines, resets newer-copy links and drops
    // trailing records created by orders; chains that orders started for a
    // race (noted by NoteChainStarted) and left empty are given back.
    void RevertAll();
    // Notes in the order area that an order started the chain whose link is at
    // `offset` of the race record (report area), for RevertAll.
    bool NoteChainStarted(const S_STORAGELINK& race, size_t offset);

    // Calls fn(position, entry) for every used directory entry in directory order.
    template <typename Fn>
    void ForEachDirEntry(Fn&& fn) const {
        int32_t dirPage = 0;
        for (int32_t visited = 0; dirPage != -1 && visited < PageCount(); ++visited) {
            S_PAGEHEADER* dir = Page(dirPage);
            if (!dir || dir->kind != RK_DIRECTORY || dir->recordSize != 12) return;
            const uint16_t used = UsedSlots(dir);
            auto* entries = reinterpret_cast<S_DIRENTRY*>(reinterpret_cast<uint8_t*>(dir) + kGameDBPageHeaderSize);
            for (uint16_t slot = 0; slot < used; ++slot)
                if (!fn(S_STORAGELINK(dirPage, slot), entries[slot])) return;
            dirPage = dir->next;
        }
    }

private:
    // The page at the cursor while it still belongs to the chain: a used page
    // of the chain's kind, with no more pages met than the file has (a chain
    // that loops in a damaged file ends). Else the walk ends: nullptr.
    S_PAGEHEADER* ChainPage(S_STORAGEITERATOR& it) const {
        S_PAGEHEADER* h = Page(it.page);
        if (!h || h->kind <= RK_FREE || (it.kind >= 0 && h->kind != it.kind) ||
            it.pagesVisited > uint32_t(PageCount())) {
            it.page = -1;
            return nullptr;
        }
        it.kind = h->kind;
        return h;
    }

    friend class CGameDB;
    // It reads and changes the mapping it takes pages of.
    friend class CGameDBPrivatePages;
    void FreePage(S_DIRENTRY& entry);
    // Grow without looking for the first free entry (see Grow).
    void GrowPages();
    // The page the file's mapping ends at (it reaches beyond the file's end).
    bool MapAtLeast(uint32_t size);
    // Where to look for room in the chain of a kind and key found by the directory.
    S_STORAGELINK ChainTail(int32_t kind, int32_t key);
    void DropEmptyTrailingPages();
    // Lists pages [first, end) in the directory, as growth lists them one
    // after another; those from zeroFrom on read as zeros already (a fresh
    // extension of the file).
    void RegisterNewPages(int32_t first, int32_t end, uint64_t zeroFrom);
    void RefillRaces();
    // Fill the planet-name and planet-number caches when they are stale.
    void RefreshPlanetNames();
    void RefreshPlanetNumbers();
    void Unmap();
    // Waits for the writes beside before the view's own pages are taken
    // anew from a place below the pages in use (see CGameDBPrivatePages::Take).
    void JoinWritesBesideBeforeTake() {
        if (m_JoinBeside && (!m_PrivatePages.HasPages() || m_PrivatePages.To() < m_Size)) JoinWritesBeside();
    }

    CGameDB& m_DB;
    EAccess m_Access;
    uint8_t* m_Base = nullptr;
    uint32_t m_Size = 0;
    size_t m_Reserved = 0;      // bytes mapped from m_Base (past the file's end too)
    uint64_t m_Generation = 0;  // of the database's file when mapped
    // The mapping allows writing (a read-only view may read through a kept writable one).
    bool m_MapWritable = false;
    std::map<std::pair<int32_t, int32_t>, S_STORAGELINK> m_Tails;
    // The string tail WriteString used last, the same entry as m_Tails holds for its key.
    struct S_STRINGTAIL {
        int32_t key = 0;
        S_STORAGELINK entry;
    } m_StringTail;
    // A chain's first entry -> the last page entry an append reached (dropped whenever a page is freed).
    std::map<S_STORAGELINK, S_STORAGELINK> m_ChainEnds;
    mutable CGameDBDirectoryIndex m_Index;
    // Bytes from the file's start this mapping is known to map for writing
    // (PrepareToWriteAll, pages registered after them, and the same of the
    // views that had the mapping before): PrepareToWriteAll does not bring
    // them in again.
    uint32_t m_Populated = 0;
    bool m_Counted = false;     // in the database's count of live views
    bool m_SharesLive = false;  // maps through the read-only views' shared mapping (see CGameDB)
    // The pages the view adds past the file's end (see PrepareToGrow).
    CGameDBPrivatePages m_PrivatePages;
    // Waits for the writes beside (see SetWritesBeside); empty when none.
    std::function<void()> m_JoinBeside;
};
