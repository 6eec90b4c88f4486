#pragma once
// A query of the post-import steps that the turn data library does not offer
// (yet): whether any group stands at a planet.
#include <set>

#include "client/turndata/GameDBRecords.h"

class CGameDBView;

// True when some group of any race, at its newest copy and in a state other
// than launched and in space, stands at or is bound for the planet.
bool IsGroupAtPlanet(CGameDBView& view, const S_STORAGELINK& planet);
// Every planet for which IsGroupAtPlanet is true, in one walk of the groups.
std::set<S_STORAGELINK> PlanetsWithGroups(CGameDBView& view);
