#include "client/program/GameWindows.h"

#include <malloc.h>

#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "client/document/ServerInfo.h"
#include "client/document/ZELKDoc.h"
#include "client/foundation/GameName.h"
#include "client/foundation/Text.h"
#include "client/foundation/ThreadWait.h"
#include "client/program/DocumentHost.h"
#include "client/program/GameWindowHost.h"
#include "client/program/OrderWindows.h"
#include "client/program/ProgramParts.h"
#include "client/shell/import/ImportRecords.h"
#include "client/shell/import/KeptReports.h"
#include "client/tables/TableFill.h"

namespace {

QString GameOfPath(const QString& path) { return QFileInfo(path).completeBaseName().toLower(); }

// The rows and heap memory a closed game's tables and workers kept for their
// next refills are given back: tens of megabytes for a large turn, which no
// other game may need soon.
void ReleaseClosedGameMemory() {
    TABLE_RASTERIZATOR::ReleaseKeptTableMemory();
    malloc_trim(0);
}

}  // namespace

// ---- one open game ------------------------------------------------------------------------------

struct CGameWindows::S_GAME {
    // Declared first: the document (and its threads) goes before its windows.
    std::unique_ptr<CGameWindowHost> windows;
    std::unique_ptr<CZELKDoc> doc;
    // Until the program has heard of the game (its windows open in steps): what waits for that.
    bool announced = false;
    std::vector<std::function<void()>> afterAnnounced;
    // The game in the main window's bars, from its announcement on.
    std::unique_ptr<CGameFrameDocument> barDocument;
    QString Name() const { return QString::fromStdU16String(doc->Paths().GetGameName()); }
};

CGameWindows::CGameWindows(CProgramDocumentHost& host, QObject* parent)
    : QObject(parent), m_host(host), m_uiQueue(CreateQtUiQueue()) {
    ListenToDocuments();
    RegisterGameViews(*this);
}

CGameWindows::CGameWindows()
    : m_ownHost(std::make_unique<CProgramDocumentHost>()), m_host(*m_ownHost), m_uiQueue(CreateQtUiQueue()) {
    ListenToDocuments();
    RegisterGameViews(*this);
}

void CGameWindows::SetTableEditors(S_TABLEEDITORS editors) {
    m_tableEditors = std::move(editors);
    m_tableViews.SetEditors(&m_tableEditors);
}

void CGameWindows::ListenToDocuments() {
    // The host queues the notice; the game may have closed by the time it runs.
    m_host.SetOrdersChanged([games = QPointer<CGameWindows>(this)](CGameParts* game) {
        if (!games) return;
        if (CGameWindowHost* host = games->HostOf(game)) emit games->OrdersChanged(&host->Document());
    });
}

CGameWindows::~CGameWindows() {
    CloseAll();
    m_host.SetOrdersChanged({});
}

void CGameWindows::SetFrame(CZELKMainFrame* frame) {
    m_frame = frame;
    m_area = frame ? frame->MdiArea() : nullptr;
    m_host.SetParentWindow(frame);
    // The frame's log takes lines from any thread.
    m_host.SetLog([f = QPointer<CZELKMainFrame>(frame)](const QString& line) {
        if (f) f->WriteLog(line);
    });
}

std::unique_ptr<CGameWindows::S_GAME> CGameWindows::MakeGame() {
    auto game = std::make_unique<S_GAME>();
    game->doc = std::make_unique<CZELKDoc>(m_host);
    game->windows = std::make_unique<CGameWindowHost>(*game->doc, m_views, this);
    game->doc->Windows().Set(game->windows.get(), m_uiQueue.get());
    return game;
}

