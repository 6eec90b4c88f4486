/*
 * Builds and runs the main window: a registry of commands feeds the menus, tool bars and
 * shortcuts, and dock bars surround an area of game windows. A command runs with the context of
 * the active game, and UpdateCommands refreshes the enabled and checked states from the same
 * registry. Work that belongs to the program goes out through hooks, which are tested before use
 * because they may be unset. Text from other threads is queued to the frame's own thread.
 * closeEvent may refuse a close or make it wait for imports; Shutdown joins the workers before it
 * runs the stop steps.
 */
#include "client/shell/frame/MainFrame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QRadioButton>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <iterator>
#include <mutex>

#include "client/foundation/GlobalHotKeys.h"
#include "client/foundation/Log.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/foundation/ViewIds.h"
#include "client/shell/archives/GameArchiveWorker.h"
#include "client/shell/base/AppSettings.h"
#include "client/shell/base/MainFrameQueues.h"
#include "client/shell/frame/GamesBar.h"
#include "client/shell/frame/LayoutStore.h"
#include "client/shell/frame/NotificationBar.h"
#include "client/shell/frame/NotificationReceiver.h"
#include "client/shell/frame/Popup.h"
#include "client/shell/frame/ProgressPane.h"
#include "client/shell/gamesearch/WebGameSearchDialog.h"
#include "client/shell/import/MailRulesWizard.h"
#include "client/shell/options/HotKeysTables.h"
#include "client/widgets/BaseFrame.h"
#include "client/widgets/CommandRegistry.h"
#include "client/widgets/HotKeySystem.h"
#include "client/widgets/LockKeyIndicators.h"
#include "images/ImagesMap.h"
#include "platform/Profile.h"

using namespace MAINFRAME;

namespace {

// The application's registry of hot keys; a frame made without settings registers none.
CGlobalHotKeys* HotKeyRegistry(CAppSettings* settings) { return settings ? &settings->globalHotKeys : nullptr; }

// This section name is part of the user's profile, so renaming it loses the saved bar state.
const QString kFrameSection = QStringLiteral("ZELKMainFrame");
// The active game's commands that show the turn it holds after or before the shown one (the program registers them).
constexpr int kShowNextTurn = 32922;
constexpr int kShowPreviousTurn = 32923;
const QString kRecentSection = QStringLiteral("Recent Archive List");

// text is a string-table id. A null shortcut means no fixed key, which lets UpdateMenuKeys show
// the user's own hot key beside the item.
struct S_ACTIONDEF {
    int command;
    int text;
    bool checkable;
    const char* shortcut;
};
const S_ACTIONDEF kActionDefs[] = {
    {MAINFRAME::ID_FILE_NEW, STRID::MenuNewGame, false, "Ctrl+N"},
    {MAINFRAME::ID_FILE_OPEN, STRID::MenuOpen, false, "Ctrl+O"},
    {MAINFRAME::ID_IMPORT_ARCHIVE, STRID::MenuImportArchive, false, nullptr},
    {MAINFRAME::ID_TRAY, STRID::MenuTray, false, nullptr},
    {MAINFRAME::ID_APP_EXIT, STRID::MenuExit, false, nullptr},
    {MAINFRAME::ID_VIEW_TOOLBAR1, STRID::MenuToolBar, true, nullptr},
    {MAINFRAME::ID_VIEW_TOOLBAR2, STRID::MenuBarsToolBar, true, nullptr},
    {MAINFRAME::ID_VIEW_TOOLBAR3, STRID::MenuTurnsToolBar, true, nullptr},
    {MAINFRAME::ID_VIEW_STATUSBAR, STRID::MenuStatusBar, true, nullptr},
    {MAINFRAME::ID_VIEW_ORDERBAR, STRID::MenuOrdersBar, true, nullptr},
    {MAINFRAME::ID_VIEW_TURNSBAR, STRID::MenuGamesBar, true, nullptr},
    {MAINFRAME::ID_VIEW_SRVGAMESBAR, STRID::MenuServerGamesBar, true, nullptr},
    {MAINFRAME::ID_VIEW_NOTIFYBAR, STRID::MenuNotificationBar, true, nullptr},
    {MAINFRAME::ID_FOCUS_MODE, STRID::MenuFocusMode, true, nullptr},
    {MAINFRAME::ID_NEXT_TURN, STRID::MenuNextTurn, false, "Ctrl+PgDown"},
    {MAINFRAME::ID_PREV_TURN, STRID::MenuPreviousTurn, false, "Ctrl+PgUp"},
    {MAINFRAME::ID_MAIL_RULES, STRID::MenuMailRules, false, nullptr},
    {MAINFRAME::ID_SERVER_CREATE, STRID::MenuCreateServerGame, false, nullptr},
    {MAINFRAME::ID_SCENARIO_GAME, STRID::MenuScenarioGame, false, nullptr},
    {MAINFRAME::ID_CHECK_NOW, STRID::MenuCheckNow, false, nullptr},
    {MAINFRAME::ID_OPTIONS, STRID::MenuOptions, false, nullptr},
    {MAINFRAME::ID_WEB_SEARCH, STRID::MenuWebSearch, false, nullptr},
    {MAINFRAME::ID_WINDOW_CASCADE, STRID::MenuCascade, false, nullptr},
    {MAINFRAME::ID_WINDOW_TILE, STRID::MenuTile, false, nullptr},
    {MAINFRAME::ID_APP_ABOUT, STRID::MenuAbout, false, nullptr},
};

// Captions of the docking bars, in the frame's bar order.
struct S_BARDEF {
    int id;
    int caption;
    Qt::DockWidgetArea area;
};
// CreateBars makes one bar per entry, and Bar() pairs m_bars[i] with kBarDefs[i]. An entry skipped
// there, or bars added in another order, would make Bar() return the wrong dock.
const S_BARDEF kBarDefs[] = {
    {MAINFRAME::kOrderBar, STRID::OrdersView, Qt::LeftDockWidgetArea},
    {MAINFRAME::kTurnsBar, STRID::GamesBar, Qt::LeftDockWidgetArea},
    {MAINFRAME::kShipCalcBar, VIEWID::ShipCalculator, Qt::RightDockWidgetArea},
    {MAINFRAME::kServerGamesBar, STRID::ServerGamesBar, Qt::BottomDockWidgetArea},
    {MAINFRAME::kNotifyBar, STRID::NotificationsBar, Qt::BottomDockWidgetArea},
    {MAINFRAME::kCalculatorBar, VIEWID::PlanetCalculator, Qt::RightDockWidgetArea},
};

}  // namespace

