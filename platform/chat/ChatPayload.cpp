/*
 * Builds and parses the payloads carried by tasks, for client and server alike. A payload has a
 * fixed head followed by tables and texts; (offset, length) pairs point to the texts, counted from
 * a base just behind the head. The parsers read through a Reader, which checks each access against
 * the payload's end, and they check a whole table before walking it. Each builder must agree with
 * its parser on field order and entry sizes, because nothing in the bytes describes the layout.
 */
#include "platform/chat/ChatPayload.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace CHAT::TRANSPORT {

namespace {

void Append(Bytes& b, const std::string& text) { b.insert(b.end(), text.begin(), text.end()); }

void AppendU32(Bytes& b, uint32_t v) {
    uint8_t w[4];
    PutU32(w, v);
    b.insert(b.end(), w, w + 4);
}

// Entry tables of commands 33 and 34: one meaningless byte, then the game's and the race's (offset, length).
void AppendRaceTable(Bytes& b, const std::vector<GameRace>& races) {
    // An entry is 1 + 4 * 4 = 17 bytes, and offsets count from the start of the table, so the
    // first text lies just behind the last entry. One race G1, Red gives (17, 2) and (19, 3).
    uint32_t offset = uint32_t(races.size() * 17);
    for (const GameRace& r : races) {
        b.push_back(0);
        AppendU32(b, offset);
        AppendU32(b, uint32_t(r.Game.size()));
        offset += uint32_t(r.Game.size());
        AppendU32(b, offset);
        AppendU32(b, uint32_t(r.Race.size()));
        offset += uint32_t(r.Race.size());
    }
    // The texts must follow in the same order in which the offsets above were added up.
    for (const GameRace& r : races) {
        Append(b, r.Game);
        Append(b, r.Race);
    }
}

// Bounds-checked reads relative to a base inside a payload.
class Reader {
public:
    // Holds a reference, so the payload must outlive the Reader. Parameters named at are positions
    // in the whole payload; offsets passed to Text and Wide count from the base.
    Reader(const Bytes& payload, size_t base) : m_p(payload), m_base(base) {}
    // Written as a subtraction, guarded by the first test, so that a huge size cannot wrap the sum
    // round and pass.
    bool Has(size_t at, size_t size) const { return at <= m_p.size() && size <= m_p.size() - at; }
    // When a read fails, v keeps its old value, here and in the integer reads below.
    bool U8(size_t at, uint8_t& v) const {
        if (!Has(at, 1)) return false;
        v = m_p[at];
        return true;
    }
    bool I32(size_t at, int32_t& v) const {
        if (!Has(at, 4)) return false;
        v = GetI32(m_p.data() + at);
        return true;
    }
    bool U32(size_t at, uint32_t& v) const {
        if (!Has(at, 4)) return false;
        v = GetU32(m_p.data() + at);
        return true;
    }
    bool I64(size_t at, int64_t& v) const {
        if (!Has(at, 8)) return false;
        v = GetI64(m_p.data() + at);
        return true;
    }
    // The (offset, length) pair stored at `at`, a text relative to the base.
    bool TextAt(size_t at, std::string& out) const {
        uint32_t offset = 0, length = 0;
        return U32(at, offset) && U32(at + 4, length) && Text(offset, length, out);
    }
    bool Text(uint32_t offset, uint32_t length, std::string& out) const {
        const size_t start = m_base + offset;
        // The first test catches a sum that wrapped round where size_t has 32 bits.
        if (start < m_base || !Has(start, length)) return false;
        out.assign(reinterpret_cast<const char*>(m_p.data() + start), length);
        return true;
    }
    // length counts bytes, not characters. An odd last byte is dropped: 5 bytes give two
    // characters.
    bool Wide(uint32_t offset, uint32_t length, std::u16string& out) const {
        const size_t start = m_base + offset;
        if (start < m_base || !Has(start, length)) return false;
        out.clear();
        for (uint32_t i = 0; i + 1 < length; i += 2) out.push_back(char16_t(GetU16(m_p.data() + start + i)));
        return true;
    }
    // A table of count entries of size bytes each must fit in the payload.
    bool Table(size_t at, uint64_t count, size_t size) const {
        // The division comes first, so that count * size cannot overflow in the call of Has.
        return count <= std::numeric_limits<size_t>::max() / size && Has(at, size_t(count) * size);
    }

private:
    const Bytes& m_p;
    size_t m_base;
};

// A fixed set, independent of the locale, so that both ends split words alike.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

Bytes BuildGameTextPayload(const std::string& text, const std::string& game) {
    // The head is 17 bytes: the pair of the text, the pair of the game, and a kind byte of 0. Text
    // "hi" for game G1 gives (0, 2), (2, 2), 0 and then "hiG1".
    Bytes b;
    AppendU32(b, 0);
    AppendU32(b, uint32_t(text.size()));
    AppendU32(b, uint32_t(text.size()));
    AppendU32(b, uint32_t(game.size()));
    b.push_back(0);
    Append(b, text);
    Append(b, game);
    return b;
}

Bytes BuildWallTextPayload(const std::string& text) {
    Bytes b;
    AppendU32(b, 0);
    AppendU32(b, uint32_t(text.size()));
    // The game's pair stays in the head as zeros, so the kind byte keeps its place at +16; its
    // value 1 tells the parser to leave that pair alone.
    AppendU32(b, 0);
    AppendU32(b, 0);
    b.push_back(1);
    Append(b, text);
    return b;
}

Bytes BuildRoomTextPayload(const std::string& text, int32_t room) {
    Bytes b;
    // The pair of the text and the room number make a head of 12 bytes, so offset 0 is the first
    // byte behind them.
    AppendU32(b, 0);
    AppendU32(b, uint32_t(text.size()));
    AppendU32(b, uint32_t(room));
    Append(b, text);
    return b;
}

Bytes BuildPrivateRequestPayload(const std::vector<GameRace>& races) {
    Bytes b;
    AppendU32(b, uint32_t(races.size()));
    // This byte brings the head to 5 bytes, where the race table and its offsets begin;
    // ParsePrivateRequest does not read it.
    b.push_back(1);
    AppendRaceTable(b, races);
    return b;
}

Bytes BuildNewRoomPayload(const std::vector<GameRace>& races, const std::u16string& title) {
    // The title stands behind the table and its texts, so their total length must be known before
    // the head is written. For one race G1, Red the title's offset is 17 + 5 = 22.
    size_t texts = 0;
    for (const GameRace& r : races) texts += r.Game.size() + r.Race.size();
    Bytes b;
    AppendU32(b, uint32_t(races.size()));
    AppendU32(b, uint32_t(races.size() * 17 + texts));
    // The length is in bytes, two for each UTF-16 unit.
    AppendU32(b, uint32_t(title.size() * 2));
    AppendRaceTable(b, races);
    for (char16_t c : title) {
        b.push_back(uint8_t(c));
        b.push_back(uint8_t(c >> 8));
    }
    return b;
}

std::vector<std::string> SplitWords(const std::string& text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsBlank(text[i])) ++i;
        const size_t start = i;
        while (i < text.size() && !IsBlank(text[i])) ++i;
        // Blanks at the end of the text leave an empty word, which is not kept; a run of blanks
        // between words counts as one.
        if (i > start) words.emplace_back(text, start, i - start);
    }
    return words;
}