bool CGameWindows::Show(std::unique_ptr<S_GAME> game, QMdiArea* area, bool inSteps) {
    if (!area) area = m_area;
    if (area) m_area = area;
    S_GAME* raw = game.get();
    m_closedByPlayer.erase(raw->Name().toLower());
    m_games.push_back(std::move(game));
    {
        std::lock_guard lock(m_importLock);
        m_openForImport[raw->Name().toLower()] = raw->doc.get();
    }
    CGameWindowHost& windows = *raw->windows;
    // The user closing the map, or the game's last window, closes the game.
    connect(&windows, &CGameWindowHost::CloseRequested, this, [this, raw] {
        for (auto& g : m_games)
            if (g.get() == raw) {
                Remove(raw, true, true);
                return;
            }
    });
    connect(&windows, &CGameWindowHost::Activated, this, [this] {
        if (m_frame) m_frame->UpdateCommands();
    });
    windows.SetArea(m_area);
    if (inSteps && m_area) {
        ShowViewsInSteps(raw, windows.TakeRecordedOrDefaultViews(), 0);
        return true;
    }
    if (m_area) windows.OpenRecordedOrDefaultViews();
    Announce(raw);
    return true;
}

void CGameWindows::ShowViewsInSteps(S_GAME* game, std::vector<int> views, size_t next) {
    // On a timer of the host: a game that closed with its host takes the step with it,
    // and the event loop's own timers and the events queued meanwhile run between steps
    // (a queued call would run in the same turn as the events queued before it).
    // The timer only queues the step: a step runs among the queued events of the
    // next turn, before that turn's timers. The event loop runs its timers only
    // once no queued event is left, so a window's making, the repaint that its
    // showing queues and the next window's making would lie in one stretch if
    // each queued the next: the window is made hidden and shown from a timer.
    QTimer::singleShot(
        std::chrono::milliseconds(1), game->windows.get(), [this, game, views = std::move(views), next]() mutable {
            QMetaObject::invokeMethod(
                game->windows.get(),
                [this, game, views = std::move(views), next]() mutable {
                    // A game closed while an import held its document keeps its host a while.
                    if (std::none_of(m_games.begin(), m_games.end(), [game](const auto& g) { return g.get() == game; }))
                        return;
                    CGameWindowHost& windows = *game->windows;
                    if (next < views.size()) {
                        const int id = views[next];
                        // A window the player opened meanwhile stays where it is.
                        const bool made = !windows.FindView(id) && windows.ShowView(id, CGameWindowHost::EShow::Later);
                        // The window shows on a timer, once the turns that finish its making
                        // are over, and the next window is made on a timer started then: the
                        // making of one window, its showing with its first repaint (which comes
                        // in the turn after) and the making of the next each lie in a stretch
                        // of the user-interface thread of their own.
                        QTimer::singleShot(std::chrono::milliseconds(1), &windows,
                                           [this, game, id, made, views = std::move(views), next]() mutable {
                                               if (std::none_of(m_games.begin(), m_games.end(),
                                                                [game](const auto& g) { return g.get() == game; }))
                                                   return;
                                               if (made) game->windows->RevealView(id);
                                               ShowViewsInSteps(game, std::move(views), next + 1);
                                           });
                        return;
                    }
                    // The defaults, when none of the recorded windows opened.
                    windows.OpenRecordedOrDefaultViews();
                    Announce(game);
                },
                Qt::QueuedConnection);
        });
}

void CGameWindows::AfterGameShown(const QString& game, std::function<void()> then) {
    S_GAME* g = Find(game);
    if (g && !g->announced)
        g->afterAnnounced.push_back(std::move(then));
    else
        then();
}

void CGameWindows::Announce(S_GAME* game) {
    game->announced = true;
    game->doc->Refresh().RequestFullRefresh();
    TellBars(game, true);
    emit GameOpened(game->doc.get());
    // Reports the transport brought while the game was closed go into it now.
    if (m_queueReceived)
        for (const QString& kept : KEPTREPORTS::Of(game->doc->Paths().GetPathName()))
            if (!m_keptQueued.count(kept) && m_queueReceived(kept)) m_keptQueued.insert(kept);
    for (const auto& then : std::exchange(game->afterAnnounced, {})) then();
}

CGameWindows::S_GAME* CGameWindows::Find(const QString& game) const {
    for (const auto& g : m_games)
        if (g->Name().compare(game, Qt::CaseInsensitive) == 0) return g.get();
    return nullptr;
}

