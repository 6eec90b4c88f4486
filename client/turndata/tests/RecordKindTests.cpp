// Record kinds: sizes, capacities and field offsets of the file layout.
#include <gtest/gtest.h>

#include <cstring>

#include "client/turndata/GameDBRecords.h"

namespace {

// The table in the code is compared with numbers written out here, because they describe a file
// layout: a changed size or capacity would make existing files read wrongly. A newer offset of -1
// means that records of the kind have no link to a newer version.
TEST(RecordKinds, SizeAndCapacityOfEveryKind) {
    const struct {
        int32_t kind;
        uint16_t size, perPage;
        int16_t newer;
    } expected[] = {
        {RK_DIRECTORY, 12, 169, -1},    {RK_STRING, 31, 65, -1},      {RK_PLANET, 135, 15, 20},
        {RK_RACE, 106, 19, 16},         {RK_GROUP, 92, 22, 36},       {RK_SHIPTYPE, 42, 48, 16},
        {RK_SCIENCE, 38, 53, 16},       {RK_BATTLE, 46, 44, -1},      {RK_SHOT, 32, 63, -1},
        {RK_FLEET, 70, 29, 32},         {RK_BOMBING, 52, 39, -1},     {RK_HEADER, 90, 22, -1},
        {RK_INCOMING, 32, 63, -1},      {RK_ORDER, 19, 106, -1},      {RK_TEAM, 46, 44, 16},
        {RK_UNIDENTIFIED, 113, 17, -1}, {RK_BATTLEGROUP, 92, 22, 36}, {RK_RACEMARK, 14, 145, -1},
        {RK_HYPERCHANNEL, 16, 126, -1}, {RK_FIELD, 15, 135, -1},      {RK_FIELDITEM, 6, 338, -1},
        {RK_PLANETMARK, 7, 290, -1},    {RK_HERO, 83, 24, -1},        {RK_DAMAGE, 53, 38, -1},
    };
    // Equal counts make a kind added to the table fail here until it gets a row above.
    EXPECT_EQ(std::size(expected), std::size(g_RecordKinds));
    for (const auto& e : expected) {
        SCOPED_TRACE(e.kind);
        const S_RECORDKINDINFO* info = FindRecordKind(e.kind);
        // Stops the test for an unknown kind, since the lines below read through the pointer.
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->size, e.size);
        EXPECT_EQ(info->perPage, e.perPage);
        // The capacity is the largest whole number of records that fits in 2030 bytes. For a
        // planet of 135 bytes, 15 records take 2025 and a 16th would need 2160. Together the two
        // checks leave just one possible value for each size.
        EXPECT_LE(info->perPage * info->size, 2030);
        EXPECT_GT((info->perPage + 1) * info->size, 2030);
        EXPECT_EQ(info->newerOffset, e.newer);
    }
    // Free pages hold no records and number 15 lies unused between the kinds, so both give null
    // and not a neighbouring row.
    EXPECT_EQ(FindRecordKind(RK_FREE), nullptr);
    EXPECT_EQ(FindRecordKind(15), nullptr);
}