CZELKMainFrame::CZELKMainFrame(CProfile* profile, CAppSettings* settings, IGameWindows* games, S_HOOKS hooks,
                               QWidget* parent)
    : QMainWindow(parent), m_profile(profile), m_settings(settings), m_games(games), m_hooks(std::move(hooks)) {
    setObjectName(QStringLiteral("ZELKMainFrame"));
    setWindowTitle(QStringLiteral("ZELK"));
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks | QMainWindow::AllowNestedDocks);
    m_mdi = new QMdiArea(this);
    m_mdi->setViewMode(QMdiArea::SubWindowView);
    m_mdi->setBackground(palette().color(QPalette::Dark));
    // Windows that do not fit (many tiled, each at its least size) are
    // scrolled to in the area: they never push the main window past the
    // screen, as the area's own least size, taken from its largest window, would.
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setMinimumSize(160, 120);
    setCentralWidget(m_mdi);
    // The tool bars and menus take their actions from m_actions, so the actions come first. The
    // view commands look up their bars when they run, which is why the bars may be made later.
    CreateActions();
    CreateToolBars();
    CreateStatusBar();
    m_popup = new CPopupNotify(m_profile, this);
    m_popup->hide();
    CreateBars();
    CreateMenus();
    // restoreState matches tool bars and docks by object name, so they have to exist by now. A
    // saved state overrides the visibility CreateBars chose.
    RestoreBarState();
    // A widget put in later through SetBarWidget gets the same contexts and registry there, but no
    // call to restore itself.
    for (QDockWidget* bar : m_bars) {
        HandWindowContexts(bar, m_settings ? &m_settings->windowContexts : nullptr);
        HandGlobalHotKeys(bar, HotKeyRegistry(m_settings));
        ForEachDescendantAs<IContextWindow>(bar, [](auto& window) { window.RestoreFromContext(); });
    }
    connect(m_mdi, &QMdiArea::subWindowActivated, this, [this] { UpdateCommands(); });
    UpdateCommands();
    resize(1024, 700);

    // Log lines of every thread reach the notification bar on this thread.
    QPointer<CZELKMainFrame> self(this);
    SetLogSink([self, shutdown = m_hooks.shutdown](const QString& line) {
        // Once shutdown is signalled, lines are dropped here instead of being queued behind a
        // closing window.
        if (shutdown && shutdown->IsSet()) return;
        QMetaObject::invokeMethod(
            qApp,
            [self, line] {
                // The guard is tested on the user-interface thread, where the frame cannot
                // disappear between the test and the call. The call is queued to the application
                // object, so posting it does not need a living frame.
                if (self) self->AppendProgramLog(line);
            },
            Qt::QueuedConnection);
    });

    // Ctrl+Space sends the frame to the tray.
    if (CGlobalHotKeys* registry = HotKeyRegistry(m_settings))
        registry->RegisterGlobalHotKey(this, ID_TRAY, MOD_CONTROL, 0x20);
}

CZELKMainFrame::~CZELKMainFrame() {
    // The windows destroyed below must not call back into a frame that is going.
    disconnect(m_mdi, nullptr, this, nullptr);
    // Ends focus mode while the frame is still whole: the record's destructor calls back into
    // RestoreLayout, which shows the bars again.
    m_layout.reset();
    // The sink goes before Shutdown joins the workers, so what they log while ending is no longer
    // sent to this frame.
    SetLogSink({});
    Shutdown();
    if (CGlobalHotKeys* registry = HotKeyRegistry(m_settings)) {
        // These are the three owners the frame registers under: the tray key in the constructor,
        // the other two in changeEvent.
        registry->UnregisterGlobalHotKeys(ID_TRAY);
        registry->UnregisterGlobalHotKeys(HOTKEYS_MAINFRAME);
        registry->UnregisterGlobalHotKeys(HOTKEYS_ANYWHERE);
    }
    if (m_tray) m_tray->hide();
}

// ---- building --------------------------------------------------------------------------------

void CZELKMainFrame::CreateActions() {
    using R = CCommandRegistry;
    // The text id and shortcut are looked up in kActionDefs by command number. A command added
    // here without an entry there would get text id 0 and no shortcut.
    auto add = [this](int command, R::EMenu menu, int group, R::Action run, R::Rule enabled = {},
                      R::Rule checked = {}) {
        int text = 0;
        QString shortcut;
        for (const S_ACTIONDEF& d : kActionDefs)
            if (d.command == command) {
                text = d.text;
                if (d.shortcut) shortcut = QLatin1String(d.shortcut);
            }
        m_commands.AddFrameCommand(command, text, menu, group, std::move(run), std::move(enabled), std::move(checked),
                                   shortcut);
    };
    // isHidden looks at the widget's own state, so a bar still counts as shown while the whole
    // frame is out of sight, as during construction or in the tray.
    auto shown = [](QWidget* w) { return w && !w->isHidden(); };
    // The bars do not exist yet when the actions are made, so each command holds a function that
    // finds its widget at the time it runs.
    auto bar = [this, &add, shown](int command, int group, std::function<QWidget*()> widget) {
        add(
            command, R::MenuView, group, [this, widget](const S_COMMANDCONTEXT&) { ToggleBar(widget()); }, {},
            [widget, shown](const S_COMMANDCONTEXT&) { return shown(widget()); });
    };
    const auto gameOpen = [this](const S_COMMANDCONTEXT& c) {
        return c.document != nullptr || (m_games && !m_games->ActiveGamePath(m_mdi).isEmpty());
    };

    add(
        ID_FILE_NEW, R::MenuFile, 0,
        [this](const S_COMMANDCONTEXT&) {
            if (m_games) m_games->NewGame(QString(), QString(), m_mdi);
        },
        [this](const S_COMMANDCONTEXT&) { return m_games != nullptr; });
    add(
        ID_FILE_OPEN, R::MenuFile, 0,
        [this](const S_COMMANDCONTEXT&) {
            if (m_hooks.fileOpen) m_hooks.fileOpen();
        },
        [this](const S_COMMANDCONTEXT&) { return bool(m_hooks.fileOpen); });
    add(
        ID_IMPORT_ARCHIVE, R::MenuFile, 0,
        [this](const S_COMMANDCONTEXT&) {
            if (m_hooks.importArchive) m_hooks.importArchive(QString());
        },
        [this](const S_COMMANDCONTEXT&) { return bool(m_hooks.importArchive); });
    add(ID_TRAY, R::MenuFile, 2, [this](const S_COMMANDCONTEXT&) { ToTray(); });
    add(ID_APP_EXIT, R::MenuFile, 2, [this](const S_COMMANDCONTEXT&) { close(); });

    bar(ID_VIEW_TOOLBAR1, 0, [this] { return ToolBar(kToolBar1); });
    bar(ID_VIEW_TOOLBAR2, 0, [this] { return ToolBar(kToolBar2); });
    bar(ID_VIEW_TOOLBAR3, 0, [this] { return ToolBar(kToolBar3); });
    bar(ID_VIEW_STATUSBAR, 0, [this]() -> QWidget* { return statusBar(); });
    bar(ID_VIEW_ORDERBAR, 1, [this]() -> QWidget* { return Bar(kOrderBar); });
    bar(ID_VIEW_TURNSBAR, 1, [this]() -> QWidget* { return Bar(kTurnsBar); });
    bar(ID_VIEW_SRVGAMESBAR, 1, [this]() -> QWidget* { return Bar(kServerGamesBar); });
    bar(ID_VIEW_NOTIFYBAR, 1, [this]() -> QWidget* { return Bar(kNotifyBar); });
    // The command stays enabled while focus mode is on, even with no active window, so the user
    // can still leave the mode after closing the last game.
    add(
        ID_FOCUS_MODE, R::MenuView, 2, [this](const S_COMMANDCONTEXT&) { SetFocusMode(!FocusMode()); },
        [this](const S_COMMANDCONTEXT&) { return FocusMode() || m_mdi->activeSubWindow() != nullptr; },
        [this](const S_COMMANDCONTEXT&) { return FocusMode(); });

    // Steps through the open games of the turns bar: with one game there is nothing to step through.
    const auto severalTurns = [this](const S_COMMANDCONTEXT&) {
        return m_hooks.turnCount && m_hooks.stepTurn && m_hooks.turnCount() > 1;
    };
    add(
        ID_NEXT_TURN, R::MenuWindow, 1,
        [this](const S_COMMANDCONTEXT&) {
            if (m_hooks.stepTurn) m_hooks.stepTurn(1);
        },
        severalTurns);
    add(
        ID_PREV_TURN, R::MenuWindow, 1,
        [this](const S_COMMANDCONTEXT&) {
            if (m_hooks.stepTurn) m_hooks.stepTurn(-1);
        },
        severalTurns);
    add(
        ID_MAIL_RULES, R::MenuGame, 9,
        [this](const S_COMMANDCONTEXT& c) {
            CGameParts* doc = c.document;
            if (!doc && m_games) {
                const QString path = m_games->ActiveGamePath(m_mdi);
                // completeBaseName cuts just the last suffix: a path ending in "north.v2.dat"
                // looks up the game "north.v2".
                if (!path.isEmpty()) doc = m_games->FindGameDocument(QFileInfo(path).completeBaseName(), QString());
            }
            if (doc) EditMailRules(*doc, m_settings ? &m_settings->mailRules : nullptr, this);
        },
        gameOpen);

    add(
        ID_SERVER_CREATE, R::MenuServer, 0,
        [this](const S_COMMANDCONTEXT&) {
            if (m_hooks.serverNewGame) m_hooks.serverNewGame();
        },
        [this](const S_COMMANDCONTEXT&) {
            // An unset serverRuns hook counts as a running server; the new-game hook itself is
            // required.
            return m_hooks.serverNewGame && (!m_hooks.serverRuns || m_hooks.serverRuns());
        });
    add(
        ID_SCENARIO_GAME, R::MenuServer, 0,
        [this](const S_COMMANDCONTEXT&) {
            if (m_hooks.scenarioGame) m_hooks.scenarioGame();
        },
        [this](const S_COMMANDCONTEXT&) {
            // The rule runs at each UpdateCommands, so the cheap tests come before the look at the
            // disk. The folder name is appended without a separator, so the server folder setting
            // has to end with one.
            if (!m_hooks.scenarioGame) return false;
            const QString server = m_settings ? m_settings->folders.server.Get() : QString();
            if (server.isEmpty()) return false;
            return HoldsScenarios(server + QStringLiteral("scenarios"));
        });
    // Added without an enabling rule, because the command also has an answer when no transport is
    // there: the text in the status pane.
    add(ID_CHECK_NOW, R::MenuServer, 0, [this](const S_COMMANDCONTEXT&) {
        if (m_hooks.checkNow) {
            m_hooks.checkNow();
            // The channels answer later, if at all: the player sees at once that the check started.
            const QString text = QStringLiteral("Looking for new reports and messages on every game's channel...");
            SetStatusText(0, text);
            WriteLog(text);
        } else {
            SetStatusText(0, QStringLiteral("Nothing to check: the transport is not running."));
        }
    });

    add(
        ID_OPTIONS, R::MenuTools, 0,
        [this](const S_COMMANDCONTEXT&) {
            if (m_hooks.options) m_hooks.options();
        },
        [this](const S_COMMANDCONTEXT&) { return bool(m_hooks.options); });
    add(
        ID_WEB_SEARCH, R::MenuTools, 0,
        [this](const S_COMMANDCONTEXT&) {
            // The hook comes before the built-in dialog, which needs the accounts store and is
            // given the shutdown event.
            if (m_hooks.webSearch)
                m_hooks.webSearch();
            else if (m_hooks.accounts)
                OpenWebGameSearch(*m_hooks.accounts, this, m_hooks.shutdown);
        },
        [this](const S_COMMANDCONTEXT&) { return bool(m_hooks.webSearch) || WebGameSearchAvailable(); });

    add(ID_WINDOW_CASCADE, R::MenuWindow, 0, [this](const S_COMMANDCONTEXT&) { m_mdi->cascadeSubWindows(); });
    add(ID_WINDOW_TILE, R::MenuWindow, 0, [this](const S_COMMANDCONTEXT&) { m_mdi->tileSubWindows(); });
    add(
        ID_APP_ABOUT, R::MenuHelp, 0,
        [this](const S_COMMANDCONTEXT&) {
            if (m_hooks.about) m_hooks.about();
        },
        [this](const S_COMMANDCONTEXT&) { return bool(m_hooks.about); });

    // The program adds the commands of the games' windows.
    if (m_hooks.registerCommands) m_hooks.registerCommands(m_commands);

    for (const CCommandRegistry::S_COMMAND* c : m_commands.MenuItems()) {
        auto* a = new QAction(LoadResString(c->textId), this);
        a->setCheckable(m_commands.IsCheckable(c->id));
        a->setData(c->id);
        if (!c->shortcut.isEmpty()) a->setShortcut(QKeySequence(c->shortcut));
        // The handler keeps the number instead of the registry's pointer, and asks for the context
        // at the moment of the click, so it acts on the game that is active then.
        const int id = c->id;
        connect(a, &QAction::triggered, this, [this, id] { m_commands.Execute(id, CommandContext()); });
        m_actions[id] = a;
        // Adding the action to the frame itself keeps its shortcut working whether or not a tool
        // bar with it is shown.
        addAction(a);
    }
}

