/*
 * Runs CStorageIndex on real files in a temporary folder and checks both what its methods answer
 * and the bytes they leave on disk. A test opens an index through the fixture, uses it and
 * destroys it, by leaving a block or by reset, before it opens the same file again, since a second
 * index on an open file gets an error instead of access. The byte offsets rest on one layout:
 * pages of 2048 bytes, directory pages that list record pages, and fixed-size records starting 12
 * bytes into their page. The damage tests patch such bytes and reopen the file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <memory>

#include "transport/core/StorageIndex.h"

namespace {

class StorageIndexTest : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so a test starts with an empty folder. The folder
    // goes away with this member, after the indexes local to the test body have been destroyed.
    QTemporaryDir dir;
    // The slash is needed because the path has none at its end and file names are simply appended
    // to it; the index is given the folder in this form too.
    QString folder() const { return dir.path() + QLatin1Char('/'); }
    QString file(const QString& game = QStringLiteral("G")) const { return folder() + game + QStringLiteral(".idx"); }
    std::unique_ptr<CStorageIndex> Open(const QString& game = QStringLiteral("G")) {
        return std::make_unique<CStorageIndex>(folder(), game);
    }
    // A failed open is not reported here: it shows as an empty array.
    QByteArray Bytes(const QString& game = QStringLiteral("G")) const {
        QFile f(file(game));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    // ASSERT_TRUE needs a void function and leaves only this helper when it fails, not the calling
    // test. Truncate keeps an old, longer file from leaving its tail behind the new bytes.
    void WriteBytes(const QByteArray& b, const QString& game = QStringLiteral("G")) const {
        QFile f(file(game));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(b);
    }
    // Copies the bytes because fields can lie at odd offsets, such as 2048 + 12 + 5, where reading
    // through a cast pointer would be misaligned. The value is in the byte order of the host, and
    // the offset is not checked against the size.
    static uint16_t U16(const QByteArray& b, int at) {
        uint16_t v;
        std::memcpy(&v, b.constData() + at, 2);
        return v;
    }
    static uint32_t U32(const QByteArray& b, int at) {
        uint32_t v;
        std::memcpy(&v, b.constData() + at, 4);
        return v;
    }
};

TEST_F(StorageIndexTest, NewFileIsOneEmptyDirectoryPageOwnedByTheUser) {
    {
        auto idx = Open();
        EXPECT_TRUE(idx->TakeError().isEmpty());
    }
    const QByteArray b = Bytes();
    ASSERT_EQ(b.size(), 2048);
    EXPECT_EQ(b.left(4), QByteArray("KIDX"));
    EXPECT_EQ(U16(b, 4), 1);
    // Offset 6 holds the link to the next directory page, and 0xFFFF means there is none. Offset
    // 12 below counts the record pages listed here, so it is 0 until something is stored.
    EXPECT_EQ(U32(b, 6), 0xFFFFu);
    EXPECT_EQ(U16(b, 10), 8);
    EXPECT_EQ(U16(b, 12), 0);
    struct stat st {};
    ::stat(QFile::encodeName(file()).constData(), &st);
    // The mask drops the file type bits; 0600 leaves reading and writing to the owner and nothing
    // to group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A string record has 67 bytes: the next link at 1, the character count at 5 and room for 30
// UTF-16 characters from 7, since 7 + 30 * 2 = 67. So 65 characters split into 30 + 30 + 5, and
// the pieces lie in slots 0 to 2 of the first string page.
TEST_F(StorageIndexTest, SixtyFiveCharactersTakeThreePiecesOfThirtyThirtyAndFive) {
    const QString text(65, QLatin1Char('x'));
    uint32_t link;
    {
        auto idx = Open();
        link = idx->WriteStringLocked(text);
        EXPECT_EQ(idx->ReadStringLocked(link), text);
    }
    const QByteArray b = Bytes();
    ASSERT_EQ(b.size(), 2 * 2048);
    const int page = 2048;
    EXPECT_EQ(U32(b, page + 4), 1u) << "a string page";
    EXPECT_EQ(U16(b, page + 8), 67);
    EXPECT_EQ(U16(b, page + 10), 3) << "three slots used";
    const int counts[] = {30, 30, 5};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(U16(b, page + 12 + i * 67 + 5), counts[i]) << "piece " << i;
    EXPECT_EQ(U32(b, page + 12 + 2 * 67 + 1), 0xFFFFu) << "the last piece has no next link";
    EXPECT_EQ(link, 1u) << "page 1, slot 0";
}

// Follows two items through queueing, walking, removal and reuse. A walk starts with the cursor at
// kNoLink, each call moves it to the item returned, and the call that finds nothing more sets it
// back to kNoLink.
TEST_F(StorageIndexTest, QueueKeepsSixteenBitTurnsAndReusesFreedRecords) {
    auto idx = Open();
    S_TRANSPORT_RACE_INFORMATION race(QStringLiteral("Ab"), QStringLiteral("pw"), -1, 3);
    ASSERT_TRUE(idx->QueueItem(race, QStringLiteral("#order"), QString(), S_OUTPUTLINK::Orders));
    ASSERT_TRUE(idx->QueueItem(race, QStringLiteral("hello"), QStringLiteral("m1"), S_OUTPUTLINK::Message));
    EXPECT_FALSE(idx->IsQueueEmpty());
    uint32_t cursor = CStorageIndex::kNoLink;
    S_MSG_OUTPUT item;
    ASSERT_TRUE(idx->NextQueueItem(cursor, item));
    // The turn was given as -1; cut to 16 bits it comes back as 65535.
    EXPECT_EQ(item.Race.Turn, 65535);
    EXPECT_EQ(item.Race.Section, 3);
    EXPECT_EQ(item.Text, QStringLiteral("#order"));
    EXPECT_EQ(item.Game, QStringLiteral("G"));
    // Kept to compare with the place the later item gets. The cursor itself stays on the removed
    // record, and the next call must still find the second item from there.
    const uint32_t first = cursor;
    idx->RemoveQueueItem(cursor);
    ASSERT_TRUE(idx->NextQueueItem(cursor, item)) << "a removed item at the cursor does not end the walk";
    EXPECT_EQ(item.Id, QStringLiteral("m1"));
    EXPECT_EQ(item.Type, S_OUTPUTLINK::Message);
    EXPECT_FALSE(idx->NextQueueItem(cursor, item));
    EXPECT_EQ(cursor, CStorageIndex::kNoLink);

    ASSERT_TRUE(idx->QueueItem(race, QStringLiteral("again"), QString(), S_OUTPUTLINK::Orders));
    cursor = CStorageIndex::kNoLink;
    ASSERT_TRUE(idx->NextQueueItem(cursor, item));
    EXPECT_EQ(cursor, first) << "the freed record is the first candidate";
    EXPECT_EQ(item.Text, QStringLiteral("again"));
    // The three pages are the directory, one page of strings and one of queue records.
    EXPECT_EQ(idx->PageCount(), 3u) << "freed string records were reused: no new page";
}

TEST_F(StorageIndexTest, QueueSurvivesReopening) {
    {
        auto idx = Open();
        // 5000 characters need 167 pieces of 30, and a page has room for 30 pieces, so the chain
        // must be followed over several pages after reopening. The race name lies outside Latin-1
        // and would be lost if characters were stored as single bytes.
        idx->QueueItem({QStringLiteral("\u0416"), {}, 7}, QString(5000, QLatin1Char('o')), {}, S_OUTPUTLINK::Orders);
    }
    auto idx = Open();
    uint32_t cursor = CStorageIndex::kNoLink;
    S_MSG_OUTPUT item;
    ASSERT_TRUE(idx->NextQueueItem(cursor, item));
    EXPECT_EQ(item.Race.Race, QStringLiteral("\u0416"));
    EXPECT_EQ(item.Text.size(), 5000);
}

// The turn is narrowed to 16 bits when stored but compared as the full number when looked up.
// Hence -1 is found as 65535, and 65536 + 4 does not match the stored 4 although its low 16 bits
// are equal.
TEST_F(StorageIndexTest, TurnMarks) {
    auto idx = Open();
    idx->MarkTurn(QStringLiteral("Ab"), -1);
    idx->MarkTurn(QStringLiteral("Ab"), -1);
    EXPECT_FALSE(idx->IsTurnMarked(QStringLiteral("Ab"), -1)) << "-1 is kept as 65535 and never matches";
    EXPECT_TRUE(idx->IsTurnMarked(QStringLiteral("Ab"), 65535));

    idx->MarkTurn(QStringLiteral("Ab"), 5);
    idx->MarkTurnEmpty(QStringLiteral("Ab"), 5);
    EXPECT_TRUE(idx->IsTurnMarked(QStringLiteral("Ab"), 5));
    EXPECT_FALSE(idx->IsTurnMarked(QStringLiteral("Abc"), 5)) << "a name that only starts the same";
    EXPECT_FALSE(idx->IsTurnMarked(QStringLiteral("A"), 5));
    EXPECT_FALSE(idx->IsTurnMarked(QStringLiteral("ab"), 5));

    idx->MarkPrep(QStringLiteral("Cd"), 4, 0);
    EXPECT_TRUE(idx->IsTurnMarked(QStringLiteral("Cd"), 4)) << "report 0 marks the turn too";
    idx->MarkPrep(QStringLiteral("Cd"), 4, 2);
    idx->MarkPrep(QStringLiteral("Cd"), 4, 2);
    EXPECT_TRUE(idx->IsPrepMarked(QStringLiteral("Cd"), 4, 2));
    EXPECT_FALSE(idx->IsPrepMarked(QStringLiteral("Cd"), 4, 3));
    EXPECT_FALSE(idx->IsTurnMarked(QStringLiteral("Cd"), 65536 + 4)) << "outside 16 bits";
}

// A turn record has 15 bytes, with the next link at 1, the link to the race name at 5, the turn at
// 9 and the state at 11. Marking -1 twice leaves two records, because the lookup never matches the
// stored 65535; turn 5 is matched, so marking it empty adds no fourth record.
TEST_F(StorageIndexTest, TurnRecordsOnDisk) {
    {
        auto idx = Open();
        idx->MarkTurn(QStringLiteral("Ab"), -1);
        idx->MarkTurn(QStringLiteral("Ab"), -1);
        idx->MarkTurn(QStringLiteral("Ab"), 5);
        idx->MarkTurnEmpty(QStringLiteral("Ab"), 5);
    }
    const QByteArray b = Bytes();
    // Page 1 holds the name string, page 2 the turn records.
    const int p = 2 * 2048;
    ASSERT_EQ(U32(b, p + 4), 3u);
    ASSERT_EQ(U16(b, p + 10), 3);
    EXPECT_EQ(U16(b, p + 12 + 9), 0xFFFF);
    EXPECT_EQ(U16(b, p + 12 + 15 + 9), 0xFFFF);
    EXPECT_EQ(U32(b, p + 12 + 30 + 11), 2u) << "MarkTurnEmpty changed the state of the one record";
    EXPECT_EQ(U32(b, p + 12 + 5), U32(b, p + 12 + 15 + 5)) << "the chain shares one name string";
}

// The lookup ignores case, yet marking "A.WAL" after "a.wal" still stores the second spelling.
// GetMessageNames takes out of the list the names stored in exactly that spelling: "a.Wal" stays,
// and so does "b.prv", which was marked under "Other".
TEST_F(StorageIndexTest, MessagesCompareWithoutCaseButAreStoredAsGiven) {
    auto idx = Open();
    idx->MarkMessage(QStringLiteral("Direct"), QStringLiteral("a.wal"));
    idx->MarkMessage(QStringLiteral("Direct"), QStringLiteral("a.wal"));
    EXPECT_TRUE(idx->IsMessageMarked(QStringLiteral("Direct"), QStringLiteral("A.WAL")));
    idx->MarkMessage(QStringLiteral("Direct"), QStringLiteral("A.WAL"));
    idx->MarkMessage(QStringLiteral("Other"), QStringLiteral("b.prv"));
    EXPECT_FALSE(idx->IsMessageMarked(QStringLiteral("Direct"), QStringLiteral("b.prv")));
    QStringList names{QStringLiteral("a.wal"), QStringLiteral("A.WAL"), QStringLiteral("b.prv"),
                      QStringLiteral("a.Wal")};
    idx->GetMessageNames(names);
    EXPECT_EQ(names, (QStringList{QStringLiteral("b.prv"), QStringLiteral("a.Wal")}));
}

TEST_F(StorageIndexTest, The255thRecordPageOpensASecondDirectoryPage) {
    auto idx = Open();
    // Each new race takes a string record and a turn record; force one record
    // page per string by writing strings long enough to fill a page (30 pieces).
    const QString filler(30 * 30, QLatin1Char('f'));
    uint32_t firstLink = CStorageIndex::kNoLink;
    for (int i = 0; idx->PageCount() < 255; ++i) {
        // 900 characters make 30 full pieces, so each call fills one new page and the loop ends
        // with no free string slot anywhere.
        const uint32_t l = idx->WriteStringLocked(filler);
        if (i == 0) firstLink = l;
    }
    ASSERT_EQ(idx->PageCount(), 255u);       // page 0 and 254 record pages: directory page 0 is full
    idx->MarkTurn(QStringLiteral("Ab"), 1);  // needs a string page with room: page 254 is full
    // Closes the index so that the file can be opened again further down.
    idx.reset();
    const QByteArray b = Bytes();
    // Guards the reads below, the furthest of which lies in page 256.
    ASSERT_GE(b.size(), 257 * 2048);
    EXPECT_EQ(U16(b, 12), 254) << "directory page 0 is full";
    EXPECT_EQ(U32(b, 6), 256u) << "page 0 links to the new directory page 256";
    EXPECT_EQ(b.mid(256 * 2048, 4), QByteArray("KIDX"));
    EXPECT_EQ(U16(b, 256 * 2048 + 12), 2) << "the string page 255 and the turn page 257";
    EXPECT_EQ(U32(b, 256 * 2048 + 14), 255u);
    EXPECT_EQ(U16(b, 255 * 2048), 256) << "page 255's header names its directory page";
    auto again = Open();
    EXPECT_TRUE(again->TakeError().isEmpty());
    // The turn is listed in the second directory page and the first string in page 0, so these two
    // checks show that opening follows the link between them.
    EXPECT_TRUE(again->IsTurnMarked(QStringLiteral("Ab"), 1));
    EXPECT_EQ(again->ReadStringLocked(firstLink), filler);
}

// Two kinds of damage are treated differently. With a wrong first byte the file is formatted anew
// and no error is given; with a sound start but an impossible entry it is copied or moved to
// ".damaged", an error is set and an empty index takes its place.
TEST_F(StorageIndexTest, BadMagicIsReformattedAndDamagedStructureKeptAside) {
    {
        auto idx = Open();
        idx->MarkTurn(QStringLiteral("Ab"), 1);
    }
    QByteArray b = Bytes();
    b[0] = 'X';
    WriteBytes(b);
    {
        auto idx = Open();
        EXPECT_TRUE(idx->TakeError().isEmpty());
        EXPECT_FALSE(idx->IsTurnMarked(QStringLiteral("Ab"), 1));
        idx->MarkTurn(QStringLiteral("Ab"), 1);
    }
    b = Bytes();
    // An entry that names a page past the end of the file.
    b[14] = char(0x40);
    WriteBytes(b);
    auto idx = Open();
    const QString error = idx->TakeError();
    EXPECT_TRUE(error.startsWith(QStringLiteral("! Index-file"))) << qPrintable(error);
    EXPECT_TRUE(QFile::exists(file() + QStringLiteral(".damaged")));
    EXPECT_EQ(Bytes().size(), 2048);
    EXPECT_FALSE(idx->IsTurnMarked(QStringLiteral("Ab"), 1));
}

TEST_F(StorageIndexTest, DamagedLinksEndWalksInsteadOfLoopingOrOverrunning) {
    {
        auto idx = Open();
        idx->MarkTurn(QStringLiteral("Ab"), 1);
        idx->MarkTurn(QStringLiteral("Ab"), 2);
        idx->QueueItem({QStringLiteral("Ab")}, QStringLiteral("text"), {}, S_OUTPUTLINK::Orders);
    }
    QByteArray b = Bytes();
    const int turns = 2 * 2048 + 12;
    // The second turn record points back at the first: a loop.
    const uint32_t loop = 2;  // page 2, slot 0
    // Slot 1 starts 15 bytes after slot 0, and its next link is one byte in.
    std::memcpy(b.data() + turns + 15 + 1, &loop, 4);
    // The string piece claims 200 characters.
    const uint16_t big = 200;
    // A slot has room for 30 characters, so a reader that trusted the count of 200 would run far
    // past the record.
    std::memcpy(b.data() + 2048 + 12 + 5, &big, 2);
    WriteBytes(b);
    auto idx = Open();
    // Turn 3 was not stored, so no match can end the walk early; it has to notice the loop.
    EXPECT_FALSE(idx->IsTurnMarked(QStringLiteral("Ab"), 3));
    idx->MarkTurn(QStringLiteral("Ab"), 3);  // must end
    uint32_t cursor = CStorageIndex::kNoLink;
    S_MSG_OUTPUT item;
    EXPECT_TRUE(idx->NextQueueItem(cursor, item));
}

// An index that could not be opened still exists and can be called: its queue looks empty and it
// refuses new items. The first index must stay alive here, as it is what keeps the file locked.
TEST_F(StorageIndexTest, UnusableNamesAndLockedFilesReportAnError) {
    auto first = Open();
    auto second = Open();
    EXPECT_EQ(second->TakeError(), QStringLiteral("! Can't open index-file \"%1G.idx\"\n").arg(folder()));
    EXPECT_TRUE(second->IsQueueEmpty());
    EXPECT_FALSE(second->QueueItem({}, QStringLiteral("x"), {}, S_OUTPUTLINK::Orders));
    auto escape = Open(QStringLiteral("../evil"));
    EXPECT_FALSE(escape->TakeError().isEmpty());
    // Joined to the folder, the name would have put the file beside the temporary folder instead
    // of in it.
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/../evil.idx")));
}

}  // namespace
