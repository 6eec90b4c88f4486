/*
 * Turns the protocol's messages into bytes and back, for both ends of the exchange. Each outgoing
 * datagram starts as a zero-filled buffer with its header written; fields then go to fixed
 * offsets, so the gaps between them read as zero. Task payloads are compressed, cut into 512-byte
 * chunks and enciphered from byte 20 on; the receiver deciphers each chunk and inflates them
 * joined in index order. The login enciphers its time stamp under a key made from the password,
 * and the answer brings the session key under that same key.
 */
#include "platform/chat/ChatPacket.h"

#include <zlib.h>

#include <QCryptographicHash>
#include <cstring>

namespace CHAT::TRANSPORT {

// A command not listed, such as the query 13 or the notice 35, gives false; a new command answered
// by tasks needs its own case here.
bool IsIncomingTaskCommand(uint16_t command) {
    switch (command) {
        case CMD_STATE:
        case CMD_RACES:
        case CMD_RACES_SHORT:
        case CMD_GAME_MESSAGES:
        case CMD_SUPERUSERS:
        case CMD_SERVER_MESSAGES:
        case CMD_ROOMS:
        case CMD_ROOM_MESSAGES:
        case CMD_ROOM_USERS:
            return true;
        default:
            return false;
    }
}

// Written byte by byte, so neither the alignment of p nor the machine's byte order matters: 0x1234
// is stored as 34 12.
void PutU16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void PutI64(uint8_t* p, int64_t v) {
    // The shifts work on the unsigned copy, which keeps the bits of a negative value: -2 becomes
    // FE and seven times FF.
    const uint64_t u = uint64_t(v);
    for (int i = 0; i < 8; ++i) p[i] = uint8_t(u >> (8 * i));
}
uint16_t GetU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
// Each byte is widened before its shift; as a plain int, p[3] << 24 would overflow from 0x80 up.
uint32_t GetU32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
int32_t GetI32(const uint8_t* p) { return int32_t(GetU32(p)); }
int64_t GetI64(const uint8_t* p) { return int64_t(uint64_t(GetU32(p)) | (uint64_t(GetU32(p + 4)) << 32)); }

// ---- XXTEA ----------------------------------------------------------------------------------

namespace {
constexpr uint32_t kDelta = 0x9E3779B9u;
// Mixes a word's two neighbours, y after it and z before it, with the round's sum and one key
// word. Since e is 0 to 3, (p & 3) ^ e stays within the four words of the key.
inline uint32_t Mx(uint32_t y, uint32_t z, uint32_t sum, unsigned p, unsigned e, const uint32_t key[4]) {
    return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ z));
}
}  // namespace

// The sign of n picks the direction, its size the number of words. Short blocks get more rounds: 2
// words get 6 + 52 / 2 = 32, 4 words get 19, and the 123 words of a task chunk get 6.
void Xxtea(uint32_t* v, int n, const uint32_t key[4]) {
    if (n > 1) {
        const unsigned count = unsigned(n);
        unsigned rounds = 6 + 52 / count;
        uint32_t sum = 0, z = v[count - 1], y;
        do {
            sum += kDelta;
            const unsigned e = (sum >> 2) & 3;
            unsigned p;
            for (p = 0; p < count - 1; ++p) {
                y = v[p + 1];
                z = v[p] += Mx(y, z, sum, p, e, key);
            }
            // The block is a ring: the word after the last is v[0], already changed in this round.
            // p left the loop as count - 1, which Mx needs here.
            y = v[0];
            z = v[count - 1] += Mx(y, z, sum, p, e, key);
        } while (--rounds);
    } else if (n < -1) {
        const unsigned count = unsigned(-n);
        unsigned rounds = 6 + 52 / count;
        // Deciphering starts at the sum enciphering ended with and takes rounds and words
        // backwards, so that each word meets the same neighbours and sum as when it was
        // enciphered.
        uint32_t sum = rounds * kDelta, y = v[0], z;
        do {
            const unsigned e = (sum >> 2) & 3;
            unsigned p;
            for (p = count - 1; p > 0; --p) {
                z = v[p - 1];
                y = v[p] -= Mx(y, z, sum, p, e, key);
            }
            // p is 0 here, and the word before v[0] is the last one.
            z = v[count - 1];
            y = v[0] -= Mx(y, z, sum, p, e, key);
            sum -= kDelta;
        } while (--rounds);
    }
}

