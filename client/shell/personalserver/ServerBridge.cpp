/*
 * Runs a game server out of a shared library on one thread and feeds it work from other threads.
 * Start sets the route and launches Run, which brings the host up through LoadAndStart and then
 * waits on a list of events. The Request methods and Post leave their data under m_Lock and then
 * set an event; the thread takes the data out under that lock and calls the host after releasing
 * it. SizeRules is the exception: it asks the host on the caller's thread, with m_Lock held. Stop
 * ends the loop and joins the thread, which unloads everything on its way out.
 */
#include "client/shell/personalserver/ServerBridge.h"

#include <dlfcn.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <mutex>

#include "client/shell/base/FolderBrowsers.h"
#include "platform/Profile.h"
#include "platform/net/Sock.h"

namespace {

// The program installs the hook while statics are being made: both live in
// functions so that they exist whatever the order of that making.
std::mutex& RouteHookLock() {
    static std::mutex lock;
    return lock;
}
CServerBridge::LocalRouteHook& RouteHook() {
    static CServerBridge::LocalRouteHook hook;
    return hook;
}

using CreateHostFn = KORBAST_HOST::IKorbastHost* (*)(const char*, char*, unsigned);
using DestroyHostFn = void (*)(KORBAST_HOST::IKorbastHost*);

// The link names the running binary itself, so the result does not depend on the current
// directory.
QString ProgramFolder() { return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath(); }

QString ResolveLibrary(const QString& path) {
    if (path.contains(QLatin1Char('/'))) return path;
    const QString beside = ProgramFolder() + QLatin1Char('/') + path;
    // dlopen searches the system's library paths only for a name without a slash, so the bare name
    // is handed back unchanged when no file lies beside the program.
    return QFile::exists(beside) ? beside : path;
}

// The server's own settings, made once: its root, and the listener and the
// locator on loopback (a player opens them to the network in the file).
bool WriteDefaultSettings(const QString& file, const QString& root, int port, QString& error) {
    // QSaveFile writes to a temporary file and puts it in place at commit, which also reports a
    // failed write. A half-written settings file would otherwise be found by the next start and
    // taken as complete.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        error = out.errorString();
        return false;
    }
    QByteArray text = "[Settings]\n";
    text += "Root=" + root.toUtf8() + "\n";
    text += "ListenAddress=127.0.0.1\nListenPort=" + QByteArray::number(port) + "\n";
    text += "LocatorAddress=127.0.0.1\nLocatorPort=" + QByteArray::number(port) + "\n";
    out.write(text);
    if (!out.commit()) {
        error = out.errorString();
        return false;
    }
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

}  // namespace

CServerBridge::CServerBridge(IServerBridgeObserver& observer, CServerRequestQueue& requests,
                             S_SERVERBRIDGESETTINGS settings)
    : m_Observer(observer), m_Requests(requests), m_Settings(std::move(settings)) {}

CServerBridge::~CServerBridge() { Stop(); }

void CServerBridge::SetLocalRouteHook(LocalRouteHook hook) {
    std::lock_guard lock(RouteHookLock());
    RouteHook() = std::move(hook);
}

std::pair<uint16_t, std::string> CServerBridge::LocalRoute(const QString& settingsFile, const QString& serverFolder,
                                                           int defaultPort) {
    // Read as the server reads its settings; a file not written yet will
    // hold the bridge's own defaults.
    QString root = serverFolder;
    int port = defaultPort;
    if (QFile::exists(settingsFile)) {
        std::unique_ptr<CProfile> profile = CProfile::FromFile(settingsFile);
        const QString section = QStringLiteral("Settings");
        if (profile->GetInt(section, QStringLiteral("Listen"), 1) == 0) return {0, {}};
        root = profile->GetString(section, QStringLiteral("Root"), serverFolder);
        port = profile->GetInt(section, QStringLiteral("ListenPort"), 3666);
        // A port out of range in the file falls back, so ListenPort=70000 gives 3666. An unusable
        // defaultPort, with no file to read, gives no route at all.
        if (port <= 0 || port > 65535) port = 3666;
    }
    if (port <= 0 || port > 65535 || root.isEmpty()) return {0, {}};
    return {uint16_t(port), net::DirectSocketPath(QFile::encodeName(root).toStdString())};
}

