#pragma once
// A race's figures turn by turn as the game document keeps them, with the
// changes since the previous turn, shown in the races history table; and the
// archive forms of the document's small lists (dated entries, named texts).
// Plain values; the document guards its copies.
#include <QString>
#include <cstdint>
#include <map>
#include <string>

#include "client/turndata/GameDBRecords.h"

class CArchive;
class CTableItem;
class CTableHeader;

struct S_RACEHISTORY {
    uint8_t pending = 1;  // the changes are not computed yet
    S_RACESTATE race;     // the race record of that turn
    S_RACESTATE changes;  // the changes since the previous turn (the fields listed below only)
};

// Differences of the technologies, votes, population, industry, planets and
// group mass; the mass lost is this turn's own. The pending flag is left to the caller.
void ComputeRaceChanges(S_RACEHISTORY& entry, const S_RACEHISTORY& previous);
// The table row of the entry for the turn; false (nothing filled) while its changes are pending.
// A change that rounds to 0.00 shows as an empty cell.
bool FillRaceHistoryRow(const S_RACEHISTORY& entry, CTableItem& row, const CTableHeader& header, int32_t turn);
// Version 1: the pending flag, ten figures and the relation of the turn, ten changes.
void SerializeRaceHistory(CArchive& ar, S_RACEHISTORY& entry);

struct S_DATEDENTRY {
    uint8_t flag = 0;
    int32_t number = 0;
    std::u16string text;
    double dates[2] = {0, 0};  // the class library's DATE values
    bool operator==(const S_DATEDENTRY&) const = default;
};
// Version 1: number, text, the two dates, the flag.
void SerializeDatedEntry(CArchive& ar, S_DATEDENTRY& entry);
// The document's map: a count, then the entries in key order; read back numbered 1, 2, 3...
void SerializeDatedEntries(CArchive& ar, std::map<int32_t, S_DATEDENTRY>& entries);
// A count, then key and value texts in key order; reading empties the map first.
void SerializeNamedTexts(CArchive& ar, std::map<std::u16string, QString>& texts);
