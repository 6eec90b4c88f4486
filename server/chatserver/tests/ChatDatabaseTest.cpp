/*
 * Checks CChatDatabase through real files in a temporary folder: tests append messages, rooms and
 * superuser lines, close the database, sometimes harm or remove its files, then open it again and
 * look at what is left. The database has to be closed before a file is touched, so tests end a
 * scope or reset the pointer first. Message order rests on times that strictly increase within a
 * history, and many expected values follow from that rule. Tests about damage also collect log
 * lines, so their logger is set before Open.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <random>

#include "server/chatserver/ChatDatabase.h"

using namespace CHAT;

namespace {

struct DatabaseTest : ::testing::Test {
    QTemporaryDir dir;
    // Initialised from dir, so it must stay declared after it. The folder itself is not made here:
    // Open creates it, and one test puts a plain file in its place.
    std::string folder = dir.path().toStdString() + "/chat";

    // A failed Open is recorded but does not end the test, because gtest's ASSERT macros cannot be
    // used in a function that returns a value. Tests that need a logger build the object
    // themselves, since Open may already report something.
    std::unique_ptr<CChatDatabase> Open() {
        auto db = std::make_unique<CChatDatabase>();
        std::string error;
        EXPECT_TRUE(db->Open(folder, error)) << error;
        return db;
    }
    // The temporary stream is closed at the end of its statement, so the text is on file before
    // the mode changes. Setting the mode explicitly keeps it independent of the umask. The folder
    // must already exist.
    void WriteFile(const std::string& name, const std::string& text, int mode = 0600) {
        std::ofstream(folder + "/" + name, std::ios::binary) << text;
        ::chmod((folder + "/" + name).c_str(), mode);
    }
};

}  // namespace

TEST_F(DatabaseTest, TimesStayStrictlyIncreasingWithinOneSecond) {
    auto db = Open();
    const std::string wall = CChatDatabase::WallName();
    // Append returns the time it stored: the requested one, or the newest plus one if that is not
    // later. Here 1000 stays 1000, the second 1000 becomes 1001, and 999 becomes 1002.
    EXPECT_EQ(db->Append(wall, 1000, "", "Ann", "a"), 1000);
    EXPECT_EQ(db->Append(wall, 1000, "", "Bob", "b"), 1001) << "a second message in the same second";
    EXPECT_EQ(db->Append(wall, 999, "", "Cid", "c"), 1002) << "a clock that went back";
    // The start time is exclusive: asking from 1000 leaves out Ann's message and returns 1001 and
    // 1002.
    const auto since = db->Since(wall, 1000, 100, 1 << 20);
    ASSERT_EQ(since.size(), 2u);
    EXPECT_EQ(since[0].Author, "Bob");
    EXPECT_EQ(since[1].Time, 1002);
    EXPECT_EQ(db->NewestTime(wall), 1002);
    EXPECT_EQ(db->NewestTime(CChatDatabase::GameName("none")), 0);
}

TEST_F(DatabaseTest, HistoryPerAnswerKeepsTheNewest) {
    auto db = Open();
    const std::string game = CChatDatabase::GameName("Gal");
    for (int i = 0; i < 10; ++i) db->Append(game, 100 + i, "gal", "Ann", "text" + std::to_string(i));
    // The count limit drops from the old end, yet the answer stays in time order: of text0 to
    // text9 it gives text7, text8, text9.
    auto some = db->Since(game, 0, 3, 1 << 20);
    ASSERT_EQ(some.size(), 3u);
    EXPECT_EQ(some[0].Body, "text7");
    EXPECT_EQ(some[2].Body, "text9");
    // At 35 bytes a record, 70 bytes hold exactly two, so a record that just fills the limit is
    // still included.
    some = db->Since(game, 0, 100, 70);  // each record is 24 + 3 + 3 + 5 bytes
    EXPECT_EQ(some.size(), 2u);
    EXPECT_EQ(db->Since(game, 109, 100, 1 << 20).size(), 0u);
}

TEST_F(DatabaseTest, HistoriesSurviveReopeningAndATornTail) {
    {
        auto db = Open();
        db->Append(CChatDatabase::RoomName(3), 50, "g", "Ann", "one");
        db->Append(CChatDatabase::RoomName(3), 60, "g", "Bob", "two");
    }
    const std::string base = folder + "/" + CChatDatabase::RoomName(3);
    // A crash while the third message was written: half a record, no index entry.
    { std::ofstream(base + ".cdb", std::ios::binary | std::ios::app) << std::string("\x40\0\0\0garbage", 11); }
    // Measured with the 11 stray bytes in place. They begin with 0x40, a length of 64 in
    // little-endian order, which is more than the file has left.
    const auto before = std::filesystem::file_size(base + ".cdb");
    auto db = Open();
    auto all = db->Since(CChatDatabase::RoomName(3), 0, 100, 1 << 20);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].Body, "two");
    EXPECT_LT(std::filesystem::file_size(base + ".cdb"), before) << "the torn tail is cut off";
    // The repaired history still knows its newest time, 60, so a request for 55 is stored as 61.
    EXPECT_EQ(db->Append(CChatDatabase::RoomName(3), 55, "g", "Cid", "three"), 61);

    // A lost index is made again from the messages.
    db.reset();
    // The index holds nothing that the messages do not, so all three must come back, including the
    // one appended after the repair.
    std::filesystem::remove(base + ".cix");
    db = Open();
    all = db->Since(CChatDatabase::RoomName(3), 0, 100, 1 << 20);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[2].Author, "Cid");
}

TEST_F(DatabaseTest, GameNamesCannotLeaveTheFolder) {
    // Letters are lowered, so spellings that differ in case share one history. Dots and slashes
    // become percent codes, which keeps the result a single file name.
    EXPECT_EQ(CChatDatabase::GameName("Gal"), "game_gal");
    EXPECT_EQ(CChatDatabase::GameName("../x"), "game_%2E%2E%2Fx");
    auto db = Open();
    EXPECT_NE(db->Append(CChatDatabase::GameName("../../evil"), 5, "", "a", "b"), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.path().toStdString() + "/evil.cdb"));
}

TEST_F(DatabaseTest, RoomsAreKeptWithTheirMembersAndTitles) {
    {
        auto db = Open();
        // An empty game name marks a superuser as a member; races carry the name of their game.
        const auto* r = db->AddRoom(2, u"Талк room", {{"gal", "Ann"}, {"", "root"}});
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->Id, 1);
        ASSERT_NE(db->AddRoom(1, u"", {{"gal", "Ann"}, {"gal", "Bob"}}), nullptr);
    }
    auto db = Open();
    ASSERT_EQ(db->Rooms().size(), 2u);
    const S_CHAT_SERVER_ROOM& named = db->Rooms().at(1);
    EXPECT_EQ(named.Title, u"Талк room");
    EXPECT_EQ(named.Kind, 2);
    EXPECT_TRUE(named.Members.count(S_CHAT_MEMBER{"", "root"}));
    // The members are listed in the other order than when the room was made; the same pair must
    // still be found.
    const auto* priv = db->FindPrivateRoom({{"gal", "Bob"}, {"gal", "Ann"}});
    ASSERT_NE(priv, nullptr);
    EXPECT_EQ(priv->Id, 2);
    // A part of the members is no match: Bob alone does not find the room of Ann and Bob.
    EXPECT_EQ(db->FindPrivateRoom({{"gal", "Bob"}}), nullptr);
    EXPECT_EQ(db->AddRoom(1, u"", {{"gal", "Cid"}, {"gal", "Ann"}})->Id, 3) << "ids are never reused";
}

TEST_F(DatabaseTest, SuperusersComeFromTheirFile) {
    auto db = Open();
    EXPECT_TRUE(db->SuperuserNames().empty());
    // One line for each rule of the format: a comment, several spaces before a password that
    // itself holds a space, a carriage return, an empty line, a name alone, a tab as separator,
    // and a repeated name.
    WriteFile("superUsers.txt", "# operators\nroot  s3cret word\r\n\nnobody\nadmin\tpw\nroot other\n");
    EXPECT_TRUE(db->ReloadSuperusers());
    EXPECT_EQ(db->SuperuserNames(), (std::vector<std::string>{"root", "admin"}))
        << "a name without a password is left out; the first of two lines counts";
    std::string password;
    // The password is the rest of the line after the separating blanks, without the carriage
    // return, so its inner space survives.
    ASSERT_TRUE(db->SuperuserPassword("root", password));
    EXPECT_EQ(password, "s3cret word");
    EXPECT_FALSE(db->SuperuserPassword("nobody", password));
    EXPECT_TRUE(db->Warning().empty());
    EXPECT_FALSE(db->ReloadSuperusers()) << "unchanged";
    ::sleep(0);
    // The new mode lets group and others read the file. That raises a warning, but the new
    // password is still taken.
    WriteFile("superUsers.txt", "root changed\n", 0644);
    db->ReloadSuperusers();
    EXPECT_FALSE(db->Warning().empty()) << "a file of passwords others can read";
    ASSERT_TRUE(db->SuperuserPassword("root", password));
    EXPECT_EQ(password, "changed");
}

namespace {

// A file that cannot be opened gives an empty string, so comparing with known bytes also proves
// that the file exists.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// One flipped bit in a history: the first open keeps every message that
// still reads, keeps the file as it was beside it, says so once, and the
// history goes on from there.
TEST_F(DatabaseTest, AFlippedBitLosesOnlyTheDamagedMessage) {
    struct Case {
        const char* what;
        size_t record;  // each record is 32 bytes: 24 of header, "g", "Ann", "msgN"
        size_t byte;    // inside the record
        uint8_t bit;
        std::vector<std::string> kept;
    };
    // The flips reach different checks. Bit 0x02 in the low byte of the third time turns 102 into
    // 100, which is no longer after 101; bit 0x10 in the second length byte adds 4096, far past
    // the end of the file.
    const Case cases[] = {
        {"the length of a middle message", 1, 0, 0x04, {"msg0", "msg2", "msg3"}},
        {"a text length of the first message", 0, 16, 0x01, {"msg1", "msg2", "msg3"}},
        {"a time made far later", 1, 9, 0x01, {"msg0", "msg2", "msg3"}},
        {"a time made earlier", 2, 4, 0x02, {"msg0", "msg1", "msg3"}},
        {"the length of the last message", 3, 1, 0x10, {"msg0", "msg1", "msg2"}},
    };
    const std::string wall = CChatDatabase::WallName();
    const std::string path = folder + "/wall.cdb";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the history, its index and the kept damaged copy of the previous case, so every
        // case starts from nothing.
        std::filesystem::remove_all(folder);
        {
            auto db = Open();
            for (int i = 0; i < 4; ++i)
                ASSERT_EQ(db->Append(wall, 100 + i, "g", "Ann", "msg" + std::to_string(i)), 100 + i);
        }
        std::string bytes = ReadBytes(path);
        // Four records of 32 bytes; the offsets below are right only while this holds. Record 1,
        // byte 9 is file byte 41.
        ASSERT_EQ(bytes.size(), 128u);
        bytes[c.record * 32 + c.byte] = char(uint8_t(bytes[c.record * 32 + c.byte]) ^ c.bit);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

        std::vector<std::string> log;
        auto db = std::make_unique<CChatDatabase>();
        db->SetLog([&](const std::string& line) { log.push_back(line); });
        std::string error;
        ASSERT_TRUE(db->Open(folder, error)) << error;
        std::vector<std::string> bodies;
        for (const S_CHAT_MESSAGE_ITEM& m : db->Since(wall, 0, 100, 1 << 20)) bodies.push_back(m.Body);
        EXPECT_EQ(bodies, c.kept);
        EXPECT_EQ(ReadBytes(path + ".damaged"), bytes) << "the damaged file is kept as it was";
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].rfind("! ", 0), 0u) << log[0];
        EXPECT_NE(log[0].find(path), std::string::npos) << log[0];
        EXPECT_NE(log[0].find("3 messages kept"), std::string::npos) << log[0];
        // Message msgN was stored at time 100 + N, so the last digit of the last kept body gives
        // the newest time: msg3 means 103, and the next append gets 104.
        const int64_t newest = 100 + (c.kept.back().back() - '0');
        EXPECT_EQ(db->Append(wall, 50, "g", "Bob", "later"), newest + 1) << "times go on after the newest kept";

        // Mended for good: the next open reads everything and reports nothing.
        db.reset();
        log.clear();
        db = std::make_unique<CChatDatabase>();
        db->SetLog([&](const std::string& line) { log.push_back(line); });
        ASSERT_TRUE(db->Open(folder, error)) << error;
        // Three kept messages and the one appended after the mending.
        EXPECT_EQ(db->Since(wall, 0, 100, 1 << 20).size(), 4u);
        EXPECT_TRUE(log.empty()) << log[0];
        EXPECT_FALSE(std::filesystem::exists(path + ".damaged.2"));
    }
}

// What the files of the folder hold when they are not what the server wrote.
TEST_F(DatabaseTest, DamagedFilesAreReportedOnceAndWhatReadsIsUsed) {
    {
        auto db = Open();
        ASSERT_NE(db->AddRoom(2, u"Talk", {{"gal", "Ann"}}), nullptr);
    }
    // A fixed seed gives the same noise in every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string noise(3000, '\0');
    for (char& c : noise) c = char(random());
    // A room line that reads, then noise; a superusers file of noise around one sound line; a history of noise.
    WriteFile("room.info", ReadBytes(folder + "/room.info") + noise + "\nroom 2147483647 2 ~\nnext zz\n");
    WriteFile("superUsers.txt", noise + "\nroot rootpw\n" + noise);
    WriteFile("wall.cdb", noise);

    std::vector<std::string> log;
    CChatDatabase db;
    db.SetLog([&](const std::string& line) { log.push_back(line); });
    std::string error;
    ASSERT_TRUE(db.Open(folder, error)) << error;
    ASSERT_EQ(db.Rooms().size(), 1u);
    EXPECT_EQ(db.Rooms().at(1).Title, u"Talk");
    EXPECT_EQ(db.SuperuserNames(), std::vector<std::string>{"root"});
    EXPECT_TRUE(db.Since(CChatDatabase::WallName(), 0, 100, 1 << 20).empty());
    EXPECT_NE(db.Append(CChatDatabase::WallName(), 10, "", "root", "hello"), 0);
    // Taking 2147483647 from the damaged line as the highest id would leave no room for a next one
    // in 32 bits. The sound line holds room 1, so the new room gets 2.
    EXPECT_EQ(db.AddRoom(1, u"", {{"gal", "Ann"}, {"gal", "Bob"}})->Id, 2) << "no id overflows from a damaged line";
    db.ReloadSuperusers();  // unchanged: not read or told again

    // Counts the log lines that start with the warning mark and name the given file. Together with
    // the total of three below, this shows that nothing else was reported.
    auto told = [&](const std::string& what) {
        return std::count_if(log.begin(), log.end(), [&](const std::string& l) {
            return l.rfind("! ", 0) == 0 && l.find(folder + "/" + what) != std::string::npos;
        });
    };
    EXPECT_EQ(told("room.info"), 1);
    EXPECT_EQ(told("superUsers.txt"), 1);
    EXPECT_EQ(told("wall.cdb"), 1);
    EXPECT_EQ(log.size(), 3u);
    EXPECT_TRUE(std::filesystem::exists(folder + "/room.info.damaged"));
    EXPECT_EQ(ReadBytes(folder + "/wall.cdb.damaged"), noise);
}

TEST_F(DatabaseTest, AFolderThatIsAFileOrAHistoryThatCannotBeOpenedIsSaidClearly) {
    std::ofstream(folder) << "not a folder";
    CChatDatabase file;
    std::string error;
    EXPECT_FALSE(file.Open(folder, error));
    EXPECT_NE(error.find("is not a folder"), std::string::npos) << error;

    std::filesystem::remove(folder);
    // Makes the chat folder too, as the parent. Open still succeeds afterwards: a history that
    // cannot be opened fails its own appends with 0 and leaves other histories working.
    std::filesystem::create_directories(folder + "/wall.cdb");  // a folder where the history belongs
    std::vector<std::string> log;
    CChatDatabase db;
    db.SetLog([&](const std::string& line) { log.push_back(line); });
    ASSERT_TRUE(db.Open(folder, error)) << error;
    EXPECT_EQ(db.Append(CChatDatabase::WallName(), 10, "", "root", "hello"), 0);
    EXPECT_EQ(db.Append(CChatDatabase::WallName(), 11, "", "root", "again"), 0);
    EXPECT_NE(db.Append(CChatDatabase::GameName("gal"), 10, "", "Ann", "games go on"), 0);
    ASSERT_EQ(log.size(), 1u) << "told once, however often it is asked";
    EXPECT_NE(log[0].find(folder + "/wall.cdb"), std::string::npos) << log[0];
}
