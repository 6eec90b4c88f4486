#pragma once
// Iterator steps and the text cache shared by the readers (library-internal).
#include <memory>
#include <string>
#include <utility>
#include <vector>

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

// The texts of one mapped view read once: the rows of a table name the same
// races, ship types, planets and fleets over and over. Active on the thread
// that made it while it lives; kept only while nobody writes the file (a
// batch of rows, see CTurnRows::CBatch).
class CTextCache {
public:
    explicit CTextCache(const CGameDBView& view);
    ~CTextCache();
    CTextCache(const CTextCache&) = delete;
    CTextCache& operator=(const CTextCache&) = delete;

    // The text at the link: from the active cache when it is the view's, else
    // read from the view.
    static std::u16string Read(const CGameDBView& view, const S_STORAGELINK& link);
    // The name of the race at the link (empty without one), the same way.
    static std::u16string RaceName(const CGameDBView& view, const S_STORAGELINK& race);
    // What a row writer keeps for the rows of the batch besides the texts
    // (figures its rows share, say), one object per tag: the slot of the
    // active cache of the view (empty until the writer fills it, dropped
    // with the cache; the pointer holds until another tag's slot is made),
    // or null when there is none.
    static std::shared_ptr<void>* Kept(const CGameDBView& view, const void* tag);

private:
    struct S_ENTRY {
        S_STORAGELINK link;
        std::u16string text;
    };
    static constexpr int kBits = 12;  // 4096 places
    static constexpr size_t kEntries = size_t(1) << kBits;
    const CGameDBView& m_View;
    CTextCache* m_Previous;
    std::unique_ptr<S_ENTRY[]> m_Entries;
    std::vector<std::pair<const void*, std::shared_ptr<void>>> m_Kept;
};

}  // namespace READERS
