/*
 * Shows the users core's lines in a list and paints them as plain rows or as framed team blocks.
 * Notifications update the core, then ShowLines rebuilds all items, so row numbers equal the
 * core's line numbers. Selections and commands rely on that: rows go to the core as they are. The
 * delegate reads the grouping from the core while painting, and a line whose data is -1 is drawn
 * as a header or separator instead of a user.
 */
#include "client/chat/windows/ChatUsersList.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <algorithm>

#include "client/chat/ChatImages.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/widgets/InputDialogs.h"

namespace CHAT {

namespace {
constexpr int kDataRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;
// Room for the 32 pixel image plus 2 pixels.
constexpr int kRowHeight = 34;
}  // namespace

// Draws a line the way the grouping asks: headers centred between the tops
// of a frame, separators as the closing and opening edges of team blocks,
// users with their image and their text beside it inside the frame.
class CChatUsersList::CDelegate : public QStyledItemDelegate {
public:
    explicit CDelegate(CChatUsersList* list) : QStyledItemDelegate(list), m_list(list) {}

    // The size stored on the item is not consulted here, so the heights in ShowLines must be kept
    // equal to these: text height plus 6 for a header or separator, kRowHeight for a user.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (index.data(kDataRole).toInt() == -1) return QSize(option.rect.width(), option.fontMetrics.height() + 6);
        return QSize(option.rect.width(), kRowHeight);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QPalette& pal = option.palette;
        const QRect r = option.rect;
        const bool selected = option.state & QStyle::State_Selected;
        const int mode = m_list->m_core.Grouping();
        painter->save();
        painter->fillRect(r, pal.color(QPalette::Base));
        painter->setPen(QPen(pal.color(QPalette::Mid), 1));
        const int textHeight = option.fontMetrics.height();
        const QString text = index.data(Qt::DisplayRole).toString();
        if (index.data(kDataRole).toInt() == -1) {
            // Depth of the closing edge below the row's top, kept within 0..3. A row of 20 with
            // text of 14 gives (20 - 14) / 2 = 3.
            const int c = std::min(3, std::max(0, (r.height() - textHeight) / 2));
            // The first row has no block above it to close, and plain mode has no frames.
            const bool closeAbove = index.row() > 0 && mode != CHAT_USERS_PLAIN;
            if (closeAbove) {
                painter->drawLine(r.left() + 2, r.top(), r.left() + 2, r.top() + c);
                painter->drawLine(r.left() + 2, r.top() + c, r.right() - 3, r.top() + c);
                painter->drawLine(r.right() - 3, r.top() + c, r.right() - 3, r.top() - 1);
            }
            // The opening edge runs at half the text's height. For a row from 0 to 19 with text of
            // 14 it lies at 19 - 7 = 12, below the closing edge at 3.
            const int y = r.bottom() - textHeight / 2;
            // A separator with empty text opens no new block; it can only close the one above.
            if (mode == CHAT_USERS_SEPARATORS && !text.isEmpty()) {
                painter->drawLine(r.left() + 2, r.bottom(), r.left() + 2, y);
                painter->drawLine(r.left() + 2, y, r.right() - 3, y);
                painter->drawLine(r.right() - 3, y, r.right() - 3, r.bottom());
            } else if (mode == CHAT_USERS_HEADERS) {
                const QRect area = r.adjusted(5, 0, -5, 0);
                const QString shown = option.fontMetrics.elidedText(text, Qt::ElideRight, area.width());
                const int width = option.fontMetrics.horizontalAdvance(shown);
                // Only the width of the shown text is highlighted, which leaves the frame's edges
                // on either side visible.
                if (selected)
                    painter->fillRect(QRect(r.center().x() - width / 2, r.top(), width, r.height()),
                                      pal.color(QPalette::Highlight));
                painter->setPen(pal.color(selected ? QPalette::HighlightedText : QPalette::Text));
                painter->drawText(area, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextSingleLine, shown);
                painter->setPen(QPen(pal.color(QPalette::Mid), 1));
                // d is the space on either side of the centred text. In a row of 200 with text of
                // 80 it is 60, so the left edge runs from 50 to 2 and stops 10 pixels short of the
                // text. With text of 190, d is 5 and no edges are drawn, as they would run into
                // the text.
                const int d = (r.width() - width) / 2;
                if (!text.isEmpty() && d > 10) {
                    painter->drawLine(r.left() + d - 10, y, r.left() + 2, y);
                    painter->drawLine(r.left() + 2, y, r.left() + 2, r.bottom());
                    painter->drawLine(r.right() - d + 10, y, r.right() - 3, y);
                    painter->drawLine(r.right() - 3, y, r.right() - 3, r.bottom());
                }
            }
            // This branch returns early, so it needs its own restore to match the save above.
            painter->restore();
            return;
        }
        QRect line = r;
        // Keeps image and text clear of the frame's sides, which are drawn 2 pixels in on the left
        // and 3 on the right.
        if (mode != CHAT_USERS_PLAIN) line.adjust(5, 0, -5, 0);
        const int image = index.data(kImageRole).toInt();
        // A negative image number draws nothing, but the text stays indented so that names line
        // up.
        if (image >= 0) ChatUserImage(image).paint(painter, QRect(line.left(), line.top(), 32, 32));
        QRect textArea = line.adjusted(32, 0, 0, 0);
        if (selected) painter->fillRect(textArea, pal.color(QPalette::AlternateBase).darker(110));
        painter->setPen(pal.color(QPalette::Text));
        const QRect textRect = textArea.adjusted(4, 0, 0, 0);
        painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                          option.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width()));
        if (mode != CHAT_USERS_PLAIN) {
            // The sides span the full row height, so those of neighbouring rows join into one
            // frame between the opening and closing edges.
            painter->setPen(QPen(pal.color(QPalette::Mid), 1));
            painter->drawLine(r.left() + 2, r.top(), r.left() + 2, r.bottom());
            painter->drawLine(r.right() - 3, r.top(), r.right() - 3, r.bottom());
        }
        painter->restore();
    }

