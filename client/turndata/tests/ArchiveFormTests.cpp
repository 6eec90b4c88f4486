// Archive forms of game records: exact bytes, round trips and refused versions.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "client/turndata/ArchiveForms.h"

namespace {

// Runs the serializers of game records against archives in memory. Store gives a serializer a
// storing archive and returns the bytes written; Load gives it a loading archive over such bytes,
// and one serializer function serves both directions. The tests build on this pair: they compare
// bytes and sizes, store a loaded record again to see whether the bytes repeat, and feed in wrong
// versions and streams that end too early.
template <typename Fn>
std::vector<uint8_t> Store(Fn&& fn) {
    CMemStream stream;
    CArchive ar(stream, CArchive::store);
    fn(ar);
    return stream.Bytes();
}

template <typename Fn>
void Load(const std::vector<uint8_t>& bytes, Fn&& fn) {
    CMemStream stream(bytes);
    CArchive ar(stream, CArchive::load);
    fn(ar);
}

// Copies the float as it lies in memory, so the expected bytes follow the byte order of the
// machine that runs the test.
std::vector<uint8_t> FloatBytes(float v) {
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

// The form is one version byte and two floats, 1 + 4 + 4 = 9 bytes, with x before y.
TEST(ArchiveForms, CoordinatePairBytes) {
    float x = 1.5f, y = 2.25f;
    const auto bytes = Store([&](CArchive& ar) { SerializeCoordinates(ar, x, y); });
    std::vector<uint8_t> expected{1};
    for (float v : {1.5f, 2.25f}) {
        const auto f = FloatBytes(v);
        expected.insert(expected.end(), f.begin(), f.end());
    }
    EXPECT_EQ(bytes, expected);
}

// A changed size means that stored data no longer fits the form. Three floats take 1 + 3 × 4 = 13
// bytes and four blocks 1 + 4 × 4 = 17, the extra byte being the version that leads each form.
TEST(ArchiveForms, SizesOfTheFixedForms) {
    S_PLANETSTATE planet;
    S_RACESTATE race;
    S_GROUPTECHSTATE group;
    S_SHIPTYPERECORD type;
    S_POINTVALUE point;
    float a = 0, b = 0, c = 0, blocks[4] = {};
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        size_t size;
    } cases[] = {
        {"three floats", Store([&](CArchive& ar) { SerializeThreeFloats(ar, a, b, c); }), 13},
        {"four blocks", Store([&](CArchive& ar) { SerializeFourBlocks(ar, blocks); }), 17},
        {"point with value", Store([&](CArchive& ar) { SerializePointValue(ar, point); }), 14},
        {"planet block", Store([&](CArchive& ar) { SerializePlanetBlock(ar, planet); }), 90},
        {"race block", Store([&](CArchive& ar) { SerializeRaceBlock(ar, race); }), 46},
        {"group block", Store([&](CArchive& ar) { SerializeGroupBlock(ar, group); }), 59},
        {"ship-type block", Store([&](CArchive& ar) { SerializeShipTypeBlock(ar, type); }), 26},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(k.bytes.size(), k.size) << k.name;
        EXPECT_EQ(k.bytes.front(), 1) << k.name;
    }
    // The planet block holds three version bytes: its own, the coordinates' and the three floats'.
    const auto p = cases[3].bytes;
    EXPECT_EQ(p[0], 1);
    // The sum is offset 68, where the coordinates begin. They take 9 bytes, so the three floats
    // begin at 77, and their 13 bytes end the block at 90, the size expected above.
    EXPECT_EQ(p[1 + 4 + 40 + 16 + 1 + 4 + 2], 1);
    EXPECT_EQ(p[1 + 4 + 40 + 16 + 1 + 4 + 2 + 9], 1);
}

// Each record is stored, loaded into a default record and stored again. Equal bytes show that what
// the form holds survives the trip, but a field the form leaves out would not show up there, so
// some fields are also compared by name.
TEST(ArchiveForms, RecordsRoundTripByteForByteWithoutTheirLinks) {
    S_PLANETSTATE planet;
    planet.number = 17;
    planet.x = 3.5f;
    planet.y = -2;
    planet.size = 1000;
    planet.productionCost = 12.5f;
    planet.state = 2;
    planet.dataOrigin = 1;
    planet.production = 4;
    planet.productionTech = 3;
    planet.battles = 2;
    planet.nearestDistance = 7.25f;
    planet.olderTurn = -1;
    planet.warMass = 99;
    // The links get real values so that the check for none below means something: had they been
    // written, they would come back as 5, 6 and 7, 8.
    planet.owner = S_STORAGELINK(5, 6);
    planet.name = S_STORAGELINK(7, 8);
    S_PLANETSTATE loadedPlanet;
    const auto planetBytes = Store([&](CArchive& ar) { SerializePlanetBlock(ar, planet); });
    Load(planetBytes, [&](CArchive& ar) { SerializePlanetBlock(ar, loadedPlanet); });
    EXPECT_EQ(Store([&](CArchive& ar) { SerializePlanetBlock(ar, loadedPlanet); }), planetBytes);
    EXPECT_EQ(loadedPlanet.number, 17);
    EXPECT_EQ(loadedPlanet.olderTurn, -1);
    EXPECT_EQ(loadedPlanet.warMass, 99);
    EXPECT_TRUE(loadedPlanet.owner.IsNone() && loadedPlanet.name.IsNone()) << "links are never archived";

    S_RACESTATE race;
    race.votes = 3;
    race.planets = 12;
    // All 16 bits are set, so a detour through a signed 16-bit number would come back as -1 and
    // fail the comparison below.
    race.quitAfter = 0xFFFF;
    race.relation = 0;
    race.tech[3] = 4.5f;
    // This figure and the next are set to values other than their defaults, so that the zeros
    // found after loading prove they were not written.
    race.massLost = 8;
    race.ownReport = 1;
    S_RACESTATE loadedRace;
    const auto raceBytes = Store([&](CArchive& ar) { SerializeRaceBlock(ar, race); });
    Load(raceBytes, [&](CArchive& ar) { SerializeRaceBlock(ar, loadedRace); });
    EXPECT_EQ(Store([&](CArchive& ar) { SerializeRaceBlock(ar, loadedRace); }), raceBytes);
    EXPECT_EQ(loadedRace.quitAfter, 0xFFFF);
    EXPECT_EQ(loadedRace.tech[3], 4.5f);
    EXPECT_EQ(loadedRace.massLost, 0) << "not part of the form";
    EXPECT_EQ(loadedRace.ownReport, 0) << "not part of the form";

    S_GROUPTECHSTATE group;
    group.number = 4;
    group.ships = 9;
    group.cargo = 1;
    group.load = 2.5f;
    group.state = 9;
    group.tech[1] = 1.25f;
    group.x = 10;
    S_GROUPTECHSTATE loadedGroup;
    const auto groupBytes = Store([&](CArchive& ar) { SerializeGroupBlock(ar, group); });
    Load(groupBytes, [&](CArchive& ar) { SerializeGroupBlock(ar, loadedGroup); });
    EXPECT_EQ(Store([&](CArchive& ar) { SerializeGroupBlock(ar, loadedGroup); }), groupBytes);
    EXPECT_EQ(loadedGroup.state, 9);
    EXPECT_EQ(loadedGroup.x, 10);

    S_SHIPTYPERECORD type;
    type.armament = 3;
    type.status = 2;
    type.cargo = 4;
    S_SHIPTYPERECORD loadedType;
    const auto typeBytes = Store([&](CArchive& ar) { SerializeShipTypeBlock(ar, type); });
    Load(typeBytes, [&](CArchive& ar) { SerializeShipTypeBlock(ar, loadedType); });
    EXPECT_EQ(Store([&](CArchive& ar) { SerializeShipTypeBlock(ar, loadedType); }), typeBytes);
    EXPECT_EQ(loadedType.armament, 3);
    EXPECT_EQ(loadedType.cargo, 4);
}

TEST(ArchiveForms, TextsPlanetsPointsAndByteBlocks) {
    // The target starts with texts in it: loading an empty pair has to clear them, not leave them
    // standing.
    S_TEXTPAIR empty, loadedEmpty{u"x", u"y"};
    Load(Store([&](CArchive& ar) { SerializeTextPair(ar, empty); }),
         [&](CArchive& ar) { SerializeTextPair(ar, loadedEmpty); });
    EXPECT_TRUE(loadedEmpty.first.empty() && loadedEmpty.second.empty());
    // One text lies outside Latin letters, so a form that narrowed the characters to single bytes
    // would lose it.
    S_TEXTPAIR pair{u"Земля", u"Alpha"}, loadedPair;
    Load(Store([&](CArchive& ar) { SerializeTextPair(ar, pair); }),
         [&](CArchive& ar) { SerializeTextPair(ar, loadedPair); });
    EXPECT_EQ(loadedPair.first, u"Земля");
    EXPECT_EQ(loadedPair.second, u"Alpha");

    // The negative value shows that the sign survives.
    S_POINTVALUE point{1, 2, -7}, loadedPoint;
    Load(Store([&](CArchive& ar) { SerializePointValue(ar, point); }),
         [&](CArchive& ar) { SerializePointValue(ar, loadedPoint); });
    EXPECT_EQ(loadedPoint.value, -7);
    EXPECT_EQ(loadedPoint.y, 2);

    // The planet's form nests the owner's race, the planet block and several texts. Storing the
    // loaded copy again checks them all at once, while the fields named below show that the values
    // landed in the right members.
    DROP::S_DROPPLANET planet;
    planet.owner.raceName = u"Alpha";
    planet.owner.race.population = 5;
    planet.planet.number = 3;
    planet.name = u"Terra";
    planet.production = u"Capital";
    planet.displayKind = 4;
    planet.moving = 1;
    planet.nextX = 9;
    // Set only to show that it is left out: the loaded planet still has 0 here.
    planet.arrival = 1;
    DROP::S_DROPPLANET loadedPlanet;
    const auto planetBytes = Store([&](CArchive& ar) { SerializeDropPlanet(ar, planet); });
    Load(planetBytes, [&](CArchive& ar) { SerializeDropPlanet(ar, loadedPlanet); });
    EXPECT_EQ(Store([&](CArchive& ar) { SerializeDropPlanet(ar, loadedPlanet); }), planetBytes);
    EXPECT_EQ(loadedPlanet.owner.raceName, u"Alpha");
    EXPECT_EQ(loadedPlanet.owner.race.population, 5);
    EXPECT_EQ(loadedPlanet.name, u"Terra");
    EXPECT_EQ(loadedPlanet.displayKind, 4);
    EXPECT_EQ(loadedPlanet.nextX, 9);
    EXPECT_EQ(loadedPlanet.arrival, 0) << "not part of the form";

    // The form is a length of four bytes, lowest byte first, then the bytes themselves: 3, 0, 0,
    // 0, 1, 2, 3 for three bytes. There is no version byte in front. The target starts with a 9 in
    // it, so loading must replace the content and not append to it.
    S_BYTEBLOCK none, block{{1, 2, 3}}, loaded{{9}};
    EXPECT_EQ(Store([&](CArchive& ar) { SerializeByteBlock(ar, none); }), (std::vector<uint8_t>{0, 0, 0, 0}));
    const auto blockBytes = Store([&](CArchive& ar) { SerializeByteBlock(ar, block); });
    EXPECT_EQ(blockBytes, (std::vector<uint8_t>{3, 0, 0, 0, 1, 2, 3}));
    Load(blockBytes, [&](CArchive& ar) { SerializeByteBlock(ar, loaded); });
    EXPECT_EQ(loaded.bytes, block.bytes);
}

TEST(ArchiveForms, OtherVersionsAndShortStreamsAreRefused) {
    const struct {
        const char* name;
        std::function<void(CArchive&)> load;
    } forms[] = {
        {"coordinates",
         [](CArchive& ar) {
             float x, y;
             SerializeCoordinates(ar, x, y);
         }},
        {"planet",
         [](CArchive& ar) {
             S_PLANETSTATE p;
             SerializePlanetBlock(ar, p);
         }},
        {"race",
         [](CArchive& ar) {
             S_RACESTATE r;
             SerializeRaceBlock(ar, r);
         }},
        {"group",
         [](CArchive& ar) {
             S_GROUPTECHSTATE g;
             SerializeGroupBlock(ar, g);
         }},
        {"ship type",
         [](CArchive& ar) {
             S_SHIPTYPERECORD t;
             SerializeShipTypeBlock(ar, t);
         }},
        {"text pair",
         [](CArchive& ar) {
             S_TEXTPAIR t;
             SerializeTextPair(ar, t);
         }},
        {"drop planet",
         [](CArchive& ar) {
             DROP::S_DROPPLANET p;
             SerializeDropPlanet(ar, p);
         }},
    };
    for (const auto& f : forms) {
        for (uint8_t version : {0, 2, 255}) {
            // Two bytes follow the version so that the stream cannot be at its end yet. The
            // refusal then has to come from the version itself, and position 1 proves that it came
            // before any data was read.
            CMemStream stream(std::vector<uint8_t>{version, 0xAA, 0xBB});
            CArchive ar(stream, CArchive::load);
            // A plain EXPECT_THROW would not show the cause, which must tell a wrong version from
            // a stream that ends too early.
            try {
                f.load(ar);
                ADD_FAILURE() << f.name << " accepted version " << int(version);
            } catch (const CArchiveException& e) {
                EXPECT_EQ(e.m_cause, CArchiveException::badSchema) << f.name;
                EXPECT_EQ(stream.Position(), 1u) << f.name << ": nothing read after the version";
            }
        }
        // Version 1 is accepted, so the failure here comes from the missing data and has the other
        // cause, endOfFile.
        CMemStream shortStream(std::vector<uint8_t>{1});
        CArchive ar(shortStream, CArchive::load);
        try {
            f.load(ar);
            ADD_FAILURE() << f.name << " read a short stream";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::endOfFile) << f.name;
        }
    }
    // A byte block announcing 4 GB in a 10-byte stream ends at the stream's end.
    CMemStream huge(std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4, 5, 6});
    // The length reads as 4294967295 while only 6 bytes follow it.
    CArchive ar(huge, CArchive::load);
    S_BYTEBLOCK block;
    EXPECT_THROW(SerializeByteBlock(ar, block), CArchiveException);
    // A failed load leaves the block empty, without the 6 bytes that could have been read.
    EXPECT_TRUE(block.bytes.empty());
}

}  // namespace
