#pragma once
// The chat service's database in one folder: every conversation's history
// (the server's wall, each game, each room) as a pair of files, "<name>.cdb"
// with the messages appended in order and "<name>.cix" with one 16-byte
// entry (time, offset) per message; the rooms with their members in
// "room.info"; and the superusers with their passwords in "superUsers.txt"
// (kept by the operator, read here). Message times are strictly increasing
// per conversation, so a client that asks for what is newer than its newest
// stored message never misses one written in the same second.
//
// Damage never costs more than the bytes that are damaged: when a
// conversation is opened, every message that still reads is kept (in time
// order), what does not read (a torn tail left by a crash, a damaged record)
// is left out, and the file as it was is kept beside it as
// "<name>.cdb.damaged" first. Damage in room.info or superUsers.txt skips the
// lines concerned. Each damage is reported once through the log.
//
// Not thread-safe: one thread (the chat server's) owns the object.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/chat/ChatRecords.h"

namespace CHAT {

// A participant of a room: a race of a game, or a superuser (empty game).
struct S_CHAT_MEMBER {
    std::string Game;
    std::string Race;
    bool operator<(const S_CHAT_MEMBER& o) const { return Game != o.Game ? Game < o.Game : Race < o.Race; }
    bool operator==(const S_CHAT_MEMBER& o) const { return Game == o.Game && Race == o.Race; }
};

struct S_CHAT_SERVER_ROOM {
    int32_t Id = 0;
    uint8_t Kind = 1;  // 1 a private conversation, 2 a named room
    std::u16string Title;
    std::set<S_CHAT_MEMBER> Members;
};

class CChatDatabase {
public:
    using Logger = std::function<void(const std::string&)>;
    // Where damage found in the folder is reported ("! " lines); set before Open.
    void SetLog(Logger log) { m_log = std::move(log); }
    // Opens (or makes, mode 0700) the folder. False with the reason when it
    // cannot be used (not a folder, no access).
    bool Open(const std::string& folder, std::string& error);
    CChatDatabase();
    ~CChatDatabase();
    CChatDatabase(const CChatDatabase&) = delete;
    CChatDatabase& operator=(const CChatDatabase&) = delete;

    // ---- histories ----
    // Names of conversations: the wall, a game (lower-case name), a room.
    static std::string WallName() { return "wall"; }
    static std::string GameName(const std::string& game);
    static std::string RoomName(int32_t room) { return "room_" + std::to_string(room); }

    // Appends a message at max(now, newest + 1) and gives its time; 0 when it could not be written.
    int64_t Append(const std::string& conversation, int64_t now, const std::string& tip, const std::string& author,
                   const std::string& body);
    // The messages newer than since, oldest first: the newest ones when more
    // than maxCount or maxBytes of texts are there.
    std::vector<S_CHAT_MESSAGE_ITEM> Since(const std::string& conversation, int64_t since, size_t maxCount,
                                           size_t maxBytes);
    // Time of the newest message, 0 when none.
    int64_t NewestTime(const std::string& conversation);
    // Pushes written messages to the disk.
    void Sync();

    // ---- rooms ----
    const std::map<int32_t, S_CHAT_SERVER_ROOM>& Rooms() const { return m_rooms; }
    // A new room (its id given here) saved in room.info; nullptr when it could not be saved.
    const S_CHAT_SERVER_ROOM* AddRoom(uint8_t kind, const std::u16string& title,
                                      const std::set<S_CHAT_MEMBER>& members);
    // The private room of exactly these members, when there is one.
    const S_CHAT_SERVER_ROOM* FindPrivateRoom(const std::set<S_CHAT_MEMBER>& members) const;

    // ---- superusers ----
    // Reads superUsers.txt again when it changed; true when its names or passwords changed.
    bool ReloadSuperusers();
    // The superusers' names in file order.
    std::vector<std::string> SuperuserNames() const;
    // The password of a superuser; false when there is none of that name.
    bool SuperuserPassword(const std::string& name, std::string& password) const;
    // Set when superUsers.txt can be read by others than its owner.
    const std::string& Warning() const { return m_warning; }

private:
    struct Conversation;
    Conversation* Get(const std::string& name);
    void LoadRooms();
    bool SaveRooms();
    void Report(const std::string& line) const;

    std::string m_folder;
    std::map<std::string, std::unique_ptr<Conversation>> m_conversations;
    std::map<int32_t, S_CHAT_SERVER_ROOM> m_rooms;
    int32_t m_nextRoom = 1;
    std::vector<std::pair<std::string, std::string>> m_superusers;
    int64_t m_superusersStamp = -1;
    std::string m_warning;
    Logger m_log;
    // Conversations whose files could not be opened, reported once each.
    std::set<std::string> m_unopened;
};

}  // namespace CHAT
