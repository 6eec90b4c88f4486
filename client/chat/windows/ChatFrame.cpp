/*
 * Builds the main chat window and ties its panes to a core object that does the chat work.
 * Requests go from the panes to the core, which is their sink; results come back through the
 * frame's own methods, which pass them to the tree, log, input, users list or room bar. The frame
 * itself looks after the window: its layout and saved placement, the toolbar buttons of open
 * rooms, and hiding in place of closing. The core starts at the first showing, and the panes are
 * detached from it before it is destroyed.
 */
#include "client/chat/windows/ChatFrame.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHideEvent>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include "client/chat/windows/ChatInputView.h"
#include "client/chat/windows/ChatLog.h"
#include "client/chat/windows/ChatRoomDialog.h"
#include "client/chat/windows/ChatTree.h"
#include "client/chat/windows/ChatUsersList.h"
#include "client/chat/windows/SelectChatUser.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/widgets/ExToolBar.h"
#include "client/widgets/LockKeyIndicators.h"
#include "client/widgets/WindowContext.h"
#include "platform/Profile.h"

namespace CHAT {

namespace {

// The window context holds texts, so the binary splitter state is stored as Base64, which is plain
// ASCII and survives the Latin-1 conversions both ways.
QString SplitterText(QSplitter* s) { return QString::fromLatin1(s->saveState().toBase64()); }
// Returns false when the key is missing or Qt rejects the state; the splitter then keeps the sizes
// it has.
bool RestoreSplitter(QSplitter* s, const S_WINDOWCONTEXT& context, const QString& key) {
    auto it = context.texts.find(key);
    return it != context.texts.end() && s->restoreState(QByteArray::fromBase64(it->second.toLatin1()));
}
}  // namespace

CChatFrame::CChatFrame(CChatFrameCore::SettingsSource settings, CHAT_IDENTITIES* identities,
                       const QString& storageFolder, QWidget* parent, const CDisplaySettings* display)
    : QMainWindow(parent) {
    // Until a server's wall or game is chosen the caption says what the window is.
    setWindowTitle(QStringLiteral("Chat"));
    // Created before the panes, because the sinks, the history source and the room bar below all
    // use this object.
    m_core = std::make_unique<CChatFrameCore>(this, this, std::move(settings), identities);
    m_core->SetBaseFolder(storageFolder);

    auto* toolbar = new CExToolBar(this);
    m_toolbar = toolbar;
    toolbar->setWindowTitle(QStringLiteral("Chat"));
    addToolBar(toolbar);
    // Qt's saveState() and restoreState() recognise a toolbar by its object name, so a changed
    // name would no longer match saved layouts.
    toolbar->setObjectName(QStringLiteral("ChatToolBar"));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_roomBarAction = toolbar->addAction(LoadResString(STRID::ChatRooms));
    m_roomBarAction->setCheckable(true);
    toolbar->addSeparator();
    m_currentAction = toolbar->addAction(LoadResString(STRID::ChatCurrentConversation));
    m_currentAction->setCheckable(true);
    m_currentAction->setChecked(true);
    // The current conversation and the open rooms: one of them is checked.
    m_channelGroup = new QActionGroup(this);
    // Added first and so at index 0 of the group. RemoveRoomButton and SetRoomButtonText rely on
    // that and begin their search at 1.
    m_channelGroup->addAction(m_currentAction);
    // triggered comes from the user's click and not from setChecked, so buttons checked by code do
    // not select a channel a second time.
    connect(m_currentAction, &QAction::triggered, this, [this] {
        m_core->SelectChannel(-1, m_core->CurrentKey());
        m_currentAction->setChecked(true);
    });

    // The toolbar's close box, shown while a room is current, closes that room.
    toolbar->SetShowClose(false);
    connect(toolbar, &CExToolBar::closeClicked, this, [this] { m_core->CloseCurrentRoom(); });
    // toggled also fires when code changes the checked button, so the close box stays right when
    // AddRoomButton or RemoveRoomButton moves the check mark.
    connect(m_currentAction, &QAction::toggled, toolbar, [toolbar](bool on) { toolbar->SetShowClose(!on); });

    m_status = new QLabel(this);
    statusBar()->addWidget(m_status, 1);
    new CLockKeyIndicators(statusBar());

    m_main = new QSplitter(Qt::Horizontal, this);
    m_tree = new CChatTree(m_main, display);
    m_horizontal = new QSplitter(Qt::Vertical, m_main);
    m_inner = new QSplitter(Qt::Horizontal, m_horizontal);
    m_chatLog = new CChatLog(m_inner, display);
    m_users = new CChatUsersList(m_inner);
    m_input = new CChatInputView(m_horizontal, display);
    // The input keeps its height and the users list its width; the log takes the change.
    m_horizontal->setStretchFactor(0, 1);
    m_horizontal->setStretchFactor(1, 0);
    m_inner->setStretchFactor(0, 1);
    m_inner->setStretchFactor(1, 0);
    // The tree likewise keeps its width when the window is resized.
    m_main->setStretchFactor(0, 0);
    m_main->setStretchFactor(1, 1);
    setCentralWidget(m_main);

    m_tree->SetSink(m_core.get());
    m_users->SetSink(m_core.get());
    m_input->SetSink(m_core.get());
    // The log fetches its history through this function. It captures the frame and uses the core,
    // so the destructor clears it before the core goes.
    m_chatLog->SetHistorySource([this](S_CHAT_HISTORY_REQUEST& r) { return m_core->ReadHistory(r); });

    m_roomBar = new CChatRoomBar(m_core.get(), nullptr, this);
    m_roomBar->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    addDockWidget(Qt::LeftDockWidgetArea, m_roomBar);
    m_roomBar->hide();
    // This connection and the next keep button and bar in step in both directions. They do not
    // chase each other, since setChecked emits toggled only when the state really changes.
    connect(m_roomBarAction, &QAction::toggled, m_roomBar, &QWidget::setVisible);
    connect(m_roomBar, &QDockWidget::visibilityChanged, m_roomBarAction, &QAction::setChecked);
    // Only what the user does with the bar while the window shows is remembered, not the window's own hiding.
    connect(m_roomBar, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (isVisible() && !m_hiding) m_roomBarWanted = visible;
    });