void CZELKMainFrame::CreateToolBars() {
    const std::pair<int, std::vector<int>> bars[] = {
        {kToolBar1, {ID_FILE_OPEN, ID_IMPORT_ARCHIVE, ID_CHECK_NOW, ID_OPTIONS}},
        {kToolBar2, {ID_VIEW_ORDERBAR, ID_VIEW_TURNSBAR, ID_VIEW_SRVGAMESBAR, ID_VIEW_NOTIFYBAR}},
        {kToolBar3, {kShowPreviousTurn, kShowNextTurn, ID_FOCUS_MODE, ID_TRAY}},
    };
    for (const auto& [id, commands] : bars) {
        auto* tb = new QToolBar(this);
        // saveState and restoreState know a tool bar by this name, so the numbers behind it must
        // not change between runs.
        tb->setObjectName(QStringLiteral("toolbar%1").arg(id));
        tb->setWindowTitle(LoadResString(id == kToolBar1   ? STRID::MenuToolBar
                                         : id == kToolBar2 ? STRID::MenuBarsToolBar
                                                           : STRID::MenuTurnsToolBar));
        tb->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // The game's commands are there when the program registered them.
        for (int c : commands)
            if (auto it = m_actions.find(c); it != m_actions.end()) tb->addAction(it->second);
        // The button a bar shows when it is too narrow for all its commands.
        for (QToolButton* more : tb->findChildren<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"))) {
            more->setAccessibleName(QStringLiteral("More commands"));
            more->setToolTip(more->accessibleName());
        }
        addToolBar(Qt::TopToolBarArea, tb);
        m_toolBars[id] = tb;
    }
}

void CZELKMainFrame::CreateStatusBar() {
    QStatusBar* sb = statusBar();
    sb->setObjectName(QStringLiteral("statusbar%1").arg(kStatusBar));
    auto* message = new QLabel(LoadResString(STRID::StatusReady), sb);
    // A long message is cut at the pane's edge (its tool tip holds it whole):
    // it must never widen the window past the screen.
    message->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    message->setMinimumWidth(40);
    sb->addWidget(message, 1);
    // The order in m_panes is the pane number that StatusPane and SetStatusText take: 0 is this
    // message, 1 to 3 are the Caps, Num and Scroll indicators. The progress pane is not in the
    // list.
    m_panes.push_back(message);
    m_progressPane = new CProgressPane(this);
    sb->addPermanentWidget(m_progressPane);
    auto* locks = new CLockKeyIndicators(sb);
    for (auto key : {CLockKeyIndicators::kCaps, CLockKeyIndicators::kNum, CLockKeyIndicators::kScroll})
        m_panes.push_back(locks->Indicator(key));
}