void CServerBridge::Start() {
    // A joinable thread means the bridge was started and not stopped yet, so a second Start
    // changes nothing. After Stop has joined it, Start works again.
    if (m_Thread.joinable()) return;
    {
        std::lock_guard lock(RouteHookLock());
        if (RouteHook()) {
            const QString settingsFile = m_Settings.settingsFile.isEmpty()
                                             ? m_Settings.serverFolder + QStringLiteral("/korbast.ini")
                                             : m_Settings.settingsFile;
            // The route is in place before the thread exists, so the server does not come up ahead
            // of it. The port is kept so that the same route can be removed later.
            const auto [port, path] = LocalRoute(settingsFile, m_Settings.serverFolder, m_Settings.port);
            if (port) RouteHook()(port, path);
            m_RoutedPort = port;
        }
    }
    // Both events are manual-reset and keep their state from an earlier run. Left set, m_Stop
    // would end the new thread's loop at once, and m_StartedEvent would release WaitStarted before
    // the server is up.
    m_Stop.Reset();
    m_StartedEvent.Reset();
    m_Thread = std::thread([this] { Run(); });
}

void CServerBridge::Stop() {
    m_Stop.Set();
    if (m_Thread.joinable()) m_Thread.join();
    // Taken only after the join: a failing LoadAndStart takes this lock on the bridge's thread,
    // and holding it while waiting for that thread would block both for good. After such a failure
    // m_RoutedPort is already 0 and the route is not removed twice.
    std::lock_guard lock(RouteHookLock());
    if (m_RoutedPort && RouteHook()) RouteHook()(m_RoutedPort, {});
    m_RoutedPort = 0;
}

bool CServerBridge::WaitStarted(int timeoutMs) {
    // The result of the wait is not needed: after a timeout or a failed start m_Started is still
    // false, and that is the answer.
    m_StartedEvent.Wait(uint32_t(timeoutMs));
    return IsRunning();
}

bool CServerBridge::IsRunning() const {
    std::lock_guard lock(m_Lock);
    return m_Started;
}

QString CServerBridge::StartError() const {
    std::lock_guard lock(m_Lock);
    return m_StartError;
}

void CServerBridge::RequestCreateGame(const KORBAST_HOST::SNewGame& game) {
    {
        std::lock_guard lock(m_Lock);
        m_NewGame = game;
    }
    // Set after the data is stored. The other way round, the thread could wake, find nothing and
    // leave the game lying until the next request.
    m_CreateEvent.Set();
}

void CServerBridge::RequestScenarioGame(const QString& scenarioFile) {
    {
        std::lock_guard lock(m_Lock);
        m_ScenarioPath = scenarioFile;
    }
    m_ScenarioEvent.Set();
}

void CServerBridge::Post(std::function<void(KORBAST_HOST::IKorbastHost&)> work) {
    {
        std::lock_guard lock(m_Lock);
        m_Work.push_back(std::move(work));
    }
    // Several posts may end in a single wake, since the event only remembers that it was set; Run
    // therefore empties the whole deque each time.
    m_WorkEvent.Set();
}

QString CServerBridge::FormatGameState(const QString& game, const std::map<std::string, std::string>& values) {
    // Game "G" with state 2 and turn 5 gives "G?state=2&turn=5"; an empty map gives "G?".
    QString text = game + QLatin1Char('?');
    bool first = true;
    for (const auto& [key, value] : values) {
        if (!first) text += QLatin1Char('&');
        first = false;
        text += QString::fromStdString(key) + QLatin1Char('=') + QString::fromStdString(value);
    }
    return text;
}

// An empty error is the ticket from step to step: folder, settings file, library, factory
// functions, host, start. The first failure fills it, the later steps are passed over, and Unload
// clears away whatever was made until then.
bool CServerBridge::LoadAndStart() {
    QString error;
    const QString folder = m_Settings.serverFolder;
    const QString settingsFile =
        m_Settings.settingsFile.isEmpty() ? folder + QStringLiteral("/korbast.ini") : m_Settings.settingsFile;
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("the server folder \"%1\" cannot be made").arg(folder);
    } else if (!QFile::exists(settingsFile)) {
        if (WriteDefaultSettings(settingsFile, folder, m_Settings.port, error)) error.clear();
    }
    if (error.isEmpty()) {
        const QByteArray library = QFile::encodeName(ResolveLibrary(m_Settings.libraryPath));
        // RTLD_NOW resolves the library's functions here, so a missing one is reported as a start
        // error instead of ending the program at a later call. RTLD_LOCAL keeps its symbols from
        // serving libraries loaded afterwards.
        m_Library = ::dlopen(library.constData(), RTLD_NOW | RTLD_LOCAL);
        if (!m_Library) error = QString::fromLocal8Bit(::dlerror());
    }
    CreateHostFn create = nullptr;
    if (m_Library) {
        create = reinterpret_cast<CreateHostFn>(::dlsym(m_Library, "korbast_create_host"));
        m_Destroy = reinterpret_cast<DestroyHostFn>(::dlsym(m_Library, "korbast_destroy_host"));
        // Both functions are required before a host is made, so Unload does not meet a host it has
        // no function to destroy.
        if (!create || !m_Destroy) error = QStringLiteral("the library does not export the server's interface");
    }
    if (error.isEmpty()) {
        char why[512] = {};
        m_Host = create(QFile::encodeName(settingsFile).constData(), why, sizeof why);
        if (!m_Host) error = QString::fromLocal8Bit(why);
    }
    if (error.isEmpty()) {
        std::string why;
        m_Host->SetDesktopMode();
        // Turns the server's scheduler makes, and games it adds, reach the
        // program as they happen (from the server's threads).
        m_Host->SetNoticeSink([this](uint32_t code, const std::string& text) {
            // May run at the same time as a notice sent from Run. The captured this stays valid
            // because Unload stops and destroys the host before the bridge's thread ends, and the
            // destructor joins that thread.
            m_Observer.ServerNotify(code, QString::fromStdString(text));
        });
        if (!m_Host->Start(why)) error = QString::fromStdString(why);
    }
    {
        std::lock_guard lock(m_Lock);
        // Flag and reason change under one lock, before m_StartedEvent is set, so a caller
        // released by WaitStarted reads the outcome of this start.
        m_Started = error.isEmpty();
        m_StartError = error;
    }
    if (!error.isEmpty()) {
        Log(QStringLiteral("! The personal server did not start: %1\n").arg(error));
        {
            // With no server of its own here, the port may well be a host the user runs himself.
            std::lock_guard lock(RouteHookLock());
            if (m_RoutedPort && RouteHook()) RouteHook()(m_RoutedPort, {});
            m_RoutedPort = 0;
        }
        Unload();
    } else {
        Log(QStringLiteral("* The personal server runs in \"%1\"\n").arg(folder));
    }
    // Set on failure too; otherwise WaitStarted would sit out its full timeout.
    m_StartedEvent.Set();
    return error.isEmpty();
}

