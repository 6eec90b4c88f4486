#pragma once
// CGroupsDistributorCore: spreads the ships of one group over the planets
// within one turn's reach, one ship per planet where the race has no group of
// that ship type yet. Where such a group already stands (or is bound), it
// tries to move the smallest such group in orbit there one step farther out
// first and puts the new ship in its place. The lines of each step are handed to the import callback
// before the next step reads the turn, so every decision sees the effect of
// the ones before it. The window (CGroupsDistributor) runs Step() from its
// event loop so the user can cancel between steps.
//
// Threads: the caller's; the turn database is locked while a step reads it,
// never while the import callback runs.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "client/foundation/SmartPtr.h"
#include "client/turndata/DropRecords.h"

class CGameDB;

// A planet within reach: its link, the direction from the start (radians, atan2
// of dy and dx), the distance from the start and from the origin of the run.
struct S_REACHABLEPLANET {
    S_STORAGELINK link;
    float angle = 0;
    float distance = 0;
    float fromOrigin = 0;
};

class CGroupsDistributorCore {
public:
    // Imports the lines of a step into the turn (through the game's order writer).
    using Import = std::function<void(const std::u16string& text)>;

    CGroupsDistributorCore(const DROP::S_DROPGROUP& group, AUTO::CSmartPtr<CGameDB> db, std::u16string race,
                           Import import);

    // Reads the candidates; false when there is no database (nothing to do).
    bool Start();
    // One candidate; false when the work is done.
    bool Step();
    // The progress bar's range and position.
    int Range() const { return std::min(m_ToServe, m_StartShips); }
    int Position() const { return m_Served; }
    // Every line written so far, in order.
    const std::u16string& Written() const { return m_Written; }

    // The planets within `speed` of the start (the start itself and the marked
    // planets left out), in angle order, as the turn's own search finds them:
    // the distance is over the way's zone factor, planets far from every own
    // planet are not offered, the map wraps unless the game measures straight.
    static std::vector<S_REACHABLEPLANET> ReachablePlanets(CGameDB& db, const S_PLANETSTATE& start,
                                                           const S_STORAGELINK& startLink, float speed,
                                                           const S_PLANETSTATE& origin);

private:
    bool IsFree(CGameDB& db, const S_STORAGELINK& planet);
    bool MoveGroupOnward(CGameDB& db, const S_STORAGELINK& from, int depth, std::u16string& text);
    float Distance(float dx, float dy) const;

    DROP::S_DROPGROUP m_Group;
    AUTO::CSmartPtr<CGameDB> m_DB;
    std::u16string m_Race;
    Import m_Import;
    std::vector<S_REACHABLEPLANET> m_Candidates;
    size_t m_Next = 0;
    std::set<S_STORAGELINK> m_Visited;
    int m_ToServe = 0, m_Served = 0, m_StartShips = 0;
    float m_MapSize = 0;
    bool m_Plain = false;
    std::u16string m_Text;  // lines not imported yet
    std::u16string m_Written;
};
