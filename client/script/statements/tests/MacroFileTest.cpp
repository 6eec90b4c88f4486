/*
 * Checks how a macro record and its .mcr file stay in step through loading, saving, creating,
 * renaming and clearing. Loading and saving are measured against the bytes of a sample file and
 * against damaged variants made from it. The other calls change the record and the file together,
 * so several tests read the file back into a second record. Success shows as 1 or a macro name,
 * failure as 0 or an empty name. The tests write into a temporary folder that belongs to one test
 * alone.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "client/foundation/Log.h"
#include "client/script/statements/Macro.h"

namespace {

std::u16string U(const QString& s) { return s.toStdU16String(); }

// A file that cannot be opened gives empty bytes, the same as an empty file.
QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed ASSERT_TRUE leaves only this helper; the calling test goes on with the failure
// recorded. Truncating matters where one name is written repeatedly, since a shorter case must not
// keep the tail of a longer one.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

class MacroFile : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    std::u16string Folder() const { return U(m_dir.path() + QLatin1Char('/')); }
    static QString Sample() { return QStringLiteral(ZELK_TEST_DATA "/sample.mcr"); }

    QTemporaryDir m_dir;
};

TEST_F(MacroFile, ReadsTheStoredLayout) {
    S_MACRO macro;
    ASSERT_EQ(macro.Load(U(Sample())), 1);
    EXPECT_EQ(macro.m_name, u"m");
    EXPECT_EQ(macro.m_text, u"proc m\nstop");
    EXPECT_EQ(macro.m_path, U(Sample()));
    EXPECT_EQ(macro.m_compiled, 1);
    EXPECT_EQ(macro.m_needsCompile, 0);
    EXPECT_EQ(macro.m_kind, 0);
    EXPECT_EQ(macro.m_code, (std::vector<uint16_t>{35}));
    EXPECT_EQ(macro.m_params, (std::vector<std::u16string>{u"p"}));
    EXPECT_EQ(macro.m_names, (std::vector<std::u16string>{u"x"}));
    EXPECT_EQ(macro.m_blocks, (std::vector<std::vector<uint8_t>>{{1, 2, 3}}));
    EXPECT_EQ(macro.m_tableId, 40149);  // not stored
}

// Save writes to m_path, so a changed path makes a copy. Equal bytes under another path also show
// that the path is not part of the file.
TEST_F(MacroFile, SaveWritesTheSameBytesBack) {
    S_MACRO macro;
    ASSERT_EQ(macro.Load(U(Sample())), 1);
    macro.m_path = U(Path(QStringLiteral("copy.mcr")));
    ASSERT_EQ(macro.Save(), 1);
    EXPECT_EQ(ReadFile(Path(QStringLiteral("copy.mcr"))), ReadFile(Sample()));
}

// The values sit at the edges: a text of more than 255 characters, none of them Latin, a code word
// of 0xFFFF, and an empty block before a filled one, which must not vanish or merge with it.
TEST_F(MacroFile, RoundTripKeepsEveryStoredField) {
    S_MACRO macro;
    macro.m_name = u"stats";
    macro.m_text = std::u16string(300, u'\u0436');  // long, non-Latin text
    macro.m_path = U(Path(QStringLiteral("stats.mcr")));
    macro.m_compiled = 1;
    macro.m_needsCompile = 0;
    macro.m_kind = 1;
    macro.m_code = {3, 0, 4, 6, 22, 1, 0xFFFF};
    macro.m_params = {u"a", u"b"};
    macro.m_names = {u"x", u"y"};
    macro.m_blocks = {{}, {9, 8, 7, 6}};
    ASSERT_EQ(macro.Save(), 1);

    S_MACRO loaded;
    ASSERT_EQ(loaded.Load(macro.m_path), 1);
    EXPECT_EQ(loaded.m_name, macro.m_name);
    EXPECT_EQ(loaded.m_text, macro.m_text);
    EXPECT_EQ(loaded.m_compiled, 1);
    EXPECT_EQ(loaded.m_needsCompile, 0);
    EXPECT_EQ(loaded.m_kind, 1);
    EXPECT_EQ(loaded.m_code, macro.m_code);
    EXPECT_EQ(loaded.m_params, macro.m_params);
    EXPECT_EQ(loaded.m_names, macro.m_names);
    EXPECT_EQ(loaded.m_blocks, macro.m_blocks);
}

TEST_F(MacroFile, DamagedFilesDoNotLoadAndLeaveTheRecordAlone) {
    const QByteArray good = ReadFile(Sample());
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    QByteArray badFormat = good;
    badFormat[0] = 2;
    QByteArray hugeCode = good;
    // The code length follows the three flags after the two strings and the compiled-part byte.
    const int codeLengthAt = 1 + 6 + (4 + 2 * 11) + 1 + 12;
    // Numbers are stored low byte first, so 0x7F in the third byte turns the length 1 into
    // 0x7F0001, more than eight million in a file of a few dozen bytes.
    hugeCode[codeLengthAt + 2] = 0x7F;
    QByteArray negativeBlock = good;
    // The last block holds 3 bytes, so the fourth byte from the end closes its length. 0xFF there
    // sets the sign bit.
    negativeBlock[negativeBlock.size() - 4] = char(0xFF);  // the block length's high byte
    const Case cases[] = {
        {"first byte not 1", badFormat},
        {"truncated", good.left(good.size() - 2)},
        {"empty", QByteArray()},
        {"code length beyond any sound file", hugeCode},
        {"negative block length", negativeBlock},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(Path(QStringLiteral("bad.mcr")), c.bytes);
        // The record is filled beforehand to show that Load changes it only after the whole file
        // has proved sound. The truncated file breaks off in its last block, long after the name
        // and the code have gone by.
        S_MACRO macro;
        macro.m_name = u"keep";
        macro.m_code = {1, 2};
        // Emptied for each case, so that a line found below comes from this Load.
        ClearRecentLog();
        EXPECT_EQ(macro.Load(U(Path(QStringLiteral("bad.mcr")))), 0);
        EXPECT_EQ(macro.m_name, u"keep");
        EXPECT_EQ(macro.m_code, (std::vector<uint16_t>{1, 2}));
        EXPECT_TRUE(macro.m_path.empty());
        EXPECT_FALSE(RecentLogLines().isEmpty());
    }
    S_MACRO missing;
    EXPECT_EQ(missing.Load(U(Path(QStringLiteral("none.mcr")))), 0);
}

TEST_F(MacroFile, WithoutCompiledPartOnlyNameAndTextLoad) {
    QByteArray bytes = ReadFile(Sample());
    // 1 + 6 + 26 = 33 is the compiled-part byte. With 0 there nothing has to follow, so the file
    // ends after 34 bytes and the macro is left needing a compile.
    const int compiledPartAt = 1 + 6 + (4 + 2 * 11);
    bytes[compiledPartAt] = 0;
    WriteFile(Path(QStringLiteral("text.mcr")), bytes.left(compiledPartAt + 1));
    S_MACRO macro;
    ASSERT_EQ(macro.Load(U(Path(QStringLiteral("text.mcr")))), 1);
    EXPECT_EQ(macro.m_name, u"m");
    EXPECT_EQ(macro.m_text, u"proc m\nstop");
    EXPECT_TRUE(macro.m_code.empty());
    EXPECT_EQ(macro.m_compiled, 0);
    EXPECT_EQ(macro.m_needsCompile, 1);
}

// Procedures and functions share one series of numbers, and the files in the folder decide which
// number is free.
TEST_F(MacroFile, NewMacrosTakeTheFirstFreeNumber) {
    S_MACRO first;
    EXPECT_EQ(first.CreateProcedure(Folder()), u"macro1");
    EXPECT_EQ(first.m_kind, 0);
    EXPECT_EQ(first.m_text, u"proc macro1\n* new procedure\n* enter your code below");
    EXPECT_EQ(first.m_path, U(Path(QStringLiteral("macro1.mcr"))));

    S_MACRO second;
    EXPECT_EQ(second.CreateFunction(Folder()), u"macro2");
    EXPECT_EQ(second.m_kind, 1);
    EXPECT_EQ(second.m_text, u"func macro2()\n* new function\n* enter your code below\n\nreturn\n");

    S_MACRO reread;
    ASSERT_EQ(reread.Load(second.m_path), 1);
    EXPECT_EQ(reread.m_text, second.m_text);

    // An empty file is free; a non-empty one is passed over.
    WriteFile(Path(QStringLiteral("macro3.mcr")), QByteArray());
    WriteFile(Path(QStringLiteral("macro4.mcr")), QByteArray("x"));
    S_MACRO third, fifth;
    EXPECT_EQ(third.CreateProcedure(Folder()), u"macro3");
    // macro3 is no longer empty after the call before and macro4 holds a byte, so the search goes
    // on to 5.
    EXPECT_EQ(fifth.CreateProcedure(Folder()), u"macro5");
}

TEST_F(MacroFile, CreateInAMissingFolderFails) {
    S_MACRO macro;
    EXPECT_TRUE(macro.CreateProcedure(U(Path(QStringLiteral("no/such/folder/")))).empty());
}

// Only the name on the proc line changes. The same word inside the printed string belongs to the
// user's text and stays.
TEST_F(MacroFile, RenameMovesTheFileAndRenamesTheProcLine) {
    S_MACRO macro;
    ASSERT_EQ(macro.CreateProcedure(Folder()), u"macro1");
    macro.m_text = u"proc macro1\nprint \"macro1\"";
    ASSERT_EQ(macro.Rename(u"stats", Folder()), 1);
    EXPECT_EQ(macro.m_name, u"stats");
    EXPECT_EQ(macro.m_text, u"proc stats\nprint \"macro1\"");
    EXPECT_EQ(macro.m_path, U(Path(QStringLiteral("stats.mcr"))));
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("macro1.mcr"))));
    S_MACRO reread;
    ASSERT_EQ(reread.Load(macro.m_path), 1);
    EXPECT_EQ(reread.m_name, u"stats");
    EXPECT_EQ(reread.m_text, macro.m_text);
}

// The old name is also the last letter of proc and the first of cls. Replacing the first c found
// would give "proclean c".
TEST_F(MacroFile, RenameOfAShortNameTouchesTheNameNotTheKeyword) {
    S_MACRO macro;
    macro.m_name = u"c";
    macro.m_text = u"proc c\ncls";
    macro.m_path = U(Path(QStringLiteral("c.mcr")));
    ASSERT_EQ(macro.Save(), 1);
    ASSERT_EQ(macro.Rename(u"clean", Folder()), 1);
    EXPECT_EQ(macro.m_text, u"proc clean\ncls");
}

// One name is taken by an existing file; the others are empty, contain path parts, start with a
// dot, or hold a space or line break. A refusal must come before the record or a file is touched,
// which is why everything is compared with a copy.
TEST_F(MacroFile, RefusedRenamesChangeNothing) {
    S_MACRO macro;
    ASSERT_EQ(macro.CreateProcedure(Folder()), u"macro1");
    WriteFile(Path(QStringLiteral("taken.mcr")), QByteArray("data"));
    const S_MACRO before = macro;
    const char16_t* refused[] = {u"taken", u"",        u"../escape", u"a/b", u"a\\b",
                                 u"..",    u".hidden", u"two words", u"x\ny"};
    for (const char16_t* name : refused) {
        SCOPED_TRACE(QString::fromStdU16String(name).toStdString());
        EXPECT_EQ(macro.Rename(name, Folder()), 0);
        EXPECT_EQ(macro.m_name, before.m_name);
        EXPECT_EQ(macro.m_text, before.m_text);
        EXPECT_EQ(macro.m_path, before.m_path);
        EXPECT_TRUE(QFile::exists(QString::fromStdU16String(before.m_path)));
    }
    EXPECT_EQ(ReadFile(Path(QStringLiteral("taken.mcr"))), QByteArray("data"));
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("../escape.mcr"))));

    // A text that no longer holds the name cannot be renamed.
    macro.m_text = u"print 1";
    EXPECT_EQ(macro.Rename(u"other", Folder()), 0);
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("other.mcr"))));
}

TEST_F(MacroFile, ClearTextEmptiesAndSaves) {
    S_MACRO macro;
    ASSERT_EQ(macro.CreateProcedure(Folder()), u"macro1");
    // Set to 0 so that the 1 expected below can only come from ClearText.
    macro.m_needsCompile = 0;
    macro.ClearText();
    EXPECT_TRUE(macro.m_text.empty());
    EXPECT_EQ(macro.m_needsCompile, 1);
    S_MACRO reread;
    ASSERT_EQ(reread.Load(macro.m_path), 1);
    EXPECT_TRUE(reread.m_text.empty());
}

TEST_F(MacroFile, SaveWithoutPathFailsAndLogs) {
    S_MACRO macro;
    ClearRecentLog();
    EXPECT_EQ(macro.Save(), 0);
    EXPECT_FALSE(RecentLogLines().isEmpty());
}

}  // namespace
