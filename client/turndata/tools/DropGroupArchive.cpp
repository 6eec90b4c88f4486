/*
 * Writes and reads copied groups field by field through one function for both directions, and
 * compares them by design and ship count.
 */
#include "client/turndata/tools/DropGroupArchive.h"

#include "client/turndata/ArchiveForms.h"

void SerializeDropRace(CArchive& ar, DROP::S_DROPRACE& race) { SerializeRacePart(ar, race); }

void SerializeDropGroup(CArchive& ar, DROP::S_DROPGROUP& g) {
    // The order of the calls below is the stored layout; moving one makes existing archives
    // unreadable.
    SerializeFormVersion(ar);
    SerializeGroupBlock(ar, g.group);
    SerializeShipTypeBlock(ar, g.shipType);
    ar.SerializeString(g.shipTypeName);
    SerializePlanetBlock(ar, g.planet);
    ar.SerializeString(g.planetName);
    ar.SerializeString(g.production);
    ar.SerializeString(g.fleetName);
    ar.Serialize(g.productionFigure);
    SerializeDropRace(ar, g.owner);
}

void SerializeThreeBytes(CArchive& ar, uint8_t block[3]) {
    if (ar.IsStoring()) {
        ar << uint16_t(3);
        ar.Write(block, 3);
        return;
    }
    uint16_t length = 0;
    ar >> length;
    // The check must precede the read, since a longer length would write past the three bytes of
    // block.
    if (length > 3) throw CArchiveException(CArchiveException::badSchema, "three-byte block too long");
    ar.Read(block, length);
}

bool IsEmptyCargoShip(const DROP::S_DROPGROUP& group) { return group.shipType.cargo >= 1 && group.group.cargo == 3; }

// Technologies, load, place and owner are not compared, so groups that differ in these still count
// as alike.
bool IsAlike(const DROP::S_DROPGROUP& a, const DROP::S_DROPGROUP& b) {
    const S_SHIPTYPERECORD &s = a.shipType, &t = b.shipType;
    return a.group.ships == b.group.ships && s.armament == t.armament && s.drive == t.drive && s.weapons == t.weapons &&
           s.shields == t.shields && s.cargo == t.cargo;
}

bool IsNotIn(const DROP::S_DROPGROUP& group, const std::list<DROP::S_DROPGROUP>& groups) {
    for (const DROP::S_DROPGROUP& other : groups)
        if (IsAlike(group, other)) return false;
    return true;
}
