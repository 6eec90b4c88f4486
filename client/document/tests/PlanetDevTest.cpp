// Planet development elements: the element form byte for byte, reading of
// versions 1 and 2, and the rules files players exchange refused when malformed.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstring>

#include "client/document/PlanetDevElement.h"
#include "client/turndata/ArchiveForms.h"
#include "platform/Archive.h"

namespace {

// Storing into a memory stream gives the exact bytes a file would hold, so tests can compare them
// or damage single positions.
std::vector<uint8_t> Store(CPlanetDevElement& e) {
    CMemStream mem;
    CArchive ar(mem, CArchive::store);
    e.Serialize(ar);
    return mem.Bytes();
}

// The archive's mode picks the direction of Serialize. The element is passed in rather than
// returned, so a test can fill it first and see which of its old contents a load replaces.
void Load(const std::vector<uint8_t>& bytes, CPlanetDevElement& e) {
    CMemStream mem(bytes);
    CArchive ar(mem, CArchive::load);
    e.Serialize(ar);
}

// The planet block comes from the program's own serializer, so the byte test pins where the block
// stands in the element and not how it is laid out inside.
std::vector<uint8_t> DropPlanetBytes(DROP::S_DROPPLANET p) {
    CMemStream mem;
    CArchive ar(mem, CArchive::store);
    SerializeDropPlanet(ar, p);
    return mem.Bytes();
}

void AppendFloat(std::vector<uint8_t>& out, float f) {
    uint8_t b[4];
    std::memcpy(b, &f, 4);
    out.insert(out.end(), b, b + 4);
}

// One change, at turn 7, with values[1] left at its default. Several tests rely on there being
// exactly one: it makes the stored tail a fixed 23 bytes.
CPlanetDevElement Sample() {
    CPlanetDevElement e;
    e.raceName = u"Ab";
    e.revision = 0x0102;
    e.turn = 0x0304;
    e.name = u"Home";
    e.planet.number = 42;
    e.planet.size = 1000;
    S_PLANET_TURN_CHANGING c;
    c.production = 3;
    c.values[0] = 1.5f;
    c.values[2] = -2.0f;
    e.m_Changes[7] = c;
    return e;
}

TEST(PlanetDevElement, WritesVersionTwoByteForByte) {
    CPlanetDevElement e = Sample();
    // Version byte 2, then the race name as the marker FF FE FF, a length of 2 and two UTF-16
    // units. Revision 0x0102 and turn 0x0304 follow low byte first, revision before turn although
    // they are read the other way round below.
    std::vector<uint8_t> expected = {0x02, 0xFF, 0xFE, 0xFF, 0x02, 'A', 0, 'b', 0, 0x02, 0x01, 0x04, 0x03};
    const auto planet = DropPlanetBytes(e);
    expected.insert(expected.end(), planet.begin(), planet.end());
    // A four-byte count of 1, turn 7 in two bytes, the change's own version byte 1 and production
    // 3 in four bytes; its three floats follow.
    const uint8_t tail[] = {1, 0, 0, 0, 7, 0, 1, 3, 0, 0, 0};
    expected.insert(expected.end(), std::begin(tail), std::end(tail));
    AppendFloat(expected, 1.5f);
    AppendFloat(expected, 0.0f);
    AppendFloat(expected, -2.0f);
    EXPECT_EQ(Store(e), expected);
}

TEST(PlanetDevElement, RoundTripsAndOrdersChangesByTurn) {
    CPlanetDevElement e = Sample();
    // Indexing creates the changes for turns 2 and 30, one on each side of turn 7, so three
    // changes go through the file.
    e.m_Changes[2].production = 0;
    e.m_Changes[30].values[1] = 9.0f;
    CPlanetDevElement back;
    Load(Store(e), back);
    EXPECT_EQ(back.raceName, u"Ab");
    EXPECT_EQ(back.turn, 0x0304);
    EXPECT_EQ(back.revision, 0x0102);
    EXPECT_EQ(back.name, u"Home");
    EXPECT_EQ(back.planet.number, 42);
    EXPECT_EQ(back.m_Changes, e.m_Changes);
    // An element with no changes writes n = 0 and reads back empty.
    CPlanetDevElement empty, emptyBack;
    // Put there so that the load has something to clear: a count of 0 must empty the map, not
    // leave it alone.
    emptyBack.m_Changes[1] = {};
    Load(Store(empty), emptyBack);
    EXPECT_TRUE(emptyBack.m_Changes.empty());
}

TEST(PlanetDevElement, VersionOneKeepsThePlanetAndReplacesOnlyTheChanges) {
    // Version 1 goes from its version byte straight to the change count: no race name, revision,
    // turn or planet. Here that is one change, for turn 9, with production 4.
    std::vector<uint8_t> v1 = {1, 1, 0, 0, 0, 9, 0, 1, 4, 0, 0, 0};
    AppendFloat(v1, 1.0f);
    AppendFloat(v1, 2.0f);
    AppendFloat(v1, 3.0f);
    CPlanetDevElement e = Sample();
    Load(v1, e);
    EXPECT_EQ(e.name, u"Home");
    EXPECT_EQ(e.raceName, u"Ab");
    ASSERT_EQ(e.m_Changes.size(), 1u);
    EXPECT_EQ(e.m_Changes.at(9).production, 4);
    EXPECT_FLOAT_EQ(e.m_Changes.at(9).values[2], 3.0f);
}

TEST(PlanetDevElement, ATurnListedTwiceKeepsItsSecondChange) {
    std::vector<uint8_t> v1 = {1, 2, 0, 0, 0};
    for (int prod : {1, 2}) {
        // Both entries name turn 5 and differ only in production, 1 and then 2, so the entry read
        // later must overwrite the earlier one.
        const uint8_t change[] = {5, 0, 1, uint8_t(prod), 0, 0, 0};
        v1.insert(v1.end(), std::begin(change), std::end(change));
        for (int k = 0; k < 3; ++k) AppendFloat(v1, 0);
    }
    CPlanetDevElement e;
    Load(v1, e);
    ASSERT_EQ(e.m_Changes.size(), 1u);
    EXPECT_EQ(e.m_Changes.at(5).production, 2);
}

TEST(PlanetDevElement, RemovingTurnsSkipsTurnsWithoutAChange) {
    CPlanetDevElement e = Sample();
    e.m_Changes[8] = {};
    // Only turn 8 has a change to remove; 1 and 99 have none and must neither fail nor touch turn
    // 7.
    e.RemoveTurnChanges({1, 8, 99});
    ASSERT_EQ(e.m_Changes.size(), 1u);
    EXPECT_EQ(e.m_Changes.count(7), 1u);
    CPlanetDevElement copy = e;
    // Self-assignment must keep the changes; an assignment that cleared its target before copying
    // would lose them.
    copy = copy;
    EXPECT_EQ(copy.m_Changes, e.m_Changes);
}

TEST(PlanetDevFile, MalformedFilesAreRefusedAndTheElementKept) {
    QTemporaryDir dir;
    CPlanetDevElement sample = Sample();
    const auto good = Store(sample);
    auto with = [&](size_t at, uint8_t v) {
        auto b = good;
        b[at] = v;
        return b;
    };
    // Counts back from the end over the single change: 12 bytes of floats, 4 of production, 1 of
    // version, 2 of turn, then the 4 of the count itself. The result is the offset of the count's
    // lowest byte.
    const size_t changeCount = good.size() - 4 - 2 - 1 - 4 - 12;
    std::vector<uint8_t> trailing = good;
    trailing.push_back(0);
    std::vector<uint8_t> negative = good;
    // The count is stored low byte first, so its fourth byte holds the sign: 1 becomes 0x80000001.
    negative[changeCount + 3] = 0x80;
    std::vector<uint8_t> huge = good;
    // The third byte turns the count into 0x007F0001, or 8323073 changes, still positive but far
    // more than the remaining bytes can hold.
    huge[changeCount + 2] = 0x7F;
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"element version 3", with(0, 3)},
        {"element version 0", with(0, 0)},
        {"change version 2", with(changeCount + 4 + 2, 2)},
        {"negative change count", negative},
        {"change count past the end", huge},
        {"cut short", std::vector<uint8_t>(good.begin(), good.end() - 3)},
        {"bytes after the element", trailing},
        {"empty file", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath("rules.pdr");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(reinterpret_cast<const char*>(c.bytes.data()), qint64(c.bytes.size()));
        f.close();
        CPlanetDevElement e;
        // A marker value: a refused file must leave the caller's element as it was, even when the
        // damage shows only after the planet has been read.
        e.name = u"untouched";
        QString error;
        EXPECT_FALSE(LoadPlanetDevFile(path, e, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(e.name, u"untouched");
    }
    QString error;
    CPlanetDevElement none;
    EXPECT_FALSE(LoadPlanetDevFile(dir.filePath("missing.pdr"), none, &error));
}

TEST(PlanetDevFile, SavesAndLoadsTheSameBytes) {
    QTemporaryDir dir;
    CPlanetDevElement e = Sample();
    const QString path = dir.filePath("plan.pdr");
    ASSERT_TRUE(SavePlanetDevFile(path, e));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), Store(e));
    CPlanetDevElement back;
    ASSERT_TRUE(LoadPlanetDevFile(path, back));
    EXPECT_EQ(back.m_Changes, e.m_Changes);
    EXPECT_EQ(back.planet.number, 42);
}

}  // namespace
