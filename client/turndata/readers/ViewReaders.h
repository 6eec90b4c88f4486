#pragma once
// Readers that copy one record at a time out of a mapped view into the copied
// records (DROP::...), always at the record's newest copy. They run inside a
// view their caller mapped and holds the database's lock for; the ship-type
// and science readers refill the race's lookup caches (hence a non-const view).
// A link that names no record of its kind (page -1, or a damaged file) reads
// as an empty record: never a crash.
#include <list>
#include <string>

#include "client/turndata/DropRecords.h"
#include "client/turndata/GameDBRecords.h"
#include "client/turndata/readers/ReaderRecords.h"

class CGameDBView;

// Race record, name and link; always true.
bool ReadRace(const CGameDBView& view, const S_STORAGELINK& link, DROP::S_DROPRACE& out);
// Science with its owner and its planet count from the race's science cache; always true.
bool ReadScience(CGameDBView& view, const S_STORAGELINK& link, DROP::S_DROPSCIENCE& out);
// False (out unchanged) when the ship type is marked deleted or is no ship type.
bool ReadShipType(CGameDBView& view, const S_STORAGELINK& link, DROP::S_DROPSHIPTYPE& out);
// Planet with owner, production text, display kind and the next position of a moving planet.
bool ReadPlanet(const CGameDBView& view, const S_STORAGELINK& link, DROP::S_DROPPLANET& out);
// Group with its ship type, its planet (origin while launched, else destination), fleet and owner.
bool ReadGroup(const CGameDBView& view, const S_STORAGELINK& link, DROP::S_DROPGROUP& out);
// Fleet with owner, planet (first planet when launched or transferred) and its groups.
bool ReadFleet(const CGameDBView& view, const S_STORAGELINK& link, DROP::S_DROPFLEET& out);
// Empties the list, then appends every group of the chain in that fleet.
void CollectFleetGroups(const CGameDBView& view, const S_STORAGELINK& groupChain, const S_STORAGELINK& fleet,
                        std::list<DROP::S_DROPGROUP>& groups);

// The production text of a planet; progress is set to 0 first. True only for
// a ship production whose ship type is known (progress in percent then).
bool DescribeProduction(const CGameDBView& view, const S_PLANETSTATE& planet, std::u16string& text, float& progress);

// Display kind of a planet: its state (0, 1, 2), 3 for an owner at war, 4 at peace.
int32_t PlanetDisplayKind(const CGameDBView& view, const S_PLANETSTATE& planet);

// The header's map size, 0 without a header.
float ViewMapSize(const CGameDBView& view);
// The header record, or null.
const S_GAMEDBHEADER* ViewHeader(const CGameDBView& view);

// Map figures: false for a link that names no record of the kind.
bool ReadIncoming(const CGameDBView& view, const S_STORAGELINK& link, S_INCOMINGITEM& out);
bool ReadDamage(const CGameDBView& view, const S_STORAGELINK& link, S_DAMAGEITEM& out);
bool ReadBombing(const CGameDBView& view, const S_STORAGELINK& link, S_BOMBINGITEM& out);
