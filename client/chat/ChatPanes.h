#pragma once
// What the chat frame's panes ask of the frame: the rooms tree reports the
// chosen wall or game and its two commands, the users list asks for a
// private conversation or a new room, the input hands over the text to
// send, the room bar asks to enter a room. The frame implements the sink;
// every call is made on the UI thread and the records live only during it.
// The numbers are the notifications' codes between the frame and its panes.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "client/chat/ChatConversation.h"
#include "platform/chat/ChatRecords.h"

namespace CHAT {

enum tagChatPaneMessage : int {
    CHAT_PANE_DATA_SYNC = 7645,
    CHAT_PANE_SERVER_SELECTED = 7646,
    CHAT_PANE_GAME_SELECTED = 7647,
    CHAT_PANE_PARTICIPANTS = 7648,
    CHAT_PANE_TEXT_TO_ROUTE = 7649,
    CHAT_PANE_CHANNEL_CURRENT = 7650,
    CHAT_PANE_SEND_TO_GAME = 7651,
    CHAT_PANE_READ_STATE = 7652,
    CHAT_PANE_TEXT_SENT = 7657,
    CHAT_PANE_RESELECT = 7662,
    CHAT_PANE_SUPERUSERS = 7664,
    CHAT_PANE_SEND_TO_WALL = 7665,
    CHAT_PANE_PRIVATE_REQUEST = 7666,
    CHAT_PANE_ROOM_REQUEST = 7667,
    CHAT_PANE_CHOOSE_IDENTITY = 7668,
    CHAT_PANE_DELETE_HISTORY = 7669,
    CHAT_PANE_ENTER_ROOM = 7677,
    CHAT_PANE_SEND_TO_ROOM = 7680,
    CHAT_PANE_SAVE_INPUT = 7682,
    CHAT_PANE_ROOM_USERS = 7683,
};

// The context-menu commands of the panes.
enum tagChatPaneCommand : int {
    CHAT_CMD_NEW_ROOM = 33068,
    CHAT_CMD_USERS_RESERVED = 33069,
    CHAT_CMD_PRIVATE = 33070,
    CHAT_CMD_DELETE_HISTORY = 33071,
    CHAT_CMD_CHOOSE_IDENTITY = 33072,
};

// What the frame keeps of a conversation's unsent input when another becomes current.
struct S_CHAT_UNSENT_INPUT {
    std::string Text;  // rich text
    int32_t CaretStart = 0;
    int32_t CaretEnd = 0;
};

// One room as the frame lists it (the room bar shows them).
struct S_CHAT_ROOM_ENTRY {
    int32_t Room = -1;
    std::u16string Subject;
    int32_t Players = 0;
};

// What the users list hands to the frame for a private conversation (no
// title; own game and race filled) or a new room (title; own game and race empty).
struct S_CHAT_USERS_REQUEST {
    S_CHAT_ROOM_KEY Target;
    std::string Game;
    std::string Race;
    std::vector<std::pair<std::string, std::string>> Users;  // (name, game), in list order
    std::u16string Title;
};

class IChatFrameSink {
public:
    virtual ~IChatFrameSink() = default;
    virtual void OnServerSelected(const std::string& /*signature*/) {}
    virtual void OnGameSelected(const S_CHAT_ROOM_KEY& /*key*/) {}
    virtual void OnDeleteGameHistory(const S_CHAT_ROOM_KEY& /*key*/) {}
    virtual void OnChooseIdentity(const S_CHAT_ROOM_KEY& /*key*/) {}
    virtual void OnPrivateRequest(const S_CHAT_USERS_REQUEST& /*r*/) {}
    virtual void OnCreateRoomRequest(const S_CHAT_USERS_REQUEST& /*r*/) {}
    // Non-zero when the frame took the text (it then tells the input that the text was sent).
    virtual long OnSendToWall(const S_TEXT_TO_SEND_ON_WALL& /*text*/) { return 0; }
    virtual long OnSendToGame(const S_TEXT_TO_SEND& /*text*/) { return 0; }
    virtual long OnSendToRoom(const S_TEXT_TO_SEND_TO_ROOM& /*text*/, const std::string& /*userGame*/,
                              const std::string& /*userName*/) {
        return 0;
    }
    virtual long OnEnterRoom(int32_t /*room*/) { return 0; }
};

}  // namespace CHAT
