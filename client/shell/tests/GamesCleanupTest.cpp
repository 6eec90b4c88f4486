// The chat histories clean-up: rows and ticks from the chat window's
// entries, exactly the ticked entries after OK, and the storage folder's
// histories listed and deleted without ever leaving the storage folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "client/foundation/StringTable.h"
#include "client/shell/archives/GamesCleanup.h"
#include "client/widgets/tests/TestApp.h"
#include "platform/Profile.h"

using CHAT::S_CHATHISTORY;

namespace {

// "Вэйны" in Windows-1251, the ANSI code page of the tests.
const std::string kCyrillic = "\xc2\xfd\xe9\xed\xfb";
// The same five letters as kCyrillic, in UTF-8 with two bytes each: \xd0\x92 here is the one byte
// \xc2 there. A test that feeds in kCyrillic and reads back this text proves the conversion.
const QString kCyrillicText = QString::fromUtf8("\xd0\x92\xd1\x8d\xd0\xb9\xd0\xbd\xd1\x8b");

// Makes the parent folders first, since opening a QFile for writing does not create them. The
// result of mkpath is not looked at: a folder that could not be made shows up as a failed open,
// and so as false.
bool MakeFile(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
}

// The names go in as ANSI bytes and come out as QString, in the order of the entries; the tick of
// a row starts from the third field of its entry.
TEST(GamesCleanupCore, RowsShowTheNamesInTheAnsiCodePageTickedAsProposed) {
    const std::vector<S_CHATHISTORY> entries = {{"chat.example", "Galaxy7", true}, {"chat.example", kCyrillic, false}};
    CHAT::CGamesCleanupCore core(entries);
    ASSERT_EQ(core.Rows().size(), 2u);
    EXPECT_EQ(core.Rows()[0].server, QStringLiteral("chat.example"));
    EXPECT_EQ(core.Rows()[0].game, QStringLiteral("Galaxy7"));
    EXPECT_TRUE(core.Rows()[0].ticked);
    EXPECT_EQ(core.Rows()[1].game, kCyrillicText);
    EXPECT_FALSE(core.Rows()[1].ticked);
}

TEST(GamesCleanupCore, TheResultIsExactlyTheTickedEntriesWithTheirNamesUnchanged) {
    // 0x98 has no character in Windows-1251: shown as a replacement, still handed back as it was.
    const std::vector<S_CHATHISTORY> entries = {
        {"a", "one", true}, {"a", "two\x98", false}, {"b", kCyrillic, true}, {"c", "four", false}};
    // ticks holds one value per entry, and expected holds indexes into entries, in the order
    // Ticked() must give them.
    struct S_CASE {
        std::vector<bool> ticks;
        std::vector<size_t> expected;
    };
    const S_CASE cases[] = {
        {{true, false, true, false}, {0, 2}},  // as proposed
        {{false, false, false, false}, {}},
        {{true, true, true, true}, {0, 1, 2, 3}},
        {{false, true, false, true}, {1, 3}},
    };
    for (const S_CASE& c : cases) {
        // A new core for each case, so that no tick set by the case before can reach this one.
        CHAT::CGamesCleanupCore core(entries);
        for (size_t i = 0; i < c.ticks.size(); ++i) core.SetTicked(i, c.ticks[i]);
        core.SetTicked(99, true);  // no such row: nothing
        std::vector<S_CHATHISTORY> expected;
        // The expected entries are copied from the input, so the comparison covers the raw bytes.
        // An entry rebuilt from the text shown would lose \x98 and fail where index 1 is ticked.
        // The flag counts as given too: in the last case entries 1 and 3 are expected with the
        // false they came with.
        for (size_t i : c.expected) expected.push_back(entries[i]);
        EXPECT_EQ(core.Ticked(), expected);
    }
}

// The profile is declared after the temporary folder that holds its file, so it is destroyed
// first, while the folder still exists.
struct GamesCleanupDialog : ::testing::Test, WithTestApp {
    QTemporaryDir dir;
    std::unique_ptr<CProfile> profile;
    void SetUp() override {
        // The column titles are compared in English below, so the string table must be loaded
        // before a dialog is built. A fatal failure here keeps the test body from running.
        ASSERT_TRUE(CStringTable::Load(QStringLiteral(ZELK_SOURCE_DIR "/loc/ZELK_eng.xml")));
        profile = CProfile::FromFile(dir.filePath(QStringLiteral("ZELK.ini")));
    }
};

TEST_F(GamesCleanupDialog, OkHandsBackTheEntriesTickedInTheList) {
    const std::vector<S_CHATHISTORY> given = {
        {"chat.example", "Galaxy7", true}, {"chat.example", kCyrillic, false}, {"other.server", "12", true}};
    std::vector<S_CHATHISTORY> entries = given;
    // The dialog works on the caller's vector: it reads the proposed rows from it and, on OK,
    // replaces its content with the result.
    CHAT::CGamesCleanup dialog(entries, profile.get());
    QTreeWidget* list = dialog.List();
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("Server"));
    EXPECT_EQ(list->headerItem()->text(1), QStringLiteral("Game"));
    EXPECT_EQ(list->topLevelItem(1)->text(1), kCyrillicText);
    EXPECT_EQ(list->topLevelItem(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(list->topLevelItem(1)->checkState(0), Qt::Unchecked);
    dialog.show();
    // The picture is taken from a window that is really on the screen; without the wait the grab
    // could run before the first paint.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    GrabToPng(dialog, QStringLiteral("games-cleanup"));

    // One proposed entry is taken out and one that was not proposed is put in, while the third is
    // left alone. The result {1, 2} therefore differs from the proposal {0, 2}, and handing back
    // the proposal would fail.
    list->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    list->topLevelItem(1)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(entries, given);  // nothing changes before OK
    dialog.accept();
    EXPECT_EQ(entries, (std::vector<S_CHATHISTORY>{given[1], given[2]}));
}

// The profile is null here, so the dialog must also work without stored column widths. The tick is
// changed before the reject so that there is something to throw away.
TEST_F(GamesCleanupDialog, CancelLeavesTheListAsItWas) {
    const std::vector<S_CHATHISTORY> given = {{"s", "g", true}, {"s", "h", false}};
    std::vector<S_CHATHISTORY> entries = given;
    CHAT::CGamesCleanup dialog(entries, nullptr);
    dialog.List()->topLevelItem(1)->setCheckState(0, Qt::Checked);
    dialog.reject();
    EXPECT_EQ(entries, given);
}

// The entries are empty because the header is enough for this test. Without stored values the
// columns share the width equally; with them each column takes its own number.
TEST_F(GamesCleanupDialog, ColumnWidthsComeFromTheProfileAndGoBackWhenChanged) {
    const QString section = QStringLiteral("Dialog\\111");
    std::vector<S_CHATHISTORY> entries;
    {
        // This dialog lives in its own block, so it is gone before the widths are written below
        // and cannot touch them afterwards.
        CHAT::CGamesCleanup dialog(entries, profile.get());
        dialog.show();
        EXPECT_EQ(dialog.List()->columnWidth(0), dialog.List()->columnWidth(1));
        // Both columns together must take more than half of the visible width: with a viewport of
        // 400 each has to be wider than 100.
        EXPECT_GT(dialog.List()->columnWidth(0) * 2, dialog.List()->viewport()->width() / 2);
        // Showing the dialog with its default widths must not store them, or a later default could
        // not take effect.
        EXPECT_FALSE(profile->Contains(section, QStringLiteral("Server")));
    }
    profile->WriteInt(section, QStringLiteral("Server"), 150);
    profile->WriteInt(section, QStringLiteral("Game"), 110);
    CHAT::CGamesCleanup dialog(entries, profile.get());
    dialog.show();
    EXPECT_EQ(dialog.List()->columnWidth(0), 150);
    EXPECT_EQ(dialog.List()->columnWidth(1), 110);
    // Resizing one section has to reach the profile at once, without the dialog being closed, and
    // must leave the value of the other column at 110.
    dialog.List()->header()->resizeSection(0, 90);
    EXPECT_EQ(profile->GetInt(section, QStringLiteral("Server")), 90);
    EXPECT_EQ(profile->GetInt(section, QStringLiteral("Game")), 110);
}

// ---- the storage folder ---------------------------------------------------------------------

// A chat storage with two servers, and a folder outside it that links point to.
struct ChatStorageFolder : ::testing::Test {
    QTemporaryDir dir;
    // base ends with a slash, so relative names are appended to it directly; outside has none, and
    // what follows it starts with one.
    QString base, outside;

    void SetUp() override {
        base = dir.filePath(QStringLiteral("ChatStorage/"));
        outside = dir.filePath(QStringLiteral("Outside"));
        for (const char* f : {"srvA/Galaxy7/20260101.clc", "srvA/Galaxy8/20260102.clc", "srvB/12/20260103.clc",
                              "srvB/Galaxy7/20260104.clc", "srvA/loose.clc", "loose.txt"})
            ASSERT_TRUE(MakeFile(base + QLatin1String(f)));
        ASSERT_TRUE(MakeFile(base + kCyrillicText + QStringLiteral("/Game/20260105.clc")));
        ASSERT_TRUE(MakeFile(outside + QStringLiteral("/Galaxy7/keep.clc")));
        ASSERT_TRUE(MakeFile(outside + QStringLiteral("/keep.txt")));
        // One link stands where a server folder is expected and the next where a game folder is,
        // so both levels of the listing and of the deletion meet a link.
        ASSERT_TRUE(QFile::link(outside, base + QStringLiteral("linked")));
        ASSERT_TRUE(QFile::link(outside, base + QStringLiteral("srvA/elsewhere")));
    }
    bool Exists(const QString& relative) const { return QFileInfo::exists(base + relative); }
    // The two files lie at two depths. Galaxy7 has the name of a game, so following the link
    // "linked" as if it were a server would reach a folder that looks like a history.
    bool OutsideIntact() const {
        return QFileInfo::exists(outside + QStringLiteral("/Galaxy7/keep.clc")) &&
               QFileInfo::exists(outside + QStringLiteral("/keep.txt"));
    }
};

TEST_F(ChatStorageFolder, ListsEveryServerAndGameFolderButNoLinksOrFiles) {
    const std::vector<S_CHATHISTORY> listed = CHAT::ListChatHistories(base);
    std::vector<S_CHATHISTORY> expected = {
        {"srvA", "Galaxy7", false}, {"srvA", "Galaxy8", false}, {"srvB", "12", false}, {"srvB", "Galaxy7", false}};
    expected.push_back({kCyrillic, "Game", false});
    std::sort(expected.begin(), expected.end(), [](auto& a, auto& b) { return a.server < b.server; });
    std::vector<S_CHATHISTORY> sorted = listed;
    // The stable sort removes the order in which the servers were listed but keeps the listed
    // order of the games within a server.
    std::stable_sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.server < b.server; });
    EXPECT_EQ(sorted, expected);
    // A folder that does not exist and an empty path both count as a storage without histories.
    EXPECT_TRUE(CHAT::ListChatHistories(dir.filePath(QStringLiteral("missing"))).empty());
    EXPECT_TRUE(CHAT::ListChatHistories(QString()).empty());
}

