#pragma once
// CZELKMainFrame: the client's main window. A QMainWindow over an MDI area
// (one window per view of an open game), with three tool bars, a status bar
// (message pane, progress pane, three indicators), six docking bars (orders,
// turns, ship calculator, server games, notifications, desk calculator), the
// pop-up notice window and the program's menus and commands. It starts the
// main frame's workers and stops them, in start order, when it is destroyed;
// it never closes while a report import runs, and it says so.
//
// The frame does not know the game document's windows: the program hands it
// an IGameWindows that opens games and their views, and the tables library
// is linked only by the program. The other subsystems' bars put their window
// into their dock with SetBarWidget.
//
// Threads: the frame lives on the user-interface thread. Workers reach it
// only through Post() / QMetaObject::invokeMethod, the locked queues and
// events of MainFrameQueues.h, and WriteLog (any thread).
#include <QDateTime>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "client/foundation/AccountsStorage.h"
#include "client/foundation/CommandIds.h"
#include "client/foundation/GlobalHotKeys.h"
#include "client/foundation/ThreadWait.h"
#include "client/shell/base/ApplicationDictionaries.h"
#include "client/shell/base/GameWindows.h"
#include "client/shell/base/MainFrameQueues.h"
#include "client/widgets/BaseBar.h"
#include "client/widgets/CommandRegistry.h"
#include "client/widgets/WindowInterfaces.h"
#include "platform/Event.h"

class CAppSettings;
class CGameArchiveWorker;
class CImagesMap;
class CNotifyBar;
class CPopupNotify;
class CProgressPane;
class CProfile;
class CSrvGamesBar;
class CWindowLayoutRecord;
class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QSystemTrayIcon;
class QToolBar;

class CGameParts;
struct S_IMPORTJOB;
namespace CHAT {
struct S_CHATHISTORY;
}

struct S_HOTKEYDEFINITION;

// The main window's docking bars and its own commands, by id: the window layout
// stores the bar ids, and the program and its tests name the commands.
namespace MAINFRAME {
enum BarId : int {
    kToolBar1 = 7685,
    kToolBar2 = 7686,
    kToolBar3 = 7687,
    kOrderBar = 7431,
    kTurnsBar = 7432,
    kShipCalcBar = 7436,
    kServerGamesBar = 7439,
    kNotifyBar = 7440,
    kCalculatorBar = 7448,
    kStatusBar = 59393,
    kActiveChild = 129,
};
// Commands of the frame and the application.
enum Command : int {
    ID_TRAY = 32772,
    ID_VIEW_ORDERBAR = FRAMECMD::OrderBar,
    ID_VIEW_TURNSBAR = FRAMECMD::TurnsBar,
    ID_VIEW_SRVGAMESBAR = 32814,
    ID_VIEW_NOTIFYBAR = 32815,
    ID_OPTIONS = 32816,
    ID_CHECK_NOW = 32821,
    ID_VIEW_TOOLBAR2 = 32822,
    ID_SERVER_CREATE = 32915,
    ID_MAIL_RULES = 32940,
    ID_IMPORT_ARCHIVE = 33011,
    ID_VIEW_TOOLBAR3 = 33014,
    ID_WEB_SEARCH = 33038,
    ID_SCENARIO_GAME = 33050,
    ID_VIEW_TOOLBAR1 = 33113,
    ID_NEXT_TURN = FRAMECMD::NextTurnsBarItem,
    ID_PREV_TURN = FRAMECMD::PreviousTurnsBarItem,
    ID_FOCUS_MODE = FRAMECMD::FocusMode,
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_VIEW_STATUSBAR = 59393,
    ID_WINDOW_CASCADE = 57650,
    ID_WINDOW_TILE = 57651,
    ID_RECENT_ARCHIVE_FIRST = 26880,
    ID_RECENT_ARCHIVE_LAST = 26912,
    ID_LINK_FIRST = 26625,
    ID_LINK_LAST = 26656,
};
// What the program joins to the frame's commands; any may stay empty.
}  // namespace MAINFRAME

