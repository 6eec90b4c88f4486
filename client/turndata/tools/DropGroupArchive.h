#pragma once
// Archive form of copied groups (kept in the game document's file by the
// battle simulator) and of their owner part, the three-byte block form, and
// the comparisons of copied groups that the views use. The archive's
// direction decides whether a form is written or read. A version byte other
// than 1, or a three-byte block announcing more than 3 bytes, throws
// CArchiveException(badSchema); a short stream throws endOfFile. Links and the
// copied group's last figure are not stored: after reading they keep the
// values the object had.
#include <cstdint>
#include <list>

#include "client/turndata/DropRecords.h"
#include "platform/Archive.h"

void SerializeDropGroup(CArchive& ar, DROP::S_DROPGROUP& group);
void SerializeDropRace(CArchive& ar, DROP::S_DROPRACE& race);
// A 16-bit length (always written as 3), then the bytes; a shorter stored
// length reads only that many and leaves the rest of the block unchanged.
void SerializeThreeBytes(CArchive& ar, uint8_t block[3]);

// Ships with a cargo hold (cargo figure of at least 1) that carry nothing (cargo kind 3).
bool IsEmptyCargoShip(const DROP::S_DROPGROUP& group);
// Same number of ships, same armament and equal drive, weapons, shields and cargo.
bool IsAlike(const DROP::S_DROPGROUP& a, const DROP::S_DROPGROUP& b);
// True when no group of the list is alike.
bool IsNotIn(const DROP::S_DROPGROUP& group, const std::list<DROP::S_DROPGROUP>& groups);