// Reads leading digits after optional blanks and a sign, and stops at the first other character:
// "12x" gives 12, an empty word 0.
int64_t ReadDecimal(const std::string& word) {
    size_t i = 0;
    while (i < word.size() && IsBlank(word[i])) ++i;
    bool negative = false;
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) negative = word[i++] == '-';
    uint64_t value = 0;
    for (; i < word.size() && word[i] >= '0' && word[i] <= '9'; ++i) {
        // An overflow wraps round in unsigned arithmetic, and dividing back then no longer gives
        // value.
        const uint64_t next = value * 10 + uint64_t(word[i] - '0');
        if (next / 10 != value) break;  // stays at what fitted
        value = next;
    }
    // Negated while unsigned, which is defined for each value; 5 becomes 2^64 - 5 and converts to
    // -5.
    return negative ? int64_t(0 - value) : int64_t(value);
}

bool ParseDataSync(const Bytes& payload, S_DATA_SYNC_PARAM& out) {
    out.Games.clear();
    const Reader r(payload, 10);
    uint8_t lo = 0, hi = 0;
    std::string text;
    if (!r.U8(0, lo) || !r.U8(1, hi) || !r.TextAt(2, text)) return false;
    // The count is a signed 16-bit number, low byte first, so 32768 and above come out negative.
    const int count = int16_t(uint16_t(lo | (hi << 8)));
    const std::vector<std::string> words = SplitWords(text);
    // Each game takes three words: name, time and flag. The division forgives one or two words too
    // many: 7 words still match a count of 2. A mismatch is no failure; the caller gets true and
    // an empty list.
    if (count < 0 || words.size() / 3 != size_t(count)) return true;  // reported with no games
    for (int i = 0; i < count; ++i) {
        S_DATA_SYNC_ITEM item;
        item.Game = words[size_t(3 * i)];
        item.LastMessageTime = ReadDecimal(words[size_t(3 * i + 1)]);
        item.Flag = ReadDecimal(words[size_t(3 * i + 2)]) > 0;
        out.Games.push_back(std::move(item));
    }
    return true;
}

