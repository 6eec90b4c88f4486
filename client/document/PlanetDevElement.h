#pragma once
// CPlanetDevElement: the player's plan for one planet over the coming turns: a
// copy of the planet, the turn database it came from and the planned change
// of each chosen turn. A plain value (copy it in and out of the document's
// locked table). Its archive form is both the document file's entry and the
// whole content of a planet development rules file (".pdr"), which players
// share, so reading refuses anything malformed with a CArchiveException.
#include <QString>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "client/turndata/DropRecords.h"

class CArchive;

// The turn database a planet copy was taken from (the layout of S_GAMEKEY).
struct S_TREELINK {
    uint16_t turn = 0xFFFF;
    uint16_t revision = 0xFFFF;
    std::u16string raceName;
    friend bool operator==(const S_TREELINK&, const S_TREELINK&) = default;
};

struct S_PLANET_TURN_CHANGING {
    int32_t production = 5;  // 0-4 set by the planet calculator, 5 none
    float values[3] = {0, 0, 0};
    virtual ~S_PLANET_TURN_CHANGING() = default;
    virtual void Serialize(CArchive& ar);
    friend bool operator==(const S_PLANET_TURN_CHANGING& a, const S_PLANET_TURN_CHANGING& b) {
        return a.production == b.production && a.values[0] == b.values[0] && a.values[1] == b.values[1] &&
               a.values[2] == b.values[2];
    }
};

class CPlanetDevElement : public DROP::S_DROPPLANET, public S_TREELINK {
public:
    CPlanetDevElement() = default;
    CPlanetDevElement(const CPlanetDevElement&) = default;
    CPlanetDevElement& operator=(const CPlanetDevElement&) = default;
    virtual ~CPlanetDevElement() = default;

    // Writes version 2 or reads versions 1 and 2 (version 1 keeps the planet and link).
    virtual void Serialize(CArchive& ar);
    // Removes the changes of the listed turns; turns without a change are skipped.
    void RemoveTurnChanges(const std::vector<uint16_t>& turns);

    S_TREELINK& Link() { return *this; }
    const S_TREELINK& Link() const { return *this; }

    std::map<uint16_t, S_PLANET_TURN_CHANGING> m_Changes;
};

// Planet development rules files. Saving writes a temporary file in the same
// folder and renames it over the target, so a failed save leaves the old file.
// Both return false with a message in *error (the file or archive fault).
bool SavePlanetDevFile(const QString& path, CPlanetDevElement& element, QString* error = nullptr);
bool LoadPlanetDevFile(const QString& path, CPlanetDevElement& element, QString* error = nullptr);
