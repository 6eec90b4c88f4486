#pragma once
// CChatUsersList: the pane of the chat frame that lists the people of the
// shown conversation over CChatUsersCore, grouped under headers or framed
// in blocks by team, with the image of each person's flags. Double click or
// the menu opens a private conversation with one user; the menu creates a
// room with the selected users after asking for its title. Selecting a
// header selects its group. UI thread only.
#include <QListWidget>

#include "client/chat/ChatUsersCore.h"

class QMenu;

namespace CHAT {

class CChatUsersList : public QListWidget {
public:
    explicit CChatUsersList(QWidget* parent = nullptr);

    void SetSink(IChatFrameSink* sink) { m_core.SetSink(sink); }
    CChatUsersCore& Core() { return m_core; }

    // The frame's notifications; each answers 0.
    long OnChannelCurrent(const S_CHAT_CHANNEL* channel);
    long OnParticipants(const std::map<std::pair<std::string, std::string>, S_CHAT_PARTICIPANT>& p);
    long OnRoomUsers(const S_ROOM_USERS_PARAM* users);
    long OnSuperusers(const S_SUPERUSERS_PARAM* superusers);
    // The menu's commands: 33070 private conversation, 33068 new room
    // (asks for the title unless one is given), 33069 does nothing.
    void RunCommand(int command, const QString* title = nullptr);
    // The menu with its commands enabled for the current selection.
    QMenu* ContextMenu();
    std::vector<int> SelectedLines() const;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class CDelegate;
    void ShowLines();
    void OnFocusChanged(int row);

    CChatUsersCore m_core;
    QMenu* m_menu = nullptr;
};

}  // namespace CHAT
