#pragma once
// Archive forms of the battle simulator's records and of the game document's
// small lists, as the document keeps them in its file. Every form begins with
// a version byte; writing uses the newest version, reading accepts every
// older one listed below and throws CArchiveException(badSchema) for any
// other; a short stream throws endOfFile. The archive's direction decides
// whether a record is written or read. Integers and floats are 32-bit; texts
// are the archive's string form.
#include <QString>
#include <cstdint>
#include <map>
#include <vector>

#include "client/records/SimulatorSide.h"
#include "platform/Archive.h"

// Version 1: id, average ships, surviving share, destroyed share.
void SerializeGroupResult(CArchive& ar, S_SIMULATOR_GROUP_RESULT& result);
// Version 3 (reads 1-3): [3] description, [2] enabled, result, game data.
void SerializeSimulatorGroup(CArchive& ar, S_GROUPINSIMULATOR& group);
// Version 1: an empty text, the side number, both generators, the groups, the
// totals. Loaded groups take the side's number; the totals are kept in step
// with the groups.
void SerializeSimulatorSide(CArchive& ar, CSimulatorSide& side);
// Version 1: from, to (bytes), state.
void SerializeSimulatorRelation(CArchive& ar, S_SIMULATOR_RELATION& relation);

struct S_BATCHPARAMETER {
    float a = 0, b = 0, c = 0;
    bool flag = false;
    bool operator==(const S_BATCHPARAMETER&) const = default;
};
// Version 1: three floats and a bool.
void SerializeBatchParameter(CArchive& ar, S_BATCHPARAMETER& parameter);

struct S_NAMEDBATCHENTRY {
    QString texts[10];        // A to J
    int32_t numbers[3] = {};  // A to C
    bool flag = false;
    bool operator==(const S_NAMEDBATCHENTRY& o) const;
};
// Version 3 (reads 1-3): [3] texts G-J, [2] texts D-F and numbers B, C, then
// text A, number A, texts B, C, and a count (written 1) of flag bytes: 0 keeps
// the flag, 2 or more is refused.
void SerializeNamedBatchEntry(CArchive& ar, S_NAMEDBATCHENTRY& entry);

struct S_BATCHKEYENTRY {
    int32_t first = 0, second = 0;
    QString text;
    bool operator==(const S_BATCHKEYENTRY&) const = default;
};

// The simulator's batch set-up kept by the document. Kind 1 and kind 2 hold
// different fields; a new document's set-up is of kind 2.
struct S_BATCHSETUP {
    int32_t kind = 2;
    // Kind 1.
    float f[7] = {};
    bool b1 = false, b2 = false;
    QString text1;
    std::map<QString, S_NAMEDBATCHENTRY> entries;
    S_BATCHPARAMETER parameters[10];
    // Kind 2.
    int32_t mode = 0;  // 0, 1 or 2 (2 once the batch dialog was confirmed)
    int32_t count = 1;
    QString name;
    bool check = false;
    std::map<uint8_t, S_BATCHKEYENTRY> keyed;
    std::vector<S_SIMULATOR_RELATION> relations;
    bool operator==(const S_BATCHSETUP&) const = default;
};
// The kind (int), then for kind 1 version 5 (reads 1-5) and for kind 2
// version 4 (reads 1-4); another kind is written alone and refused on reading.
void SerializeBatchSetup(CArchive& ar, S_BATCHSETUP& setup);

struct S_NAMEDRECT {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const S_NAMEDRECT&) const = default;
};
// The name as a text, then version 1 and four ints.
void SerializeNamedRect(CArchive& ar, QString& name, S_NAMEDRECT& rect);

// A race of the game's race list: version 2 (reads 1, 2): [2] second flag,
// first flag; then name and password. The turn and section are not stored.
void SerializeRaceEntry(CArchive& ar, QString& race, QString& password, bool& firstFlag, bool& secondFlag);
