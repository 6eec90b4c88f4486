#pragma once
// The shared entry of one race in a database's race-name cache, with the
// race's own lookup caches. Made fresh by every refill of the race-name cache
// and handed out as AUTO::CSmartPtr<CRaceEntry>; read and changed only under
// the owning CGameDB's lock.
#include <map>
#include <string>
#include <unordered_map>

#include "client/turndata/GameDBRecords.h"

struct S_SHIPTYPECACHEENTRY {
    S_STORAGELINK link;   // page -1 when only a planet names the type
    int32_t ships = 0;    // ships in the race's groups of the type
    int32_t planets = 0;  // the race's planets that build it
    std::u16string firstPlanet;
};

struct S_SCIENCECACHEENTRY {
    S_STORAGELINK link;
    int32_t planets = 0;  // the race's planets that research it
    std::u16string firstPlanet;
};

class CRaceEntry {
public:
    S_STORAGELINK m_Link;  // the race record in the race chain

    std::map<std::u16string, S_SHIPTYPECACHEENTRY> m_ShipTypes;
    bool m_ShipTypesStale = true;
    std::map<std::u16string, S_SCIENCECACHEENTRY> m_Sciences;
    bool m_SciencesStale = true;
    std::unordered_map<int32_t, S_STORAGELINK> m_GroupNumbers;  // looked up for every group an order names
    bool m_GroupNumbersStale = true;

    // Empties the three caches and marks them stale (after orders changed what they index).
    void MarkStale() {
        m_ShipTypes.clear();
        m_Sciences.clear();
        m_GroupNumbers.clear();
        m_ShipTypesStale = m_SciencesStale = m_GroupNumbersStale = true;
    }
};