void XxteaBytes(uint8_t* bytes, int n, const Key& key) {
    const int count = n < 0 ? -n : n;
    if (count < 2) return;
    // The bytes are copied into words and back because they may be unaligned; 4 bytes for each
    // word of count must be readable and writable.
    std::vector<uint32_t> words(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) words[size_t(i)] = GetU32(bytes + 4 * i);
    uint32_t k[4];
    for (int i = 0; i < 4; ++i) k[i] = GetU32(key.data() + 4 * i);
    Xxtea(words.data(), n, k);
    for (int i = 0; i < count; ++i) PutU32(bytes + 4 * i, words[size_t(i)]);
}

Key LoginKey(const std::string& game, const std::string& race, const std::string& password, uint32_t session) {
    // Both ends must form the same text to the byte: game G1, race Red, password pw and session 7
    // give "G1#Red#pw#7". The 16 bytes of the MD5 digest fill the key exactly.
    const std::string text = game + "#" + race + "#" + password + "#" + std::to_string(session);
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray(text.data(), qsizetype(text.size())), QCryptographicHash::Md5);
    Key key{};
    std::memcpy(key.data(), digest.constData(), key.size());
    return key;
}

// ---- zlib -----------------------------------------------------------------------------------

bool Compress(const uint8_t* data, size_t size, Bytes& out) {
    // length goes in as the room in out and comes back as the bytes written, hence the resize at
    // the end.
    uLongf length = compressBound(uLong(size));
    out.assign(length, 0);
    if (compress2(out.data(), &length, data, uLong(size), 6) != Z_OK) {
        out.clear();
        return false;
    }
    out.resize(length);
    return true;
}

// Inflates piece by piece through a 16 KB buffer, so memory grows with the real output and the
// limit is tested before a piece is kept. Exactly limit bytes still pass. A failure leaves out
// empty; input after the end of the stream is ignored.
bool Uncompress(const uint8_t* data, size_t size, Bytes& out, size_t limit) {
    out.clear();
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = uInt(size);
    uint8_t buffer[16384];
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = buffer;
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        const size_t made = sizeof buffer - z.avail_out;
        if (out.size() + made > limit) {
            rc = Z_MEM_ERROR;
            break;
        }
        out.insert(out.end(), buffer, buffer + made);
        if (rc == Z_BUF_ERROR && z.avail_in == 0) break;  // stream cut short
    }
    // Both breaks lead here too, so zlib's state is released after a failure as well.
    inflateEnd(&z);
    if (rc != Z_STREAM_END) {
        out.clear();
        return false;
    }
    return true;
}

// ---- header ---------------------------------------------------------------------------------

void WriteHeader(uint8_t* p, const ChatPacketHeader& h) {
    // The fields are packed without gaps: magic at 0, command at 4, session at 6, time at 10 and
    // length at 18, ending at 20.
    PutU32(p, h.magic);
    PutU16(p + 4, h.command);
    PutU32(p + 6, h.session);
    PutI64(p + 10, h.time);
    PutU16(p + 18, h.length);
}

bool ReadHeader(const uint8_t* data, size_t size, ChatPacketHeader& h) {
    // Tested first, so that the reads below stay inside data. After a later false, h may already
    // hold fields of the rejected datagram.
    if (size < kHeaderSize) return false;
    h.magic = GetU32(data);
    if (h.magic != kMagic && h.magic != kStopMagic) return false;
    h.command = GetU16(data + 4);
    h.session = GetU32(data + 6);
    h.time = GetI64(data + 10);
    h.length = GetU16(data + 18);
    // The length is a signed 16-bit value on the wire: 32768 and above never match.
    return int16_t(h.length) >= 0 && size_t(int16_t(h.length)) == size;
}

