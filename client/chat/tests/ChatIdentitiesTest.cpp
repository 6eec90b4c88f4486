#include <gtest/gtest.h>

#include "client/chat/ChatIdentities.h"
#include "platform/Archive.h"

namespace {

std::vector<uint8_t> Store(CHAT_IDENTITIES map) {
    CMemStream stream;
    CArchive ar(stream, CArchive::store);
    SerializeChatIdentities(map, ar);
    return stream.Bytes();
}

CHAT_IDENTITIES Load(std::vector<uint8_t> bytes, CHAT_IDENTITIES map = {}) {
    CMemStream stream(std::move(bytes));
    CArchive ar(stream, CArchive::load);
    SerializeChatIdentities(map, ar);
    return map;
}

// The wide archive string of an ASCII text, as the accounts file holds it.
void Put(std::vector<uint8_t>& out, const std::string& text) {
    out.insert(out.end(), {0xFF, 0xFE, 0xFF, uint8_t(text.size())});
    for (char c : text) out.insert(out.end(), {uint8_t(c), 0});
}

}  // namespace

TEST(ChatIdentities, EmptyMapIsVersionAndZeroCount) {
    EXPECT_EQ(Store({}), (std::vector<uint8_t>{2, 0, 0, 0, 0}));
    EXPECT_TRUE(Load({2, 0, 0, 0, 0}, {{{1, "s", "g"}, {"a", "b", "c"}}}).empty());
}

TEST(ChatIdentities, RoundTripKeepsKeysInOrderWithRoomIds) {
    CHAT_IDENTITIES map;
    map[{-1, "Srv", "Gal"}] = {"Srv", "Gal", "Orcs"};
    map[{-1, "Srv", "Other"}] = {"Srv", "Other", "Elves"};
    map[{12, "Srv", ""}] = {"Srv", "Gal", "Orcs"};
    const auto bytes = Store(map);
    // The first entry in key order is the room -1 / "Gal" one: its room id is the text "-1".
    std::vector<uint8_t> head{2, 3, 0, 0, 0};
    Put(head, "-1");
    Put(head, "Srv");
    Put(head, "Gal");
    ASSERT_GE(bytes.size(), head.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(head.size())), head);
    EXPECT_EQ(Load(bytes), map);
}

// Version 1 predates rooms: its entries are walls and games, and two games of one server stay two keys.
TEST(ChatIdentities, VersionOneHasNoRoomIdsAndLoadsWallsAndGames) {
    std::vector<uint8_t> bytes{1, 2, 0, 0, 0};
    for (const char* t : {"S", "G1", "S", "G1", "R1", "S", "G2", "S", "G2", "R2"}) Put(bytes, t);
    const CHAT_IDENTITIES map = Load(bytes);
    ASSERT_EQ(map.size(), 2u);
    for (const auto& [key, id] : map) EXPECT_EQ(key.RoomId, -1);
    EXPECT_EQ(map.at({-1, "S", "G2"}).Race, "R2");
}

// A room is one channel whichever game it was learnt through; walls and games are told apart by game.
TEST(ChatIdentities, DuplicateKeysKeepTheFirstRead) {
    std::vector<uint8_t> bytes{2, 4, 0, 0, 0};
    for (const char* t : {"-1", "S", "A", "S", "A", "r1",    "-1", "S", "B", "S", "B", "r2",  //
                          "5",  "S", "A", "S", "A", "first", "5",  "S", "B", "S", "B", "second"})
        Put(bytes, t);
    const CHAT_IDENTITIES map = Load(bytes);
    ASSERT_EQ(map.size(), 3u);
    EXPECT_EQ(map.at({5, "S", "A"}).Race, "first");
}

TEST(ChatIdentities, BadVersionIsRefusedAndLeavesTheMap) {
    const CHAT_IDENTITIES before{{{1, "s", "g"}, {"a", "b", "c"}}};
    for (uint8_t version : {uint8_t(0), uint8_t(3), uint8_t(255)}) {
        CHAT_IDENTITIES map = before;
        CMemStream stream(std::vector<uint8_t>{version, 0, 0, 0, 0});
        CArchive ar(stream, CArchive::load);
        try {
            SerializeChatIdentities(map, ar);
            ADD_FAILURE() << int(version);
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::badSchema);
        }
        EXPECT_EQ(map, before);
    }
}

TEST(ChatIdentities, CutRecordKeepsWhatWasRead) {
    std::vector<uint8_t> bytes{2, 2, 0, 0, 0};
    for (const char* t : {"7", "S", "A", "S", "A", "R", "8", "S"}) Put(bytes, t);
    CHAT_IDENTITIES map;
    CMemStream stream(bytes);
    CArchive ar(stream, CArchive::load);
    try {
        SerializeChatIdentities(map, ar);
        ADD_FAILURE();
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
    }
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.begin()->first.RoomId, 7);
}
