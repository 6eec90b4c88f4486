#include "client/program/Program.h"

#include <malloc.h>

#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <map>
#include <memory>

#include "client/document/ZELKDoc.h"
#include "client/document/windows/TurnNavigation.h"
#include "client/objectviews/windows/TurnsBar.h"
#include "client/objectviews/windows/TurnsViewCtrl.h"
#include "client/program/DocumentHost.h"
#include "client/program/GameWindowHost.h"
#include "client/program/GameWindows.h"
#include "client/program/ProgramOptions.h"
#include "client/program/ProgramParts.h"
#include "client/program/SaveQuestion.h"
#include "client/program/TransportCalls.h"
#include "client/program/TransportLink.h"
#include "client/shell/base/AppSettings.h"
#include "client/shell/base/ApplicationDictionaries.h"
#include "client/shell/frame/MainFrameWorkers.h"
#include "client/shell/frame/ProgressPane.h"
#include "client/tables/FilterHistory.h"
#include "client/tables/TableFill.h"
#include "client/widgets/BandedStyle.h"
#include "client/widgets/CommandRegistry.h"
#include "client/widgets/HotKeySystem.h"
#include "platform/Memory.h"

namespace {

// Blocks from this size on are the turn's large arrays (map objects, table
// rows, parsed sections), which the workers make and drop by the dozen
// during an import: returned when freed, a 20 MB report's import peaks at
// about two thirds of the memory it took when each thread's heap kept them.
constexpr size_t kReturnedBlockBytes = size_t(4) << 20;
// Heaps the threads share. By default each of the program's dozens of
// threads that allocates at once gets a heap of its own (up to eight per
// processor), each keeping what its thread freed: a large import left tens of
// megabytes free in them, held by no one. Two shared heaps keep the
// program's memory near what it uses at the cost of a rare wait between
// threads: with four, a large turn's refills and map builds left several
// megabytes more free in the heaps the UI thread does not use.
constexpr int kSharedHeaps = 2;

}  // namespace

CZELKProgram::CZELKProgram(S_APPPATHS paths, CZELKApp::S_OPTIONS options, bool transport)
    : m_hotKeySystem(std::make_unique<CShortcutHotKeySystem>()),
      m_app(std::make_unique<CZELKApp>(std::move(paths), std::move(options))),
      m_host([this] {
          // The host serves the application from the start: the windows registered below take
          // the application's tables' catalog from it.
          auto host = std::make_unique<CProgramDocumentHost>();
          host->SetApplication(m_app.get());
          return host;
      }()),
      m_games(std::make_unique<CGameWindows>(*m_host)),
      m_withTransport(transport) {
    Memory::ReturnLargeBlocks(kReturnedBlockBytes);
    mallopt(M_ARENA_MAX, kSharedHeaps);
    // Large scroll bars and tool bars keep their fills on the user-interface
    // thread, and the windows' frames their icons.
    UseBandedStyle();
    m_games->SetShutdownEvent(&m_shutdown);
    // The table views draw in the application's fonts and colours.
    S_TABLEDISPLAYOPTIONS tableOptions = m_games->TableViews().DisplayOptions();
    tableOptions.display = &m_app->Settings().display;
    m_games->TableViews().SetDisplayOptions(tableOptions);
    m_app->Settings().globalHotKeys.SetSystem(m_hotKeySystem.get());
    // The table windows' filter texts are the application's input history, kept in the profile.
    m_games->TableViews().SetFilterHistory(&m_app->Settings().history);
    m_app->SetGameWindows(m_games.get());
    // Scripts name tables by their windows' titles ("select ... from planets"), and the
    // tables of panes or of windows titled otherwise by their own names.
    std::vector<std::pair<int32_t, int32_t>> tables;
    for (const auto& [viewId, kind] : m_games->Views().Kinds())
        if (viewId > 0) tables.emplace_back(viewId, viewId);
    for (const auto& named : m_host->TableNames()) tables.push_back(named);
    m_app->SetTableNames(std::move(tables));
    // After the profile's column sets: the tables scripts read have columns from the start.
    m_app->AddStore({QString(), [host = m_host.get()](CProfile&) { host->InstallTableColumns(); }, {}});
    // Reports kept while their game was closed are imported as the transport's own.
    m_games->SetQueueReceived([app = m_app.get()](const QString& path) {
        CFrameWorkers* workers = app->Workers();
        if (workers) QueueFileForImport(*workers, path, true);
        return workers != nullptr;
    });
    // The options' stores and records must be known to the application before it starts.
    if (m_withTransport) {
        // A report that came by a file (a local game's first turn) is not fetched again by a channel.
        m_games->SetReportHeld(
            [](const QString& game, const QString& race, int turn) { TRANSPORTCALLS::ReportHeld(game, race, turn); });
        m_options = std::make_unique<CProgramOptions>(*m_app, m_games->TableViews());
        m_app->SetZipIntake([](const QString& path) { return CTransportLink::OpenZip(path); });
    }
    m_app->SetFrameHooks([this](CZELKMainFrame::S_HOOKS& hooks) { FillHooks(hooks); });
    m_app->SetFrameSetup([this](CZELKMainFrame& frame) { SetUpFrame(frame); });
}