private:
    CChatUsersList* m_list;
};

CChatUsersList::CChatUsersList(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setIconSize(QSize(32, 32));
    setUniformItemSizes(false);
    // The delegate is a child of the list, so its pointer back to the list stays valid as long as
    // it paints.
    setItemDelegate(new CDelegate(this));
    connect(this, &QListWidget::currentRowChanged, this, [this](int row) { OnFocusChanged(row); });
    // The zero timer lets the double click finish before the command runs. The selection is
    // therefore read at that later moment, and nothing runs if the list is destroyed first.
    connect(this, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem*) { QTimer::singleShot(0, this, [this] { RunCommand(CHAT_CMD_PRIVATE); }); });
}

void CChatUsersList::ShowLines() {
    // Clearing and adding can move the current row, which would run OnFocusChanged on a half-built
    // list. Only the list's own signals are blocked; its model still updates the view.
    const QSignalBlocker block(this);
    clear();
    for (const S_CHAT_USER_LINE& line : m_core.Lines()) {
        auto* item = new QListWidgetItem(line.Text);
        item->setData(kDataRole, line.Data);
        item->setData(kImageRole, line.Image);
        item->setSizeHint(QSize(0, line.Data == -1 ? fontMetrics().height() + 6 : kRowHeight));
        addItem(item);
    }
    viewport()->update();
}

long CChatUsersList::OnChannelCurrent(const S_CHAT_CHANNEL* channel) {
    // A null channel leaves the core's channel as it was, but the lines are still rebuilt.
    if (channel) m_core.SetChannel(*channel);
    ShowLines();
    return 0;
}

long CChatUsersList::OnParticipants(const std::map<std::pair<std::string, std::string>, S_CHAT_PARTICIPANT>& p) {
    m_core.FillParticipants(p);
    ShowLines();
    return 0;
}

