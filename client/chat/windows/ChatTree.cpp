/*
 * Mirrors the core's servers and their games as a two-level tree and sends selections and menu
 * commands back through the core. Notifications follow one path: the core is updated, then Sync
 * brings the items in line. Items carry the core's node ids, which IdOf reads whenever the core
 * must be told about an item. The context menu acts on the current item, so a right click first
 * makes the item under it current.
 */
#include "client/chat/windows/ChatTree.h"

#include <QContextMenuEvent>
#include <QMenu>

#include "client/chat/ChatImages.h"
#include "client/foundation/StringTable.h"

namespace CHAT {

CChatTree::CChatTree(QWidget* parent, const CDisplaySettings* display) : CExTreeView(parent, display) {
    setHeaderHidden(true);
    setIconSize(QSize(32, 32));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setRootIsDecorated(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) { m_core.ReportSelection(IdOf(current)); });
}

// 0 stands for no item, so callers can pass a null current item straight through.
int32_t CChatTree::IdOf(const QTreeWidgetItem* item) { return item ? item->data(0, Qt::UserRole).toInt() : 0; }

void CChatTree::Sync() {
    const auto& servers = m_core.Servers();
    // Items and nodes are matched by position, and text and id are set only on creation. This
    // holds as long as the core appends; a node inserted or moved would leave items with another
    // node's id.
    for (size_t i = 0; i < servers.size(); ++i) {
        const S_CHAT_TREE_NODE& server = servers[i];
        QTreeWidgetItem* top = topLevelItem(int(i));
        if (!top) {
            top = new QTreeWidgetItem(QStringList{server.Text});
            top->setData(0, Qt::UserRole, server.Id);
            addTopLevelItem(top);
        }
        top->setIcon(0, ChatTreeImage(server.Image));
        for (size_t j = 0; j < server.Children.size(); ++j) {
            const S_CHAT_TREE_NODE& game = server.Children[j];
            QTreeWidgetItem* child = top->child(int(j));
            if (!child) {
                child = new QTreeWidgetItem(QStringList{game.Text});
                child->setData(0, Qt::UserRole, game.Id);
                top->addChild(child);
            }
            // The image number last applied is kept in the next role, so a game whose image has
            // not changed skips the icon update.
            if (child->data(0, Qt::UserRole + 1).toInt() != game.Image) {
                child->setData(0, Qt::UserRole + 1, game.Image);
                child->setIcon(0, ChatTreeImage(game.Image));
            }
        }
    }
}

long CChatTree::OnDataSync(const S_DATA_SYNC_PARAM& sync) {
    m_core.AddServer(sync);
    Sync();
    return 0;
}

long CChatTree::OnChannelNew(const S_CHAT_CHANNEL* channel) {
    m_core.MarkNew(channel);
    Sync();
    return 0;
}

long CChatTree::OnReadState(const S_CHAT_ROOM_KEY* key, bool read) {
    m_core.MarkRead(key, read);
    Sync();
    return 0;
}

long CChatTree::OnReselect(QTreeWidgetItem* item) {
    // Reports even when the current item stays the same, a case in which currentItemChanged is
    // silent.
    m_core.ReportSelection(IdOf(item ? item : currentItem()));
    return 0;
}

void CChatTree::RunCommand(int command) { m_core.Command(command, IdOf(currentItem())); }

QMenu* CChatTree::ContextMenu() {
    // popup returns while the menu is still open, so the menu is kept as a child of the tree and
    // reused.
    if (!m_menu) {
        m_menu = new QMenu(this);
        // The command numbers are also the string ids of the captions.
        for (int command : {int(CHAT_CMD_DELETE_HISTORY), int(CHAT_CMD_CHOOSE_IDENTITY)})
            m_menu->addAction(LoadResString(command), this, [this, command] { RunCommand(command); });
    }
    return m_menu;
}

void CChatTree::contextMenuEvent(QContextMenuEvent* event) {
    // The menu key has no meaningful mouse position, so the menu opens at the current item's
    // corner, or not at all without one.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        QTreeWidgetItem* caret = currentItem();
        if (!caret) return;
        ContextMenu()->popup(viewport()->mapToGlobal(visualItemRect(caret).topLeft()));
        return;
    }
    // The scroll area hands the viewport's events on in viewport coordinates.
    QTreeWidgetItem* hit = itemAt(event->pos());
    if (!hit) return;
    // Becoming the caret item reports the selection before the menu opens.
    setCurrentItem(hit);
    ContextMenu()->popup(event->globalPos());
}

}  // namespace CHAT