void CZELKMainFrame::CreateBars() {
    for (const S_BARDEF& d : kBarDefs) {
        QDockWidget* bar = nullptr;
        if (d.id == kServerGamesBar) {
            CSrvGamesBar::S_HOOKS h;
            h.checkNow = [this] {
                // Calls the hook directly instead of running ID_CHECK_NOW, so a check started by a
                // server notification does not write the status line and the log.
                if (m_hooks.checkNow) m_hooks.checkNow();
            };
            h.isOpen = [this](const QString& game) { return m_games && m_games->IsGameOpen(game); };
            // Goes through the command, so the bar's menu and the Server menu run the same code.
            h.createGame = [this] { ExecuteCommand(ID_SERVER_CREATE); };
            // A game the player closed is not made again by its state on the server.
            h.newGame = [this](const QString& game) {
                if (m_games && !m_games->ClosedByPlayer(game))
                    m_games->NewGame(game, QStringLiteral("localhost"), m_mdi);
            };
            m_srvBar = new CSrvGamesBar(m_profile, m_queues.serverRequests, std::move(h), this,
                                        m_settings ? &m_settings->display : nullptr);
            bar = m_srvBar;
        } else if (d.id == kNotifyBar) {
            m_notifyBar = new CNotifyBar(this, m_settings ? &m_settings->display : nullptr);
            bar = m_notifyBar;
        } else if (d.id == kShipCalcBar || d.id == kCalculatorBar) {
            // The calculators' bars hold a frame per open game; the program makes them.
            auto* frames = new CDocumentFramesBar(LoadResString(d.caption), this);
            frames->setObjectName(QStringLiteral("bar%1").arg(d.id));
            frames->Container()->setMinimumSize(160, 80);
            bar = frames;
        } else {
            bar = new QDockWidget(LoadResString(d.caption), this);
            bar->setObjectName(QStringLiteral("bar%1").arg(d.id));
            // A placeholder that keeps the dock from collapsing until SetBarWidget puts the real
            // content in and deletes this one.
            auto* empty = new QWidget(bar);
            empty->setMinimumSize(160, 80);
            bar->setWidget(empty);
        }
        bar->setAllowedAreas(Qt::AllDockWidgetAreas);
        addDockWidget(d.area, bar);
        // Runs for each entry of kBarDefs, whichever branch made the bar, which keeps m_bars in
        // step with the table.
        m_bars.push_back(bar);
    }
    // Bars docked on one side share it, each beside the other: order and
    // turns, ship and desk calculator, server games and notifications.
    splitDockWidget(Bar(kOrderBar), Bar(kTurnsBar), Qt::Vertical);
    splitDockWidget(Bar(kShipCalcBar), Bar(kCalculatorBar), Qt::Vertical);
    splitDockWidget(Bar(kServerGamesBar), Bar(kNotifyBar), Qt::Horizontal);
    // Without a saved state: the ship calculator shows when docked, the
    // server games and notification bars start hidden.
    Bar(kShipCalcBar)->setVisible(m_settings && (m_settings->flags & 0x01));
    Bar(kCalculatorBar)->hide();
    Bar(kServerGamesBar)->hide();
    Bar(kNotifyBar)->hide();
}

// A menu's title without its mnemonic where the hot keys bind Alt and that
// letter: the user's hot key wins, as it did over the menus of the original.
static QString MenuTitle(int textId, const HotKeyTable& keys) {
    QString title = LoadResString(textId);
    const qsizetype amp = title.indexOf(QLatin1Char('&'));
    // The character after the "&" has to be a letter or digit: "&&" stands for a plain ampersand
    // and a trailing "&" marks nothing.
    if (amp >= 0 && amp + 1 < title.size() && title[amp + 1].isLetterOrNumber()) {
        constexpr int kAltFlag = 4;  // the hot-key table's Alt modifier
        // Builds the key under which the table stores Alt with that letter. For "&File" it is (4
        // << 16) | 70, which is 262214; when the table holds it, the title becomes "File".
        const int value = (kAltFlag << 16) | title[amp + 1].toUpper().unicode();
        if (keys.count(value)) title.remove(amp, 1);
    }
    return title;
}

void CZELKMainFrame::CreateMenus() {
    QMenuBar* mb = menuBar();
    // The loop below uses the registry's menu number as the index into this array, so the order
    // here has to follow those numbers.
    const int titles[] = {STRID::MenuFile,  STRID::MenuView,   STRID::MenuGame, STRID::MenuServer,
                          STRID::MenuTools, STRID::MenuWindow, STRID::MenuHelp};
    std::map<int, QMenu*> menus;
    for (int m = CCommandRegistry::MenuFile; m <= CCommandRegistry::MenuHelp; ++m) {
        // The links menu is no menu of the registry; it is slipped in just before Help and filled
        // from m_links.
        if (m == CCommandRegistry::MenuHelp) {
            m_linksMenu = mb->addMenu(LoadResString(STRID::MenuLinks));
            connect(m_linksMenu, &QMenu::aboutToShow, this, &CZELKMainFrame::RebuildLinksMenu);
        }
        QMenu* menu = mb->addMenu(MenuTitle(titles[m], HotKeys()));
        connect(menu, &QMenu::aboutToShow, this, &CZELKMainFrame::UpdateCommands);
        // The user's keys may have changed in the options since the menu was last shown.
        connect(menu, &QMenu::aboutToShow, this, &CZELKMainFrame::UpdateMenuKeys);
        menus[m] = menu;
    }
    int lastMenu = -1, lastGroup = 0;
    for (const CCommandRegistry::S_COMMAND* c : m_commands.MenuItems()) {
        QMenu* menu = menus.at(c->menu);
        // A separator is drawn where the group changes within one menu, whatever the distance:
        // going from group 0 straight to 2 gives one line. This relies on the items of a menu
        // coming one after the other.
        if (c->menu == lastMenu && c->group != lastGroup) menu->addSeparator();
        lastMenu = c->menu;
        lastGroup = c->group;
        // CreateActions walked the same MenuItems, so at() finds an action for each of them.
        menu->addAction(m_actions.at(c->id));
        // The recent archives follow the archive import.
        if (c->id == ID_IMPORT_ARCHIVE) {
            m_recentMenu = menu->addMenu(LoadResString(STRID::MenuRecentArchives));
            connect(m_recentMenu, &QMenu::aboutToShow, this, &CZELKMainFrame::RebuildRecentArchiveMenu);
        }
    }
    // Below Cascade and Tile, the open windows.
    m_windowMenu = menus.at(CCommandRegistry::MenuWindow);
    connect(m_windowMenu, &QMenu::aboutToShow, this, &CZELKMainFrame::RebuildWindowList);
    // These parts are rebuilt before each showing as well; this first pass gives them content
    // before a menu has been opened. RebuildWindowList needs m_windowMenu, which was set just
    // above.
    RebuildRecentArchiveMenu();
    RebuildLinksMenu();
    RebuildWindowList();
    UpdateMenuKeys();
}

void CZELKMainFrame::UpdateMenuKeys() {
    // The hot keys of the settings work while the frame is active: a menu item says its key
    // beside its text. A command with a fixed shortcut of its own shows that one.
    std::map<int, int> keyOf;
    // A key qualifies when it works in the frame or anywhere, names a command and has no script,
    // because a script runs in place of the command and the menu would then promise the wrong
    // thing.
    for (const auto& [code, definition] : HotKeys())
        if ((definition.destination == -1 || definition.destination == HOTKEYS_MAINFRAME) && definition.command != 0 &&
            definition.custom.trimmed().isEmpty())
            keyOf.emplace(definition.command, code);  // the table is ordered: the smallest code of a command
    for (auto& [command, action] : m_actions) {
        const CCommandRegistry::S_COMMAND* c = m_commands.Describe(command);
        if (!c) continue;
        QString text = LoadResString(c->textId);
        // Text after a tab stands in the menu's shortcut column. It is display alone: the key
        // press itself comes in through the hot-key registry and OnHotKey.
        if (auto it = keyOf.find(command); it != keyOf.end() && action->shortcut().isEmpty())
            text += QLatin1Char('\t') + HotkeyDisplayName(it->second);
        // Runs at each opening of a menu, so an action whose text has not changed is left alone
        // and sends no change signal.
        if (action->text() == text) continue;
        // Tool bars show the name alone.
        action->setIconText(LoadResString(c->textId).remove(QStringLiteral("...")).remove(QLatin1Char('&')));
        action->setText(text);
    }
}