    // Placement: "Settings"/"MainChat" as "left,top,width,height maximized minimized", else the centred third.
    QRect place;
    bool maximized = false;
    bool minimized = false;
    if (CProfile* p = CProfile::App()) {
        const QString text = p->GetString(QStringLiteral("Settings"), QStringLiteral("MainChat"));
        // Filled only if all six numbers are read; otherwise none of them is used. For example
        // "100,80,640,480 1 0" gives a window of 640 by 480 at 100,80, maximized.
        int l, t, w, h, mx, mn;
        if (std::sscanf(text.toLatin1().constData(), "%d,%d,%d,%d %d %d", &l, &t, &w, &h, &mx, &mn) == 6) {
            place = QRect(l, t, w, h);
            maximized = mx != 0;
            minimized = mn != 0;
        }
    }
    // A rectangle that was never set is invalid, and so is a stored one without width or height;
    // both get the default. On a screen of 1200 by 900 that is 400 by 300 at 400,300.
    if (!place.isValid()) {
        const QRect screen =
            QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect(0, 0, 1200, 900);
        place = QRect(screen.width() / 3, screen.height() / 3, screen.width() / 3, screen.height() / 3);
    }
    // The geometry comes before the window states, so that a maximized window has a normal size to
    // return to.
    setGeometry(place);
    if (maximized) setWindowState(windowState() | Qt::WindowMaximized);
    if (minimized) setWindowState(windowState() | Qt::WindowMinimized);
    // Sizes from the planned geometry until the first showing knows the real ones.
    m_main->setSizes({200, std::max(1, place.width() - 200)});
    // The 200 taken off the width belongs to the tree. With a window 400 wide, 200 remain for the
    // inner splitter: 50 for the log and 150 for the users list.
    m_horizontal->setSizes(DefaultSplit(place.height(), 80));
    m_inner->setSizes(DefaultSplit(place.width() - 200, 150));
    // SavePlacement writes nothing until this is set. The geometry and state calls above can
    // already raise events that would otherwise overwrite the stored placement while it is only
    // half applied.
    m_placed = true;
}