CGameWindows::S_GAME* CGameWindows::FindByPath(const QString& path) const {
    const QString wanted = QFileInfo(path).absoluteFilePath();
    for (const auto& g : m_games)
        if (QFileInfo(g->doc->Paths().GetPathName()).absoluteFilePath() == wanted) return g.get();
    return nullptr;
}

bool CGameWindows::OpenGame(const QString& path, QMdiArea* area) {
    if (S_GAME* open = FindByPath(path)) {
        const std::vector<int> ids = open->windows->ViewIds();
        if (!ids.empty()) open->windows->ActivateView(ids.front());
        return true;
    }
    m_lastOpenError.clear();
    const QString name = GameOfPath(path);
    const bool held = std::any_of(m_closedWhileImporting.begin(), m_closedWhileImporting.end(),
                                  [&](const auto& g) { return g->Name().toLower() == name; });
    if (held) {
        // Its closed document still takes an import's writes: a second document of the
        // same files would read turns half written. It opens when the import lets go.
        m_openWhenReleased[name] = path;
        m_lastOpenError =
            QStringLiteral("The game %1 is still being written by an import; it opens when the import ends").arg(name);
        m_host.WriteLog(QStringLiteral("! ") + m_lastOpenError);
        return false;
    }
    if (Find(name)) {
        m_lastOpenError = QStringLiteral("A game named %1 is open already").arg(name);
        m_host.WriteLog(QStringLiteral("! ") + m_lastOpenError);
        return false;
    }
    auto game = MakeGame();
    if (!game->doc->OnOpenDocument(path)) {
        m_lastOpenError = game->doc->Paths().LastError();
        m_host.WriteLog(QStringLiteral("! The game %1 cannot be opened: %2").arg(path, m_lastOpenError));
        return false;
    }
    return Show(std::move(game), area);
}

CZELKDoc* CGameWindows::CreateGame(const QString& game, const QString& race, const QString& server, bool inSteps) {
    if (S_GAME* open = Find(game)) return open->doc.get();
    auto created = MakeGame();
    S_NEWGAME params;
    params.game = game.toStdU16String();
    params.race = race.toStdU16String();
    params.host = server.toStdU16String();
    params.mode = server.isEmpty() ? 0 : 1;
    if (params.mode == 0) m_host.PresetNewGame(params);
    if (!created->doc->OnNewDocument(params)) return nullptr;
    CZELKDoc* doc = created->doc.get();
    return Show(std::move(created), m_area, inSteps) ? doc : nullptr;
}

CGameParts* CGameWindows::CreateDirectGame(const QString& game, const QString& race, const QString& password,
                                           const QString& server, int port) {
    if (S_GAME* open = Find(game)) return open->doc.get();
    auto created = MakeGame();
    S_NEWGAME params;
    params.mode = 1;
    params.game = game.toStdU16String();
    params.race = race.toStdU16String();
    params.password = password.toStdU16String();
    params.host = server.toStdU16String();
    params.port = port;
    if (!created->doc->OnNewDocument(params)) return nullptr;
    CZELKDoc* doc = created->doc.get();
    return Show(std::move(created), m_area) ? doc : nullptr;
}

CGameParts* CGameWindows::CreateJoinedGame(const QString& game, const QString& race, const QString& password) {
    if (CGameParts* doc = FindGameDocument(game, race)) {
        // A game of that name is here already: the joined race plays in it.
        if (doc->Races().Add(race.toStdU16String())) {
            doc->Races().SetPassword(race.toStdU16String(), password.toStdU16String());
            doc->SetModifiedFlag();
        }
        return doc;
    }
    auto created = MakeGame();
    S_NEWGAME params;
    params.game = game.toStdU16String();
    params.race = race.toStdU16String();
    params.password = password.toStdU16String();
    // The game uses the program's transport settings (the web); nothing is asked.
    m_host.PresetNewGame(params);
    if (!created->doc->OnNewDocument(params)) return nullptr;
    CZELKDoc* doc = created->doc.get();
    return Show(std::move(created), m_area) ? doc : nullptr;
}

