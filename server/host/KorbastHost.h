#pragma once
// The server host: one games manager over the root folder and the pieces
// around it: the worker threads (HostWorkers: the turn scheduler, the mail
// receiver, the daily log mailing, maintenance), received mail (MailIntake:
// the POP3 mailbox and the drop folder), the outgoing-mail queue, the log and
// the owner's notices (HostLog), the control socket, the direct TCP listener
// and the LAN locator. Start brings everything up; Stop ends every worker in
// bounded time and saves the open games. Public methods may be called from
// any thread once Start returned.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/host/HostConfig.h"
#include "server/host/HostLog.h"
#include "server/host/HostWorkers.h"
#include "server/host/KorbastApi.h"

namespace VORLAX_KERNEL {
class CBredoGenerator;
class GamesManager;
}  // namespace VORLAX_KERNEL

namespace KORBAST_HOST {

class AutomatedPlayers;
class CChatService;
class ControlCommands;
class ControlSocket;
class DirectListener;
class HostMailQueue;
class Locator;
class MailIntake;
class ManagerDirectService;

class KorbastHost final : public IKorbastHost {
public:
    explicit KorbastHost(HostConfig config);
    ~KorbastHost() override;

    bool Start(std::string& error) override;
    void Stop() override;
    bool QueueOutgoingMail(const std::string& subject, const std::string& filePath, const std::string& addresses,
                           const std::string& codePage, const std::string& archiver) override;
    bool ProcessMailFile(const std::string& path, const std::string& sender) override;
    bool MakeTurn(const std::string& game, int& turn) override;
    bool CreateGameDirectly(const SNewGame& game) override;
    bool MessageToRace(const std::string& game, const std::string& text, const std::vector<std::string>& races,
                       int type) override;
    bool QueryInformation(const std::string& game, const std::vector<std::string>& path,
                          std::map<std::string, std::string>& values) override;
    bool UpdateInformation(const std::string& game, const std::vector<std::string>& path,
                           std::map<std::string, std::string>& values) override;
    int GetMinimumPlanets(const std::string& options, int races) const override;
    int GetMinimumMapSize(const std::string& options, int planets, int races) const override;
    std::string GetGMAddress() const override { return m_config.GetGMAddress(); }
    std::string GetServerMailAddress() const override { return m_config.GetServerMailAddress(); }
    std::string GetStatAddress() const override { return m_config.GetStatAddress(); }
    int DirectPort() const override;
    int LocatorPort() const override;
    // The chat service's port; 0 when it does not run (desktop mode, switched off, or its port was taken).
    int ChatPort() const;
    bool CreateScenarioGame(const std::string& scenarioFile, std::string& gameName, std::string& error) override;
    void SetDesktopMode() override { m_desktopMode = true; }
    bool OpenGame(const std::string& game, std::string& gameName, std::string& error) override;
    bool CloseGame(const std::string& game, std::string& error) override;
    bool EraseGamesData(const std::string& game, std::string& error) override;
    bool Rollback(const std::string& game, int& turn) override;
    bool MakeFullReport(const std::string& game) override;
    bool ToHold(const std::string& game, const std::string& hold) override;
    bool SetSchedulingParameters(const std::string& game, int weekday, const std::string& times,
                                 const std::string& period, bool instantTurn) override;
    bool GetSchedulingParameters(const std::string& game, int weekday, std::string& times, std::string& period,
                                 std::string& hold, bool& instantTurn) override;
    bool ReadyToNextTurn(const std::string& game, const std::string& race) override;
    std::string QueryGamesInfo(const std::string& game) override;
    bool UserAuthentication(const std::string& game, const std::string& race, const std::string& password) override;
    bool GMAuthentication(const std::string& game, const std::string& password) override;
    bool CreateGameFromRequest(const std::string& requestFile, const std::string& mapFile,
                               std::string& gameName) override;
    void SetNoticeSink(NoticeSink sink) override;
    // As CreateGameFromRequest, with the reason when no game was made.
    bool CreateGameFromRequest(const std::string& requestFile, const std::string& mapFile, std::string& gameName,
                               std::string& error);

    // One pass of the maintenance worker: idle games are detached; outside
    // desktop mode, once a day by the server's clock, finished games a week
    // past their last turn move to the archive folder and every game's
    // database is copied to the backup folder. The names archived.
    std::vector<std::string> MaintainOnce();
    // Where finished games go: the setting, or "Archive" in the root.
    std::string ArchiveFolder() const;

    // Runs the game's automated players (on the launcher's thread) when they
    // have a turn to play.
    void StartAutomatedPlayers(int32_t id);
    // The player command line for automated races when the settings name none:
    // TELD through the launcher, both beside the server's code ("" when missing).
    static std::string DefaultAutomatedPlayer();

    // Lets the turn scheduler look at the games again now (a game's schedule
    // changed, or its races all sent their orders).
    void WakeScheduler();

    // One pass of each mail receiver on the calling thread (tests); 0 before Start.
    int PollMailboxOnce();
    int ScanDropFolderOnce();
    VORLAX_KERNEL::GamesManager* Manager() { return m_manager.get(); }
    // A line into the host's log file and on standard error, and to the owner as a log notice.
    void Log(const std::string& line);

    // The folder of the server's code (libkorbast.so, or the korbast program
    // built with it), with a closing "/"; its data files (names.dic) ship there.
    static std::string ModuleFolder();

private:
    // The handle of a game of the server folder by its name (opened when needed); 0 for none.
    int32_t GameId(const std::string& game);

    // The game name a request names (a name, a folder name or a folder path
    // inside the root); "" with the reason when it names nothing of the root.
    std::string RequestedGameName(const std::string& game, std::string& error) const;
    // Starts the chat service unless in desktop mode or switched off; a failure is logged, not fatal.
    void StartChat();

    // The name dictionary: "names.dic" of the server folder when there is
    // one, else the one shipped beside the server's code. Loaded at start.
    void LoadNames();
    // A game that waited for players has them all and has started.
    void GameStarted(const std::string& game);
    // The game's status line to the owner.
    void NotifyState(int32_t id);

    HostConfig m_config;
    std::mutex m_namesLock;
    std::unique_ptr<VORLAX_KERNEL::CBredoGenerator> m_names;
    bool m_desktopMode = false;
    HostLog m_log;
    // The operator's commands (korbast ctl) over the control socket.
    std::unique_ptr<ControlCommands> m_commands;
    std::unique_ptr<ControlSocket> m_control;
    std::unique_ptr<HostMailQueue> m_mailQueue;
    std::unique_ptr<VORLAX_KERNEL::GamesManager> m_manager;
    std::unique_ptr<ManagerDirectService> m_service;
    std::unique_ptr<DirectListener> m_listener;
    std::unique_ptr<Locator> m_locator;
    std::unique_ptr<CChatService> m_chat;
    std::unique_ptr<AutomatedPlayers> m_players;
    // Received mail from the mailbox and the drop folder.
    std::unique_ptr<MailIntake> m_intake;
    // The scheduler, mail, daily and maintenance workers.
    HostWorkers m_workers;
    // Numbers the copies of new-game requests in the work folder.
    std::atomic<unsigned> m_requests{0};
    // When the archive and backup are next due, by the server's clock.
    int64_t m_nextArchive = 0;
    std::mutex m_maintenanceLock;
    std::string m_workFolder;
};

}  // namespace KORBAST_HOST