CChatFrame::~CChatFrame() {
    // The panes stop asking the frame, then the clients go, while every pane they may still report to exists.
    m_tree->SetSink(nullptr);
    m_users->SetSink(nullptr);
    m_input->SetSink(nullptr);
    m_chatLog->SetHistorySource(nullptr);
    // Done in the body and not left to the member's own destruction: here the frame's members and
    // overrides are still in place for calls that come back while the core goes down.
    m_core.reset();
}

QString CChatFrame::StatusText() const { return m_status->text(); }

// The second part gets the size in last and the first part the remainder: 300 with 80 gives 220
// and 80. If the total is smaller than last it is divided two to one, so 60 with 80 gives 40 and
// 20.
QList<int> CChatFrame::DefaultSplit(int total, int last) {
    if (total < last) return {total * 2 / 3, total / 3};
    return {total - last, last};
}

// The keys written here are the ones RestoreContext looks up, so both have to change together.
void CChatFrame::SaveContext(S_WINDOWCONTEXT& context) {
    context.texts[QStringLiteral("horz_split_")] = SplitterText(m_horizontal);
    context.texts[QStringLiteral("int_split_")] = SplitterText(m_inner);
    context.texts[QStringLiteral("main_split_")] = SplitterText(m_main);
    context.texts[QStringLiteral("OpenChatRooms")] = m_core->OpenRoomsText();
    context.texts[QStringLiteral("ChatFrame")] = QString::fromLatin1(saveState().toBase64());
    // The bar's state above is hidden while the window is: what the user chose is kept apart.
    context.texts[QStringLiteral("ChatRoomBar")] = m_roomBarWanted ? QStringLiteral("1") : QStringLiteral("0");
}

void CChatFrame::RestoreContext(const S_WINDOWCONTEXT& context) {
    if (auto it = context.texts.find(QStringLiteral("ChatFrame")); it != context.texts.end())
        restoreState(QByteArray::fromBase64(it->second.toLatin1()));
    // isHidden() tells the bar's own state even while the window is not shown, where isVisible()
    // would be false in any case. A separately saved choice, if there is one, then takes
    // precedence over it.
    m_roomBarWanted = !m_roomBar->isHidden();
    if (auto it = context.texts.find(QStringLiteral("ChatRoomBar")); it != context.texts.end())
        m_roomBarWanted = it->second == QStringLiteral("1");
    // While the window is hidden the bar stays hidden too, and showEvent brings it out later.
    m_roomBar->setVisible(isVisible() && m_roomBarWanted);
    auto rooms = context.texts.find(QStringLiteral("OpenChatRooms"));
    // Called without a saved list as well, with an empty text.
    m_core->RestoreOpenRooms(rooms == context.texts.end() ? QString() : rooms->second);
    // The main splitter decides for all three: only if its state is accepted are the others tried
    // and the default sizes of the first showing left out. After that showing m_splitRestored has
    // no further effect.
    if (RestoreSplitter(m_main, context, QStringLiteral("main_split_"))) {
        m_splitRestored = true;
        RestoreSplitter(m_horizontal, context, QStringLiteral("horz_split_"));
        RestoreSplitter(m_inner, context, QStringLiteral("int_split_"));
    }
}

void CChatFrame::closeEvent(QCloseEvent* event) {
    // The chat window lives as long as the program: closing only hides it.
    event->ignore();
    hide();
}

