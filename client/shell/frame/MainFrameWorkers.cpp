#include <QPointer>
#include <functional>
#include <thread>

#include "client/document/DocumentRaces.h"
#include "client/document/DocumentServices.h"
#include "client/document/GameParts.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/shell/frame/GamesBar.h"
#include "client/shell/frame/MainFrame.h"
#include "client/shell/frame/MainFrameWorkerLinks.h"
#include "client/shell/frame/NotificationBar.h"
#include "client/shell/frame/ProgressPane.h"
#include "client/shell/personalserver/ServerNewGameDlg.h"
#include "client/widgets/InputDialogs.h"

namespace {

uint64_t ThreadOwner() {
    // Never 0: 0 marks a free progress pane.
    return uint64_t(std::hash<std::thread::id>()(std::this_thread::get_id())) | 1u;
}

}  // namespace

CFrameWorkers::CFrameWorkers(CZELKMainFrame& frame, IGameWindows* games, S_SETTINGS settings)
    : m_frame(frame),
      m_games(games),
      m_settings(std::move(settings)),
      m_ui(CreateQtUiQueue()),
      m_receiver(*this, m_files, m_notices) {}

CFrameWorkers::~CFrameWorkers() { Stop(); }

void CFrameWorkers::Start() {
    m_import = std::make_unique<CImportWorker>(*this, m_files, m_notices, m_frame.Queues().activeImports);
    m_import->Start();
    if (m_settings.personalServer) {
        S_SERVERBRIDGESETTINGS s;
        s.libraryPath = m_settings.serverLibrary;
        s.serverFolder = m_settings.serverFolder;
        m_bridge = std::make_unique<CServerBridge>(*this, m_frame.Queues().serverRequests, s);
        m_bridge->Start();
    }
    if (m_settings.localGame) StartLocalGame();
    m_archiver = std::make_unique<CGameArchiveWorker>(*this, m_frame.Queues().serverRequests,
                                                      m_settings.transportFolder, m_settings.archiveFolder);
    m_archiver->Start();
    m_frame.SetArchiveWorker(m_archiver.get());
}

void CFrameWorkers::Stop() {
    if (m_stopped) return;
    m_stopped = true;
    if (m_localGame) m_localGame->Stop();
    if (m_import) m_import->Stop();
    if (m_bridge) m_bridge->Stop();
    if (m_archiver) m_archiver->Stop();
    m_frame.SetArchiveWorker(nullptr);
}

void CFrameWorkers::PostUi(std::function<void()> fn) {
    QPointer<CZELKMainFrame> frame(&m_frame);
    m_ui->Post([frame, fn = std::move(fn)] {
        if (frame) fn();
    });
}

// ---- progress -------------------------------------------------------------------------------

void CFrameWorkers::StatusText(int stringId) {
    PostUi([this, stringId] { m_frame.SetStatusText(0, LoadResString(stringId)); });
}

void CFrameWorkers::ProgressBegin(int64_t total) {
    const uint64_t owner = ThreadOwner();
    PostUi([this, owner, total] { m_frame.Progress().Begin(owner, float(total)); });
}

void CFrameWorkers::ProgressStep(int64_t position) {
    const uint64_t owner = ThreadOwner();
    PostUi([this, owner, position] { m_frame.Progress().Step(owner, float(position)); });
}

void CFrameWorkers::ProgressEnd() {
    const uint64_t owner = ThreadOwner();
    PostUi([this, owner] { m_frame.Progress().End(owner); });
}

// ---- import ---------------------------------------------------------------------------------

