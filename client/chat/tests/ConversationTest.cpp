/*
 * Checks the ordering and equality of chat channel keys, the defaults of a new channel, and the
 * copying of a race item into a participant. The comparisons run from a table of key pairs, and a
 * std::map then shows the same ordering deciding which keys share one entry.
 */
#include <gtest/gtest.h>

#include <map>

#include "client/chat/ChatConversation.h"

TEST(ChatChannelKey, OrdersByRoomThenSignatureAndGamesOnlyForWallsAndGames) {
    struct Case {
        S_CHAT_CHANNEL_KEY a, b;
        bool less, equal;
    };
    // A row with both flags false means that b sorts first: 0xE0 is 224 and 'a' is 97, an order
    // that signed chars would turn round.
    const Case cases[] = {
        {{5, "srv", "Gal"}, {5, "srv", "Other"}, false, true},    // a room is one channel whatever the game
        {{-1, "srv", "Gal"}, {-1, "srv", "Other"}, true, false},  // two games are two channels
        {{-1, "srv", "Ga"}, {-1, "srv", "Gal"}, true, false},     // a proper prefix first
        {{-1, "zzz", ""}, {0, "aaa", ""}, true, false},           // room id first
        {{3, "a", "x"}, {3, "b", "a"}, true, false},
        {{-1, "srv", "\xE0"}, {-1, "srv", "a"}, false, false},  // bytes compare unsigned
        {{}, {0, "", ""}, true, false},                         // the empty key before every room
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a.Signature + "/" + c.a.Game + " vs " + c.b.Signature + "/" + c.b.Game);
        EXPECT_EQ(c.a < c.b, c.less);
        EXPECT_EQ(c.a == c.b, c.equal);
        // The map takes two keys for one when neither is less, so equality has to agree with the
        // ordering both ways.
        if (c.equal) {
            EXPECT_FALSE(c.b < c.a);
        }
    }
}

TEST(ChatChannelKey, RoomsShareOneTableEntry) {
    std::map<S_CHAT_CHANNEL_KEY, int> table;
    table[{7, "srv", "Gal"}] = 1;
    table[{7, "srv", "Other"}] = 2;
    table[{-1, "srv", "Gal"}] = 3;
    table[{-1, "srv", "Other"}] = 4;
    // The size is checked before the lookup below, because operator[] would add an entry for a key
    // it did not find.
    EXPECT_EQ(table.size(), 3u);
    EXPECT_EQ((table[{7, "srv", ""}]), 2);
}

TEST(ChatChannelKey, FromATargetAndTheEmptyKey) {
    const S_CHAT_CHANNEL_KEY key = S_CHAT_CHANNEL_KEY::FromRoomKey(S_CHAT_ROOM_KEY{false, "srv", "Gal"});
    EXPECT_EQ(key.RoomId, -1);
    EXPECT_EQ(key.Signature, "srv");
    EXPECT_EQ(key.Game, "Gal");
    EXPECT_TRUE(S_CHAT_CHANNEL_KEY().IsEmpty());
    EXPECT_FALSE(key.IsEmpty());
}

TEST(ChatChannel, StartsIdleWithoutTaskButtonOrRoomUsers) {
    const S_CHAT_CHANNEL c;
    EXPECT_EQ(c.Idle, 1);
    EXPECT_EQ(c.PendingTask, -1);
    EXPECT_EQ(c.ButtonIndex, -1);
    EXPECT_EQ(c.RoomUsers.RoomId, -1);
    EXPECT_EQ(c.RoomUsers.Value, 0);
    EXPECT_EQ(c.CaretStart, 0);
    EXPECT_FALSE(c.Target.ServerNode);
}

TEST(ChatChannel, ParticipantsCopyTheRaceItem) {
    CHAT::S_CHAT_RACE_ITEM item;
    item.Name = "Zorg";
    item.Alias = "Z";
    item.State1 = 1;
    item.State2 = 2;
    item.TeamLeader = 1;
    item.Number = 9;
    item.Team = 3;
    // Nothing set on the item feeds UnreadPrivate, so it has to start at 0.
    const S_CHAT_PARTICIPANT p = S_CHAT_PARTICIPANT::FromRaceItem(item);
    EXPECT_EQ(p.Name, "Zorg");
    EXPECT_EQ(p.Alias, "Z");
    EXPECT_EQ(p.State2, 2);
    EXPECT_EQ(p.TeamLeader, 1);
    EXPECT_EQ(p.UnreadPrivate, 0);
    EXPECT_EQ(p.Number, 9);
    EXPECT_EQ(p.Team, 3);
}