bool ParseSuperusers(const Bytes& payload, S_SUPERUSERS_PARAM& out) {
    out.Names.clear();
    const Reader r(payload, 10);
    std::string text;
    if (!r.TextAt(2, text)) return false;
    // The two bytes before the pair are not read; the words themselves tell how many names there
    // are.
    for (std::string& word : SplitWords(text)) out.Names.push_back(S_SUPERUSER_ENTRY{0, std::move(word)});
    return true;
}

// Reads a 49-byte head, then a table of 10-byte entries, then, for the full list, names, aliases
// and teams as texts. Races are gathered in local lists and handed over at the end, so after a
// failure out has no races, but Short is already set.
bool ParseRaces(const Bytes& payload, bool shortList, S_RACES_PARAM& out) {
    out.Races.clear();
    out.Game.clear();
    out.Turn = 0;
    out.Short = shortList ? 1 : 0;
    const Reader r(payload, 49);
    uint8_t lo = 0, hi = 0;
    int32_t turn = 0;
    uint32_t tableOffset = 0;
    std::string game;
    if (!r.U8(0, lo) || !r.U8(1, hi) || !r.I32(4, turn) || !r.TextAt(8, game) || !r.U32(16, tableOffset)) return false;
    const int count = int16_t(uint16_t(lo | (hi << 8)));
    const size_t table = 49 + size_t(tableOffset);
    // The table is checked as a whole, so the results of the reads in the loop below need no test.
    if (count < 0 || !r.Table(table, uint64_t(count), 10)) return false;
    std::vector<S_CHAT_RACE_ITEM> races;
    std::vector<int32_t> aliasIndex;
    for (int i = 0; i < count; ++i) {
        const size_t at = table + size_t(i) * 10;
        S_CHAT_RACE_ITEM item;
        // An index into the list of alias words, kept aside until that text is read; -1 stands for
        // no alias.
        int32_t alias = -1;
        r.I32(at, item.Number);
        r.I32(at + 4, alias);
        r.U8(at + 8, item.State1);
        r.U8(at + 9, item.State2);
        races.push_back(std::move(item));
        aliasIndex.push_back(alias);
    }
    if (!shortList) {
        std::string names, aliases, teams;
        uint8_t hasTeams = 0;
        if (!r.TextAt(24, names) || !r.TextAt(32, aliases) || !r.U8(48, hasTeams)) return false;
        if (hasTeams && !r.TextAt(40, teams)) return false;
        const std::vector<std::string> nameWords = SplitWords(names);
        // Names belong to the entries by position; entries beyond the last word keep an empty
        // name.
        for (size_t i = 0; i < races.size() && i < nameWords.size(); ++i) races[i].Name = nameWords[i];
        const std::vector<std::string> aliasWords = SplitWords(aliases);
        for (size_t i = 0; i < races.size(); ++i)
            if (aliasIndex[i] >= 0 && size_t(aliasIndex[i]) < aliasWords.size())
                races[i].Alias = aliasWords[size_t(aliasIndex[i])];
        if (hasTeams && !teams.empty()) {
            // Each line of the text is a team, numbered from 0, and its first word is the leader.
            // "Red Blue\r\nGreen" puts Red and Blue in team 0 and Green in team 1, with Red and
            // Green as leaders.
            int line = 0;
            size_t i = teams.find_first_not_of("\r\n");
            while (i != std::string::npos && i < teams.size()) {
                const size_t end = teams.find_first_of("\r\n", i);
                const std::string text = teams.substr(i, end == std::string::npos ? std::string::npos : end - i);
                bool first = true;
                for (const std::string& word : SplitWords(text)) {
                    for (S_CHAT_RACE_ITEM& race : races) {
                        // The first race with the name is taken; a word that matches none is
                        // passed over. A race named on two lines keeps the later team.
                        if (race.Name != word) continue;
                        if (first && race.TeamLeader == 0) race.TeamLeader = 1;
                        race.Team = line;
                        break;
                    }
                    // Cleared even when the first word matched no race, so the second word does
                    // not become leader in its place.
                    first = false;
                }
                if (end == std::string::npos) break;
                // Skips the whole run of line breaks, so \r\n counts once and blank lines use up
                // no team number. Line breaks at the end of the text start no further team.
                i = teams.find_first_not_of("\r\n", end);
                if (i == std::string::npos) break;
                ++line;
            }
        }
    }
    out.Game = std::move(game);
    out.Turn = turn;
    out.Races = std::move(races);
    return true;
}

