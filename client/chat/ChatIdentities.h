#pragma once
// The chosen chat identity of each conversation: which account (signature,
// game) and race speaks there when several connected clients could. The
// application keeps the map for the whole run and stores it in the accounts
// file right after the chat superusers. Not locked: UI thread only.
#include <map>
#include <string>

#include "client/chat/ChatConversation.h"

class CArchive;

struct S_CHAT_IDENTITY {
    std::string Signature;
    std::string Game;
    std::string Race;

    bool operator==(const S_CHAT_IDENTITY&) const = default;
};

using CHAT_IDENTITIES = std::map<S_CHAT_CHANNEL_KEY, S_CHAT_IDENTITY>;

// Stores the map when the archive stores, loads it otherwise: version byte
// (2), count, then per entry in key order the room id as decimal text, the
// key's signature and game and the identity's signature, game and race, all
// wide archive strings. Loading refuses a version of 0 or above 2 with
// CArchiveException(badSchema) before touching the map; version 1 has no
// room ids and held only walls and games (they load as room -1, so that
// entries of one server stay apart); of two equal keys the first read stays. A cut
// record raises endOfFile, the entries read so far staying in the map.
void SerializeChatIdentities(CHAT_IDENTITIES& identities, CArchive& ar);
