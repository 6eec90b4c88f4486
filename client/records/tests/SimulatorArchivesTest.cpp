/*
 * Checks the simulator's archive formats in both directions: what is stored must match bytes built
 * by hand or load back equal, and older versions must still load. Store and Load run a serializer
 * over a memory stream, FailureOf turns a thrown archive error into a comparable cause, and the
 * Put overloads build the expected or older bytes. The older layouts are written out by hand
 * because the serializers store only their current version.
 */
#include <gtest/gtest.h>

#include "client/records/SimulatorArchives.h"
#include "client/turndata/tools/DropGroupArchive.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The same serializer function serves both directions; the mode given to the archive decides
// whether it writes or reads.
template <typename F>
Bytes Store(F&& write) {
    CMemStream stream;
    CArchive ar(stream, CArchive::store);
    write(ar);
    return stream.Bytes();
}

template <typename F>
void Load(const Bytes& bytes, F&& read) {
    CMemStream stream(bytes);
    CArchive ar(stream, CArchive::load);
    read(ar);
}

// Gives none when loading succeeds, so one comparison covers good and bad input. An exception of
// another type passes through and fails the test.
template <typename F>
CArchiveException::Cause FailureOf(const Bytes& bytes, F&& read) {
    try {
        Load(bytes, read);
    } catch (const CArchiveException& e) {
        return e.m_cause;
    }
    return CArchiveException::none;
}

// Lowest byte first: 258 becomes 2, 1, 0, 0. The cast to unsigned keeps the shift of a negative
// value well defined.
void Put(Bytes& b, int32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}
void Put(Bytes& b, float f) {
    uint32_t v;
    // Copies the bit pattern; a plain conversion would turn 1.5 into 1.
    std::memcpy(&v, &f, 4);
    Put(b, int32_t(v));
}
// "Ra" becomes FF FE FF, the length 2, then 52 00 61 00. The length has one byte and each
// character gets a zero high byte, so this suits only short ASCII texts.
void Put(Bytes& b, const char* text) {  // the archive's wide text form of a short text
    const size_t n = std::strlen(text);
    b.insert(b.end(), {0xFF, 0xFE, 0xFF, uint8_t(n)});
    for (size_t i = 0; i < n; ++i) b.insert(b.end(), {uint8_t(text[i]), 0});
}

DROP::S_DROPGROUP Data() {
    DROP::S_DROPGROUP g;
    g.owner.raceName = u"Zorg";
    g.shipTypeName = u"Cruiser";
    g.group.ships = 4;
    g.shipType.armament = 2;
    return g;
}

TEST(SimulatorArchives, SmallFormsAreByteExact) {
    S_SIMULATOR_GROUP_RESULT result(7, 5, 1.5f, -2.0f);
    // The leading 1 is the version; id, win, alive and dead follow, four bytes each.
    Bytes expected{1};
    Put(expected, 7);
    Put(expected, 5);
    Put(expected, 1.5f);
    Put(expected, -2.0f);
    EXPECT_EQ(Store([&](CArchive& ar) { SerializeGroupResult(ar, result); }), expected);

    S_SIMULATOR_RELATION relation(1, 3, 2);
    // Version, from and to take one byte each and the state four, seven in all.
    EXPECT_EQ(Store([&](CArchive& ar) { SerializeSimulatorRelation(ar, relation); }), (Bytes{1, 1, 3, 2, 0, 0, 0}));

    S_BATCHPARAMETER parameter{1, 2, 3, true};
    // The three numbers are stored as floats and the flag as a single byte.
    expected = {1};
    Put(expected, 1.0f);
    Put(expected, 2.0f);
    Put(expected, 3.0f);
    expected.push_back(1);
    EXPECT_EQ(Store([&](CArchive& ar) { SerializeBatchParameter(ar, parameter); }), expected);

    QString name = QStringLiteral("r"), race = QStringLiteral("Ra"), password = QStringLiteral("p");
    S_NAMEDRECT rect{1, 2, 3, 4};
    // Here the name comes first and the byte 1 follows it, unlike the forms above, which begin
    // with their version.
    expected.clear();
    Put(expected, "r");
    expected.push_back(1);
    for (int v : {1, 2, 3, 4}) Put(expected, v);
    EXPECT_EQ(Store([&](CArchive& ar) { SerializeNamedRect(ar, name, rect); }), expected);

    bool first = true, second = false;
    // After version 2 come the flags, the second before the first. The two values differ so that a
    // swap would show.
    expected = {2, 0, 1};
    Put(expected, "Ra");
    Put(expected, "p");
    EXPECT_EQ(Store([&](CArchive& ar) { SerializeRaceEntry(ar, race, password, first, second); }), expected);
}

