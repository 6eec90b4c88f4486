#pragma once
// The key of one turn database of a game folder: turn, revision and race, and
// its file name "%04d%04d%s.gdd". Keys compare race names ignoring case.
// Plain values: any thread may use them.
#include <QString>
#include <cstdint>
#include <string>

#include "client/turndata/GameDBRecords.h"

#ifdef ZELK_TURNDATA_DEFINES_GAMEKEY
struct S_GAMEKEY {
    uint16_t turn = 0xFFFF;
    uint16_t revision = 0xFFFF;  // 0xFFFF as an argument of Create: the next free revision
    std::u16string raceName;

    S_GAMEKEY() = default;
    S_GAMEKEY(uint16_t t, uint16_t r, std::u16string race) : turn(t), revision(r), raceName(std::move(race)) {}

    bool IsValid() const { return turn != 0xFFFF && revision != 0xFFFF && !raceName.empty(); }

    // Numbers equal and race names equal ignoring case.
    friend bool operator==(const S_GAMEKEY& a, const S_GAMEKEY& b);
    friend bool operator!=(const S_GAMEKEY& a, const S_GAMEKEY& b) { return !(a == b); }
};
#endif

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
