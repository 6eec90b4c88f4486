/*
 * Computes what changed in a race's figures between two turns, shows those changes as a table row,
 * and moves the records to and from an archive. The order is to compute the changes, have the
 * caller clear the pending flag, and then fill the row, which refuses a pending entry. One
 * serializing function serves both directions, so the sequence of its calls is the file layout
 * itself. The dated entries and named texts use the same version and count helpers but share no
 * data with the race history.
 */
#include "client/records/RaceHistory.h"

#include "client/foundation/ColumnIds.h"
#include "client/foundation/Text.h"
#include "client/script/TableHeader.h"
#include "client/script/TableItem.h"
#include "platform/Archive.h"

// The planet difference is kept in an unsigned 16-bit field, so a loss wraps: 5 planets after 7 is
// stored as 65534. FillRaceHistoryRow casts it back to int16_t and shows -2.
void ComputeRaceChanges(S_RACEHISTORY& e, const S_RACEHISTORY& p) {
    for (int i = 0; i < 4; ++i) e.changes.tech[i] = e.race.tech[i] - p.race.tech[i];
    e.changes.votes = e.race.votes - p.race.votes;
    e.changes.population = e.race.population - p.race.population;
    e.changes.industry = e.race.industry - p.race.industry;
    e.changes.groupMass = e.race.groupMass - p.race.groupMass;
    e.changes.planets = uint16_t(e.race.planets - p.race.planets);
    e.changes.massLost = e.race.massLost;
}

bool FillRaceHistoryRow(const S_RACEHISTORY& e, CTableItem& row, const CTableHeader& header, int32_t turn) {
    if (e.pending) return false;
    // Yields null for a column the header does not have, so each figure is written only where its
    // column exists.
    auto cell = [&](int id) -> S_TABLECELL* {
        const int index = header.GetCellIndex(id);
        return index < 0 ? nullptr : &row.GetCell(index);
    };
    // Rounding only decides whether the cell is blank: 0.004 shows nothing, while 0.256 is handed
    // over unrounded.
    auto change = [&](int id, float value) {
        if (S_TABLECELL* c = cell(id)) {
            if (RoundToHundredths(value) == 0.0f)
                c->SetText(u"");
            else
                c->SetFloat(value);
        }
    };
    if (S_TABLECELL* c = cell(COLUMNID::Turn)) c->SetInt(turn);
    for (int i = 0; i < 4; ++i) change(COLUMNID::DriveTech + i, e.changes.tech[i]);
    change(COLUMNID::Population, e.changes.population);
    change(COLUMNID::Industry, e.changes.industry);
    if (S_TABLECELL* c = cell(COLUMNID::Planets)) {
        const int16_t planets = int16_t(e.changes.planets);
        if (planets == 0)
            c->SetText(u"");
        else
            c->SetInt(planets);
    }
    // A relation other than 0, 1 or 2 leaves the cell's content untouched.
    if (S_TABLECELL* c = cell(COLUMNID::Status)) {
        switch (e.race.relation) {
            case 0:
                c->SetText(u"War");
                break;
            case 1:
                c->SetText(u"Peace");
                break;
            case 2:
                c->SetText(u"-");
                break;
            default:
                break;
        }
    }
    change(COLUMNID::Votes, e.changes.votes);
    change(COLUMNID::Mass, e.changes.groupMass);
    if (S_TABLECELL* c = cell(COLUMNID::ThisTurn)) c->SetFloat(e.race.massLost);
    return true;
}

