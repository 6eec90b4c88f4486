#pragma once
// The chat storage: every chat message the servers deliver, kept in one
// ".clc" file per conversation and UTC day under a base folder, read back
// newest first as history. A conversation's folder is
// "<base>/<signature>/<game>/" for a game, "<base>/<signature>/" for the
// server's wall and "<base>/<signature>/<room id>/" for a chat room; the
// day files are named "YYYYMMDD.clc". Names come from the server in the
// ANSI code page and become folder names as they are: a name that could
// leave its folder ("", ".", "..", or holding "/", "\" or NUL) is neither
// stored nor read. Entries are only ever appended.
//
// Not thread-safe: the chat frame calls it on its UI thread. Once disabled
// (a missing base folder, a folder that cannot be made) every operation does
// nothing and reads report nothing.
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/chat/ChatRecords.h"

// One stored message read back.
struct S_CHAT_HISTORY_ITEM {
    int64_t Time = 0;
    std::u16string Tip;
    std::u16string Author;
    std::string Body;  // as stored (rich text)
};

// A request for the stored messages of a game or a wall newer than FromTime.
struct S_CHAT_HISTORY_REQUEST {
    std::string Signature;
    std::string Game;  // empty for a server's wall
    int64_t FromTime = 0;
    std::vector<S_CHAT_HISTORY_ITEM> Items;  // newest first
};

namespace CHAT {

class CChatStorage {
public:
    CChatStorage() = default;
    virtual ~CChatStorage();

    // The folder all chat files lie under; the storage is disabled when it does not exist.
    void SetBaseFolder(const QString& folder);
    const QString& BaseFolder() const { return m_base; }
    bool IsDisabled() const { return m_disabled; }
    void Disable() { m_disabled = true; }

    // Time of the newest stored message of a game (or of the wall, game empty); 0 when none.
    int64_t GetLastMessageTime(const std::string& signature, const std::string& game);
    int64_t GetLastRoomMessageTime(int32_t room, const std::string& signature);
    // ReadState of one game of a server's state answer: 1 nothing stored and no flag,
    // 2 the server has newer messages, 3 up to date; unchanged when it cannot tell.
    void UpdateReadState(S_DATA_SYNC_ITEM& item, const std::string& signature);
    // Appends the messages newer than the newest stored one and leaves only
    // those in the result's list (in their order).
    void StoreMessages(const std::string& signature, const std::string& game, S_MESSAGES_PARAM& result);
    void StoreRoomMessages(int32_t room, const std::string& signature, S_MESSAGES_PARAM& result);
    // Appends to the request's items, newest first, the stored messages later than from.
    void LoadHistory(S_CHAT_HISTORY_REQUEST& request, int64_t from);
    void LoadRoomHistory(int32_t room, S_CHAT_HISTORY_REQUEST& request, int64_t from);

    // The stored conversations: (signature, game) of every folder below an
    // account's folder, in name order (rooms' folders are named by their id).
    std::vector<std::pair<std::string, std::string>> ListStoredConversations() const;
    // Deletes a stored game's folder; for an empty game only the wall's day
    // files of the account, never its games or rooms. Nothing outside the
    // storage folder is touched and links are not followed. False when
    // something could not be deleted.
    bool DeleteStoredConversation(const std::string& signature, const std::string& game);

    // The date a day file's name stands for; false when the name does not count.
    static bool FileDate(const QString& name, int& year, int& month, int& day);
    // The bytes of one stored entry: header, texts, trailer.
    static std::string EncodeEntry(const S_CHAT_MESSAGE_ITEM& message);

private:
    // The conversation's folder, empty when a name is not a safe folder name.
    QString GameFolder(const std::string& signature, const std::string& game) const;
    QString RoomFolder(int32_t room, const std::string& signature) const;
    QString AccountFolder(const std::string& signature) const;
    int64_t LastTime(const QString& folder) const;
    bool MakeFolder(const QString& folder);
    void Store(const QString& account, const QString& folder, S_MESSAGES_PARAM& result);
    void Load(const QString& folder, S_CHAT_HISTORY_REQUEST& request, int64_t from) const;

    QString m_base;
    bool m_disabled = false;
};

}  // namespace CHAT