// The neighbours checked are another game of the same server, the same game of another server and
// a loose file beside the folder. The first call passes a ticked entry and the second an unticked
// one, and both delete: choosing by the tick is left to the caller.
TEST_F(ChatStorageFolder, DeletesOneHistoryFolderAndNothingBeside) {
    QString why;
    ASSERT_TRUE(CHAT::DeleteChatHistory(base, {"srvA", "Galaxy7", true}, &why)) << why.toStdString();
    EXPECT_FALSE(Exists(QStringLiteral("srvA/Galaxy7")));
    EXPECT_TRUE(Exists(QStringLiteral("srvA/Galaxy8/20260102.clc")));
    EXPECT_TRUE(Exists(QStringLiteral("srvB/Galaxy7/20260104.clc")));
    EXPECT_TRUE(Exists(QStringLiteral("srvA/loose.clc")));
    // A name in the ANSI code page reaches its folder.
    ASSERT_TRUE(CHAT::DeleteChatHistory(base, {kCyrillic, "Game", false}, &why)) << why.toStdString();
    EXPECT_FALSE(QFileInfo::exists(base + kCyrillicText + QStringLiteral("/Game")));
}

TEST_F(ChatStorageFolder, ALinkInsideAHistoryGoesWithoutWhatItPointsTo) {
    ASSERT_TRUE(QFile::link(outside, base + QStringLiteral("srvB/12/inner")));
    // The reason is left out here, so the last argument must stay optional.
    ASSERT_TRUE(CHAT::DeleteChatHistory(base, {"srvB", "12", false}));
    EXPECT_FALSE(Exists(QStringLiteral("srvB/12")));
    EXPECT_TRUE(OutsideIntact());
}

