#pragma once
// The plain payloads of chat tasks: those the client builds (chat texts,
// private requests, new rooms) and those it parses into the records it
// reports. Parsers check every offset and length against the payload: a
// payload whose entries or texts fall outside it parses as empty (false).
#include <string>
#include <vector>

#include "transport/chatclient/ChatPacket.h"
#include "transport/chatclient/ChatRecords.h"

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

}  // namespace CHAT::TRANSPORT