// ---- fixed requests -------------------------------------------------------------------------

namespace {
// size counts the whole datagram: at least 20 for the header, at most 32767 for ReadHeader to
// accept the stored length.
Bytes Start(uint16_t command, uint32_t session, int64_t time, size_t size) {
    Bytes b(size, 0);
    WriteHeader(b.data(), ChatPacketHeader{kMagic, command, session, time, uint16_t(size)});
    return b;
}

// fixed counts the bytes before the text, its 4-byte length included, so lengthAt has to be fixed
// - 4: 24 with 28, or 32 with 36.
Bytes TextRequest(uint16_t command, uint32_t session, int64_t time, size_t fixed, size_t lengthAt,
                  const std::string& text) {
    const size_t padded = PaddedTextSize(text.size());
    // A name that would overflow the datagram's 16-bit length is cut.
    const size_t room = 32767 - fixed;
    // Four bytes are held back for the padding. With fixed at 28, room is 32739 and at most 32735
    // bytes of text are kept; they pad to 32736, for a datagram of 32764.
    const size_t length = std::min(text.size(), room - 4);
    Bytes b = Start(command, session, time, fixed + std::min(padded, PaddedTextSize(length)));
    PutU32(b.data() + lengthAt, uint32_t(length));
    std::memcpy(b.data() + lengthAt + 4, text.data(), length);
    return b;
}
}  // namespace

// Rounds to the next multiple of 4 above length, so one to four zero bytes follow the text: 3
// gives 4, but 4 gives 8.
size_t PaddedTextSize(size_t length) { return (length / 4) * 4 + 4; }

Bytes BuildRequest(uint16_t command, uint32_t session, int64_t time) { return Start(command, session, time, 20); }

Bytes BuildIdRequest(uint16_t command, uint32_t session, int64_t time, uint32_t id) {
    Bytes b = Start(command, session, time, 24);
    PutU32(b.data() + 20, id);
    return b;
}

Bytes BuildChunkRequest(uint32_t session, int64_t time, uint32_t taskId, uint32_t index) {
    Bytes b = Start(CMD_CHUNK_REQUEST, session, time, 28);
    PutU32(b.data() + 20, taskId);
    PutU32(b.data() + 24, index);
    return b;
}

Bytes BuildRacesQuery(uint32_t session, int64_t time, int32_t turn, const std::string& game) {
    Bytes b = TextRequest(CMD_RACES_QUERY, session, time, 28, 24, game);
    // TextRequest leaves the bytes between header and text length zero; the caller fills them in
    // afterwards.
    PutU32(b.data() + 20, uint32_t(turn));
    return b;
}

Bytes BuildSubscribeGame(uint32_t session, int64_t time, int32_t tag, const std::string& game) {
    Bytes b = TextRequest(CMD_SUBSCRIBE_GAME, session, time, 28, 24, game);
    PutU32(b.data() + 20, uint32_t(tag));
    return b;
}

Bytes BuildGameMessagesQuery(uint32_t session, int64_t time, int32_t tag, int64_t since, const std::string& game) {
    Bytes b = TextRequest(CMD_GAME_MESSAGES_QUERY, session, time, 36, 32, game);
    PutU32(b.data() + 20, uint32_t(tag));
    PutI64(b.data() + 24, since);
    return b;
}

Bytes BuildServerMessagesQuery(uint32_t session, int64_t time, int64_t since) {
    Bytes b = Start(CMD_SERVER_MESSAGES_QUERY, session, time, 28);
    PutI64(b.data() + 20, since);
    return b;
}

Bytes BuildRoomMessagesQuery(uint16_t command, uint32_t session, int64_t time, int64_t since, int32_t room) {
    // Bytes 32 to 35 stay zero, although no field is written there.
    Bytes b = Start(command, session, time, 36);
    PutI64(b.data() + 20, since);
    PutU32(b.data() + 28, uint32_t(room));
    return b;
}

// ---- tasks ----------------------------------------------------------------------------------

