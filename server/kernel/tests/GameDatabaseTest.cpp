#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "server/kernel/GameDatabase.h"
#include "server/kernel/tests/FullGameFixture.h"

using namespace VORLAX_KERNEL;
using namespace kerneltest;

namespace {

std::vector<uint8_t> WriteStream(const Game& game, const SGameScheduleRecord& schedule) {
    GameDbWriter out;
    EXPECT_TRUE(GameDatabase::WriteGameStream(out, game, schedule));
    return out.TakeBytes();
}

TEST(GameDatabaseTest, FullGameWrittenReadAndWrittenAgainIsTheSameBytes) {
    Game game;
    BuildFullGame(game);
    const SGameScheduleRecord schedule = FullSchedule();
    const std::vector<uint8_t> first = WriteStream(game, schedule);

    Game loaded;
    SGameScheduleRecord readBack;
    GameDbReader in(first);
    ASSERT_TRUE(GameDatabase::ReadGameStream(in, loaded, readBack));
    EXPECT_EQ(WriteStream(loaded, readBack), first);

    EXPECT_EQ(loaded.Name, "fullgame");
    EXPECT_EQ(loaded.GetRaceCount(), 3);
    EXPECT_EQ(loaded.Races[1].groups.size(), 4u);
    EXPECT_EQ(loaded.Races[0].fleets[0].name, "Armada");
    EXPECT_EQ(loaded.TempPasswords.at("temp1").raceName, "Alpha");
    EXPECT_EQ(loaded.TurnLocations.at(0).Observers, (std::set<int32_t>{1, 2}));
    EXPECT_DOUBLE_EQ(loaded.ElectionShare2, 0.8);
    EXPECT_TRUE(loaded.FinishByScenario);
    // Every object links to the game it was read into.
    EXPECT_EQ(loaded.Planets[2].GetParent(), &loaded);
    EXPECT_EQ(loaded.Races[2].GetParent(), &loaded);
    EXPECT_EQ(loaded.Races[2].groups[3].GetParent(), &loaded);

    // The schedule record gets the stored texts and the game's figures.
    EXPECT_EQ(readBack.dayTimes, schedule.dayTimes);
    EXPECT_EQ(readBack.dayRecords, schedule.dayRecords);
    EXPECT_EQ(readBack.TimeStamp, schedule.TimeStamp);
    EXPECT_EQ(readBack.StartTime, schedule.StartTime);
    EXPECT_TRUE(readBack.StartTimeSet);
    EXPECT_EQ(readBack.gameName, "fullgame");
    EXPECT_EQ(readBack.turn, 17);
    EXPECT_FALSE(readBack.allReady);  // Gamma is neither ready nor asleep long enough
    EXPECT_FALSE(readBack.completed);
}

TEST(GameDatabaseTest, AWriterWithASinkHandsOnTheSameBytesInChunks) {
    Game game;
    BuildFullGame(game, 40, 30);
    const std::vector<uint8_t> whole = WriteStream(game, FullSchedule());
    for (size_t chunk : {size_t(1), size_t(7), size_t(4096), whole.size() * 2}) {
        std::vector<uint8_t> got;
        size_t calls = 0;
        GameDbWriter out;
        out.SetSink(
            [&](const uint8_t* data, size_t size) {
                got.insert(got.end(), data, data + size);
                ++calls;
                return true;
            },
            chunk);
        ASSERT_TRUE(GameDatabase::WriteGameStream(out, game, FullSchedule()));
        ASSERT_TRUE(out.Flush());
        EXPECT_EQ(got, whole) << chunk;
        EXPECT_EQ(out.Written(), whole.size());
        EXPECT_TRUE(out.Bytes().empty());
        if (chunk < whole.size()) {
            EXPECT_GT(calls, 1u) << chunk;
        }
    }
    // A sink that fails stops the output and says so.
    size_t calls = 0;
    GameDbWriter out;
    out.SetSink(
        [&](const uint8_t*, size_t) {
            ++calls;
            return false;
        },
        64);
    GameDatabase::WriteGameStream(out, game, FullSchedule());
    EXPECT_FALSE(out.Flush());
    EXPECT_TRUE(out.Failed());
    EXPECT_EQ(calls, 1u);
}

TEST(GameDatabaseTest, StreamStartsWithTheMagicAndTheVersion) {
    Game game;
    BuildFullGame(game);
    std::vector<uint8_t> bytes = WriteStream(game, FullSchedule());
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "QDBK");
    EXPECT_EQ(bytes[4], 31);
}

