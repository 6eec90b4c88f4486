#pragma once
// Appends complete records to one chain of a turn database in a mapped view,
// keeping the page it appends to so that a long chain is not walked again for
// every record. A record is handed over whole, so a page never counts a
// half-written record. Lives for one section of the parser; the view must
// stay mapped for writing meanwhile.
#include <cstdint>
#include <vector>

#include "client/turndata/GameDBRecords.h"

class CGameDBView;

class CChainAppender {
public:
    // entry: directory entry of the chain's first page (page -1: nothing can be appended).
    CChainAppender(CGameDBView& view, int32_t kind, const S_STORAGELINK& entry);

    // Copies the record into the next free slot, chaining a new page on when
    // the last one is full; its newer-copy link is cleared. Returns its link,
    // page -1 when the chain is none. Throws std::bad_alloc when the file
    // cannot grow.
    S_STORAGELINK Append(const void* record);
    template <typename T>
    S_STORAGELINK Append(const T& record) {
        return Append(static_cast<const void*>(&record));
    }
    // Appends `count` records lying one after another at `records`, as that
    // many calls of Append would, a page's worth at a time; returns how many
    // were appended (fewer only when the chain cannot go on).
    size_t AppendAll(const void* records, size_t count);

    // A run of records left by AppendAllLater: `count` records of `size`
    // bytes at `from`, for the slots from `slot` on of page `page`.
    struct S_LATERCOPY {
        const uint8_t* from;
        int32_t page;
        uint16_t slot;
        uint16_t count;
        uint32_t size;
        int32_t newerOffset;  // of the newer-copy link in a record; -1: none
    };
    // Room for the runs AppendAllLater leaves: `count` of them lie at `runs`,
    // which has room for `room`. A run that finds no room left is copied at
    // once, so the runs never move (other threads may read those left).
    struct S_LATERRUNS {
        S_LATERCOPY* runs = nullptr;
        size_t count = 0;
        size_t room = 0;
    };
    // As AppendAll, except that nothing is copied here: the records get
    // their slots (the pages are taken and count them) and are left in
    // `later`, a run per page, to be copied by CopyLater, on any thread,
    // before anything looks at them. The records must stay where they are
    // until then. (A record only the view's own append can place, on a chain
    // whose page is not its own, is copied at once.) Each run holds one
    // record at least.
    size_t AppendAllLater(const void* records, size_t count, S_LATERRUNS& later);
    // Copies a run AppendAllLater left, its newer-copy links cleared.
    static void CopyLater(const CGameDBView& view, const S_LATERCOPY& copy);
    // The same into the mapping at `base`, which must be the view's base
    // (for threads beside the view's own, which may not look at the view).
    static void CopyLater(uint8_t* base, const S_LATERCOPY& copy);

    const S_STORAGELINK& Entry() const { return m_Entry; }

private:
    // The chain's own page the next record goes to, with room left: the page
    // appended to last, or when that is full the chain's next page (taken
    // now at the chain's end). Null when the view's append must place the
    // record (no page yet, another's page), and then `failed` when nothing
    // can be appended (no page to be had, a damaged page after a full one).
    S_PAGEHEADER* SlotPage(bool& failed);
    // Appends as AppendAll does, handing each run of records that fits a
    // page of the chain's own to `sink` (as an S_LATERCOPY) before the page counts them.
    template <typename Sink>
    size_t AppendRuns(const void* records, size_t count, Sink&& sink);

    CGameDBView& m_View;
    int32_t m_Kind;
    S_STORAGELINK m_Entry;
    const S_RECORDKINDINFO* m_Info;
    int32_t m_Page = -1;  // the page of m_Entry
};