void CZELKMainFrame::RebuildWindowList() {
    for (QAction* a : m_windowListActions) {
        m_windowMenu->removeAction(a);
        // The action leaves the menu at once, but is destroyed when control is back in the event
        // loop, so one whose signal is still being handled is not deleted under it.
        a->deleteLater();
    }
    m_windowListActions.clear();
    // The windows a game put back behind another (the turns bar) are not among them.
    QList<QMdiSubWindow*> windows;
    for (QMdiSubWindow* sub : m_mdi->subWindowList(QMdiArea::CreationOrder))
        if (!sub->isHidden()) windows.push_back(sub);
    // Returning here also leaves out the separator, so the menu does not end in a bare line.
    if (windows.isEmpty()) return;
    m_windowListActions.push_back(m_windowMenu->addSeparator());
    int n = 0;
    for (QMdiSubWindow* sub : windows) {
        ++n;
        // The first nine are reached by their digit.
        const QString title = sub->windowTitle().replace(QLatin1Char('&'), QStringLiteral("&&"));
        // A third window titled "A&B" becomes "&3 A&&B": it shows as "3 A&B" and answers to the
        // digit 3. The tenth gets its number without a mnemonic, since "1" is taken.
        QAction* a = m_windowMenu->addAction(n <= 9 ? QStringLiteral("&%1 %2").arg(n).arg(title)
                                                    : QStringLiteral("%1 %2").arg(n).arg(title));
        a->setCheckable(true);
        a->setChecked(sub == m_mdi->activeSubWindow());
        // The window may be closed while its menu entry still exists; the guarded pointer then
        // reads null and the click does nothing.
        QPointer<QMdiSubWindow> window(sub);
        connect(a, &QAction::triggered, this, [this, window] {
            if (!window) return;
            // A minimised window is opened first; otherwise it would become active and still show
            // just its title.
            if (window->isMinimized()) window->showNormal();
            m_mdi->setActiveSubWindow(window);
            window->raise();
            if (QWidget* content = window->widget()) content->setFocus();
        });
        m_windowListActions.push_back(a);
    }
}

QToolBar* CZELKMainFrame::ToolBar(int id) const {
    auto it = m_toolBars.find(id);
    return it == m_toolBars.end() ? nullptr : it->second;
}

QDockWidget* CZELKMainFrame::Bar(int id) const {
    // The loop ends at the bars made so far, so a lookup during CreateBars gives null for a bar
    // still to come.
    for (size_t i = 0; i < m_bars.size(); ++i)
        if (kBarDefs[i].id == id) return m_bars[i];
    return nullptr;
}

QLabel* CZELKMainFrame::StatusPane(int pane) const {
    return pane >= 0 && size_t(pane) < m_panes.size() ? m_panes[size_t(pane)] : nullptr;
}

QAction* CZELKMainFrame::Action(int command) const {
    auto it = m_actions.find(command);
    return it == m_actions.end() ? nullptr : it->second;
}

void CZELKMainFrame::SetBarWidget(int barId, QWidget* widget) {
    // These two bars keep the content they were made with, which the frame reaches through
    // m_srvBar and m_notifyBar. A null widget is ignored and leaves the old content in place.
    if (barId == kServerGamesBar || barId == kNotifyBar || !widget) return;
    if (QDockWidget* bar = Bar(barId)) {
        QWidget* old = bar->widget();
        HandWindowContexts(widget, m_settings ? &m_settings->windowContexts : nullptr);
        HandGlobalHotKeys(widget, HotKeyRegistry(m_settings));
        bar->setWidget(widget);
        // QDockWidget::setWidget does not delete the widget it replaces, so that is done here.
        // Handing in the same widget again must not delete it.
        if (old && old != widget) old->deleteLater();
    }
}

bool CZELKMainFrame::ExecuteCommand(int command) {
    // Refreshed first, because a hot key or another bar can call this without a menu having been
    // opened.
    UpdateCommands();
    return m_commands.Execute(command, CommandContext());
}

S_COMMANDCONTEXT CZELKMainFrame::CommandContext() const {
    return m_games ? m_games->ActiveContext(m_mdi) : S_COMMANDCONTEXT{};
}

void CZELKMainFrame::ToggleBar(QWidget* bar) {
    if (!bar) return;
    // Flips the bar's own state, the same one the check marks are read from, so the two agree even
    // while the frame is hidden.
    bar->setVisible(bar->isHidden());
    UpdateCommands();
}

// Runs the rules of all actions at each window activation and each opening of a menu, so a slow
// rule is felt throughout the interface.
void CZELKMainFrame::UpdateCommands() {
    const S_COMMANDCONTEXT context = CommandContext();
    for (auto& [command, action] : m_actions) {
        action->setEnabled(m_commands.IsEnabled(command, context));
        if (action->isCheckable()) action->setChecked(m_commands.IsChecked(command, context));
    }
}

// ---- bar state ------------------------------------------------------------------------------

void CZELKMainFrame::RestoreBarState() {
    if (!m_profile) return;
    const QByteArray state = m_profile->GetBinary(kFrameSection, QStringLiteral("BarState"));
    // With nothing saved, as on a first run, the arrangement made by CreateBars stands.
    if (!state.isEmpty()) restoreState(state);
}

void CZELKMainFrame::SaveBarState() {
    if (!m_profile) return;
    m_profile->WriteBinary(kFrameSection, QStringLiteral("BarState"), saveState());
}

// ---- workers --------------------------------------------------------------------------------

void CZELKMainFrame::StartWorker(const QString& name, std::function<void()> work, CThreadHandle::Priority priority) {
    auto handle = std::make_unique<CThreadHandle>();
    handle->Start(std::move(work), name, priority);
    // A handle stays in the list after its work has ended; Shutdown joins and drops them together.
    m_workers.push_back(std::move(handle));
}

void CZELKMainFrame::Shutdown() {
    // The destructor calls this too, so a second call has to do nothing.
    if (m_shutDown) return;
    m_shutDown = true;
    // Set before the joins, so that a worker watching it can finish. A worker that does not watch
    // it holds up this thread until its work is done.
    m_stop.Set();
    for (auto& w : m_workers) w->Join();
    m_workers.clear();
    // The steps run after the workers have ended, in the order they stand in the list, and the
    // transport goes last. A step can therefore release what the workers were using.
    for (auto& step : m_stopSteps) step();
    m_stopSteps.clear();
    if (m_hooks.transportShutdown) m_hooks.transportShutdown();
}

// fn runs in a later pass of the event loop, even when the caller is already on the frame's
// thread, so its effects are not there yet when Post returns. If the frame is destroyed first, fn
// is dropped.
void CZELKMainFrame::Post(std::function<void()> fn) {
    QPointer<CZELKMainFrame> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, fn = std::move(fn)] {
            if (self) fn();
        },
        Qt::QueuedConnection);
}

const HotKeyTable& CZELKMainFrame::HotKeys() const {
    // Returned by reference when there are no settings, so it has to outlive the call; being
    // static, it does.
    static const HotKeyTable none;
    return m_settings ? m_settings->hotKeys : none;
}