TEST(GameDatabaseTest, StartTimeIsNineFieldsAndZerosWhenNotSet) {
    Game game;
    game.Name = "g";
    SGameScheduleRecord schedule;
    schedule.StartTime = {1, 2, 3, 4, 5, 126, 6, 7, 1};
    // The start time lies after the magic, three ints, a double, two texts,
    // a bool, fourteen empty texts, the time stamp, two bools, two ints, two
    // empty lists and a bool.
    const size_t at = 4 + 4 + 4 + 8 + (4 + 1) + 4 + 1 + 14 * 4 + 8 + 1 + 1 + 4 + 4 + 4 + 4 + 1;
    std::vector<uint8_t> unset = WriteStream(game, schedule);
    EXPECT_EQ(std::vector<uint8_t>(unset.begin() + at, unset.begin() + at + 36), std::vector<uint8_t>(36, 0));
    schedule.StartTimeSet = true;
    std::vector<uint8_t> set = WriteStream(game, schedule);
    int32_t fields[9];
    std::memcpy(fields, set.data() + at, sizeof fields);
    EXPECT_EQ(std::vector<int32_t>(fields, fields + 9), (std::vector<int32_t>{1, 2, 3, 4, 5, 126, 6, 7, 1}));

    for (const auto& bytes : {unset, set}) {
        Game loaded;
        SGameScheduleRecord readBack;
        GameDbReader in(bytes);
        ASSERT_TRUE(GameDatabase::ReadGameStream(in, loaded, readBack));
        EXPECT_EQ(readBack.StartTimeSet, bytes == set);
    }
}

// A v22 file put together field by field: it ends after the race list, and
// everything behind the later gates keeps the game's defaults.
TEST(GameDatabaseTest, Version22FileEndsAfterTheRacesAndKeepsLaterDefaults) {
    GameDbWriter out;
    out.WriteInt32(0x4B424451);
    out.WriteInt32(22);
    out.WriteInt32(0);
    out.WriteDouble(3.0);
    out.WriteString("old");
    out.WriteString("H");
    out.WriteBool(true);
    for (int i = 0; i < 14; ++i) out.WriteString(i == 2 ? "12:00 " : "");
    out.WriteInt64(99);
    out.WriteBool(false);
    out.WriteBool(false);
    out.WriteInt32(0);
    out.WriteInt32(0);
    out.WriteCount(0);
    out.WriteCount(0);
    out.WriteBool(false);
    for (int i = 0; i < 9; ++i) out.WriteInt32(0);
    out.WriteInt32(4);
    out.WriteString("");
    out.WriteString("");
    out.WriteCount(0);  // statistics turns
    out.WriteCount(0);  // teams
    out.WriteBool(false);
    out.WriteCount(0);  // treaties
    out.WriteBool(false);
    out.WriteCount(0);  // temporary passwords
    out.WriteInt32(1);
    out.WriteInt32(2);
    out.WriteInt32(7);
    out.WriteDouble(150);
    out.WriteInt32(40);
    out.WriteCount(0);  // planets
    out.WriteCount(0);  // races

    Game loaded;
    SGameScheduleRecord schedule;
    GameDbReader in(out.Bytes());
    ASSERT_TRUE(GameDatabase::ReadGameStream(in, loaded, schedule));
    EXPECT_EQ(loaded.FormatVersion, 22);
    EXPECT_EQ(loaded.Name, "old");
    EXPECT_TRUE(loaded.Completed);
    EXPECT_EQ(loaded.WallMessageCount, 4);
    EXPECT_EQ(loaded.GameType, 1);
    EXPECT_EQ(loaded.FavourableEvent, 2);
    EXPECT_EQ(loaded.UnfavourableEvent, 7);
    EXPECT_DOUBLE_EQ(loaded.Size, 150);
    EXPECT_EQ(loaded.Turn, 40);
    EXPECT_EQ(schedule.dayTimes[2], "12:00 ");
    EXPECT_EQ(schedule.TimeStamp, 99);
    EXPECT_FALSE(schedule.StartTimeSet);
    EXPECT_TRUE(schedule.completed);
    EXPECT_TRUE(loaded.Conditions.empty());
    EXPECT_TRUE(loaded.TurnLocations.empty());
    EXPECT_DOUBLE_EQ(loaded.ElectionShare1, 0.67);
    EXPECT_DOUBLE_EQ(loaded.ElectionShare2, 0.75);
    EXPECT_FALSE(loaded.FinishByScenario);
    // Written back in its own form: the same bytes.
    EXPECT_EQ(WriteStream(loaded, schedule), out.Bytes());
}

