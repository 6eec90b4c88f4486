#pragma once
// The chat protocol's datagrams as the client writes and reads them: the
// 20-byte header, the fixed requests, the 512-byte enciphered task chunks
// with their zlib payload, and the login exchange. All integers are
// little-endian; every function here is pure and thread-safe.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace CHAT::TRANSPORT {

using Bytes = std::vector<uint8_t>;
using Key = std::array<uint8_t, 16>;

constexpr uint32_t kMagic = 0x51584331u;      // the bytes "1CXQ"
constexpr uint32_t kStopMagic = 0x415A5544u;  // the bytes "DUZA"
constexpr size_t kHeaderSize = 20;
constexpr size_t kTaskPacketSize = 512;
constexpr size_t kChunkDataSize = 468;
constexpr uint16_t kTaskMarker = 0x4442;
constexpr size_t kLoginAnswerSize = 37;
constexpr uint16_t kDefaultPort = 3668;

// What a peer may make us hold: a payload larger than this, before or after
// decompression, is refused, and so is a chunk count that could not fit it.
constexpr size_t kMaxPayload = 4u << 20;
constexpr uint32_t kMaxChunkCount = (kMaxPayload + kChunkDataSize - 1) / kChunkDataSize;

enum tagMsgCommand : uint16_t {
    CMD_HELLO = 1,
    CMD_LOGOUT = 2,
    CMD_STOP = 3,
    CMD_HELLO_REFUSED = 4,
    CMD_SESSION = 5,
    CMD_KEEPALIVE = 6,
    CMD_KEEPALIVE_UNKNOWN = 7,
    CMD_LOGIN = 8,
    CMD_LOGIN_ANSWER = 9,
    CMD_STATE = 10,
    CMD_CHUNK_REQUEST = 11,
    CMD_TASK_RECEIVED = 12,
    CMD_RACES_QUERY = 13,
    CMD_RACES = 14,
    CMD_RACES_SHORT = 15,
    CMD_CHAT_TEXT = 16,
    CMD_TASK_REFUSED = 17,
    CMD_TASK_DELIVERED = 18,
    CMD_TASK_UNKNOWN = 19,
    CMD_CHUNK_RECEIVED = 20,
    CMD_GAME_MESSAGE_NOTICE = 21,
    CMD_SUBSCRIBE_GAME = 22,
    CMD_GAME_MESSAGES_QUERY = 23,
    CMD_GAME_MESSAGES = 24,
    CMD_GAME_USERS_NOTICE = 25,
    CMD_SUPERUSERS_QUERY = 26,
    CMD_SERVER_MESSAGES_QUERY = 27,
    CMD_SUPERUSERS = 28,
    CMD_SERVER_MESSAGES = 29,
    CMD_SERVER_MESSAGE_NOTICE = 30,
    CMD_SUBSCRIBE_SERVER = 31,
    CMD_SERVER_USERS_NOTICE = 32,
    CMD_PRIVATE_REQUEST = 33,
    CMD_NEW_ROOM = 34,
    CMD_ROOM_NOTICE = 35,
    CMD_ROOMS_QUERY = 36,
    CMD_ROOMS = 37,
    CMD_ROOM_TEXT = 38,
    CMD_ROOM_MESSAGES_QUERY = 39,
    CMD_ROOM_MESSAGES = 40,
    CMD_ROOM_MESSAGE_NOTICE = 41,
    CMD_SUBSCRIBE_ROOM = 42,
    CMD_LEAVE_ROOM = 43,
    CMD_ROOM_USERS_QUERY = 44,
    CMD_ROOM_USERS = 45,
    CMD_ROOM_CHECK = 46,
};

// True for the commands whose answers travel as tasks from the server.
bool IsIncomingTaskCommand(uint16_t command);

struct ChatPacketHeader {
    uint32_t magic = kMagic;
    uint16_t command = 0;
    uint32_t session = 0;
    int64_t time = 0;
    uint16_t length = 0;
};

// One task chunk, deciphered. receiptMs is our own monotonic clock at
// arrival (not on the wire) and drives the time-outs.
struct S_TransferTaskElement {
    ChatPacketHeader header;
    uint16_t marker = kTaskMarker;
    int64_t receiptTime = 0;
    uint32_t taskId = 0;
    uint32_t chunkIndex = 0;
    uint32_t chunkCount = 0;
    uint16_t dataLength = 0;
    std::array<uint8_t, kChunkDataSize> data{};
    int64_t receiptMs = 0;
};

using Packet = std::shared_ptr<const std::array<uint8_t, kTaskPacketSize>>;

// ---- little-endian fields -----------------------------------------------------------------
void PutU16(uint8_t* p, uint16_t v);
void PutU32(uint8_t* p, uint32_t v);
void PutI64(uint8_t* p, int64_t v);
uint16_t GetU16(const uint8_t* p);
uint32_t GetU32(const uint8_t* p);
int32_t GetI32(const uint8_t* p);
int64_t GetI64(const uint8_t* p);

