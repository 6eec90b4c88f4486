#pragma once
// Planet and group figures behind the script functions getbombing, getcap,
// getcol, getmassprod, getminspeed, getmaxspeed, getgroupscount and
// getracemass. Planets are given by number or by name ("#" and a number also
// finds by number); "your" in any case is the database's own race. Each call
// maps its own read-only view; the caller holds the database's lock. Every
// failure (file not mapped, planet or race unknown, nothing to count) answers 0.
// A turns argument is taken as an unsigned 16-bit value and limited to 255.
#include <cstdint>
#include <string>

class CGameDB;

float GetBombingTotal(CGameDB& db, int32_t planetNumber);
float GetBombingTotal(CGameDB& db, const std::u16string& planetName);
float GetCapAfterTurns(CGameDB& db, int32_t planetNumber, int32_t turns);
float GetCapAfterTurns(CGameDB& db, const std::u16string& planetName, int32_t turns);
float GetColAfterTurns(CGameDB& db, int32_t planetNumber, int32_t turns);
float GetColAfterTurns(CGameDB& db, const std::u16string& planetName, int32_t turns);
float GetMassProduction(CGameDB& db, int32_t planetNumber, int32_t turns);
float GetMassProduction(CGameDB& db, const std::u16string& planetName, int32_t turns);
float GetMinGroupSpeed(CGameDB& db, int32_t planetNumber, const std::u16string& race);
float GetMinGroupSpeed(CGameDB& db, const std::u16string& planetName, const std::u16string& race);
float GetMaxGroupSpeed(CGameDB& db, int32_t planetNumber, const std::u16string& race);
float GetMaxGroupSpeed(CGameDB& db, const std::u16string& planetName, const std::u16string& race);
// Groups of the race not gone (state 8).
int32_t GetGroupsCount(CGameDB& db, const std::u16string& race);
// Mass of the race's groups at or bound for the planet; an empty planet name
// gives the race's total group mass.
float GetRaceMass(CGameDB& db, const std::u16string& planetName, const std::u16string& race);
float GetRaceMassAt(CGameDB& db, int32_t planetNumber, const std::u16string& race);
