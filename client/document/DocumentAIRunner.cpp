// The automated-player runner: one job per imported report, run either as an
// external program (the report on standard input, the orders from standard
// error) or through the in-process plug-in; the orders become the turn's
// orders and, with AutoRun, are sent. Every wait also ends on the runner's
// stop event and the shutdown event, a program that runs too long is killed,
// and the runner stops waiting for a plug-in call that does not return, so
// closing a game never waits for an automated player (the call's thread is
// still owned, and joined once it returns).
#include "client/document/DocumentAIRunner.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <cerrno>
#include <chrono>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

#include "client/document/AIPlugin.h"
#include "client/document/DocumentOrders.h"
#include "client/foundation/Text.h"
#include "platform/ThreadPriority.h"

// ---- the lock shared by every automated player of the user's programs -----------------------

QString CSharedAILock::DefaultPath() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    return folder + QStringLiteral("/ZELKSharedAI.lock");
}

CSharedAILock::CSharedAILock(const QString& path) : m_Path(path) {}

CSharedAILock::~CSharedAILock() { Release(); }

bool CSharedAILock::Acquire(const std::vector<CEvent*>& abort) {
    const QByteArray name = QFile::encodeName(m_Path);
    m_Fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_Fd < 0) return false;
    for (;;) {
        if (::flock(m_Fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (CEvent::WaitForAny(abort, 50) != WAIT_TIMEOUT_INDEX) {
            ::close(m_Fd);
            m_Fd = -1;
            return false;
        }
    }
}

void CSharedAILock::Release() {
    if (m_Fd >= 0) {
        ::flock(m_Fd, LOCK_UN);
        ::close(m_Fd);
        m_Fd = -1;
    }
}

// ---- the runner ------------------------------------------------------------------------------

CDocumentAIRunner::CDocumentAIRunner(IDocumentHost& host, const S_DOCUMENTTIMING& timing, CDocumentOrders& orders,
                                     std::function<S_AISETTINGS()> ownSettings)
    : m_Host(host), m_Timing(timing), m_Orders(orders), m_OwnSettings(std::move(ownSettings)) {}

CDocumentAIRunner::~CDocumentAIRunner() { Stop(); }

void CDocumentAIRunner::Start() {
    m_Thread = std::thread([this] {
        ThreadPriority::MakeCurrentIdle();
        ThreadProc();
    });
}

void CDocumentAIRunner::Stop() {
    m_StopEvent.Set();
    if (!m_Thread.joinable()) return;
    // A thread lowered to the idle class gets no processor while the machine is busy:
    // one that is asked to stop is raised again, so it ends at once.
    ThreadPriority::LeaveIdle(m_Thread.native_handle());
    m_Thread.join();
}

// ---- settings and jobs -----------------------------------------------------------------------

S_AISETTINGS CDocumentAIRunner::GetAISettings() const {
    S_AISETTINGS settings = m_OwnSettings();
    if (settings.DefaultSettings) settings = m_Host.DefaultAISettings();
    return settings;
}

bool CDocumentAIRunner::QueueAIJob(const QString& reportPath, const S_GAMEKEY& key) {
    const S_AISETTINGS settings = GetAISettings();
    if (!settings.Enable) return false;
    {
        CObjectLock lock(&m_Jobs);
        m_Jobs.Value().push_back(S_AIJOB{key, settings, reportPath});
    }
    m_JobEvent.Set();
    return true;
}

S_AICOMMAND CDocumentAIRunner::BuildAICommand(const S_AISETTINGS& settings) {
    S_AICOMMAND out;
    const QString shell = settings.Shell.trimmed();
    const QString exe = settings.Exe;
    QString line = shell;
    if (!line.isEmpty()) line += u' ';
    line += exe.contains(u' ') ? u'"' + exe + u'"' : exe;
    line += u' ' + settings.Parameters;
    out.commandLine = line.trimmed().toStdU16String();
    // The program is started from an argument list; a shell runs only when the player named one.
    QStringList args = QProcess::splitCommand(shell);
    if (!exe.trimmed().isEmpty()) args << exe.trimmed();
    args << QProcess::splitCommand(settings.Parameters);
    if (!args.isEmpty()) {
        out.program = args.takeFirst();
        out.arguments = args;
    }
    return out;
}

namespace {
// A started automated player: its process and the read end of its standard error.
struct S_CHILD {
    pid_t pid = -1;
    int errors = -1;
};

// Starts the program with plain fork and exec: the report on standard input,
// standard output dropped, standard error into a pipe, idle priority, the
// folder as working directory. Everything the child needs is prepared before
// the fork, so the child only calls functions that are safe there.
bool StartChild(const QString& program, const QStringList& arguments, int input, const QString& folder,
                S_CHILD& child) {
    const QString path = program.contains(u'/') ? program : QStandardPaths::findExecutable(program);
    if (path.isEmpty()) return false;
    std::vector<QByteArray> storage;
    storage.push_back(QFile::encodeName(path));
    for (const QString& a : arguments) storage.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : storage) argv.push_back(b.data());
    argv.push_back(nullptr);
    const QByteArray dir = QFile::encodeName(folder);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    int pipeFds[2];
    if (null < 0 || ::pipe2(pipeFds, O_CLOEXEC) != 0) {
        if (null >= 0) ::close(null);
        return false;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(input, 0);
        ::dup2(null, 1);
        ::dup2(pipeFds[1], 2);
        if (!dir.isEmpty() && ::chdir(dir.constData()) != 0) ::_exit(126);
        (void)::nice(19);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(null);
    ::close(pipeFds[1]);
    if (pid < 0) {
        ::close(pipeFds[0]);
        return false;
    }
    child.pid = pid;
    child.errors = pipeFds[0];
    return true;
}
}  // namespace

bool CDocumentAIRunner::RunExternalAI(const S_AIJOB& job, std::u16string& orders, bool& dropped) {
    dropped = false;
    const S_AICOMMAND command = BuildAICommand(job.settings);
    if (command.program.isEmpty()) return false;
    const int input = ::open(QFile::encodeName(job.reportPath).constData(), O_RDONLY | O_CLOEXEC);
    if (input < 0) {
        dropped = true;
        return false;
    }
    CSharedAILock lock(m_Timing.aiLockPath.isEmpty() ? CSharedAILock::DefaultPath() : m_Timing.aiLockPath);
    if (!lock.Acquire({&m_Host.ShutdownEvent(), &m_StopEvent})) {
        ::close(input);
        dropped = true;
        return false;
    }
    S_CHILD child;
    const bool started = StartChild(command.program, command.arguments, input, job.settings.Directory, child);
    ::close(input);
    if (!started) return false;
    const auto begun = std::chrono::steady_clock::now();
    QByteArray errors;
    bool stopped = false, late = false;
    for (;;) {
        pollfd p{child.errors, POLLIN, 0};
        const int ready = ::poll(&p, 1, 50);
        if (ready > 0) {
            char buffer[4094];
            const ssize_t n = ::read(child.errors, buffer, sizeof buffer);
            if (n > 0) {
                errors.append(buffer, qsizetype(n));
                continue;
            }
            if (n == 0 || (errno != EINTR && errno != EAGAIN)) break;  // the player closed its standard error
        } else if (ready < 0 && errno != EINTR) {
            break;
        }
        stopped = m_StopEvent.IsSet() || m_Host.ShutdownEvent().IsSet();
        late = std::chrono::steady_clock::now() - begun > std::chrono::milliseconds(m_Timing.aiTimeoutMs);
        if (stopped || late) break;
    }
    ::close(child.errors);
    int status = 0;
    if (stopped || late) {
        ::kill(child.pid, SIGKILL);
        ::waitpid(child.pid, &status, 0);
        m_Host.WriteLog(
            stopped ? QStringLiteral("! The automated player %1 was stopped").arg(command.program)
                    : QStringLiteral("! The automated player %1 ran too long and was stopped").arg(command.program));
        return false;
    }
    // Standard error is closed; the program ends now or is ended when it keeps running past the time-out.
    while (::waitpid(child.pid, &status, WNOHANG) == 0) {
        if (m_StopEvent.IsSet() || m_Host.ShutdownEvent().IsSet() ||
            std::chrono::steady_clock::now() - begun > std::chrono::milliseconds(m_Timing.aiTimeoutMs)) {
            ::kill(child.pid, SIGKILL);
            ::waitpid(child.pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    orders = MultiByteToWString(size_t(errors.size()), errors.constData(), 1251);
    return !orders.empty();
}

namespace {
// A loaded plug-in; shared with an abandoned call so the library stays loaded while it runs.
struct S_PLUGIN {
    void* handle = nullptr;
    std::unique_ptr<IAIProcessor> processor;
    ~S_PLUGIN() {
        processor.reset();
        if (handle) ::dlclose(handle);
    }
};
struct S_PLUGINCALL {
    std::shared_ptr<S_PLUGIN> plugin;
    QString report, folder, error, orders;
    CEvent done = CEvent::ManualReset();
};

// The threads of the plug-in calls. A call cannot be interrupted, and a game
// closes without waiting for one, so the calls outlive their runner: this
// owner joins each one once it has returned (at the next call, or when the
// program ends). The one exception is a call still inside the plug-in when
// the program ends: it can never be joined, so the ending process takes it.
class CPluginCalls {
public:
    ~CPluginCalls() {
        std::lock_guard lock(m_Mutex);
        for (S_RUNNING& running : m_Running) {
            if (running.call->done.IsSet())
                running.thread.join();
            else
                running.thread.detach();
        }
    }
    void Start(const std::shared_ptr<S_PLUGINCALL>& call, std::function<void()> work) {
        std::lock_guard lock(m_Mutex);
        for (auto it = m_Running.begin(); it != m_Running.end();) {
            if (it->call->done.IsSet()) {
                it->thread.join();
                it = m_Running.erase(it);
            } else {
                ++it;
            }
        }
        m_Running.push_back({call, std::thread(std::move(work))});
    }

private:
    struct S_RUNNING {
        std::shared_ptr<S_PLUGINCALL> call;
        std::thread thread;
    };
    std::mutex m_Mutex;
    std::list<S_RUNNING> m_Running;
};

CPluginCalls& PluginCalls() {
    static CPluginCalls calls;
    return calls;
}
}  // namespace

bool CDocumentAIRunner::RunPluginAI(const S_AIJOB& job, std::u16string& orders) {
    const QString folder = m_Host.PluginFolder();
    const QString path = QDir(folder).absoluteFilePath(QString::fromLatin1(kAIPluginFileName));
    if (folder.isEmpty() || !QFileInfo(folder).isAbsolute() || !QFileInfo::exists(path)) {
        m_Host.WriteLog(QStringLiteral("! Internal AI: the automated player is not installed in %1\r\n").arg(folder));
        return false;
    }
    auto plugin = std::make_shared<S_PLUGIN>();
    plugin->handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!plugin->handle) {
        m_Host.WriteLog(QStringLiteral("! Internal AI: %1\r\n").arg(QString::fromLocal8Bit(::dlerror())));
        return false;
    }
    auto factory = reinterpret_cast<AIPluginFactory>(::dlsym(plugin->handle, kAIPluginFactory));
    if (!factory || !(plugin->processor = std::unique_ptr<IAIProcessor>(factory()))) {
        m_Host.WriteLog(QStringLiteral("! Internal AI: the plug-in has no automated player\r\n"));
        return false;
    }
    auto call = std::make_shared<S_PLUGINCALL>();
    call->plugin = plugin;
    call->report = job.reportPath;
    call->folder = m_Host.AIDataFolder();
    PluginCalls().Start(call, [call] {
        try {
            call->plugin->processor->SetCurrentDir(call->folder);
            call->error = call->plugin->processor->Read(call->report);
            if (call->error.isEmpty()) call->orders = call->plugin->processor->Order();
        } catch (const std::exception& e) {
            call->error = QString::fromLocal8Bit(e.what());
        } catch (...) {
            call->error = QStringLiteral("unknown error");
        }
        call->done.Set();
    });
    CEvent timer = CEvent::ManualReset();
    const int i = CEvent::WaitForAny({&call->done, &m_StopEvent, &m_Host.ShutdownEvent()}, m_Timing.aiTimeoutMs);
    if (i != 0) {
        // The call keeps the plug-in loaded until it returns; the runner goes on without it.
        m_Host.WriteLog(QStringLiteral("! Internal AI: the automated player did not answer and was abandoned\r\n"));
        return false;
    }
    if (!call->error.isEmpty()) {
        m_Host.WriteLog(QStringLiteral("! Internal AI: %1\r\n").arg(call->error));
        return false;
    }
    orders = call->orders.toStdU16String();
    return true;
}

void CDocumentAIRunner::ThreadProc() {
    for (;;) {
        const int i = CEvent::WaitForAny({&m_Host.ShutdownEvent(), &m_StopEvent, &m_JobEvent});
        if (i != 2) return;
        for (;;) {
            S_AIJOB job;
            {
                CObjectLock lock(&m_Jobs);
                auto& jobs = m_Jobs.Value();
                if (jobs.empty()) break;
                job = jobs.front();
                jobs.pop_front();
            }
            if (m_StopEvent.IsSet() || m_Host.ShutdownEvent().IsSet()) return;
            std::u16string orders;
            bool store = false, dropped = false;
            if (job.settings.ModeAI != 0)
                store = RunExternalAI(job, orders, dropped);
            else
                store = RunPluginAI(job, orders);
            if (store) StoreAndSendAIOrders(job.key, job.settings, orders);
            if (!dropped && job.reportPath.endsWith(QStringLiteral(".tmp"), Qt::CaseInsensitive))
                QFile::remove(job.reportPath);
        }
    }
}

std::u16string CDocumentAIRunner::ComposeAIMessage(const std::u16string& orders) {
    return CDocumentOrders::EndLines(orders) + u"#finish\r\n#end\r\n";
}

void CDocumentAIRunner::StoreAndSendAIOrders(const S_GAMEKEY& key, const S_AISETTINGS& settings,
                                             const std::u16string& orders) {
    if (m_StopEvent.IsSet()) return;
    const std::u16string stored = CDocumentOrders::EndLines(orders);
    // Through the game's order writer like the lines of the windows; the runner waits
    // for it (it is no UI thread), so the job ends with its lines in the turn.
    if (!stored.empty()) m_Orders.PostOrders(key, stored);
    if (settings.AutoRun && m_Orders.QueueOrdersMessage(key, ComposeAIMessage(orders), 1) == ESendResult::Queued)
        m_Orders.PostOrders(key, CDocumentOrders::FormatMarkedLine(QDateTime::currentDateTime()));
    m_Orders.FlushOrders();
}
