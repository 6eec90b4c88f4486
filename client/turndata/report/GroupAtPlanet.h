#pragma once
// A query of the post-import steps that the turn data library does not offer
// (yet): the planets at which groups stand.
#include <set>

#include "client/turndata/GameDBRecords.h"

class CGameDBView;

// A group at its newest copy stands at (or is bound for) its planet unless launched or in space.
inline bool StandsAtPlanet(const S_GROUPTECHSTATE* g) { return g && g->state != GS_LAUNCHED && g->state != GS_INSPACE; }

// Every planet at which some group of any race, at its newest copy and in a
// state other than launched and in space, stands or is bound for; one walk
// of the groups.
std::set<S_STORAGELINK> PlanetsWithGroups(CGameDBView& view);
