/*
 * Writes games in the MaskedGameFile format and reads them back, to pin down which fields survive,
 * what depends on the format version and which files are turned down. The usual path is to build a
 * full game, alter one detail, write it, then read into a fresh Game and schedule record and
 * compare. The writer stores several broken games without complaint, so those tests rest on the
 * checks made while reading. A refusal is seen as a false result from reading, and a cut or
 * damaged file may raise CArchiveException instead.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

#include "platform/Archive.h"
#include "server/kernel/GameDatabase.h"
#include "server/kernel/MaskedGameFile.h"
#include "server/kernel/SecureFile.h"
#include "server/kernel/tests/FullGameFixture.h"

using namespace VORLAX_KERNEL;
using namespace kerneltest;

namespace {

std::vector<uint8_t> FileBytes(const std::filesystem::path& path) {
    // Opened as binary and read through stream buffer iterators, so that no byte is translated and
    // white space is not skipped.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void PutBytes(const std::filesystem::path& path, const uint8_t* data, size_t n) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(n));
}

class MaskedGameFileTest : public ::testing::Test {
protected:
    std::filesystem::path Dat(const char* name = "game.dat") const { return m_folder.Path() / name; }

    // Returns nothing because the ASSERT macros need a void function. A failure here marks the
    // test as failed but leaves only this helper; the caller goes on.
    void Write(const Game& game, const SGameScheduleRecord& schedule, const std::filesystem::path& path) {
        CSecureFile file(path.string(), "wb");
        ASSERT_TRUE(file.IsOpen());
        ASSERT_TRUE(MaskedGameFile::WriteGameFile(file, game, schedule));
        // The result of closing is checked as well, since buffered output can still fail at that
        // point, and the file has to be complete before it is read.
        ASSERT_TRUE(file.Close());
    }
    // Uses EXPECT because ASSERT cannot return from a function with a result. False means the file
    // was refused; an exception from the archive passes through to the test.
    bool Read(Game& game, SGameScheduleRecord& schedule, const std::filesystem::path& path) {
        CSecureFile file(path.string(), "rb");
        EXPECT_TRUE(file.IsOpen());
        return MaskedGameFile::ReadGameFile(file, game, schedule);
    }

    TempFolder m_folder;
};

TEST_F(MaskedGameFileTest, FullGameWrittenReadAndWrittenAgainIsTheSameBytes) {
    Game game;
    BuildFullGame(game);
    Write(game, FullSchedule(), Dat());
    Game loaded;
    SGameScheduleRecord schedule;
    ASSERT_TRUE(Read(loaded, schedule, Dat()));
    Write(loaded, schedule, Dat("again.dat"));
    // Comparing two writes shows up a field that the reader drops or misplaces, but not one that
    // the writer leaves out, so single values are checked below as well.
    EXPECT_EQ(FileBytes(Dat()), FileBytes(Dat("again.dat")));

    EXPECT_EQ(schedule.gameName, "fullgame");
    EXPECT_EQ(schedule.turn, 17);
    EXPECT_EQ(schedule.dayRecords[3], "6h 08:00-20:00");
    EXPECT_EQ(schedule.TimeStamp, 0x23456789);  // the low half only, taken over a smaller stamp
    EXPECT_EQ(schedule.StartTime, FullSchedule().StartTime);
    EXPECT_EQ(loaded.Planets[0].GetRoute(0), 1);
    EXPECT_EQ(loaded.Planets[0].GetRoute(2), 2);
    EXPECT_EQ(loaded.Planets[1].GetRoute(3), 0);
    EXPECT_EQ(loaded.Planets[0].bombings.at(0).wiped, 1);
    EXPECT_EQ(loaded.Treaties.at(0), game.Treaties.at(0));
    EXPECT_EQ(loaded.TempPasswords.at("temp1"), game.TempPasswords.at("temp1"));
    EXPECT_EQ(loaded.Races[1].previousRelations, loaded.Races[1].relations);
    EXPECT_EQ(loaded.Races[1].engagedBy.size(), 3u);
    EXPECT_TRUE(loaded.Races[1].favoured);
    EXPECT_EQ(loaded.Races[2].ordersTime, 1700000002);
    // Fleets are rebuilt from their groups.
    EXPECT_EQ(loaded.Races[0].fleets.at(0).members, (std::vector<int32_t>{2}));
    // Groups must point to the game being filled, not to the one that was written.
    EXPECT_EQ(loaded.Races[0].groups[2].GetParent(), &loaded);
}

TEST_F(MaskedGameFileTest, ACaptainOfMoreRacesThanThereAreTeamsLoads) {
    Game game;
    BuildFullGame(game);
    game.Races[0].captainOf = {1, 2};
    Write(game, FullSchedule(), Dat());
    Game loaded;
    SGameScheduleRecord schedule;
    ASSERT_TRUE(Read(loaded, schedule, Dat()));
    EXPECT_EQ(loaded.Races[0].captainOf, (std::set<int32_t>{1, 2}));
}

// Writing succeeds even though these fields are not stored. After loading they are empty, zero or,
// for the election share, 0.67, whatever the written game held.
TEST_F(MaskedGameFileTest, FieldsOnlyTheStreamFormCarriesAreLost) {
    Game game;
    BuildFullGame(game);
    Write(game, FullSchedule(), Dat());
    Game loaded;
    SGameScheduleRecord schedule;
    ASSERT_TRUE(Read(loaded, schedule, Dat()));
    EXPECT_TRUE(loaded.Conditions.empty());
    EXPECT_TRUE(loaded.TurnLocations.empty());
    EXPECT_DOUBLE_EQ(loaded.ElectionShare1, 0.67);
    EXPECT_FALSE(loaded.FinishByScenario);
    EXPECT_EQ(loaded.Races[0].karma, 0);
    EXPECT_EQ(loaded.Races[0].roleMode, "");
    EXPECT_EQ(loaded.Races[0].groups[2].isHero, 0);
    EXPECT_EQ(loaded.Races[0].shipTypes[3].heroDesign, 0);
}

TEST_F(MaskedGameFileTest, Version0HoldsTheHeaderCountsAndRecordsOnly) {
    Game game;
    game.Name = "ab";
    game.FormatVersion = 0;
    game.Options = "H";
    game.Turn = 3;
    game.Size = 10;
    Write(game, FullSchedule(), Dat());
    // name, version, extra value, race and planet counts, size, turn, spare word
    EXPECT_EQ(FileBytes(Dat()).size(), (4u + 2) + 4 + 4 + 4 + 4 + 8 + 4 + 4);

    BuildFullGame(game);
    game.FormatVersion = 0;
    game.RulesVersion = 3.0;
    Write(game, FullSchedule(), Dat());
    Game loaded;
    SGameScheduleRecord schedule;
    ASSERT_TRUE(Read(loaded, schedule, Dat()));
    // The 3.0 set before writing is lost: a version 0 file has no place for it, just as it has
    // none for the options and the start time.
    EXPECT_EQ(loaded.RulesVersion, 0.0);
    EXPECT_EQ(loaded.Options, "");
    EXPECT_EQ(loaded.Planets.size(), 6u);
    EXPECT_EQ(loaded.Races.size(), 3u);
    EXPECT_EQ(loaded.Turn, 17);
    EXPECT_FALSE(schedule.StartTimeSet);
    EXPECT_EQ(schedule.dayTimes[1], "");
}

// A version 0 file put together item by item.
TEST_F(MaskedGameFileTest, Version0FileItemByItem) {
    {
        // Built without the game writer, so a mistake made alike in writer and reader cannot hide.
        // The order and width of these calls are the layout itself.
        CSecureFile file(Dat().string(), "wb");
        file.WriteString("ab");
        file.WriteInt(0);  // version
        file.WriteInt(5);  // extra value
        file.WriteInt(0);  // races
        file.WriteInt(1);  // planets
        file.WriteDouble(10);
        file.WriteInt(3);  // turn
        file.WriteInt(0);  // spare word
        // The number has to be 0, the planet's place in the list, or the file would be refused.
        file.WriteInt(0);  // the planet: number, place, owner, name
        file.WriteDouble(1.5);
        file.WriteDouble(2.5);
        // The file holds no races, so the planet must be without an owner for its reference to be
        // valid.
        file.WriteInt(-1);
        file.WriteString("Home");
        // Nine different values, 0 to 8, so that a field read from the wrong place shows. The last
        // of them, 8, is expected back as the ship progress.
        for (int i = 0; i < 9; ++i) file.WriteDouble(i);
        file.WriteInt(2);  // production kind and subject
        file.WriteString("");
        for (int i = 0; i < 4; ++i) file.WriteInt(-1);  // routes
        file.WriteDouble(0.5);
        file.WriteInt(0);
        file.WriteInt(0);
        file.WriteInt(0);  // battle ship types
        file.WriteInt(0);  // bombings
        ASSERT_TRUE(file.Close());
    }
    Game loaded;
    SGameScheduleRecord schedule;
    ASSERT_TRUE(Read(loaded, schedule, Dat()));
    EXPECT_EQ(loaded.Name, "ab");
    EXPECT_EQ(loaded.ExtraValue, 5);
    EXPECT_EQ(loaded.RulesVersion, 0.0);
    EXPECT_DOUBLE_EQ(loaded.Size, 10);
    EXPECT_EQ(schedule.turn, 3);
    ASSERT_EQ(loaded.Planets.size(), 1u);
    EXPECT_EQ(loaded.Planets[0].name, "Home");
    EXPECT_DOUBLE_EQ(loaded.Planets[0].y, 2.5);
    EXPECT_DOUBLE_EQ(loaded.Planets[0].shipProgress, 8);
    EXPECT_DOUBLE_EQ(loaded.Planets[0].spentProduction, 0.5);
}

TEST_F(MaskedGameFileTest, VersionGatesKeepTheFreshGameValues) {
    // The versions lie on both sides of the gates. At 22 the events 3 and 9 come from the file,
    // while at 21 they stay at 6 and 14. The game type is read at 21 but not at 19, and the
    // anonymizer flag at 19 but not at 11.
    struct Case {
        int32_t version;
        int32_t favourable, unfavourable;
        int32_t gameType;
        bool anonymizer;
    } cases[] = {{21, 6, 14, 2, true}, {22, 3, 9, 2, true}, {19, 6, 14, 0, true}, {11, 6, 14, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        Game game;
        BuildFullGame(game);
        game.FormatVersion = c.version;
        Write(game, FullSchedule(), Dat());
        Game loaded;
        SGameScheduleRecord schedule;
        ASSERT_TRUE(Read(loaded, schedule, Dat()));
        EXPECT_EQ(loaded.FavourableEvent, c.favourable);
        EXPECT_EQ(loaded.UnfavourableEvent, c.unfavourable);
        EXPECT_EQ(loaded.GameType, c.gameType);
        EXPECT_EQ(loaded.Anonymizer, c.anonymizer);
        // The loaded game keeps its version, so the second write leaves out the same fields and
        // the bytes match.
        Write(loaded, schedule, Dat("again.dat"));
        EXPECT_EQ(FileBytes(Dat()), FileBytes(Dat("again.dat")));
    }
}

TEST_F(MaskedGameFileTest, ScheduleStampAndStartTimeFollowTheOlderRules) {
    Game game;
    BuildFullGame(game);
    SGameScheduleRecord stored = FullSchedule();
    stored.TimeStamp = 500;
    Write(game, stored, Dat());
    // The larger stamp wins: with 500 in the file, 499 gives way and 501 stays. The last case has
    // 10 in its low half, and since just that half is compared, 500 replaces it although the full
    // number is far larger.
    struct Case {
        int64_t current;
        int64_t expected;
    } stamps[] = {{0, 500}, {499, 500}, {500, 500}, {501, 501}, {0x100000000LL + 10, 500}};
    for (const auto& c : stamps) {
        Game loaded;
        SGameScheduleRecord schedule;
        schedule.TimeStamp = c.current;
        ASSERT_TRUE(Read(loaded, schedule, Dat()));
        EXPECT_EQ(schedule.TimeStamp, c.expected) << c.current;
    }
    // A start time with a zero year clears the flag and leaves the time as it was.
    stored.StartTimeSet = false;
    Write(game, stored, Dat());
    Game loaded;
    SGameScheduleRecord schedule;
    // The year 99 is a mark that would be gone if loading had overwritten the time.
    schedule.StartTime = {9, 9, 9, 9, 9, 99, 9, 9, 9};
    schedule.StartTimeSet = true;
    ASSERT_TRUE(Read(loaded, schedule, Dat()));
    EXPECT_FALSE(schedule.StartTimeSet);
    EXPECT_EQ(schedule.StartTime.year, 99);
}

TEST_F(MaskedGameFileTest, ShipTypesDeletedAtTheEndAreDroppedAndUsedOnesComeBack) {
    Game game;
    BuildFullGame(game);
    Race& alpha = game.Races[0];
    AddShipType(alpha, "Gone1", 1, 0, 0, 0, 0);
    AddShipType(alpha, "Gone2", 1, 0, 0, 0, 0);
    // Types 4 and 5 stand at the end of the list and can go without renumbering. The deleted type
    // 2 has type 3 behind it, so it must keep its place, or groups would point to the wrong type.
    alpha.shipTypes[4].deleted = 1;
    alpha.shipTypes[5].deleted = 1;
    Group& g = AddGroupAt(alpha, 2, 1, 0);  // a group of the deleted "Old" in the middle
    g.drive = 0.5;
    // Zero is outside the range that is raised, so a group without this technology stays without
    // it.
    g.weapons = 0;
    Write(game, FullSchedule(), Dat());
    Game loaded;
    SGameScheduleRecord schedule;
    ASSERT_TRUE(Read(loaded, schedule, Dat()));
    const Race& r = loaded.Races[0];
    ASSERT_EQ(r.shipTypes.size(), 4u);
    EXPECT_EQ(r.shipTypes[2].name, "Old");
    EXPECT_EQ(r.shipTypes[2].deleted, 0);  // in use again
    EXPECT_EQ(r.shipTypes[2].locked, 0);
    EXPECT_EQ(r.groups.back().shipType, 2);
    EXPECT_EQ(r.groups.back().drive, 1.0);  // a level between 0 and 1 is raised to 1
    EXPECT_EQ(r.groups.back().weapons, 0.0);
}

TEST_F(MaskedGameFileTest, OlderFilesMarkNamelessShipTypesDeletedAndLockEveryType) {
    Game game;
    BuildFullGame(game);
    game.FormatVersion = 20;
    // Type 3 follows this one, so the nameless type is marked as deleted but stays in the list,
    // and the count remains 4.
    game.Races[1].shipTypes[2].name = "";
    Write(game, FullSchedule(), Dat());
    Game loaded;
    SGameScheduleRecord schedule;
    ASSERT_TRUE(Read(loaded, schedule, Dat()));
    const Race& r = loaded.Races[1];
    ASSERT_EQ(r.shipTypes.size(), 4u);
    EXPECT_EQ(r.shipTypes[2].deleted, 1);
    EXPECT_EQ(r.shipTypes[0].deleted, 0);
    EXPECT_EQ(r.shipTypes[0].locked, 1);
}

TEST_F(MaskedGameFileTest, GroupsNamingAMissingShipType) {
    // Without ships the group loads with type -1. With 2 ships it would need a design that does
    // not exist, so the whole file is refused.
    for (int ships : {0, 2}) {
        SCOPED_TRACE(ships);
        Game game;
        BuildFullGame(game);
        Group& g = game.Races[2].groups[1];
        g.shipType = 9;  // written with an empty type name
        g.ships = ships;
        Write(game, FullSchedule(), Dat());
        Game loaded;
        SGameScheduleRecord schedule;
        bool ok = Read(loaded, schedule, Dat());
        EXPECT_EQ(ok, ships == 0);
        if (ok) {
            EXPECT_EQ(loaded.Races[2].groups[1].shipType, -1);
        }
    }
}

TEST_F(MaskedGameFileTest, BombingCountsOutOfRangeAreRefused) {
    Game game;
    BuildFullGame(game, 4, 1);
    // One more than the limit. The writer stores the list as it is; the limit is enforced on
    // reading.
    game.Planets[3].bombings.assign(MaskedGameFile::kMaxBombings + 1, PlanetBombing());
    Write(game, FullSchedule(), Dat());
    Game loaded;
    SGameScheduleRecord schedule;
    EXPECT_FALSE(Read(loaded, schedule, Dat()));
}

TEST_F(MaskedGameFileTest, BrokenReferencesAreRefused) {
    Game game;
    BuildFullGame(game);
    // The full game has 6 planets, so 40 leads nowhere. The file is well formed, and it takes a
    // check of the references to turn it down.
    game.Races[1].groups[0].destination = 40;
    Write(game, FullSchedule(), Dat());
    Game loaded;
    SGameScheduleRecord schedule;
    EXPECT_FALSE(Read(loaded, schedule, Dat()));
}

// A planet is its number's place in the list: a file whose planet carries
// another number (two planets would share one) is refused.
TEST_F(MaskedGameFileTest, APlanetNumberedApartFromItsPlaceIsRefused) {
    // These numbers all belong to existing planets, so a check of the range alone would let them
    // through; the number must equal the place, here 1.
    for (const int32_t number : {0, 2, 3}) {
        SCOPED_TRACE(number);
        Game game;
        BuildFullGame(game, 4, 1);
        game.Planets[1].number = number;
        Write(game, FullSchedule(), Dat());
        Game loaded;
        SGameScheduleRecord schedule;
        EXPECT_FALSE(Read(loaded, schedule, Dat()));
    }
}

// A cut file raises or is refused; it never reads as a smaller game.
TEST_F(MaskedGameFileTest, FileCutAtEveryOffsetIsNeverAccepted) {
    Game game;
    BuildFullGame(game, 3, 2);
    Write(game, FullSchedule(), Dat());
    const std::vector<uint8_t> bytes = FileBytes(Dat());
    // Runs from an empty file to one that lacks just its last byte. Since the whole file is tried
    // at each length, the game is kept small.
    for (size_t size = 0; size < bytes.size(); ++size) {
        // A new file each time: rewriting one file in place makes the file system flush it on every close.
        const auto cut = Dat("cut.dat").string() + std::to_string(size);
        PutBytes(cut, bytes.data(), size);
        // Deletes the file at the end of each pass, including when the ASSERT below leaves the
        // test early.
        struct Remove {
            std::string path;
            ~Remove() { std::filesystem::remove(path); }
        } remove{cut};
        Game loaded;
        SGameScheduleRecord schedule;
        // Stays false when reading throws, so an exception counts as a refusal.
        bool accepted = false;
        try {
            accepted = Read(loaded, schedule, cut);
        } catch (const CArchiveException&) {
        }
        ASSERT_FALSE(accepted) << "cut at " << size;
    }
}

}  // namespace

namespace {

TEST_F(MaskedGameFileTest, RandomlyDamagedFilesAreRefusedOrReadSoundly) {
    Game game;
    BuildFullGame(game, 3, 2);
    Write(game, FullSchedule(), Dat());
    const std::vector<uint8_t> bytes = FileBytes(Dat());
    // A fixed seed repeats the same damage on each run with the same standard library, so a
    // failing round can be found again by its number.
    std::mt19937 random(77);
    std::uniform_int_distribution<size_t> offset(0, bytes.size() - 1);
    // Drawn as int because the standard does not define this distribution for byte types. A drawn
    // value may equal the byte it replaces, which leaves the file as it was.
    std::uniform_int_distribution<int> value(0, 255);
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> damaged = bytes;
        // Changes one to three bytes: round 0 draws 1, round 1 draws 2, round 2 draws 3, and round
        // 3 draws 1 again.
        for (int k = 0, n = 1 + round % 3; k < n; ++k) damaged[offset(random)] = static_cast<uint8_t>(value(random));
        const auto path = Dat("damaged.dat").string() + std::to_string(round);
        PutBytes(path, damaged.data(), damaged.size());
        Game loaded;
        SGameScheduleRecord schedule;
        try {
            if (Read(loaded, schedule, path)) {
                // A changed size or name can still load as a different value. What has to hold is
                // that references in an accepted game lead somewhere, which an empty text
                // confirms. An exception other than CArchiveException fails the test.
                ASSERT_EQ(GameDatabase::FindBrokenReference(loaded), "") << "round " << round;
            }
        } catch (const CArchiveException&) {
        }
        std::filesystem::remove(path);
    }
}

}  // namespace
