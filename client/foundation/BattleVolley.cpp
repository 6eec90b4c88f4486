/*
 * Builds volleys shot by shot: StartVolley takes over a shot's shooter and adds that shot, then
 * AddShotToVolley accepts further ones until it refuses one.
 */
#include "client/foundation/BattleVolley.h"

void StartVolley(S_VOLLEY& v, const S_VOLLEYSHOT& shot) {
    v.targets.clear();
    v.shooterRace = shot.shooterRace;
    v.shooterGroup = shot.shooterGroup;
    // Must come before the add, which refuses every shot while the volley is closed.
    v.closed = false;
    AddShotToVolley(v, shot);
}

bool AddShotToVolley(S_VOLLEY& v, const S_VOLLEYSHOT& shot) {
    if (v.closed) return false;
    if (shot.standAlone && !v.targets.empty()) return false;
    v.closed = shot.standAlone;
    if (shot.shooterRace != v.shooterRace || shot.shooterGroup != v.shooterGroup) return false;
    S_VOLLEYTARGET t{shot.targetRace, shot.targetGroup, 0, 0};
    if (shot.result == 0 || shot.result == 2)
        t.first = shot.count;
    else
        t.second = shot.count;
    v.targets.push_back(t);
    return true;
}