// Each older layout reads back with what it holds and the defaults of the
// rest, and is written back unchanged (its version is never raised).
TEST(GameDatabaseTest, EveryOlderVersionReadsWithItsDefaultsAndIsWrittenBackAsItWas) {
    for (int32_t version : {0, 9, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31}) {
        SCOPED_TRACE(version);
        Game game;
        BuildFullGame(game);
        game.FormatVersion = version;
        const std::vector<uint8_t> bytes = WriteStream(game, FullSchedule());
        Game loaded;
        SGameScheduleRecord schedule;
        GameDbReader in(bytes);
        ASSERT_TRUE(GameDatabase::ReadGameStream(in, loaded, schedule));
        EXPECT_EQ(loaded.FormatVersion, version);
        EXPECT_EQ(WriteStream(loaded, schedule), bytes);
        EXPECT_EQ(loaded.Conditions.size(), version >= 23 ? 1u : 0u);
        EXPECT_EQ(loaded.ScenarioMessages.size(), version >= 23 ? 1u : 0u);
        EXPECT_DOUBLE_EQ(loaded.ElectionShare1, version >= 24 ? 0.6 : 0.67);
        EXPECT_EQ(loaded.TurnLocations.size(), version >= 30 ? 1u : 0u);
        EXPECT_EQ(loaded.FinishByScenario, version >= 31);
        EXPECT_EQ(loaded.Races[0].karma, version >= 31 ? 3 : 0);
        EXPECT_EQ(loaded.Races[1].team, version >= 25 ? 0 : -1);
        EXPECT_EQ(loaded.Races[0].groups[2].isHero, version >= 28 ? 1 : 0);
    }
}

TEST(GameDatabaseTest, ShortOrForeignStreamsAreRefusedWithoutAnException) {
    const std::vector<std::vector<uint8_t>> cases = {
        {}, {'Q'}, {'Q', 'D', 'B'}, {'K', 'B', 'D', 'Q', 31, 0, 0, 0}, {'Q', 'D', 'B', 'X', 0, 0, 0, 0}};
    for (const auto& bytes : cases) {
        Game game;
        SGameScheduleRecord schedule;
        GameDbReader in(bytes);
        EXPECT_FALSE(GameDatabase::ReadGameStream(in, game, schedule)) << bytes.size();
    }
}

TEST(GameDatabaseTest, UnknownVersionsAreRefusedAndTrailingBytesRaise) {
    Game game;
    BuildFullGame(game);
    std::vector<uint8_t> bytes = WriteStream(game, FullSchedule());
    for (int32_t version : {-1, 32, 1000}) {
        std::vector<uint8_t> copy = bytes;
        std::memcpy(copy.data() + 4, &version, 4);
        Game loaded;
        SGameScheduleRecord schedule;
        GameDbReader in(copy);
        EXPECT_FALSE(GameDatabase::ReadGameStream(in, loaded, schedule)) << version;
    }
    bytes.push_back(0);
    Game loaded;
    SGameScheduleRecord schedule;
    GameDbReader in(bytes);
    EXPECT_THROW(GameDatabase::ReadGameStream(in, loaded, schedule), GameDbError);
}

// A captain's set holds the races it leads, which may outnumber the teams.
TEST(GameDatabaseTest, ACaptainOfMoreRacesThanThereAreTeamsLoads) {
    Game game;
    BuildFullGame(game);
    ASSERT_EQ(game.GetTeamCount(), 1);
    game.Races[0].captainOf = {0, 1, 2};
    EXPECT_EQ(GameDatabase::FindBrokenReference(game), "");
    const std::vector<uint8_t> bytes = WriteStream(game, FullSchedule());
    Game loaded;
    SGameScheduleRecord schedule;
    GameDbReader in(bytes);
    ASSERT_TRUE(GameDatabase::ReadGameStream(in, loaded, schedule));
    EXPECT_EQ(loaded.Races[0].captainOf, (std::set<int32_t>{0, 1, 2}));
}