void CChatFrame::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (event->spontaneous()) return;  // back from minimized: the bar is as it was
    // Applies the remembered choice at each showing by the program, which is how the bar returns
    // after hideEvent took it away.
    m_roomBar->setVisible(m_roomBarWanted);
    if (!m_firstShow) return;
    // Cleared before the work below, so that another showing cannot start the core twice.
    m_firstShow = false;
    if (!m_splitRestored) {
        // The input keeps 80 pixels of height and the users list 150 of width, the log takes the rest.
        m_main->setSizes({200, std::max(1, m_main->width() - 200)});
        // The main splitter is divided first, since the room left for the two inner ones depends
        // on it.
        m_horizontal->setSizes(DefaultSplit(m_horizontal->height(), 80));
        m_inner->setSizes(DefaultSplit(m_inner->width(), 150));
    }
    // Reached once in the frame's life, whether or not the splitter sizes were restored.
    m_core->Start();
}

void CChatFrame::hideEvent(QHideEvent* event) {
    QMainWindow::hideEvent(event);
    if (event->spontaneous()) return;  // minimized by the window manager
    // The room bar goes with the window (a floating bar would stay otherwise) and comes back with it.
    m_hiding = true;
    // Hiding the bar emits visibilityChanged(false). m_hiding stops the handler set up in the
    // constructor from taking that for the user's wish; without it the bar would not come back at
    // the next showing.
    m_roomBar->hide();
    m_hiding = false;
}

void CChatFrame::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    SavePlacement();
}

void CChatFrame::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    SavePlacement();
}

void CChatFrame::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Maximizing or minimizing need not move the window: the placement keeps its flags all the same.
    if (event->type() == QEvent::WindowStateChange) SavePlacement();
}

void CChatFrame::SavePlacement() {
    CProfile* p = CProfile::App();
    // Without a profile, or while the constructor is still placing the window, nothing is saved.
    if (!p || !m_placed) return;
    // For a maximized window normalGeometry() is the size it returns to, so that is what gets
    // stored, with the flags beside it. geometry() serves when Qt has no valid normal one.
    const QRect r = normalGeometry().isValid() ? normalGeometry() : geometry();
    // The text has to keep the form that the constructor's sscanf expects, for example
    // "400,300,400,300 0 0".
    p->WriteString(QStringLiteral("Settings"), QStringLiteral("MainChat"),
                   QStringLiteral("%1,%2,%3,%4 %5 %6")
                       .arg(r.left())
                       .arg(r.top())
                       .arg(r.width())
                       .arg(r.height())
                       .arg(isMaximized() ? 1 : 0)
                       .arg(isMinimized() ? 1 : 0));
}

// Tells all four panes about the newly chosen channel, so that none still shows the former one.
// The tree gets the same call as in ChannelNews, and only the input also takes the room number.
void CChatFrame::ChannelCurrent(int32_t room, const S_CHAT_CHANNEL& channel) {
    m_tree->OnChannelNew(&channel);
    m_input->OnChannelCurrent(room, &channel);
    m_chatLog->OnChannelCurrent(&channel);
    m_users->OnChannelCurrent(&channel);
}

void CChatFrame::ChannelNews(int32_t, const S_CHAT_CHANNEL& channel) { m_tree->OnChannelNew(&channel); }
void CChatFrame::MessagesStored(int32_t, const S_CHAT_ROOM_KEY& target) { m_chatLog->OnMessagesStored(&target); }
void CChatFrame::DataSync(const S_DATA_SYNC_PARAM& sync) { m_tree->OnDataSync(sync); }
void CChatFrame::ReadState(const S_CHAT_ROOM_KEY& key, bool stored) { m_tree->OnReadState(&key, stored); }
void CChatFrame::Participants(const S_CHAT_CHANNEL& channel) { m_users->OnParticipants(channel.Participants); }
void CChatFrame::Superusers(const S_SUPERUSERS_PARAM& superusers) { m_users->OnSuperusers(&superusers); }
void CChatFrame::TextSent() { m_input->OnTextSent(); }

void CChatFrame::LoggedIn() {
    // Put off to the next turn of the event loop, so that the core finishes its current call
    // before the tree acts. With m_tree as context, Qt drops the call if the tree is destroyed
    // first.
    QTimer::singleShot(0, m_tree, [this] { m_tree->OnReselect(nullptr); });
}

S_CHAT_UNSENT_INPUT CChatFrame::SaveInput() {
    S_CHAT_UNSENT_INPUT unsent;
    m_input->OnSaveInput(unsent);
    return unsent;
}

