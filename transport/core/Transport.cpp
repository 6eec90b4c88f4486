/*
 * Holds the shared state of the transport: settings per game, open index files, refused passwords,
 * times of the next checks and the two worker threads. Init sets the folder and the sink, clears
 * what an earlier run left and starts the threads; Shutdown signals them, waits a limited time and
 * drops the storages and modes. Setting changes are stored under a lock, then announced through
 * events. Log texts and XML documents reach the program through the sink, which CThreadNotifySink
 * moves onto its context's thread. Each group of data has its own lock, released before a
 * notification is sent.
 */
#include "transport/core/Transport.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QThread>
#include <QUuid>
#include <pugixml.hpp>
#include <sstream>

#include "platform/Profile.h"
#include "transport/core/ThreadWrapper.h"

namespace {

constexpr const char* kBanner = "* ZELKTransport (v1.00), the transport library of the ZELK suite.\n";

QByteArray Utf8(const QString& s) { return s.toUtf8(); }

// "data" becomes "data/". An empty name stays empty, since an empty folder means that there is no
// storage yet; a bare "/" would hide that.
QString EnsureSeparator(QString folder) {
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

QString DescribeDefaults(const S_TRANSPORT_CONNECTION_MODE& m) {
    QString details;
    switch (m.TransferMode) {
        case S_TRANSPORT_CONNECTION_MODE::TRANSFER_FOLDER:
            details = QStringLiteral("* - Output:\t%1\n* - Input:\t%2\n* - Tracking changes: %3")
                          .arg(m.Offline.Output, m.Offline.Input,
                               m.Offline.Tracking ? QStringLiteral("On") : QStringLiteral("Off"));
            break;
        case S_TRANSPORT_CONNECTION_MODE::TRANSFER_DIRECT:
            details = QStringLiteral("* - Server:\t%1:%2").arg(m.Direct.Server).arg(uint32_t(m.Direct.Port));
            break;
        case S_TRANSPORT_CONNECTION_MODE::TRANSFER_SMTPPOP3: {
            const S_TRANSPORT_STMPPOP3& s = m.SMTPPOP3;
            details = QStringLiteral("* - SMTP:\t%1:%2 (%3)\n* - From:\t%4 (%5)\n* - POP3:\t%6:%7 (%8)")
                          .arg(s.SMTPServer)
                          .arg(uint32_t(s.SMTPPort))
                          .arg(s.To, s.From, s.Subject, s.POP3Server)
                          .arg(uint32_t(s.POP3Port))
                          .arg(s.User);
            break;
        }
        case S_TRANSPORT_CONNECTION_MODE::TRANSFER_MAPI:
            details = QStringLiteral("* - MAPI-connection:\t%1\n* - Subject:\t%2\n").arg(m.MAPI.Server, m.MAPI.Subject);
            break;
        case S_TRANSPORT_CONNECTION_MODE::TRANSFER_WEB:
            m.WEB.GetInfo(details);
            break;
        default:
            break;
    }
    // One arg call fills in all three texts, so a "%1" inside details is not taken for a place
    // marker.
    return QStringLiteral("Update default settings:\n* Connection type:\t%1\n* Transfer mode:\t%2\n%3\n")
        .arg(InetModeName(m.InetMode), TransferModeName(m.TransferMode), details);
}

QByteArray Serialise(const pugi::xml_document& doc) {
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
    return QByteArray::fromStdString(out.str());
}

// The declaration is appended before the root element because XML allows it only at the very start
// of a document.
pugi::xml_node NewRoot(pugi::xml_document& doc) {
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    return doc.append_child("root");
}

}  // namespace

namespace {
// Atomic, because worker threads may read these while another thread sets them. Both are in
// milliseconds.
std::atomic<uint32_t> g_stopTimeoutMs{30000};
std::atomic<uint32_t> g_retryIntervalMs{60000};
}  // namespace

uint32_t CTransport::StopTimeoutMs() { return g_stopTimeoutMs.load(); }
void CTransport::SetStopTimeoutMs(uint32_t ms) { g_stopTimeoutMs.store(ms); }
uint32_t CTransport::RetryIntervalMs() { return g_retryIntervalMs.load(); }
void CTransport::SetRetryIntervalMs(uint32_t ms) { g_retryIntervalMs.store(ms); }

CTransport* CTransport::GetInstance() {
    // A function-local static is constructed once, safely from any thread.
    static CTransport instance;
    return &instance;
}

// Nothing here may send a notification: that goes through GetInstance, which would enter the
// construction of its static a second time.
CTransport::CTransport() {
    // The web channel identifies the installation by a random id of its own,
    // made once and kept in the settings.
    static const QString kSection = QStringLiteral("Transport");
    static const QString kKey = QStringLiteral("InstallationId");
    if (CProfile* profile = CProfile::App()) {
        m_machineId = profile->GetString(kSection, kKey);
        if (m_machineId.isEmpty()) {
            m_machineId = QUuid::createUuid().toString(QUuid::WithoutBraces);
            profile->WriteString(kSection, kKey, m_machineId);
        }
    } else {
        // Without a profile the id cannot be kept, so it lasts for this run.
        m_machineId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    }
}

// Shutdown gives up on a slow thread after the timeout and puts it aside; JoinLateWorkers then
// waits for it without a limit. Both are needed, since destroying a std::thread that is still
// joinable ends the process.
CTransport::~CTransport() {
    Shutdown();
    JoinLateWorkers();
}

void CTransport::Init(INotifySink* sink, const QString& storageFolder) {
    const QString folder = EnsureSeparator(storageFolder);
    if (!folder.isEmpty() && !QDir(folder).exists()) {
        // Only a folder created here is restricted to its owner; an existing one keeps its mode.
        QDir().mkpath(folder);
        ::chmod(QFile::encodeName(folder).constData(), 0700);
    }
    {
        std::lock_guard lock(m_folderMutex);
        m_folder = folder;
    }
    // The sink must be in place and the shutdown event reset before the banner goes out:
    // SendTransportNotifyMessage drops its text while that event is set.
    m_sink.store(sink);
    // A transport may be started again after a shutdown.
    if (!m_outgoing.joinable() && !m_incoming.joinable()) m_shutdown.Reset();
    SendTransportNotifyMessage(QString::fromLatin1(kBanner));
    {
        // The folder may have changed, so indexes opened in the old one are let go. A thread that
        // still holds one keeps it alive through its shared pointer.
        CSingleLock lock(m_storagesLock);
        m_storages.clear();
        m_closedStorages.clear();
    }
    {
        CSingleLock lock(m_modesLock);
        m_modes.clear();
    }
    {
        // Refused passwords belong to the settings just cleared: a transport
        // started again tries each once more.
        std::lock_guard lock(m_refusedMutex);
        m_refused.clear();
    }
    // A second Init while the threads run replaces the settings and leaves the threads as they
    // are.
    if (!m_outgoing.joinable()) {
        // Reset before the thread starts; otherwise StopThread could take the end of an earlier
        // run for the end of this one and block in join.
        m_outgoingDone.Reset();
        m_outgoing = std::thread([this] { OutgoingProc(); });
    }
    if (!m_incoming.joinable()) {
        m_incomingDone.Reset();
        m_incoming = std::thread([this] { IncomingProc(); });
    }
    SendTransportNotifyMessage(QStringLiteral("* Initializing complete.\n"));
}

// Either way the thread member is no longer joinable afterwards, so a later Init can start a new
// thread in it. False tells that the old one is still running and now belongs to the late list.
bool CTransport::StopThread(std::thread& thread, CEvent& finished, const char* name) {
    if (!thread.joinable()) return true;
    // The threads never wait for the caller (notifications are queued to it),
    // so a late thread is stuck in a blocking call of its own: the stop goes
    // on, and the thread is kept to be joined when the transport goes.
    if (finished.Wait(StopTimeoutMs())) {
        thread.join();
        return true;
    }
    {
        std::lock_guard lock(m_lateMutex);
        m_lateThreads.push_back(std::move(thread));
    }
    // The ordinary log call is silent by now, because Shutdown sets the shutdown event first.
    SendShutdownNotice(QStringLiteral("! The %1 thread did not stop within %2 ms; it is left to end on its own.\n")
                           .arg(QLatin1String(name))
                           .arg(StopTimeoutMs()));
    return false;
}

// Takes over a container whose Stop timed out. Destroying it on the spot would block in its
// destructor, which joins without a time limit.
void CTransport::KeepLateContainer(std::unique_ptr<CThreadWrapper> container) {
    std::lock_guard lock(m_lateMutex);
    m_lateContainers.push_back(std::move(container));
}

void CTransport::JoinLateWorkers() {
    // A late thread may still hand over a late channel: rounds until none is left.
    for (;;) {
        std::vector<std::thread> threads;
        std::vector<std::unique_ptr<CThreadWrapper>> containers;
        {
            // The lists are swapped out and the joins run without the lock: a late thread may be
            // on its way into KeepLateContainer, which needs the same lock, and joining it while
            // holding that would deadlock.
            std::lock_guard lock(m_lateMutex);
            threads.swap(m_lateThreads);
            containers.swap(m_lateContainers);
        }
        if (threads.empty() && containers.empty()) return;
        for (std::thread& thread : threads) thread.join();
        // The thread is ended here, while the container is still whole; the container itself is
        // destroyed when the round ends.
        for (auto& container : containers) container->Stop(INFINITE_WAIT);
    }
}

// The event comes first so that waits on it end before the threads are waited for, and the
// storages go last so that threads ending in time still find them. Folder, defaults and sink stay.
// With nothing running it passes through quickly, so the destructor may call it again.
void CTransport::Shutdown() {
    m_shutdown.Set();
    StopSearch();
    StopThread(m_outgoing, m_outgoingDone, "outgoing");
    StopThread(m_incoming, m_incomingDone, "incoming");
    {
        CSingleLock lock(m_storagesLock);
        m_storages.clear();
        m_closedStorages.clear();
    }
    {
        CSingleLock lock(m_modesLock);
        m_modes.clear();
    }
}

bool CTransport::WaitToShutdown(uint32_t ms) { return m_shutdown.Wait(ms); }

QString CTransport::StorageFolder() const {
    std::lock_guard lock(m_folderMutex);
    return m_folder;
}

// The defaults are kept twice: in m_defaults, which GetMode merges into the games' modes, and as
// the entry with the empty name in m_modes. For that empty name the second call opens no index and
// wakes no sending.
void CTransport::UpdateConfig(const S_TRANSPORT_CONNECTION_MODE& defaults) {
    {
        CSingleLock lock(m_defaultsLock);
        m_defaults.Races = defaults.Races;
        m_defaults.CopyParamOnly(defaults);
    }
    SendTransportNotifyMessage(DescribeDefaults(defaults));
    UpdateConfig(QString(), defaults);
}

void CTransport::UpdateConfig(const QString& game, const S_TRANSPORT_CONNECTION_MODE& mode) {
    InitNewStorage(game, true);
    {
        CSingleLock lock(m_modesLock);
        S_TRANSPORT_CONNECTION_MODE& entry = m_modes[game];
        entry.Races = mode.Races;
        entry.CopyParamOnly(mode);
    }
    SendTransportNotifyMessage(QStringLiteral("Update settings for game: %1\n").arg(game));
    // Set after the entry is stored, so a thread woken by it finds the new settings.
    m_settingsChanged.Set();
    // What waits in the game's queue (left there when the game closed, or when the
    // program ended) goes out now that the game's channel is known again.
    std::shared_ptr<CStorageIndex> index;
    {
        // The pointer is copied under the lock and the queue looked at outside it, so reading the
        // file does not hold up other users of the storages.
        CSingleLock lock(m_storagesLock);
        auto it = m_storages.find(game);
        if (it != m_storages.end()) index = it->second;
    }
    if (!game.isEmpty() && index && index->IsOpen() && !index->IsQueueEmpty()) m_send.Set();
}

void CTransport::UpdateConfig(const QString& game, const std::vector<S_TRANSPORT_RACE_INFORMATION>& races) {
    InitNewStorage(game, true);
    bool changed = false;
    {
        CSingleLock lock(m_modesLock);
        S_TRANSPORT_CONNECTION_MODE& entry = m_modes[game];
        bool same = entry.Races.size() == races.size();
        // The size comparison comes first and ends the loop at once when it fails; without it a
        // shorter stored list would be read past its end.
        for (size_t i = 0; same && i < races.size(); ++i) same = entry.Races[i] == races[i];
        if (!same) entry.Races = races;
        changed = !same;
    }
    SendTransportNotifyMessage(QStringLiteral("Update security settings for game: %1\n").arg(game));
    m_settingsChanged.Set();
    // The same races sent again change nothing here, so refused passwords stay refused and are not
    // tried on every update.
    if (changed) {
        // A corrected password is tried at once: what waited for it goes out now.
        {
            std::lock_guard lock(m_refusedMutex);
            for (auto it = m_refused.begin(); it != m_refused.end();)
                it = std::get<0>(*it) == game ? m_refused.erase(it) : std::next(it);
        }
        m_send.Set();
    }
}

// The password is part of the key: after "a" was refused for a race, "b" for the same race counts
// as untried. Entries go through ClearPasswordRefused, a changed race list of the game, or Init.
void CTransport::MarkPasswordRefused(const QString& game, const QString& race, const QString& password) {
    std::lock_guard lock(m_refusedMutex);
    m_refused.emplace(game, race, password);
}

void CTransport::ClearPasswordRefused(const QString& game, const QString& race, const QString& password) {
    std::lock_guard lock(m_refusedMutex);
    m_refused.erase({game, race, password});
}

bool CTransport::IsPasswordRefused(const QString& game, const QString& race, const QString& password) {
    std::lock_guard lock(m_refusedMutex);
    return m_refused.count({game, race, password}) > 0;
}

int32_t CTransport::DefaultInetMode() {
    CSingleLock lock(m_defaultsLock);
    return m_defaults.InetMode;
}

// An invalid time means that no periodic check is planned; it is announced when a valid time was
// kept before.
void CTransport::NoteNextCheck(const QString& game, const QDateTime& when) {
    {
        std::lock_guard lock(m_nextCheckMutex);
        // The kept time is the one last told, not the one last passed in. Small shifts therefore
        // add up: three steps of 0.4 s are told at the third, when the distance reaches 1.2 s.
        QDateTime& kept = m_nextCheck[game];
        // Within a second of what was told already: nothing new to tell.
        if (kept.isValid() == when.isValid() && (!when.isValid() || qAbs(kept.secsTo(when)) < 1)) return;
        kept = when;
    }
    const QString name = game.isEmpty() ? QStringLiteral("default") : game;
    if (when.isValid())
        SendTransportNotifyMessage(QStringLiteral("* %1: Next check for new turns at %2.\n")
                                       .arg(name, when.toString(QStringLiteral("HH:mm:ss"))));
    else
        SendTransportNotifyMessage(
            QStringLiteral("* %1: New turns are looked for only when Check now is chosen.\n").arg(name));
}

// May contain invalid times, for games whose periodic check was switched off; the caller has to
// test each.
std::vector<QDateTime> CTransport::NextChecks() {
    std::lock_guard lock(m_nextCheckMutex);
    std::vector<QDateTime> all;
    for (const auto& [game, at] : m_nextCheck) all.push_back(at);
    return all;
}

QDateTime CTransport::NextCheck(const QString& game) {
    std::lock_guard lock(m_nextCheckMutex);
    const auto it = m_nextCheck.find(game);
    // Looked up with find, since indexing would add an entry for every game asked about and
    // NextChecks would return it.
    return it == m_nextCheck.end() ? QDateTime() : it->second;
}

void CTransport::CheckNow() {
    m_send.Set();
    m_checkNow.Set();
}

void CTransport::NewGame(const QString& game) { GetInstance()->InitNewStorage(game, true); }

std::shared_ptr<CStorageIndex> CTransport::Storage(const QString& game) { return StorageOf(game, true); }

// Gives null for a closed game, so that a channel still receiving does not open its file again.
std::shared_ptr<CStorageIndex> CTransport::ReceivingStorage(const QString& game) { return StorageOf(game, false); }

// Opening a closed game's index here does not remove its closed mark; InitNewStorage does that.
// Until then Storage works for the game, while ReceivingStorage keeps returning null and IsClosed
// stays true.
std::shared_ptr<CStorageIndex> CTransport::StorageOf(const QString& game, bool reopen) {
    // Before Init there is no storage folder: no index is made (it would land
    // in whatever folder the program was started from).
    const QString folder = StorageFolder();
    if (folder.isEmpty()) return {};
    QString error;
    std::shared_ptr<CStorageIndex> index;
    {
        CSingleLock lock(m_storagesLock);
        // Looked at under the lock that the close takes: a close between the
        // look and the opening cannot slip in.
        if (!reopen && m_closedStorages.count(game)) return {};
        auto it = m_storages.find(game);
        if (it != m_storages.end())
            index = it->second;
        else
            index = OpenIndexLocked(folder, game, error);
    }
    if (!error.isEmpty()) SendTransportNotifyMessage(error);
    return index;
}

// The caller holds m_storagesLock. An index that a thread still uses after the close is taken back
// through its weak pointer, because the file is locked for one object and a second one could not
// open it.
std::shared_ptr<CStorageIndex> CTransport::OpenIndexLocked(const QString& folder, const QString& game, QString& error) {
    std::shared_ptr<CStorageIndex> index;
    if (auto closed = m_closedStorages.find(game); closed != m_closedStorages.end()) index = closed->second.lock();
    if (!index) {
        index = std::make_shared<CStorageIndex>(folder, game);
        error = index->TakeError();
    }
    // Stored even when opening failed: later callers get the same object with IsOpen false, and
    // the error is reported once instead of at every access.
    m_storages.emplace(game, index);
    return index;
}

bool CTransport::IsClosed(const QString& game) {
    CSingleLock lock(m_storagesLock);
    return m_closedStorages.count(game) != 0;
}

// Does nothing for the empty name, which stands for the defaults, or before Init has set a folder.
void CTransport::InitNewStorage(const QString& game, bool logError) {
    if (game.isEmpty() || StorageFolder().isEmpty()) return;
    QString error;
    {
        CSingleLock lock(m_storagesLock);
        // Must come before the mark is erased: OpenIndexLocked finds an index still in use through
        // that very entry.
        if (!m_storages.count(game)) OpenIndexLocked(StorageFolder(), game, error);
        // The game is open (again).
        m_closedStorages.erase(game);
        if (!logError) error.clear();
    }
    // Never notify under a transport lock.
    if (!error.isEmpty()) SendTransportNotifyMessage(error);
}

void CTransport::CloseGame(const QString& game) {
    if (game.isEmpty()) return;
    CTransport* t = GetInstance();
    std::shared_ptr<CStorageIndex> index;
    {
        CSingleLock lock(t->m_storagesLock);
        auto it = t->m_storages.find(game);
        if (it != t->m_storages.end()) {
            index = it->second;
            // A thread may still be working with it: the game opened again takes it back.
            t->m_storages.erase(it);
        }
        // Stored as a weak pointer, so the entry marks the game as closed without keeping the file
        // open. It is also written when no index was open; the pointer is then empty and a later
        // opening makes a new index.
        t->m_closedStorages[game] = index;
    }
    // Nothing queued is dropped: it goes out when the game is opened again.
    if (index && index->IsOpen() && !index->IsQueueEmpty())
        SendTransportNotifyMessage(
            QStringLiteral("* %1: Items wait in the send queue; they are sent when the game is opened again.\n")
                .arg(game));
    {
        CSingleLock lock(t->m_modesLock);
        // From here on GetMode answers for this game with the defaults.
        t->m_modes.erase(game);
    }
    t->m_settingsChanged.Set();
    SendTransportNotifyMessage(
        QStringLiteral("The context for the game \"%1\" has been closed successfully.\n").arg(game));
}

bool CTransport::QueryGameInfo(const S_TRANSPORT_DIRECT& direct, std::vector<S_GAME_DESCRIPTION>& list) {
    // The channel functions are copied out, so the network call runs without the lock and
    // SetChannels can replace them meanwhile. When no function is set the answer is false.
    const CTransportChannels channels = GetInstance()->Channels();
    return channels.listGames && channels.listGames(direct, list);
}

bool CTransport::FakeLogin(const S_TRANSPORT_DIRECT& direct, const QString& game, const QString& race,
                           const QString& password) {
    const CTransportChannels channels = GetInstance()->Channels();
    if (!channels.login) return false;
    return channels.login(direct, game, S_TRANSPORT_RACE_INFORMATION(race, password, -1, -1));
}

// Merges in one of two directions. A game with a transfer mode of its own keeps its settings and
// takes just InetMode from the defaults; a game without an entry, or set to TRANSFER_BYDEFAULT,
// gets the default parameters copied over. The result is true in both cases. The two locks are
// taken one after the other, not nested, so no lock order has to be kept.
bool CTransport::GetMode(const QString& game, S_TRANSPORT_CONNECTION_MODE& mode) {
    bool own = false;
    {
        CSingleLock lock(m_modesLock);
        auto it = m_modes.find(game);
        if (it != m_modes.end()) {
            mode = it->second;
            own = mode.TransferMode != S_TRANSPORT_CONNECTION_MODE::TRANSFER_BYDEFAULT;
        }
    }
    S_TRANSPORT_CONNECTION_MODE defaults;
    {
        CSingleLock lock(m_defaultsLock);
        defaults = m_defaults;
    }
    if (own)
        // The connection type is the program's: a game's page cannot change it.
        mode.InetMode = defaults.InetMode;
    else
        mode.CopyParamOnly(defaults);
    return true;
}

void CTransport::SetChannels(CTransportChannels channels) {
    std::lock_guard lock(m_channelsMutex);
    m_channels = std::move(channels);
}

CTransportChannels CTransport::Channels() {
    std::lock_guard lock(m_channelsMutex);
    return m_channels;
}

// ---------------------------------------------------------------------------
// Notifications

struct CThreadNotifySink::S_QUEUE {
    // Set once by the sink's constructor and from then on just read, which is why Drain and Notify
    // use it without the mutex.
    Handler handler;
    std::mutex mutex;
    std::deque<std::pair<uint32_t, QByteArray>> items;