// ---- ciphers and digests ------------------------------------------------------------------
// Corrected Block TEA over n little-endian words in place: n > 1 enciphers,
// n < -1 deciphers, anything else leaves the block unchanged.
void Xxtea(uint32_t* words, int n, const uint32_t key[4]);
// The same over bytes (the count in words; the bytes may be unaligned).
void XxteaBytes(uint8_t* bytes, int n, const Key& key);
// MD5 of game#race#password#session: the login's key.
Key LoginKey(const std::string& game, const std::string& race, const std::string& password, uint32_t session);

// ---- zlib ---------------------------------------------------------------------------------
// One zlib stream at level 6; false when it cannot be made.
bool Compress(const uint8_t* data, size_t size, Bytes& out);
// Inflates one zlib stream; false when it is damaged or inflates past limit.
bool Uncompress(const uint8_t* data, size_t size, Bytes& out, size_t limit = kMaxPayload);

// ---- header -------------------------------------------------------------------------------
void WriteHeader(uint8_t* p, const ChatPacketHeader& h);
// The header of a received datagram when it passes the checks of receipt:
// at least 20 bytes, one of the two magics, total length equal to the count.
bool ReadHeader(const uint8_t* data, size_t size, ChatPacketHeader& h);

// ---- fixed requests -----------------------------------------------------------------------
Bytes BuildRequest(uint16_t command, uint32_t session, int64_t time);
// 24 bytes: a task id or a room id at +20.
Bytes BuildIdRequest(uint16_t command, uint32_t session, int64_t time, uint32_t id);
Bytes BuildChunkRequest(uint32_t session, int64_t time, uint32_t taskId, uint32_t index);
Bytes BuildRacesQuery(uint32_t session, int64_t time, int32_t turn, const std::string& game);
Bytes BuildSubscribeGame(uint32_t session, int64_t time, int32_t tag, const std::string& game);
Bytes BuildGameMessagesQuery(uint32_t session, int64_t time, int32_t tag, int64_t since, const std::string& game);
Bytes BuildServerMessagesQuery(uint32_t session, int64_t time, int64_t since);
// Commands 39 and 46.
Bytes BuildRoomMessagesQuery(uint16_t command, uint32_t session, int64_t time, int64_t since, int32_t room);
// Size of the text and its padding in commands 13, 22 and 23.
size_t PaddedTextSize(size_t length);

// ---- tasks --------------------------------------------------------------------------------
// The enciphered 512-byte chunks of one payload, in index order; empty when
// the payload cannot be compressed or is larger than kMaxPayload.
std::vector<Packet> BuildTaskChunks(uint16_t command, uint32_t session, int64_t time, uint32_t taskId,
                                    const Bytes& payload, const Key& key);
// Deciphers a received task datagram into a chunk; false when its length is
// not 512, the marker does not show, or its counts are out of bounds.
bool ReadTaskChunk(const uint8_t* data, size_t size, const Key& key, S_TransferTaskElement& out);
// Joins the chunks (index -> chunk) in order and inflates them. False, with
// the command left 0, when the stream does not inflate within kMaxPayload.
bool ReassembleTask(const std::map<long, S_TransferTaskElement>& chunks, Bytes& payload, uint16_t& command);

// ---- login --------------------------------------------------------------------------------
Bytes BuildLogin(uint32_t session, int64_t time, const std::string& game, const std::string& race,
                 const std::string& password);
// A login answer: true when accepted, with the session key recovered under
// the key of the answer's own session id.
bool ReadLoginAnswer(const uint8_t* data, size_t size, const std::string& game, const std::string& race,
                     const std::string& password, Key& sessionKey);

// ---- the server's side of the login and notices ----------------------------------------------

struct S_LOGIN_REQUEST {
    std::array<uint8_t, 8> proof{};
    bool emptyGame = false;  // the flag byte: a superuser's login
    std::string game;
    std::string race;
};
// A login datagram (command 8) with its identity inflated within limit
// bytes; false when the layout does not hold or the identity has no line feed.
bool ReadLogin(const uint8_t* data, size_t size, S_LOGIN_REQUEST& out, size_t limit = 1024);
// True when the proof deciphered under k is the time stamp given.
bool CheckLoginProof(const S_LOGIN_REQUEST& request, int64_t time, const Key& k);
// The 37-byte answer: accepted, with the session key enciphered under k; or refused.
Bytes BuildLoginAnswer(uint32_t session, int64_t time, bool accepted, const Key& sessionKey, const Key& k);
// Notice 35: the room id and the flag byte (28 bytes).
Bytes BuildRoomNotice(uint32_t session, int64_t time, int32_t room, uint8_t flag);

}  // namespace CHAT::TRANSPORT
