/*
 * Saves and restores the identity map through one function, whose direction depends on the
 * archive. Both branches must list the strings of an entry in the same order, because nothing in
 * the stream names the fields. Texts are 8-bit in memory and wide in the archive: AnsiToWString
 * widens them on the way out, Narrow brings them back, and ToInt turns the room id's text into a
 * number again.
 */
#include "client/chat/ChatIdentities.h"

#include <cwchar>

#include "client/foundation/Text.h"
#include "platform/Archive.h"
#include "platform/CodePage.h"

namespace {

constexpr uint8_t kVersion = 2;

// A text that cannot be converted exactly becomes empty.
std::string Narrow(const std::u16string& text) {
    bool exact = true;
    std::string out = WStringToAnsi(text, &exact);
    return exact ? out : std::string();
}

// The decimal value at the start of a text, 0 when there is none (as wtoi reads it).
int32_t ToInt(const std::u16string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i] - u'0');
        // Ends a long run of digits before the 64-bit value can overflow. 2147483648 itself must
        // pass, since "-2147483648" needs it; "99999999999" stops at 9999999999 and is then
        // clamped to 2147483647.
        if (value > int64_t(INT32_MAX) + 1) break;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    if (value < INT32_MIN) value = INT32_MIN;
    return int32_t(value);
}

}  // namespace

void SerializeChatIdentities(CHAT_IDENTITIES& identities, CArchive& ar) {
    if (ar.IsStoring()) {
        ar << kVersion << uint32_t(identities.size());
        for (const auto& [key, identity] : identities) {
            ar.WriteString(AnsiToWString(std::to_string(key.RoomId)));
            ar.WriteString(AnsiToWString(key.Signature));
            ar.WriteString(AnsiToWString(key.Game));
            ar.WriteString(AnsiToWString(identity.Signature));
            ar.WriteString(AnsiToWString(identity.Game));
            ar.WriteString(AnsiToWString(identity.Race));
        }
        return;
    }
    uint8_t version = 0;
    ar >> version;
    if (version == 0 || version > kVersion) throw CArchiveException(CArchiveException::badSchema);
    uint32_t count = 0;
    ar >> count;
    identities.clear();
    for (uint32_t i = 0; i < count; ++i) {
        // For version 1 the room id string must not be read at all, or each later field would
        // shift by one. The test below names version 2 itself, so raising kVersion means
        // revisiting it.
        S_CHAT_CHANNEL_KEY key;
        // Records of version 1 predate rooms: they hold walls and games only.
        key.RoomId = version == 2 ? ToInt(ar.ReadString()) : -1;
        key.Signature = Narrow(ar.ReadString());
        key.Game = Narrow(ar.ReadString());
        S_CHAT_IDENTITY identity;
        identity.Signature = Narrow(ar.ReadString());
        identity.Game = Narrow(ar.ReadString());
        identity.Race = Narrow(ar.ReadString());
        identities.emplace(std::move(key), std::move(identity));
    }
}
