/*
 * Writes and reads the simulator's sides, groups, relations and batch set-ups, and two small
 * document records, with one function per record for both directions. Larger records call the
 * functions of the records they contain, so a side runs through its groups down to each group's
 * result and game data. In versioned records, fields of newer versions mostly stand ahead of the
 * older ones, and the version just read decides which blocks are present. The order of calls is
 * therefore the file format and must stay as it is. Several lists are read into locals and moved
 * into place once complete.
 */
#include "client/records/SimulatorArchives.h"

#include "client/turndata/tools/DropGroupArchive.h"

namespace {}  // namespace

void SerializeGroupResult(CArchive& ar, S_SIMULATOR_GROUP_RESULT& r) {
    ArchiveForm::Version(ar, 1, "group result");
    ar.Serialize(r.id);
    ar.Serialize(r.win);
    ar.Serialize(r.alive);
    ar.Serialize(r.dead);
}

// The result and game data are in all versions. Reading version 1 leaves the description and
// enabled state that g already had, so the caller's initial values count.
void SerializeSimulatorGroup(CArchive& ar, S_GROUPINSIMULATOR& g) {
    const uint8_t v = ArchiveForm::Version(ar, 3, "simulator group");
    if (v >= 3) ArchiveForm::Text(ar, g.description);
    if (v >= 2) ArchiveForm::Bool(ar, g.enabled);
    SerializeGroupResult(ar, g.result);
    SerializeDropGroup(ar, g.data);
    if (ar.IsLoading()) g.proxy.Release();  // a proxy of the old data would show stale figures
}

void SerializeSimulatorSide(CArchive& ar, CSimulatorSide& side) {
    ArchiveForm::Version(ar, 1, "simulator side");
    // This text only holds its place in the layout: it is written empty, and whatever is read is
    // dropped.
    QString unused;
    ArchiveForm::Text(ar, unused);
    ar.Serialize(side.side);
    side.generators[0].Serialize(ar);
    side.generators[1].Serialize(ar);
    if (ar.IsStoring()) {
        ArchiveForm::Count(ar, side.groups.size());
        for (S_GROUPINSIMULATOR& g : side.groups) SerializeSimulatorGroup(ar, g);
        ArchiveForm::Count(ar, side.totals.size());
        for (S_SIMULATOR_GROUP_RESULT& t : side.totals) SerializeGroupResult(ar, t);
        return;
    }
    side.groupsAccess.Release();
    // Groups and totals are collected in locals and moved in at the end, so a failing read keeps
    // the old lists. The side number and generators above are already replaced by then.
    CSimulatorSide::Groups groups;
    for (int32_t n = ArchiveForm::Count(ar, 0), i = 0; i < n; ++i) {
        groups.emplace_back();
        SerializeSimulatorGroup(ar, groups.back());
        // The side number is not part of a group's own form, so it is copied from the side, which
        // was read earlier.
        groups.back().side = side.side;
    }
    std::vector<S_SIMULATOR_GROUP_RESULT> totals;
    for (int32_t n = ArchiveForm::Count(ar, 0), i = 0; i < n; ++i) {
        totals.emplace_back();
        SerializeGroupResult(ar, totals.back());
    }
    // Groups and totals stay in step whatever the file says.
    totals.resize(groups.size());
    // With 3 groups and 5 stored totals the last two are dropped; with 1 stored total two default
    // ones are added. The ids are then taken from the groups by position, replacing the stored
    // ones.
    for (size_t i = 0; i < groups.size(); ++i) totals[i].id = groups[i].Id();
    side.groups = std::move(groups);
    side.totals = std::move(totals);
}

void SerializeSimulatorRelation(CArchive& ar, S_SIMULATOR_RELATION& r) {
    ArchiveForm::Version(ar, 1, "simulator relation");
    ar.Serialize(r.from);
    ar.Serialize(r.to);
    ar.Serialize(r.state);
}

