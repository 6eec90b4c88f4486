/*
 * Lists chat rooms in three columns and turns a double click on a selected row into a request to
 * the frame's sink. Column widths come from the profile in the constructor, get their defaults at
 * the first show, and are written back on destruction. Fill stores the room number as item data
 * beside the visible text, and OnDoubleClick reads it back from there. The bar class at the end
 * wraps the list in a dock widget.
 */
#include "client/chat/windows/ChatRoomDialog.h"

#include <QApplication>
#include <QHeaderView>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "platform/CodePage.h"
#include "platform/Profile.h"

namespace CHAT {

namespace {
constexpr int kRoomRole = Qt::UserRole;
// Profile keys, not captions: the player count is stored as NumberOfPlayers under a header reading
// Players, so a caption can change without losing stored widths.
const char* const kWidthKeys[3] = {"Subject", "NumberOfPlayers", "Server"};
const char* const kTitles[3] = {"Subject", "Players", "Server"};
}  // namespace

QString CChatRoomDialog::Section() { return QStringLiteral("Dialog\\%1").arg(kDialogId); }

CChatRoomDialog::CChatRoomDialog(IChatFrameSink* sink, CProfile* profile, QWidget* parent)
    : QWidget(parent), m_sink(sink), m_profile(profile) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new QTreeWidget(this);
    m_list->setRootIsDecorated(false);
    m_list->setColumnCount(3);
    m_list->setHeaderLabels(
        {QString::fromLatin1(kTitles[0]), QString::fromLatin1(kTitles[1]), QString::fromLatin1(kTitles[2])});
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setMouseTracking(true);
    m_list->header()->setStretchLastSection(false);
    layout->addWidget(m_list);
    CProfile* p = Profile();
    for (int c = 0; c < 3; ++c) {
        // -1 stands for no stored width, so a stored 0 still counts as the user's. One missing
        // width is enough to set the flag.
        const int stored = p ? p->GetInt(Section(), QString::fromLatin1(kWidthKeys[c]), -1) : -1;
        if (stored >= 0)
            m_list->setColumnWidth(c, stored);
        else
            m_defaultPending = true;
    }
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) { OnDoubleClick(item); });
}

// The list is a child widget, deleted by the QWidget base after this body, so its widths can still
// be read here.
CChatRoomDialog::~CChatRoomDialog() { SaveWidths(); }

void CChatRoomDialog::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_defaultPending) return;
    // Columns without a stored width share the list as it is first shown.
    m_defaultPending = false;
    const int scroll = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // With a viewport of 317 and a scroll bar of 17, each column gets (317 - 17) / 3 - 1 = 99
    // pixels.
    const int def = DefaultWidth(m_list->viewport()->width(), scroll);
    CProfile* p = Profile();
    // The flag does not say which columns lack a width, so the profile is asked again and stored
    // widths stay as they are.
    for (int c = 0; c < 3; ++c)
        if (!p || p->GetInt(Section(), QString::fromLatin1(kWidthKeys[c]), -1) < 0) m_list->setColumnWidth(c, def);
}

CProfile* CChatRoomDialog::Profile() const { return m_profile ? m_profile : CProfile::App(); }

void CChatRoomDialog::SaveWidths() {
    CProfile* p = Profile();
    if (!p) return;
    for (int c = 0; c < 3; ++c) p->WriteInt(Section(), QString::fromLatin1(kWidthKeys[c]), m_list->columnWidth(c));
}

void CChatRoomDialog::Fill(const std::vector<S_CHAT_ROOM_ENTRY>& rooms, const std::string& signature) {
    // The signature holds bytes in the ANSI code page and is converted once, as all rows of one
    // call share the server.
    const QString server = QString::fromStdU16String(CodePage::ToUtf16(signature, CodePage::AnsiCodePage()));
    for (const S_CHAT_ROOM_ENTRY& room : rooms) {
        auto* item = new QTreeWidgetItem(
            QStringList{QString::fromStdU16String(room.Subject), QString::number(room.Players), server});
        item->setData(0, kRoomRole, room.Room);
        m_list->addTopLevelItem(item);
    }
}

long CChatRoomDialog::OnDoubleClick(QTreeWidgetItem* item) {
    // 0 also answers a double click that asks nothing of the frame.
    if (!item || !item->isSelected() || !m_sink) return 0;
    return m_sink->OnEnterRoom(item->data(0, kRoomRole).toInt());
}

CChatRoomBar::CChatRoomBar(IChatFrameSink* sink, CProfile* profile, QWidget* parent) : QDockWidget(parent) {
    setObjectName(QStringLiteral("ChatRoomBar"));
    setWindowTitle(LoadResString(STRID::ChatRooms));
    m_dialog = new CChatRoomDialog(sink, profile, this);
    setWidget(m_dialog);
}

}  // namespace CHAT
