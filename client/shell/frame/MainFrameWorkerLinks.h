#pragma once
// CFrameWorkers: the main frame's workers and the frame's side of each: the
// report import worker, the personal-server bridge and the game archiving
// worker, started in that order and stopped in that order when the frame
// goes (the maker of a local game, when one was asked for, starts after the
// bridge and stops first); and the notification receiver that the program
// hands the transport.
// The single instance's activation needs no worker here: a second start
// reaches the running client through its local socket (ApplicationInstance.h).
//
// Threads: the workers call in on their own threads and never wait for the
// user-interface thread: what needs the windows is queued to it (progress,
// status, log, server notifications, the import's results). A file whose
// game is not open, or whose turn asks the duplicate question, goes back to
// the UI thread with the question; the answer returns as the file queued
// again with its policy. Everything else on the UI thread.
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "client/shell/archives/GameArchiveWorker.h"
#include "client/shell/frame/NotificationReceiver.h"
#include "client/shell/import/ImportQueue.h"
#include "client/shell/import/ImportWorker.h"
#include "client/shell/personalserver/LocalGame.h"
#include "client/shell/personalserver/ServerBridge.h"

class CZELKMainFrame;
class IGameWindows;
class IUiQueue;

#include "client/shell/frame/MainFrameWorkers.h"

class CFrameWorkers : public IImportFrame,
                      public IArchiveFrame,
                      public IServerBridgeObserver,
                      public INotificationTarget {
public:
    using S_SETTINGS = S_FRAMEWORKERS;

    // Lives on the user-interface thread, shorter than the frame and the games.
    CFrameWorkers(CZELKMainFrame& frame, IGameWindows* games, S_SETTINGS settings);
    ~CFrameWorkers() override;

    void Start();
    void Stop();

    CImportQueue& ImportQueue() { return m_files; }
    CConfigNoticeQueue& NoticeQueue() { return m_notices; }
    CNotificationReceiver& Receiver() { return m_receiver; }
    CServerBridge* Bridge() const { return m_bridge.get(); }
    // The maker of the local game; null when none was asked for.
    CLocalGame* LocalGame() const { return m_localGame.get(); }
    CGameArchiveWorker* Archiver() const { return m_archiver.get(); }

    // IImportProgress (import and archiving workers' threads).
    void StatusText(int stringId) override;
    void ProgressBegin(int64_t total) override;
    void ProgressStep(int64_t position) override;
    void ProgressEnd() override;
    // IImportFrame
    CGameParts* OpenDocumentForImport(S_IMPORTJOB& job) override;
    void ImportDone(const S_IMPORTJOB& job) override;
    EAnswer QueryDuplicate(S_IMPORTJOB& job) override;
    void ImportComplete(const S_IMPORTJOB& job) override;
    void GameOver(const S_IMPORTJOB& job) override;
    void ImportNotices(const S_IMPORTJOB& job, CGameParts* doc) override;
    void InvalidConfiguration(const S_CONFIGNOTICE& notice) override;
    void WriteLog(const QString& text) override;
    // IArchiveFrame
    void AddRecentArchive(const QString& path) override;
    // IServerBridgeObserver (the bridge's thread)
    void ServerNotify(uint32_t code, const QString& text) override;
    // INotificationTarget (user-interface thread)
    void AppendLog(ELogPane pane, const QString& text, bool flash) override;
    CGameParts* FindGameDocument(const QString& game, const QString& race) override;
    CGameParts* AskAndCreateGame(const QString& game, const QString& race) override;
    void StoreReceivedMail(CGameParts& doc, const QByteArray& xml) override;
    void KeepReceivedMail(const QString& game, const QByteArray& xml) override;
    void RefreshMailViews(CGameParts& doc) override;
    void ShowStatus(const QString& text) override;

    // Server > Create game (user-interface thread): the new-game form, then
    // the game made on the personal server and the played race's game opened.
    void NewServerGame();
    bool PersonalServerRuns() const;

private:
    // Opens a game the personal server made (user-interface thread): listed
    // in the server games bar, connected directly, its first report imported.
    void OpenMadeGame(const S_LOCALGAME& result);
    // Queues fn for the UI thread; dropped once the frame is gone.
    void PostUi(std::function<void()> fn);
    // The duplicate question of the job, modal over the frame (UI thread); its answer as a policy.
    EDuplicatePolicy AskDuplicate(const S_IMPORTJOB& job);
    void StartLocalGame();

    CZELKMainFrame& m_frame;
    IGameWindows* m_games;
    S_SETTINGS m_settings;
    std::unique_ptr<IUiQueue> m_ui;
    CImportQueue m_files;
    CConfigNoticeQueue m_notices;
    CNotificationReceiver m_receiver;
    std::unique_ptr<CImportWorker> m_import;
    std::unique_ptr<CServerBridge> m_bridge;
    std::unique_ptr<CLocalGame> m_localGame;
    std::optional<S_LOCALGAME> m_localPassword;  // the local game's race password, until its first import
    std::unique_ptr<CGameArchiveWorker> m_archiver;
    bool m_stopped = false;
};
