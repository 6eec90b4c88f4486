#pragma once
// Name lists, race sets and per-race figures that views and tools fill from
// one turn database. They only read it; the caller holds its lock. Each maps
// its own read-only view: when that fails the results are 0 or false and the
// outputs unchanged, except the outputs an operation empties first. Name maps
// and sets are ordered by exact (case-sensitive) comparison.
#include <QString>
#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "client/turndata/DropRecords.h"

class CGameDB;

// Ordered by group number alone; a number already present keeps its first link.
struct S_GROUPNUMBERLESS {
    bool operator()(const std::pair<int32_t, S_STORAGELINK>& a, const std::pair<int32_t, S_STORAGELINK>& b) const {
        return a.first < b.first;
    }
};
using GROUPNUMBERSET = std::set<std::pair<int32_t, S_STORAGELINK>, S_GROUPNUMBERLESS>;

void GetRaceNamesOfLinks(CGameDB& db, std::vector<std::u16string>& names, const std::list<S_STORAGELINK>& races);
void GetOwnFleetNames(CGameDB& db, std::list<QString>& names);
void GetOwnGroupNumbers(CGameDB& db, GROUPNUMBERSET& groups);
void GetRacePlanetCounts(CGameDB& db, std::map<std::u16string, int>& counts);
// Population x 0.001 per race; returns the total.
float GetRacePopulations(CGameDB& db, std::map<std::u16string, float>& populations);
// Mass lost in battles per race, a race out of the game ("_RIP") under its plain name.
void SumRaceValuesByName(CGameDB& db, std::map<std::u16string, float>& sums);
void GetRacePlanets(CGameDB& db, const std::u16string& race, std::vector<DROP::S_DROPPLANET>& planets);
// Owners of the selected planets and races with a group standing at or bound for one of them.
void GetRacesAtPlanets(CGameDB& db, const std::list<S_STORAGELINK>& planets, std::set<std::u16string>& races);
void GetOwnersOfPlanets(CGameDB& db, const std::list<S_STORAGELINK>& planets, std::list<DROP::S_DROPRACE>& owners);
bool GetScienceOfRace(CGameDB& db, const std::u16string& race, const std::u16string& science, DROP::S_DROPSCIENCE& out);