// Ties the structures the code reads records through to the table that gives record sizes and link
// positions. If a field is added to a structure and the table is left as it was, or the other way
// round, the two disagree and this test fails.
TEST(RecordKinds, StructuresMatchTheTable) {
    const struct {
        int32_t kind;
        size_t size;
        // Signed, so that -1 can stand for a kind without a newer link beside real offsets from
        // offsetof. Groups and battle groups share one structure and therefore have equal rows.
        long newer;
    } bound[] = {
        {RK_STRING, sizeof(S_STRINGCHUNK), -1},
        {RK_PLANET, sizeof(S_PLANETSTATE), long(offsetof(S_PLANETSTATE, newer))},
        {RK_RACE, sizeof(S_RACESTATE), long(offsetof(S_RACESTATE, newer))},
        {RK_GROUP, sizeof(S_GROUPTECHSTATE), long(offsetof(S_GROUPTECHSTATE, newer))},
        {RK_SHIPTYPE, sizeof(S_SHIPTYPERECORD), long(offsetof(S_SHIPTYPERECORD, newer))},
        {RK_SCIENCE, sizeof(S_SCIENCERECORD), long(offsetof(S_SCIENCERECORD, newer))},
        {RK_BATTLE, sizeof(S_BATTLERECORD), -1},
        {RK_SHOT, sizeof(S_SHOTRECORD), -1},
        {RK_FLEET, sizeof(S_FLEETRECORD), long(offsetof(S_FLEETRECORD, newer))},
        {RK_BOMBING, sizeof(S_BOMBINGRECORD), -1},
        {RK_HEADER, sizeof(S_GAMEDBHEADER), -1},
        {RK_INCOMING, sizeof(S_INCOMINGRECORD), -1},
        {RK_ORDER, sizeof(S_ORDERRECORD), -1},
        {RK_TEAM, sizeof(S_TEAMRECORD), long(offsetof(S_TEAMRECORD, newer))},
        {RK_UNIDENTIFIED, sizeof(S_UNIDENTIFIEDRECORD), -1},
        {RK_BATTLEGROUP, sizeof(S_GROUPTECHSTATE), long(offsetof(S_GROUPTECHSTATE, newer))},
        {RK_RACEMARK, sizeof(S_RACEMARKRECORD), -1},
        {RK_HYPERCHANNEL, sizeof(S_HYPERCHANNELRECORD), -1},
        {RK_FIELD, sizeof(S_FIELDRECORD), -1},
        {RK_FIELDITEM, sizeof(S_FIELDITEMRECORD), -1},
        {RK_PLANETMARK, sizeof(S_PLANETMARKRECORD), -1},
        {RK_HERO, sizeof(S_HERORECORD), -1},
        {RK_DAMAGE, sizeof(S_DAMAGERECORD), -1},
    };
    for (const auto& b : bound) {
        // Names the kind in a failure message, as the checks in the loop are the same for each
        // row.
        SCOPED_TRACE(b.kind);
        const S_RECORDKINDINFO* info = FindRecordKind(b.kind);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(b.size, info->size);
        EXPECT_EQ(b.newer, info->newerOffset);
    }
}

