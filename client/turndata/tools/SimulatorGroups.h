#pragma once
// Groups gathered into lists of copied groups for the dialogs that act on many
// groups at once: the simulator (groups at a planet, groups that can reach it
// within a number of turns, made-up groups of what planets would build), the
// star map, the fleets view and the move lists. They only read the database;
// the caller holds its lock. The CGameDB forms map their own read-only view
// (nothing is appended when the file cannot be mapped); the CGameDBView forms
// run in the caller's view. Races are found by name ("your" in any case is the
// own race); an unknown race appends nothing.
#include <list>
#include <string>

#include "client/turndata/DropRecords.h"

class CGameDB;
class CGameDBView;

// One element of the move lists of the groups view and the star map; the two
// numbers belong to the star map.
struct S_MOVINGGROUP {
    DROP::S_DROPGROUP group;
    DROP::S_DROPFLEET fleet;
    int32_t first = 0;
    int32_t second = 0;
};

// One made-up group per selected inhabited planet: the ships of its type it
// completes in the turns, or one ship of the mass it can build (name
// "race:planet:mass"). Nothing for turns of 0 or less.
void GetPlanetProductionGroups(CGameDB& db, const std::list<S_STORAGELINK>& planets, int32_t turns,
                               std::list<DROP::S_DROPGROUP>& groups);
// Groups in orbit or launched, of every race, not bound for the target, whose
// empty speed times the turns covers the way to it.
void GetGroupsInReach(CGameDB& db, const S_STORAGELINK& target, int32_t turns, std::list<DROP::S_DROPGROUP>& groups);
// Appends the groups of every race at or bound for the planet (the list is not emptied).
void GetGroupsAtPlanet(CGameDB& db, const S_STORAGELINK& planet, std::list<DROP::S_DROPGROUP>& groups);
// Empties the list, then the same for one race.
void GetGroupsOfRaceAtPlanet(CGameDB& db, const std::u16string& race, const S_STORAGELINK& planet,
                             std::list<DROP::S_DROPGROUP>& groups);
void CollectGroupsAtPlanet(const CGameDBView& view, const S_STORAGELINK& groupChain, const S_STORAGELINK& planet,
                           std::list<DROP::S_DROPGROUP>& groups);
// The race's groups in the fleet; the list is emptied only when the race is found.
void GetFleetGroups(CGameDB& db, const std::u16string& race, const S_STORAGELINK& fleet,
                    std::list<DROP::S_DROPGROUP>& groups);
// (CollectFleetGroups, the same inside a view, is one of the view readers.)
// The listed groups that can move (in orbit, launched or transferred); a group
// that has not left yet stands at its origin planet.
void GetMovingGroups(CGameDB& db, const std::list<S_STORAGELINK>& groupLinks, std::list<S_MOVINGGROUP>& groups);
