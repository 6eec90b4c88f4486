#pragma once
// CChatTree: the left pane of the chat frame, the servers (walls) and their
// games over CChatTreeCore. The frame fills it (OnDataSync, OnChannelNew,
// OnReadState) and hears of the selection and the two context-menu
// commands through its sink. Names cannot be edited. UI thread only.
#include "client/chat/ChatTreeCore.h"
#include "client/widgets/ExTreeView.h"

class QMenu;

namespace CHAT {

class CChatTree : public CExTreeView {
public:
    // display: the program's fonts and colours (null: the built-in ones); they outlive the tree.
    explicit CChatTree(QWidget* parent = nullptr, const CDisplaySettings* display = nullptr);

    void SetSink(IChatFrameSink* sink) { m_core.SetSink(sink); }
    CChatTreeCore& Core() { return m_core; }

    // The frame's notifications; each answers 0.
    long OnDataSync(const S_DATA_SYNC_PARAM& sync);
    long OnChannelNew(const S_CHAT_CHANNEL* channel);
    long OnReadState(const S_CHAT_ROOM_KEY* key, bool read);
    long OnReselect(QTreeWidgetItem* item);  // null: the caret item
    // The context-menu commands 33071 and 33072 on the caret item.
    void RunCommand(int command);

    // The menu shown by a right click or the menu key (built on demand, kept for tests).
    QMenu* ContextMenu();
    static int32_t IdOf(const QTreeWidgetItem* item);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Brings the items in line with the core: new servers and games are
    // appended, images follow the core.
    void Sync();

    CChatTreeCore m_core;
    QMenu* m_menu = nullptr;
};

}  // namespace CHAT
