#pragma once
// What the users list shows, without its window: the people of the current
// conversation (a game's races, a wall's superusers or a room's users),
// sorted by group and name, laid out as lines with group headers, block
// separators and a closing line, each user with the image of its flags; and
// the two requests on a selection (a private conversation, a new room) sent
// to the frame. UI thread only.
#include <QString>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "client/chat/ChatPanes.h"

namespace CHAT {

struct S_CHAT_USER_ITEM {
    std::u16string Name;
    std::u16string Group;  // empty: no group
    std::string Game;
    uint8_t Flag1 = 0, Flag2 = 0, Flag3 = 0, Flag4 = 0, Flag5 = 0, Flag6 = 0;
    int32_t SeparatorKey = -1;
};

// One line of the list: a user (Data = its entry index) or a header,
// separator or closing line (Data = -1, Image = -1).
struct S_CHAT_USER_LINE {
    QString Text;
    int Image = -1;
    int Data = -1;
};

enum tagChatUsersGrouping : int32_t { CHAT_USERS_PLAIN = 0, CHAT_USERS_HEADERS = 1, CHAT_USERS_SEPARATORS = 2 };

class CChatUsersCore {
public:
    explicit CChatUsersCore(IChatFrameSink* sink = nullptr) : m_sink(sink) {}
    void SetSink(IChatFrameSink* sink) { m_sink = sink; }

    // The conversation that becomes current; all lines go (entries stay until the next fill).
    void SetChannel(const S_CHAT_CHANNEL& channel);
    // The channel's participants, a room's users or the superusers refill; the two results do nothing when null.
    void FillParticipants(const std::map<std::pair<std::string, std::string>, S_CHAT_PARTICIPANT>& participants);
    void FillRoomUsers(const S_ROOM_USERS_PARAM* users);
    void FillSuperusers(const S_SUPERUSERS_PARAM* superusers);

    const std::vector<S_CHAT_USER_ITEM>& Entries() const { return m_entries; }
    const std::vector<S_CHAT_USER_LINE>& Lines() const { return m_lines; }
    int32_t Grouping() const { return m_grouping; }
    const S_CHAT_ROOM_KEY& Target() const { return m_target; }

    static int ImageOf(const S_CHAT_USER_ITEM& item);
    // Group selection: the lines to select when a line gets the focus, and
    // whether the focused line's own selection is cleared (the closing line).
    std::vector<int> GroupOf(int focusedLine, bool& clearFocused) const;

    // The menu's enabled commands for a number of selected lines (headers included).
    static bool CanCreateRoom(int selectedLines) { return selectedLines >= 2; }
    static bool CanOpenPrivate(int selectedLines) { return selectedLines == 1; }

    // 33070: asks the frame for a private conversation when exactly one user is among the selected lines.
    void OpenPrivate(const std::vector<int>& selectedLines);
    // 33068 confirmed with a title: asks the frame for a room whatever the number of users.
    void CreateRoom(const std::vector<int>& selectedLines, const std::u16string& title);

private:
    void Layout();
    std::vector<std::pair<std::string, std::string>> Collect(const std::vector<int>& selectedLines) const;

    IChatFrameSink* m_sink;
    S_CHAT_ROOM_KEY m_target;
    std::string m_ownGame;
    std::string m_ownRace;
    std::vector<S_CHAT_USER_ITEM> m_entries;
    std::vector<S_CHAT_USER_LINE> m_lines;
    int32_t m_grouping = CHAT_USERS_PLAIN;
};

}  // namespace CHAT