CZELKProgram::~CZELKProgram() {
    Stop();
    // Torn down in the members' reverse order, the document host forgetting the application as it goes.
    m_saveQuestion.reset();
    m_transport.reset();
    m_options.reset();
    m_host->SetApplication(nullptr);
    m_games->TableViews().SetFilterHistory(nullptr);
    m_app.reset();
    // The games' rows still held by the application's windows and posted
    // hand-overs went to the pools of rows kept for refills as those went:
    // no game of this program refills any more.
    m_games.reset();
    TABLE_RASTERIZATOR::ReleaseKeptTableMemory();
    // So are the large buffers kept for the next imports, maps and filters,
    // and the heaps' free memory that the games' threads left behind.
    Memory::GiveBackFreeMemory();
}

void CZELKProgram::FillHooks(CZELKMainFrame::S_HOOKS& hooks) {
    // The colour names of colors.dic (read before the frame is made) for every reader of colour
    // texts: scripts, table colours and the colour editor; looked up without regard to case.
    {
        CLockedMap<QString, COLORREF>& names = m_app->Settings().tables.colorNames;
        CObjectLock lock(&names);
        names.Value().clear();
        for (const auto& [name, colour] : m_app->Dictionaries().colorNames) names.Value()[name.toLower()] = colour;
    }
    hooks.shutdown = &m_shutdown;
    hooks.registerCommands = [this](CCommandRegistry& commands) {
        RegisterGameCommands(commands, *m_games);
        // The game's turns tree stepped forward and back (the current game's keys Ctrl+] and Ctrl+[).
        auto tree = [this](const S_COMMANDCONTEXT& c) -> CTurnsViewCtrl* {
            CGameParts* doc = c.document;
            for (int i = 0; m_turnsBar && doc && i < m_turnsBar->BandCount(); ++i)
                if (CTurnsViewCtrl* t = m_turnsBar->Tree(i); t && t->Document() == doc) return t;
            return nullptr;
        };
        for (const bool next : {true, false}) {
            commands.AddGameCommand(
                next ? CTurnsViewCtrl::kCmdForward : CTurnsViewCtrl::kCmdBack, 0, CCommandRegistry::MenuNone, 0,
                [tree, next](const S_COMMANDCONTEXT& c) {
                    CTurnsViewCtrl* t = tree(c);
                    if (!t) return;
                    CTreeTurnTree turns(t);
                    if (!turns.Selected()) return;
                    next ? CTurnNavigator::Next(&turns) : CTurnNavigator::Previous(&turns);
                },
                [tree, next](const S_COMMANDCONTEXT& c) {
                    CTurnsViewCtrl* t = tree(c);
                    if (!t) return false;
                    CTreeTurnTree turns(t);
                    return next ? CTurnNavigator::CanNext(&turns) : CTurnNavigator::CanPrevious(&turns);
                });
        }
    };
    FillConsoleHooks(hooks, *m_games);
    FillChatHooks(hooks, m_app->Settings().folders);
    // The turns bar's items are the open games.
    hooks.turnCount = [this] { return m_turnsBar ? m_turnsBar->BandCount() : 0; };
    hooks.stepTurn = [this](int step) {
        if (!m_turnsBar || m_turnsBar->BandCount() == 0) return;
        const int count = m_turnsBar->BandCount();
        m_turnsBar->SelectGame(((m_turnsBar->Selected() + step) % count + count) % count);
    };
    if (!m_withTransport) return;
    hooks.checkNow = [this] {
        // A message being written is stored first, so the check sees it as it stands.
        SaveMailEditors(*m_games);
        TRANSPORTCALLS::CheckNow();
    };
    hooks.transportShutdown = [this] {
        m_saveQuestion.reset();
        if (m_options) m_options->TransportStopping();
        if (m_transport) m_transport->Detach();
    };
}

