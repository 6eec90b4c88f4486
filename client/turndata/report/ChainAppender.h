#pragma once
// Appends complete records to one chain of a turn database in a mapped view,
// keeping the page it appends to so that a long chain is not walked again for
// every record. A record is handed over whole, so a page never counts a
// half-written record. Lives for one section of the parser; the view must
// stay mapped for writing meanwhile.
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

    const S_STORAGELINK& Entry() const { return m_Entry; }

private:
    CGameDBView& m_View;
    int32_t m_Kind;
    S_STORAGELINK m_Entry;
    const S_RECORDKINDINFO* m_Info;
    int32_t m_Page = -1;  // the page of m_Entry
};