void SerializeBatchParameter(CArchive& ar, S_BATCHPARAMETER& p) {
    ArchiveForm::Version(ar, 1, "batch parameter");
    ar.Serialize(p.a);
    ar.Serialize(p.b);
    ar.Serialize(p.c);
    ArchiveForm::Bool(ar, p.flag);
}

bool S_NAMEDBATCHENTRY::operator==(const S_NAMEDBATCHENTRY& o) const {
    for (int i = 0; i < 10; ++i)
        if (texts[i] != o.texts[i]) return false;
    for (int i = 0; i < 3; ++i)
        if (numbers[i] != o.numbers[i]) return false;
    return flag == o.flag;
}

// A version 1 record holds only texts 0 to 2, number 0 and the flag part; the other fields keep
// what e held before. Texts 6 to 9 precede 3 to 5 because each version's block goes in front of
// the older ones.
void SerializeNamedBatchEntry(CArchive& ar, S_NAMEDBATCHENTRY& e) {
    const uint8_t v = ArchiveForm::Version(ar, 3, "named batch entry");
    if (v >= 3)
        for (int i = 6; i <= 9; ++i) ArchiveForm::Text(ar, e.texts[i]);
    if (v >= 2) {
        for (int i = 3; i <= 5; ++i) ArchiveForm::Text(ar, e.texts[i]);
        ar.Serialize(e.numbers[1]);
        ar.Serialize(e.numbers[2]);
    }
    ArchiveForm::Text(ar, e.texts[0]);
    ar.Serialize(e.numbers[0]);
    ArchiveForm::Text(ar, e.texts[1]);
    ArchiveForm::Text(ar, e.texts[2]);
    if (ar.IsStoring()) {
        ar << int32_t(1);
        ar.WriteBool(e.flag);
        return;
    }
    const int32_t c = ar.ReadValue<int32_t>();
    // The count is checked before a flag byte is read, since a larger one would leave bytes that
    // the next record would take as its own.
    if (c < 0 || c >= 2) throw CArchiveException(CArchiveException::badSchema, "named batch entry flag count");
    if (c == 1) e.flag = ar.ReadBool();
}