std::vector<Packet> BuildTaskChunks(uint16_t command, uint32_t session, int64_t time, uint32_t taskId,
                                    const Bytes& payload, const Key& key) {
    std::vector<Packet> chunks;
    Bytes packed;
    if (payload.size() > kMaxPayload || !Compress(payload.data(), payload.size(), packed)) return chunks;
    // Rounded up: 1000 packed bytes make (1000 + 467) / 468 = 3 chunks, holding 468, 468 and 64
    // bytes.
    const uint32_t count = uint32_t((packed.size() + kChunkDataSize - 1) / kChunkDataSize);
    chunks.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        auto buffer = std::make_shared<std::array<uint8_t, kTaskPacketSize>>();
        buffer->fill(0);
        uint8_t* p = buffer->data();
        // Each chunk has the full 512 bytes, a short last one too; its real data length stands at
        // +42 and the rest is zero.
        WriteHeader(p, ChatPacketHeader{kMagic, command, session, time, uint16_t(kTaskPacketSize)});
        PutU16(p + 20, kTaskMarker);
        // Bytes 22 to 29, which ReadTaskChunk takes as receiptTime, stay zero in the chunks built
        // here.
        PutU32(p + 30, taskId);
        PutU32(p + 34, i);
        PutU32(p + 38, count);
        const size_t offset = size_t(i) * kChunkDataSize;
        const size_t length = std::min(kChunkDataSize, packed.size() - offset);
        PutU16(p + 42, uint16_t(length));
        std::memcpy(p + 44, packed.data() + offset, length);
        // Comes after the fields are in place. The header stays in clear, because ReadTaskChunk
        // reads it before it deciphers.
        XxteaBytes(p + 20, int((kTaskPacketSize - kHeaderSize) / 4), key);
        chunks.push_back(std::move(buffer));
    }
    return chunks;
}

bool ReadTaskChunk(const uint8_t* data, size_t size, const Key& key, S_TransferTaskElement& out) {
    if (size != kTaskPacketSize || !ReadHeader(data, size, out.header)) return false;
    // A copy is deciphered, so the received datagram stays as it came. On a false return out may
    // be partly filled.
    std::array<uint8_t, kTaskPacketSize> plain;
    std::memcpy(plain.data(), data, size);
    XxteaBytes(plain.data() + 20, -int((size - kHeaderSize) / 4), key);
    const uint8_t* p = plain.data();
    out.marker = GetU16(p + 20);
    if (out.marker != kTaskMarker) return false;
    out.receiptTime = GetI64(p + 22);
    out.taskId = GetU32(p + 30);
    out.chunkIndex = GetU32(p + 34);
    out.chunkCount = GetU32(p + 38);
    out.dataLength = GetU16(p + 42);
    // The first test also rejects a count of 0. receiptMs is not set here; it is left to the
    // caller.
    if (out.chunkIndex >= out.chunkCount || out.chunkCount > kMaxChunkCount) return false;
    if (out.dataLength == 0 || out.dataLength > kChunkDataSize) return false;
    // Copies the padding along with the data; dataLength tells how many bytes count.
    std::memcpy(out.data.data(), p + 44, kChunkDataSize);
    return true;
}

bool ReassembleTask(const std::map<long, S_TransferTaskElement>& chunks, Bytes& payload, uint16_t& command) {
    payload.clear();
    command = 0;
    if (chunks.empty()) return false;
    Bytes packed;
    // The map is walked in key order, so chunks that arrived out of order still join correctly.
    // chunkCount is not compared here; a missing last chunk shows as a stream without an end,
    // which Uncompress refuses.
    for (const auto& [index, chunk] : chunks)
        packed.insert(packed.end(), chunk.data.begin(), chunk.data.begin() + chunk.dataLength);
    if (!Uncompress(packed.data(), packed.size(), payload)) return false;
    command = chunks.begin()->second.header.command;
    return true;
}

// ---- login ----------------------------------------------------------------------------------

