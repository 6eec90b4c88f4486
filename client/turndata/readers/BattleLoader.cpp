/*
 * Turns a stored battle into sides, battle groups and indexed shots, and separately sums the ship
 * masses a set of races brought and lost. GetBattle first has the races split into sides, then
 * calls LoadBattleGroups side by side with one shared index map, and finally resolves the shots
 * through that map. The order matters: a shot names a race and a ship type, and these get a
 * position only once the groups are loaded. SumSideMasses walks the same group chain but uses no
 * map.
 */
#include "client/turndata/readers/BattleLoader.h"

#include <algorithm>

#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBView.h"
#include "client/turndata/GameFormulas.h"
#include "client/turndata/readers/ViewReaders.h"
#include "client/turndata/report/BattleSides.h"

namespace {
bool Holds(const std::list<S_STORAGELINK>& races, const S_STORAGELINK& race) {
    return std::find(races.begin(), races.end(), race) != races.end();
}
}  // namespace

void LoadBattleGroups(CGameDBView& view, const S_STORAGELINK& battleLink, std::vector<S_BATTLEGROUP>& groups,
                      const std::list<S_STORAGELINK>& races, BattleIndexMap& indices, int32_t side) {
    // Cleared before the battle is looked up, so an unreadable battle leaves the side empty.
    groups.clear();
    const S_BATTLERECORD* battle = view.RecordAt<RK_BATTLE>(battleLink);
    if (!battle) return;
    const S_STORAGELINK chain = battle->groups;
    std::vector<S_STORAGELINK> links;
    view.CollectLinks(chain, links);
    for (const S_STORAGELINK& link : links) {
        const S_GROUPTECHSTATE* g = view.Newest<RK_BATTLEGROUP>(link);
        if (!g || !Holds(races, S_STORAGELINK(g->owner)) || g->state != GS_INBATTLE) continue;
        // A copy, so the group's data does not hang on the pointer into the view while the ship
        // type is read.
        const S_GROUPTECHSTATE group = *g;
        DROP::S_DROPSHIPTYPE type;
        if (!ReadShipType(view, S_STORAGELINK(group.shipType), type)) continue;
        // The race in the key is the ship type's owner, not the group's owner. Groups of two
        // allied races that fly the same type therefore share one battle group.
        const auto key = std::make_pair(S_STORAGELINK(type.shipType.owner), S_STORAGELINK(group.shipType));
        auto it = indices.find(key);
        int32_t index;
        if (it == indices.end()) {
            // The index is the size before the new entry is added. On side 1, groups of types A, B
            // and A give A (1, 0) and B (1, 1), and the third group joins entry 0.
            index = int32_t(groups.size());
            groups.emplace_back();
            indices[key] = {side, index};
        } else {
            index = it->second.second;
        }
        if (index < 0 || size_t(index) >= groups.size()) continue;  // a pair already placed on another side
        groups[size_t(index)].shipType = type;
        groups[size_t(index)].AddGroup(group);
    }
}

void SumSideMasses(const CGameDBView& view, const S_STORAGELINK& battleLink, const std::list<S_STORAGELINK>& races,
                   float& mass, float& loss) {
    const S_BATTLERECORD* battle = view.RecordAt<RK_BATTLE>(battleLink);
    if (!battle) return;
    view.ForEach<RK_BATTLEGROUP>(S_STORAGELINK(battle->groups), [&](const S_STORAGELINK&, S_GROUPTECHSTATE* g) {
        // Returning true moves on to the next group. The group's state is not looked at here,
        // unlike in LoadBattleGroups.
        if (!Holds(races, S_STORAGELINK(g->owner)) || S_STORAGELINK(g->shipType).IsNone()) return true;
        const S_SHIPTYPERECORD* t = view.Newest<RK_SHIPTYPE>(S_STORAGELINK(g->shipType));
        if (!t) return true;
        const double empty = EmptyShipMass(*t);
        // With an empty mass of 4, 3 ships at the start and 1 left, mass grows by 12 and loss by
        // 8. The totals are rounded to float after each group, so the order of the groups can
        // affect the last bits.
        mass = float(double(mass) + empty * g->ships);
        loss = float(double(loss) + empty * (double(g->ships) - g->shipsLeft));
        return true;
    });
}

bool GetBattle(CGameDB& db, const S_STORAGELINK& battleLink, std::vector<S_BATTLESIDE>& sides,
               std::vector<S_BATTLESHOT>& shots) {
    if (battleLink.IsNone()) return false;
    CGameDBView view(db, CGameDBView::ReadOnly);
    if (!view) return false;
    const S_BATTLERECORD* battle = view.RecordAt<RK_BATTLE>(battleLink);
    if (!battle) return false;
    const S_STORAGELINK shotChain = battle->shots;
    std::vector<S_STORAGELINK> shotLinks;
    view.CollectLinks(shotChain, shotLinks);

    std::vector<BattleSide> raceSides;
    BuildBattleSides(view, battleLink, raceSides);
    sides.clear();
    sides.resize(raceSides.size());
    // Shared by the sides and complete only after the loop below; the shots must not be resolved
    // earlier.
    BattleIndexMap indices;
    for (size_t i = 0; i < raceSides.size(); ++i) {
        sides[i].races = raceSides[i];
        LoadBattleGroups(view, battleLink, sides[i].groups, raceSides[i], indices, int32_t(i));
    }
    // The record's count is what the viewer expects; the chain is what there is.
    shots.assign(shotLinks.size(), S_BATTLESHOT());
    for (size_t i = 0; i < shotLinks.size(); ++i) {
        const S_SHOTRECORD* s = view.RecordAt<RK_SHOT>(shotLinks[i]);
        // The entry stays at its defaults, with 0 repetitions, so that shots[i] still belongs to
        // the i-th link of the chain.
        if (!s) continue;
        // try_emplace keeps an existing entry. A pair that no side placed is entered as side 0,
        // group 0, the same indices a default shot has.
        const auto attacker =
            indices.try_emplace({S_STORAGELINK(s->attackerRace), S_STORAGELINK(s->attackerType)}, std::make_pair(0, 0))
                .first->second;
        const auto target =
            indices.try_emplace({S_STORAGELINK(s->targetRace), S_STORAGELINK(s->targetType)}, std::make_pair(0, 0))
                .first->second;
        S_BATTLESHOT& shot = shots[i];
        shot.attackerSide = attacker.first;
        shot.attackerGroup = attacker.second;
        shot.targetSide = target.first;
        shot.targetGroup = target.second;
        shot.result = s->result;
        shot.repetitions = s->repetitions;
    }
    return true;
}
