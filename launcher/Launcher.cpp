/*
 * Runs a command as a low-priority child process and waits for it to end. Run() passes its
 * arguments through BuildCommand(), and Start() finds the program with FindProgram(), forks and
 * executes it. A close-on-exec pipe between the two processes tells a failed exec from a running
 * program. ShowMessage() is independent of this path and picks the terminal or the system log.
 */
#include "launcher/Launcher.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ostream>

namespace LAUNCHER {

namespace {

// What exec would search when the caller left PATH unset.
constexpr const char* kDefaultSearchPath = "/usr/local/bin:/usr/bin:/bin";

bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    // The file type is tested as well, because folders can pass the X_OK check.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Reads exactly one int from a pipe; false at end of file (the exec succeeded).
bool ReadErrno(int fd, int& error) {
    char* out = reinterpret_cast<char*>(&error);
    size_t got = 0;
    while (got < sizeof error) {
        // A pipe may deliver fewer bytes than asked for, so the rest is read behind what has
        // already come.
        const ssize_t n = ::read(fd, out + got, sizeof error - got);
        if (n > 0) {
            got += size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    return got == sizeof error;
}

void WaitFor(pid_t pid) {
    int status = 0;
    // Only an interrupted wait is repeated. The child's exit status is dropped.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// Starts the program; returns 0, or the errno that kept it from starting.
int Start(const std::vector<std::string>& command, pid_t& child) {
    const char* searchPath = std::getenv("PATH");
    const std::string path = FindProgram(command.front(), searchPath ? searchPath : kDefaultSearchPath);
    if (path.empty()) return ENOENT;

    // Everything the child touches is prepared before the fork.
    std::vector<char*> argv;
    // One more than the words, for the null pointer that execv() needs at the end. The entries
    // point into command, which must stay unchanged until the exec.
    argv.reserve(command.size() + 1);
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int report[2];
    // A successful exec closes the child's write end through O_CLOEXEC, and the parent reads end
    // of file.
    if (::pipe2(report, O_CLOEXEC) != 0) return errno;
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        // Saved first, since close() may overwrite errno.
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        return error;
    }
    if (pid == 0) {
        // A caller that gives up on Tromlet (a time-out kills it) must not
        // leave the player running on its own.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl() took effect, no signal will come; the changed parent
        // id reveals that.
        if (::getppid() != parent) ::_exit(127);
        ::setpriority(PRIO_PROCESS, 0, 19);
        ::execv(path.c_str(), argv.data());
        const int error = errno;
        ssize_t ignored = ::write(report[1], &error, sizeof error);
        (void)ignored;
        ::_exit(127);
    }
    ::close(report[1]);
    int error = 0;
    // The parent's own write end had to be closed first, or this read would never meet end of
    // file.
    const bool failed = ReadErrno(report[0], error);
    ::close(report[0]);
    if (failed) {
        // Collects the failed child, so it does not stay behind as a zombie.
        WaitFor(pid);
        // Zero would mean success to the caller, so it is replaced.
        return error != 0 ? error : ENOEXEC;
    }
    child = pid;
    return 0;
}

}  // namespace

std::vector<std::string> BuildCommand(const std::vector<std::string>& arguments) {
    std::vector<std::string> command = arguments;
    // Quotes go only from a first word that contains a space: "my player" in quotes loses them,
    // "player" in quotes keeps them.
    if (!command.empty() && command.front().find(' ') != std::string::npos) std::erase(command.front(), '"');
    return command;
}

std::string FindProgram(const std::string& program, const std::string& searchPath) {
    if (program.empty()) return {};
    // A path is returned unchecked; a bad one is reported by the exec.
    if (program.find('/') != std::string::npos) return program;
    size_t begin = 0;
    for (;;) {
        const size_t end = searchPath.find(':', begin);
        std::string folder = searchPath.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        // An empty entry means the current folder, as in "/bin::/usr/bin".
        if (folder.empty()) folder = ".";
        const std::string candidate = folder + "/" + program;
        if (IsExecutableFile(candidate)) return candidate;
        if (end == std::string::npos) return {};
        begin = end + 1;
    }
}

std::string StartFailureMessage(int error) {
    return "cmd: Error: " + std::to_string(error) + " (" + std::strerror(error) + ")";
}

void ShowMessage(const std::string& message) {
    // Trailing newlines go, so the terminal branch can add exactly one.
    std::string text = message;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    if (::isatty(STDERR_FILENO)) {
        const std::string line = text + "\n";
        (void)!::write(STDERR_FILENO, line.data(), line.size());
        return;
    }
    ::openlog("tromlet", LOG_PID, LOG_USER);
    ::syslog(LOG_ERR, "%s", text.c_str());
    ::closelog();
}

// Returns kNoArguments for an empty list and otherwise 0, whatever became of the program; a failed
// start shows only in errors.
int Run(const std::vector<std::string>& arguments, std::ostream& errors) {
    if (arguments.empty()) return kNoArguments;
    const std::vector<std::string> command = BuildCommand(arguments);
    pid_t child = -1;
    if (const int error = Start(command, child); error != 0) {
        errors << StartFailureMessage(error) << std::endl;
        return 0;
    }
    WaitFor(child);
    return 0;
}

}  // namespace LAUNCHER