bool CServerBridge::SizeRules(const std::string& options, int races, int planets, int& minimumPlanets,
                              int& minimumSize) const {
    // Held while the rules are asked: the host is not unloaded meanwhile.
    std::lock_guard lock(m_Lock);
    // Both outputs stay untouched when this returns false.
    if (!m_Started || !m_Host) return false;
    // The server answers its size rules only for an option text; a regular
    // game (no option letters) is asked with a text that holds none.
    const std::string rules = options.empty() ? std::string(" ") : options;
    minimumPlanets = m_Host->GetMinimumPlanets(rules, races);
    // The size is asked for a planet count the rules allow: with a minimum of 32, a wish for 20 is
    // asked as 32 and a wish for 50 as 50.
    minimumSize = m_Host->GetMinimumMapSize(rules, std::max(planets, minimumPlanets), races);
    return true;
}

// Takes down whatever exists, so it serves a start that failed halfway as well as a normal end; a
// second call finds null pointers and does nothing more. The host must go before the library,
// because its code and m_Destroy live there.
void CServerBridge::Unload() {
    {
        // No caller of SizeRules reaches the host from here on.
        std::lock_guard lock(m_Lock);
        // Getting the lock also waits for a SizeRules call already in the host.
        m_Started = false;
    }
    if (m_Host) {
        m_Host->Stop();
        m_Destroy(m_Host);
        m_Host = nullptr;
    }
    if (m_Library) {
        ::dlclose(m_Library);
        m_Library = nullptr;
    }
    std::lock_guard lock(m_Lock);
    m_Started = false;
}

void CServerBridge::CarryOut(const S_SERVERREQUEST& request) {
    // Run calls this only with a running server, which is why m_Host is used without a test.
    const std::string game = request.game.toStdString();
    switch (request.code) {
        case SR_QUERY: {
            // The game's status line: its turn and state from the start, and
            // a game waiting for players whose seats are all taken starts here.
            // The game's options record is not sent: it holds the game master's password.
            const std::string status = m_Host->QueryGamesInfo(game);
            if (!status.empty())
                m_Observer.ServerNotify(CD_SERVER_GAME_STATE, QString::fromStdString(status));
            else
                Log(QStringLiteral("! The personal server knows no game \"%1\".\n").arg(request.game));
            break;
        }
        case SR_OPEN:
            OpenGame(request.game);
            break;
        case SR_CLOSE:
        case SR_ERASE: {
            std::string why;
            const bool done =
                request.code == SR_CLOSE ? m_Host->CloseGame(game, why) : m_Host->EraseGamesData(game, why);
            if (done) {
                if (request.code == SR_ERASE)
                    Log(QStringLiteral("* The personal server erased the game \"%1\".\n").arg(request.game));
                // Closing and erasing give the same notice, with the name as it was requested; the
                // log line above tells an erased game apart.
                m_Observer.ServerNotify(CD_SERVER_GAME_REMOVED, request.game);
            } else {
                Log(QStringLiteral("! The personal server could not %1 the game \"%2\": %3\n")
                        .arg(request.code == SR_CLOSE ? QStringLiteral("close") : QStringLiteral("erase"), request.game,
                             QString::fromStdString(why)));
            }
            break;
        }
        // Other codes are passed over without a notice, and the requests behind them are still
        // served.
        default:
            break;
    }
}

