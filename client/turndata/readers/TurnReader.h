#pragma once
// CTurnReader: the walks and readers of one turn database for the object
// views, the map renderer, the calculators and the tools. Each call maps a
// read-only view of its own (stamping the last use and reopening a database
// the idle closer closed) and unmaps it before returning; a file that cannot
// be mapped gives page -1 iterators, false and untouched outputs (lists that a
// call empties first stay empty). Takes no lock: a caller sharing the
// database with other threads holds CObjectLock<CGameDB> around each call,
// reads included, since lookups refill the database's caches.
//
// Iterators walk one chain: GetFirst... gives (first page, 0, 0); each
// GetNext... reads the record at the iterator, moves one slot on (to the next
// page after a page's last record) and answers false when nothing is left.
#include <QString>
#include <list>
#include <string>
#include <vector>

#include "client/turndata/DropRecords.h"
#include "client/turndata/readers/MapZones.h"
#include "client/turndata/readers/ReaderRecords.h"

class CGameDB;

class CTurnReader {
public:
    explicit CTurnReader(CGameDB& db) : m_DB(db) {}

    // ---- First-page iterators ---------------------------------------------------------
    S_STORAGEITERATOR GetFirstRace();
    S_STORAGEITERATOR GetFirstPlanet();
    S_STORAGEITERATOR GetFirstBattle();
    S_STORAGEITERATOR GetFirstGroupInBattle(const S_STORAGELINK& battle);
    S_STORAGEITERATOR GetFirstShipTypeOfRace(const std::u16string& race);
    S_STORAGEITERATOR GetFirstShipTypeOfRaceAt(const S_STORAGELINK& race);
    S_STORAGEITERATOR GetFirstScienceOfRace(const std::u16string& race);
    // From the race's newest copy.
    S_STORAGEITERATOR GetFirstScienceOfRaceAt(const S_STORAGELINK& race);
    S_STORAGEITERATOR GetFirstFleetOfRace(const std::u16string& race);
    S_STORAGEITERATOR GetFirstFleetOfRaceAt(const S_STORAGELINK& race);
    // The group chain of the race at the copied record's race link.
    S_STORAGEITERATOR GetFirstGroupOfRace(const DROP::S_DROPRACE& race);
    S_STORAGEITERATOR GetFirstUnidentifiedGroup();
    // At the first planet with a cargo route; the spare member holds that route's kind (0-3).
    S_STORAGEITERATOR GetFirstRoute();
    S_STORAGEITERATOR GetFirstTeam();
    S_STORAGEITERATOR GetFirstDamage();
    S_STORAGEITERATOR GetFirstIncoming();
    S_STORAGEITERATOR GetFirstBombing();
    S_STORAGEITERATOR GetFirstPlanetPair();
    S_STORAGEITERATOR GetFirstPlanetList();

    // ---- Races --------------------------------------------------------------------------
    bool GetNextRace(S_STORAGEITERATOR& it, DROP::S_DROPRACE& race);
    bool GetRace(const S_STORAGELINK& link, DROP::S_DROPRACE& race);
    // Exact name; "your" in any case is the file's own race.
    bool GetRaceByName(const std::u16string& name, DROP::S_DROPRACE& race);
    bool LookupRaceByName(const std::u16string& name, DROP::S_DROPRACE& race) { return GetRaceByName(name, race); }
    // False (text unchanged) for page -1 or a race without a name.
    bool GetRaceName(const S_STORAGELINK& link, std::u16string& name);
    // Unchanged when no race has the name.
    void GetRaceTechLevels(const std::u16string& name, float tech[4]);
    // With drop set and option 0x2, names ending in "_RIP" (any case) are left out.
    void GetRaceNames(std::vector<std::u16string>& names, bool drop);
    // Every record of the race's chain, deleted ones included.
    void GetRaceScienceLinks(const std::u16string& name, std::list<S_STORAGELINK>& links);
    void GetRaceShipTypeLinks(const std::u16string& name, std::list<S_STORAGELINK>& links);
    // Named records not marked deleted.
    void GetRaceScienceNames(const std::u16string& name, std::list<QString>& names);
    void GetRaceShipTypeNames(const std::u16string& name, std::list<QString>& names);

    // ---- Sciences, ship types, fleets ----------------------------------------------------
    bool GetScience(const S_STORAGELINK& link, DROP::S_DROPSCIENCE& science);
    // False for a deleted ship type.
    bool GetShipType(const S_STORAGELINK& link, DROP::S_DROPSHIPTYPE& type);
    // Deleted ship types and sciences are passed over.
    bool GetNextShipType(S_STORAGEITERATOR& it, DROP::S_DROPSHIPTYPE& type);
    bool GetNextScience(S_STORAGEITERATOR& it, DROP::S_DROPSCIENCE& science);
    // Reads the fleet at the iterator without moving it.
    bool GetFleet(const S_STORAGEITERATOR& it, DROP::S_DROPFLEET& fleet);
    bool GetNextFleet(S_STORAGEITERATOR& it, DROP::S_DROPFLEET& fleet);
    bool GetFleetByName(const std::u16string& race, const std::u16string& name, DROP::S_DROPFLEET& fleet);

    // ---- Planets and groups ------------------------------------------------------------------
    bool GetPlanet(const S_STORAGELINK& link, DROP::S_DROPPLANET& planet);
    // Destinations whose route link is -1 are left as they were.
    bool GetPlanetWithRoutes(const S_STORAGELINK& link, S_PLANETROUTES& routes);
    void GetPlanetNames(std::vector<std::u16string>& names);
    bool GetGroup(const S_STORAGELINK& link, DROP::S_DROPGROUP& group);
    bool GetNextGroup(S_STORAGEITERATOR& it, DROP::S_DROPGROUP& group);
    bool GetNextPlanet(S_STORAGEITERATOR& it, DROP::S_DROPPLANET& planet);
    // Every planet from the iterator on, with its four route destinations.
    bool GetNextRoute(S_STORAGEITERATOR& it, S_PLANETROUTES& routes);
    bool GetNextUnidentifiedGroup(S_UNIDENTIFIEDGROUP& group, S_STORAGEITERATOR& it);

    // ---- Whole-turn queries ---------------------------------------------------------------
    void GetFinalStates(std::vector<S_FINALSTATE>& states);
    bool HasBroadcast();
    // Empties the text, then reads the broadcast message when there is one.
    void GetBroadcast(QString& text);
    // True when the group can stand at one of the planets within that many turns.
    bool IsGroupWithinReach(const S_STORAGELINK& group, const std::list<S_STORAGELINK>& planets, int32_t turns,
                            const S_ZONESET& zones);

    // ---- Map figures ------------------------------------------------------------------------
    bool GetNextIncoming(S_STORAGEITERATOR& it, S_INCOMINGITEM& item);
    // False also for page -1.
    bool GetIncoming(const S_STORAGELINK& link, S_INCOMINGITEM& item);
    bool GetNextDamage(S_STORAGEITERATOR& it, S_DAMAGEITEM& item);
    bool GetNextBombing(S_STORAGEITERATOR& it, S_BOMBINGITEM& item);
    // Positions of the pair's first and second planet and their links.
    bool GetNextPlanetPair(S_STORAGEITERATOR& it, std::vector<S_MAPPOINT>& points, S_STORAGELINK& first,
                           S_STORAGELINK& second);
    // The list's planets' positions (resized to its item count first) and its flag.
    bool GetNextPlanetList(S_STORAGEITERATOR& it, std::vector<S_MAPPOINT>& points, uint8_t& flag);

private:
    CGameDB& m_DB;
};