bool CGameWindows::NewGame(const QString& game, const QString& server, QMdiArea* area) {
    if (area) m_area = area;
    if (game.isEmpty()) {
        // The user names the game and race in the new-game questions.
        auto created = MakeGame();
        if (!created->doc->OnNewDocument({})) return false;
        return Show(std::move(created), area);
    }
    return CreateGame(game, QString(), server) != nullptr;
}

QStringList CGameWindows::OpenGamePaths() const {
    QStringList out;
    for (const auto& g : m_games) out << g->doc->Paths().GetPathName();
    return out;
}

QString CGameWindows::ActiveGamePath(QMdiArea* area) const {
    const S_COMMANDCONTEXT context = ActiveContext(area);
    return context.document ? context.document->Paths().GetPathName() : QString();
}

S_COMMANDCONTEXT CGameWindows::ActiveContext(QMdiArea* area) const {
    S_COMMANDCONTEXT context;
    if (!area) area = m_area;
    QMdiSubWindow* active = area ? area->activeSubWindow() : nullptr;
    // A bar of the frame (server games, notifications...) that takes the focus
    // leaves no window active; the game commands still follow the game window
    // the user looked at last, unless it was put away (minimised).
    if (!active && area) {
        const QList<QMdiSubWindow*> history = area->subWindowList(QMdiArea::ActivationHistoryOrder);
        for (auto it = history.rbegin(); it != history.rend() && !active; ++it)
            if ((*it)->isVisible() && !(*it)->isMinimized()) active = *it;
    }
    if (!active) return context;
    for (const auto& g : m_games) {
        const int viewId = g->windows->ViewIdOf(active);
        if (viewId < 0) continue;
        context.document = g->doc.get();
        context.viewId = viewId;
        context.view = active->widget();
        break;
    }
    return context;
}

CGameWindowHost* CGameWindows::Host(const QString& game) const {
    S_GAME* g = Find(game);
    return g ? g->windows.get() : nullptr;
}

CGameWindowHost* CGameWindows::HostOf(const CGameParts* document) const {
    for (const auto& g : m_games)
        if (g->doc.get() == document) return g->windows.get();
    return nullptr;
}

CGameWindowHost* CGameWindows::ActiveHost() const { return HostOf(ActiveContext(m_area).document); }

CGameFrameDocument* CGameWindows::FrameDocument(const CGameParts* document) const {
    for (const auto& g : m_games)
        if (g->doc.get() == document) return g->barDocument.get();
    return nullptr;
}

void CGameWindows::TellBars(S_GAME* game, bool open) {
    if (open && !game->barDocument) game->barDocument = std::make_unique<CGameFrameDocument>(*game->doc);
    CGameFrameDocument* document = game->barDocument.get();
    if (!m_frame || !document) return;
    for (QDockWidget* bar : m_frame->Bars()) {
        auto* documents = dynamic_cast<CBaseBar*>(bar);
        if (!documents) continue;
        auto* frames = dynamic_cast<CDocumentFramesBar*>(bar);
        if (open) {
            documents->AddDocument(document);
            // The new frame waits beneath the shown one until its game is the one in use.
            if (frames) frames->ShowDocument(frames->ShownDocument());
        } else if (frames) {
            frames->CloseDocument(document);
        } else {
            documents->RemoveDocument(document);
        }
    }
}

QString CGameFrameDocument::GameName() const { return QString::fromStdU16String(m_game.Paths().GetGameName()); }

S_GAMEKEY CGameFrameDocument::CurrentGameKey() const { return m_game.Selection().Key(); }

QWidget* CGameWindows::ShowView(int viewId) {
    CGameWindowHost* host = ActiveHost();
    return host ? host->ShowView(viewId) : nullptr;
}

CCommandRegistry::Action CGameWindows::ShowViewAction(int viewId) {
    return [this, viewId](const S_COMMANDCONTEXT& c) {
        if (CGameWindowHost* host = HostOf(c.document)) host->ShowView(viewId);
    };
}