TEST(SimulatorArchives, OlderRaceEntriesAndUnknownVersions) {
    // Version 1 holds just the race and the password after its version byte.
    Bytes v1{1};
    Put(v1, "Old");
    Put(v1, "pw");
    QString race, password;
    bool first = true, second = true;
    Load(v1, [&](CArchive& ar) { SerializeRaceEntry(ar, race, password, first, second); });
    EXPECT_EQ(race, QStringLiteral("Old"));
    EXPECT_TRUE(first && second) << "version 1 has no flags: they stay";
    // Only the version byte changes, so the failure can come from nothing else.
    Bytes v3 = v1;
    v3[0] = 3;
    EXPECT_EQ(FailureOf(v3, [&](CArchive& ar) { SerializeRaceEntry(ar, race, password, first, second); }),
              CArchiveException::badSchema);
    S_SIMULATOR_RELATION relation;
    EXPECT_EQ(FailureOf({2, 0, 0, 0, 0, 0, 0}, [&](CArchive& ar) { SerializeSimulatorRelation(ar, relation); }),
              CArchiveException::badSchema);
    // Four of the seven bytes are there: the version is accepted and the data then runs out inside
    // the state.
    EXPECT_EQ(FailureOf({1, 0, 0, 0}, [&](CArchive& ar) { SerializeSimulatorRelation(ar, relation); }),
              CArchiveException::endOfFile);
}

TEST(SimulatorArchives, GroupsLoadEveryVersion) {
    S_GROUPINSIMULATOR g;
    g.data = Data();
    // The values differ from those of a new group, so a field that was not loaded would be
    // noticed.
    g.enabled = false;
    g.description = QStringLiteral("held back");
    g.result = S_SIMULATOR_GROUP_RESULT(9, 1, 2, 3);
    const Bytes v3 = Store([&](CArchive& ar) { SerializeSimulatorGroup(ar, g); });
    S_GROUPINSIMULATOR back;
    Load(v3, [&](CArchive& ar) { SerializeSimulatorGroup(ar, back); });
    EXPECT_FALSE(back.enabled);
    EXPECT_EQ(back.description, QStringLiteral("held back"));
    EXPECT_EQ(back.Id(), 9);
    EXPECT_EQ(back.data.shipTypeName, u"Cruiser");
    EXPECT_EQ(back.Ships(), 4);

    // Version 1: result and game data only; enabled and description stay as they were.
    Bytes v1{1};
    // The result and the game data in this order are common to versions 1 and 2, which differ only
    // in what stands before them.
    const Bytes tail = Store([&](CArchive& ar) {
        SerializeGroupResult(ar, g.result);
        SerializeDropGroup(ar, g.data);
    });
    v1.insert(v1.end(), tail.begin(), tail.end());
    S_GROUPINSIMULATOR old;
    old.description = QStringLiteral("kept");
    Load(v1, [&](CArchive& ar) { SerializeSimulatorGroup(ar, old); });
    EXPECT_TRUE(old.enabled);
    EXPECT_EQ(old.description, QStringLiteral("kept"));
    EXPECT_EQ(old.Id(), 9);

    // Version 2 adds the enabled byte, here 0, ahead of the result. The group loaded from version
    // 1 is used again: its enabled flag must now change while its description still stays.
    Bytes v2{2, 0};
    v2.insert(v2.end(), tail.begin(), tail.end());
    Load(v2, [&](CArchive& ar) { SerializeSimulatorGroup(ar, old); });
    EXPECT_FALSE(old.enabled);
    EXPECT_EQ(old.description, QStringLiteral("kept"));

    Bytes v4 = v3;
    v4[0] = 4;
    EXPECT_EQ(FailureOf(v4, [&](CArchive& ar) { SerializeSimulatorGroup(ar, old); }), CArchiveException::badSchema);
}

TEST(SimulatorArchives, SidesRoundTripWithGeneratorsAndTotals) {
    CSimulatorSide side(3);
    int32_t ids = 0;
    side.AppendGroup(Data(), ids);
    side.AppendGroup(Data(), ids);
    // Totals are stored on their own, so a value that no group's result holds shows that they are
    // not rebuilt from the groups.
    side.totals[1].alive = 77;
    side.generators[0].Seed(12345);
    // One number is drawn before storing, so a format that kept only the seed would give a
    // different next number below.
    side.generators[0].Next();
    side.generators[1].Seed(999);
    side.description = QStringLiteral("not stored");
    const Bytes bytes = Store([&](CArchive& ar) { SerializeSimulatorSide(ar, side); });
    // The side has a description, yet the text stored after the version is empty; the side number
    // 3 comes right behind it.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 6), (Bytes{1, 0xFF, 0xFE, 0xFF, 0, 3})) << "an empty text, the side";

    CSimulatorSide back;
    Load(bytes, [&](CArchive& ar) { SerializeSimulatorSide(ar, back); });
    EXPECT_EQ(back.side, 3);
    ASSERT_EQ(back.groups.size(), 2u);
    EXPECT_EQ(back.groups[1].Id(), 2);
    EXPECT_EQ(back.groups[1].side, 3);
    ASSERT_EQ(back.totals.size(), 2u);
    EXPECT_FLOAT_EQ(back.totals[1].alive, 77);
    // Each comparison advances both generators by one step, so the two sides stay level with each
    // other.
    EXPECT_EQ(back.generators[0].Next(), side.generators[0].Next());
    EXPECT_EQ(back.generators[1].Next(), side.generators[1].Next());
    EXPECT_EQ(Store([&](CArchive& ar) { SerializeSimulatorSide(ar, back); }).size(), bytes.size());
}

