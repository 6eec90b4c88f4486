#pragma once
// The sides of one stored battle, worked out from its shot protocol: races
// that fired at each other stand on different sides, a race joins the first
// side one of whose members it fired at and none of whose members fired at
// it; races that only were fired at, or were in battle without shooting, form
// one passive side. Used by the post-import battle totals; reads the view only.
#include <list>
#include <vector>

#include "client/turndata/GameDBRecords.h"

class CGameDBView;

using BattleSide = std::list<S_STORAGELINK>;

// Fills the (cleared) vector with the sides of the battle at the link, in order.
void BuildBattleSides(const CGameDBView& view, const S_STORAGELINK& battle, std::vector<BattleSide>& sides);
