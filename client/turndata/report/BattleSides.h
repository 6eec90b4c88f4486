#pragma once
// The sides of one stored battle, worked out from its shot protocol: races
// that fired at each other stand on different sides, a race joins the first
// side one of whose members it fired at and none of whose members fired at
// it; races that only were fired at, or were in battle without shooting, form
// one passive side. Used by the post-import battle totals; reads the view only.
#include <cstdint>
#include <list>
#include <utility>
#include <vector>

#include "client/turndata/GameDBRecords.h"

class CGameDBView;

using BattleSide = std::list<S_STORAGELINK>;

// Fills the (cleared) vector with the sides of the battle at the link, in order.
void BuildBattleSides(const CGameDBView& view, const S_STORAGELINK& battle, std::vector<BattleSide>& sides);

// The same sides as one table of races, each with the number of its side
// (counted from 0 in the order above), for a walk of many battles: one table
// serves them all and keeps its room, where lists would be made anew for
// each battle. A race stands on one side at most.
class CBattleSides {
public:
    // The sides of the battle at the link (none when it is no battle).
    void Find(const CGameDBView& view, const S_STORAGELINK& battle);
    size_t Count() const { return m_Count; }
    // The side the race stands on, -1 for none.
    int SideOf(const S_STORAGELINK& race) const {
        for (const auto& [r, side] : m_Races)
            if (r == race) return int(side);
        return -1;
    }
    // Every race on a side with its side's number; the races of a side in their order.
    const std::vector<std::pair<S_STORAGELINK, uint32_t>>& Races() const { return m_Races; }

private:
    // Whether the shooter fired at the target.
    bool Fired(const S_STORAGELINK& shooter, const S_STORAGELINK& target) const;

    // Every pair of races that fired, once, in the order first fired; the races that fired and every race met.
    std::vector<std::pair<S_STORAGELINK, S_STORAGELINK>> m_Fired;
    std::vector<S_STORAGELINK> m_Shooters, m_Everyone;
    std::vector<std::pair<S_STORAGELINK, uint32_t>> m_Races;
    size_t m_Count = 0;
};
