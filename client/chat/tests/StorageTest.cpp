/*
 * Runs the message store against real files in a temporary folder: where a batch lands, which
 * messages are skipped as already stored, the bytes of an entry, how history comes back newest
 * first, and what can still be read from damaged files. The wall's files lie in the account
 * folder, those of a game or room in a subfolder, with one file per UTC day. Each fixture test
 * starts with an empty folder, but the steps inside a test build on the files written before them.
 * Some tests put crafted bytes on disk themselves and then ask the storage what it makes of them.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "client/chat/ChatStorage.h"

using CHAT::CChatStorage;
using CHAT::S_CHAT_MESSAGE_ITEM;
using CHAT::S_MESSAGES_PARAM;

namespace {

// 2024-01-15 00:00:00 UTC and the next day.
constexpr int64_t kDay15 = 1705276800;
constexpr int64_t kDay16 = kDay15 + 86400;

// Tests keep the result in a named variable, since StoreMessages edits the batch it is given and
// leaves only the messages that were new.
S_MESSAGES_PARAM Batch(std::initializer_list<S_CHAT_MESSAGE_ITEM> items) {
    S_MESSAGES_PARAM p;
    p.Messages = items;
    return p;
}

// A file that cannot be opened reads as an empty array, the same as an empty file.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the content of an existing file and makes the folders on the way. A failed ASSERT_TRUE
// leaves only this helper, not the test that called it.
void WriteAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class ChatStorageTest : public testing::Test {
protected:
    // The folder has to exist before SetBaseFolder, which otherwise disables the storage and turns
    // its calls into no-ops.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        storage.SetBaseFolder(dir.path());
        ASSERT_FALSE(storage.IsDisabled());
    }
    QString Path(const QString& rel) const { return dir.path() + "/" + rel; }
    // Keeps the times in the order LoadHistory gave them, so comparing the result checks the
    // newest-first order as well as the content.
    std::vector<int64_t> HistoryTimes(const std::string& sig, const std::string& game, int64_t from) {
        S_CHAT_HISTORY_REQUEST r{sig, game, from, {}};
        storage.LoadHistory(r, from);
        std::vector<int64_t> t;
        for (const auto& i : r.Items) t.push_back(i.Time);
        return t;
    }

    // Declared before storage and so destroyed after it: the folder is removed once the storage is
    // gone.
    QTemporaryDir dir;
    CChatStorage storage;
};

}  // namespace

TEST_F(ChatStorageTest, ABatchGoesToOneFilePerUtcDayAndIsNotStoredTwice) {
    // The messages are out of time order and span two days: two go to the file of the 16th and one
    // to that of the 15th.
    S_MESSAGES_PARAM batch =
        Batch({{kDay16 + 5, "", "B", "two"}, {kDay15 + 10, "t", "A", "one"}, {kDay16 + 9, "", "C", "three"}});
    storage.StoreMessages("srv", "Gal", batch);
    EXPECT_EQ(batch.Messages.size(), 3u) << "all new";
    EXPECT_TRUE(QFile::exists(Path("srv/Gal/20240115.clc")));
    EXPECT_TRUE(QFile::exists(Path("srv/Gal/20240116.clc")));
    EXPECT_EQ(storage.GetLastMessageTime("srv", "Gal"), kDay16 + 9);
    EXPECT_EQ(HistoryTimes("srv", "Gal", 0), (std::vector<int64_t>{kDay16 + 9, kDay16 + 5, kDay15 + 10}));

    const QByteArray before = ReadAll(Path("srv/Gal/20240116.clc"));
    // The newest stored time is now kDay16 + 9. A message has to be later than that, so one of the
    // very same second is dropped although its text is new.
    S_MESSAGES_PARAM again = Batch({{kDay16 + 5, "", "B", "two"}, {kDay16 + 9, "", "C", "same second"}});
    storage.StoreMessages("srv", "Gal", again);
    EXPECT_TRUE(again.Messages.empty()) << "nothing newer than the newest stored";
    EXPECT_EQ(ReadAll(Path("srv/Gal/20240116.clc")), before);

    // Against the newest time of kDay16 + 9, the message at + 1 is dropped and the one at + 20 is
    // stored and stays in the batch.
    S_MESSAGES_PARAM mixed = Batch({{kDay16 + 1, "", "old", ""}, {kDay16 + 20, "", "new", ""}});
    storage.StoreMessages("srv", "Gal", mixed);
    ASSERT_EQ(mixed.Messages.size(), 1u);
    EXPECT_EQ(mixed.Messages[0].Author, "new");
}

TEST_F(ChatStorageTest, EntriesHaveTheirByteLayout) {
    S_MESSAGES_PARAM empty = Batch({{kDay15, "", "", ""}});
    storage.StoreMessages("srv", "", empty);
    const QByteArray wall = ReadAll(Path("srv/20240115.clc"));
    // With empty texts an entry is 8 bytes of time, three pairs of 4-byte offset and length, and a
    // 4-byte trailer: 8 + 24 + 4 = 36. The trailer holds 32 (0x20), the size without the trailer
    // itself, which lets a reader step backwards from the end of the file.
    ASSERT_EQ(wall.size(), 36) << "the wall's files lie in the account folder";
    EXPECT_EQ(wall.right(4), QByteArray("\x20\0\0\0", 4));

    S_MESSAGES_PARAM one = Batch({{kDay15 + 1, "ti", "Au", "b"}});
    storage.StoreMessages("srv", "", one);
    const QByteArray both = ReadAll(Path("srv/20240115.clc"));
    // Entries follow each other without header or padding, so the second one starts at byte 36.
    const QByteArray entry = both.mid(36);
    // Numbers are little-endian, and text offsets count from the end of the 32 fixed bytes. The
    // texts take 2 + 2 + 1 = 5 bytes, so the trailer is 32 + 5 = 37, or 0x25.
    const QByteArray want = QByteArray::fromHex(
        "8175a46500000000"  // time
        "0000000002000000"  // tip at 0, 2 bytes
        "0200000002000000"  // author at 2, 2 bytes
        "0400000001000000"  // body at 4, 1 byte
        "746941756225000000");
    EXPECT_EQ(entry.toHex(), want.toHex());
}

TEST_F(ChatStorageTest, RoomsHaveTheirOwnSubFolder) {
    S_MESSAGES_PARAM batch = Batch({{kDay15 + 3, "", "A", "x"}});
    storage.StoreRoomMessages(7, "srv", batch);
    EXPECT_TRUE(QFile::exists(Path("srv/7/20240115.clc")));
    EXPECT_EQ(storage.GetLastRoomMessageTime(7, "srv"), kDay15 + 3);
    // A conversation with nothing stored answers 0, so 0 cannot be told from a message at time 0.
    EXPECT_EQ(storage.GetLastRoomMessageTime(8, "srv"), 0);
    EXPECT_EQ(storage.GetLastMessageTime("srv", ""), 0) << "the wall is another conversation";
    // The room number alone names the subfolder; the game in the request has no influence on what
    // is found.
    S_CHAT_HISTORY_REQUEST r{"srv", "ignored", 0, {}};
    storage.LoadRoomHistory(7, r, 0);
    ASSERT_EQ(r.Items.size(), 1u);
    EXPECT_EQ(r.Items[0].Body, "x");
}

TEST(ChatStorageFiles, WhichNamesCountAsDays) {
    struct Case {
        const char* name;
        bool counts;
        int y, m, d;
    };
    // The name is read as four digits of year, two of month and up to two of day, so "2024011.clc"
    // is the 1st. Text after the digits does not matter, as "-old" shows, but a month of 00 or a
    // missing day is refused.
    const Case cases[] = {
        {"20240115.clc", true, 2024, 1, 15}, {"abcd0115.clc", false, 0, 0, 0},
        {"20240015.clc", false, 0, 0, 0},    {"20240115-old.clc", true, 2024, 1, 15},
        {"2024011.clc", true, 2024, 1, 1},   {"2024.clc", false, 0, 0, 0},
        {"202401", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int y = 0, m = 0, d = 0;
        EXPECT_EQ(CChatStorage::FileDate(QString::fromLatin1(c.name), y, m, d), c.counts);
        // What a refused name leaves in y, m and d is not checked, so callers should look at the
        // result first.
        if (c.counts) {
            EXPECT_EQ(std::tie(y, m, d), std::tie(c.y, c.m, c.d));
        }
    }
}

TEST_F(ChatStorageTest, HistoryFromATimeSkipsEarlierDaysAndStopsAtOlderEntries) {
    S_MESSAGES_PARAM batch = Batch({{kDay15 + 100, "", "A", "1"},
                                    {kDay15 + 86399, "", "B", "2"},
                                    {kDay16 + 10, "", "C", "3"},
                                    {kDay16 + 20, "", "D", "4"}});
    storage.StoreMessages("srv", "Gal", batch);
    // An earlier day's file with a message the date rule must not even open.
    WriteAll(Path("srv/Gal/20240114.clc"),
             QByteArray::fromStdString(CChatStorage::EncodeEntry({kDay16 + 99, "", "Z", "misfiled"})));
    // 86340 seconds are 23:59:00. The file of the 15th is therefore still read: its entry at 86399
    // (23:59:59) is returned, and the one at 100 is too old and ends the walk. The misfiled
    // message would come first in the list if the file of the 14th were read.
    const int64_t at2359 = kDay15 + 86340;
    EXPECT_EQ(HistoryTimes("srv", "Gal", at2359), (std::vector<int64_t>{kDay16 + 20, kDay16 + 10, kDay15 + 86399}));
    // The start time itself is excluded: the message at exactly kDay16 + 10 is not returned.
    EXPECT_EQ(HistoryTimes("srv", "Gal", kDay16 + 10), (std::vector<int64_t>{kDay16 + 20}));
    EXPECT_TRUE(HistoryTimes("srv", "Gal", kDay16 + 20).empty());
}

TEST_F(ChatStorageTest, DamagedFilesYieldNothingBeyondTheDamage) {
    // Last four bytes claim more than the file holds.
    WriteAll(Path("srv/Gal/20240116.clc"), QByteArray("\x10\0\0\0\xff\xff\0\0", 8));
    // The trailer reads as 65535 in a file of 8 bytes, so there is no entry to step back to and
    // the answer is the same as for no messages.
    EXPECT_EQ(storage.GetLastMessageTime("srv", "Gal"), 0);
    EXPECT_TRUE(HistoryTimes("srv", "Gal", 0).empty());

    // An older day with a good entry answers for the damaged newest one.
    WriteAll(Path("srv/Gal/20240115.clc"),
             QByteArray::fromStdString(CChatStorage::EncodeEntry({kDay15 + 7, "", "A", "ok"})));
    EXPECT_EQ(storage.GetLastMessageTime("srv", "Gal"), kDay15 + 7);
    EXPECT_EQ(HistoryTimes("srv", "Gal", 0), (std::vector<int64_t>{kDay15 + 7}));

    // A good last entry preceded by a length that does not fit ends the walk there.
    QByteArray broken("\xff\xff\xff\x7f", 4);
    // Walking back, the good entry is read first; the 0x7FFFFFFF before it cannot be a length in
    // this file. Only this day's walk ends there, as the entry of the 15th still follows in the
    // result.
    broken += QByteArray::fromStdString(CChatStorage::EncodeEntry({kDay16 + 50, "", "B", "last"}));
    WriteAll(Path("srv/Gal/20240116.clc"), broken);
    EXPECT_EQ(HistoryTimes("srv", "Gal", 0), (std::vector<int64_t>{kDay16 + 50, kDay15 + 7}));

    // Texts that would lie outside the entry are not read.
    std::string bad = CChatStorage::EncodeEntry({kDay16 + 60, "", "C", "xy"});
    // After 8 bytes of time come the pairs for tip, author and body at 8, 16 and 24, so the body's
    // length is at 28. The texts take 3 bytes, far fewer than the 99 claimed.
    bad[28] = 99;  // body length
    WriteAll(Path("srv/Gal/20240117.clc"), QByteArray::fromStdString(bad));
    // The entry of the 17th is rejected as a whole, and the search falls back to the newest good
    // one of the 16th.
    EXPECT_EQ(storage.GetLastMessageTime("srv", "Gal"), kDay16 + 50);
}

TEST_F(ChatStorageTest, ReadStatesOfAServersGames) {
    S_MESSAGES_PARAM batch = Batch({{kDay15 + 10, "", "A", "x"}});
    storage.StoreMessages("srv", "Gal", batch);
    struct Case {
        const char* game;
        int64_t last;
        bool flag;
        int want;
    };
    // The item starts with a ReadState of -7, so a row that wants -7 shows the field untouched.
    // For "Gal" the server's time is held against the stored kDay15 + 10: an equal time gives 3,
    // one second more gives 2.
    const Case cases[] = {
        {"Unseen", 500, false, 1},       // nothing stored, no flag
        {"Unseen", 500, true, -7},       // nothing stored but flagged: left as it was
        {"Gal", kDay15 + 10, false, 3},  // up to date
        {"Gal", kDay15 + 11, true, 2},   // the server has newer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.game);
        CHAT::S_DATA_SYNC_ITEM item{c.game, c.last, c.flag, -7};
        storage.UpdateReadState(item, "srv");
        EXPECT_EQ(item.ReadState, c.want);
    }
}

TEST_F(ChatStorageTest, NamesThatWouldLeaveTheirFolderAreNeitherStoredNorRead) {
    // Below the account folder ".." would lead back to the base folder, "." to the wall's own
    // files, and a name with a slash of either kind to a nested folder.
    for (const char* game : {"..", ".", "a/b", "a\\b"}) {
        SCOPED_TRACE(game);
        S_MESSAGES_PARAM batch = Batch({{kDay15, "", "A", "x"}});
        storage.StoreMessages("srv", game, batch);
        EXPECT_EQ(storage.GetLastMessageTime("srv", game), 0);
    }
    S_MESSAGES_PARAM batch = Batch({{kDay15, "", "A", "x"}});
    // The account name is held to the same rule. An empty one would put "Gal" straight into the
    // base folder, which is what the check for that path looks for.
    storage.StoreMessages("..", "Gal", batch);
    storage.StoreMessages("", "Gal", batch);
    // A folder named srv may exist, but no message may have ended up in it.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).filter("srv").size() <= 1);
    EXPECT_FALSE(QFile::exists(Path("srv/20240115.clc")));
    EXPECT_FALSE(QFile::exists(Path("Gal")));
    EXPECT_FALSE(QDir(Path("srv")).exists() && !QDir(Path("srv")).entryList(QDir::Files).isEmpty());
}

TEST_F(ChatStorageTest, NamesAndTextsInTheAnsiCodePage) {
    // "Приз" in Windows-1251.
    const std::string game = "\xCF\xF0\xE8\xE7";
    // In this code page 0xCF is П, 0xC0 is А and 0xE0 is а. Tip and author come back as UTF-16,
    // while the body keeps its bytes.
    S_MESSAGES_PARAM batch = Batch({{kDay15, "\xCF", "\xC0", "\xE0"}});
    storage.StoreMessages("srv", game, batch);
    EXPECT_TRUE(QFile::exists(Path(QString::fromUtf8("srv/Приз/20240115.clc"))));
    S_CHAT_HISTORY_REQUEST r{"srv", game, 0, {}};
    storage.LoadHistory(r, 0);
    ASSERT_EQ(r.Items.size(), 1u);
    EXPECT_EQ(r.Items[0].Tip, u"П");
    EXPECT_EQ(r.Items[0].Author, u"А");
    EXPECT_EQ(r.Items[0].Body, "\xE0") << "the body stays as stored";
}

TEST(ChatStorageDisabled, AMissingBaseOrAnUnmakeableFolderDisablesEverything) {
    QTemporaryDir dir;
    CChatStorage missing;
    missing.SetBaseFolder(dir.path() + "/nope");
    EXPECT_TRUE(missing.IsDisabled());
    // A disabled storage does not trim the batch, so a full batch afterwards is no sign that
    // anything was stored.
    S_MESSAGES_PARAM batch = Batch({{kDay15, "", "A", "x"}});
    missing.StoreMessages("srv", "Gal", batch);
    EXPECT_EQ(batch.Messages.size(), 1u) << "left as it was";
    EXPECT_FALSE(QDir(dir.path() + "/nope").exists());

    CChatStorage blocked;
    blocked.SetBaseFolder(dir.path());
    // The file appears after SetBaseFolder has accepted the base, so the storage meets the
    // obstacle only when it tries to store. From then on other accounts are refused too.
    WriteAll(dir.path() + "/srv", "a file where the account folder should be");
    blocked.StoreMessages("srv", "Gal", batch);
    EXPECT_TRUE(blocked.IsDisabled());
    S_MESSAGES_PARAM other = Batch({{kDay15, "", "A", "x"}});
    blocked.StoreMessages("fine", "Gal", other);
    EXPECT_FALSE(QDir(dir.path() + "/fine").exists()) << "disabled for good";
    EXPECT_EQ(blocked.GetLastMessageTime("srv", "Gal"), 0);
}

TEST_F(ChatStorageTest, AWriteCutShortIsCutBackBeforeTheNextAppend) {
    S_MESSAGES_PARAM first = Batch({{kDay15 + 1, "", "A", "one"}, {kDay15 + 2, "", "B", "two"}});
    storage.StoreMessages("srv", "Gal", first);
    const QString path = Path("srv/Gal/20240115.clc");
    const QByteArray whole = ReadAll(path);
    // Half of a third entry reached the disk.
    const std::string torn = CChatStorage::EncodeEntry({kDay15 + 3, "", "C", "three"});
    // The full entry would be 36 + 6 = 42 bytes. After 20 of them the file ends in the author's
    // offset, which is 0, and not in a trailer, so stepping back from the end of the file finds no
    // entry.
    WriteAll(path, whole + QByteArray::fromStdString(torn.substr(0, 20)));
    // Read up to the last whole entry, so nothing already stored is fetched and stored again.
    EXPECT_EQ(storage.GetLastMessageTime("srv", "Gal"), kDay15 + 2);
    EXPECT_EQ(HistoryTimes("srv", "Gal", 0), (std::vector<int64_t>{kDay15 + 2, kDay15 + 1}));

    S_MESSAGES_PARAM next = Batch({{kDay15 + 4, "", "D", "four"}});
    storage.StoreMessages("srv", "Gal", next);
    // The exact size proves that the 20 torn bytes are gone. Left in place, they would stand
    // between the new entry and the older two, and a walk from the end would run into them.
    EXPECT_EQ(ReadAll(path).size(), whole.size() + qsizetype(CChatStorage::EncodeEntry(next.Messages[0]).size()));
    EXPECT_EQ(HistoryTimes("srv", "Gal", 0), (std::vector<int64_t>{kDay15 + 4, kDay15 + 2, kDay15 + 1}));
}
