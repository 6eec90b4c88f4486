/*
 * Turns a stored battle into the viewer's own records. The registry overload finds the database
 * and passes it to the other one, which reads the raw battle under the lock and converts it after
 * releasing it. Sides and groups are converted in their stored order, because shots refer to them
 * by index.
 */
#include "client/simulator/battleviewer/BattleData.h"

#include <algorithm>

#include "client/foundation/ObjectLock.h"
#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/GameFormulas.h"
#include "client/turndata/readers/BattleLoader.h"

void LoadBattleData(CGameDB& db, S_BATTLEDATA& data) {
    // Cleared before anything can fail, so a missing battle leaves an empty one and not the
    // previous one.
    data.sides.clear();
    data.shots.clear();
    if (data.request.battle.page == -1) return;
    std::vector<S_BATTLESIDE> sides;
    std::vector<S_BATTLESHOT> shots;
    {
        // Only the read needs the database, so the lock ends with this block and the conversion
        // works on local vectors.
        CObjectLock<CGameDB> lock(&db);
        if (!GetBattle(db, data.request.battle, sides, shots)) return;
    }
    for (const S_BATTLESIDE& side : sides) {
        S_VIEWERSIDE& out = data.sides.emplace_back();
        for (const S_BATTLEGROUP& g : side.groups) {
            S_VIEWERGROUP& v = out.groups.emplace_back();
            v.race = g.shipType.owner.raceName;
            v.typeName = g.shipType.name;
            v.design = g.shipType.shipType;
            v.shipTypeLink = g.shipType.shipTypeLink;
            v.states = g.groups;
            v.initialShips = v.currentShips = std::max(0, g.ships);
            // The heaviest ship over the technology states stands for the whole group.
            for (const S_GROUPTECHSTATE& state : g.groups)
                v.largestMass = std::max(v.largestMass, CalcShipMass(v.design, state));
        }
    }
    auto valid = [&](int32_t side, int32_t group) {
        // The sign is checked before the cast, since a negative index would become a huge size_t.
        return side >= 0 && size_t(side) < data.sides.size() && group >= 0 &&
               size_t(group) < data.sides[size_t(side)].groups.size();
    };
    for (const S_BATTLESHOT& s : shots) {
        if (!valid(s.attackerSide, s.attackerGroup) || !valid(s.targetSide, s.targetGroup) || s.repetitions <= 0)
            continue;
        S_VIEWERSHOT& v = data.shots.emplace_back();
        v.attackerSide = s.attackerSide;
        v.attackerGroup = s.attackerGroup;
        v.targetSide = s.targetSide;
        v.targetGroup = s.targetGroup;
        v.result = s.result;
        v.count = s.repetitions;
    }
}

bool LoadBattleData(CGameDBRegistry& registry, S_BATTLEDATA& data) {
    // The smart pointer is held until the load is done.
    AUTO::CSmartPtr<CGameDB> db = registry.Find(data.request.key);
    if (!db) return false;
    LoadBattleData(*db, data);
    return true;
}
