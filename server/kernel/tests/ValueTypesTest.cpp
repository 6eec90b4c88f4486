/*
 * Checks the kernel's small value types and text helpers through their public calls. Record tests
 * write into a GameDbWriter and read the same bytes back through a GameDbReader, so both sides
 * must agree on field order and width. Tables of cases pass the input as the failure message where
 * one row could hide behind another. The tests that need files use the temporary folder and put
 * the process id into the name, so two runs at once do not meet. The locale test changes
 * process-wide state and must put the numeric locale back before it ends.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "server/kernel/Game.h"
#include "server/kernel/KernelText.h"
#include "server/kernel/LetterValue.h"
#include "server/kernel/SecureFile.h"

using namespace VORLAX_KERNEL;

namespace {

// The expected masses are written as sums of drive, weapons, shields and cargo. The weapons part
// fits weapons * (guns + 1) / 2: 4 * 1 / 2 = 2 without guns, 4 * 2 / 2 = 4 with one gun, 2 * 4 / 2
// = 4 with three.
TEST(ShipTypeTest, MassCountsHalfAGunWithoutGuns) {
    struct Case {
        int guns;
        double weapons;
        double mass;
    } cases[] = {{0, 4, 1 + 2 + 3 + 4}, {1, 4, 1 + 4 + 3 + 4}, {3, 2, 1 + 4 + 3 + 4}};
    for (const auto& c : cases) {
        ShipType t("T", 1, c.guns, c.weapons, 3, 4);
        EXPECT_DOUBLE_EQ(t.GetMass(), c.mass) << c.guns;
    }
    ShipType drone("D", 1, 0, 0, 0, 0);
    // A level of 1.004 must count as 1: unrounded, the product would be 20.08 and not 20.
    EXPECT_DOUBLE_EQ(drone.GetSpeedFor(1.004), 20.0 * 1 * 1.0 / 1);
    EXPECT_EQ(ShipType("Z", 0, 0, 0, 0, 0).GetSpeedFor(2), 0.0);  // no mass, no division
}

TEST(ShipTypeTest, DeleteRetireAndReuse) {
    ShipType inUse("A", 1, 1, 1, 1, 1);
    ShipType other("B", 9, 2, 8, 7, 6);
    // SetDesign leaves an active design alone, so it still equals its first values.
    inUse.SetDesign(other);
    EXPECT_FALSE(inUse.DesignDiffers(ShipType("A", 1, 1, 1, 1, 1)));

    ShipType lockedSlot("C", 1, 1, 1, 1, 1);
    lockedSlot.locked = 1;
    // Deleting a locked design takes its name away, and the slot cannot be filled again: it stays
    // deleted after SetDesign.
    lockedSlot.MarkDeleted();
    EXPECT_TRUE(lockedSlot.IsDeleted());
    EXPECT_EQ(lockedSlot.GetName(), "");
    lockedSlot.SetDesign(other);
    EXPECT_TRUE(lockedSlot.IsDeleted());

    ShipType freeSlot("E", 1, 1, 1, 1, 1);
    // Without the lock the name survives deletion, and SetDesign turns the slot into an active
    // copy of the other design.
    freeSlot.MarkDeleted();
    EXPECT_EQ(freeSlot.GetName(), "E");
    freeSlot.SetDesign(other);
    EXPECT_TRUE(freeSlot.IsActive());
    EXPECT_FALSE(freeSlot.DesignDiffers(other));

    ShipType retired("R", 1, 1, 1, 1, 1);
    retired.MarkRetired();
    EXPECT_TRUE(retired.IsRetired());
    // DeleteIfRetired finishes a retirement; on an active design it must do nothing.
    retired.DeleteIfRetired();
    EXPECT_TRUE(retired.IsDeleted());
    ShipType active("S", 1, 1, 1, 1, 1);
    active.DeleteIfRetired();
    EXPECT_TRUE(active.IsActive());
}

TEST(ShipTypeTest, BombAndMovementNames) {
    struct Case {
        // The whole name has to match, in either letter case: a missing underscore or a longer
        // word is no bomb.
        const char* name;
        bool bomb;
    } bombs[] = {{"_Bomb", true}, {"_BOMB", true}, {"_bomb", true}, {"Bomb", false}, {"_Bomber", false}};
    for (const auto& c : bombs) EXPECT_EQ(ShipType(c.name, 1, 0, 0, 0, 0).IsBomb(), c.bomb) << c.name;
    EXPECT_TRUE(Science("MoveNorth", 1, 0, 0, 0).IsMovement());
    EXPECT_FALSE(Science("move", 1, 0, 0, 0).IsMovement());
    Science s;
    EXPECT_EQ(s.drive, 1.0);
    EXPECT_EQ(s.cargo, 1.0);
}

TEST(ShipTypeTest, RecordsFollowTheLayoutVersion) {
    ShipType t("Hero", 1.5, 2, 3, 4, 5);
    t.deleted = 2;
    t.locked = 1;
    t.heroDesign = 1;
    t.heroKind = 3;
    t.friendsModifier.multiplier = TechState(2, 2, 2, 2);
    t.enemiesModifier.addend = TechState(-1, 0, 0, 0);
    struct Case {
        int version;
        size_t bytes;
        bool heroDesign;
        // Version 28 adds four bytes to the record of version 27. Version 31 adds one byte and
        // then 128, the room for two modifiers with a multiplier and an addend of four eight-byte
        // levels each.
        bool modifiers;
    } cases[] = {{27, 44 + 4, false, false}, {28, 48 + 4, true, false}, {31, 48 + 4 + 1 + 128, true, true}};
    for (const auto& c : cases) {
        Game game;
        game.FormatVersion = c.version;
        GameDbWriter out;
        t.Write(out, game);
        EXPECT_EQ(out.Bytes().size(), c.bytes) << c.version;
        GameDbReader in(out.Bytes());
        ShipType back;
        back.Read(in, game);
        // Read must take exactly what Write made for the same version; a byte left over would
        // shift whatever follows in a longer stream.
        EXPECT_TRUE(in.AtEnd());
        EXPECT_EQ(back.name, "Hero");
        // The lock is not part of the record: set to 1 before writing, it comes back as 0 in all
        // three versions.
        EXPECT_EQ(back.locked, 0);
        EXPECT_EQ(back.deleted, 2);
        EXPECT_EQ(back.heroDesign, c.heroDesign ? 1 : 0);
        EXPECT_EQ(back.heroKind, c.modifiers ? 3 : 0);
        // Where the version has no modifiers the neutral values must remain, 1 for a multiplier
        // and 0 for an addend.
        EXPECT_EQ(back.friendsModifier.multiplier.drive, c.modifiers ? 2.0 : 1.0);
        EXPECT_EQ(back.enemiesModifier.addend.drive, c.modifiers ? -1.0 : 0.0);
    }
}

TEST(TechStateTest, LevelsScaleAndRaise) {
    TechState t(0.5, 0, 1.5, 0.99);
    // Only levels strictly between 0 and 1 go up to 1: 0.5 and 0.99 do, while 0 and 1.5 stay.
    t.RaiseFractionalLevels();
    EXPECT_EQ(t.drive, 1.0);
    EXPECT_EQ(t.weapons, 0.0);
    EXPECT_EQ(t.shields, 1.5);
    EXPECT_EQ(t.cargo, 1.0);
    TechState s = t.Scaled(2);
    EXPECT_EQ(s.GetLevel(2), 3.0);
    // GetLevel gives a reference on a non-const state, so this assignment writes the drive field
    // itself.
    s.GetLevel(0) = 7;
    EXPECT_EQ(s.drive, 7.0);
}

TEST(RecordsTest, TeamsAndPlayerEntriesRoundTrip) {
    STeam team("Blue");
    // Out of order, so the comparison below also fails if a read sorts the members.
    team.members = {2, 0, 5};
    SPlayerEntry player(3, "Name", "pw");
    player.address = "a@b";
    player.codepage = "KOI8";
    player.archiver = "zip";
    GameDbWriter out;
    team.Write(out);
    // Both records go into one stream back to back: a team read with the wrong length would spoil
    // the player's fields.
    player.Write(out);
    GameDbReader in(out.Bytes());
    STeam t2;
    t2.Read(in);
    SPlayerEntry p2;
    p2.Read(in);
    EXPECT_EQ(t2.name, "Blue");
    EXPECT_EQ(t2.members, team.members);
    EXPECT_EQ(p2.number, 3);
    EXPECT_EQ(p2.archiver, "zip");
    EXPECT_TRUE(SPlayerEntry(1, "a", "b") < SPlayerEntry(2, "a", "b"));
}

TEST(RecordsTest, PlayerEntryFromATextFile) {
    auto path = std::filesystem::temp_directory_path() / ("kernel_player_" + std::to_string(::getpid()) + ".txt");
    {
        // Binary mode keeps the mix of CR LF and plain LF as typed.
        std::ofstream f(path, std::ios::binary);
        f << "Bad/Name extra words\r\n"
             "pa ss\n"
             "John Doe <john@example.org>  \t\r\n"
             "KOI8 trailing\n"
             "zip\n";
    }
    CSecureFile file(path.string(), "r");
    // The number comes from the caller, the rest from five lines. Name, password and code page
    // keep their first word, while the address keeps its inner blanks and loses the trailing ones.
    SPlayerEntry e(4, file);
    std::filesystem::remove(path);
    EXPECT_EQ(e.number, 4);
    EXPECT_EQ(e.name, "Bad_Name");
    EXPECT_EQ(e.password, "pa");
    EXPECT_EQ(e.address, "John Doe <john@example.org>");
    EXPECT_EQ(e.codepage, "KOI8");
    EXPECT_EQ(e.archiver, "zip");
}

TEST(KernelTextTest, NumbersIgnoreTheUserLocale) {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because a later setlocale call may overwrite the text behind the returned
    // pointer.
    std::string saved = previous ? previous : "C";
    bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    std::filesystem::path localeDir;
    if (!german) {
        // Build a decimal-comma locale for this process when the system has none installed.
        localeDir = std::filesystem::temp_directory_path() / ("kernel_locale_" + std::to_string(::getpid()));
        auto& dir = localeDir;
        std::filesystem::create_directories(dir);
        std::string cmd = "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        if (std::system(cmd.c_str()) == 0) {
            ::setenv("LOCPATH", dir.c_str(), 1);
            // Tried again only after LOCPATH is set, since the lookup happens during the call.
            german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
        }
    }
    if (german) {
        char buf[16];
        // Proves that the comma locale is really active; otherwise the checks below would pass
        // without showing anything.
        std::snprintf(buf, sizeof buf, "%g", 2.5);
        EXPECT_STREQ(buf, "2,5");  // the C library itself now writes a decimal comma
    }
    struct Case {
        const char* text;
        double value;
    } cases[] = {{"2.5", 2.5}, {"  -1e3", -1000}, {"+7x", 7}, {"", 0}, {"abc", 0}, {"0.5", 0.5}};
    // Parsing stops at the first character that does not belong to the number, so "+7x" is 7, and
    // text without a number is 0.
    for (const auto& c : cases) EXPECT_EQ(ParseDouble(c.text), c.value) << c.text;
    EXPECT_EQ(FormatG(2.5), "2.5");
    EXPECT_EQ(FormatG(1e6), "1e+06");
    // Six significant digits are kept, as with %g.
    EXPECT_EQ(FormatG(1234567), "1.23457e+06");
    EXPECT_EQ(FormatG(0.0001), "0.0001");
    EXPECT_EQ(FormatG(100), "100");
    // Later tests in this process would otherwise inherit the decimal comma.
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (!localeDir.empty()) std::filesystem::remove_all(localeDir);
    if (!german) GTEST_LOG_(INFO) << "de_DE locale not installed; checked in the C locale only";

    struct IntCase {
        const char* text;
        int value;
    } ints[] = {{"42", 42}, {" -7z", -7}, {"x", 0}, {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN}};
    // Values outside the 32-bit range stop at its nearest end and do not wrap.
    for (const auto& c : ints) EXPECT_EQ(ParseInt(c.text), c.value) << c.text;
    EXPECT_EQ(IntToString(-12), "-12");
}

TEST(KernelTextTest, SafeNamesAndCodePages) {
    std::string name = "Ab9_#-.+<>*@!:{}$ /\\\"'";
    MakeSafeName(name);
    // The space, slash, backslash and both quotes become one underscore each, so the length does
    // not change.
    EXPECT_EQ(name, "Ab9_#-.+<>*@!:{}$_____");
    std::string cyr = "\xE0\xE1";  // bytes of a Cyrillic name in code page 866
    MakeSafeName(cyr);
    EXPECT_EQ(cyr, "__");
    EXPECT_EQ(CodePageToWide("\x80\x81", 866), u"АБ");
    EXPECT_EQ(WideToCodePage(u"АБ", 866), "\x80\x81");
    EXPECT_EQ(CodePageToWide("", 866), u"");
    EXPECT_EQ(CodePageToWide("\x80", 12345), u"А");  // unknown page: the OEM page
    EXPECT_TRUE(EqualsNoCase("_BoMb", "_bomb"));
    EXPECT_EQ(AsciiLower("GaMe 1"), "game 1");
}

}  // namespace

namespace {

TEST(ShipTypeMassRangeTest, LightestAndHeaviestSkipDeleted) {
    std::vector<ShipType> types = {ShipType("Mid", 5, 0, 0, 0, 0),  ShipType("Gone", 1, 0, 0, 0, 0),
                                   ShipType("Big", 9, 0, 0, 0, 0),  ShipType("Twin", 5, 0, 0, 0, 0),
                                   ShipType("Tiny", 2, 0, 0, 0, 0), ShipType("Big2", 9, 0, 0, 0, 0)};
    // With mass 1 this design would be the lightest, so "Tiny" below shows that it was skipped.
    types[1].MarkDeleted();
    ShipTypeMassRange range;
    EXPECT_FALSE(range.Any());
    for (const auto& t : types) range(t);
    EXPECT_TRUE(range.Any());
    EXPECT_EQ(range.LightestName(), "Tiny");
    EXPECT_EQ(range.LightestMass(), 2);
    EXPECT_EQ(range.HeaviestName(), "Big");  // only a strictly heavier design replaces it
    EXPECT_EQ(range.HeaviestMass(), 9);
}

TEST(LetterValueTest, LettersInTheTextStandForTheValue) {
    LetterValue entry{"aeiou", 1};
    struct Case {
        char c;
        int32_t value;
    } cases[] = {{'a', 1}, {'u', 1}, {'b', 'b'}, {'\xE9', 0xE9}};
    // A character outside the text gives its own code, taken as unsigned: \xE9 is 233, not -23.
    for (const auto& c : cases) EXPECT_EQ(entry.Lookup(c.c), c.value);
}

TEST(TempPasswordTest, RecordRoundTrip) {
    STempPassword p{"Race", "second", 3, 9};
    GameDbWriter out;
    // The key is not a field of the password: Write takes it beside the record and Read hands it
    // back.
    p.Write(out, "key-1");
    GameDbReader in(out.Bytes());
    STempPassword back;
    EXPECT_EQ(back.Read(in), "key-1");
    EXPECT_TRUE(back == p);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_TRUE(p.IsValidAt(3));
    // The period includes its start, 3, and excludes its end, 9.
    EXPECT_FALSE(p.IsValidAt(9));
}

}  // namespace
