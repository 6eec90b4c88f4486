#include "client/turndata/report/BattleSides.h"

#include <algorithm>
#include <map>

#include "client/turndata/GameDBView.h"

namespace {

// Race links ordered by page number compared unsigned, then slot.
struct LinkOrder {
    bool operator()(const S_STORAGELINK& a, const S_STORAGELINK& b) const {
        if (a.page != b.page) return uint32_t(a.page) < uint32_t(b.page);
        return a.slot < b.slot;
    }
};

bool Contains(const std::list<S_STORAGELINK>& list, const S_STORAGELINK& link) {
    return std::find(list.begin(), list.end(), link) != list.end();
}

}  // namespace

void BuildBattleSides(const CGameDBView& view, const S_STORAGELINK& battleLink, std::vector<BattleSide>& sides) {
    sides.clear();
    const S_BATTLERECORD* battle = view.RecordAt<RK_BATTLE>(battleLink);
    if (!battle) return;
    const S_STORAGELINK shotChain = battle->shots;
    const S_STORAGELINK groupChain = battle->groups;

    std::map<S_STORAGELINK, std::list<S_STORAGELINK>, LinkOrder> targets;
    view.ForEach<RK_SHOT>(shotChain, [&](const S_STORAGELINK&, const S_SHOTRECORD* shot) {
        std::list<S_STORAGELINK>& list = targets[shot->attackerRace];
        if (!Contains(list, shot->targetRace)) list.push_back(shot->targetRace);
        return true;
    });

    auto firedAt = [&](const S_STORAGELINK& shooter, const S_STORAGELINK& target) {
        auto it = targets.find(shooter);
        return it != targets.end() && Contains(it->second, target);
    };
    std::list<S_STORAGELINK> placed;
    for (const auto& [race, list] : targets) {
        for (size_t s = 0;; ++s) {
            if (s == sides.size()) sides.emplace_back();
            BattleSide& side = sides[s];
            bool shares = side.empty() || list.empty();
            for (const S_STORAGELINK& member : side) shares = shares || Contains(list, member);
            bool hostile = false;
            for (const S_STORAGELINK& member : side) hostile = hostile || firedAt(member, race);
            if (shares && !hostile) {
                side.push_back(race);
                placed.push_back(race);
                break;
            }
        }
    }

    std::map<S_STORAGELINK, bool, LinkOrder> everyone;
    for (const auto& [race, list] : targets) {
        everyone[race] = true;
        for (const S_STORAGELINK& t : list) everyone[t] = true;
    }
    std::list<S_STORAGELINK> passive;
    for (const auto& [race, unused] : everyone) passive.push_back(race);
    view.ForEach<RK_BATTLEGROUP>(groupChain, [&](const S_STORAGELINK&, const S_GROUPTECHSTATE* group) {
        if (group->state == GS_INBATTLE && !Contains(passive, group->owner)) passive.push_back(group->owner);
        return true;
    });
    passive.remove_if([&](const S_STORAGELINK& r) { return Contains(placed, r); });
    if (!passive.empty()) {
        auto empty = std::find_if(sides.begin(), sides.end(), [](const BattleSide& s) { return s.empty(); });
        if (empty != sides.end())
            *empty = passive;
        else
            sides.push_back(passive);
    }
    sides.erase(std::remove_if(sides.begin(), sides.end(), [](const BattleSide& s) { return s.empty(); }), sides.end());
}