void CServerBridge::OpenGame(const QString& game) {
    std::string name, why;
    // The argument may be a folder path, as BrowseForGame passes it; the observer gets the name
    // the server returns.
    if (m_Host->OpenGame(game.toStdString(), name, why))
        m_Observer.ServerNotify(CD_SERVER_GAME_ADDED, QString::fromStdString(name));
    else
        Log(QStringLiteral("! The personal server could not open the game \"%1\": %2\n")
                .arg(game, QString::fromStdString(why)));
}

void CServerBridge::BrowseForGame() {
    if (m_Settings.chooseGameFolder) {
        const QString folder = m_Settings.chooseGameFolder(m_Settings.serverFolder);
        if (!folder.isEmpty()) OpenGame(folder);  // a cancelled choice does nothing
        return;
    }
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // Without a QApplication there can be no window, so the request ends here.
    if (!app) return;
    // The browser is a window: it runs on the user-interface thread, and the
    // folder chosen there comes back to this thread as an open request.
    const QString root = m_Settings.serverFolder;
    // The lambda captures copies and this pointer, not the bridge, which may be gone by the time
    // the user-interface thread runs it.
    CServerRequestQueue* requests = &m_Requests;  // the frame's, which outlives the event loop
    QMetaObject::invokeMethod(
        app,
        [root, requests] {
            CGamesBrowser browser(QApplication::activeWindow(), root,
                                  QCoreApplication::translate("CServerBridge", "Choose the games folder"));
            const QString folder = browser.BrowseForPath(root);
            if (!folder.isEmpty()) requests->Push(SR_OPEN, folder);
        },
        Qt::QueuedConnection);
}

void CServerBridge::CreateScenarioGame() {
    QString path;
    {
        std::lock_guard lock(m_Lock);
        path.swap(m_ScenarioPath);
    }
    // Empty when an earlier wake already took the path: a second request can store its path just
    // before the thread swaps and set the event just after, which causes one more wake with
    // nothing to do.
    if (path.isEmpty()) return;
    std::string name, why;
    if (m_Host->CreateScenarioGame(QFile::encodeName(path).toStdString(), name, why))
        m_Observer.ServerNotify(CD_SERVER_GAME_ADDED, QString::fromStdString(name));
    else
        Log(QStringLiteral("! The personal server could not create a game from the scenario \"%1\": %2\n")
                .arg(path, QString::fromStdString(why)));
}

void CServerBridge::Run() {
    const bool running = LoadAndStart();
    for (;;) {
        // A stop goes first, then a new game, then queued requests, then the rest.
        const int i = CEvent::WaitForAny(
            {&m_Stop, &m_CreateEvent, &m_Requests.Event(), &m_Requests.BrowseEvent(), &m_ScenarioEvent, &m_WorkEvent});
        // The index is the place in the list above and is matched by number below, so list and
        // branches must change together.
        if (i == 0) break;
        // After a failed start m_Host is null; the thread only stays to wait for Stop.
        if (!running) continue;  // without a server, requests wait unserved
        m_Busy = true;
        if (i == 1) {
            std::optional<KORBAST_HOST::SNewGame> game;
            {
                std::lock_guard lock(m_Lock);
                // Moved out under the lock, then created without it, so RequestCreateGame does not
                // wait for the server.
                game.swap(m_NewGame);
            }
            if (game) {
                if (m_Host->CreateGameDirectly(*game))
                    m_Observer.ServerNotify(CD_SERVER_GAME_ADDED, QString::fromStdString(game->name));
                else
                    Log(QStringLiteral("! The personal server could not create the game \"%1\".\n")
                            .arg(QString::fromStdString(game->name)));
            }
        } else if (i == 2) {
            // Every request queued up to now, in order, taken out of the queue's lock.
            for (const S_SERVERREQUEST& request : m_Requests.TakeAll()) CarryOut(request);
        } else if (i == 3) {
            BrowseForGame();
        } else if (i == 4) {
            CreateScenarioGame();
        } else if (i == 5) {
            for (;;) {
                std::function<void(KORBAST_HOST::IKorbastHost&)> work;
                {
                    std::lock_guard lock(m_Lock);
                    if (m_Work.empty()) break;
                    work = std::move(m_Work.front());
                    m_Work.pop_front();
                }
                // Called with the lock released, so work may itself call Post; what it adds is run
                // in this same loop.
                work(*m_Host);
            }
        }
        m_Busy = false;
    }
    // Done on this thread before it ends, so host and library are gone when the join in Stop
    // returns.
    Unload();
}
