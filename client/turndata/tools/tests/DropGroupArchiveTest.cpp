// Archive form of copied groups and their owner part; the three-byte block; group comparisons.
#include <gtest/gtest.h>

#include <cstring>

#include "client/turndata/tools/DropGroupArchive.h"

namespace {

// Fills the parts with mostly distinct values, so that a field stored in the wrong place or left
// out shows up in the comparison. The technologies become 1.25, 2.5, 3.75 and 5.
DROP::S_DROPGROUP Sample() {
    DROP::S_DROPGROUP g;
    for (int i = 0; i < 4; ++i) g.group.tech[i] = 1.25f * float(i + 1);
    g.group.number = 7;
    g.group.ships = 12;
    g.group.load = 3.5f;
    g.group.state = GS_LAUNCHED;
    g.shipType.drive = 10;
    g.shipType.armament = 3;
    g.shipType.weapons = 2;
    g.shipType.cargo = 1;
    // A name outside ASCII, so the text form has to carry full UTF-16 units.
    g.shipTypeName = u"Крейсер";
    g.planet.number = 42;
    g.planet.size = 1000;
    g.planetName = u"Mars";
    g.production = u"Drive_Research";
    g.fleetName = u"Red";
    g.productionFigure = 37.5f;
    g.owner.race.tech[0] = 2;
    g.owner.race.relation = 0;
    g.owner.raceName = u"Alpha";
    // Links that the form does not carry.
    g.owner.raceLink = S_STORAGELINK(3, 4);
    g.shipTypeLink = S_STORAGELINK(5, 6);
    g.planetLink = S_STORAGELINK(7, 8);
    g.furtherFigure = 9;
    return g;
}

// Takes the group by value because SerializeDropGroup serves both directions and therefore wants
// an object it may change.
std::vector<uint8_t> Store(DROP::S_DROPGROUP g) {
    CMemStream stream;
    CArchive ar(stream, CArchive::store);
    SerializeDropGroup(ar, g);
    return stream.Bytes();
}

// Reads over a copy of the given object and returns it, so a caller can see which fields the form
// leaves alone. The position check catches bytes left unread at the end, which comparing fields
// would miss.
DROP::S_DROPGROUP Load(const std::vector<uint8_t>& bytes, DROP::S_DROPGROUP into = {}) {
    CMemStream stream(bytes);
    CArchive ar(stream, CArchive::load);
    SerializeDropGroup(ar, into);
    EXPECT_EQ(stream.Position(), bytes.size()) << "the whole form is read";
    return into;
}

template <typename T>
bool SameBytes(const T& a, const T& b) {
    // Compares the raw memory, padding included, which is stricter than comparing fields and fits
    // only plain records that own nothing.
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

TEST(DropGroupArchive, ACopiedGroupRoundTripsByteForByte) {
    const DROP::S_DROPGROUP g = Sample();
    const std::vector<uint8_t> bytes = Store(g);
    // The target's link and last figure differ both from the defaults and from those in Sample, so
    // the checks below can tell "kept" from "reset" and from "read".
    DROP::S_DROPGROUP target;
    target.owner.raceLink = S_STORAGELINK(1, 1);
    target.furtherFigure = 2;
    const DROP::S_DROPGROUP back = Load(bytes, target);
    EXPECT_TRUE(SameBytes(back.group, g.group));
    EXPECT_TRUE(SameBytes(back.shipType, g.shipType));
    EXPECT_TRUE(SameBytes(back.planet, g.planet));
    EXPECT_TRUE(SameBytes(back.owner.race, g.owner.race));
    EXPECT_EQ(back.shipTypeName, g.shipTypeName);
    EXPECT_EQ(back.planetName, g.planetName);
    EXPECT_EQ(back.production, g.production);
    EXPECT_EQ(back.fleetName, g.fleetName);
    EXPECT_EQ(back.owner.raceName, g.owner.raceName);
    EXPECT_EQ(back.productionFigure, g.productionFigure);
    // Links and the last figure are those of the object read into.
    EXPECT_EQ(back.owner.raceLink, S_STORAGELINK(1, 1));
    EXPECT_TRUE(back.shipTypeLink.IsNone());
    EXPECT_TRUE(back.planetLink.IsNone());
    EXPECT_EQ(back.furtherFigure, 2.0f);
    // The object read back has other links and another last figure than the one stored first, yet
    // gives the same bytes, so those fields have no influence on the form.
    EXPECT_EQ(Store(back), bytes) << "stored again, the same bytes";
    EXPECT_EQ(bytes.front(), 1) << "version byte first";
}

TEST(DropGroupArchive, AGroupWithoutAFleetStoresAnEmptyName) {
    DROP::S_DROPGROUP g = Sample();
    g.fleetName.clear();
    // The object read into already has the fleet name Red. It ends up empty only if an empty
    // stored name overwrites the old one.
    DROP::S_DROPGROUP into = Sample();
    EXPECT_TRUE(Load(Store(g), into).fleetName.empty());
}

TEST(DropGroupArchive, DamagedFormsAreRefused) {
    const std::vector<uint8_t> good = Store(Sample());
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        CArchiveException::Cause cause;
    } cases[] = {
        {"unknown version", [](std::vector<uint8_t>& b) { b[0] = 2; }, CArchiveException::badSchema},
        {"owner part of another version",
         [](std::vector<uint8_t>& b) {
             // The owner part is last: version, race block (its own version first), name.
             DROP::S_DROPRACE r = Sample().owner;
             // Stores the owner part alone to learn its length. Being last, it starts at the whole
             // size minus that length, and the byte found there is its own version byte.
             CMemStream s;
             CArchive ar(s, CArchive::store);
             SerializeDropRace(ar, r);
             b[b.size() - s.Bytes().size()] = 0;
         },
         CArchiveException::badSchema},
        {"cut short", [](std::vector<uint8_t>& b) { b.resize(b.size() / 2); }, CArchiveException::endOfFile},
        {"empty", [](std::vector<uint8_t>& b) { b.clear(); }, CArchiveException::endOfFile},
    };
    for (const Case& c : cases) {
        // Damages a fresh copy, so the cases do not build on each other.
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        CMemStream stream(bytes);
        CArchive ar(stream, CArchive::load);
        DROP::S_DROPGROUP g;
        try {
            SerializeDropGroup(ar, g);
            // Reached only when the damaged form was read without an exception. An exception of
            // another type is not caught here and fails the test as well.
            ADD_FAILURE() << c.what << ": read";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, c.cause) << c.what;
        }
    }
}