class CZELKMainFrame : public QMainWindow, public ILayoutWindow, public IOptionsListener {
    Q_OBJECT
public:
    // Control ids of the bars.
    struct S_HOOKS {
        std::function<void()> fileOpen;
        std::function<void(const QString& path)> importArchive;  // a game archive to import
        std::function<void()> options;
        std::function<void()> checkNow;  // the transport looks for new items now
        std::function<void()> about;
        std::function<void()> webSearch;
        std::function<void()> scenarioGame;
        // Server > Create game: a new game on the personal server (unset: no personal server).
        std::function<void()> serverNewGame;
        std::function<bool()> serverRuns;
        // The turns bar: how many turns it holds, and stepping (+1 next, -1 previous, wrapping).
        std::function<int()> turnCount;
        std::function<void(int step)> stepTurn;
        // Records the session and lets the games save (false: the user cancelled).
        std::function<bool()> saveAllModified;
        // Runs after the workers stopped, when the frame is destroyed.
        std::function<void()> transportShutdown;
        // The close-by-error question; answers 0 close, 1 archive, 2 nothing, 3 settings.
        std::function<int(const QString& game)> askCloseByError;
        // The chat window's stored histories for the clean-up (filling the
        // list) and the deletion of one; without them the chat storage
        // folder is read and its history folders deleted directly.
        std::function<void(std::vector<CHAT::S_CHATHISTORY>& entries)> listChatHistories;
        std::function<void(const CHAT::S_CHATHISTORY& entry)> deleteChatHistory;
        // The running-imports notice while closing waits (tests look at it).
        std::function<void(int imports)> closeWaits;
        // Runs a hot key's script in the active game (a mini console of its
        // document); false when no game is open.
        std::function<bool(const QString& script)> runScript;
        // The question whether to create the games of accepted web join
        // requests; answers a QMessageBox button (Yes, No, Cancel). Unset: a message box.
        std::function<int(const QString& question)> askJoinedGames;
        // Adds the program's commands (the games' windows) before the menus are built.
        std::function<void(CCommandRegistry& commands)> registerCommands;
        // The application's web accounts with their join requests (unset: no web
        // search by default, accepted requests wait), and making the games of
        // accepted requests (the keys of the games made).
        CAccountsStorage* accounts = nullptr;
        std::function<std::vector<CRequestKey>(const std::map<CRequestKey, CRequestItem>& requests)> createJoinedGames;
        // The application's pictures, made when first asked for (unset: a set of the frame's own).
        std::function<CImagesMap&()> images;
        // The program's shutdown event: the frame sets it when it closes, and from then on the
        // log takes no more lines (null: none, the log takes lines until the frame goes).
        CEvent* shutdown = nullptr;
    };

    CZELKMainFrame(CProfile* profile, CAppSettings* settings, IGameWindows* games, S_HOOKS hooks,
                   QWidget* parent = nullptr);
    ~CZELKMainFrame() override;

    // ---- parts -------------------------------------------------------------------------------
    QMdiArea* MdiArea() const { return m_mdi; }
    QToolBar* ToolBar(int id) const;
    QDockWidget* Bar(int id) const;
    const std::vector<QDockWidget*>& Bars() const { return m_bars; }
    CSrvGamesBar* ServerGamesBar() const { return m_srvBar; }
    // The personal server's request queue and the count of running imports, shared with the workers.
    S_MAINFRAMEQUEUES& Queues() { return m_queues; }
    CNotifyBar* NotifyBar() const { return m_notifyBar; }
    CPopupNotify* Popup() const { return m_popup; }
    QLabel* StatusPane(int pane) const;
    QAction* Action(int command) const;
    QMenu* RecentArchiveMenu() const { return m_recentMenu; }
    QMenu* LinksMenu() const { return m_linksMenu; }
    // Another subsystem's window in its bar (order, turns, ship calculator, calculator).
    void SetBarWidget(int barId, QWidget* widget);
    void SetLinks(std::vector<S_LINK> links) { m_links = std::move(links); }

