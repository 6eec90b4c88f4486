#pragma once
// The file name "%04d%04d%s.gdd" of a turn database's key (turn, revision,
// race; S_GAMEKEY is shared with the script engine) and the key order the
// registry keeps. Keys compare race names ignoring case.
// Plain values: any thread may use them.
#include <QString>
#include <cstdint>
#include <string>

#include "client/turndata/GameDBRecords.h"

// By turn, then revision, then race name ignoring case.
bool operator<(const S_GAMEKEY& a, const S_GAMEKEY& b);

// Case-insensitive comparison of two race names (<0, 0, >0).
int CompareRaceNamesNoCase(const std::u16string& a, const std::u16string& b);

// True when the race name can become part of a file name in the game folder:
// not empty, no path separator, no "." (the name is read back up to the first
// "."), no control character. Names from reports are outside input.
bool IsValidRaceFileName(const std::u16string& raceName);

// "%04d%04d%s.gdd"; empty when the key is not valid or its race name is refused.
QString FormatGameDBFileName(const S_GAMEKEY& key);

// The key of a file name; invalid (both numbers 0xFFFF, empty name) when the
// first "." stands at position 8 or earlier.
S_GAMEKEY ParseGameDBFileName(const QString& fileName);