void CZELKProgram::SetUpFrame(CZELKMainFrame& frame) {
    m_games->SetFrame(&frame);
    SetUpOrderBar(frame, *m_games);

    // The turns bar: a band per open game; choosing one brings that game's windows forward.
    m_turnsBar = new CTurnsBar;
    m_turnsBar->SetGameWindows([this](CGameParts* doc, bool show) {
        if (CGameWindowHost* host = m_games->HostOf(doc)) host->ShowWindows(show);
    });
    m_turnsBar->SetShuttingDown([this] { return m_shutdown.IsSet(); });
    // A tree's choice switches the game's turn as the turn commands do; its icons read the game's mail box.
    m_turnsBar->SetTreeSetup([this](CTurnsViewCtrl& tree) {
        CGameParts* doc = tree.Document();
        tree.SetTurnSwitch([this, doc](const S_GAMEKEY& key) {
            if (!m_games->HostOf(doc)) return;
            SwitchTurnKeepingMapSelection(*m_games, *doc, key);
        });
        tree.SetMailState([doc] { return GameMailState(*doc); });
    });
    frame.SetBarWidget(MAINFRAME::kTurnsBar, m_turnsBar);
    CGameWindows* games = m_games.get();
    QObject::connect(games, &CGameWindows::GameOpened, m_turnsBar, &CTurnsBar::GameOpened);
    QObject::connect(games, &CGameWindows::GameClosing, m_turnsBar, &CTurnsBar::GameClosed);
    QObject::connect(games, &CGameWindows::ReportImported, m_turnsBar, &CTurnsBar::GameImported);
    QObject::connect(games, &CGameWindows::TurnShown, m_turnsBar, &CTurnsBar::DataChanged);
    QObject::connect(games, &CGameWindows::OrdersChanged, m_turnsBar, &CTurnsBar::OrdersChanged);
    QObject::connect(games, &CGameWindows::OrdersShown, m_turnsBar, &CTurnsBar::OrdersChanged);
    QObject::connect(games, &CGameWindows::MailChanged, m_turnsBar, &CTurnsBar::MailChanged);

    // The route guess of a turn shows in the status bar's progress pane; when the pane is busy
    // (an import shows its progress) at the start, the guess takes it as soon as it is free.
    CProgramDocumentHost* host = m_host.get();
    auto totals = std::make_shared<std::map<quint64, float>>();
    QObject::connect(
        host, &CProgramDocumentHost::routeGuessStarted, &frame,
        [f = &frame, totals](quint64 owner, qint64 pairs) {
            (*totals)[owner] = float(pairs);
            f->Progress().Begin(owner, float(pairs));
        },
        Qt::QueuedConnection);
    QObject::connect(
        host, &CProgramDocumentHost::routeGuessProgress, &frame,
        [f = &frame, totals](quint64 owner, qint64 done) {
            if (auto it = totals->find(owner); it != totals->end() && f->Progress().Owner() == 0)
                f->Progress().Begin(owner, it->second);
            f->Progress().Step(owner, float(done));
        },
        Qt::QueuedConnection);
    QObject::connect(
        host, &CProgramDocumentHost::routeGuessEnded, &frame,
        [f = &frame, totals](quint64 owner) {
            totals->erase(owner);
            f->Progress().End(owner);
        },
        Qt::QueuedConnection);

    SetUpCalculatorBars(frame, *m_games);

    if (m_withTransport) {
        m_transport = std::make_unique<CTransportLink>(&frame, FrameWorkersReceiver(*m_app->Workers()));
        m_transport->Attach(m_app->Settings().folders.transport.Get());
        m_saveQuestion = std::make_unique<CSaveQuestion>(frame, *m_games, &m_options->TransportSettings());
        m_saveQuestion->Install();
        m_options->TransportStarted();
        StartWebRequestChecker(frame, m_app->Accounts());
    }
    SetUpChatWindow(frame, m_options ? &m_options->TransportSettings() : nullptr, m_app->Settings().folders,
                    m_app->Settings().windowContexts, m_app->Settings().display);
}

CZELKApp::EStart CZELKProgram::Start(const QStringList& arguments) { return m_app->InitInstance(arguments); }

int CZELKProgram::Run(const QStringList& arguments) {
    const int code = m_app->Run(arguments);
    m_stopped = true;
    m_transport.reset();
    return code;
}

int CZELKProgram::Stop() {
    if (m_stopped) return 0;
    m_stopped = true;
    if (!m_app->Started()) return 0;
    m_games->CloseAll();
    const int code = m_app->ExitInstance();
    // The frame's workers are joined: the documents imports held go before the application does.
    m_games->ImportsStopped();
    m_transport.reset();
    return code;
}