// The worker takes an open game's document itself. Any other file goes to the
// UI thread, which opens the game (or makes it, for a report), keeps a report
// of a game the player closed, or tells why there is none, and then queues the
// file again: the worker has gone on meanwhile, and the file's second pass
// finds the game open (or ends without it).
CGameParts* CFrameWorkers::OpenDocumentForImport(S_IMPORTJOB& job) {
    if (!m_games) return nullptr;
    if (CGameParts* doc = m_games->HoldOpenDocument(job)) return doc;
    if (job.gameOpened) return nullptr;
    job.handedBack = true;
    S_IMPORTFILE again;
    again.path = job.path;
    again.received = job.received;
    again.duplicate = job.duplicate;
    again.gameOpened = true;
    PostUi([this, job, again] {
        S_IMPORTJOB open = job;
        open.handedBack = false;
        // Only opened here: the file's next pass holds the document itself.
        if (m_games->DocumentForImport(open)) m_games->ImportDone(open);
        // It comes again once a game it made shows its windows, which open in steps.
        m_games->AfterGameShown(open.game, [this, frame = QPointer<CZELKMainFrame>(&m_frame), again] {
            if (frame) m_files.Add(again);
        });
    });
    return nullptr;
}

// Asked on the UI thread, where it always was, while the worker goes on with
// other files; the answer comes back as the file queued again with its policy.
EAnswer CFrameWorkers::QueryDuplicate(S_IMPORTJOB& job) {
    job.handedBack = true;
    PostUi([this, job] {
        S_IMPORTFILE again;
        again.path = job.path;
        again.received = job.received;
        again.gameOpened = job.gameOpened;
        again.duplicate = AskDuplicate(job);
        // Cancel leaves the file alone; only a temporary one comes again, for the worker to remove it.
        if (again.duplicate != EDuplicatePolicy::Skip || job.path.endsWith(QLatin1String(".tmp"), Qt::CaseInsensitive))
            m_files.Add(again);
    });
    return EAnswer::Cancel;
}

EDuplicatePolicy CFrameWorkers::AskDuplicate(const S_IMPORTJOB& job) {
    CQueryDuplicate query(QString::fromStdU16String(job.key.raceName), job.game, job.key.turn, job.key.revision,
                          &m_frame);
    const int result = query.exec();
    return result == CQueryDuplicate::IDYES  ? EDuplicatePolicy::Refill
           : result == CQueryDuplicate::IDNO ? EDuplicatePolicy::NewRevision
                                             : EDuplicatePolicy::Skip;
}

void CFrameWorkers::ImportDone(const S_IMPORTJOB& job) {
    // Queued: the games may let a document go that a closed game left to the import.
    PostUi([this, job] {
        if (m_games) m_games->ImportDone(job);
    });
}

void CFrameWorkers::ImportComplete(const S_IMPORTJOB& job) {
    PostUi([this, job] {
        if (!m_games) return;
        m_games->ImportComplete(job);
        // A received turn says so rather than that a file was imported.
        if (job.kind == IK_REPORT && job.key.turn != 0xFFFF)
            m_frame.SetStatusText(0, QStringLiteral("Turn %1 received: %2 of %3")
                                         .arg(job.key.turn)
                                         .arg(QString::fromStdU16String(job.key.raceName), job.game));
        if (m_localPassword && job.game.compare(m_localPassword->game, Qt::CaseInsensitive) == 0) {
            if (CGameParts* doc = FindGameDocument(job.game, m_localPassword->race))
                doc->Races().SetPassword(m_localPassword->race.toStdU16String(),
                                         m_localPassword->password.toStdU16String());
            m_localPassword.reset();
        }
    });
}

void CFrameWorkers::GameOver(const S_IMPORTJOB& job) {
    // Queued: the import worker goes on while the dialog is open.
    PostUi([this, job] { m_frame.GameOver(job); });
}

// Queued before the worker lets the document go (ImportDone comes after it), so
// the document is still here when the notices are read.
void CFrameWorkers::ImportNotices(const S_IMPORTJOB& job, CGameParts* doc) {
    if (!m_games || !doc) return;
    PostUi([this, job, doc] { m_frame.ImportNotices(m_games->DueNotices(job, doc)); });
}

void CFrameWorkers::InvalidConfiguration(const S_CONFIGNOTICE& notice) {
    // The notice's own text says why; without one, the last failure the transport told of.
    PostUi([this, game = notice.game, text = notice.text] {
        m_frame.InvalidConfiguration(game, text.trimmed().isEmpty() ? m_frame.LastFailure(game) : text);
    });
}