TEST(DropGroupArchive, OwnerPartRoundTrips) {
    DROP::S_DROPRACE r = Sample().owner;
    CMemStream stream;
    {
        // The inner scope ends the storing archive before its bytes are handed to the reading
        // stream.
        CArchive ar(stream, CArchive::store);
        SerializeDropRace(ar, r);
    }
    CMemStream in(stream.Bytes());
    CArchive ar(in, CArchive::load);
    DROP::S_DROPRACE back;
    SerializeDropRace(ar, back);
    EXPECT_TRUE(SameBytes(back.race, r.race));
    EXPECT_EQ(back.raceName, u"Alpha");
    // Sample sets this link to 3, 4, but the owner part does not store it, so a new object keeps
    // its empty link.
    EXPECT_TRUE(back.raceLink.IsNone());
}

TEST(DropGroupArchive, ThreeByteBlocks) {
    uint8_t block[3] = {7, 8, 9};
    CMemStream stream;
    {
        CArchive ar(stream, CArchive::store);
        SerializeThreeBytes(ar, block);
    }
    // The count comes first in two bytes, low byte first, followed by the three bytes themselves.
    EXPECT_EQ(stream.Bytes(), (std::vector<uint8_t>{3, 0, 7, 8, 9}));

    struct Case {
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> result;  // empty: refused
    } cases[] = {
        {{3, 0, 1, 2, 3}, {1, 2, 3}},
        {{2, 0, 1, 2}, {1, 2, 0xEE}},  // a shorter block leaves the rest
        {{0, 0}, {0xEE, 0xEE, 0xEE}},
        {{4, 0, 1, 2, 3, 4}, {}},
    };
    for (const Case& c : cases) {
        // The filler shows which bytes were not written: after a block of two, the third is still
        // 0xEE, and after a block of none all three are.
        uint8_t out[3] = {0xEE, 0xEE, 0xEE};
        CMemStream in(c.bytes);
        CArchive ar(in, CArchive::load);
        if (c.result.empty()) {
            // A count of 4 would run past the three-byte target, so it has to be refused instead
            // of being cut to fit.
            EXPECT_THROW(SerializeThreeBytes(ar, out), CArchiveException);
            continue;
        }
        SerializeThreeBytes(ar, out);
        EXPECT_EQ(std::vector<uint8_t>(out, out + 3), c.result);
    }
}

TEST(DropGroupArchive, Comparisons) {
    DROP::S_DROPGROUP a = Sample(), b = Sample();
    EXPECT_TRUE(IsAlike(a, b));
    b.planetName = u"Elsewhere";
    // Sample has 1.25 here, so the two groups now differ clearly in a technology as well as in the
    // planet name.
    b.group.tech[0] = 99;
    EXPECT_TRUE(IsAlike(a, b)) << "place and technologies do not matter";
    b.group.ships = 11;
    EXPECT_FALSE(IsAlike(a, b));
    b = Sample();
    b.shipType.armament = 4;
    EXPECT_FALSE(IsAlike(a, b));
    b = Sample();
    // Figures are compared exactly: a difference of 0.0001 already makes another ship type.
    b.shipType.cargo = 1.0001f;
    EXPECT_FALSE(IsAlike(a, b));
    // True when no list element is alike, which makes it true for an empty list too. One match
    // anywhere in the list is enough for false.
    EXPECT_TRUE(IsNotIn(a, {b}));
    EXPECT_FALSE(IsNotIn(a, {b, Sample()}));
    EXPECT_TRUE(IsNotIn(a, {}));

    // The load stays at Sample's 3.5 through all three checks, so the answer rests on the cargo
    // code and the type's cargo figure, not on the load. Code 3 with a cargo figure of 1
    // qualifies, while code 1, or a cargo figure of 0.5, does not.
    a.group.cargo = 3;
    EXPECT_TRUE(IsEmptyCargoShip(a));
    a.group.cargo = 1;
    EXPECT_FALSE(IsEmptyCargoShip(a));
    a.group.cargo = 3;
    a.shipType.cargo = 0.5f;
    EXPECT_FALSE(IsEmptyCargoShip(a));
}

}  // namespace
