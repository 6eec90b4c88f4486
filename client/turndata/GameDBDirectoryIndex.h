#pragma once
// CGameDBDirectoryIndex: a view's index of its file's directory: the
// directory pages in chain order with the ordinal of their first entry, a
// place before which no entry is free, the last directory page found, and the
// first entries of chains found so far. It is rebuilt when a view of the same
// file changed the directory meanwhile (the database's directory stamp moved).
// Owned by one CGameDBView and used on the thread that holds it.
#include <cstdint>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "client/turndata/GameDBRecords.h"

class CGameDBView;

class CGameDBDirectoryIndex {
public:
    // stamp: the database's directory stamp, which every view moves when it changes the directory.
    CGameDBDirectoryIndex(const CGameDBView& view, uint64_t& stamp) : m_View(view), m_Stamp(stamp) {}

    // Builds the index when it is not up to date (asked at every page taken: inline).
    void Update() {
        if (!m_Indexed || m_SeenStamp != m_Stamp) Rebuild();
    }
    // The view changed the directory: other views rebuild their index; this
    // one keeps its own when it was up to date.
    void Changed() {
        // A change this view made to an index it had up to date keeps it so.
        const bool current = m_Indexed && m_SeenStamp == m_Stamp;
        ++m_Stamp;
        if (current)
            m_SeenStamp = m_Stamp;
        else
            m_Indexed = false;
    }
    // The index is built anew at the next use.
    void Invalidate() { m_Indexed = false; }

    // The entry at an ordinal; page -1 past the end (the index must be up to date).
    S_STORAGELINK EntryAt(int64_t ordinal) const;
    // The ordinal of a directory entry; -1 when it is none.
    int64_t OrdinalOf(const S_STORAGELINK& pos) {
        Update();
        // A chain grows by the entry after the one taken last: known without a look-up.
        if (pos == m_LastTaken.entry && m_LastTaken.ordinal >= 0) return m_LastTaken.ordinal;
        return LookUpOrdinal(pos);
    }
    // The ordinal of the entry taken last when that is `pos` (and the index
    // is up to date); -1 otherwise.
    int64_t LastTakenOrdinal(const S_STORAGELINK& pos) const {
        return m_Indexed && m_SeenStamp == m_Stamp && pos == m_LastTaken.entry ? m_LastTaken.ordinal : -1;
    }
    // As Taken, for the free entry at `ordinal` right after the entry taken
    // last, taken for the next page of that entry's chain (same kind and
    // key): no chain's first entry changes. Not while the first free entry is
    // noted (FreeFound).
    void TakenAfterLast(const S_STORAGELINK& pos, int64_t ordinal) {
        if (ordinal == m_FreeFrom) m_FreeFrom = ordinal + 1;
        m_LastTaken = {pos, ordinal};
        Changed();
    }
    bool FreeFound() const { return m_FreeFound; }
    // The free entry at the ordinal is about to be taken (see Taken).
    void Offered(const S_STORAGELINK& pos, int64_t ordinal) { m_Offered = {pos, ordinal}; }
    // First entry of that kind and key in directory order; page -1 when none.
    S_STORAGELINK Find(int32_t key, int32_t kind);
    // Notes that the entry at pos now describes a chain page of kind and key.
    void Taken(const S_STORAGELINK& pos, int32_t kind, int32_t key);
    // A new entry was added at the end of the directory page last (none is free).
    void EntryAdded(int32_t last);
    // A new directory page follows the directory page last (full).
    void DirectoryPageAdded(int32_t last, int32_t page);

    // Entries before it are known not to be free.
    int64_t& FreeFrom() { return m_FreeFrom; }
    // Where the walk to the last directory page goes on from.
    int32_t& LastDir() { return m_LastDir; }

private:
    // An entry with its ordinal (-1: not known).
    struct S_PLACED {
        S_STORAGELINK entry;
        int64_t ordinal = -1;
    };
    using FirstEntries = std::map<std::pair<int32_t, int32_t>, S_PLACED>;

    void Rebuild();
    void FindEveryFirst();
    int64_t LookUpOrdinal(const S_STORAGELINK& pos) const;
    // The first entry noted for a kind and key (end: none), the last one asked
    // remembered: a chain takes page after page of the same kind and key.
    FirstEntries::iterator FirstEntryOf(int32_t kind, int32_t key) {
        if (!m_AskedValid || m_Asked.kind != kind || m_Asked.key != key) {
            m_Asked = {kind, key, m_FirstEntries.find({kind, key})};
            m_AskedValid = true;
        }
        return m_Asked.at;
    }
    // The first entry of that kind and key by a walk of the directory.
    S_STORAGELINK FindByWalk(int32_t key, int32_t kind) const;
    bool EndsAt(int32_t page) const { return !m_DirPages.empty() && m_DirPages.back() == page; }

    const CGameDBView& m_View;
    uint64_t& m_Stamp;
    bool m_Indexed = false;
    uint64_t m_SeenStamp = 0;
    std::vector<int32_t> m_DirPages;
    std::vector<int64_t> m_DirFirstOrdinal;
    // A directory page's first place in m_DirPages (a damaged directory that
    // loops lists a page more than once; its entries' ordinals are those of
    // the first time).
    std::unordered_map<int32_t, size_t> m_DirPlace;
    int64_t m_FreeFrom = 0;
    int32_t m_LastDir = 0;
    // The first entries of chains, with their ordinals: entries are only ever
    // added at the directory's end while the index stays up to date, so an
    // ordinal found once holds until the index is rebuilt.
    FirstEntries m_FirstEntries;
    struct S_ASKED {
        int32_t kind = 0, key = 0;
        FirstEntries::iterator at;
    } m_Asked;
    bool m_AskedValid = false;  // dropped whenever m_FirstEntries gains or loses an element
    // m_FirstEntries holds the first entry of every kind and key but the
    // free one (found by one walk, then kept up as pages are taken): a kind
    // and key it lacks has no entry.
    bool m_EveryFirst = false;
    // The entry TakeFreePage offered last, and the entry taken last.
    S_PLACED m_Offered, m_LastTaken;
    // Whether m_FirstEntries holds the first free entry (looked for when growing
    // without taking a page, seldom): each page taken or added drops it
    // when it is that entry, and looks for it only when it is there.
    bool m_FreeFound = false;
};