// The import and archiving workers write only their failures here.
void CFrameWorkers::WriteLog(const QString& text) {
    m_frame.WriteLog(text.startsWith(QLatin1Char('!')) ? text : QStringLiteral("! ") + text);
}

void CFrameWorkers::AddRecentArchive(const QString& path) {
    PostUi([this, path] {
        if (m_settings.addRecentArchive) m_settings.addRecentArchive(path);
    });
}

// ---- personal server ------------------------------------------------------------------------

void CFrameWorkers::ServerNotify(uint32_t code, const QString& text) {
    PostUi([this, code, text] {
        if (CSrvGamesBar* bar = m_frame.ServerGamesBar()) bar->OnServerNotification(int(code), text);
        // The personal server's failures reach the player, not only its own log pane.
        if (code == CD_SERVER_LOG && text.startsWith(QLatin1String("! "))) {
            const QString line = text.trimmed();
            m_frame.SetStatusText(0, line.mid(2));
            m_frame.WriteLog(line);
        }
    });
}

// ---- notifications --------------------------------------------------------------------------

void CFrameWorkers::AppendLog(ELogPane pane, const QString& text, bool flash) {
    m_frame.AppendNotification(int(pane), text, flash);
}

// What the transport reports of a game the player closed leaves it closed: a
// message is kept until the game is here again, a send report is dropped.
CGameParts* CFrameWorkers::FindGameDocument(const QString& game, const QString& race) {
    return m_games && !m_games->ClosedByPlayer(game) ? m_games->FindGameDocument(game, race) : nullptr;
}

CGameParts* CFrameWorkers::AskAndCreateGame(const QString& game, const QString& race) {
    return m_games && !m_games->ClosedByPlayer(game) ? m_games->AskAndCreateGame(game, race) : nullptr;
}

void CFrameWorkers::StoreReceivedMail(CGameParts& doc, const QByteArray& xml) {
    if (m_games) m_games->StoreReceivedMail(doc, xml);
}

void CFrameWorkers::KeepReceivedMail(const QString& game, const QByteArray& xml) {
    if (m_games) m_games->KeepReceivedMail(game, xml);
}

void CFrameWorkers::RefreshMailViews(CGameParts& doc) {
    if (m_games) m_games->RefreshMailViews(doc);
}

void CFrameWorkers::ShowStatus(const QString& text) { m_frame.SetStatusText(0, text); }

// ---- the local game --------------------------------------------------------------------------

void CFrameWorkers::StartLocalGame() {
    if (!m_bridge) {
        PostUi([this] {
            const QString text = QStringLiteral("No local game was made: the personal server is turned off.");
            m_frame.SetStatusText(0, text);
            m_frame.WriteLog(QStringLiteral("! ") + text);
        });
        return;
    }
    CLocalGame::S_CALLBACKS callbacks;
    // Three steps (server up, game made, opening), shown in the frame's progress pane.
    callbacks.status = [this, step = 0](const QString& text) mutable {
        if (step == 0) ProgressBegin(3);
        ProgressStep(++step);
        PostUi([this, text] {
            m_frame.SetStatusText(0, text);
            m_frame.WriteLog(text);
        });
    };
    callbacks.done = [this](const S_LOCALGAME& result) {
        ProgressEnd();
        PostUi([this, result] {
            if (result.report.isEmpty()) {
                const QString text = QStringLiteral("The local game could not be made: %1.").arg(result.error);
                m_frame.SetStatusText(0, text);
                m_frame.WriteLog(QStringLiteral("! ") + text);
                return;
            }
            m_frame.WriteLog(QStringLiteral("The local game %1 was made on the personal server; you play %2.")
                                 .arg(result.game, result.race));
            OpenMadeGame(result);
        });
    };
    m_localGame = std::make_unique<CLocalGame>(*m_bridge, m_settings.serverFolder, std::move(callbacks));
    m_localGame->Start();
}