namespace {

// Fields that the version read does not contain keep their values in s. A version 2 set-up, for
// example, leaves f[5], f[6] and b1 alone, and version 1 leaves the named entries too.
void SerializeKindOne(CArchive& ar, S_BATCHSETUP& s) {
    const uint8_t v = ArchiveForm::Version(ar, 5, "batch set-up");
    if (v >= 5) ar.Serialize(s.f[6]);
    if (v >= 4) ArchiveForm::Bool(ar, s.b1);
    if (v >= 3) ar.Serialize(s.f[5]);
    if (v >= 2) {
        ArchiveForm::Bool(ar, s.b2);
        ArchiveForm::Text(ar, s.text1);
        if (ar.IsStoring()) {
            ArchiveForm::Count(ar, s.entries.size());
            for (auto& [name, entry] : s.entries) {
                // Map keys are const, while the text form takes a variable it could also read
                // into, so a copy is passed.
                QString n = name;
                ArchiveForm::Text(ar, n);
                SerializeNamedBatchEntry(ar, entry);
            }
        } else {
            s.entries.clear();
            for (int32_t n = ArchiveForm::Count(ar, 0), i = 0; i < n; ++i) {
                QString name;
                ArchiveForm::Text(ar, name);
                // A fresh entry for each round gives fields absent from an older entry their
                // defaults instead of the previous entry's values. A repeated name replaces the
                // earlier entry.
                S_NAMEDBATCHENTRY entry;
                SerializeNamedBatchEntry(ar, entry);
                s.entries[name] = entry;
            }
        }
    }
    for (int i = 0; i < 5; ++i) ar.Serialize(s.f[i]);
    for (S_BATCHPARAMETER& p : s.parameters) SerializeBatchParameter(ar, p);
}

void SerializeKindTwo(CArchive& ar, S_BATCHSETUP& s) {
    const uint8_t v = ArchiveForm::Version(ar, 4, "batch set-up");
    // Cleared here for all versions, because two separate lists below can both add to the map.
    if (ar.IsLoading()) s.keyed.clear();
    if (v >= 4) {
        ar.Serialize(s.mode);
        ArchiveForm::Text(ar, s.name);
        ArchiveForm::Bool(ar, s.check);
    }
    if (v >= 3) {
        if (ar.IsStoring()) {
            ArchiveForm::Count(ar, s.keyed.size());
            for (auto& [key, entry] : s.keyed) {
                uint8_t k = key;
                ar << k << entry.first << entry.second;
                ar.WriteString(entry.text);
            }
        } else {
            for (int32_t n = ArchiveForm::Count(ar, 0), i = 0; i < n; ++i) {
                const uint8_t key = ar.ReadValue<uint8_t>();
                S_BATCHKEYENTRY entry;
                ar >> entry.first >> entry.second;
                entry.text = ar.ReadQString();
                s.keyed[key] = entry;
            }
        }
    }
    if (v >= 2) {
        ar.Serialize(s.count);
        // Versions 2 and 3 have no mode, so it is derived from this number: 0 becomes mode 1, and
        // another value becomes mode 0. Version 4 has already read its mode and only steps over
        // the number; storing writes 0.
        int32_t legacy = 0;
        ar.Serialize(legacy);
        if (ar.IsLoading() && v < 4) s.mode = legacy == 0 ? 1 : 0;
    }
    if (ar.IsStoring()) {
        ar << int32_t(0);  // no legacy entries
    } else {
        for (int32_t n = ArchiveForm::Count(ar, 0), i = 0; i < n; ++i) {
            const uint8_t key = ar.ReadValue<uint8_t>();
            // Taken by reference because the key may already have come from the list above: first
            // and second are overwritten, while its text survives. A new key gets an empty text.
            S_BATCHKEYENTRY& entry = s.keyed[key];
            ar >> entry.first >> entry.second;
        }
    }
    if (ar.IsStoring()) {
        ArchiveForm::Count(ar, s.relations.size());
        for (S_SIMULATOR_RELATION& r : s.relations) SerializeSimulatorRelation(ar, r);
    } else {
        // The old relations stay in place until the whole list has been read.
        std::vector<S_SIMULATOR_RELATION> relations;
        for (int32_t n = ArchiveForm::Count(ar, 0), i = 0; i < n; ++i) {
            relations.emplace_back();
            SerializeSimulatorRelation(ar, relations.back());
        }
        s.relations = std::move(relations);
    }
}

}  // namespace

// The kind is read into s before it is judged, so a refused kind remains there after the
// exception.
void SerializeBatchSetup(CArchive& ar, S_BATCHSETUP& s) {
    ar.Serialize(s.kind);
    if (s.kind == 1)
        SerializeKindOne(ar, s);
    else if (s.kind == 2)
        SerializeKindTwo(ar, s);
    else if (ar.IsLoading())
        throw CArchiveException(CArchiveException::badSchema, "batch set-up kind");
}

// The name comes ahead of the version byte, so it has already been replaced when a wrong version
// is refused.
void SerializeNamedRect(CArchive& ar, QString& name, S_NAMEDRECT& rect) {
    ArchiveForm::Text(ar, name);
    ArchiveForm::Version(ar, 1, "named rectangle");
    ar.Serialize(rect.left);
    ar.Serialize(rect.top);
    ar.Serialize(rect.right);
    ar.Serialize(rect.bottom);
}

// Version 1 carries neither flag, and both keep the caller's values. The second flag is stored
// before the first; swapping the two calls would exchange them in existing files.
void SerializeRaceEntry(CArchive& ar, QString& race, QString& password, bool& firstFlag, bool& secondFlag) {
    const uint8_t v = ArchiveForm::Version(ar, 2, "race entry");
    if (v >= 2) {
        ArchiveForm::Bool(ar, secondFlag);
        ArchiveForm::Bool(ar, firstFlag);
    }
    ArchiveForm::Text(ar, race);
    ArchiveForm::Text(ar, password);
}