bool ParseMessages(const Bytes& payload, bool serverWide, S_MESSAGES_PARAM& out) {
    out.Messages.clear();
    // Behind the 4-byte count stands one byte in the server-wide form and a 4-byte key in the
    // other, so the table starts at 5 or 8.
    const size_t base = serverWide ? 5 : 8;
    const Reader r(payload, base);
    uint32_t count = 0;
    int32_t key = -1;
    // Checking the table before the reserve below bounds count by the payload's size; a count of
    // four thousand million in a short payload is refused without allocating for it.
    if (!r.U32(0, count) || (!serverWide && !r.I32(4, key)) || !r.Table(base, count, 32)) return false;
    out.Key = serverWide ? -1 : key;
    std::vector<S_CHAT_MESSAGE_ITEM> messages;
    messages.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        // An entry is 32 bytes: pairs for tip, author and body, then the 8-byte time.
        const size_t at = base + size_t(i) * 32;
        S_CHAT_MESSAGE_ITEM m;
        if (!r.TextAt(at, m.Tip) || !r.TextAt(at + 8, m.Author) || !r.TextAt(at + 16, m.Body) ||
            !r.I64(at + 24, m.Time))
            return false;
        messages.push_back(std::move(m));
    }
    out.Messages = std::move(messages);
    return true;
}

bool ParseChatRooms(const Bytes& payload, S_CHAT_ROOMS_PARAM& out) {
    out.Rooms.clear();
    const Reader r(payload, 12);
    uint32_t count = 0;
    // Value2 comes before Value1 in the head, as BuildChatRoomsPayload writes them. Both may
    // already be set when false is returned.
    if (!r.U32(0, count) || !r.I32(4, out.Value2) || !r.I32(8, out.Value1) || !r.Table(12, count, 25)) return false;
    std::vector<S_CHAT_ROOM_ITEM> rooms;
    rooms.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        // An entry takes 25 bytes: id, the title's pair, two values, the kind byte at +20 and the
        // third value at +21.
        const size_t at = 12 + size_t(i) * 25;
        S_CHAT_ROOM_ITEM room;
        uint32_t offset = 0, length = 0;
        r.I32(at, room.Id);
        r.U32(at + 4, offset);
        r.U32(at + 8, length);
        r.I32(at + 12, room.Value1);
        r.I32(at + 16, room.Value2);
        r.U8(at + 20, room.Kind);
        r.I32(at + 21, room.Value3);
        // Unlike the fixed fields, the title lies outside the checked table, so this read can
        // still fail.
        if (!r.Wide(offset, length, room.Title)) return false;
        rooms.push_back(std::move(room));
    }
    out.Rooms = std::move(rooms);
    return true;
}

