#pragma once
// Archive forms of game records that leave the turn database (document file,
// planet developments, simulator files, compiled macros). Each form begins
// with its own version byte 1 (except the byte block), nests the forms of its
// parts in full and never stores links. The archive's direction decides
// whether a form is written or read. Loading a version other than 1 throws
// CArchiveException(badSchema) before reading further; a short stream throws
// CArchiveException(endOfFile).
#include <cstdint>
#include <string>
#include <vector>

#include "client/turndata/DropRecords.h"
#include "client/turndata/GameDBRecords.h"
#include "platform/Archive.h"

struct S_POINTVALUE {
    float x = 0, y = 0;
    int32_t value = 0;
};

struct S_TEXTPAIR {
    std::u16string first, second;
};

// An owned buffer of bytes.
struct S_BYTEBLOCK {
    std::vector<uint8_t> bytes;
};

// The version byte every form begins with (1); any other raises badSchema.
void SerializeFormVersion(CArchive& ar);
void SerializeCoordinates(CArchive& ar, float& x, float& y);
void SerializeThreeFloats(CArchive& ar, float& a, float& b, float& c);
void SerializeFourBlocks(CArchive& ar, float blocks[4]);
void SerializePointValue(CArchive& ar, S_POINTVALUE& point);
void SerializeTextPair(CArchive& ar, S_TEXTPAIR& pair);
void SerializePlanetBlock(CArchive& ar, S_PLANETSTATE& planet);
void SerializeRaceBlock(CArchive& ar, S_RACESTATE& race);
void SerializeGroupBlock(CArchive& ar, S_GROUPTECHSTATE& group);
void SerializeShipTypeBlock(CArchive& ar, S_SHIPTYPERECORD& type);
// The race part of every DROP record: version, race block, race name.
void SerializeRacePart(CArchive& ar, DROP::S_DROPRACE& race);
void SerializeDropPlanet(CArchive& ar, DROP::S_DROPPLANET& planet);
// No version byte: u32 count, then the bytes.
void SerializeByteBlock(CArchive& ar, S_BYTEBLOCK& block);
