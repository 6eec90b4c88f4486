#pragma once
// The records the chat window hands to a chat client and the records the
// client reports back. Narrow texts are kept exactly as the server or the
// window gave them (8-bit, the ANSI code page); room titles are UTF-16.
// Every record a client reports lives only for the duration of the call.
#include <cstdint>
#include <string>
#include <vector>

namespace CHAT {

// ---- given by the caller -------------------------------------------------------------------

struct GameRace {
    std::string Signature;  // not sent
    std::string Game;
    std::string Race;
};

struct S_TEXT_TO_SEND {
    std::string Signature;
    std::string Game;
    std::string Text;
};

struct S_TEXT_TO_SEND_ON_WALL {
    std::string Signature;
    std::string Text;
};

struct S_TEXT_TO_SEND_TO_ROOM {
    std::string Signature;
    long RoomId = -1;
    std::string Text;
};

// ---- reported to the chat window -----------------------------------------------------------

struct S_UPDATE_STATUS_PARAM {
    enum tagStatus : int {
        KeepAliveSent = 0,
        HelloSent = 1,
        SessionGranted = 2,
        LoginSent = 3,
        LoginAccepted = 4,
        LoginRefused = 5,
        StateRequested = 6,
    };
    tagStatus Status = KeepAliveSent;
    std::string Signature;
    std::string Game;
    std::string Race;
};

struct S_DATA_SYNC_ITEM {
    std::string Game;
    int64_t LastMessageTime = 0;
    bool Flag = false;
    int ReadState = 0;  // filled in by the chat window
};

struct S_DATA_SYNC_PARAM {
    std::string Signature;
    std::vector<S_DATA_SYNC_ITEM> Games;
};

struct S_CHAT_RACE_ITEM {
    std::string Name;
    std::string Alias;
    uint8_t State1 = 0;
    uint8_t State2 = 0;
    uint8_t TeamLeader = 0;
    int Number = 0;
    int Team = -1;
};

struct S_RACES_PARAM {
    std::string Signature;
    std::string Game;  // from the answer, not the client's identity
    int Short = 0;
    int Turn = 0;
    std::vector<S_CHAT_RACE_ITEM> Races;
};

struct S_CHAT_MESSAGE_ITEM {
    int64_t Time = 0;
    std::string Tip;
    std::string Author;
    std::string Body;
};

struct S_MESSAGES_PARAM {
    int Key = -1;  // -1 for server-wide messages
    std::string Signature;
    std::string Race;
    std::string Game;
    std::vector<S_CHAT_MESSAGE_ITEM> Messages;
};

struct S_SUPERUSER_ENTRY {
    uint8_t Flag = 0;
    std::string Name;
};

struct S_SUPERUSERS_PARAM {
    std::string Signature;
    std::vector<S_SUPERUSER_ENTRY> Names;
};

struct S_ROOM_NOTICE_PARAM {
    int RoomId = 0;
    std::string Signature;
    std::string Game;
    std::string Race;
    int KeyRoomId = 0;
    uint8_t Flag = 0;
};

struct S_CHAT_ROOM_ITEM {
    int Id = 0;
    std::u16string Title;
    int Value1 = 0;
    int Value2 = 0;
    uint8_t Kind = 0;  // 1 private room, 2 named room
    int Value3 = 0;
};

struct S_CHAT_ROOMS_PARAM {
    int Value1 = 0;  // the answer's value at +8
    int Value2 = 0;  // the answer's value at +4
    std::string Signature;
    std::string Game;
    std::string Race;
    std::vector<S_CHAT_ROOM_ITEM> Rooms;
};

struct S_ROOM_MESSAGE_NOTICE_PARAM {
    int RoomId = 0;
    std::string Signature;
    std::string Game;
};

struct S_ROOM_USER_ITEM {
    std::string Race;
    std::string Game;
    uint8_t State1 = 0;
    uint8_t State2 = 0;
    int Value = 0;
};

struct S_ROOM_USERS_PARAM {
    int Value = 0;
    int RoomId = 0;
    std::string Game;
    std::string Race;
    std::string Signature;
    std::vector<S_ROOM_USER_ITEM> Users;
};

}  // namespace CHAT