TEST(SimulatorArchives, NamedBatchEntriesByVersion) {
    S_NAMEDBATCHENTRY e;
    // Each text is the letter of its index, A for 0 up to J for 9, which makes the stored order
    // readable in the expected bytes.
    for (int i = 0; i < 10; ++i) e.texts[i] = QString(QChar(u'A' + i));
    e.numbers[0] = 1;
    e.numbers[1] = 2;
    e.numbers[2] = 3;
    e.flag = true;
    const Bytes v3 = Store([&](CArchive& ar) { SerializeNamedBatchEntry(ar, e); });
    Bytes expected{3};
    // The stored order is not the index order: texts 6 to 9, then 3 to 5, numbers 1 and 2, and
    // only then text 0, number 0 and texts 1 and 2. The closing 1 is a count, followed by the flag
    // as one byte.
    for (const char* t : {"G", "H", "I", "J", "D", "E", "F"}) Put(expected, t);
    Put(expected, 2);
    Put(expected, 3);
    Put(expected, "A");
    Put(expected, 1);
    Put(expected, "B");
    Put(expected, "C");
    Put(expected, 1);
    expected.push_back(1);
    EXPECT_EQ(v3, expected);
    S_NAMEDBATCHENTRY back;
    Load(v3, [&](CArchive& ar) { SerializeNamedBatchEntry(ar, back); });
    EXPECT_EQ(back, e);

    struct Case {
        int count;
        CArchiveException::Cause cause;
        bool flag;
    };
    // The count before the flag may only be 0 or 1. With 0 the flag keeps its earlier value, with
    // 1 it is read from the next byte, and 2 or -1 is refused.
    const Case cases[] = {{0, CArchiveException::none, true},
                          {1, CArchiveException::none, false},
                          {2, CArchiveException::badSchema, true},
                          {-1, CArchiveException::badSchema, true}};
    for (const Case& c : cases) {
        Bytes v1{1};
        Put(v1, "a");
        Put(v1, 5);
        Put(v1, "b");
        Put(v1, "c");
        Put(v1, c.count);
        // For the refused counts no byte follows, so a loader that read on before checking the
        // count would report endOfFile instead of badSchema.
        if (c.count == 1) v1.push_back(0);
        S_NAMEDBATCHENTRY old;
        old.flag = true;
        // Version 1 carries just texts 0 to 2 and number 0; text 5 shows that the rest is left
        // alone.
        old.texts[5] = QStringLiteral("kept");
        EXPECT_EQ(FailureOf(v1, [&](CArchive& ar) { SerializeNamedBatchEntry(ar, old); }), c.cause) << c.count;
        EXPECT_EQ(old.flag, c.flag) << c.count;
        if (c.cause == CArchiveException::none) {
            EXPECT_EQ(old.texts[0], QStringLiteral("a"));
            EXPECT_EQ(old.numbers[0], 5);
            EXPECT_EQ(old.texts[5], QStringLiteral("kept"));
        }
    }
}