// Every numbered reference that the kernel follows is checked after a read.
TEST(GameDatabaseTest, ReferencesToNothingAreFound) {
    struct Case {
        const char* name;
        void (*damage)(Game&);
        bool stored = true;  // false: the writer stores one relation per race whatever the list holds
    } cases[] = {
        {"race number equal to the race count", [](Game& g) { g.Races[2].number = 3; }},
        {"negative planet number", [](Game& g) { g.Planets[1].number = -1; }},
        {"planet owner", [](Game& g) { g.Planets[1].owner = 3; }},
        {"planet route", [](Game& g) { g.Planets[1].SetRoute(1, 6); }},
        {"bombing attacker", [](Game& g) { g.Planets[0].bombings[0].attacker = 7; }},
        {"relations size", [](Game& g) { g.Races[0].relations.pop_back(); }, false},
        {"previous relations size", [](Game& g) { g.Races[1].previousRelations.push_back(0); }, false},
        {"vote", [](Game& g) { g.Races[1].voteFor = 3; }},
        {"team", [](Game& g) { g.Races[1].team = 1; }},
        {"captaincy", [](Game& g) { g.Races[0].captainOf = {3}; }},
        {"trust", [](Game& g) { g.Races[0].trust = {-1}; }},
        {"owned planet", [](Game& g) { g.Races[0].ownedPlanets.insert(6); }},
        {"home planet", [](Game& g) { g.Races[0].homePlanet = 9; }},
        {"group owner", [](Game& g) { g.Races[0].groups[1].owner = 5; }},
        {"group ship type", [](Game& g) { g.Races[0].groups[1].shipType = 4; }},
        {"group destination", [](Game& g) { g.Races[2].groups[0].destination = 6; }},
        {"group origin", [](Game& g) { g.Races[2].groups[0].origin = -2; }},
        {"fleet owner", [](Game& g) { g.Races[1].fleets[0].owner = 3; }},
        {"fleet destination", [](Game& g) { g.Races[1].fleets[0].destination = 60; }},
        {"team member", [](Game& g) { g.Teams[0].members.push_back(3); }},
        {"treaty member", [](Game& g) { g.Treaties[0].members.push_back(-1); }},
        {"turn location race", [](Game& g) { g.TurnLocations[0].key.race = 3; }},
        {"turn location observer", [](Game& g) { g.TurnLocations[0].Observers.insert(5); }},
        {"condition planet", [](Game& g) { g.Conditions[0].Planet = 6; }},
        {"message planet", [](Game& g) { g.ScenarioMessages[0].Planet2 = 6; }},
    };
    Game sound;
    BuildFullGame(sound);
    EXPECT_EQ(GameDatabase::FindBrokenReference(sound), "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Game game;
        BuildFullGame(game);
        c.damage(game);
        EXPECT_NE(GameDatabase::FindBrokenReference(game), "");
        if (!c.stored) continue;
        // Written as it is, the stream is refused when read.
        std::vector<uint8_t> bytes = WriteStream(game, FullSchedule());
        Game loaded;
        SGameScheduleRecord schedule;
        GameDbReader in(bytes);
        const bool numberOutOfRange = c.damage == cases[0].damage || c.damage == cases[1].damage;
        if (numberOutOfRange) {
            EXPECT_FALSE(GameDatabase::ReadGameStream(in, loaded, schedule));
        } else {
            EXPECT_THROW(GameDatabase::ReadGameStream(in, loaded, schedule), GameDbError);
        }
    }
}

TEST(GameDatabaseTest, NoneReferencesAndAGroupWithoutShipTypeAreAccepted) {
    Game game;
    BuildFullGame(game);
    game.Races[0].groups[0].shipType = -1;
    game.Races[0].groups[0].ships = 0;
    game.Races[0].groups[1].origin = -1;
    game.Races[0].voteFor = -1;
    game.Planets[3].owner = -1;
    game.TurnLocations[0].key = SLocation(-1, -1, -1);
    EXPECT_EQ(GameDatabase::FindBrokenReference(game), "");
}

// A reader over a source hands the stream over in pieces of at most `piece`
// bytes, through a window of `window` bytes.
struct PiecewiseSource {
    const std::vector<uint8_t>& bytes;
    size_t piece;
    size_t at = 0;
    size_t operator()(uint8_t* into, size_t room) {
        const size_t n = std::min({room, piece, bytes.size() - at});
        std::memcpy(into, bytes.data() + at, n);
        at += n;
        return n;
    }
};

