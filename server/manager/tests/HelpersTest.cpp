/*
 * Checks the manager's helper functions one by one, without a game or a server. The functions for
 * numbers and names are fed from tables, where each row pairs an input with its exact result, so a
 * new edge case is a new row. The folder functions work on real files in a temporary folder, and
 * those tests check what must survive as well as what must go.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "server/manager/ManagerHelpers.h"
#include "server/manager/tests/ManagerTestSupport.h"

using namespace VORLAX_KERNEL;
using namespace managertest;
namespace fs = std::filesystem;

namespace {

// One text with the results of both parsers, so that their difference in treating the sign is
// visible in a single row.
struct IntCase {
    const char* text;
    int32_t unsignedValue;
    int32_t signedValue;
};

// A text that is no number gives -1, and zero counts only when it is spelled as zero or left
// empty: "+0.0" is 0, but "0x10" and a lone space are -1. Otherwise the leading whole number is
// taken and the rest dropped, so "7.9" is 7. ParseUnsigned drops the sign, which keeps its -1
// unambiguous; ParseSigned can also return -1 for a real value. Values too large stop at the
// 32-bit limits.
TEST(ManagerHelpers, OrderNumbersAreReadAsTheOrderLanguageReadsThem) {
    const IntCase cases[] = {
        {"0", 0, 0},
        {"-0", 0, 0},
        {"", 0, 0},
        {"+0.0", 0, 0},
        {"abc", -1, -1},
        {"0x10", -1, -1},
        {"-5", 5, -5},
        {"12abc", 12, 12},
        {"  42", 42, 42},
        {"7.9", 7, 7},
        {"99999999999", 2147483647, 2147483647},
        {"-99999999999", 2147483647, -2147483647 - 1},
        {" ", -1, -1},
    };
    for (const IntCase& c : cases) {
        EXPECT_EQ(ParseUnsigned(c.text), c.unsignedValue) << '"' << c.text << '"';
        EXPECT_EQ(ParseSigned(c.text), c.signedValue) << '"' << c.text << '"';
    }
}

// The sign is dropped, the value is capped at 100000 and then given two decimals: "-3.456" becomes
// 3.46. A half rounds up, as 0.125 to 0.13 shows. Infinity meets the cap, while "nan" and words
// give 0.
TEST(ManagerHelpers, RealArgumentsArePositiveCappedAndRoundedToTwoDecimals) {
    const std::pair<const char*, double> cases[] = {
        {"-3.456", 3.46}, {"250000", 100000}, {"0.125", 0.13}, {"1.234", 1.23}, {"words", 0},
        {"", 0},          {"nan", 0},         {"inf", 100000}, {"1e3", 1000},
    };
    for (const auto& [text, value] : cases) EXPECT_DOUBLE_EQ(ParseReal(text), value) << text;
}

// Reals go through two limits, two decimals and six significant digits. 2.456 is cut by the first
// to 2.46, 123456.789 by the second to 123457, and from a million on the exponent form appears.
// The largest unsigned value guards against printing it as -1.
TEST(ManagerHelpers, NumbersPrintInTheFormsOfTheReports) {
    EXPECT_EQ(UnsignedToString(4294967295u), "4294967295");
    EXPECT_EQ(IntToString(-12), "-12");
    EXPECT_EQ(RealToString(2.456), "2.46");
    EXPECT_EQ(RealToString(0.5), "0.5");
    EXPECT_EQ(RealToString(123456.789), "123457");
    EXPECT_EQ(RealToString(1000000), "1e+06");
    EXPECT_EQ(RealToString(1234567), "1.23457e+06");
}

// Only the whole word is reserved, in any of the letter cases tried, so "ships" and "maximum"
// pass. The empty name passes too, unlike in the game name check.
TEST(ManagerHelpers, OrderNamesRefuseOnlyTheReservedWords) {
    for (const char* name : {"MAX", "max", "Ship", "SHIP", "-"}) EXPECT_FALSE(IsAllowedName(name)) << name;
    for (const char* name : {"", "ships", "maximum", "--", "Zorg"}) EXPECT_TRUE(IsAllowedName(name)) << name;
}

// Game names become folder names under the root, so separators and dots are refused. The length
// limit is tested on both sides, 64 accepted and 65 refused. Bytes above 127 count by their
// meaning in code page 866: letters pass, the shading characters B0 and B1 do not.
TEST(ManagerHelpers, GameNamesAreLettersDigitsUnderscoresAndDashesOnly) {
    const std::string longest(64, 'a');
    for (const std::string& name : {std::string("alpha"), std::string("Alpha_2-b"), longest, std::string("9"),
                                    std::string("\x8F\xE0\xA8")})  // Cyrillic letters of code page 866
        EXPECT_TRUE(IsValidGameName(name)) << name;
    for (const std::string& name :
         {std::string(), std::string(".."), std::string("."), std::string(".hidden"), std::string("a/b"),
          std::string("a\\b"), std::string(65, 'a'), std::string("a b"), std::string("a\0b", 3), std::string("x\n"),
          std::string("\xB0\xB1"), std::string("game.dtb")})
        EXPECT_FALSE(IsValidGameName(name)) << name;
}

// The bytes 8F, E0 and A8 are three Cyrillic letters in code page 866 and come out as the same
// letters in the encoding of this source. Plain ASCII names pass unchanged.
TEST(ManagerHelpers, NamesBecomeFileNamesThroughCodePage866) {
    EXPECT_EQ(NameToPathComponent("\x8F\xE0\xA8"), "При");
    EXPECT_EQ(NameToPathComponent("alpha"), "alpha");
}

// For rows with ok false the turn and number are placeholders that the test does not compare.
struct FileNameCase {
    const char* name;
    bool ok;
    int32_t turn;
    int32_t number;
};

// The digits are counted back from the last dot: three for the turn and three for the number, but
// only two for the number with .irp in either case. So "Zor00712.irp" is turn 7, number 12, and
// "1234.irp" is one digit short. What stands before the digits may be empty or contain dots.
TEST(ManagerHelpers, MessageFileNamesGiveTheirTurnAndNumber) {
    const FileNameCase cases[] = {
        {"Andro007001.prv", true, 7, 1},   {"Zor00712.IRP", true, 7, 12},   {"Zor00712.irp", true, 7, 12},
        {"007000.wal", true, 7, 0},        {"x123456.hyp", true, 123, 456}, {"abc12.prv", false, 0, 0},
        {"noextension", false, 0, 0},      {"Zor007ab.prv", false, 0, 0},   {"1234.irp", false, 0, 0},
        {"a.b.c999001.inv", true, 999, 1},
    };
    for (const FileNameCase& c : cases) {
        // No row expects -7, so a parser that reports success without setting its outputs is
        // caught.
        int32_t turn = -7;
        int32_t number = -7;
        EXPECT_EQ(ParseMessageFileName(c.name, turn, number), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(turn, c.turn) << c.name;
            EXPECT_EQ(number, c.number) << c.name;
        }
    }
}

TEST(ManagerHelpers, FoldersAreMadeOnceAndTestedAsFolders) {
    TempFolder tmp;
    const std::string folder = (tmp.Path() / "one").string();
    EXPECT_FALSE(FolderExists(folder));
    EXPECT_TRUE(CreateFolder(folder));
    // False here means that nothing was made, not that the folder is missing. A caller who only
    // needs the folder to exist has to ask FolderExists as well.
    EXPECT_FALSE(CreateFolder(folder));
    EXPECT_TRUE(FolderExists(folder));
    // Only the last level is made; a missing parent is a failure.
    EXPECT_FALSE(CreateFolder((tmp.Path() / "no" / "parent").string()));
    WriteFile(tmp.Path() / "file", "x");
    EXPECT_FALSE(FolderExists((tmp.Path() / "file").string()));
}

// A directory can be removed only once it is empty, so the contents must go first at every level.
// The trailing slash must be accepted, and the parent folder must stay.
TEST(ManagerHelpers, FolderTreesAreRemovedDepthFirst) {
    TempFolder tmp;
    const fs::path top = tmp.Path() / "game";
    fs::create_directories(top / "a" / "b" / "c");
    WriteFile(top / "a" / "b" / "c" / "deep.txt", "x");
    WriteFile(top / "a" / "file.txt", "y");
    WriteFile(top / "top.txt", "z");
    EXPECT_TRUE(RemoveFolderTree(top.string() + "/"));
    EXPECT_FALSE(fs::exists(top));
    EXPECT_TRUE(fs::exists(tmp.Path()));
    EXPECT_FALSE(RemoveFolderTree((tmp.Path() / "missing").string()));
    WriteFile(tmp.Path() / "plain", "p");
    // A plain file is not a folder tree: the call fails and the file remains.
    EXPECT_FALSE(RemoveFolderTree((tmp.Path() / "plain").string()));
    EXPECT_TRUE(fs::exists(tmp.Path() / "plain"));
}

// Links inside the tree are removed as entries, while what they point to stays untouched.
// Following them would delete files outside the game's folder.
TEST(ManagerHelpers, FolderRemovalNeverFollowsSymbolicLinks) {
    TempFolder tmp;
    const fs::path outside = tmp.Path() / "outside";
    fs::create_directories(outside / "keep");
    WriteFile(outside / "precious.txt", "keep me");
    const fs::path game = tmp.Path() / "game";
    fs::create_directories(game);
    fs::create_directory_symlink(outside, game / "link");
    fs::create_symlink(outside / "precious.txt", game / "file-link");

    EXPECT_TRUE(RemoveFolderTree(game.string()));
    EXPECT_FALSE(fs::exists(game));
    EXPECT_EQ(ReadFile(outside / "precious.txt"), "keep me");
    EXPECT_TRUE(fs::is_directory(outside / "keep"));

    // A link given as the folder itself is left, and so is what it points to.
    fs::create_directory_symlink(outside, tmp.Path() / "alias");
    EXPECT_FALSE(RemoveFolderTree((tmp.Path() / "alias").string()));
    EXPECT_TRUE(fs::exists(outside / "precious.txt"));
}

}  // namespace