long CChatUsersList::OnRoomUsers(const S_ROOM_USERS_PARAM* users) {
    // Unlike a null channel, null here leaves the shown lines and the selection untouched.
    if (!users) return 0;
    m_core.FillRoomUsers(users);
    ShowLines();
    return 0;
}

long CChatUsersList::OnSuperusers(const S_SUPERUSERS_PARAM* superusers) {
    if (!superusers) return 0;
    m_core.FillSuperusers(superusers);
    ShowLines();
    return 0;
}

void CChatUsersList::OnFocusChanged(int row) {
    bool clearFocused = false;
    // The core names the lines to select along with the focused one and may ask for the focused
    // one to be deselected. If it answers {1, 2, 3} and sets clearFocused for row 0, rows 1 to 3
    // are selected and row 0 is not.
    const std::vector<int> group = m_core.GroupOf(row, clearFocused);
    if (group.empty() && !clearFocused) return;
    // Selecting an item does not move the current row, so this handler is not entered again.
    for (int line : group)
        if (QListWidgetItem* it = item(line)) it->setSelected(true);
    if (clearFocused)
        if (QListWidgetItem* it = item(row)) it->setSelected(false);
}

std::vector<int> CChatUsersList::SelectedLines() const {
    std::vector<int> lines;
    for (const QModelIndex& index : selectionModel()->selectedIndexes()) lines.push_back(index.row());
    // The selection model promises no order; the core gets the line numbers ascending.
    std::sort(lines.begin(), lines.end());
    return lines;
}

// A given title skips the prompt, so a room can be created without a dialog. Commands other than
// the two handled here do nothing.
void CChatUsersList::RunCommand(int command, const QString* title) {
    if (command == CHAT_CMD_PRIVATE) {
        m_core.OpenPrivate(SelectedLines());
    } else if (command == CHAT_CMD_NEW_ROOM) {
        QString text;
        if (title) {
            text = *title;
        } else {
            CStringInput input(LoadResString(STRID::ChatNewRoomTitle), QString(), this);
            // Cancelling creates no room. An accepted empty title is passed on to the core as it
            // is.
            if (input.exec() != QDialog::Accepted) return;
            text = input.Text();
        }
        m_core.CreateRoom(SelectedLines(), text.toStdU16String());
    }
}

QMenu* CChatUsersList::ContextMenu() {
    if (!m_menu) {
        m_menu = new QMenu(this);
        for (int command : {int(CHAT_CMD_NEW_ROOM), int(CHAT_CMD_USERS_RESERVED), int(CHAT_CMD_PRIVATE)}) {
            QAction* a = m_menu->addAction(LoadResString(command), this, [this, command] { RunCommand(command); });
            a->setData(command);
        }
    }
    // The actions are built once, but their state is worked out again on each call, so call this
    // just before showing the menu.
    const int selected = int(SelectedLines().size());
    for (QAction* a : m_menu->actions()) {
        const int command = a->data().toInt();
        // The reserved command stays in the menu but is always greyed.
        a->setEnabled(command == CHAT_CMD_NEW_ROOM  ? CChatUsersCore::CanCreateRoom(selected)
                      : command == CHAT_CMD_PRIVATE ? CChatUsersCore::CanOpenPrivate(selected)
                                                    : false);
    }
    return m_menu;
}

void CChatUsersList::contextMenuEvent(QContextMenuEvent* event) { ContextMenu()->popup(event->globalPos()); }

void CChatUsersList::resizeEvent(QResizeEvent* event) {
    // The base class goes first, so that the viewport already has its new width when it is read
    // below.
    QListWidget::resizeEvent(event);
    // Lines are as wide as the pane less a vertical scroll bar, so the list never scrolls sideways.
    const int width = viewport()->width();
    for (int i = 0; i < count(); ++i) item(i)->setSizeHint(QSize(width, item(i)->sizeHint().height()));
}

}  // namespace CHAT
