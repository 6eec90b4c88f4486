#include "client/turndata/report/BattleSides.h"

#include <algorithm>

#include "client/turndata/GameDBView.h"
#include "client/turndata/report/ChainPages.h"

namespace {

// Race links ordered by page number compared unsigned, then slot.
bool Before(const S_STORAGELINK& a, const S_STORAGELINK& b) {
    if (a.page != b.page) return uint32_t(a.page) < uint32_t(b.page);
    return a.slot < b.slot;
}

template <typename T>
bool Contains(const std::vector<T>& list, const T& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

bool CBattleSides::Fired(const S_STORAGELINK& shooter, const S_STORAGELINK& target) const {
    return Contains(m_Fired, std::make_pair(shooter, target));
}

void CBattleSides::Find(const CGameDBView& view, const S_STORAGELINK& battleLink) {
    m_Fired.clear();
    m_Shooters.clear();
    m_Everyone.clear();
    m_Races.clear();
    m_Count = 0;
    const S_BATTLERECORD* battle = view.RecordAt<RK_BATTLE>(battleLink);
    if (!battle) return;
    // A battle's few races fire many shots: the pairs are searched in a
    // row, after the pair of the shot before, which most shots repeat.
    std::pair<S_STORAGELINK, S_STORAGELINK> before;
    bool first = true;
    ForEachByPage<RK_SHOT>(view, battle->shots, [&](const S_STORAGELINK&, const S_SHOTRECORD* shot) {
        const auto pair = std::make_pair(S_STORAGELINK(shot->attackerRace), S_STORAGELINK(shot->targetRace));
        if (!first && pair == before) return true;
        first = false;
        before = pair;
        if (!Contains(m_Fired, pair)) {
            m_Fired.push_back(pair);
            if (!Contains(m_Shooters, pair.first)) m_Shooters.push_back(pair.first);
        }
        return true;
    });
    std::sort(m_Shooters.begin(), m_Shooters.end(), Before);

    // The shooters in link order, each on the first side it may join (a new one when none).
    auto onSide = [&](uint32_t side, auto&& test) {
        for (const auto& [member, s] : m_Races)
            if (s == side && test(member)) return true;
        return false;
    };
    for (const S_STORAGELINK& race : m_Shooters) {
        for (uint32_t s = 0;; ++s) {
            if (s == m_Count) ++m_Count;
            // A side is empty until a race joins it, and every shooter fired at someone.
            const bool empty = !onSide(s, [](const S_STORAGELINK&) { return true; });
            const bool shares = empty || onSide(s, [&](const S_STORAGELINK& member) { return Fired(race, member); });
            const bool hostile = onSide(s, [&](const S_STORAGELINK& member) { return Fired(member, race); });
            if (shares && !hostile) {
                m_Races.emplace_back(race, s);
                break;
            }
        }
    }

    // The passive side: every race met in the shots in link order, then the
    // owners of groups in battle in chain order, less the races placed.
    for (const auto& [shooter, target] : m_Fired) {
        m_Everyone.push_back(shooter);
        m_Everyone.push_back(target);
    }
    std::sort(m_Everyone.begin(), m_Everyone.end(), Before);
    m_Everyone.erase(std::unique(m_Everyone.begin(), m_Everyone.end()), m_Everyone.end());
    ForEachByPage<RK_BATTLEGROUP>(view, battle->groups, [&](const S_STORAGELINK&, const S_GROUPTECHSTATE* group) {
        if (group->state == GS_INBATTLE && !Contains(m_Everyone, S_STORAGELINK(group->owner)))
            m_Everyone.push_back(group->owner);
        return true;
    });
    const size_t placed = m_Races.size();
    for (const S_STORAGELINK& race : m_Everyone)
        if (std::none_of(m_Races.begin(), m_Races.begin() + std::ptrdiff_t(placed),
                         [&](const auto& p) { return p.first == race; }))
            m_Races.emplace_back(race, uint32_t(m_Count));
    if (m_Races.size() > placed) ++m_Count;
}

void BuildBattleSides(const CGameDBView& view, const S_STORAGELINK& battleLink, std::vector<BattleSide>& sides) {
    CBattleSides table;
    table.Find(view, battleLink);
    sides.assign(table.Count(), BattleSide());
    for (const auto& [race, side] : table.Races()) sides[side].push_back(race);
}