void CGameWindows::TurnChanged(CGameParts& document) {
    document.Refresh().RequestFullRefresh();
    if (CGameWindowHost* host = HostOf(&document)) host->UpdateViews();
    emit TurnShown(&document);
    if (m_frame) m_frame->UpdateCommands();
}

bool CGameWindows::IsGameOpen(const QString& game) const { return Find(game) != nullptr; }

void CGameWindows::Remove(S_GAME* game, bool closeDocument, bool byUser) {
    for (auto it = m_games.begin(); it != m_games.end(); ++it) {
        if (it->get() != game) continue;
        std::unique_ptr<S_GAME> owned = std::move(*it);
        m_games.erase(it);
        {
            // From here on no import takes the document; one that holds it keeps it (below).
            std::lock_guard lock(m_importLock);
            m_openForImport.erase(owned->Name().toLower());
        }
        m_closedByPlayer[owned->Name().toLower()] = owned->doc->Paths().GetPathName();
        // What waited for the game's windows goes on without them (a report that made the
        // game comes again and finds it closed).
        for (const auto& then : std::exchange(owned->afterAnnounced, {})) then();
        TellBars(owned.get(), false);
        // Tells the transport and saves; the threads stop when the document goes.
        emit GameClosing(owned->doc.get());
        owned->windows->disconnect(this);
        // The user closing a game of the personal server is asked whether it goes from there too.
        if (closeDocument && byUser && !m_host.ShutdownEvent().IsSet() && !(m_shutdown && m_shutdown->IsSet()))
            owned->doc->OnCloseGame();
        else if (closeDocument)
            owned->doc->OnCloseDocument();
        bool held = false;
        {
            std::lock_guard lock(m_importLock);
            held = m_importHolds.count(owned->Name().toLower()) != 0;
        }
        if (held) {
            // An import still writes into the game: it keeps the document until it is done.
            owned->windows->CloseWindows();
            m_closedWhileImporting.push_back(std::move(owned));
            if (m_frame) m_frame->UpdateCommands();
            return;
        }
        // The windows go first: their own threads (the map's renderer) read the document. The
        // host stays until the document's threads, which report to it, have stopped.
        owned->windows->CloseWindows();
        owned->doc.reset();
        owned->windows.reset();
        ReleaseClosedGameMemory();
        if (m_frame) m_frame->UpdateCommands();
        return;
    }
}

void CGameWindows::CloseGame(const QString& game) {
    if (S_GAME* g = Find(game)) Remove(g, true);
}

void CGameWindows::CloseGameAsUser(const QString& game) {
    if (S_GAME* g = Find(game)) Remove(g, true, true);
}

bool CGameWindows::SaveModified() {
    bool all = true;
    for (const auto& g : m_games)
        if (g->doc->IsModified() && !g->doc->SaveModified()) {
            m_host.WriteLog(
                QStringLiteral("! The game %1 was not saved: %2").arg(g->Name(), g->doc->Paths().LastError()));
            all = false;
        }
    // A game that could not be saved is named in the log; closing goes on (nothing asks the user).
    (void)all;
    return true;
}

void CGameWindows::CloseAll() {
    while (!m_games.empty()) Remove(m_games.back().get(), true);
}

CZELKDoc* CGameWindows::Document(const QString& game) const {
    S_GAME* g = Find(game);
    return g ? g->doc.get() : nullptr;
}

CGameParts* CGameWindows::FindGameDocument(const QString& game, const QString& race) {
    if (game.isEmpty()) return nullptr;
    if (S_GAME* g = Find(game)) return g->doc.get();
    const QString name = game.toLower();
    if (!IsValidGameName(name.toStdU16String())) return nullptr;
    const QString path = m_host.GamesFolder() + name + QStringLiteral(".gds");
    if (!QFileInfo::exists(path) || !OpenGame(path, m_area)) return nullptr;
    (void)race;
    return Document(name);
}