bool ParseRoomUsers(const Bytes& payload, S_ROOM_USERS_PARAM& out) {
    out.Users.clear();
    const Reader r(payload, 12);
    uint32_t count = 0;
    if (!r.U32(0, count) || !r.I32(4, out.Value) || !r.I32(8, out.RoomId) || !r.Table(12, count, 22)) return false;
    std::vector<S_ROOM_USER_ITEM> users;
    users.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        // An entry takes 22 bytes: two state bytes, a value, and the pairs of game and race at +6
        // and +14.
        const size_t at = 12 + size_t(i) * 22;
        S_ROOM_USER_ITEM user;
        r.U8(at, user.State1);
        r.U8(at + 1, user.State2);
        r.I32(at + 2, user.Value);
        if (!r.TextAt(at + 6, user.Game) || !r.TextAt(at + 14, user.Race)) return false;
        users.push_back(std::move(user));
    }
    out.Users = std::move(users);
    return true;
}

// ---- the server's side ----------------------------------------------------------------------

bool ParseGameOrWallText(const Bytes& payload, S_RECEIVED_TEXT& out) {
    out = S_RECEIVED_TEXT();
    const Reader r(payload, 17);
    uint8_t kind = 0;
    if (!r.U8(16, kind) || !r.TextAt(0, out.Text)) return false;
    out.Wall = kind == 1;
    // The game's pair is read for a game text alone; in a wall text it means nothing.
    if (!out.Wall && !r.TextAt(8, out.Game)) return false;
    return true;
}

bool ParseRoomText(const Bytes& payload, S_RECEIVED_TEXT& out) {
    out = S_RECEIVED_TEXT();
    const Reader r(payload, 12);
    return r.I32(8, out.RoomId) && r.TextAt(0, out.Text);
}

namespace {
// table is both where the entries start and, in both callers, the Reader's base, which is what
// AppendRaceTable counts its offsets from. After a false return, races may hold the entries read
// so far.
bool ParseRaceTable(const Reader& r, size_t table, uint32_t count, std::vector<GameRace>& races) {
    races.clear();
    if (!r.Table(table, count, 17)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = table + size_t(i) * 17;
        GameRace race;
        // Reading starts at at + 1 to pass over the entry's first byte.
        if (!r.TextAt(at + 1, race.Game) || !r.TextAt(at + 9, race.Race)) return false;
        races.push_back(std::move(race));
    }
    return true;
}
}  // namespace

bool ParsePrivateRequest(const Bytes& payload, std::vector<GameRace>& races) {
    const Reader r(payload, 5);
    uint32_t count = 0;
    if (!r.U32(0, count)) return false;
    return ParseRaceTable(r, 5, count, races);
}

bool ParseNewRoom(const Bytes& payload, std::vector<GameRace>& races, std::u16string& title) {
    title.clear();
    const Reader r(payload, 12);
    uint32_t count = 0, offset = 0, length = 0;
    if (!r.U32(0, count) || !r.U32(4, offset) || !r.U32(8, length)) return false;
    // The title's offset counts from the end of the 12-byte head, like those in the race table,
    // and its length is in bytes.
    return ParseRaceTable(r, 12, count, races) && r.Wide(offset, length, title);
}

