/*
 * Appends integers in little-endian order and raw strings to a byte vector, and composes whole
 * payloads from them. Each payload starts with a fixed part, followed by a table or text, and
 * offsets count from the end of that fixed part. The table builders work out the offsets before
 * the strings are written, so the later string loop must follow exactly the order in which the
 * offsets were advanced. The functions keep no state and do not check sizes or values.
 */
#pragma once
// The server's side of the payloads the client parses, built by hand from
// their layouts, for the parser tests and the fake chat server.
#include <string>
#include <vector>

#include "platform/chat/ChatPacket.h"

namespace chattest {

using CHAT::TRANSPORT::Bytes;

inline void U8(Bytes& b, uint8_t v) { b.push_back(v); }
inline void U16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
// The low byte goes first: 0x01020304 is stored as 04 03 02 01.
inline void U32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
inline void I64(Bytes& b, int64_t v) {
    // The cast to unsigned comes before the shift so that negative times are split by plain bit
    // shifts.
    for (int i = 0; i < 8; ++i) b.push_back(uint8_t(uint64_t(v) >> (8 * i)));
}
// Neither a length nor a closing zero is written; the reader finds the string through the offset
// and length stored elsewhere.
inline void Str(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

// Task 10 and 28: +0 i16 count, +2 offset, +6 length, text from +10.
inline Bytes CountedText(int16_t count, const std::string& text) {
    Bytes b;
    U16(b, uint16_t(count));
    U32(b, 0);
    U32(b, uint32_t(text.size()));
    Str(b, text);
    return b;
}

// One table entry of 32 bytes: three offset and length pairs take 24, the time takes 8.
struct Message {
    int64_t time;
    std::string tip, author, body;
};

// Tasks 24 and 40 (serverWide false) and 29 (true).
inline Bytes Messages(const std::vector<Message>& messages, int32_t key, bool serverWide) {
    Bytes b;
    U32(b, uint32_t(messages.size()));
    if (serverWide)
        U8(b, 0);
    else
        U32(b, uint32_t(key));
    // The strings start right after the table, so two messages put the first one at 64.
    uint32_t offset = uint32_t(messages.size() * 32);
    for (const Message& m : messages) {
        // This order, tip, author, body, must match the loop that writes the strings below, or the
        // offsets point at the wrong text.
        for (const std::string* s : {&m.tip, &m.author, &m.body}) {
            U32(b, offset);
            U32(b, uint32_t(s->size()));
            offset += uint32_t(s->size());
        }
        I64(b, m.time);
    }
    for (const Message& m : messages) {
        Str(b, m.tip);
        Str(b, m.author);
        Str(b, m.body);
    }
    return b;
}

struct Race {
    int32_t number;
    int32_t alias;
    uint8_t s1, s2;
};

// Tasks 14 and 15.
inline Bytes Races(const std::string& game, int32_t turn, const std::vector<Race>& races, const std::string& names,
                   const std::string& aliases, const std::string* teams) {
    // The variable part is built first because the fixed part needs its offsets. For "Gal" and
    // four races the table is at 3, the names at 3 + 40 = 43, and seven bytes of names put the
    // aliases at 50.
    Bytes data;
    const uint32_t gameAt = 0;
    Str(data, game);
    const uint32_t tableAt = uint32_t(data.size());
    for (const Race& r : races) {
        U32(data, uint32_t(r.number));
        U32(data, uint32_t(r.alias));
        U8(data, r.s1);
        U8(data, r.s2);
    }
    const uint32_t namesAt = uint32_t(data.size());
    Str(data, names);
    const uint32_t aliasesAt = uint32_t(data.size());
    Str(data, aliases);
    const uint32_t teamsAt = uint32_t(data.size());
    if (teams) Str(data, *teams);
    Bytes b;
    U16(b, uint16_t(races.size()));
    U16(b, 0);
    U32(b, uint32_t(turn));
    U32(b, gameAt);
    U32(b, uint32_t(game.size()));
    U32(b, tableAt);
    // This length is in bytes, 10 per race: two 32 bit numbers and two single bytes. The count at
    // the very start is in races.
    U32(b, uint32_t(races.size() * 10));
    U32(b, namesAt);
    U32(b, uint32_t(names.size()));
    U32(b, aliasesAt);
    U32(b, uint32_t(aliases.size()));
    U32(b, teamsAt);
    U32(b, teams ? uint32_t(teams->size()) : 0);
    // The flag tells a missing team text from an empty one: null gives 0, an empty string gives 1,
    // and both have length 0.
    U8(b, teams ? 1 : 0);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

struct Room {
    int32_t id;
    std::u16string title;
    int32_t v1, v2;
    uint8_t kind;
    int32_t v3;
};

// Task 37.
inline Bytes Rooms(int32_t at4, int32_t at8, const std::vector<Room>& rooms) {
    Bytes b;
    U32(b, uint32_t(rooms.size()));
    U32(b, uint32_t(at4));
    U32(b, uint32_t(at8));
    // An entry takes 25 bytes: six 32 bit numbers and the kind byte.
    uint32_t offset = uint32_t(rooms.size() * 25);
    for (const Room& r : rooms) {
        U32(b, uint32_t(r.id));
        U32(b, offset);
        // Title lengths are in bytes, two per UTF-16 unit, so "Tea" is stored as 6.
        U32(b, uint32_t(r.title.size() * 2));
        offset += uint32_t(r.title.size() * 2);
        U32(b, uint32_t(r.v1));
        U32(b, uint32_t(r.v2));
        U8(b, r.kind);
        U32(b, uint32_t(r.v3));
    }
    for (const Room& r : rooms)
        for (char16_t c : r.title) U16(b, uint16_t(c));
    return b;
}

struct User {
    uint8_t s1, s2;
    int32_t value;
    std::string game, race;
};

// Task 45.
inline Bytes Users(int32_t value, int32_t room, const std::vector<User>& users) {
    Bytes b;
    U32(b, uint32_t(users.size()));
    U32(b, uint32_t(value));
    U32(b, uint32_t(room));
    // An entry takes 22 bytes: two state bytes, the value, and the offset and length of game and
    // race. The game comes before the race both here and in the string loop.
    uint32_t offset = uint32_t(users.size() * 22);
    for (const User& u : users) {
        U8(b, u.s1);
        U8(b, u.s2);
        U32(b, uint32_t(u.value));
        U32(b, offset);
        U32(b, uint32_t(u.game.size()));
        offset += uint32_t(u.game.size());
        U32(b, offset);
        U32(b, uint32_t(u.race.size()));
        offset += uint32_t(u.race.size());
    }
    for (const User& u : users) {
        Str(b, u.game);
        Str(b, u.race);
    }
    return b;
}

}  // namespace chattest
