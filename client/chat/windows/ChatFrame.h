#pragma once
// CChatFrame: the chat window of the program, one top-level window over
// CChatFrameCore: the rooms tree on the left, the log and the users list
// above the input on the right, the room bar docked at the left edge, a
// toolbar (room bar, current conversation) and a status bar with the
// connection status and the lock keys. Closing it only hides it; the first showing starts the
// chat (resolves the servers and logs every account in).
//
// Wiring: the main frame creates it hidden with the chat settings source
// (a copy of the program's chat settings and superusers, each taken under
// its lock), the application's chosen-identities map and the chat storage
// folder; calls RestoreContext after creating it, SettingsChanged whenever
// the chat settings change, SaveContext when it closes, and shows it with
// show() + raise() + activateWindow() on its show-chat command. UI thread.
#include <QMainWindow>
#include <memory>

#include "client/chat/ChatFrameCore.h"
#include "client/widgets/WindowInterfaces.h"

class QSplitter;
class QLabel;
class QAction;
class QActionGroup;
class QToolBar;
struct S_WINDOWCONTEXT;

class CDisplaySettings;

namespace CHAT {

class CChatTree;
class CChatLog;
class CChatUsersList;
class CChatInputView;
class CChatRoomBar;

class CChatFrame : public QMainWindow, public IChatFramePanes, public IOptionsListener {
public:
    static constexpr int kContextId = 7630;

    // display: the program's fonts and colours (null: the built-in ones); they outlive the frame.
    CChatFrame(CChatFrameCore::SettingsSource settings, CHAT_IDENTITIES* identities, const QString& storageFolder,
               QWidget* parent = nullptr, const CDisplaySettings* display = nullptr);
    ~CChatFrame() override;

    CChatFrameCore& Core() { return *m_core; }
    void SettingsChanged() { m_core->Refresh(); }
    // The program's options changed: when the chat settings or the
    // superusers did (the accounts dialog's OK among them), the chat starts
    // again with them.
    void OnOptionsChanged(bool) override { m_core->OptionsChanged(); }
    // The splitters, the bars and the open rooms, kept in the chat's window context.
    void SaveContext(S_WINDOWCONTEXT& context);
    void RestoreContext(const S_WINDOWCONTEXT& context);
    // The log lines of the frame go here (the program's log window), "! " in front.
    void SetLogSink(std::function<void(const QString&)> sink) { m_log = std::move(sink); }

    CChatTree* Tree() const { return m_tree; }
    CChatLog* Log() const { return m_chatLog; }
    CChatUsersList* Users() const { return m_users; }
    CChatInputView* Input() const { return m_input; }
    CChatRoomBar* RoomBar() const { return m_roomBar; }
    QString StatusText() const;

    // Default sizes of a splitter whose last pane keeps its size: the last
    // pane gets `last` and the first the rest; a splitter smaller than
    // `last` is shared two thirds to one third.
    static QList<int> DefaultSplit(int total, int last);

    // IChatFramePanes
    void ChannelCurrent(int32_t room, const S_CHAT_CHANNEL& channel) override;
    void ChannelNews(int32_t room, const S_CHAT_CHANNEL& channel) override;
    void MessagesStored(int32_t room, const S_CHAT_ROOM_KEY& target) override;
    void DataSync(const S_DATA_SYNC_PARAM& sync) override;
    void ReadState(const S_CHAT_ROOM_KEY& key, bool stored) override;
    void Participants(const S_CHAT_CHANNEL& channel) override;
    void Superusers(const S_SUPERUSERS_PARAM& superusers) override;
    void TextSent() override;
    void LoggedIn() override;
    S_CHAT_UNSENT_INPUT SaveInput() override;
    void ShowStatus(const QString& text) override;
    void SetTitle(const QString& title) override;
    void WriteLog(const QString& line) override;
    bool ChooseAccount(const std::vector<ChatClientPtr>& clients, int mode, const std::string& game,
                       S_CHAT_IDENTITY& chosen) override;
    bool AskRetry() override;
    void RoomsOffered(const std::vector<S_CHAT_ROOM_ENTRY>& rooms, const std::string& signature) override;
    void AddRoomButton(int32_t number, const std::u16string& subject) override;
    void RoomUsers(const S_ROOM_USERS_PARAM& users) override;
    int32_t RemoveRoomButton(int32_t number) override;
    void SetRoomButtonText(int32_t number, const std::u16string& subject) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void SavePlacement();

    std::unique_ptr<CChatFrameCore> m_core;
    CChatTree* m_tree;
    CChatLog* m_chatLog;
    CChatUsersList* m_users;
    CChatInputView* m_input;
    CChatRoomBar* m_roomBar;
    QSplitter* m_main;
    QSplitter* m_horizontal;
    QSplitter* m_inner;
    QLabel* m_status;
    QAction* m_roomBarAction;
    QAction* m_currentAction;
    QToolBar* m_toolbar = nullptr;
    QActionGroup* m_channelGroup = nullptr;
    bool m_firstShow = true;
    // The room bar as the user left it: it goes with the window and comes back with it.
    bool m_roomBarWanted = false;
    bool m_hiding = false;
    bool m_splitRestored = false;
    bool m_placed = false;
    std::function<void(const QString&)> m_log;
};

}  // namespace CHAT
