/*
 * Keeps two linked lists: the entries, filled from one of three sources, and the lines made from
 * them, where a user line holds its entry's index in Data. A fill replaces the entries, then
 * Layout sorts them and rebuilds the lines, so the indices match again. SetChannel has to run
 * before FillParticipants, which takes the game from the target; it also empties the lines, so a
 * selection finds no users until the next fill. Collect turns selected line numbers back into
 * users before a request goes to the sink.
 */
#include "client/chat/ChatUsersCore.h"

#include <algorithm>

#include "client/foundation/Text.h"
#include "platform/CodePage.h"

namespace CHAT {

namespace {

bool Before(const S_CHAT_USER_ITEM& a, const S_CHAT_USER_ITEM& b) {
    if (a.Group != b.Group)
        return QString::fromStdU16String(a.Group).compare(QString::fromStdU16String(b.Group), Qt::CaseInsensitive) < 0;
    return QString::fromStdU16String(a.Name).compare(QString::fromStdU16String(b.Name), Qt::CaseInsensitive) < 0;
}
}  // namespace

void CChatUsersCore::SetChannel(const S_CHAT_CHANNEL& channel) {
    m_target = channel.Header.Target;
    m_ownRace = channel.Header.OwnRace;
    m_ownGame = channel.Header.OwnGame;
    m_lines.clear();
}

void CChatUsersCore::FillParticipants(
    const std::map<std::pair<std::string, std::string>, S_CHAT_PARTICIPANT>& participants) {
    m_entries.clear();
    for (const auto& [key, p] : participants) {
        S_CHAT_USER_ITEM e;
        e.Name = AnsiToWString(p.Name);
        e.Group = AnsiToWString(p.Alias);
        e.Game = m_target.Game;
        e.Flag1 = p.State1;
        e.Flag2 = p.State2;
        e.Flag4 = p.TeamLeader;
        e.Flag6 = p.UnreadPrivate;
        e.SeparatorKey = p.Team;
        m_entries.push_back(std::move(e));
    }
    Layout();
}

void CChatUsersCore::FillRoomUsers(const S_ROOM_USERS_PARAM* users) {
    if (!users) return;
    m_entries.clear();
    for (const S_ROOM_USER_ITEM& u : users->Users) {
        // Group and SeparatorKey keep their defaults, so Layout adds no header or separator and
        // the grouping stays plain.
        S_CHAT_USER_ITEM e;
        e.Name = AnsiToWString(u.Race);
        e.Game = u.Game;
        e.Flag1 = u.State1;
        e.Flag2 = u.State2;
        m_entries.push_back(std::move(e));
    }
    Layout();
}

void CChatUsersCore::FillSuperusers(const S_SUPERUSERS_PARAM* superusers) {
    if (!superusers) return;
    m_entries.clear();
    for (const S_SUPERUSER_ENTRY& s : superusers->Names) {
        S_CHAT_USER_ITEM e;
        e.Name = AnsiToWString(s.Name);
        // With Flag2 and Flag5 set ImageOf gives 9 + 1 = 10, or 0 when s.Flag is set.
        e.Flag2 = 1;
        e.Flag5 = 1;
        e.Flag6 = s.Flag;
        m_entries.push_back(std::move(e));
    }
    Layout();
}

// Flag6 overrides all the others, and Flag5 wins over Flag1 for the base image. With Flag1, Flag2
// and Flag4 set the result is 3 + 1 + 4 = 8.
int CChatUsersCore::ImageOf(const S_CHAT_USER_ITEM& item) {
    if (item.Flag6) return 0;
    int image = item.Flag5 ? 9 : item.Flag1 ? 3 : 1;
    if (item.Flag2) ++image;
    if (item.Flag4) image += 4;
    return image;
}

void CChatUsersCore::Layout() {
    std::sort(m_entries.begin(), m_entries.end(), Before);
    m_lines.clear();
    // These starting values equal the defaults of an entry, so users without a group or key get no
    // line above them.
    std::u16string group;
    int32_t separator = -1;
    int32_t mode = CHAT_USERS_PLAIN;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const S_CHAT_USER_ITEM& e = m_entries[i];
        if (e.Group != group) {
            group = e.Group;
            m_lines.push_back({QString::fromStdU16String(group), -1, -1});
            mode = CHAT_USERS_HEADERS;
        }
        if (e.SeparatorKey != separator) {
            separator = e.SeparatorKey;
            // The separator's text only gives the line its height; it is not drawn.
            m_lines.push_back({QStringLiteral("8"), -1, -1});
            mode = CHAT_USERS_SEPARATORS;
        }
        m_lines.push_back({QString::fromStdU16String(e.Name), ImageOf(e), int(i)});
    }
    m_lines.push_back({QString(), -1, -1});
    m_grouping = mode;
}

std::vector<int> CChatUsersCore::GroupOf(int focusedLine, bool& clearFocused) const {
    std::vector<int> lines;
    clearFocused = false;
    if (m_grouping == CHAT_USERS_PLAIN || focusedLine < 0 || size_t(focusedLine) >= m_lines.size() ||
        m_lines[size_t(focusedLine)].Data != -1)
        return lines;
    // The run ends at the next line without a user. With a header at 0, users at 1 and 2 and the
    // closing line at 3, focus on 0 gives {1, 2}; focus on 3 gives nothing and sets clearFocused.
    for (size_t i = size_t(focusedLine) + 1; i < m_lines.size() && m_lines[i].Data != -1; ++i) lines.push_back(int(i));
    clearFocused = size_t(focusedLine) + 1 == m_lines.size();
    return lines;
}

std::vector<std::pair<std::string, std::string>> CChatUsersCore::Collect(const std::vector<int>& selectedLines) const {
    // Sorting a copy puts the users in list order, whatever order they were selected in.
    std::vector<int> sorted = selectedLines;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::pair<std::string, std::string>> users;
    for (int line : sorted) {
        if (line < 0 || size_t(line) >= m_lines.size()) continue;
        const int data = m_lines[size_t(line)].Data;
        if (data < 0 || size_t(data) >= m_entries.size()) continue;
        users.emplace_back(WStringToAnsi(m_entries[size_t(data)].Name), m_entries[size_t(data)].Game);
    }
    return users;
}

void CChatUsersCore::OpenPrivate(const std::vector<int>& selectedLines) {
    S_CHAT_USERS_REQUEST request;
    request.Target = m_target;
    request.Game = m_ownGame;
    request.Race = m_ownRace;
    request.Users = Collect(selectedLines);
    // Counts users, not lines: a header selected along with one user still lets the request
    // through.
    if (request.Users.size() == 1 && m_sink) m_sink->OnPrivateRequest(request);
}

void CChatUsersCore::CreateRoom(const std::vector<int>& selectedLines, const std::u16string& title) {
    S_CHAT_USERS_REQUEST request;
    request.Target = m_target;
    request.Title = title;
    request.Users = Collect(selectedLines);
    if (m_sink) m_sink->OnCreateRoomRequest(request);
}

}  // namespace CHAT