    // On the context's thread: every notification queued so far, in order.
    void Drain() {
        // The batch is moved out before the handler runs. A handler may thus call Notify itself
        // without meeting a held mutex, and other threads can go on queueing during slow work.
        std::deque<std::pair<uint32_t, QByteArray>> taken;
        {
            std::lock_guard lock(mutex);
            taken.swap(items);
        }
        for (const auto& [code, bytes] : taken) handler(code, bytes);
    }
};

CThreadNotifySink::CThreadNotifySink(QObject* context, Handler handler)
    : m_context(context), m_queue(std::make_shared<S_QUEUE>()) {
    m_queue->handler = std::move(handler);
}

void CThreadNotifySink::Notify(uint32_t code, const QByteArray& bytes) {
    // Once the context object is gone, notifications are dropped.
    QObject* context = m_context.data();
    if (!context) return;
    if (QThread::currentThread() == context->thread()) {
        // What the threads queued before comes first.
        m_queue->Drain();
        m_queue->handler(code, bytes);
        return;
    }
    bool wake = false;
    {
        std::lock_guard lock(m_queue->mutex);
        // Emptiness is tested before adding. If a worker sends three notifications in a row, the
        // first finds the queue empty and posts the event, the other two just join it, and one
        // Drain delivers all three. Testing after adding would never post an event.
        wake = m_queue->items.empty();
        m_queue->items.emplace_back(code, bytes);
    }
    // One wake-up per batch: a burst of notifications is one event for the loop.
    if (wake)
        QMetaObject::invokeMethod(
            context,
            [queue = std::weak_ptr<S_QUEUE>(m_queue)] {
                // The posted event can outlive the sink; the weak pointer then yields nothing and
                // the event passes without effect.
                if (const auto live = queue.lock()) live->Drain();
            },
            Qt::QueuedConnection);
}

// Runs the handler on the calling thread, so it has to be called on the context's thread.
void CThreadNotifySink::Flush() { m_queue->Drain(); }

void CTransport::Notify(uint32_t code, const QByteArray& bytes) {
    // Loaded once, so the test and the call use the same pointer even if Init replaces it in
    // between. The sink is not owned and must outlive its use here; without one the notification
    // is dropped.
    if (INotifySink* sink = m_sink.load()) sink->Notify(code, bytes);
}

// Silent once shutdown has begun. A wait of 0 ms merely tests the event.
void CTransport::SendTransportNotifyMessage(const QString& text) {
    CTransport* t = GetInstance();
    if (t->WaitToShutdown(0)) return;
    t->Notify(CD_TRANSPORT_LOG, Utf8(text));
}

void CTransport::SendProgramNotice(const QString& text) {
    CTransport* t = GetInstance();
    if (t->WaitToShutdown(0)) return;
    t->Notify(CD_PROGRAM_LOG, Utf8(text));
}

// Leaves out the shutdown test, so that StopThread can still report a late thread.
void CTransport::SendShutdownNotice(const QString& text) { GetInstance()->Notify(CD_TRANSPORT_LOG, Utf8(text)); }

void CTransport::SendNotifyInvalidConfigurationAbout(const QString& notice, const QString& game) {
    // Notice and game travel in one byte array: "Wrong password" for "G1" becomes "Wrong
    // password", a line feed, "G1". The game comes last, so it is what follows the final line
    // feed, even when the notice has several lines.
    QByteArray bytes = Utf8(notice);
    bytes.append('\n');
    bytes.append(Utf8(game));
    GetInstance()->Notify(CD_INVALID_CONFIGURATION_ABOUT, bytes);
}

void CTransport::SendNotifyInvalidConfigurationAbout(const QString& game) {
    GetInstance()->Notify(CD_INVALID_CONFIGURATION, Utf8(game));
}

void CTransport::OpenFile(const QString& path) { GetInstance()->Notify(CD_OPEN_FILE, Utf8(path)); }

QByteArray CTransport::MessageDocument(const S_TRANSPORT_MESSAGE& message) {
    pugi::xml_document doc;
    pugi::xml_node root = NewRoot(doc);
    // A kind outside 0..8 has no name, and the type attribute is then left out.
    if (const char* kind = S_TRANSPORT_MESSAGE::KindName(message.Kind)) root.append_attribute("type") = kind;
    // The temporary byte array lives to the end of the statement, and pugixml copies the text
    // during the assignment, so no pointer is left dangling.
    root.append_attribute("file") = Utf8(message.File).constData();
    root.append_attribute("id") = Utf8(message.Id).constData();
    root.append_attribute("turn") = QByteArray::number(message.Turn).constData();
    // Both addresses are written in the same form, as child elements "from" and "to" with game,
    // race and planet.
    const std::pair<const char*, const S_TRANSPORT_ADDRESS*> sides[] = {{"from", &message.From}, {"to", &message.To}};
    for (const auto& [name, side] : sides) {
        pugi::xml_node e = root.append_child(name);
        e.append_attribute("game") = Utf8(side->Game).constData();
        e.append_attribute("race") = Utf8(side->Race).constData();
        e.append_attribute("planet") = Utf8(side->Planet).constData();
    }
    return Serialise(doc);
}

QByteArray CTransport::SendCompleteDocument(const QString& game, const QString& id,
                                            const S_TRANSPORT_RACE_INFORMATION& race, const QString& type) {
    pugi::xml_document doc;
    pugi::xml_node root = NewRoot(doc);
    root.append_attribute("game") = Utf8(game).constData();
    root.append_attribute("id") = Utf8(id).constData();
    // Save is given the root itself, not a child, so what it writes must not clash with the
    // attributes game, id and type.
    race.Save(root);
    root.append_attribute("type") = Utf8(type).constData();
    return Serialise(doc);
}

void CTransport::OpenMail(const S_TRANSPORT_MESSAGE& message) {
    GetInstance()->Notify(CD_OPEN_MAIL, MessageDocument(message));
}

void CTransport::SendCompleteNotify(const QString& game, const QString& id, const S_TRANSPORT_RACE_INFORMATION& race,
                                    const QString& type) {
    Notify(CD_SEND_COMPLETE, SendCompleteDocument(game, id, race, type));
}

const char* S_TRANSPORT_MESSAGE::KindName(int32_t kind) {
    static const char* const kNames[] = {"unknown", "mail",   "mail_fv", "wall",       "hypercast",
                                         "gmwall",  "gmmail", "invite",  "translation"};
    // The kind is the position in the table: 1 gives "mail", 8 "translation", 9 or -1 null. The
    // limit 8 is written out, so a new name needs a new limit too.
    return kind >= 0 && kind <= 8 ? kNames[kind] : nullptr;
}