CGameParts* CGameWindows::AskAndCreateGame(const QString& game, const QString& race) {
    if (CGameParts* doc = FindGameDocument(game, race)) return doc;
    const QString text =
        QStringLiteral("A message names the game %1, which is not on this computer. Create it?").arg(game);
    if (m_host.Ask(0, text, EAnswer::Yes) != EAnswer::Yes) return nullptr;
    return CreateGame(game, race, QString());
}

CGameParts* CGameWindows::DocumentForImport(S_IMPORTJOB& job) {
    if (job.game.isEmpty()) {
        m_host.WriteLog(QStringLiteral("! %1 names no game").arg(job.path));
        return nullptr;
    }
    if (job.received && ClosedByPlayer(job.game)) {
        // A check that was under way when the player closed the game brought
        // it: the game stays closed. The transport counts the report as
        // received and never brings it again, so a copy is kept with the
        // game's files until the game is opened (once: a report of several
        // races asks for the game of each).
        if (job.kept) return nullptr;
        job.kept = true;
        QString why;
        const QString kept = KEPTREPORTS::Keep(m_closedByPlayer[job.game.toLower()], job.path, why);
        if (kept.isEmpty())
            m_host.WriteLog(QStringLiteral("! %1 came for the game %2, which was closed; it was not imported (%3)")
                                .arg(job.path, job.game, why));
        else
            m_host.WriteLog(QStringLiteral("! %1 came for the game %2, which was closed; it is kept in \"%3\" and "
                                           "imported when the game is opened again")
                                .arg(job.path, job.game, kept));
        return nullptr;
    }
    CGameParts* doc = FindGameDocument(job.game, QString::fromStdU16String(job.key.raceName));
    if (job.kind == IK_ORDERS) {
        if (!doc) {
            m_host.WriteLog(
                QStringLiteral("! The orders %1 are for the game %2, which is not here").arg(job.path, job.game));
            return nullptr;
        }
        const std::u16string race = doc->Races().RaceByPassword(job.orderKey.toStdU16String());
        if (race.empty()) {
            m_host.WriteLog(QStringLiteral("! No race of the game %1 has the password of %2").arg(job.game, job.path));
            return nullptr;
        }
        job.key.raceName = race;
        std::lock_guard lock(m_importLock);
        ++m_importHolds[job.game.toLower()];
        return doc;
    }
    // A report of a game not yet here makes the game. Its windows open in steps: made
    // with the game at once, they held the UI thread for more than a frame.
    if (!doc) doc = CreateGame(job.game, QString::fromStdU16String(job.key.raceName), QString(), true);
    if (doc) {
        std::lock_guard lock(m_importLock);
        ++m_importHolds[job.game.toLower()];
    }
    return doc;
}

CGameParts* CGameWindows::HoldOpenDocument(S_IMPORTJOB& job) {
    std::unique_lock lock(m_importLock);
    const QString game = job.game.toLower();
    const auto open = m_openForImport.find(game);
    if (game.isEmpty() || open == m_openForImport.end()) return nullptr;
    CGameParts* doc = open->second;
    if (job.kind == IK_ORDERS) {
        // The races keep their own lock: the document's race table is read from any thread.
        const std::u16string race = doc->Races().RaceByPassword(job.orderKey.toStdU16String());
        if (race.empty()) {
            lock.unlock();
            m_host.WriteLog(QStringLiteral("! No race of the game %1 has the password of %2").arg(job.game, job.path));
            return nullptr;
        }
        job.key.raceName = race;
    }
    ++m_importHolds[game];
    return doc;
}

void CGameWindows::ImportDone(const S_IMPORTJOB& job) {
    const QString game = job.game.toLower();
    {
        std::lock_guard lock(m_importLock);
        auto hold = m_importHolds.find(game);
        if (hold == m_importHolds.end() || --hold->second > 0) return;
        m_importHolds.erase(hold);
    }
    for (auto it = m_closedWhileImporting.begin(); it != m_closedWhileImporting.end();) {
        if ((*it)->Name().toLower() == game) {
            (*it)->doc.reset();
            it = m_closedWhileImporting.erase(it);
        } else {
            ++it;
        }
    }
    const auto reopen = m_openWhenReleased.find(game);
    if (reopen == m_openWhenReleased.end()) return;
    const QString path = reopen->second;
    m_openWhenReleased.erase(reopen);
    OpenGame(path, m_area);
}