Bytes BuildDataSyncPayload(const std::vector<S_DATA_SYNC_ITEM>& games) {
    std::string text;
    for (const S_DATA_SYNC_ITEM& g : games) {
        if (!text.empty()) text += ' ';
        // ParseDataSync splits at blanks and counts three words for each game, so a name must be a
        // single word. G1 with time 1000 and the flag set becomes "G1 1000 1".
        text += g.Game + ' ' + std::to_string(g.LastMessageTime) + ' ' + (g.Flag ? "1" : "0");
    }
    Bytes b;
    // The parser reads the count as signed, so 32767 is the largest it can take.
    const uint16_t count = uint16_t(std::min<size_t>(games.size(), 0x7FFF));
    b.push_back(uint8_t(count));
    b.push_back(uint8_t(count >> 8));
    AppendU32(b, 0);
    AppendU32(b, uint32_t(text.size()));
    Append(b, text);
    return b;
}

Bytes BuildSuperusersPayload(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names) {
        if (!text.empty()) text += ' ';
        text += n;
    }
    // Two zero bytes keep the pair at +2, where ParseSuperusers looks for it.
    Bytes b{0, 0};
    AppendU32(b, 0);
    AppendU32(b, uint32_t(text.size()));
    Append(b, text);
    return b;
}

