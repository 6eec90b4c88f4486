/*
 * Takes files from watched input folders and passes them to the client, with one worker thread per
 * folder. Containers add and drop shares in a map under a lock, and the last one to leave stops
 * the worker. A worker scans on an explicit check or, when tracking, on an inotify event; both
 * ways lead to the same Scan, which takes only files that hold still between two looks.
 */
#include "transport/channels/PathContainer.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "transport/core/FileIntake.h"
#include "transport/core/IncomingMail.h"
#include "transport/core/Transport.h"

namespace {

std::mutex g_watchersMutex;
std::map<QString, std::shared_ptr<CFolderWatcher>>& Watchers() {
    static std::map<QString, std::shared_ptr<CFolderWatcher>> watchers;
    return watchers;
}

void Log(const QString& s) { CTransport::SendTransportNotifyMessage(s); }

// Tests the end of the name in either case: "a.REP" and "myvorrep" both count, the second without
// a dot.
bool IsReport(const QString& name) {
    return name.endsWith(QLatin1String(".rep"), Qt::CaseInsensitive) ||
           name.endsWith(QLatin1String("vorrep"), Qt::CaseInsensitive);
}

}  // namespace

size_t FolderWatcherCount() {
    std::lock_guard lock(g_watchersMutex);
    return Watchers().size();
}

CFolderWatcher::CFolderWatcher(QString folder, bool tracking) : m_folder(std::move(folder)), m_tracking(tracking) {
    // The watch is armed here, not on the thread: a file that arrives once the
    // game's folder is set up is seen, however late the thread starts.
    if (m_tracking) {
        // Non-blocking, because the worker reads until nothing is left and would otherwise hang on
        // the last read.
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0 &&
            ::inotify_add_watch(m_fd, QFile::encodeName(m_folder).constData(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
            ::close(m_fd);
            // Without a watch the folder is still read, on explicit checks only.
            m_fd = -1;
        }
    }
    m_thread = std::thread([this] { ThreadProc(); });
}

// The thread closes the inotify descriptor itself as it ends, so it must not be closed here as
// well.
CFolderWatcher::~CFolderWatcher() {
    m_stop.Set();
    if (m_thread.joinable()) m_thread.join();
}

void CFolderWatcher::ThreadProc() {
    const int fd = m_fd;
    if (m_tracking && fd < 0) Log(QStringLiteral("! Can't open \"%1\" to tracking changes.\n").arg(m_folder));
    for (;;) {
        if (m_stop.IsSet()) break;
        if (m_check.Wait(0)) {
            Scan(true);
            continue;
        }
        if (fd < 0) {
            // Checks alone: wait for one (or the stop).
            if (CEvent::WaitForAny({&m_stop, &m_check}, 60000) == 1) Scan(true);
            continue;
        }
        // The short timeout lets the loop look at the stop and check events, which poll can't wait
        // for: either is noticed within about 100 ms while the folder is quiet.
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            char buffer[4096];
            // The events' content is dropped, as Scan lists the folder itself. A burst of files
            // thus costs one scan instead of one per event.
            while (::read(fd, buffer, sizeof buffer) > 0) {
            }
            Scan(false);
        }
    }
    if (fd >= 0) ::close(fd);
}

void CFolderWatcher::Scan(bool explicitCheck) {
    QDir dir(m_folder);
    if (!dir.exists()) {
        Log(QStringLiteral("! Can't open \"%1\".\n").arg(m_folder));
        return;
    }
    // A file still being written changes between two looks; it is taken later.
    const auto look = [&] {
        // Maps each name to its size and modification time. Hidden files are included, symbolic
        // links are not.
        std::map<QString, std::pair<qint64, qint64>> files;
        for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name))
            files[info.fileName()] = {info.size(), info.lastModified().toMSecsSinceEpoch()};
        return files;
    };
    const auto first = look();
    if (!first.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto second = look();
    std::vector<QString> taken;
    for (const auto& [name, state] : second) {
        auto it = first.find(name);
        // A file that grew from 10 to 20 bytes between the looks is left for a later scan. A
        // refused archive is skipped only while its time is unchanged, so a new copy under the
        // same name is tried again.
        if (it != first.end() && it->second == state && !m_refused.count({name, state.second})) taken.push_back(name);
    }
    if (explicitCheck)
        Log(QStringLiteral("* %1 file(s) to processing in folder \"%2\".\n").arg(taken.size()).arg(m_folder));
    for (const QString& name : taken) {
        // Files not reached before the stop stay in the folder.
        if (m_stop.IsSet()) return;
        const QString path = dir.filePath(name);
        if (name.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive)) {
            if (!CTransport::OpenZip(path, true)) m_refused.insert({name, second.at(name).second});
            continue;
        }
        CTempFile temp(path);
        // Not recorded as refused, so the next scan tries this file again.
        if (temp.Path().isEmpty()) {
            Log(QStringLiteral("! Can't open \"%1\".\n").arg(path));
            continue;
        }
        const QString kept = temp.Keep();
        if (IsReport(name))
            CTransport::OpenFile(kept);
        else
            CTransport::OpenMail(S_TRANSPORT_MESSAGE(QString(), QString(), kept, temp.GetSourceName()));
    }
}

CPathContainer::CPathContainer(const S_TRANSPORT_OFFLINE& offline) : m_input(offline.Input) {
    if (m_input.isEmpty()) return;  // nothing to watch
    std::lock_guard lock(g_watchersMutex);
    auto& watchers = Watchers();
    auto it = watchers.find(m_input);
    // A new watcher starts with one share for its creator, so only later containers add to the
    // count. The Tracking setting of the container that created it applies to all of them.
    if (it != watchers.end())
        ++it->second->m_shares;
    else
        watchers.emplace(m_input, std::make_shared<CFolderWatcher>(m_input, offline.Tracking != 0));
    m_share = true;
}

CPathContainer::~CPathContainer() {
    Stop(CTransport::StopTimeoutMs());
    std::shared_ptr<CFolderWatcher> last;
    {
        std::lock_guard lock(g_watchersMutex);
        auto& watchers = Watchers();
        auto it = watchers.find(m_input);
        // The count drops only if this container took a share, which one with an empty input
        // folder never did.
        if (m_share && it != watchers.end() && --it->second->m_shares == 0) {
            last = it->second;
            watchers.erase(it);
        }
    }
    // Destroying the watcher joins its thread, which may be in the middle of a scan. Doing it
    // after the lock is released keeps other containers from waiting.
    last.reset();
}

void CPathContainer::OnTrigger() {
    std::lock_guard lock(g_watchersMutex);
    for (auto& [folder, watcher] : Watchers()) watcher->Check();
}