void CGameWindows::ImportsStopped() {
    {
        std::lock_guard lock(m_importLock);
        m_importHolds.clear();
    }
    m_openWhenReleased.clear();
    // As a closed game goes: the document's threads stop before its host goes.
    for (auto& game : m_closedWhileImporting) game->doc.reset();
    m_closedWhileImporting.clear();
}

void CGameWindows::ReportHeld(const QString& game, const QString& race, int turn) {
    if (!m_reportHeld || turn < 0) return;
    // The transport knows the game by its document's name (the name given, in lower case).
    const CZELKDoc* doc = Document(game);
    m_reportHeld(doc ? WStringToCString(doc->Paths().GetGameName()) : game.toLower(), race, turn);
}

QStringList CGameWindows::DueNotices(const S_IMPORTJOB& job, CGameParts* doc) {
    // A report of a new turn (not a later section of one) brings the warnings of
    // the signed treaties that end at that turn or within the next three.
    if (!doc || (job.kind != IK_REPORT && job.kind != IK_MULTIRACE) || job.key.revision != 0) return {};
    std::list<std::u16string> warnings;
    doc->Treaties().Warnings(job.key, warnings);
    QStringList notices;
    for (const std::u16string& warning : warnings) notices << QString::fromStdU16String(warning);
    return notices;
}

void CGameWindows::ImportComplete(const S_IMPORTJOB& job) {
    S_GAME* g = Find(job.game);
    if (!g) return;
    if (job.kind != IK_ORDERS && job.key.turn != 0xFFFF) {
        g->doc->Selection().SetKey(job.key);
        if (m_reportHeld && job.kind == IK_REPORT)
            m_reportHeld(job.game, QString::fromStdU16String(job.key.raceName), job.key.turn);
    }
    TurnChanged(*g->doc);
    if (job.kind == IK_ORDERS)
        emit OrdersChanged(g->doc.get());
    else
        emit ReportImported(g->doc.get());
    if (job.kind == IK_REPORT) ShowBroadcastsAfterImport(*g->windows);
    // The game comes to the front with the window the user looked at last.
    if (m_area && !g->windows->Owns(m_area->activeSubWindow())) {
        const std::vector<int> ids = g->windows->ViewIds();
        if (!ids.empty()) g->windows->ActivateView(ids.back());
    }
}

void CGameWindows::StoreReceivedMail(CGameParts& doc, const QByteArray& xml) { StoreGameMail(*this, doc, xml); }

void CGameWindows::KeepReceivedMail(const QString& game, const QByteArray& xml) { KeepGameMail(*this, game, xml); }

void CGameWindows::RefreshMailViews(CGameParts& doc) { ReloadGameMail(*this, doc); }

bool CGameWindows::ApplyServerInfo(const QString& path) {
    S_SERVERINFO info;
    ParseServerInfo(path, info);
    if (!info.loaded) {
        m_host.WriteLog(QStringLiteral("! %1: %2").arg(path, info.error));
        return false;
    }
    CGameParts* doc = FindGameDocument(QString::fromStdU16String(info.game), QString::fromStdU16String(info.race));
    if (!doc) return false;
    S_SCHEDULE schedule = doc->Data().GetSchedule();
    ApplyServerSchedule(schedule, info);
    doc->Data().SetSchedule(schedule);
    doc->SetModifiedFlag();
    return true;
}

CZELKApp* CGameWindows::Application() const { return m_host.Application(); }

void CGameWindows::SetOrderBar(COrderBar* bar) { m_orderBar = bar; }

COrderBar* CGameWindows::OrderBar() const { return m_orderBar; }
