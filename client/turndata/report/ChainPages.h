#pragma once
// A walk of a chain's records a page at a time, for the walks after an
// import that read every record of long chains: the records of a page lie
// in a row, and the page is checked once where CGameDBView::ForEach checks
// it for every record. Nothing may change the chain during the walk.
#include "client/turndata/GameDBView.h"

// Calls fn(link, record) for every record of the chain at entry, in chain
// order, as view.ForEach<K> does; fn returns false to stop.
template <ERecordKind K, typename Fn>
void ForEachByPage(const CGameDBView& view, const S_STORAGELINK& entry, Fn&& fn) {
    S_STORAGEITERATOR it = view.GetFirst(entry);
    S_STORAGELINK l;
    while (view.GetNext(it, l)) {
        // A page holds records of its kind alone: when the first is not of
        // kind K, none is; when it is, every used slot holds one.
        const uint16_t used = view.UsedSlots(view.Page(l.page));
        auto* first = view.RecordAt<K>(l);
        for (uint16_t slot = l.slot; first && slot < used; ++slot)
            if (!fn(S_STORAGELINK(l.page, slot), first + (slot - l.slot))) return;
        // On to the next page, as the cursor goes past the page's last record.
        it.slot = used;
    }
}