    // Runs a command as its menu item would; false when it is unknown or disabled.
    bool ExecuteCommand(int command);
    // Every command of the program, and the context they are run in now.
    const CCommandRegistry& Commands() const { return m_commands; }
    S_COMMANDCONTEXT CommandContext() const;
    // Sets the enabled and checked state of every menu item from the commands' rules.
    void UpdateCommands();

    // ---- workers -----------------------------------------------------------------------------
    // The frame's stop event: set when the frame is destroyed, before its workers are joined.
    CEvent& StopEvent() { return m_stop; }
    // Starts a worker; the frame joins it (pumping events) when it is destroyed, in start order.
    void StartWorker(const QString& name, std::function<void()> work,
                     CThreadHandle::Priority priority = CThreadHandle::Priority::Normal);
    // Stops the workers (stop event, joins in start order), then the transport. Runs once.
    void Shutdown();

    // ---- work the workers ask of the frame (user-interface thread) ----------------------------
    // The status bar's progress pane, held by one owner at a time.
    CProgressPane& Progress() const { return *m_progressPane; }
    void SetStatusText(int pane, const QString& text);
    // Notices of an imported turn: shown in the pop-up window.
    void ImportNotices(const QStringList& notices);
    // A game whose transport settings keep failing: the close-by-error question, saying the
    // reason (empty: none known).
    void InvalidConfiguration(const QString& game, const QString& reason = QString());
    // Lines for a pane of the notification bar (0 transport, 1 calculator, 2 program); while
    // the bar is hidden, a failure among them ("! ") is said in the status bar as well.
    void AppendNotification(int pane, const QString& text, bool flash);
    // The last failure reported in this session that names the game, else the last one at
    // all; empty when none was.
    QString LastFailure(const QString& game) const;
    // A final report was imported: the game-over dialog of the job's open document.
    void GameOver(const S_IMPORTJOB& job);
    // The chat histories clean-up (command 33065).
    void GamesCleanup();
    // Asks whether to create the games of the accepted join requests and
    // creates them (their requests then leave the store); with openSearch, the
    // web game search follows while the transfer mode is the web. A delivery
    // while an earlier one runs returns at once.
    void WebJoinAccepted(bool openSearch);
    // Access points accepted join requests: WebJoinAccepted runs on the
    // frame's thread once the event in hand has ended. Any thread may call it
    // (the join-request checker's worker does; start-up does once, with
    // openSearch after the first-start question).
    void PostWebJoinAccepted(bool openSearch);
    // Any thread: runs fn on the user-interface thread (queued).
    void Post(std::function<void()> fn);

    // ---- game archiving and deletion requests (any thread), served by the archiving worker ---
    void SetArchiveWorker(CGameArchiveWorker* worker) { m_archiveWorker = worker; }
    CGameArchiveWorker* ArchiveWorker() const { return m_archiveWorker; }
    void RequestGameDeletion(const QString& name, const QString& path);
    void RequestGameArchiving(const QString& name, const QString& path);
    // The game's document is gone: its request may be served.
    void ReleaseGameRequest(const QString& name);
    // Runs when the frame is destroyed, after its own workers and before the
    // transport: the workers of other parts stop here, in the order added.
    void AddStopStep(std::function<void()> step) { m_stopSteps.push_back(std::move(step)); }

    // ---- focus mode, tray, log ----------------------------------------------------------------
    bool FocusMode() const { return m_layout != nullptr; }
    void SetFocusMode(bool on);
    // The focus mode's record is always a CWindowLayoutRecord.
    void SaveLayout(CWindowLayout& layout) override;
    void RestoreLayout(CWindowLayout& layout) override;