Bytes BuildLogin(uint32_t session, int64_t time, const std::string& game, const std::string& race,
                 const std::string& password) {
    const std::string identity = game + "\n" + race;
    Bytes packed;
    Compress(reinterpret_cast<const uint8_t*>(identity.data()), identity.size(), packed);
    // Names long enough to overflow the 16-bit fields cannot be sent whole; they are refused by the server anyway.
    if (packed.size() > 32767 - 36 || identity.size() > 0xFFFF) packed.clear();
    // After the header come 8 bytes of proof, the flag at +28, the packed size at +32, the
    // inflated size at +34 and the packed identity at +36.
    Bytes b = Start(CMD_LOGIN, session, time, 36 + packed.size());
    // The same time stands in clear in the header; the server can compare it with these two words
    // once deciphered.
    PutI64(b.data() + 20, time);
    XxteaBytes(b.data() + 20, 2, LoginKey(game, race, password, session));
    b[28] = game.empty() ? 1 : 0;
    PutU16(b.data() + 32, uint16_t(packed.size()));
    PutU16(b.data() + 34, uint16_t(packed.empty() ? 0 : identity.size()));
    if (!packed.empty()) std::memcpy(b.data() + 36, packed.data(), packed.size());
    return b;
}

bool ReadLoginAnswer(const uint8_t* data, size_t size, const std::string& game, const std::string& race,
                     const std::string& password, Key& sessionKey) {
    ChatPacketHeader h;
    // The command is not looked at, so the caller must already know this is a login answer.
    // sessionKey is written only past this test.
    if (size < kLoginAnswerSize || !ReadHeader(data, size, h) || data[20] != 1) return false;
    std::memcpy(sessionKey.data(), data + 21, sessionKey.size());
    XxteaBytes(sessionKey.data(), -4, LoginKey(game, race, password, h.session));
    return true;
}

// ---- the server's side of the login and notices ----------------------------------------------

bool ReadLogin(const uint8_t* data, size_t size, S_LOGIN_REQUEST& out, size_t limit) {
    out = S_LOGIN_REQUEST();
    ChatPacketHeader h;
    if (size < 36 || !ReadHeader(data, size, h) || h.command != CMD_LOGIN) return false;
    const size_t n = GetU16(data + 32);
    // The packed identity must fill the datagram to its last byte; this also keeps the read of n
    // bytes inside data.
    if (36 + n != size) return false;
    Bytes identity;
    if (!Uncompress(data + 36, n, identity, limit)) return false;
    const std::string text(identity.begin(), identity.end());
    // The first line feed splits the identity: "G1\nRed" gives G1 and Red, and a leading one gives
    // an empty game.
    const size_t lf = text.find('\n');
    if (lf == std::string::npos) return false;
    std::memcpy(out.proof.data(), data + 20, 8);
    out.emptyGame = data[28] == 1;
    out.game = text.substr(0, lf);
    out.race = text.substr(lf + 1);
    return true;
}

bool CheckLoginProof(const S_LOGIN_REQUEST& request, int64_t time, const Key& k) {
    // Deciphering works in place, so it is done on a copy and the request stays unchanged.
    uint8_t proof[8];
    std::memcpy(proof, request.proof.data(), 8);
    XxteaBytes(proof, -2, k);
    return GetI64(proof) == time;
}

Bytes BuildLoginAnswer(uint32_t session, int64_t time, bool accepted, const Key& sessionKey, const Key& k) {
    Bytes b = Start(CMD_LOGIN_ANSWER, session, time, kLoginAnswerSize);
    // A refusal keeps the same 37 bytes, with the answer byte and the key field left zero.
    if (accepted) {
        b[20] = 1;
        std::memcpy(b.data() + 21, sessionKey.data(), sessionKey.size());
        XxteaBytes(b.data() + 21, 4, k);
    }
    return b;
}

Bytes BuildRoomNotice(uint32_t session, int64_t time, int32_t room, uint8_t flag) {
    Bytes b = Start(CMD_ROOM_NOTICE, session, time, 28);
    PutU32(b.data() + 20, uint32_t(room));
    b[24] = flag;
    return b;
}

}  // namespace CHAT::TRANSPORT