// Makes one row: the field's name as text for the failure message, its offset in the structure,
// and the offset it must have. It is undefined again after the test that uses it.
#define FIELD(T, f, off) \
    { #T "::" #f, offsetof(T, f), off }
// Equal sizes do not show that two fields have changed places, so the positions are checked one by
// one. Fields follow each other without padding: in a group, origin at 24, destination at 30 and
// number at 42 are spaced by links of six bytes, with the newer link at 36 between them. Widening
// or moving a field therefore shifts those after it, and a normally aligned structure would not
// give offsets such as 42 or 50 for four-byte numbers.
TEST(RecordKinds, FieldOffsets) {
    const struct {
        const char* name;
        size_t actual, expected;
    } fields[] = {
        FIELD(S_PAGEHEADER, ownerSlot, 4),
        FIELD(S_PAGEHEADER, kind, 6),
        FIELD(S_PAGEHEADER, count, 10),
        FIELD(S_PAGEHEADER, recordSize, 12),
        FIELD(S_PAGEHEADER, next, 14),
        FIELD(S_DIRENTRY, page, 4),
        FIELD(S_DIRENTRY, key, 8),
        FIELD(S_STRINGCHUNK, units, 1),
        FIELD(S_STRINGCHUNK, next, 25),
        FIELD(S_PLANETSTATE, ownMass, 8),
        FIELD(S_PLANETSTATE, routes, 26),
        FIELD(S_PLANETSTATE, number, 50),
        FIELD(S_PLANETSTATE, owner, 54),
        FIELD(S_PLANETSTATE, name, 60),
        FIELD(S_PLANETSTATE, size, 66),
        FIELD(S_PLANETSTATE, colonists, 90),
        FIELD(S_PLANETSTATE, freeProduction, 94),
        FIELD(S_PLANETSTATE, productionCost, 102),
        FIELD(S_PLANETSTATE, state, 106),
        FIELD(S_PLANETSTATE, dataOrigin, 110),
        FIELD(S_PLANETSTATE, production, 114),
        FIELD(S_PLANETSTATE, productionTarget, 118),
        FIELD(S_PLANETSTATE, productionTech, 124),
        FIELD(S_PLANETSTATE, battles, 128),
        FIELD(S_PLANETSTATE, nearestDistance, 129),
        FIELD(S_PLANETSTATE, olderTurn, 133),
        FIELD(S_RACESTATE, name, 22),
        FIELD(S_RACESTATE, votes, 28),
        FIELD(S_RACESTATE, planets, 40),
        FIELD(S_RACESTATE, quitAfter, 42),
        FIELD(S_RACESTATE, relation, 44),
        FIELD(S_RACESTATE, shipTypes, 48),
        FIELD(S_RACESTATE, sciences, 54),
        FIELD(S_RACESTATE, extraChain, 60),
        FIELD(S_RACESTATE, groups, 66),
        FIELD(S_RACESTATE, fleets, 72),
        FIELD(S_RACESTATE, votedFor, 78),
        FIELD(S_RACESTATE, team, 84),
        FIELD(S_RACESTATE, votesGiven, 90),
        FIELD(S_RACESTATE, groupMass, 94),
        FIELD(S_RACESTATE, massLost, 98),
        FIELD(S_RACESTATE, ownReport, 102),
        FIELD(S_GROUPTECHSTATE, x, 16),
        FIELD(S_GROUPTECHSTATE, origin, 24),
        FIELD(S_GROUPTECHSTATE, destination, 30),
        FIELD(S_GROUPTECHSTATE, number, 42),
        FIELD(S_GROUPTECHSTATE, ships, 46),
        FIELD(S_GROUPTECHSTATE, shipsLeft, 50),
        FIELD(S_GROUPTECHSTATE, cargo, 54),
        FIELD(S_GROUPTECHSTATE, owner, 58),
        FIELD(S_GROUPTECHSTATE, shipType, 64),
        FIELD(S_GROUPTECHSTATE, range, 70),
        FIELD(S_GROUPTECHSTATE, load, 74),
        FIELD(S_GROUPTECHSTATE, speed, 78),
        FIELD(S_GROUPTECHSTATE, state, 82),
        FIELD(S_GROUPTECHSTATE, fleet, 86),
        FIELD(S_SHIPTYPERECORD, armament, 22),
        FIELD(S_SHIPTYPERECORD, status, 26),
        FIELD(S_SHIPTYPERECORD, name, 30),
        FIELD(S_SHIPTYPERECORD, owner, 36),
        FIELD(S_SCIENCERECORD, name, 22),
        FIELD(S_SCIENCERECORD, owner, 28),
        FIELD(S_SCIENCERECORD, status, 34),
        FIELD(S_BATTLERECORD, planet, 16),
        FIELD(S_BATTLERECORD, groups, 22),
        FIELD(S_BATTLERECORD, shots, 28),
        FIELD(S_BATTLERECORD, shotLines, 34),
        FIELD(S_BATTLERECORD, indexAtPlanet, 42),
        FIELD(S_SHOTRECORD, attackerType, 6),
        FIELD(S_SHOTRECORD, targetRace, 12),
        FIELD(S_SHOTRECORD, targetType, 18),
        FIELD(S_SHOTRECORD, result, 24),
        FIELD(S_SHOTRECORD, repetitions, 28),
        FIELD(S_FLEETRECORD, speedLoaded, 8),
        FIELD(S_FLEETRECORD, speedEmpty, 16),
        FIELD(S_FLEETRECORD, origin, 20),
        FIELD(S_FLEETRECORD, destination, 26),
        FIELD(S_FLEETRECORD, groups, 38),
        FIELD(S_FLEETRECORD, range, 42),
        FIELD(S_FLEETRECORD, state, 46),
        FIELD(S_FLEETRECORD, name, 50),
        FIELD(S_FLEETRECORD, owner, 56),
        FIELD(S_FLEETRECORD, mass, 62),
        FIELD(S_FLEETRECORD, attack, 66),
        FIELD(S_BOMBINGRECORD, planet, 12),
        FIELD(S_BOMBINGRECORD, production, 26),
        FIELD(S_BOMBINGRECORD, wiped, 48),
        FIELD(S_GAMEDBHEADER, version, 4),
        FIELD(S_GAMEDBHEADER, created, 6),
        FIELD(S_GAMEDBHEADER, totalVotes, 14),
        FIELD(S_GAMEDBHEADER, mapSize, 18),
        FIELD(S_GAMEDBHEADER, planets, 22),
        FIELD(S_GAMEDBHEADER, players, 26),
        FIELD(S_GAMEDBHEADER, turn, 30),
        FIELD(S_GAMEDBHEADER, reportTime, 34),
        FIELD(S_GAMEDBHEADER, gameName, 42),
        FIELD(S_GAMEDBHEADER, broadcast, 48),
        FIELD(S_GAMEDBHEADER, version1, 54),
        FIELD(S_GAMEDBHEADER, reportKind, 62),
        FIELD(S_GAMEDBHEADER, averageTech, 66),
        FIELD(S_GAMEDBHEADER, averageProduction, 82),
        FIELD(S_GAMEDBHEADER, flags, 86),
        FIELD(S_INCOMINGRECORD, destination, 14),
        FIELD(S_INCOMINGRECORD, distance, 20),
        FIELD(S_INCOMINGRECORD, mass, 28),
        FIELD(S_ORDERRECORD, normalized, 6),
        FIELD(S_ORDERRECORD, status, 12),
        FIELD(S_ORDERRECORD, message, 13),
        FIELD(S_TEAMRECORD, races, 28),
        FIELD(S_TEAMRECORD, planets, 40),
        FIELD(S_TEAMRECORD, votes, 42),
        FIELD(S_UNIDENTIFIEDRECORD, candidates, 12),
        FIELD(S_UNIDENTIFIEDRECORD, candidate, 13),
        FIELD(S_RACEMARKRECORD, state, 6),
        FIELD(S_RACEMARKRECORD, flag, 10),
        FIELD(S_HYPERCHANNELRECORD, first, 6),
        FIELD(S_HYPERCHANNELRECORD, value, 12),
        FIELD(S_FIELDRECORD, firstItem, 1),
        FIELD(S_FIELDRECORD, items, 7),
        FIELD(S_FIELDRECORD, value, 11),
        FIELD(S_PLANETMARKRECORD, planet, 1),
        FIELD(S_HERORECORD, race, 1),
        FIELD(S_HERORECORD, shipType, 7),
        FIELD(S_HERORECORD, name, 13),
        FIELD(S_HERORECORD, numbers, 19),
        FIELD(S_DAMAGERECORD, r, 6),
        FIELD(S_DAMAGERECORD, planet, 14),
        FIELD(S_DAMAGERECORD, colonists, 44),
        FIELD(S_DAMAGERECORD, attack, 48),
        FIELD(S_DAMAGERECORD, result, 52),
    };
    // A mismatch does not end the loop, so one run lists all the shifted fields by name, which
    // shows where a shift begins.
    for (const auto& f : fields) EXPECT_EQ(f.actual, f.expected) << f.name;
    // This structure has no row in the kind tables above, so its size is checked on its own.
    EXPECT_EQ(sizeof(S_ROUTECANDIDATE), 20u);
}
#undef FIELD

// For kinds that orders can create, the table also says where a record carries its mark and which
// value marks it. The offsets are those of fields checked above: state at 82 in a group and 46 in
// a fleet, status at 26 in a ship type and 34 in a science. Moving one of these fields means
// changing its mark offset as well.
TEST(RecordKinds, MarksOfRecordsCreatedByOrders) {
    const struct {
        int32_t kind;
        int16_t offset;
        int32_t value;
    } marks[] = {
        {RK_GROUP, 82, 7}, {RK_BATTLEGROUP, 82, 7}, {RK_SHIPTYPE, 26, 2}, {RK_SCIENCE, 34, 2}, {RK_FLEET, 46, 7}};
    for (const auto& m : marks) {
        // The result is used without a null check, so a kind listed here must be in the table.
        EXPECT_EQ(FindRecordKind(m.kind)->markOffset, m.offset) << m.kind;
        EXPECT_EQ(FindRecordKind(m.kind)->markValue, m.value) << m.kind;
    }
}

// Code that creates records sets only some of the fields and relies on these defaults for the
// rest.
TEST(RecordKinds, EmptyRecordDefaults) {
    S_GROUPTECHSTATE g;
    // Zero is a usable group number, so -1 stands for a group that has not been given one.
    EXPECT_EQ(g.number, -1);
    EXPECT_EQ(g.cargo, 3);
    for (const S_STORAGELINK& l : {g.origin, g.destination, g.newer, g.owner, g.shipType, g.fleet}) {
        // Page -1 with slot 0 is the link to nothing that IsNone recognises. A link left at zero
        // would name page 0 instead.
        EXPECT_EQ(l.page, -1);
        EXPECT_EQ(l.slot, 0);
    }
    S_RACESTATE r;
    EXPECT_EQ(r.relation, 1);
    EXPECT_TRUE(r.groups.IsNone() && r.shipTypes.IsNone() && r.votedFor.IsNone());
    S_GAMEDBHEADER h;
    // The signature is four characters with no terminating zero, the version following at offset
    // 4, so the length has to be given.
    EXPECT_EQ(std::string(h.signature, 4), "BDKZ");
    EXPECT_EQ(h.version, 1);
    // A new header already has a creation time, while the report time stays 0 until it is set.
    EXPECT_GT(h.created, 0);
    EXPECT_EQ(h.reportTime, 0);
    EXPECT_TRUE(h.gameName.IsNone() && h.broadcast.IsNone());
    uint32_t sig;
    // Copied out as bytes, so that reading them as a number depends neither on alignment nor on a
    // pointer cast.
    std::memcpy(&sig, h.signature, 4);
    // The same four letters read as a little-endian number: B is 0x42 and comes first in memory,
    // so it is the lowest byte, followed by D 0x44, K 0x4B and Z 0x5A.
    EXPECT_EQ(sig, 0x5A4B4442u);
}

}  // namespace