    // The options dialog applied new options (after every window below the frame heard it).
    void OnOptionsChanged(bool transportChanged) override { emit optionsChanged(transportChanged); }
    void ToTray();
    void RestoreFromTray();
    // One program log line, from any thread ("! " is put before it); dropped once the program shuts down.
    void WriteLog(const QString& text);
    // One line of the ship calculator's log, the same way.
    void WriteCalculatorLog(const QString& text);

    // The recent archive menu built from the profile (also run when the menu opens).
    void RebuildRecentArchiveMenu();
    void RebuildLinksMenu();
    // The Window menu lists the open windows, the active one checked (also run when the menu opens).
    void RebuildWindowList();
    // Each menu item shows the hot key of the settings that runs its command.
    void UpdateMenuKeys();
    // Whether closing is waiting for imports to end.
    bool CloseWaiting() const { return m_closeWaiting; }

    // The text of the about box's version line: "Version 1.02(3) Build 4." for 1.2.3.4.
    static QString VersionText(unsigned major, unsigned minor, unsigned patch, unsigned build);

signals:
    void optionsChanged(bool transportChanged);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void CreateActions();
    void CreateMenus();
    void CreateToolBars();
    void CreateStatusBar();
    void CreateBars();
    void RestoreBarState();
    void SaveBarState();
    void ToggleBar(QWidget* bar);
    void OnSaveLayout(CWindowLayoutRecord* layout);
    void OnRestoreLayout(CWindowLayoutRecord* layout);
    void OnHotKey(int id, int value);
    // Runs the key's script when it has one; false when the key has none.
    bool RunHotKeyScript(const S_HOTKEYDEFINITION& definition);
    // Whether the folder holds a scenario (an .xml file), for the scenario
    // command's state, which is asked at every update of the commands.
    bool HoldsScenarios(const QString& folder);
    void CheckCloseWaiting();
    // A line of the program log: into the notification bar, a failure also into the status bar.
    void AppendProgramLog(const QString& line);
    // WriteLog and WriteCalculatorLog: a line to the pane from any thread.
    void WriteToPane(int pane, const QString& text);
    std::vector<std::pair<int, QWidget*>> LayoutBars() const;
    // The application's hot keys (none without settings).
    const HotKeyTable& HotKeys() const;

    CProfile* m_profile;
    CAppSettings* m_settings;
    IGameWindows* m_games;
    S_HOOKS m_hooks;
    // The scenarios folder's last listing (see HoldsScenarios).
    struct S_FOLDERLISTING {
        QString folder;
        QDateTime modified;
        bool settled = false;  // the folder had not changed for a while when it was listed
        bool any = false;
    } m_scenarioListing;

    QMdiArea* m_mdi = nullptr;
    std::map<int, QToolBar*> m_toolBars;
    CCommandRegistry m_commands;
    std::map<int, QAction*> m_actions;
    std::vector<QDockWidget*> m_bars;
    S_MAINFRAMEQUEUES m_queues;
    CSrvGamesBar* m_srvBar = nullptr;
    CNotifyBar* m_notifyBar = nullptr;
    CPopupNotify* m_popup = nullptr;
    std::vector<QLabel*> m_panes;
    CProgressPane* m_progressPane = nullptr;
    QMenu* m_recentMenu = nullptr;
    QMenu* m_windowMenu = nullptr;
    // The Window menu's list of the open windows (and its separator).
    std::vector<QAction*> m_windowListActions;
    QMenu* m_linksMenu = nullptr;
    QSystemTrayIcon* m_tray = nullptr;
    std::vector<S_LINK> m_links;
    // The latest failures reported (without their "! "), oldest first.
    std::deque<QString> m_failures;

    CEvent m_stop = CEvent::ManualReset();
    std::vector<std::unique_ptr<CThreadHandle>> m_workers;
    bool m_shutDown = false;

    CGameArchiveWorker* m_archiveWorker = nullptr;
    std::vector<std::function<void()>> m_stopSteps;

    std::unique_ptr<CWindowLayoutRecord> m_layout;
    bool m_closeWaiting = false;
    bool m_closing = false;
    bool m_webJoinRunning = false;
};
