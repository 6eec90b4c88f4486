#pragma once
// Linking a freshly imported turn database with the other databases of its
// game: which databases feed which (BuildLinks), the translation between two
// races' maps in games that hide coordinates (AlignLink, FindTranslation), and
// the copy of what the source knows into the target (MergeLink).
//
// Locking: two databases are always locked together through CGameDBPairLock
// (one global order by key), never by role. The alignment copies both maps'
// planet positions out under that lock and runs its quadratic search with no
// database lock held. The alignment cache has its own lock.
//
// Revert safety: everything the merge writes is report data (directory key
// 0). A record is never appended behind a record that an imported order
// created, so reverting the target to its report later drops every order
// effect and keeps the merged data.
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "client/turndata/GameDBRecords.h"
#include "client/turndata/readers/ReaderRecords.h"
#include "platform/CriticalSection.h"

class CGameDBRegistry;
class CGameDBView;

// What one database gives another after an import.
struct S_TURNLINK {
    float dx = 0, dy = 0;  // from the source's coordinates to the target's
    S_GAMEKEY source;
    S_GAMEKEY target;
    int32_t olderTurn = 0;  // 1: the source is an older turn of the same race
    uint16_t sourceTurn = 0;
    int32_t alignment = 0;  // 0 no translation found, 1 weak, 2 sure (or none needed)
};

struct S_ALIGNMENT {
    float dx = 0, dy = 0;
    int32_t state = 0;
};

// Alignments found between two races' maps, kept by the game document for
// its lifetime so that a sure one is searched once. Any thread.
class CAlignmentCache {
public:
    bool Find(const std::u16string& source, const std::u16string& target, S_ALIGNMENT& out) const;
    void Store(const std::u16string& source, const std::u16string& target, const S_ALIGNMENT& alignment);

private:
    mutable CCriticalSection m_cs;
    std::map<std::pair<std::u16string, std::u16string>, S_ALIGNMENT> m_Entries;
};

// Receives the progress value after each outer step of an alignment (the
// caller's base plus the step); answering false cancels the alignment.
using AlignProgress = std::function<bool(int64_t value)>;

// The links of an imported database (the list is emptied first); returns the
// largest planet count among the linked databases' headers (for progress).
int32_t BuildLinks(CGameDBRegistry& registry, const S_GAMEKEY& imported, std::list<S_TURNLINK>& links);

// Sets the link's translation. False when the progress callback cancelled
// (the link then keeps state 0 and nothing is cached).
bool AlignLink(CGameDBRegistry& registry, S_TURNLINK& link, CAlignmentCache& cache, const AlignProgress& progress,
               int64_t progressBase);

// The planet positions of a database in chain order.
void CollectPlanetPositions(const CGameDBView& view, std::vector<S_MAPPOINT>& points);

// The translation from map A to map B (both of that size) from the distances
// between their planets. Positions are report values (hundredths), compared
// exactly in hundredths. False when cancelled (result state 0).
bool FindTranslation(const std::vector<S_MAPPOINT>& a, const std::vector<S_MAPPOINT>& b, float mapSize,
                     S_ALIGNMENT& result, const AlignProgress& progress = {}, int64_t progressBase = 0);

// Copies what the link's source knows into its target.
void MergeLink(CGameDBRegistry& registry, const S_TURNLINK& link, const std::u16string& importedRace);

// True when the two groups (newest copies, each in its own database) are the same group.
bool IsSameGroup(const CGameDBView& viewA, const S_STORAGELINK& a, const CGameDBView& viewB, const S_STORAGELINK& b);