TEST_F(ChatStorageFolder, RefusesEverythingThatIsNotAHistoryFolderOfTheStorage) {
    // The names are std::string and not C strings because one of them holds a NUL: the length 6
    // keeps the "\0x" that would otherwise be cut off. why only labels the case in a failure
    // message.
    struct S_CASE {
        std::string server, game;
        const char* why;
    };
    // Several of these pairs lead to folders that do exist: ".." with "Outside" joins to the
    // folder beside the storage, and "srvA/.." with "srvB" comes back to a real server. Checking
    // only that the joined path exists would therefore delete them.
    const S_CASE cases[] = {
        {"", "Galaxy7", "empty server"},
        {"srvA", "", "empty game: the whole server folder"},
        {".", "srvA", "a server folder through \".\""},
        {"srvA", ".", "the server folder itself"},
        {"..", "Outside", "above the storage"},
        {"srvA", "..", "the storage itself"},
        {"srvA/..", "srvB", "a separator in the server"},
        {"srvA", "Galaxy7/../../linked", "a separator in the game"},
        {"srvA\\x", "Galaxy7", "a backslash"},
        {std::string("srvA\0x", 6), "Galaxy7", "a NUL"},
        {"srvA", "missing", "no such folder"},
        {"srvA", "loose.clc", "a file"},
        {"srvA", "elsewhere", "a link to a folder outside"},
        {"linked", "Galaxy7", "a server that is a link"},
        {"srvA", "two\x98", "a byte the code page has no character for"},
    };
    for (const S_CASE& c : cases) {
        QString why;
        // Each entry is ticked, so a refusal can only come from its names or from what lies at the
        // path. The caller also gets a reason each time.
        EXPECT_FALSE(CHAT::DeleteChatHistory(base, {c.server, c.game, true}, &why)) << c.why;
        EXPECT_FALSE(why.isEmpty()) << c.why;
    }
    // Checked once after all the refusals, so harm done by any one of them is still found here.
    EXPECT_TRUE(OutsideIntact());
    for (const char* kept : {"srvA/Galaxy7/20260101.clc", "srvA/Galaxy8/20260102.clc", "srvB/12/20260103.clc",
                             "srvA/loose.clc", "loose.txt"})
        EXPECT_TRUE(Exists(QLatin1String(kept))) << kept;
    // Without a storage folder nothing is deleted.
    EXPECT_FALSE(CHAT::DeleteChatHistory(QString(), {"srvA", "Galaxy7", true}));
    // A base that does not exist is refused like an empty one, and neither may fall back to
    // another folder.
    EXPECT_FALSE(CHAT::DeleteChatHistory(dir.filePath(QStringLiteral("missing")), {"srvA", "Galaxy7", true}));
    EXPECT_TRUE(Exists(QStringLiteral("srvA/Galaxy7/20260101.clc")));
}

}  // namespace
