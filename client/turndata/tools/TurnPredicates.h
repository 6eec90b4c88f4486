#pragma once
// Yes/no questions about one turn database for scripts and views: relations,
// groups of a race at a planet, races in a battle, ownership of planets. The
// CGameDB forms map their own read-only view and answer false when it cannot
// be mapped or the race, planet, ship type or battle is not found; the
// CGameDBView forms walk chains in the caller's view. Records are read at
// their newest copy; the caller holds the database's lock. Also a string-list
// form (the month of the report's date line is with the report's words).
#include <list>
#include <string>
#include <string_view>
#include <vector>

#include "client/turndata/GameDBRecords.h"
#include "client/turndata/report/ReportWords.h"  // ParseMonthName
#include "platform/Archive.h"

class CGameDB;
class CGameDBView;

// The race's relation is war (0).
bool IsAtWarWith(CGameDB& db, const std::u16string& race);
// A group of the race at or bound for the planet; of that ship type unless the name is empty.
bool HasRaceGroupAtPlanet(CGameDB& db, const std::u16string& race, int32_t planetNumber,
                          const std::u16string& shipType);
bool HasRaceGroupAtPlanet(CGameDB& db, const std::u16string& race, const std::u16string& planetName,
                          const std::u16string& shipType);
// The battle (by planet and its number at the planet) holds a group of the race.
bool IsRaceInBattle(CGameDB& db, int32_t planetNumber, int32_t battle, const std::u16string& race);
bool IsRaceInBattle(CGameDB& db, const std::u16string& planetName, int32_t battle, const std::u16string& race);
// ... a group of the race in battle (state 4).
bool IsRaceFighting(CGameDB& db, int32_t planetNumber, int32_t battle, const std::u16string& race);
bool IsRaceFighting(CGameDB& db, const std::u16string& planetName, int32_t battle, const std::u16string& race);
// Every listed planet is unidentified or uninhabited (true for an empty list).
bool AreAllPlanetsUnowned(CGameDB& db, const std::list<S_STORAGELINK>& planets);
// Every listed planet is inhabited by a race of exactly that name (true for an empty list).
bool ArePlanetsOwnedBy(CGameDB& db, const std::u16string& race, const std::list<S_STORAGELINK>& planets);

bool FindRaceGroupAtPlanet(const CGameDBView& view, const S_STORAGELINK& race, const S_STORAGELINK& planet,
                           const S_STORAGELINK& shipType, bool ofType);
bool BattleHasRace(const CGameDBView& view, const S_STORAGELINK& battle, const S_STORAGELINK& race);
bool IsRaceFightingInBattle(const CGameDBView& view, const S_STORAGELINK& battle, const S_STORAGELINK& race);
// Some race has a group at or bound for the planet that is neither launched nor in space.
bool HasGroupAtPlanet(const CGameDBView& view, const S_STORAGELINK& planet);

// The strings as one string list, in order; loading empties the vector first.
void SerializeStringVector(CArchive& ar, std::vector<std::u16string>& strings);