// ---- progress and status --------------------------------------------------------------------

void CZELKMainFrame::SetStatusText(int pane, const QString& text) {
    // A pane number outside the list is ignored.
    if (QLabel* l = StatusPane(pane)) {
        l->setText(text);
        if (pane == 0) l->setToolTip(text);
    }
}

void CZELKMainFrame::ImportNotices(const QStringList& notices) {
    if (!notices.isEmpty()) m_popup->AddNotices(notices);
}

void CZELKMainFrame::WriteLog(const QString& text) { WriteToPane(LP_PROGRAM, text); }

void CZELKMainFrame::WriteCalculatorLog(const QString& text) { WriteToPane(LP_CALCULATOR, text); }

void CZELKMainFrame::WriteToPane(int pane, const QString& text) {
    // After the shutdown signal nothing more is written, from whichever thread the text comes.
    if (m_hooks.shutdown && m_hooks.shutdown->IsSet()) return;
    // The line keeps its own mark (failures carry "! "): information is not
    // shown as a failure. Each line ends, so that lines never run together.
    // The pane's tab is marked until the user looks at it.
    const QString line = text.endsWith(QLatin1Char('\n')) ? text : text + QStringLiteral("\r\n");
    // A line from the frame's own thread appears at once; one from another thread waits in the
    // event queue, so lines written here in the meantime can stand before it.
    if (QThread::currentThread() == thread())
        AppendNotification(pane, line, true);
    else
        Post([this, pane, line] { AppendNotification(pane, line, true); });
}

void CZELKMainFrame::AppendProgramLog(const QString& line) { AppendNotification(LP_PROGRAM, line, true); }

void CZELKMainFrame::AppendNotification(int pane, const QString& text, bool flash) {
    // Without the bar the text is dropped whole, and a failure in it is not remembered either.
    if (!m_notifyBar) return;
    m_notifyBar->AppendLog(pane, text, flash);
    // The notification bar starts hidden: a failure is not to be told there
    // alone, so the status bar says it too until the user opens the bar. The
    // transport and the calculator hand several lines at once; the last failure counts.
    QString failure;
    // "! No route\r\nok\r\n! Timeout\r\n" leaves "Timeout": the later failure replaces the earlier
    // one, and trimmed() takes off the "\r" that splitting at "\n" leaves behind.
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (line.startsWith(QLatin1String("! "))) failure = line.mid(2).trimmed();
    if (failure.isEmpty()) return;
    constexpr size_t kKeptFailures = 64;
    m_failures.push_back(failure);
    // The 65th failure pushes out the oldest, so a long session does not let the list grow.
    if (m_failures.size() > kKeptFailures) m_failures.pop_front();
    // isVisible is false also while the frame itself is hidden, so a failure that arrives in the
    // tray waits in the status bar.
    if (!m_notifyBar->isVisible()) SetStatusText(0, failure);
}

// Searches from the newest failure back for one that contains the game's name in any case. With
// "Alpha: refused" and then "Beta: timeout", asking for "alpha" gives the first, while "Gamma" or
// an empty name gives the newest, "Beta: timeout". With no failures the result is empty.
QString CZELKMainFrame::LastFailure(const QString& game) const {
    for (auto it = m_failures.rbegin(); it != m_failures.rend(); ++it)
        if (!game.isEmpty() && it->contains(game, Qt::CaseInsensitive)) return *it;
    return m_failures.empty() ? QString() : m_failures.back();
}

// ---- game requests ---------------------------------------------------------------------------

void CZELKMainFrame::RequestGameDeletion(const QString& name, const QString& path) {
    // Without an archive worker this request does nothing, and the same holds for archiving and
    // release below.
    if (m_archiveWorker) m_archiveWorker->Request({S_GAMEREQUEST::Delete, path, name, false});
}

void CZELKMainFrame::RequestGameArchiving(const QString& name, const QString& path) {
    if (m_archiveWorker) m_archiveWorker->Request({S_GAMEREQUEST::Archive, path, name, false});
}

void CZELKMainFrame::ReleaseGameRequest(const QString& name) {
    if (m_archiveWorker) m_archiveWorker->SetReady(name);
}

// ---- focus mode -----------------------------------------------------------------------------

std::vector<std::pair<int, QWidget*>> CZELKMainFrame::LayoutBars() const {
    // An entry may hold a null widget, which the callers test for. The status bar is not listed,
    // so it stays visible in focus mode.
    std::vector<std::pair<int, QWidget*>> bars;
    for (int id : {kToolBar1, kToolBar2, kToolBar3}) bars.emplace_back(id, ToolBar(id));
    for (int id : {kOrderBar, kTurnsBar, kShipCalcBar, kNotifyBar, kServerGamesBar, kCalculatorBar})
        bars.emplace_back(id, Bar(id));
    return bars;
}

void CZELKMainFrame::SetFocusMode(bool on) {
    if (on == FocusMode()) return;
    if (!on) {
        // reset() empties m_layout before it destroys the record, so the UpdateCommands call
        // inside OnRestoreLayout already finds no record.
        m_layout.reset();  // restores the layout
    } else if (m_mdi->activeSubWindow()) {
        // The record's constructor calls SaveLayout on this frame, so the bars are already hidden
        // when m_layout receives the record.
        m_layout = std::make_unique<CWindowLayoutRecord>(this);
    }
    // Needed even when nothing changed: clicking a checkable item flips its mark, and with no
    // active window the mode stays off and the mark has to go back.
    UpdateCommands();
}

// The cast is not checked: the caller has to pass a CWindowLayoutRecord, as the record does when
// it passes itself.
void CZELKMainFrame::SaveLayout(CWindowLayout& layout) { OnSaveLayout(static_cast<CWindowLayoutRecord*>(&layout)); }

void CZELKMainFrame::RestoreLayout(CWindowLayout& layout) {
    OnRestoreLayout(static_cast<CWindowLayoutRecord*>(&layout));
}

void CZELKMainFrame::OnSaveLayout(CWindowLayoutRecord* layout) {
    QMdiSubWindow* active = m_mdi->activeSubWindow();
    // Without an active window nothing is recorded and no bar is hidden.
    if (!layout || !active) return;
    for (const auto& [id, bar] : LayoutBars()) {
        // The state is read before the bar is hidden below; the other way round each bar would be
        // recorded as hidden.
        layout->SetFlag(id, QStringLiteral("toolbars_visible"), bar && !bar->isHidden());
        if (bar) bar->hide();
    }
    // Recorded before showMaximized changes it, since OnRestoreLayout decides by this flag whether
    // the window goes back to its normal size.
    layout->SetFlag(kActiveChild, QStringLiteral("active_child"), active->isMaximized());
    int viewId = 0;
    // The id is that of the frame in the window, or of the view when there is no frame, or 0 when
    // the content is neither.
    if (auto* frame = dynamic_cast<CBaseFrame*>(active->widget()))
        viewId = int(frame->viewId);
    else if (auto* view = dynamic_cast<CBaseView*>(active->widget()))
        viewId = int(view->viewId);
    layout->SetValue(kActiveChild, QStringLiteral("active_child"), viewId);
    // The active window takes the whole area; it records and hides its own bars.
    active->showMaximized();
    if (auto* window = dynamic_cast<ILayoutWindow*>(active->widget())) window->SaveLayout(*layout);
}

