#pragma once
// CServerBridge: the personal game server hosted in the program's own
// process. The server library (libkorbast.so) is loaded at run time through
// its exported C factory, never linked, so the client runs, with the
// personal server simply missing, where the library is absent.
//
// One thread owns the server: it loads the library, creates and starts the
// host, then carries out one at a time the requests the user interface and
// the other workers queue in the frame's server request queue (all queued requests in one
// wake, in order; codes the server cannot serve are logged or dropped), new
// games made by the new-game dialog, and work posted by the program. Producers never wait for a server
// call; results come back through IServerBridgeObserver.
//
// Ownership and threads: the frame owns the bridge and the observer (which
// outlives it). Every public member may be called from any thread. The
// destructor (or Stop) ends the thread after the call in hand, stops the
// server (its own workers end in bounded time) and unloads the library;
// requests still queued then are dropped.
#include <QString>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "client/shell/base/MainFrameQueues.h"
#include "platform/CriticalSection.h"
#include "platform/Event.h"
#include "server/host/KorbastApi.h"

// What the server tells the program, with the codes of the server games bar:
// 0 a log line, 1 a game created or opened (its name), 2 a game closed or
// erased (its name), 3 a game's state "name?key=value&key=value...".
enum COPYDATA_SERVER : uint32_t {
    CD_SERVER_LOG = 0,
    CD_SERVER_GAME_ADDED = 1,
    CD_SERVER_GAME_REMOVED = 2,
    CD_SERVER_GAME_STATE = 3,
};

// Called on the bridge's thread; the receiver marshals to its own thread and must not wait for the bridge.
class IServerBridgeObserver {
public:
    virtual ~IServerBridgeObserver() = default;
    virtual void ServerNotify(uint32_t code, const QString& text) = 0;
};

struct S_SERVERBRIDGESETTINGS {
    // The server library; a bare name is looked up beside the program first, then by the system's rules.
    QString libraryPath = QStringLiteral("libkorbast.so");
    // The server's root folder; its settings file is made there when missing.
    QString serverFolder;
    // The server's settings file; empty: "korbast.ini" in the server folder.
    QString settingsFile;
    // Port of the server's listener and LAN locator (both on loopback unless its settings say otherwise).
    int port = 3666;
    // Asks for a game folder of the server (its path; empty: cancelled), on
    // the bridge's thread. Unset: the games browser is shown on the
    // program's user-interface thread and the folder chosen there is queued
    // as an open request, so the bridge never waits for the user.
    std::function<QString(const QString& serverFolder)> chooseGameFolder;
};

class CServerBridge {
public:
    // requests: the queue the user interface and the other workers fill (it outlives the bridge).
    CServerBridge(IServerBridgeObserver& observer, CServerRequestQueue& requests, S_SERVERBRIDGESETTINGS settings);
    ~CServerBridge();
    CServerBridge(const CServerBridge&) = delete;
    CServerBridge& operator=(const CServerBridge&) = delete;

    // Start routes the loopback port of the server's direct listener to the
    // server's local socket (through the hook the program installs), so this
    // program reaches its own server whoever holds that port and never talks
    // to a stranger there; Stop removes the route, and so does a server that
    // does not start (the port may then be a host the user runs himself).
    void Start();
    void Stop();
    using LocalRouteHook = std::function<void(uint16_t port, const std::string& path)>;
    // Installed once by the program, before any bridge starts; an empty path removes a route.
    static void SetLocalRouteHook(LocalRouteHook hook);
    // The loopback port and local socket path of the server's direct
    // listener, as its settings file gives them; port 0 when it takes no
    // direct connections.
    static std::pair<uint16_t, std::string> LocalRoute(const QString& settingsFile, const QString& serverFolder,
                                                       int defaultPort);

    // Waits until the server is up or has failed to come up; true when it runs.
    bool WaitStarted(int timeoutMs);
    bool IsRunning() const;
    // Why the server is not running (empty while it runs).
    QString StartError() const;
    // True while the bridge carries out a request (tested without waiting).
    bool IsBusy() const { return m_Busy.load(); }

    // A new game described by the new-game dialog; the latest one wins when two arrive before the thread wakes.
    void RequestCreateGame(const KORBAST_HOST::SNewGame& game);
    // A game from a scenario file; the latest path wins when two arrive before the thread wakes.
    void RequestScenarioGame(const QString& scenarioFile);
    // Runs work on the server's thread (the server's calls are made only there); dropped when no server runs.
    void Post(std::function<void(KORBAST_HOST::IKorbastHost&)> work);

    // The server's size rules for a new game: the least planets for the
    // options and races, and the least map size for those planets (a regular
    // game has no option letters). They read no game, so any thread asks
    // them at once; false while no server runs.
    bool SizeRules(const std::string& options, int races, int planets, int& minimumPlanets, int& minimumSize) const;

    // "game?key=value&key=value" from a game's information list (keys in their order).
    static QString FormatGameState(const QString& game, const std::map<std::string, std::string>& values);

private:
    void Run();
    bool LoadAndStart();
    void Unload();
    void CarryOut(const S_SERVERREQUEST& request);
    void OpenGame(const QString& game);
    void BrowseForGame();
    void CreateScenarioGame();
    void Log(const QString& text) { m_Observer.ServerNotify(CD_SERVER_LOG, text); }

    IServerBridgeObserver& m_Observer;
    CServerRequestQueue& m_Requests;
    S_SERVERBRIDGESETTINGS m_Settings;

    mutable CCriticalSection m_Lock;
    std::optional<KORBAST_HOST::SNewGame> m_NewGame;
    QString m_ScenarioPath;
    std::deque<std::function<void(KORBAST_HOST::IKorbastHost&)>> m_Work;
    QString m_StartError;
    bool m_Started = false;

    CEvent m_Stop = CEvent::ManualReset();
    CEvent m_WorkEvent = CEvent::AutoReset();
    CEvent m_CreateEvent = CEvent::AutoReset();
    CEvent m_ScenarioEvent = CEvent::AutoReset();
    CEvent m_StartedEvent = CEvent::ManualReset();
    std::atomic<bool> m_Busy{false};
    uint16_t m_RoutedPort = 0;

    void* m_Library = nullptr;
    KORBAST_HOST::IKorbastHost* m_Host = nullptr;
    void (*m_Destroy)(KORBAST_HOST::IKorbastHost*) = nullptr;
    std::thread m_Thread;
};