// Read through windows of any size (numbers, strings and lists falling across
// their edges, a source handing over a few bytes at a time), the stream reads
// as the same game as from one buffer.
TEST(GameDatabaseTest, StreamReadThroughAWindowIsTheSameGame) {
    Game game;
    BuildFullGame(game, 40, 30);
    const std::vector<uint8_t> bytes = WriteStream(game, FullSchedule());
    const struct { size_t window, piece; } cases[] = {{16, 16}, {17, 5}, {61, 1000}, {4096, 3}, {1 << 20, 1 << 20}};
    for (const auto& c : cases) {
        Game loaded;
        SGameScheduleRecord schedule;
        GameDbReader in(PiecewiseSource{bytes, c.piece}, bytes.size(), c.window);
        ASSERT_TRUE(GameDatabase::ReadGameStream(in, loaded, schedule)) << c.window;
        EXPECT_TRUE(in.AtEnd());
        EXPECT_EQ(WriteStream(loaded, schedule), bytes) << c.window << " " << c.piece;
    }
}

// A source that ends before the size it was given (a file cut while it was
// read) raises EOF for the first read it cannot serve, never yielding zeros.
TEST(GameDatabaseTest, StreamSourceEndingEarlyRaisesEof) {
    Game game;
    BuildFullGame(game, 4, 3);
    const std::vector<uint8_t> bytes = WriteStream(game, FullSchedule());
    for (size_t cut : {size_t(0), size_t(3), bytes.size() / 2, bytes.size() - 1}) {
        const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + ptrdiff_t(cut));
        Game loaded;
        SGameScheduleRecord schedule;
        GameDbReader in(PiecewiseSource{part, 7}, bytes.size(), 64);
        try {
            GameDatabase::ReadGameStream(in, loaded, schedule);
            ADD_FAILURE() << "accepted a stream cut at " << cut;
        } catch (const GameDbError& e) {
            EXPECT_STREQ(e.what(), "EOF") << cut;
        }
    }
}

// A stream cut at any byte never reads as a game: either the reader refuses
// it or it raises for the read that runs out of bytes.
TEST(GameDatabaseTest, StreamCutAtEveryOffsetIsNeverAccepted) {
    Game game;
    BuildFullGame(game, 4, 3);
    const std::vector<uint8_t> bytes = WriteStream(game, FullSchedule());
    for (size_t size = 0; size < bytes.size(); ++size) {
        Game loaded;
        SGameScheduleRecord schedule;
        GameDbReader in(bytes.data(), size);
        bool accepted = false;
        try {
            accepted = GameDatabase::ReadGameStream(in, loaded, schedule);
        } catch (const GameDbError&) {
        }
        ASSERT_FALSE(accepted) << "cut at " << size;
    }
}

// Counts inside the stream never make the reader allocate more than the stream could hold.
TEST(GameDatabaseTest, HugeCountsRaiseBeforeAnythingIsAllocated) {
    Game game;
    game.Name = "g";
    std::vector<uint8_t> bytes = WriteStream(game, SGameScheduleRecord());
    // The last two counts are the planets and the races of a game without any.
    const int32_t huge = 0x7FFFFFF0;
    for (size_t back : {8u, 4u}) {  // v31 adds five empty lists, two doubles, a list and a bool after them
        std::vector<uint8_t> copy = bytes;
        size_t at = copy.size() - 1 - 4 - 16 - 20 - back;
        std::memcpy(copy.data() + at, &huge, 4);
        Game loaded;
        SGameScheduleRecord schedule;
        GameDbReader in(copy);
        EXPECT_THROW(GameDatabase::ReadGameStream(in, loaded, schedule), GameDbError) << back;
    }
}

}  // namespace

namespace {

// Damaged bytes anywhere are refused, raise, or read as a game whose every
// reference holds; the reader never runs outside the stream (AddressSanitizer
// builds check that).
TEST(GameDatabaseTest, RandomlyDamagedStreamsAreRefusedOrReadSoundly) {
    Game game;
    BuildFullGame(game, 4, 3);
    const std::vector<uint8_t> bytes = WriteStream(game, FullSchedule());
    std::mt19937 random(2024);
    std::uniform_int_distribution<size_t> offset(0, bytes.size() - 1);
    std::uniform_int_distribution<int> value(0, 255);
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> damaged = bytes;
        for (int k = 0, n = 1 + round % 4; k < n; ++k) damaged[offset(random)] = static_cast<uint8_t>(value(random));
        Game loaded;
        SGameScheduleRecord schedule;
        GameDbReader in(damaged);
        try {
            if (GameDatabase::ReadGameStream(in, loaded, schedule)) {
                ASSERT_EQ(GameDatabase::FindBrokenReference(loaded), "") << "round " << round;
            }
        } catch (const GameDbError&) {
        }
    }
}

}  // namespace
