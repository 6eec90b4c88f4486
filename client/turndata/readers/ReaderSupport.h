#pragma once
// Iterator steps shared by the readers (library-internal).
#include "client/turndata/GameDBRecords.h"

class CGameDBView;

namespace READERS {

// An iterator at the first page of the chain whose first page's directory
// entry is given; page -1 when the entry names no page of that kind.
S_STORAGEITERATOR FirstOfChain(const CGameDBView& view, const S_STORAGELINK& entry, int32_t kind);
// The first page of the kind's chain in the report area.
S_STORAGEITERATOR FirstOfKind(const CGameDBView& view, int32_t kind);
// True when the iterator stands on a record: gives its link without moving.
bool At(const CGameDBView& view, const S_STORAGEITERATOR& it, S_STORAGELINK& link);
// The advance rule: reads the position, moves one slot on (to the next page
// after the last used slot); false, unmoved, when nothing is left.
bool Step(const CGameDBView& view, S_STORAGEITERATOR& it, S_STORAGELINK& link);
// Moves to the next page of the chain (page -1 at the end or on a damaged link).
void NextPageOf(const CGameDBView& view, S_STORAGEITERATOR& it);

}  // namespace READERS