void CZELKMainFrame::OnRestoreLayout(CWindowLayoutRecord* layout) {
    if (!layout) return;
    // A bar that was never recorded reads as false and would be hidden. SetFocusMode avoids this
    // by making no record while no window is active.
    for (const auto& [id, bar] : LayoutBars())
        if (bar) bar->setVisible(layout->GetFlag(id, QStringLiteral("toolbars_visible")));
    QMdiSubWindow* active = m_mdi->activeSubWindow();
    if (active) {
        if (auto* window = dynamic_cast<ILayoutWindow*>(active->widget())) window->RestoreLayout(*layout);
        // A window that was maximised before focus mode stays so; one that was not returns to its
        // normal size, after its own bars are back.
        if (!layout->GetFlag(kActiveChild, QStringLiteral("active_child"))) active->showNormal();
    }
    UpdateCommands();
}

bool CZELKMainFrame::event(QEvent* event) {
    // The hot-key registry reports a key as a custom event. Returning true marks it as handled, so
    // the base class does not see it.
    if (event->type() == CHotKeyEvent::EventType()) {
        auto* e = static_cast<CHotKeyEvent*>(event);
        OnHotKey(e->Id(), e->HotKeyValue());
        return true;
    }
    return QMainWindow::event(event);
}

// ---- accepted web join requests --------------------------------------------------------------

void CZELKMainFrame::PostWebJoinAccepted(bool openSearch) {
    // Queued, so the caller does not wait for the question to the user and may be on another
    // thread.
    QMetaObject::invokeMethod(
        this, [this, openSearch] { WebJoinAccepted(openSearch); }, Qt::QueuedConnection);
}

void CZELKMainFrame::WebJoinAccepted(bool openSearch) {
    // The question runs a modal loop, in which the checker may post again.
    if (m_webJoinRunning) return;
    m_webJoinRunning = true;
    // Clears the flag on each way out, the early returns included; a flag left set would block
    // later calls for good.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_webJoinRunning};
    if (!m_hooks.accounts || !m_hooks.createJoinedGames) return;
    CAccountsStorage& store = *m_hooks.accounts;
    std::map<CRequestKey, CRequestItem> accepted;
    {
        // The accepted requests are copied under the lock, which is released before the question
        // is asked, so other users of the store are not held up while the message box is open.
        std::lock_guard lock(store.m_cs);
        for (const auto& [key, item] : store.requests)
            if (item.state == CRequestItem::Accepted) accepted.emplace(key, item);
    }
    if (!accepted.empty()) {
        const QString question = CStringTable::Format(STRID::JoinedGames, {QString::number(accepted.size())});
        const int answer = m_hooks.askJoinedGames
                               ? m_hooks.askJoinedGames(question)
                               : QMessageBox::question(this, QStringLiteral("ZELK"), question,
                                                       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        // No and Cancel do the same here: the requests stay in the store and are offered again
        // next time.
        if (answer == QMessageBox::Yes) {
            // A request whose game could not be made stays, to be offered again.
            const std::vector<CRequestKey> made = m_hooks.createJoinedGames(accepted);
            // Locked again just for the removal. A request that has vanished in the meantime does
            // no harm, because erasing a missing key does nothing.
            std::lock_guard lock(store.m_cs);
            for (const CRequestKey& key : made) store.requests.erase(key);
        }
    }
    // Reached after any answer, and also when there were no accepted requests to ask about.
    if (openSearch && WebGameSearchAvailable()) ExecuteCommand(ID_WEB_SEARCH);
}

// ---- hot keys, tray --------------------------------------------------------------------------

void CZELKMainFrame::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    CGlobalHotKeys* registry = HotKeyRegistry(m_settings);
    if (event->type() != QEvent::ActivationChange || !registry) return;
    // Dropped at each change of activation: when the frame loses it, the keys are free for other
    // windows; when it gains it, the table is registered afresh, with no key twice and with
    // changes made in the options.
    registry->UnregisterGlobalHotKeys(HOTKEYS_MAINFRAME);
    registry->UnregisterGlobalHotKeys(HOTKEYS_ANYWHERE);
    if (isActiveWindow()) {
        registry->RegisterHotKeys(HotKeys(), this, HOTKEYS_MAINFRAME, HOTKEYS_MAINFRAME);
        // Keys whose destination is -1 go under an owner of their own, so that OnHotKey can tell
        // them from the frame's keys.
        registry->RegisterHotKeys(HotKeys(), this, -1, HOTKEYS_ANYWHERE);
    }
}

void CZELKMainFrame::OnHotKey(int id, int value) {
    const CGlobalHotKeys* registry = HotKeyRegistry(m_settings);
    const int owner = registry ? registry->HotKeyOwner(id) : -1;
    if (owner == ID_TRAY) {
        ToTray();
    } else if (owner == HOTKEYS_ANYWHERE) {
        // The definition is looked up again by value, since the table may have changed after the
        // key was registered. A value no longer there does nothing, while the frame's own keys
        // below beep.
        auto it = HotKeys().find(value);
        if (it != HotKeys().end() && RunHotKeyScript(it->second)) return;
        if (it != HotKeys().end() && it->second.command != 0) ExecuteCommand(it->second.command);
    } else if (owner == HOTKEYS_MAINFRAME) {
        // Keys of the current game go to its active window.
        QMdiSubWindow* active = m_mdi->activeSubWindow();
        auto it = HotKeys().find(value);
        // The frame's own keys need an active game window, even for a script; without one the user
        // hears a beep.
        if (!active || it == HotKeys().end()) {
            QApplication::beep();
            return;
        }
        if (RunHotKeyScript(it->second)) return;
        if (it->second.command != 0) ExecuteCommand(it->second.command);
    }
}

bool CZELKMainFrame::HoldsScenarios(const QString& folder) {
    // Listing the folder each time a window is activated took a good part of
    // a millisecond of the user interface's time: the last listing stands
    // while the folder's modification time stays the same (adding, removing
    // or renaming a file changes it). A listing made within two seconds of
    // the folder's last change is not trusted: a file added in the same tick
    // of the file system's clock would leave that time as it was.
    const QFileInfo info(folder);
    // A path that is no folder gives an invalid time, which makes the answer false and keeps it
    // from being remembered, so a folder created later is noticed.
    const QDateTime modified = info.isDir() ? info.lastModified() : QDateTime();
    S_FOLDERLISTING& last = m_scenarioListing;
    if (last.settled && modified.isValid() && last.folder == folder && last.modified == modified) return last.any;
    last.folder = folder;
    last.modified = modified;
    // Counts the *.xml files directly in the folder; subfolders are not searched.
    last.any = modified.isValid() && !QDir(folder).entryList({QStringLiteral("*.xml")}, QDir::Files).isEmpty();
    // For a folder changed at 10:00:00, a listing at 10:00:01.5 is 1500 ms old and is made again
    // at the next call; one at 10:00:03 is 3000 ms old and stands until the modification time
    // changes.
    last.settled = modified.isValid() && modified.msecsTo(QDateTime::currentDateTime()) > 2000;
    return last.any;
}

bool CZELKMainFrame::RunHotKeyScript(const S_HOTKEYDEFINITION& definition) {
    // A key with a script runs it instead of its command.
    if (definition.custom.trimmed().isEmpty()) return false;
    // A script that is refused, or that has no hook to run it, gives a beep. The result is still
    // true, so the caller does not fall back to the key's command.
    if (!m_hooks.runScript || !m_hooks.runScript(definition.custom)) QApplication::beep();
    return true;
}