namespace {
// The record is packed: its fields are read and written through aligned
// copies, never bound to references.
void Figures(CArchive& ar, S_RACESTATE& r) {
    // All values are loaded into locals even when reading, because the same Serialize calls either
    // write them or replace them. The mixed order below, with tech 3 first and tech 1 last, is the
    // stored order; moving a line would make existing files read into the wrong fields.
    float tech[4] = {r.tech[0], r.tech[1], r.tech[2], r.tech[3]};
    float industry = r.industry, massLost = r.massLost, population = r.population;
    float groupMass = r.groupMass, votes = r.votes;
    int16_t planets = int16_t(r.planets);
    ar.Serialize(tech[3]);
    ar.Serialize(tech[0]);
    ar.Serialize(industry);
    ar.Serialize(massLost);
    ar.Serialize(planets);
    ar.Serialize(population);
    ar.Serialize(tech[2]);
    ar.Serialize(groupMass);
    ar.Serialize(votes);
    ar.Serialize(tech[1]);
    // When storing, the locals still equal the record, so nothing has to be copied back.
    if (ar.IsStoring()) return;
    for (int i = 0; i < 4; ++i) r.tech[i] = tech[i];
    r.industry = industry;
    r.massLost = massLost;
    r.planets = uint16_t(planets);
    r.population = population;
    r.groupMass = groupMass;
    r.votes = votes;
}
// The record name goes into the exception, so a bad version byte tells which kind of record
// failed.
void Version1(CArchive& ar, const char* record) {
    if (ar.IsStoring())
        ar << uint8_t(1);
    else if (ar.ReadValue<uint8_t>() != 1)
        throw CArchiveException(CArchiveException::badSchema, record);
}
// When reading, n is ignored and the stored count is returned; callers pass 0 then. A negative
// count is refused before it can drive a loop.
int32_t Count(CArchive& ar, size_t n) {
    if (ar.IsStoring()) {
        ar << int32_t(n);
        return int32_t(n);
    }
    const int32_t count = ar.ReadValue<int32_t>();
    if (count < 0) throw CArchiveException(CArchiveException::badIndex, "negative count");
    return count;
}
}  // namespace

void SerializeRaceHistory(CArchive& ar, S_RACEHISTORY& e) {
    Version1(ar, "race history");
    if (ar.IsStoring())
        ar << uint8_t(e.pending ? 1 : 0);
    else
        e.pending = ar.ReadValue<uint8_t>();
    Figures(ar, e.race);
    // The relation sits between the two sets of figures and is stored for the race only;
    // changes.relation is neither written nor read.
    uint32_t relation = uint32_t(e.race.relation);
    ar.Serialize(relation);
    e.race.relation = int32_t(relation);
    Figures(ar, e.changes);
}

void SerializeDatedEntry(CArchive& ar, S_DATEDENTRY& e) {
    Version1(ar, "dated entry");
    ar.Serialize(e.number);
    ar.SerializeString(e.text);
    ar.Serialize(e.dates[0]);
    ar.Serialize(e.dates[1]);
    ar.Serialize(e.flag);
}

void SerializeDatedEntries(CArchive& ar, std::map<int32_t, S_DATEDENTRY>& entries) {
    if (ar.IsStoring()) {
        Count(ar, entries.size());
        for (auto& [key, entry] : entries) SerializeDatedEntry(ar, entry);
        return;
    }
    // Entries are read into a separate map, so an exception halfway leaves the caller's map
    // intact. Keys are not stored: entries written under 4 and 9 come back as 1 and 2.
    std::map<int32_t, S_DATEDENTRY> read;
    for (int32_t n = Count(ar, 0), i = 1; i <= n; ++i) SerializeDatedEntry(ar, read[i]);
    entries = std::move(read);
}

void SerializeNamedTexts(CArchive& ar, std::map<std::u16string, QString>& texts) {
    if (ar.IsStoring()) {
        Count(ar, texts.size());
        for (auto& [key, value] : texts) {
            ar.WriteString(key);
            ar.WriteString(value);
        }
        return;
    }
    texts.clear();
    for (int32_t n = Count(ar, 0), i = 0; i < n; ++i) {
        // The key is read in a statement of its own because an assignment evaluates its right side
        // first, which would take the value before the key. When a key repeats, its last value
        // stays.
        std::u16string key = ar.ReadString();
        texts[key] = ar.ReadQString();
    }
}
