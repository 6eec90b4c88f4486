/*
 * Stores chat conversations as pairs of files, messages in a .cdb and their times and offsets in a
 * .cix, and keeps rooms and superusers in text files of the same folder. Open must come first,
 * since every path is built from the folder it sets. Get opens a conversation on first use,
 * squares index and messages or repairs them, and keeps it; Append, Since and NewestTime go
 * through it. Times within a conversation rise strictly, which the index search relies on. Appends
 * reach the disk for certain when Sync runs. Nothing here takes a lock, so calls must not overlap.
 */
#include "server/chatserver/ChatDatabase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/SafeSave.h"
#include "platform/chat/ChatPacket.h"
#include "server/kernel/TextTrim.h"

namespace CHAT {

using TRANSPORT::GetI64;
using TRANSPORT::GetU32;
using TRANSPORT::PutI64;
using TRANSPORT::PutU32;

namespace {

// The length counts the header too: texts of 0, 3 and 5 bytes give 32. The fields stand at bytes
// 0, 4, 12, 16 and 20, and readers and Append use these offsets directly.
constexpr size_t kRecordHeader = 24;  // u32 length, i64 time, u32 three text lengths
constexpr size_t kIndexEntry = 16;    // i64 time, u64 offset
// The limit of 4194304 bytes covers the header as well. Append refuses longer records and the
// readers take them for damage, so lowering it would make stored messages unreadable.
constexpr uint32_t kMaxRecord = 4u << 20;
// What surrounds the names and passwords of the superusers file.
const std::string kBlanks = " \t\n\r";

// Bytes outside a safe set become %XX, so no name can leave the folder or clash with another.
std::string Encode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The byte must be unsigned: a negative char would give a negative index into the digits for
    // anything above 127.
    for (unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Undoes Encode, so "a%2Fb" becomes "a/b". A percent sign without two more characters that parse
// as hex stays as it is.
std::string Decode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const std::string hex = text.substr(i + 1, 2);
            char* end = nullptr;
            const long v = std::strtol(hex.c_str(), &end, 16);
            if (hex.size() == 2 && end == hex.c_str() + 2) {
                out += char(v);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// An empty text still needs a word, because the rooms file is split at blanks. A real "~" is
// written as %7E, so the two cannot be confused.
std::string Field(const std::string& text) { return text.empty() ? "~" : Encode(text); }
std::string Unfield(const std::string& text) { return text == "~" ? std::string() : Decode(text); }

// A read may return less than asked, so it goes on until the size is met. Reaching the end of the
// file early counts as failure.
bool ReadAll(int fd, uint64_t at, void* buffer, size_t size) {
    auto* p = static_cast<uint8_t*>(buffer);
    while (size > 0) {
        const ssize_t n = ::pread(fd, p, size, off_t(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        at += uint64_t(n);
        size -= size_t(n);
    }
    return true;
}

// On failure a first part may already be in the file; Append therefore truncates both files back.
bool WriteAll(int fd, uint64_t at, const void* buffer, size_t size) {
    const auto* p = static_cast<const uint8_t*>(buffer);
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, p, size, off_t(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        at += uint64_t(n);
        size -= size_t(n);
    }
    return true;
}

// Changes ASCII letters alone, whatever the locale, so the bytes of UTF-8 names stay whole.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// A record header at `at` that holds together: its length fits the texts
// and the bytes, and its time is a time.
bool RecordAt(const uint8_t* bytes, uint64_t at, uint64_t size, uint32_t& length, int64_t& time) {
    if (at + kRecordHeader > size) return false;
    const uint8_t* h = bytes + at;
    length = GetU32(h);
    // Added in 64 bits: three damaged 32-bit lengths could otherwise wrap around to a sum that
    // seems to fit.
    const uint64_t texts = uint64_t(GetU32(h + 12)) + GetU32(h + 16) + GetU32(h + 20);
    if (length > kMaxRecord || length != kRecordHeader + texts || at + length > size) return false;
    time = GetI64(h + 4);
    return time > 0;
}

struct FoundRecord {
    uint64_t at;
    uint32_t length;
    int64_t time;
};

// The longest run of records (in file order) whose times rise strictly: a
// record whose time was damaged is the one left out, not everything after it.
std::vector<FoundRecord> RisingTimes(const std::vector<FoundRecord>& found) {
    std::vector<size_t> tails;  // tails[k]: index of the smallest last record of a run of k + 1
    // Links each record to the one before it in its run; SIZE_MAX marks the start of a run.
    std::vector<size_t> before(found.size(), SIZE_MAX);
    for (size_t i = 0; i < found.size(); ++i) {
        // Finds the first run whose last time is not smaller. An equal time replaces that record
        // instead of extending the run, which keeps the rise strict. Times 1, 2, 90, 3, 4 keep 1,
        // 2, 3, 4: the 3 takes the place of 90 as the end of a run of three.
        const auto at = std::lower_bound(tails.begin(), tails.end(), found[i].time,
                                         [&](size_t t, int64_t time) { return found[t].time < time; });
        if (at != tails.begin()) before[i] = *(at - 1);
        if (at == tails.end())
            tails.push_back(i);
        else
            *at = i;
    }
    std::vector<FoundRecord> kept;
    // The links lead from the last record to the first, hence the reversal afterwards.
    for (size_t i = tails.empty() ? SIZE_MAX : tails.back(); i != SIZE_MAX; i = before[i]) kept.push_back(found[i]);
    std::reverse(kept.begin(), kept.end());
    return kept;
}

}  // namespace

// Owns both descriptors and mirrors the index in memory: entry k stands at byte k * 16 of the
// .cix, with times and offsets both rising. The messages lie end to end from 0 to `end`, where the
// next one goes.
struct CChatDatabase::Conversation {
    int data = -1;
    int index = -1;
    uint64_t end = 0;  // size of the .cdb
    std::vector<std::pair<int64_t, uint64_t>> entries;
    // Set by Append and cleared by Sync, so conversations without new messages are not flushed.
    bool dirty = false;

    ~Conversation() {
        if (data >= 0) ::close(data);
        if (index >= 0) ::close(index);
    }

    // The record at an offset: its time, texts and length; false when it does not hold together.
    bool Read(uint64_t at, uint64_t limit, S_CHAT_MESSAGE_ITEM* item, uint32_t& length) const {
        // With a null item just the header is checked, which lets Load walk the file without
        // reading the texts.
        uint8_t h[kRecordHeader];
        if (at + kRecordHeader > limit || !ReadAll(data, at, h, sizeof h)) return false;
        length = GetU32(h);
        const uint64_t texts = uint64_t(GetU32(h + 12)) + GetU32(h + 16) + GetU32(h + 20);
        if (length > kMaxRecord || length != kRecordHeader + texts || at + length > limit) return false;
        if (item) {
            item->Time = GetI64(h + 4);
            std::string all(size_t(texts), '\0');
            if (texts && !ReadAll(data, at + kRecordHeader, all.data(), all.size())) return false;
            // The texts follow the header without separators, in the order tip, author, body; the
            // lengths in the header are the sole means of cutting them apart.
            item->Tip = all.substr(0, GetU32(h + 12));
            item->Author = all.substr(GetU32(h + 12), GetU32(h + 16));
            item->Body = all.substr(size_t(GetU32(h + 12)) + GetU32(h + 16));
        }
        return true;
    }
    // A failed read gives 0. Load treats that as a break, because its times must be above the last
    // one, which starts at 0.
    int64_t TimeAt(uint64_t at) const {
        uint8_t t[8];
        return ReadAll(data, at + 4, t, 8) ? GetI64(t) : 0;
    }

    // Reads the index and squares it with the messages: entries past the
    // messages' end are dropped and messages the index misses are added.
    // Messages that do not read or break the time order are left out by
    // Repair. False with the reason when the files cannot be used; a repair
    // is described in `repaired`.
    bool Load(const std::string& base, std::string& error, std::string& repaired) {
        const std::string path = base + ".cdb";
        // Opening creates what is missing, so merely asking about a new conversation makes both
        // files. Mode 0600 keeps them to their owner.
        data = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (data < 0) return Fail(error, path);
        index = ::open((base + ".cix").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (index < 0) return Fail(error, base + ".cix");
        struct stat sd {
        }, si{};
        if (::fstat(data, &sd) != 0) return Fail(error, path);
        if (::fstat(index, &si) != 0) return Fail(error, base + ".cix");
        uint64_t size = uint64_t(sd.st_size);
        // Rounded down to whole entries: an index of 40 bytes is read as 32, and the torn third
        // entry is dropped.
        std::vector<uint8_t> raw(size_t(si.st_size) / kIndexEntry * kIndexEntry);
        // An index that cannot be read is no error, since it can be rebuilt from the messages.
        if (!raw.empty() && !ReadAll(index, 0, raw.data(), raw.size())) raw.clear();
        uint64_t next = 0;
        int64_t last = 0;
        for (size_t i = 0; i < raw.size(); i += kIndexEntry) {
            const int64_t time = GetI64(raw.data() + i);
            const uint64_t offset = uint64_t(GetI64(raw.data() + i + 8));
            uint32_t length = 0;
            // An entry counts if it starts where the previous message ended, its time rises, and
            // the record there is whole and has the same time. The first that fails ends the
            // index; the scan below goes on from that point.
            if (offset != next || time <= last || !Read(offset, size, nullptr, length) || TimeAt(offset) != time) break;
            entries.emplace_back(time, offset);
            next = offset + length;
            last = time;
        }
        // Compared with the true file size, so a torn or rejected entry leads to a rewrite even if
        // no message is added.
        bool rewrite = entries.size() * kIndexEntry != size_t(si.st_size);
        // Picks up messages that the index lacks, such as one written just before a crash that
        // came ahead of its entry.
        for (uint32_t length = 0; next < size && Read(next, size, nullptr, length);) {
            const int64_t time = TimeAt(next);
            if (time <= last) break;
            entries.emplace_back(time, next);
            next += length;
            last = time;
            rewrite = true;
        }
        // Bytes are left that are no message in order, even if it is just a torn one at the end,
        // so the file goes through Repair, which replaces the entries and `end`.
        if (next != size) {
            if (!Repair(path, size, error, repaired)) return false;
            size = end;
            rewrite = true;
        }
        end = size;
        if (rewrite) {
            std::vector<uint8_t> out(entries.size() * kIndexEntry);
            for (size_t i = 0; i < entries.size(); ++i) {
                PutI64(out.data() + i * kIndexEntry, entries[i].first);
                PutI64(out.data() + i * kIndexEntry + 8, int64_t(entries[i].second));
            }
            // If this is interrupted the index is short or empty, and the next Load completes it
            // from the messages.
            if (::ftruncate(index, 0) != 0 || (!out.empty() && !WriteAll(index, 0, out.data(), out.size())))
                return Fail(error, base + ".cix");
        }
        return true;
    }

private:
    static bool Fail(std::string& error, const std::string& path) {
        error = "\"" + path + "\": " + std::strerror(errno);
        return false;
    }

    // Part of the file does not read as messages in time order: the file as
    // it is goes to a copy beside it, and the file is written again with
    // every message that still reads. A record is found again after damaged
    // bytes where one starts that is followed by another or by the end of the
    // file. Sets entries and end.
    bool Repair(const std::string& path, uint64_t size, std::string& error, std::string& repaired) {
        std::vector<uint8_t> bytes;
        // The whole file is held in memory for the search, so a lack of memory is turned into an
        // error and the file stays untouched.
        try {
            bytes.resize(size_t(size));
        } catch (const std::bad_alloc&) {
            error = "\"" + path + "\" is damaged and too large to be repaired here";
            return false;
        }
        if (!bytes.empty() && !ReadAll(data, 0, bytes.data(), bytes.size())) return Fail(error, path);
        const uint8_t* p = bytes.data();
        std::vector<FoundRecord> found;
        uint64_t unreadable = 0;
        for (uint64_t at = 0; at < size;) {
            uint32_t length = 0;
            int64_t time = 0;
            if (RecordAt(p, at, size, length, time)) {
                found.push_back({at, length, time});
                at += length;
                continue;
            }
            uint64_t again = at + 1;
            // Goes byte by byte, because a damaged length cannot say where the next record begins.
            // Damaged bytes may look like a header by chance, hence the demand for a neighbour. If
            // none is found, `again` reaches the size and the rest counts as unreadable.
            for (; again < size; ++again) {
                uint32_t following = 0;
                int64_t ignored = 0;
                if (RecordAt(p, again, size, length, time) &&
                    (again + length == size || RecordAt(p, again + length, size, following, ignored)))
                    break;
            }
            unreadable += again - at;
            at = again;
        }
        const std::vector<FoundRecord> kept = RisingTimes(found);

        // The copy first: until the repaired file replaces it, nothing is lost.
        // Earlier copies stay; after a thousand of them the last is written over.
        std::string copy = path + ".damaged";
        for (int n = 2; n <= 1000 && ::access(copy.c_str(), F_OK) == 0; ++n)
            copy = path + ".damaged." + std::to_string(n);
        std::string why;
        if (!SafeSave::WriteFile(copy, std::string_view(reinterpret_cast<const char*>(p), bytes.size()), why, {},
                                 SafeSave::kPrivateMode)) {
            error = "\"" + path + "\" is damaged and its copy could not be kept: " + why;
            return false;
        }
        std::string out;
        std::vector<std::pair<int64_t, uint64_t>> repairedEntries;
        for (const FoundRecord& r : kept) {
            // The offset is the place in the new file, taken before the record is added; the old
            // offsets no longer hold once something is left out.
            repairedEntries.emplace_back(r.time, out.size());
            out.append(reinterpret_cast<const char*>(p + r.at), r.length);
        }
        if (!SafeSave::WriteFile(path, out, why, {}, SafeSave::kPrivateMode)) {
            error = "\"" + path + "\" is damaged and could not be repaired: " + why;
            return false;
        }
        // Opened anew so that later reads and appends go to the repaired file and not to the one
        // it replaced. The old descriptor is closed after this has succeeded, so the conversation
        // holds a valid one either way.
        const int repairedFile = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (repairedFile < 0) return Fail(error, path);
        ::close(data);
        data = repairedFile;
        entries = std::move(repairedEntries);
        end = out.size();
        repaired = "! The chat history \"" + path + "\" was damaged: " + std::to_string(kept.size()) +
                   " messages kept, " + std::to_string(unreadable) + " bytes that do not read as messages left out";
        if (found.size() > kept.size())
            repaired += ", " + std::to_string(found.size() - kept.size()) + " messages out of time order left out";
        repaired += "; the damaged file is kept as \"" + copy + "\".";
        return true;
    }
};

CChatDatabase::CChatDatabase() = default;
// Flushes what was appended since the last Sync before the conversations close their files.
CChatDatabase::~CChatDatabase() { Sync(); }

bool CChatDatabase::Open(const std::string& folder, std::string& error) {
    m_folder = folder;
    // File names are appended to the folder directly, so it must end in a slash.
    if (!m_folder.empty() && m_folder.back() != '/') m_folder += '/';
    // Makes one level, so the parent must exist. Something already there is accepted here and
    // examined below.
    if (::mkdir(m_folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "can't create the chat folder \"" + m_folder + "\": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    // Without its trailing slash: a file of that name is to be told apart from no folder at all.
    const std::string bare = m_folder.size() > 1 ? m_folder.substr(0, m_folder.size() - 1) : m_folder;
    if (::stat(bare.c_str(), &st) != 0) {
        error = "can't use the chat folder \"" + m_folder + "\": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = "the chat folder \"" + m_folder + "\" is not a folder (a file of that name is in its place)";
        return false;
    }
    if (::access(m_folder.c_str(), R_OK | W_OK | X_OK) != 0) {
        error = "can't use the chat folder \"" + m_folder + "\": " + std::strerror(errno);
        return false;
    }
    LoadRooms();
    ReloadSuperusers();
    return true;
}

// Without a log function the line is dropped.
void CChatDatabase::Report(const std::string& line) const {
    if (m_log) m_log(line);
}

// Names that differ in ASCII case share one conversation: "Chess Club" and "chess club" both give
// "game_chess%20club".
std::string CChatDatabase::GameName(const std::string& game) { return "game_" + Encode(Lower(game)); }

// Returns null when the files cannot be used. Such a conversation is not kept, so the next call
// tries the disk again and recovers once the cause is gone.
CChatDatabase::Conversation* CChatDatabase::Get(const std::string& name) {
    auto it = m_conversations.find(name);
    if (it != m_conversations.end()) return it->second.get();
    auto conversation = std::make_unique<Conversation>();
    std::string error, repaired;
    const bool loaded = conversation->Load(m_folder + name, error, repaired);
    if (!repaired.empty()) Report(repaired);
    if (!loaded) {
        // Asked again on every message; told once.
        if (m_unopened.insert(name).second)
            Report("! The chat history " + error + "; its conversation takes no messages until that is mended.");
        return nullptr;
    }
    // Erasing succeeds if the failure was reported earlier, so the good news is told once and to
    // match.
    if (m_unopened.erase(name)) Report("* The chat history \"" + m_folder + name + ".cdb\" can be used again.");
    // The map holds pointers, so the returned address stays good when other conversations are
    // added.
    return m_conversations.emplace(name, std::move(conversation)).first->second.get();
}

// Returns the time under which the message is stored, which may differ from `now`, or 0 if nothing
// was stored.
int64_t CChatDatabase::Append(const std::string& conversation, int64_t now, const std::string& tip,
                              const std::string& author, const std::string& body) {
    Conversation* c = Get(conversation);
    const uint64_t texts = uint64_t(tip.size()) + author.size() + body.size();
    if (!c || kRecordHeader + texts > kMaxRecord) return 0;
    // Keeps times unique and rising when the clock stands still or goes back: with the last
    // message at 1000 and now at 990 the new one gets 1001.
    const int64_t time = c->entries.empty() ? now : std::max(now, c->entries.back().first + 1);
    std::string record(kRecordHeader, '\0');
    auto* h = reinterpret_cast<uint8_t*>(record.data());
    PutU32(h, uint32_t(kRecordHeader + texts));
    PutI64(h + 4, time);
    PutU32(h + 12, uint32_t(tip.size()));
    PutU32(h + 16, uint32_t(author.size()));
    PutU32(h + 20, uint32_t(body.size()));
    record += tip;
    record += author;
    record += body;
    uint8_t entry[kIndexEntry];
    PutI64(entry, time);
    PutI64(entry + 8, int64_t(c->end));
    // The message goes first and its entry second. If the process dies between the two, Load finds
    // a whole message and adds the entry.
    if (!WriteAll(c->data, c->end, record.data(), record.size()) ||
        !WriteAll(c->index, c->entries.size() * kIndexEntry, entry, sizeof entry)) {
        // Nothing half written stays: the next open would cut it off anyway.
        [[maybe_unused]] int rc = ::ftruncate(c->data, off_t(c->end));
        rc = ::ftruncate(c->index, off_t(c->entries.size() * kIndexEntry));
        return 0;
    }
    // Memory changes after both writes have succeeded, so after a failure `end` and the number of
    // entries still name the right places for the next attempt.
    c->entries.emplace_back(time, c->end);
    c->end += record.size();
    c->dirty = true;
    return time;
}

std::vector<S_CHAT_MESSAGE_ITEM> CChatDatabase::Since(const std::string& conversation, int64_t since, size_t maxCount,
                                                      size_t maxBytes) {
    std::vector<S_CHAT_MESSAGE_ITEM> out;
    Conversation* c = Get(conversation);
    if (!c) return out;
    // A message at exactly `since` is left out, so a caller can pass the newest time it already
    // has without getting that message twice.
    auto first = std::upper_bound(c->entries.begin(), c->entries.end(), since,
                                  [](int64_t t, const std::pair<int64_t, uint64_t>& e) { return t < e.first; });
    size_t bytes = 0;
    // Goes from the newest backwards, so the limits cut off the oldest messages; the result is
    // turned round to run oldest first.
    for (auto it = c->entries.end(); it != first && out.size() < maxCount;) {
        --it;
        S_CHAT_MESSAGE_ITEM item;
        uint32_t length = 0;
        if (!c->Read(it->second, c->end, &item, length)) break;
        bytes += length;
        // The newest message is returned even if it alone is over the limit, so a large one cannot
        // block the reader. With a limit of 100 and two records of 60 bytes, one is returned. The
        // header counts too.
        if (bytes > maxBytes && !out.empty()) break;
        out.push_back(std::move(item));
    }
    std::reverse(out.begin(), out.end());
    return out;
}

// Gives 0 both for a conversation without messages and for one that cannot be opened.
int64_t CChatDatabase::NewestTime(const std::string& conversation) {
    Conversation* c = Get(conversation);
    return c && !c->entries.empty() ? c->entries.back().first : 0;
}

void CChatDatabase::Sync() {
    for (auto& [name, c] : m_conversations) {
        if (!c->dirty) continue;
        ::fdatasync(c->data);
        ::fdatasync(c->index);
        c->dirty = false;
    }
}

// ---- rooms ----------------------------------------------------------------------------------

void CChatDatabase::LoadRooms() {
    m_rooms.clear();
    m_nextRoom = 1;
    const std::string path = m_folder + "room.info";
    std::ifstream in(path, std::ios::binary);
    if (!in) return;  // no rooms yet
    // The largest id a room may have: the next one must still be a room id.
    constexpr int32_t kLastId = INT32_MAX - 1;
    std::string line;
    // The room that the following member lines belong to; null while there is none.
    S_CHAT_SERVER_ROOM* room = nullptr;
    size_t damaged = 0;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string kind, rest;
        words >> kind;
        if (kind.empty()) continue;
        bool sound = false;
        if (kind == "next") {
            int64_t next = 0;
            // A further word on the line makes it damaged, as does a number out of range. Ids are
            // read into 64 bits and checked before they are narrowed.
            if (words >> next && !(words >> rest) && next >= 1 && next <= kLastId) {
                // The next id can only rise here and at each room read, so a lost or too low
                // "next" line cannot lead to an id that a room already has.
                m_nextRoom = std::max(m_nextRoom, int32_t(next));
                sound = true;
            }
        } else if (kind == "room") {
            int64_t id = 0;
            int kindValue = 0;
            std::string title;
            // Cleared before the line is checked: members after a damaged room line count as
            // damaged and do not land in the room before it. A repeated id is refused too, so the
            // first room stays.
            room = nullptr;
            if (words >> id >> kindValue >> title && !(words >> rest) && id >= 1 && id <= kLastId &&
                (kindValue == 1 || kindValue == 2) && !m_rooms.count(int32_t(id))) {
                S_CHAT_SERVER_ROOM r;
                r.Id = int32_t(id);
                r.Kind = uint8_t(kindValue);
                const std::string utf8 = Unfield(title);
                r.Title = QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).toStdU16String();
                room = &(m_rooms[r.Id] = r);
                m_nextRoom = std::max(m_nextRoom, r.Id + 1);
                sound = true;
            }
        } else if (kind == "member" && room) {
            std::string game, race;
            if (words >> game >> race && !(words >> rest)) {
                room->Members.insert(S_CHAT_MEMBER{Unfield(game), Unfield(race)});
                sound = true;
            }
        }
        if (!sound) ++damaged;
    }
    if (damaged == 0) return;
    // The next save writes the rooms as read: what was skipped stays in the copy.
    const std::string copy = path + ".damaged";
    std::string why;
    const bool kept = SafeSave::CopyFile(path, copy, why, SafeSave::kPrivateMode);
    Report("! The chat rooms file \"" + path + "\" is damaged: " + std::to_string(damaged) +
           " lines that are no room, member or next id were skipped, " + std::to_string(m_rooms.size()) +
           " rooms read; " +
           (kept ? "the file as it was is kept as \"" + copy + "\"." : "its copy failed: " + why + "."));
}

// Writes the format LoadRooms reads, with members directly after their room. A room 3 of kind 1
// titled "Red team" becomes "room 3 1 Red%20team".
bool CChatDatabase::SaveRooms() {
    std::string text = "next " + std::to_string(m_nextRoom) + "\n";
    for (const auto& [id, room] : m_rooms) {
        const QByteArray title = QString::fromStdU16String(room.Title).toUtf8();
        text += "room " + std::to_string(id) + " " + std::to_string(int(room.Kind)) + " " +
                Field(std::string(title.constData(), size_t(title.size()))) + "\n";
        for (const S_CHAT_MEMBER& m : room.Members) text += "member " + Field(m.Game) + " " + Field(m.Race) + "\n";
    }
    SafeSave::CWriter writer;
    // The commit is reached when opening and writing have both succeeded, so text that was not
    // fully written is not committed.
    return writer.Open(m_folder + "room.info", {}, 0600) && writer.Write(text) && writer.Commit();
}

const S_CHAT_SERVER_ROOM* CChatDatabase::AddRoom(uint8_t kind, const std::u16string& title,
                                                 const std::set<S_CHAT_MEMBER>& members) {
    S_CHAT_SERVER_ROOM room;
    room.Id = m_nextRoom;
    room.Kind = kind;
    room.Title = title;
    room.Members = members;
    // The room goes in before saving because SaveRooms writes the map and the next id as they
    // stand. If that fails both are put back, so memory and file agree and the id is free again.
    m_rooms[room.Id] = room;
    ++m_nextRoom;
    if (!SaveRooms()) {
        m_rooms.erase(room.Id);
        --m_nextRoom;
        return nullptr;
    }
    return &m_rooms[room.Id];
}

// The member sets must be equal: a room with one member more is a different room. Kind 1 is the
// sole kind searched.
const S_CHAT_SERVER_ROOM* CChatDatabase::FindPrivateRoom(const std::set<S_CHAT_MEMBER>& members) const {
    for (const auto& [id, room] : m_rooms)
        if (room.Kind == 1 && room.Members == members) return &room;
    return nullptr;
}

// ---- superusers -----------------------------------------------------------------------------

bool CChatDatabase::ReloadSuperusers() {
    const std::string path = m_folder + "superUsers.txt";
    struct stat st {};
    // 0 stands for no file. When the file disappears the stamp changes to 0, nothing is read
    // below, and the superusers known so far are dropped.
    int64_t stamp = 0;
    if (::stat(path.c_str(), &st) == 0)
        stamp = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec + int64_t(st.st_size) * 7 + 1;
    // An unchanged stamp ends the call before the file is opened, so calling this often costs one
    // stat.
    if (stamp == m_superusersStamp) return false;
    m_superusersStamp = stamp;
    m_warning.clear();
    // Any permission bit for group or others raises the warning, so 0640 does and 0600 does not.
    if (stamp != 0 && (st.st_mode & 077) != 0)
        m_warning =
            "! The chat superusers file \"" + path + "\" holds passwords and is readable by others: chmod 600 it.";
    std::vector<std::pair<std::string, std::string>> users;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    size_t skipped = 0;
    while (in && std::getline(in, line)) {
        SCENARIO::TrimAny(line, kBlanks);
        // A line of blanks alone is left as it is by the trim.
        if (line.find_first_not_of(kBlanks) == std::string::npos || line[0] == '#') continue;
        // Control characters are no part of a name or a password typed by the
        // operator: such a line is damage (or the file is no text at all).
        if (std::any_of(line.begin(), line.end(),
                        [](char c) { return (uint8_t(c) < 0x20 && c != '\t' && c != '\r') || c == 0x7f; })) {
            ++skipped;
            continue;
        }
        // The name ends at the first blank and the rest is the password, which may hold blanks
        // inside: "anna two words" gives "anna" and "two words".
        const size_t nameEnd = line.find_first_of(kBlanks);
        const std::string name = line.substr(0, nameEnd);
        std::string password = nameEnd == std::string::npos ? std::string() : line.substr(nameEnd);
        SCENARIO::TrimAny(password, kBlanks);
        // A superuser without a password could be anyone: such lines are left out.
        if (password.empty()) {
            ++skipped;
            continue;
        }
        // The first line for a name wins; a later one is ignored and not counted as skipped.
        if (std::none_of(users.begin(), users.end(), [&](const auto& u) { return u.first == name; }))
            users.emplace_back(name, password);
    }
    // Told once per change of the file, as it is read once per change.
    if (skipped > 0)
        Report("! The chat superusers file \"" + path + "\" has " + std::to_string(skipped) +
               " lines that are not a name and a password (or hold control characters); they were skipped, " +
               std::to_string(users.size()) + " superusers read.");
    // True means that names, passwords or their order changed. An edit to a comment line alone
    // gives false, though the warning has been renewed by then.
    if (users == m_superusers) return false;
    m_superusers = std::move(users);
    return true;
}

std::vector<std::string> CChatDatabase::SuperuserNames() const {
    std::vector<std::string> names;
    for (const auto& [name, password] : m_superusers) names.push_back(name);
    return names;
}

// The name must match exactly, case included. When it is unknown, `password` is left as the caller
// passed it.
bool CChatDatabase::SuperuserPassword(const std::string& name, std::string& password) const {
    for (const auto& [n, p] : m_superusers)
        if (n == name) {
            password = p;
            return true;
        }
    return false;
}

}  // namespace CHAT