void CZELKMainFrame::ToTray() {
    // The icon is made at the first use and then kept; later calls just show it again.
    if (!m_tray) {
        m_tray = new QSystemTrayIcon(this);
        QPixmap icon(32, 32);
        icon.fill(Qt::transparent);
        {
            // The painter's block ends before the pixmap becomes an icon, because painting on it
            // has to be finished by then.
            QPainter p(&icon);
            CImagesMap images;
            const QSize s = images.GetSize(QStringLiteral("logo"));
            // An image without a size would divide by zero below; the icon then stays transparent.
            if (!s.isEmpty()) {
                // Width and height are scaled apart to fill the 32 by 32 icon: a 64 by 32 image is
                // scaled by 0.5 and 1.
                p.scale(32.0 / s.width(), 32.0 / s.height());
                images.Draw(p, QStringLiteral("logo"), QPoint(0, 0));
            }
        }
        m_tray->setIcon(QIcon(icon));
        m_tray->setToolTip(QStringLiteral("ZELK"));
        connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
            if (r == QSystemTrayIcon::Trigger) RestoreFromTray();
        });
    }
    // Without a tray to come back from, the window is only minimised.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        showMinimized();
        return;
    }
    // The icon appears before the window goes, so there is a way back at each moment.
    m_tray->show();
    hide();
}

void CZELKMainFrame::RestoreFromTray() {
    // show() brings a hidden window back in the state it had, for example maximised; showNormal()
    // would lose that, so it is kept for the minimised case.
    if (isHidden())
        show();
    else if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    if (m_tray) m_tray->hide();
}

// ---- menus -----------------------------------------------------------------------------------

void CZELKMainFrame::RebuildRecentArchiveMenu() {
    m_recentMenu->clear();
    QStringList entries;
    if (m_profile) {
        // The limit is the user's setting, or 8 without settings, and in no case more than the
        // command numbers reserved for the list. A setting of 4 reads File1 to File4.
        const int limit =
            std::min(m_settings ? m_settings->mru : 8, ID_RECENT_ARCHIVE_LAST - ID_RECENT_ARCHIVE_FIRST + 1);
        for (int i = 1; i <= limit; ++i) {
            const QString path = m_profile->GetString(kRecentSection, QStringLiteral("File%1").arg(i));
            // The first empty entry ends the list, so an entry stored behind a gap is not shown.
            if (path.isEmpty()) break;
            entries << path;
        }
    }
    if (entries.isEmpty()) {
        QAction* a = m_recentMenu->addAction(LoadResString(STRID::RecentArchivePlaceholder));
        a->setEnabled(false);
        return;
    }
    const QFontMetrics fm(font());
    for (int i = 0; i < entries.size(); ++i) {
        // Cut in the middle to 230 pixels, so the start of the path and the file name both stay
        // readable.
        const QString text = QStringLiteral("%1 %2").arg(i + 1).arg(fm.elidedText(entries[i], Qt::ElideMiddle, 230));
        QAction* a = m_recentMenu->addAction(text);
        a->setData(ID_RECENT_ARCHIVE_FIRST + i);
        // The handler needs the whole path, as the item's text may be shortened.
        const QString path = entries[i];
        connect(a, &QAction::triggered, this, [this, path] {
            if (m_hooks.importArchive && !path.isEmpty()) m_hooks.importArchive(path);
        });
    }
}

void CZELKMainFrame::RebuildLinksMenu() {
    m_linksMenu->clear();
    int command = ID_LINK_FIRST;
    // Taken by reference, because the command number given to a link is written back into m_links.
    for (S_LINK& link : m_links) {
        // An entry without text is a separator and uses up no command number.
        if (link.text.isEmpty()) {
            m_linksMenu->addSeparator();
            continue;
        }
        // When the reserved numbers are used up, the remaining links are left out.
        if (command > ID_LINK_LAST) break;
        link.command = command++;
        QAction* a = m_linksMenu->addAction(link.text);
        a->setData(link.command);
        const QUrl url(link.target);
        // Only web pages are opened: a dictionary line must not start programs.
        const bool web =
            url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
        a->setEnabled(web);
        connect(a, &QAction::triggered, this, [url] { QDesktopServices::openUrl(url); });
    }
    // isEmpty does not count separators, so a list of nothing but separators also gets the
    // placeholder.
    if (m_linksMenu->isEmpty()) m_linksMenu->addAction(LoadResString(STRID::NoLinks))->setEnabled(false);
}

QString CZELKMainFrame::VersionText(unsigned major, unsigned minor, unsigned patch, unsigned build) {
    // The minor number is padded to two digits: 2, 5, 1 and 340 give "Version 2.05(1) Build 340."
    return QString::asprintf("Version %u.%02u(%u) Build %u.", major, minor, patch, build);
}

// ---- closing ---------------------------------------------------------------------------------

void CZELKMainFrame::CheckCloseWaiting() {
    // A timer may still fire after another close has gone through and cleared the flag; it then
    // has nothing to do.
    if (!m_closeWaiting) return;
    if (m_queues.activeImports.Count() > 0) {
        // Looks again every 200 ms for as long as an import is running, without blocking the
        // interface.
        QTimer::singleShot(200, this, &CZELKMainFrame::CheckCloseWaiting);
        return;
    }
    m_closeWaiting = false;
    SetStatusText(0, LoadResString(STRID::StatusReady));
    close();
}

void CZELKMainFrame::closeEvent(QCloseEvent* event) {
    // The steps below were already completed once, so a repeated close event is accepted without
    // asking or saving again.
    if (m_closing) {
        event->accept();
        return;
    }
    // Focus mode hides the bars. It has to end before SaveBarState, or the next start would find
    // them stored as hidden.
    SetFocusMode(false);
    // A close waiting for imports has asked its question already.
    if (!m_closeWaiting && m_settings && (m_settings->confirmations & 0x01)) {
        const auto answer =
            QMessageBox::question(this, QStringLiteral("ZELK"), LoadResString(STRID::ConfirmExit),
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel);
        // Anything but Yes keeps the program open; Escape counts as Cancel.
        if (answer != QMessageBox::Yes) {
            event->ignore();
            return;
        }
    }
    // Saved before the tests for imports and unsaved games, so bar settings are kept even when
    // this close is put off.
    for (QDockWidget* bar : m_bars)
        ForEachDescendantAs<IContextWindow>(bar, [](auto& window) { window.SaveToContext(); });
    SaveBarState();
    const int imports = m_queues.activeImports.Count();
    if (imports > 0) {
        // Closing waits until the imports end, and says so.
        const QString text = CStringTable::Format(STRID::CloseWaitsForImports, {QString::number(imports)});
        SetStatusText(0, text);
        if (m_hooks.closeWaits) m_hooks.closeWaits(imports);
        // A further close during the wait must not start a second chain of timers.
        if (!m_closeWaiting) {
            m_closeWaiting = true;
            QTimer::singleShot(200, this, &CZELKMainFrame::CheckCloseWaiting);
        }
        event->ignore();
        return;
    }
    m_closeWaiting = false;
    // Asked before the shutdown signal below, since the program goes on running when a game is not
    // saved.
    if (m_hooks.saveAllModified && !m_hooks.saveAllModified()) {
        event->ignore();
        return;
    }
    // The point of no return: from here on log lines are dropped and whoever watches this event is
    // told to stop.
    if (m_hooks.shutdown) m_hooks.shutdown->Set();
    for (QDockWidget* bar : m_bars) {
        // The dock may itself be a games bar or hold one inside, so both are told, before CloseAll
        // closes the games.
        if (auto* gamesBar = dynamic_cast<IGamesBar*>(bar)) gamesBar->AllClosed();
        ForEachDescendantAs<IGamesBar>(bar, [](IGamesBar& inner) { inner.AllClosed(); });
    }
    if (m_games) m_games->CloseAll();
    m_popup->hide();
    m_closing = true;
    // The workers are not joined here; that happens in Shutdown, which the destructor calls at the
    // latest.
    event->accept();
}
