// Fuzz target: arbitrary bytes as a datagram the chat client receives, a
// task chunk and every kind of task payload the client parses; none may
// crash, read outside the input or inflate without bound.
#include <cstdint>
#include <map>

#include "platform/chat/ChatPacket.h"
#include "platform/chat/ChatPayload.h"

using namespace CHAT;
using namespace CHAT::TRANSPORT;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ChatPacketHeader h;
    ReadHeader(data, size, h);
    const Key key{};
    S_TransferTaskElement chunk;
    if (ReadTaskChunk(data, size, key, chunk)) {
        std::map<long, S_TransferTaskElement> held{{long(chunk.chunkIndex), chunk}};
        Bytes out;
        uint16_t command = 0;
        ReassembleTask(held, out, command);
    }
    Key sessionKey;
    ReadLoginAnswer(data, size, "g", "r", "p", sessionKey);
    Bytes inflated;
    Uncompress(data, size, inflated);

    const Bytes payload(data, data + size);
    S_DATA_SYNC_PARAM sync;
    ParseDataSync(payload, sync);
    S_SUPERUSERS_PARAM superusers;
    ParseSuperusers(payload, superusers);
    S_RACES_PARAM races;
    ParseRaces(payload, false, races);
    ParseRaces(payload, true, races);
    S_MESSAGES_PARAM messages;
    ParseMessages(payload, false, messages);
    ParseMessages(payload, true, messages);
    S_CHAT_ROOMS_PARAM rooms;
    ParseChatRooms(payload, rooms);
    S_ROOM_USERS_PARAM users;
    ParseRoomUsers(payload, users);
    return 0;
}
