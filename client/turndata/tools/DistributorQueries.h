#pragma once
// What the group distributor needs from a turn database: candidate
// destination planets around a starting point with their direction and
// reach, whether a race has a group of a ship type at a planet, the group that
// ships are taken from, the planets the user has marked, and how far the own
// race's ships can fly. They only read the database; the caller holds its
// lock. Each maps its own read-only view; a file that cannot be mapped gives
// false, 0 or no change. Two ship types are equal when their armament and
// their four block figures are exactly equal.
#include <set>
#include <string>
#include <vector>

#include "client/turndata/DropRecords.h"

class CGameDB;

struct S_DISTRIBUTIONTARGET {
    S_STORAGELINK planet;
    float angle = 0;      // atan2 of the plain differences, -pi to pi
    float reach = 0;      // distance from the start over the path factor
    float reference = 0;  // distance from the caller's second point
};

// Appends every planet within the maximal reach of the start (and near
// enough to an own planet), then sorts the whole vector by angle.
void FindDistributionTargets(CGameDB& db, float startX, float startY, const S_STORAGELINK& startPlanet,
                             float referenceX, float referenceY, float maxReach,
                             std::vector<S_DISTRIBUTIONTARGET>& targets);
// A group of the race, in orbit, launched or transferred, in no fleet, of that
// ship type, at or bound for the planet.
bool GetRaceGroupsAtPlanet(CGameDB& db, const S_STORAGELINK& planet, const std::u16string& race,
                           const S_SHIPTYPERECORD& type);
// The race's group in orbit there, in no fleet, of that ship type, with the
// fewest ships (the first on a tie); false (output unchanged) when none.
bool GetSmallestGroupAtPlanet(CGameDB& db, const std::u16string& race, const S_STORAGELINK& planet,
                              const S_SHIPTYPERECORD& type, DROP::S_DROPGROUP& group);
// 40 x the own race's drive technology; 0 without the race.
float GetOwnDriveReach(CGameDB& db);
// Inserts the planet of every mark record (the set is not emptied).
void GetMarkedPlanets(CGameDB& db, std::set<S_STORAGELINK>& planets);