TEST(SimulatorArchives, BatchSetUpsOfBothKinds) {
    S_BATCHSETUP one;
    one.kind = 1;
    // Seven different values, 0.5 to 6.5, so that a lost or shifted float would be seen in the
    // last one.
    for (int i = 0; i < 7; ++i) one.f[i] = float(i) + 0.5f;
    one.b1 = true;
    one.text1 = QStringLiteral("t");
    one.entries[QStringLiteral("x")].texts[0] = QStringLiteral("entry");
    one.parameters[9] = {1, 2, 3, true};
    S_BATCHSETUP back;
    Load(Store([&](CArchive& ar) { SerializeBatchSetup(ar, one); }),
         [&](CArchive& ar) { SerializeBatchSetup(ar, back); });
    EXPECT_EQ(back.kind, 1);
    EXPECT_FLOAT_EQ(back.f[6], 6.5f);
    EXPECT_TRUE(back.b1);
    EXPECT_EQ(back.entries.at(QStringLiteral("x")).texts[0], QStringLiteral("entry"));
    EXPECT_EQ(back.parameters[9], (S_BATCHPARAMETER{1, 2, 3, true}));

    S_BATCHSETUP two;
    two.mode = 2;
    two.count = 40;
    two.name = QStringLiteral("chosen");
    two.check = true;
    two.keyed[4] = {1, 2, QStringLiteral("four")};
    two.relations = {S_SIMULATOR_RELATION(0, 1, 1), S_SIMULATOR_RELATION(1, 0, 3)};
    S_BATCHSETUP back2;
    // A key the stored set-up lacks, to show that loading replaces the map and does not merge into
    // it.
    back2.keyed[9] = {};
    Load(Store([&](CArchive& ar) { SerializeBatchSetup(ar, two); }),
         [&](CArchive& ar) { SerializeBatchSetup(ar, back2); });
    EXPECT_EQ(back2.mode, 2);
    EXPECT_EQ(back2.count, 40);
    EXPECT_EQ(back2.name, QStringLiteral("chosen"));
    EXPECT_TRUE(back2.check);
    EXPECT_EQ(back2.keyed.size(), 1u) << "the map is emptied before reading";
    EXPECT_EQ(back2.keyed.at(4), (S_BATCHKEYENTRY{1, 2, QStringLiteral("four")}));
    EXPECT_EQ(back2.relations, two.relations);

    // A kind with no layout of its own stores only its number, in four bytes and without an error.
    // Loading the same bytes is what fails.
    S_BATCHSETUP other;
    other.kind = 3;
    const Bytes alone = Store([&](CArchive& ar) { SerializeBatchSetup(ar, other); });
    EXPECT_EQ(alone, (Bytes{3, 0, 0, 0}));
    EXPECT_EQ(FailureOf(alone, [&](CArchive& ar) { SerializeBatchSetup(ar, back); }), CArchiveException::badSchema);
}

TEST(SimulatorArchives, OlderKindTwoSetUpsDeriveTheirMode) {
    struct Case {
        uint8_t version;
        int32_t legacy;
        int32_t mode;
    };
    // A legacy value of 0 gives mode 1 and any of the tested others gives mode 0, in version 2 as
    // well as 3.
    const Case cases[] = {{2, 5, 0}, {2, 0, 1}, {3, 0, 1}, {3, 7, 0}};
    for (const Case& c : cases) {
        Bytes b;
        Put(b, 2);
        b.push_back(c.version);
        // Version 3 puts its keyed entries first: a count, then a one-byte key, two numbers and a
        // text for each. Version 2 starts directly with the count of 12.
        if (c.version >= 3) {
            Put(b, 1);
            b.push_back(6);
            Put(b, 10);
            Put(b, 11);
            Put(b, "six");
        }
        Put(b, 12);        // count
        Put(b, c.legacy);  // legacy value
        Put(b, 0);         // legacy entries
        Put(b, 0);         // relations
        S_BATCHSETUP s;
        // Mode 2 is neither of the expected answers, so a loader that left the mode alone would
        // fail in each case.
        s.mode = 2;
        Load(b, [&](CArchive& ar) { SerializeBatchSetup(ar, s); });
        EXPECT_EQ(s.mode, c.mode) << int(c.version) << " " << c.legacy;
        EXPECT_EQ(s.count, 12);
        if (c.version >= 3) {
            EXPECT_EQ(s.keyed.at(6).text, QStringLiteral("six"));
        }
    }
    // Version 1: only legacy entries and relations.
    Bytes b;
    Put(b, 2);
    b.push_back(1);
    // One legacy entry: key 8 with the numbers 80 and 81 and no text, so it loads with an empty
    // one.
    Put(b, 1);
    b.push_back(8);
    Put(b, 80);
    Put(b, 81);
    Put(b, 1);
    // The relation brings its own version byte 1, then from 2, to 3 and the state 1 in four bytes.
    b.insert(b.end(), {1, 2, 3, 1, 0, 0, 0});
    S_BATCHSETUP s;
    s.mode = 2;
    s.count = 5;
    s.keyed[1] = {};
    Load(b, [&](CArchive& ar) { SerializeBatchSetup(ar, s); });
    // Version 1 stores neither mode nor count, so both keep the values set before loading, while
    // the map is still emptied and filled anew.
    EXPECT_EQ(s.mode, 2);
    EXPECT_EQ(s.count, 5);
    ASSERT_EQ(s.keyed.size(), 1u);
    EXPECT_EQ(s.keyed.at(8), (S_BATCHKEYENTRY{80, 81, QString()}));
    EXPECT_EQ(s.relations, std::vector<S_SIMULATOR_RELATION>{S_SIMULATOR_RELATION(2, 3, 1)});
    // The kind fills bytes 0 to 3, so byte 4 is the version.
    b[4] = 5;
    EXPECT_EQ(FailureOf(b, [&](CArchive& ar) { SerializeBatchSetup(ar, s); }), CArchiveException::badSchema);
}

}  // namespace
