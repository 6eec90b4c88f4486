/*
 * Takes the place of the chat frame behind a pane: each call through the sink interface is
 * appended to a list in order of arrival, tagged with its CHAT_PANE_ code. The overrides share one
 * helper that adds the entry, then fill in whatever else their request carries.
 */
#pragma once
// A chat frame for the panes' tests: records every request a pane makes.
#include <string>
#include <vector>

#include "client/chat/ChatPanes.h"

namespace chatpanetest {

struct RecordingSink : CHAT::IChatFrameSink {
    // Fields that a request does not carry keep their defaults, so room stays -1 for calls that
    // name no room.
    struct Call {
        int message = 0;
        S_CHAT_ROOM_KEY key;
        std::string text;
        CHAT::S_CHAT_USERS_REQUEST request;
        long room = -1;
        std::string game, race;  // identity passed with a room text
    };
    std::vector<Call> calls;
    // The answer to the three sends and to entering a room. The call is recorded whatever the
    // value.
    long accept = 1;

    // The reference is good only until the next Add, which may reallocate the vector, so callers
    // fill it at once.
    Call& Add(int message, const S_CHAT_ROOM_KEY& key = {}) {
        calls.emplace_back();
        calls.back().message = message;
        calls.back().key = key;
        return calls.back();
    }
    void OnServerSelected(const std::string& s) override { Add(CHAT::CHAT_PANE_SERVER_SELECTED, {true, s, ""}); }
    void OnGameSelected(const S_CHAT_ROOM_KEY& k) override { Add(CHAT::CHAT_PANE_GAME_SELECTED, k); }
    void OnDeleteGameHistory(const S_CHAT_ROOM_KEY& k) override { Add(CHAT::CHAT_PANE_DELETE_HISTORY, k); }
    void OnChooseIdentity(const S_CHAT_ROOM_KEY& k) override { Add(CHAT::CHAT_PANE_CHOOSE_IDENTITY, k); }
    void OnPrivateRequest(const CHAT::S_CHAT_USERS_REQUEST& r) override {
        Add(CHAT::CHAT_PANE_PRIVATE_REQUEST).request = r;
    }
    void OnCreateRoomRequest(const CHAT::S_CHAT_USERS_REQUEST& r) override {
        Add(CHAT::CHAT_PANE_ROOM_REQUEST).request = r;
    }
    long OnSendToWall(const CHAT::S_TEXT_TO_SEND_ON_WALL& t) override {
        Add(CHAT::CHAT_PANE_SEND_TO_WALL, {true, t.Signature, ""}).text = t.Text;
        return accept;
    }
    long OnSendToGame(const CHAT::S_TEXT_TO_SEND& t) override {
        Add(CHAT::CHAT_PANE_SEND_TO_GAME, {false, t.Signature, t.Game}).text = t.Text;
        return accept;
    }
    long OnSendToRoom(const CHAT::S_TEXT_TO_SEND_TO_ROOM& t, const std::string& game,
                      const std::string& race) override {
        // The game goes into its own field and not into the key, which keeps the identity apart
        // from the target.
        Call& c = Add(CHAT::CHAT_PANE_SEND_TO_ROOM, {false, t.Signature, ""});
        c.text = t.Text;
        c.room = t.RoomId;
        c.game = game;
        c.race = race;
        return accept;
    }
    long OnEnterRoom(int32_t room) override {
        Add(CHAT::CHAT_PANE_ENTER_ROOM).room = room;
        return accept;
    }
};

}  // namespace chatpanetest