void CFrameWorkers::OpenMadeGame(const S_LOCALGAME& result) {
    // The server games bar lists what the personal server hosts.
    if (CSrvGamesBar* bar = m_frame.ServerGamesBar()) bar->OnServerNotification(CD_SERVER_GAME_ADDED, result.game);
    if (result.report.isEmpty()) {
        m_frame.SetStatusText(0, QStringLiteral("The game %1 is hosted by the personal server.").arg(result.game));
        return;
    }
    // The race's password reaches the game's document with its first report (never the log).
    m_localPassword = result;
    // The game talks to its server by the direct protocol, so the turns the
    // server makes come back on their own; a server that listens nowhere
    // leaves the game to report files, and says why.
    if (result.port > 0 && m_games)
        m_games->CreateDirectGame(result.game, result.race, result.password, QStringLiteral("127.0.0.1"), result.port);
    else
        m_frame.WriteLog(
            QStringLiteral("! The personal server listens nowhere: the turns of %1 come back only as report files.")
                .arg(result.game));
    // The report file is the game's first turn: a check of the transport
    // (the server games bar asks for one as soon as it sees the game) must not
    // fetch that turn again while its import runs.
    if (m_games) m_games->ReportHeld(result.game, result.race, result.turn);
    m_frame.SetStatusText(0, QStringLiteral("Game %1: you play %2").arg(result.game, result.race));
    // The report goes the way of every received one: the import fills the game's document.
    m_files.Add(result.report);
}

void CFrameWorkers::NewServerGame() {
    if (!m_bridge || !m_bridge->IsRunning()) {
        m_frame.SetStatusText(0, QStringLiteral("The personal server is not running: no game can be made on it."));
        return;
    }
    CServerNewGameDlg dialog(&m_frame);
    dialog.SetSizeRules([bridge = m_bridge.get()](const std::string& options, int races, int planets,
                                                  int& minimumPlanets, int& minimumSize) {
        return bridge->SizeRules(options, races, planets, minimumPlanets, minimumSize);
    });
    if (m_settings.askServerGame) {
        if (!m_settings.askServerGame(dialog)) return;
    } else if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    const S_SERVERNEWGAME value = dialog.Value();
    const QString name = QString::fromStdString(value.game.name);
    m_frame.SetStatusText(0, QStringLiteral("Making the game %1 on the personal server...").arg(name));
    // The server's calls are made on its own thread; the outcome comes back here.
    m_bridge->Post([this, value, folder = m_settings.serverFolder](KORBAST_HOST::IKorbastHost& host) {
        const S_LOCALGAME result = CLocalGame::MakeDescribed(host, folder, value.game, value.play);
        PostUi([this, result] {
            if (!result.made || (!result.race.isEmpty() && result.report.isEmpty())) {
                const QString text =
                    QStringLiteral("The game %1 could not be made: %2.")
                        .arg(result.game, result.error.isEmpty() ? QStringLiteral("no report") : result.error);
                m_frame.SetStatusText(0, text);
                m_frame.WriteLog(QStringLiteral("! ") + text);
                if (!result.made) return;
            }
            m_frame.WriteLog(QStringLiteral("The game %1 was made on the personal server.").arg(result.game));
            OpenMadeGame(result);
        });
    });
}

bool CFrameWorkers::PersonalServerRuns() const { return m_bridge && m_bridge->IsRunning(); }

void CFrameWorkersDeleter::operator()(CFrameWorkers* workers) const { delete workers; }

FrameWorkersPtr MakeFrameWorkers(CZELKMainFrame& frame, IGameWindows* games, S_FRAMEWORKERS settings) {
    return FrameWorkersPtr(new CFrameWorkers(frame, games, std::move(settings)));
}

void StartFrameWorkers(CFrameWorkers& workers) { workers.Start(); }
void StopFrameWorkers(CFrameWorkers& workers) { workers.Stop(); }
CNotificationReceiver& FrameWorkersReceiver(CFrameWorkers& workers) { return workers.Receiver(); }
void QueueFileForImport(CFrameWorkers& workers, const QString& path, bool received) {
    workers.ImportQueue().Add(path, 10, received);
}
void NewServerGame(CFrameWorkers& workers) { workers.NewServerGame(); }
bool PersonalServerRuns(const CFrameWorkers& workers) { return workers.PersonalServerRuns(); }
