#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "server/chatserver/ChatDatabase.h"

using namespace CHAT;

namespace {

struct DatabaseTest : ::testing::Test {
    QTemporaryDir dir;
    std::string folder = dir.path().toStdString() + "/chat";

    std::unique_ptr<CChatDatabase> Open() {
        auto db = std::make_unique<CChatDatabase>();
        std::string error;
        EXPECT_TRUE(db->Open(folder, error)) << error;
        return db;
    }
    void WriteFile(const std::string& name, const std::string& text, int mode = 0600) {
        std::ofstream(folder + "/" + name, std::ios::binary) << text;
        ::chmod((folder + "/" + name).c_str(), mode);
    }
};

}  // namespace

TEST_F(DatabaseTest, TimesStayStrictlyIncreasingWithinOneSecond) {
    auto db = Open();
    const std::string wall = CChatDatabase::WallName();
    EXPECT_EQ(db->Append(wall, 1000, "", "Ann", "a"), 1000);
    EXPECT_EQ(db->Append(wall, 1000, "", "Bob", "b"), 1001) << "a second message in the same second";
    EXPECT_EQ(db->Append(wall, 999, "", "Cid", "c"), 1002) << "a clock that went back";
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
    auto some = db->Since(game, 0, 3, 1 << 20);
    ASSERT_EQ(some.size(), 3u);
    EXPECT_EQ(some[0].Body, "text7");
    EXPECT_EQ(some[2].Body, "text9");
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
    const auto before = std::filesystem::file_size(base + ".cdb");
    auto db = Open();
    auto all = db->Since(CChatDatabase::RoomName(3), 0, 100, 1 << 20);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].Body, "two");
    EXPECT_LT(std::filesystem::file_size(base + ".cdb"), before) << "the torn tail is cut off";
    EXPECT_EQ(db->Append(CChatDatabase::RoomName(3), 55, "g", "Cid", "three"), 61);

    // A lost index is made again from the messages.
    db.reset();
    std::filesystem::remove(base + ".cix");
    db = Open();
    all = db->Since(CChatDatabase::RoomName(3), 0, 100, 1 << 20);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[2].Author, "Cid");
}

TEST_F(DatabaseTest, GameNamesCannotLeaveTheFolder) {
    EXPECT_EQ(CChatDatabase::GameName("Gal"), "game_gal");
    EXPECT_EQ(CChatDatabase::GameName("../x"), "game_%2E%2E%2Fx");
    auto db = Open();
    EXPECT_NE(db->Append(CChatDatabase::GameName("../../evil"), 5, "", "a", "b"), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.path().toStdString() + "/evil.cdb"));
}

TEST_F(DatabaseTest, RoomsAreKeptWithTheirMembersAndTitles) {
    {
        auto db = Open();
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
    const auto* priv = db->FindPrivateRoom({{"gal", "Bob"}, {"gal", "Ann"}});
    ASSERT_NE(priv, nullptr);
    EXPECT_EQ(priv->Id, 2);
    EXPECT_EQ(db->FindPrivateRoom({{"gal", "Bob"}}), nullptr);
    EXPECT_EQ(db->AddRoom(1, u"", {{"gal", "Cid"}, {"gal", "Ann"}})->Id, 3) << "ids are never reused";
}

TEST_F(DatabaseTest, SuperusersComeFromTheirFile) {
    auto db = Open();
    EXPECT_TRUE(db->SuperuserNames().empty());
    WriteFile("superUsers.txt", "# operators\nroot  s3cret word\r\n\nnobody\nadmin\tpw\nroot other\n");
    EXPECT_TRUE(db->ReloadSuperusers());
    EXPECT_EQ(db->SuperuserNames(), (std::vector<std::string>{"root", "admin"}))
        << "a name without a password is left out; the first of two lines counts";
    std::string password;
    ASSERT_TRUE(db->SuperuserPassword("root", password));
    EXPECT_EQ(password, "s3cret word");
    EXPECT_FALSE(db->SuperuserPassword("nobody", password));
    EXPECT_TRUE(db->Warning().empty());
    EXPECT_FALSE(db->ReloadSuperusers()) << "unchanged";
    ::sleep(0);
    WriteFile("superUsers.txt", "root changed\n", 0644);
    db->ReloadSuperusers();
    EXPECT_FALSE(db->Warning().empty()) << "a file of passwords others can read";
    ASSERT_TRUE(db->SuperuserPassword("root", password));
    EXPECT_EQ(password, "changed");
}
