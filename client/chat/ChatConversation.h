#pragma once
// How the chat window names and describes a conversation: the target of a
// conversation as the panes name it, the key of the frame's tables, a
// channel's header and the channel itself. Plain values; the frame owns
// every channel and panes read one only during a call.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/chat/ChatRecords.h"

// The target of a conversation: a server's wall (ServerNode) or a game.
struct S_CHAT_ROOM_KEY {
    bool ServerNode = false;
    std::string Signature;
    std::string Game;  // empty for a server's wall

    bool operator==(const S_CHAT_ROOM_KEY&) const = default;
};

// The key of the frame's channel tables. Ordered by room id, then signature,
// and only for walls and games (room id -1) by game: a room is one channel
// whichever client's game it was learnt through.
struct S_CHAT_CHANNEL_KEY {
    int32_t RoomId = -1;
    std::string Signature;
    std::string Game;

    S_CHAT_CHANNEL_KEY() = default;
    S_CHAT_CHANNEL_KEY(int32_t room, std::string signature, std::string game)
        : RoomId(room), Signature(std::move(signature)), Game(std::move(game)) {}
    // The wall or game channel of a target: {-1, signature, game}.
    static S_CHAT_CHANNEL_KEY FromRoomKey(const S_CHAT_ROOM_KEY& key) { return {-1, key.Signature, key.Game}; }

    bool IsEmpty() const { return RoomId == -1 && Signature.empty() && Game.empty(); }
    bool operator<(const S_CHAT_CHANNEL_KEY& o) const;
    bool operator==(const S_CHAT_CHANNEL_KEY& o) const { return !(*this < o) && !(o < *this); }
    bool operator!=(const S_CHAT_CHANNEL_KEY& o) const { return !(*this == o); }
};

struct S_CHAT_CHANNEL_HEADER {
    S_CHAT_ROOM_KEY Target;
    std::string OwnRace;         // race of the client that speaks for the channel
    std::string OwnGame;         // game of that client
    std::u16string RoomSubject;  // empty for walls and games
};

// One race of a game channel, copied from the races answer.
struct S_CHAT_PARTICIPANT {
    std::string Name;
    std::string Alias;
    uint8_t State1 = 0;
    uint8_t State2 = 0;
    uint8_t TeamLeader = 0;
    uint8_t UnreadPrivate = 0;  // the frame's own mark
    int32_t Number = 0;
    int32_t Team = -1;

    static S_CHAT_PARTICIPANT FromRaceItem(const CHAT::S_CHAT_RACE_ITEM& item);
};

struct S_CHAT_CHANNEL {
    int32_t CaretStart = 0;
    int32_t CaretEnd = 0;
    int32_t Idle = 1;          // 0 while a message of the channel is on its way
    int32_t PendingTask = -1;  // its task id
    std::string InputText;
    std::map<std::pair<std::string, std::string>, S_CHAT_PARTICIPANT> Participants;  // (race, game)
    std::string SuperusersOwner;
    std::vector<std::pair<uint8_t, std::string>> Superusers;
    CHAT::S_ROOM_USERS_PARAM RoomUsers = [] {
        CHAT::S_ROOM_USERS_PARAM p;
        p.RoomId = -1;
        return p;
    }();
    S_CHAT_ROOM_KEY Target;
    int32_t Kind = 2;  // 2 for walls and games; a room's kind otherwise
    int32_t ButtonIndex = -1;
    S_CHAT_CHANNEL_HEADER Header;
};