void CChatFrame::ShowStatus(const QString& text) { m_status->setText(text); }
void CChatFrame::SetTitle(const QString& title) { setWindowTitle(title); }

void CChatFrame::WriteLog(const QString& line) {
    // The log function is optional; without one the line is dropped.
    if (m_log) m_log(QStringLiteral("! ") + line);
}

bool CChatFrame::ChooseAccount(const std::vector<ChatClientPtr>& clients, int mode, const std::string& game,
                               S_CHAT_IDENTITY& chosen) {
    std::vector<S_SELECT_USER_LINE> lines;
    for (const ChatClientPtr& c : clients) lines.push_back({c->GetSignature(), c->GetGame(), c->GetRace()});
    CSelectChatUser dialog(lines, mode, game, nullptr, this);
    // exec() runs its own event loop, so timers and other events go on being handled while the
    // dialog is open. On cancel chosen keeps the value the caller gave it.
    if (dialog.exec() != QDialog::Accepted) return false;
    chosen = dialog.Chosen();
    return true;
}

bool CChatFrame::AskRetry() {
    // Waits for the answer in a modal box. Closing the box with Escape counts as Cancel and so
    // returns false.
    return QMessageBox::critical(this, windowTitle(), LoadResString(STRID::ChatRetryQuestion),
                                 QMessageBox::Retry | QMessageBox::Cancel) == QMessageBox::Retry;
}

void CChatFrame::RoomsOffered(const std::vector<S_CHAT_ROOM_ENTRY>& rooms, const std::string& signature) {
    // The list is filled even while the bar is hidden, so it is there when the user opens the bar.
    m_roomBar->Dialog()->Fill(rooms, signature);
}

void CChatFrame::AddRoomButton(int32_t number, const std::u16string& subject) {
    QAction* button = m_toolbar->addAction(QString::fromStdU16String(subject));
    button->setCheckable(true);
    // The room number kept here is what the two methods below search by, since the button's text
    // can change.
    button->setData(number);
    m_channelGroup->addAction(button);
    // A room is selected by its number alone, so the key is left empty.
    connect(button, &QAction::triggered, this, [this, number] { m_core->SelectChannel(number, S_CHAT_CHANNEL_KEY()); });
    // The group unchecks the former button, and the toggling shows the close box. No triggered
    // signal is sent, so the core is not asked to select the room here.
    button->setChecked(true);
}

// Returns the room to show next: the one left of the removed button, or -1 for the current
// conversation. With rooms 5, 8 and 9 open, removing 8 returns 5 and removing 5 returns -1. An
// unknown number also gives -1 and changes nothing.
int32_t CChatFrame::RemoveRoomButton(int32_t number) {
    const QList<QAction*> actions = m_channelGroup->actions();
    // Index 0 is the current conversation's button. It carries no data, which toInt() reads as 0,
    // so a search that included it would match a room numbered 0.
    for (qsizetype i = 1; i < actions.size(); ++i) {
        if (actions[i]->data().toInt() != number) continue;
        const int32_t previous = i > 1 ? actions[i - 1]->data().toInt() : -1;
        QAction* removed = actions[i];
        m_channelGroup->removeAction(removed);
        m_toolbar->removeAction(removed);
        // Deleted later from the event loop, as one of the action's signals may still be on its
        // way when the room closes.
        removed->deleteLater();
        (previous == -1 ? m_currentAction : actions[i - 1])->setChecked(true);
        return previous;
    }
    return -1;
}

// Changes only the label: the button keeps its place, number and check mark. A number without a
// button is ignored.
void CChatFrame::SetRoomButtonText(int32_t number, const std::u16string& subject) {
    const QList<QAction*> actions = m_channelGroup->actions();
    for (qsizetype i = 1; i < actions.size(); ++i)
        if (actions[i]->data().toInt() == number) actions[i]->setText(QString::fromStdU16String(subject));
}

void CChatFrame::RoomUsers(const S_ROOM_USERS_PARAM& users) { m_users->OnRoomUsers(&users); }

}  // namespace CHAT
