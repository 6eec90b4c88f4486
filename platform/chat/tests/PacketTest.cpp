/*
 * Checks the chat packet layer from the inside out: the block cipher and login key first, then the
 * 20-byte header, the fixed requests, the chunked tasks and the login exchange. Most tests build a
 * packet with the library and then either read fields at literal offsets, which pins the wire
 * layout, or pass it back through the matching reader. The chunk tests follow the full path:
 * payload, zlib stream, enciphered chunks, a map of chunks by index, and the payload again. Inputs
 * come from fixed seeds and a fixed key, so a failure repeats exactly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "platform/chat/ChatPacket.h"

using namespace CHAT::TRANSPORT;

namespace {

// The standard fixes the output of mt19937, so a seed gives the same bytes with every standard
// library. A longer request with the same seed extends the shorter one, which the payload search
// below uses.
Bytes Random(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    Bytes b(n);
    for (auto& c : b) c = uint8_t(gen());
    return b;
}

std::string Hex(const uint8_t* p, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

// Gives 1, 8, 15 and so on up to 106: sixteen different bytes, so swapped or shifted key bytes
// make another key.
Key TestKey() {
    Key k;
    for (int i = 0; i < 16; ++i) k[size_t(i)] = uint8_t(i * 7 + 1);
    return k;
}

}  // namespace

TEST(ChatCipher, XxteaOfZeroBlockUnderZeroKeyIsThePublishedValue) {
    uint32_t v[2] = {0, 0};
    const uint32_t k[4] = {0, 0, 0, 0};
    Xxtea(v, 2, k);
    uint8_t bytes[8];
    PutU32(bytes, v[0]);
    PutU32(bytes + 4, v[1]);
    EXPECT_EQ(Hex(bytes, 8), "ab043705808c5d57");
}

TEST(ChatCipher, EnciphersAndDeciphersEveryBlockSizeTheProtocolUses) {
    // Two words are the 8-byte login proof, four the 16-byte session key and 123 the 492 bytes
    // behind a chunk's header (512 - 20). A negative count deciphers.
    for (int words : {2, 4, 123}) {
        SCOPED_TRACE(words);
        const Bytes plain = Random(size_t(words) * 4, unsigned(words));
        Bytes b = plain;
        XxteaBytes(b.data(), words, TestKey());
        EXPECT_NE(b, plain);
        XxteaBytes(b.data(), -words, TestKey());
        EXPECT_EQ(b, plain);
    }
}

TEST(ChatCipher, BlocksShorterThanTwoWordsStayUnchanged) {
    Bytes b = {1, 2, 3, 4};
    XxteaBytes(b.data(), 1, TestKey());
    XxteaBytes(b.data(), -1, TestKey());
    EXPECT_EQ(b, (Bytes{1, 2, 3, 4}));
}

TEST(ChatCipher, LoginKeyIsTheDigestOfTheJoinedIdentity) {
    // 4000000000 lies above the signed 32-bit maximum of 2147483647, so the digest also pins the
    // session number as unsigned.
    Key k = LoginKey("Game", "Race", "pw", 4000000000u);
    EXPECT_EQ(Hex(k.data(), 16), "7dddacc48dead8de8756cb33624e3c6c");
    // An empty game makes the text begin with "#".
    k = LoginKey("", "Superuser", "secret", 7);
    EXPECT_EQ(Hex(k.data(), 16), "c22af3059f6dc8f73ec0039a998e262d");
}

TEST(ChatHeader, IsTwentyLittleEndianBytesBehindTheMagic) {
    const Bytes b = BuildRequest(CMD_KEEPALIVE, 0x01020304, 0x1122334455667788LL);
    ASSERT_EQ(b.size(), 20u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "1CXQ");
    // Command at 4 (2 bytes), session at 6 (4), time at 10 (8) and total length at 18 (2). The
    // length 0x14 is 20 and counts the header itself.
    EXPECT_EQ(Hex(b.data() + 4, 16),
              "0600"
              "04030201"
              "8877665544332211"
              "1400");
}

TEST(ChatHeader, ReceiptChecksLengthAndMagic) {
    // Each refused packet below is a copy of this one with a single property changed, so the
    // refusal can only come from that property.
    Bytes good = BuildRequest(CMD_SESSION, 9, 1);
    ChatPacketHeader h;
    EXPECT_TRUE(ReadHeader(good.data(), good.size(), h));
    EXPECT_EQ(h.command, CMD_SESSION);
    EXPECT_EQ(h.session, 9u);

    EXPECT_FALSE(ReadHeader(good.data(), 19, h)) << "shorter than a header";
    Bytes longer = good;
    longer.push_back(0);
    EXPECT_FALSE(ReadHeader(longer.data(), longer.size(), h)) << "length field differs from the count";
    Bytes other = good;
    std::memcpy(other.data(), "1CXR", 4);
    EXPECT_FALSE(ReadHeader(other.data(), other.size(), h)) << "unknown magic";
    // The stop magic is the second one accepted. Only the first four bytes change and the length
    // field still matches; the caller has to tell the two kinds apart by h.magic.
    Bytes stop = good;
    std::memcpy(stop.data(), "DUZA", 4);
    ASSERT_TRUE(ReadHeader(stop.data(), stop.size(), h));
    EXPECT_EQ(h.magic, kStopMagic);
}

TEST(ChatRequests, FixedRequestsHaveTheirSizesAndFields) {
    // Sizes are the 20-byte header plus the fields: one 4-byte id gives 24, two 4-byte values or
    // one 8-byte time give 28.
    EXPECT_EQ(BuildIdRequest(CMD_SUBSCRIBE_ROOM, 1, 0, 77).size(), 24u);
    const Bytes chunk = BuildChunkRequest(1, 0, 5, 2);
    ASSERT_EQ(chunk.size(), 28u);
    EXPECT_EQ(GetU16(chunk.data() + 4), CMD_CHUNK_REQUEST);
    EXPECT_EQ(GetU32(chunk.data() + 20), 5u);
    EXPECT_EQ(GetU32(chunk.data() + 24), 2u);
    const Bytes server = BuildServerMessagesQuery(1, 0, -5);
    ASSERT_EQ(server.size(), 28u);
    // A negative time shows that all eight bytes are written and read back with their sign.
    EXPECT_EQ(GetI64(server.data() + 20), -5);
    const Bytes room = BuildRoomMessagesQuery(CMD_ROOM_CHECK, 1, 0, 1000, 42);
    ASSERT_EQ(room.size(), 36u);
    EXPECT_EQ(GetI64(room.data() + 20), 1000);
    EXPECT_EQ(GetI32(room.data() + 28), 42);
}

TEST(ChatRequests, GameNamesArePaddedStrictlyPastTheirLength) {
    struct Case {
        std::string game;
        size_t races, messages;
    };
    // The name area is (length / 4 + 1) * 4 bytes, so at least one zero follows the name. "abc"
    // takes 4 bytes and gives 28 + 4 = 32, while "abcd" already takes 8 and gives 36. The messages
    // query is 8 bytes longer because a time stands before the name length.
    const Case cases[] = {{"", 32, 40}, {"a", 32, 40}, {"abc", 32, 40}, {"abcd", 36, 44}, {"abcde", 36, 44}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.game);
        const Bytes races = BuildRacesQuery(1, 0, 12, c.game);
        const Bytes subscribe = BuildSubscribeGame(1, 0, 3, c.game);
        const Bytes messages = BuildGameMessagesQuery(1, 0, 3, 99, c.game);
        EXPECT_EQ(races.size(), c.races);
        EXPECT_EQ(subscribe.size(), c.races);
        EXPECT_EQ(messages.size(), c.messages);
        EXPECT_EQ(GetU16(races.data() + 18), c.races);
        EXPECT_EQ(GetI32(races.data() + 20), 12);
        // The name length excludes the padding, whereas the header length at 18 includes it.
        EXPECT_EQ(GetU32(races.data() + 24), c.game.size());
        EXPECT_EQ(std::string(races.begin() + 28, races.begin() + 28 + long(c.game.size())), c.game);
        EXPECT_EQ(GetI64(messages.data() + 24), 99);
        EXPECT_EQ(GetU32(messages.data() + 32), c.game.size());
        for (size_t i = 28 + c.game.size(); i < races.size(); ++i) EXPECT_EQ(races[i], 0) << "padding";
    }
}

namespace {
// A payload whose zlib stream has exactly the given size (random bytes do not compress).
Bytes PayloadPackingTo(size_t packed) {
    // Looks for a fitting size within 40 bytes either side of the target, as the zlib overhead is
    // not computed here. The lower bound stops at 0 because the unsigned subtraction would wrap
    // for small targets.
    for (size_t n = packed > 40 ? packed - 40 : 0; n < packed + 40; ++n) {
        const Bytes p = Random(n, 5);
        Bytes z;
        Compress(p.data(), p.size(), z);
        if (z.size() == packed) return p;
    }
    ADD_FAILURE() << "no payload packs to " << packed;
    return {};
}
}  // namespace

TEST(ChatTasks, ChunksAre512BytesAndSplitAt468) {
    struct Case {
        size_t packed;
        std::vector<uint16_t> lengths;
    };
    // A chunk is 20 header bytes, 24 bytes of task fields and 468 of data. A stream of 469
    // therefore needs a second chunk for one byte, and 1000 splits into 468 + 468 + 64.
    const Case cases[] = {{468, {468}}, {469, {468, 1}}, {1000, {468, 468, 64}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.packed);
        const Bytes payload = PayloadPackingTo(c.packed);
        const std::vector<Packet> chunks = BuildTaskChunks(CMD_CHAT_TEXT, 7, 100, 55, payload, TestKey());
        ASSERT_EQ(chunks.size(), c.lengths.size());
        std::map<long, S_TransferTaskElement> held;
        for (size_t i = 0; i < chunks.size(); ++i) {
            const auto& raw = *chunks[i];
            // Length and session are read without the key, since the header stays plain and the
            // cipher starts at byte 20. Even a chunk with one data byte is sent at the full 512.
            EXPECT_EQ(GetU16(raw.data() + 18), 512);
            EXPECT_EQ(GetU32(raw.data() + 6), 7u);
            S_TransferTaskElement e;
            ASSERT_TRUE(ReadTaskChunk(raw.data(), raw.size(), TestKey(), e));
            EXPECT_EQ(e.taskId, 55u);
            EXPECT_EQ(e.chunkIndex, i);
            EXPECT_EQ(e.chunkCount, chunks.size());
            EXPECT_EQ(e.dataLength, c.lengths[i]);
            EXPECT_EQ(e.receiptTime, 0);
            for (size_t k = e.dataLength; k < kChunkDataSize; ++k) ASSERT_EQ(e.data[k], 0) << "zero fill";
            held.emplace(long(i), e);
        }
        Bytes back;
        uint16_t command = 0;
        ASSERT_TRUE(ReassembleTask(held, back, command));
        EXPECT_EQ(command, CMD_CHAT_TEXT);
        EXPECT_EQ(back, payload);
    }
}

TEST(ChatTasks, AChunkUnderAnotherKeyShowsNoMarker) {
    const std::vector<Packet> chunks = BuildTaskChunks(CMD_STATE, 1, 0, 1, Bytes(10, 'x'), TestKey());
    ASSERT_EQ(chunks.size(), 1u);
    S_TransferTaskElement e;
    // The marker is the sign of a correct key: deciphering with another one does not bring it
    // back, and the chunk is refused. The next line shows that the right key does not help a chunk
    // of the wrong size.
    EXPECT_FALSE(ReadTaskChunk(chunks[0]->data(), 512, Key{}, e));
    EXPECT_FALSE(ReadTaskChunk(chunks[0]->data(), 511, TestKey(), e));
}

TEST(ChatTasks, ChunkCountsOutOfBoundsAreRefused) {
    struct Case {
        uint32_t index, count;
        uint16_t length;
        bool ok;
    };
    // The index must be below the count, the length from 1 to 468 and the count at most
    // kMaxChunkCount. The accepted first case shows that the hand-made chunk is otherwise valid.
    const Case cases[] = {{0, 1, 1, true},  {1, 1, 1, false},   {3, 2, 1, false},
                          {0, 1, 0, false}, {0, 1, 469, false}, {0, kMaxChunkCount + 1, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << "/" << c.count << " len " << c.length);
        std::array<uint8_t, 512> raw{};
        WriteHeader(raw.data(), ChatPacketHeader{kMagic, CMD_STATE, 1, 0, 512});
        PutU16(raw.data() + 20, kTaskMarker);
        PutU32(raw.data() + 34, c.index);
        PutU32(raw.data() + 38, c.count);
        PutU16(raw.data() + 42, c.length);
        // Must come after the fields are written, because the reader deciphers these 123 words
        // before it looks at the marker and the bounds.
        XxteaBytes(raw.data() + 20, 123, TestKey());
        S_TransferTaskElement e;
        EXPECT_EQ(ReadTaskChunk(raw.data(), raw.size(), TestKey(), e), c.ok);
    }
}

TEST(ChatTasks, CommandComesFromTheLowestIndexChunk) {
    const Bytes payload = Random(1500, 9);
    // Both tasks share everything but the command, so their chunks carry the same slices of one
    // zlib stream and can be mixed without damaging it.
    const auto first = BuildTaskChunks(CMD_ROOMS, 1, 0, 3, payload, TestKey());
    const auto other = BuildTaskChunks(CMD_ROOM_USERS, 1, 0, 3, payload, TestKey());
    ASSERT_GE(first.size(), 3u);
    std::map<long, S_TransferTaskElement> held;
    // Testing before decrementing lets the unsigned index reach 0 without wrapping. The map orders
    // the chunks by index, so arrival order does not matter.
    for (size_t i = first.size(); i-- > 0;) {  // last chunk first, lowest index last
        S_TransferTaskElement e;
        ASSERT_TRUE(ReadTaskChunk((i == 0 ? first : other)[i]->data(), 512, TestKey(), e));
        held.emplace(long(i), e);
    }
    Bytes back;
    uint16_t command = 0;
    ASSERT_TRUE(ReassembleTask(held, back, command));
    EXPECT_EQ(command, CMD_ROOMS);
    EXPECT_EQ(back, payload);
}

TEST(ChatTasks, DamagedOrOversizedStreamsDoNotInflate) {
    Bytes out;
    const Bytes junk = Random(300, 1);
    EXPECT_FALSE(Uncompress(junk.data(), junk.size(), out));
    EXPECT_TRUE(out.empty());

    // One byte past the limit, yet it packs to under 10000 bytes, so the limit has to be applied
    // to the inflated size and not to the packed one.
    const Bytes zeros(kMaxPayload + 1, 0);
    Bytes packed;
    ASSERT_TRUE(Compress(zeros.data(), zeros.size(), packed));
    EXPECT_LT(packed.size(), 10000u);
    EXPECT_FALSE(Uncompress(packed.data(), packed.size(), out)) << "inflates past the limit";

    Bytes cut;
    ASSERT_TRUE(Compress(junk.data(), junk.size(), cut));
    // A zlib stream ends in a 4-byte checksum; cutting six bytes also removes the end of the
    // compressed data.
    cut.resize(cut.size() - 6);
    EXPECT_FALSE(Uncompress(cut.data(), cut.size(), out)) << "stream cut short";
    EXPECT_TRUE(BuildTaskChunks(CMD_CHAT_TEXT, 1, 0, 1, zeros, TestKey()).empty()) << "too large to send";
}

TEST(ChatLogin, CarriesTheProofAndThePackedIdentity) {
    struct Case {
        std::string game;
        uint8_t flag;
    };
    for (const Case& c : {Case{"Game", 0}, Case{"", 1}}) {
        SCOPED_TRACE(c.game);
        const int64_t t = 1700000000;
        const Bytes b = BuildLogin(4000000000u, t, c.game, "Race", "pw");
        ChatPacketHeader h;
        ASSERT_TRUE(ReadHeader(b.data(), b.size(), h));
        EXPECT_EQ(h.command, CMD_LOGIN);
        EXPECT_EQ(h.session, 4000000000u);
        EXPECT_EQ(h.time, t);
        // Copied out because the cipher works in place and the packet is const. The proof is the
        // header's time enciphered under the login key, so deciphering it must give t again.
        Bytes proof(b.begin() + 20, b.begin() + 28);
        XxteaBytes(proof.data(), -2, LoginKey(c.game, "Race", "pw", 4000000000u));
        EXPECT_EQ(GetI64(proof.data()), t);
        // The flag is 1 when the game is empty. The packed length follows at 32, the plain length
        // at 34 and the zlib stream from 36.
        EXPECT_EQ(b[28], c.flag);
        const uint16_t n = GetU16(b.data() + 32);
        EXPECT_EQ(b.size(), 36u + n);
        Bytes identity;
        ASSERT_TRUE(Uncompress(b.data() + 36, n, identity));
        // The newline stays when the game is empty: "Game" gives 9 bytes, the empty game 5.
        EXPECT_EQ(std::string(identity.begin(), identity.end()), c.game + "\nRace");
        EXPECT_EQ(GetU16(b.data() + 34), identity.size());
    }
}

TEST(ChatLogin, AnswerYieldsTheSessionKeyOnlyWhenAccepted) {
    const Key session = TestKey();
    auto answer = [&](uint8_t verdict) {
        // 37 bytes are the header, one verdict byte and the 16-byte session key. Only the key is
        // enciphered, under the login key for the same session number as in the header.
        Bytes b(37, 0);
        WriteHeader(b.data(), ChatPacketHeader{kMagic, CMD_LOGIN_ANSWER, 12, 0, 37});
        b[20] = verdict;
        std::memcpy(b.data() + 21, session.data(), 16);
        XxteaBytes(b.data() + 21, 4, LoginKey("G", "R", "P", 12));
        return b;
    };
    Key got{};
    Bytes ok = answer(1);
    ASSERT_TRUE(ReadLoginAnswer(ok.data(), ok.size(), "G", "R", "P", got));
    EXPECT_EQ(got, session);
    Bytes refused = answer(2);
    EXPECT_FALSE(ReadLoginAnswer(refused.data(), refused.size(), "G", "R", "P", got));
    // The verdict is plain, so a wrong password still returns true and merely yields a different
    // key. The return value means that the server accepted, not that the key is right.
    ASSERT_TRUE(ReadLoginAnswer(ok.data(), ok.size(), "G", "R", "wrong", got));
    EXPECT_NE(got, session) << "another password cannot recover the key";
}