Bytes BuildRacesPayload(const std::string& game, int32_t turn, const std::vector<S_CHAT_RACE_ITEM>& races,
                        const std::vector<std::vector<std::string>>& teams, bool shortList) {
    std::vector<std::string> aliases;
    std::vector<int32_t> aliasIndex;
    for (const S_CHAT_RACE_ITEM& race : races) {
        int32_t index = -1;
        if (!race.Alias.empty()) {
            auto it = std::find(aliases.begin(), aliases.end(), race.Alias);
            // Races with the same alias share one entry. For a new alias, find gives end(), whose
            // distance is the position the alias is about to get; it is taken before push_back,
            // which may invalidate the iterator.
            index = int32_t(it - aliases.begin());
            if (it == aliases.end()) aliases.push_back(race.Alias);
        }
        aliasIndex.push_back(index);
    }
    auto joined = [](const std::vector<std::string>& words, const char* separator) {
        std::string text;
        for (const std::string& w : words) {
            if (!text.empty()) text += separator;
            text += w;
        }
        return text;
    };
    std::vector<std::string> names, lines;
    for (const S_CHAT_RACE_ITEM& race : races) names.push_back(race.Name);
    for (const auto& team : teams)
        if (!team.empty()) lines.push_back(joined(team, " "));
    const std::string namesText = shortList ? std::string() : joined(names, " ");
    const std::string aliasText = shortList ? std::string() : joined(aliases, " ");
    const std::string teamText = shortList ? std::string() : joined(lines, "\r\n");

    // Everything behind the head is laid out first, because the head holds the positions reached
    // here. Offset 0 of this block is byte 49 of the payload.
    Bytes data;
    const uint32_t gameAt = 0;
    Append(data, game);
    const uint32_t tableAt = uint32_t(data.size());
    for (size_t i = 0; i < races.size(); ++i) {
        AppendU32(data, uint32_t(races[i].Number));
        // An index of -1 is stored as FF FF FF FF and reads back as -1. The short list keeps these
        // indexes although it carries no alias text.
        AppendU32(data, uint32_t(aliasIndex[i]));
        data.push_back(races[i].State1);
        data.push_back(races[i].State2);
    }
    const uint32_t namesAt = uint32_t(data.size());
    Append(data, namesText);
    const uint32_t aliasesAt = uint32_t(data.size());
    Append(data, aliasText);
    const uint32_t teamsAt = uint32_t(data.size());
    Append(data, teamText);

    Bytes b;
    const uint16_t count = uint16_t(std::min<size_t>(races.size(), 0x7FFF));
    b.push_back(uint8_t(count));
    b.push_back(uint8_t(count >> 8));
    // Two filler bytes put the turn at +4.
    b.push_back(0);
    b.push_back(0);
    AppendU32(b, uint32_t(turn));
    AppendU32(b, gameAt);
    AppendU32(b, uint32_t(game.size()));
    AppendU32(b, tableAt);
    AppendU32(b, uint32_t(races.size() * 10));
    AppendU32(b, namesAt);
    AppendU32(b, uint32_t(namesText.size()));
    AppendU32(b, aliasesAt);
    AppendU32(b, uint32_t(aliasText.size()));
    AppendU32(b, teamsAt);
    AppendU32(b, uint32_t(teamText.size()));
    // The last byte of the head, at +48; 0 tells ParseRaces to leave the teams' pair unread.
    b.push_back(teamText.empty() ? 0 : 1);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

Bytes BuildMessagesPayload(const std::vector<S_CHAT_MESSAGE_ITEM>& messages, int32_t key, bool serverWide) {
    Bytes b;
    AppendU32(b, uint32_t(messages.size()));
    if (serverWide)
        b.push_back(0);
    else
        AppendU32(b, uint32_t(key));
    // Offsets count from the table, so they do not depend on the form of the head. Texts "a", "bc"
    // and "def" of a single message lie at 32, 33 and 35.
    uint32_t offset = uint32_t(messages.size() * 32);
    for (const S_CHAT_MESSAGE_ITEM& m : messages) {
        for (const std::string* s : {&m.Tip, &m.Author, &m.Body}) {
            AppendU32(b, offset);
            AppendU32(b, uint32_t(s->size()));
            offset += uint32_t(s->size());
        }
        uint8_t t[8];
        PutI64(t, m.Time);
        b.insert(b.end(), t, t + 8);
    }
    for (const S_CHAT_MESSAGE_ITEM& m : messages) {
        Append(b, m.Tip);
        Append(b, m.Author);
        Append(b, m.Body);
    }
    return b;
}

Bytes BuildChatRoomsPayload(const std::vector<S_CHAT_ROOM_ITEM>& rooms, int32_t value1, int32_t value2) {
    Bytes b;
    AppendU32(b, uint32_t(rooms.size()));
    // value2 goes first, the reverse of the parameter order; ParseChatRooms reads them back in
    // this order.
    AppendU32(b, uint32_t(value2));
    AppendU32(b, uint32_t(value1));
    uint32_t offset = uint32_t(rooms.size() * 25);
    for (const S_CHAT_ROOM_ITEM& room : rooms) {
        AppendU32(b, uint32_t(room.Id));
        AppendU32(b, offset);
        AppendU32(b, uint32_t(room.Title.size() * 2));
        // The offset moves on in bytes, two for each character, to match the titles written below.
        offset += uint32_t(room.Title.size() * 2);
        AppendU32(b, uint32_t(room.Value1));
        AppendU32(b, uint32_t(room.Value2));
        b.push_back(room.Kind);
        AppendU32(b, uint32_t(room.Value3));
    }
    for (const S_CHAT_ROOM_ITEM& room : rooms)
        for (char16_t c : room.Title) {
            b.push_back(uint8_t(c));
            b.push_back(uint8_t(c >> 8));
        }
    return b;
}

Bytes BuildRoomUsersPayload(int32_t value, int32_t roomId, const std::vector<S_ROOM_USER_ITEM>& users) {
    Bytes b;
    AppendU32(b, uint32_t(users.size()));
    AppendU32(b, uint32_t(value));
    AppendU32(b, uint32_t(roomId));
    // The first text lies behind 22 bytes for each user: 44 for two users.
    uint32_t offset = uint32_t(users.size() * 22);
    for (const S_ROOM_USER_ITEM& u : users) {
        b.push_back(u.State1);
        b.push_back(u.State2);
        AppendU32(b, uint32_t(u.Value));
        AppendU32(b, offset);
        AppendU32(b, uint32_t(u.Game.size()));
        offset += uint32_t(u.Game.size());
        AppendU32(b, offset);
        AppendU32(b, uint32_t(u.Race.size()));
        offset += uint32_t(u.Race.size());
    }
    // Game and race alternate user by user, in step with the offsets stored above.
    for (const S_ROOM_USER_ITEM& u : users) {
        Append(b, u.Game);
        Append(b, u.Race);
    }
    return b;
}

}  // namespace CHAT::TRANSPORT
