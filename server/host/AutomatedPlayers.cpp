/*
 * Feeds reports to external player programs and turns what they write into order files. Queue adds
 * game ids to a list guarded by m_lock, Loop takes them off on its own thread, and RunGame walks
 * the automated races of one game. For a race with a report to feed, RunPlayer starts the program
 * and gathers its output; RunGame then frames the text, writes it to a work file, gives the path
 * to the hand-over function and removes the file. m_stop, under the same lock, is polled during
 * the waits for the lock file and for a player, so Stop can join the thread soon.
 */
#include "server/host/AutomatedPlayers.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "server/manager/GamesManager.h"

namespace fs = std::filesystem;

namespace KORBAST_HOST {

namespace {
// Checked after a block is appended: exactly 1048576 bytes still pass, and the text can outgrow
// the limit by at most one 4096-byte read before the run is given up.
constexpr size_t kMaxOrders = 1 << 20;

// The lock file every automated player of the user's programs takes, held while this object lives.
class SharedLock {
public:
    // Close-on-exec keeps the lock away from the player program. A descriptor inherited past exec
    // would hold the lock even after this object has closed its own.
    explicit SharedLock(const std::string& path) : m_fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {}
    ~SharedLock() {
        if (m_fd >= 0) ::close(m_fd);  // closing releases the lock
    }
    // Waits for the lock; false when the file cannot be used or `stopping` says so first.
    bool Take(const std::function<bool()>& stopping) {
        if (m_fd < 0) return false;
        // Tries without blocking and sleeps 50 ms in between, because a blocking flock would keep
        // Stop waiting for as long as another program's player runs.
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if (stopping()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

private:
    int m_fd;
};
}  // namespace

AutomatedPlayers::AutomatedPlayers(VORLAX_KERNEL::GamesManager& manager, Settings settings, std::string workFolder,
                                   HandOver handOver, LogSink log)
    : m_manager(manager),
      m_settings(std::move(settings)),
      m_workFolder(std::move(workFolder)),
      m_handOver(std::move(handOver)),
      m_log(std::move(log)) {
    // Settled once here, so that RunPlayer can use the path without asking again.
    if (m_settings.lockPath.empty()) m_settings.lockPath = DefaultLockPath();
}

// Destroying a std::thread that is still joinable ends the process, so the thread is joined first.
AutomatedPlayers::~AutomatedPlayers() { Stop(); }

std::string AutomatedPlayers::DefaultLockPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    // A variable that is set but empty counts as unset. With the error code the temporary folder
    // comes back empty on failure instead of throwing, and the next line then falls back to /tmp.
    const std::string folder = runtime && *runtime ? std::string(runtime) : fs::temp_directory_path(ec).string();
    return (folder.empty() ? std::string("/tmp") : folder) + "/ZELKSharedAI.lock";
}

std::vector<std::string> AutomatedPlayers::SplitCommand(const std::string& command) {
    std::vector<std::string> words;
    std::string word;
    // any tells that a word has begun, even one without characters: the line ai "my file" "" gives
    // three words, the last one empty. Quotes may also open inside a word, so a"b c"d is the
    // single word ab cd.
    bool quoted = false, any = false;
    for (const char c : command) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (any) words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any) words.push_back(word);
    return words;
}

void AutomatedPlayers::Start() {
    // Joins an earlier thread before m_stop is cleared. Assigning to a joinable std::thread would
    // end the process. Games queued while no thread ran are still in m_queue and are taken up now.
    Stop();
    {
        std::lock_guard lock(m_lock);
        m_stop = false;
    }
    m_thread = std::thread([this] { Loop(); });
}

// The flag is set under the lock so that Loop cannot miss it between testing its condition and
// going to sleep. The join happens outside the lock, which the ending thread still needs. A thread
// cannot join itself, so the hand-over and log functions must not call this from the launcher's
// thread.
void AutomatedPlayers::Stop() {
    {
        std::lock_guard lock(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

bool AutomatedPlayers::Stopping() {
    std::lock_guard lock(m_lock);
    return m_stop;
}

void AutomatedPlayers::Queue(int32_t gameId) {
    if (gameId == 0) return;
    {
        std::lock_guard lock(m_lock);
        // Compares with waiting games only. A game being run has already left the queue, so it can
        // be queued again for another pass.
        for (const int32_t queued : m_queue)
            if (queued == gameId) return;
        m_queue.push_back(gameId);
    }
    m_wake.notify_all();
}

void AutomatedPlayers::Loop() {
    for (;;) {
        int32_t id = 0;
        {
            std::unique_lock lock(m_lock);
            // A stop wins over waiting games; they stay in the queue for the next Start.
            m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            if (m_stop) return;
            id = m_queue.front();
            m_queue.pop_front();
        }
        // Runs without m_lock held, so Queue and Stop work while a player is busy. An exception
        // that left the thread function would end the whole process, so it is logged and the next
        // game follows.
        try {
            RunGame(id);
        } catch (const std::exception& e) {
            if (m_log) m_log(std::string("! Unhandled exception in the automated players' launcher: ") + e.what());
        }
    }
}

int AutomatedPlayers::RunGame(int32_t id) {
    // A game waiting for its players has no turn for the automated ones yet,
    // and a finished game none any more.
    if (m_manager.Queries().IsWaitingForPlayers(id) || m_manager.Table().IsGameCompleted(id)) return 0;
    const std::string game = m_manager.Queries().GetGameName(id);
    int handed = 0;
    // A negative race number ends the walk. After Stop the flag stays set, so a direct call then
    // hands over nothing until Start clears it.
    for (int32_t race = m_manager.Queries().FirstAutomatedRace(id); race >= 0 && !Stopping();
         race = m_manager.Queries().NextAutomatedRace(id, race)) {
        int32_t number = 0;
        // Also fills number, which picks the command line below, so the lookup has to come after
        // this call.
        const std::string report = m_manager.Queries().AutomatedRaceReportPath(id, race, number);
        if (report.empty()) continue;  // fed this turn already
        const auto own = m_settings.commands.find(number);
        const std::vector<std::string> command =
            SplitCommand(own != m_settings.commands.end() ? own->second : m_settings.defaultCommand);
        const std::string who =
            "race " + std::to_string(race) + " of game \"" + VORLAX_KERNEL::PrintableName(game) + "\"";
        if (command.empty()) {
            if (m_log) m_log("! No automated player is set for the automated " + who + ".\n");
            continue;
        }
        const std::string folder = fs::path(report).parent_path().string() + "/ai";
        std::string orders, why;
        if (!RunPlayer(command, report, folder, orders, why)) {
            if (Stopping()) {
                // Cut short by the stop: the next start feeds the race again.
                m_manager.Queries().AutomatedRaceNotFed(id, race);
                break;
            }
            if (m_log) m_log("! The automated player of " + who + " gave no orders: " + why + ".\n");
            continue;
        }
        // Asked for after the player has ended, which can be minutes after the report was read.
        const std::string header = m_manager.Queries().AutomatedOrderHeader(id, race);
        if (header.empty()) continue;  // the game went away meanwhile
        // The process id keeps hosts that share a work folder apart, and the counter keeps this
        // host's files apart: the first file of process 4711 is ai4711_1.txt.
        const std::string path =
            m_workFolder + "/ai" + std::to_string(::getpid()) + "_" + std::to_string(++m_files) + ".txt";
        {
            // The inner scope closes the stream, and so writes out its buffer, before the path is
            // handed over. The line break before #finish keeps it on its own line when the orders
            // end without one.
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << header << orders << "\r\n#finish\r\n#end\r\n";
            if (!out) {
                if (m_log) m_log("! Can't write the orders of the automated " + who + ".\n");
                continue;
            }
        }
        // The file is removed as soon as this returns, so the receiver must have read or copied it
        // by then.
        if (m_handOver) m_handOver(path);
        std::error_code ec;
        fs::remove(path, ec);
        ++handed;
    }
    return handed;
}

// Holds the shared lock from before the start until the player has been reaped. Every false return
// sets why; orders counts only when the result is true.
bool AutomatedPlayers::RunPlayer(const std::vector<std::string>& command, const std::string& reportPath,
                                 const std::string& folder, std::string& orders, std::string& why) {
    orders.clear();
    std::error_code ec;
    fs::create_directories(folder, ec);
    SharedLock shared(m_settings.lockPath);
    if (!shared.Take([this] { return Stopping(); })) {
        why = Stopping() ? "the server stops" : "the lock file \"" + m_settings.lockPath + "\" can't be used";
        return false;
    }
    const int input = ::open(reportPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (input < 0) {
        why = "its report \"" + reportPath + "\" can't be read";
        return false;
    }
    // Everything the child needs is made before the fork.
    std::vector<std::string> words = command;
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    int pipeFds[2] = {-1, -1};
    if (null < 0 || ::pipe2(pipeFds, O_CLOEXEC) != 0) {
        if (null >= 0) ::close(null);
        ::close(input);
        why = "no pipe for it";
        return false;
    }
    const pid_t pid = ::fork();
    // Other threads are not copied by the fork, and a lock they held would stay locked here, so
    // the child makes only system calls before exec. The dup2 copies lose the close-on-exec flag,
    // which leaves the program with just its three standard streams. Exit code 127 tells the
    // parent that exec failed.
    if (pid == 0) {
        ::dup2(input, 0);
        ::dup2(null, 1);
        ::dup2(pipeFds[1], 2);
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        (void)::nice(19);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(input);
    ::close(null);
    ::close(pipeFds[1]);
    // The parent's copy of the write end is closed by now; while it was open, reading would not
    // reach the end of the stream after the player finished.
    if (pid < 0) {
        ::close(pipeFds[0]);
        why = "it could not be started";
        return false;
    }
    // Counted from the start of the player, so time spent waiting for the lock file is not charged
    // to it. The steady clock ignores changes of the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(m_settings.timeLimitSeconds);
    bool late = false, stopped = false, tooLong = false;
    for (;;) {
        pollfd p{pipeFds[0], POLLIN, 0};
        // The 50 ms limit brings the loop round to the stop and deadline tests even when the
        // player is silent.
        const int ready = ::poll(&p, 1, 50);
        if (ready > 0) {
            char buffer[4096];
            const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
            if (n > 0) {
                orders.append(buffer, static_cast<size_t>(n));
                if (orders.size() > kMaxOrders) tooLong = true;
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                break;  // the player closed its standard error
            }
        } else if (ready < 0 && errno != EINTR) {
            break;
        }
        stopped = Stopping();
        late = std::chrono::steady_clock::now() > deadline;
        if (stopped || late || tooLong) break;
    }
    ::close(pipeFds[0]);
    int status = 0;
    // Standard error is closed: the player ends now, or is ended at the time limit.
    while (!stopped && !late && !tooLong && ::waitpid(pid, &status, WNOHANG) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        stopped = Stopping();
        late = std::chrono::steady_clock::now() > deadline;
    }
    // The wait above tests the flags before waitpid, so once one is set the child has not been
    // reaped and pid still names it for the kill. The blocking waitpid then collects it, so no
    // zombie is left.
    if (stopped || late || tooLong) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        why = stopped ? "the server stops"
              : late  ? "it ran past its time limit and was ended"
                      : "its orders are too long";
        orders.clear();
        return false;
    }
    // Other exit codes do not void the orders: a player that wrote some and ended with 1 is still
    // taken.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
        why = "\"" + command.front() + "\" could not be started";
        return false;
    }
    if (orders.find_first_not_of(" \t\r\n") == std::string::npos) {
        why = "it wrote nothing";
        return false;
    }
    return true;
}

}  // namespace KORBAST_HOST
