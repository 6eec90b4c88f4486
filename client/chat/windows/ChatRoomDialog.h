#pragma once
// The room bar of the chat frame: a docking bar holding the list of the
// chat rooms the connected servers offer (subject, players, server). The
// frame appends each server's rooms; a double click on a selected room asks
// the frame to enter it. The column widths persist in the profile section
// "Dialog\112". UI thread only.
#include <QDockWidget>
#include <QWidget>
#include <string>
#include <vector>

#include "client/chat/ChatPanes.h"

class CProfile;
class QTreeWidget;
class QTreeWidgetItem;

namespace CHAT {

class CChatRoomDialog : public QWidget {
public:
    static constexpr int kDialogId = 112;
    static QString Section();
    // Each column's default width: a third of the list less a scroll bar, one pixel narrower.
    static int DefaultWidth(int clientWidth, int scrollBarWidth) { return (clientWidth - scrollBarWidth) / 3 - 1; }

    // The profile may be null (the application's profile is used, or none).
    explicit CChatRoomDialog(IChatFrameSink* sink, CProfile* profile = nullptr, QWidget* parent = nullptr);
    ~CChatRoomDialog() override;

    // Appends one row per entry after those present; rows are never removed.
    void Fill(const std::vector<S_CHAT_ROOM_ENTRY>& rooms, const std::string& signature);
    // A double click on an item: the frame enters its room when the item is selected; the frame's answer.
    long OnDoubleClick(QTreeWidgetItem* item);
    QTreeWidget* List() const { return m_list; }
    // Writes the column widths (also done on destruction).
    void SaveWidths();

protected:
    void showEvent(QShowEvent* event) override;

private:
    CProfile* Profile() const;

    IChatFrameSink* m_sink;
    CProfile* m_profile;
    QTreeWidget* m_list;
    bool m_defaultPending = false;
};

class CChatRoomBar : public QDockWidget {
public:
    explicit CChatRoomBar(IChatFrameSink* sink, CProfile* profile = nullptr, QWidget* parent = nullptr);
    CChatRoomDialog* Dialog() const { return m_dialog; }

private:
    CChatRoomDialog* m_dialog;
};

}  // namespace CHAT
