#pragma once
// The plain payloads of chat tasks in both directions: those the client
// builds (chat texts, private requests, new rooms) and the server parses,
// and those the server builds (state, races, messages, superusers, rooms,
// room users) and the client parses into the records it reports. Parsers
// check every offset and length against the payload: a payload whose
// entries or texts fall outside it parses as empty (false).
#include <string>
#include <vector>

#include "platform/chat/ChatPacket.h"
#include "platform/chat/ChatRecords.h"

namespace CHAT::TRANSPORT {

Bytes BuildGameTextPayload(const std::string& text, const std::string& game);
Bytes BuildWallTextPayload(const std::string& text);
Bytes BuildRoomTextPayload(const std::string& text, int32_t room);
Bytes BuildPrivateRequestPayload(const std::vector<GameRace>& races);
Bytes BuildNewRoomPayload(const std::vector<GameRace>& races, const std::u16string& title);

// Words as a stream extraction of strings splits them.
std::vector<std::string> SplitWords(const std::string& text);
// A decimal number with leading blanks and an optional sign, read up to the first other character; 0 without digits.
int64_t ReadDecimal(const std::string& word);

bool ParseDataSync(const Bytes& payload, S_DATA_SYNC_PARAM& out);
bool ParseSuperusers(const Bytes& payload, S_SUPERUSERS_PARAM& out);
bool ParseRaces(const Bytes& payload, bool shortList, S_RACES_PARAM& out);
// Tasks 24 and 40 (entries from +8, Key from +4) and 29 (entries from +5, Key -1).
bool ParseMessages(const Bytes& payload, bool serverWide, S_MESSAGES_PARAM& out);
bool ParseChatRooms(const Bytes& payload, S_CHAT_ROOMS_PARAM& out);
bool ParseRoomUsers(const Bytes& payload, S_ROOM_USERS_PARAM& out);

// ---- the server's side ----------------------------------------------------------------------

// A chat text as the server reads it from task 16 or 38.
struct S_RECEIVED_TEXT {
    bool Wall = false;    // task 16 with kind byte 1
    std::string Game;     // task 16 to a game
    int32_t RoomId = -1;  // task 38
    std::string Text;
};
bool ParseGameOrWallText(const Bytes& payload, S_RECEIVED_TEXT& out);
bool ParseRoomText(const Bytes& payload, S_RECEIVED_TEXT& out);
// Task 33: the listed (game, race) pairs.
bool ParsePrivateRequest(const Bytes& payload, std::vector<GameRace>& races);
// Task 34: the listed pairs and the room's title.
bool ParseNewRoom(const Bytes& payload, std::vector<GameRace>& races, std::u16string& title);

// Task 10: the count and the "game time flag" triples. Games are written in order.
Bytes BuildDataSyncPayload(const std::vector<S_DATA_SYNC_ITEM>& games);
// Task 28: the names separated by blanks.
Bytes BuildSuperusersPayload(const std::vector<std::string>& names);
// Tasks 14 (full) and 15 (short: the entry table only). Each race's Alias
// goes into the alias table once; teams are lines of race names, leader first.
Bytes BuildRacesPayload(const std::string& game, int32_t turn, const std::vector<S_CHAT_RACE_ITEM>& races,
                        const std::vector<std::vector<std::string>>& teams, bool shortList);
// Tasks 24 and 40 (key at +4, entries from +8) and 29 (entries from +5).
Bytes BuildMessagesPayload(const std::vector<S_CHAT_MESSAGE_ITEM>& messages, int32_t key, bool serverWide);
// Task 37: value1 at +8, value2 at +4.
Bytes BuildChatRoomsPayload(const std::vector<S_CHAT_ROOM_ITEM>& rooms, int32_t value1, int32_t value2);
// Task 45.
Bytes BuildRoomUsersPayload(int32_t value, int32_t roomId, const std::vector<S_ROOM_USER_ITEM>& users);

}  // namespace CHAT::TRANSPORT
