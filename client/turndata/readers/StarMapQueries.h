#pragma once
// CStarMapQueries: whole-turn figures the star map, the groups view and the
// document read from one turn database: the header and map size, the planet
// pairs and planet lists (travel factors), how many objects of several kinds
// there are, the area each race's planets cover, and planets keyed by
// lower-cased name. Each call maps a read-only view of its own; a file that
// cannot be mapped gives 0 and empty outputs. The race areas are cached in
// the CGameDB object, so the caller holds the database's lock.
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "client/turndata/GameDB.h"
#include "client/turndata/readers/MapZones.h"
#include "client/turndata/readers/ReaderRecords.h"

class CStarMapQueries {
public:
    explicit CStarMapQueries(CGameDB& db) : m_DB(db) {}

    // Unchanged when the database has no header.
    void GetHeader(S_GAMEDBHEADER& header);
    float GetMapSize();
    int32_t GetPlanetCount();
    void GetPlanetPairs(std::vector<S_PLANETPAIR>& pairs);
    void GetPlanetLists(std::vector<S_PLANETLIST>& lists);
    // Both of the above, as the zone factor of a move reads them.
    void GetZoneSet(S_ZONESET& zones);
    int32_t GetPlanetPairCount();
    int32_t GetPlanetListCount();
    // Unidentified-group points, moving groups (launched, in space, transferred) and incoming groups.
    int32_t GetMovingObjectCount();
    // The moving objects and every cargo route.
    int32_t GetMapLineCount();
    // Distinct planets of damages whose distance is below 0.01.
    int32_t GetWipedPlanetCount();
    // One entry per race with inhabited planets, in name order.
    void GetRaceAreas(std::vector<std::pair<std::u16string, S_RACEAREA>>& areas);
    int32_t GetRaceAreaCount();
    // selectionMap: the selected planets (emptied first); allPlanets (when
    // given): every planet. Keys are the names lower-cased in ASCII.
    void GetPlanetsByName(const std::list<S_STORAGELINK>& selection,
                          std::map<std::u16string, S_PLANETBYNAME>& selectionMap,
                          std::map<std::u16string, S_PLANETBYNAME>* allPlanets);

private:
    CGameDB& m_DB;
};
