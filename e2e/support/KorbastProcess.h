#pragma once
// The korbast program as the end-to-end tests run it: one command ("korbast
// ctl ...") waited for, or the host as a child process stopped when the test
// ends. The including test defines KORBAST_PROGRAM, the program's path.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testsupport/Wait.h"

extern char** environ;

namespace korbastprocess {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct SRun {
    int exit = -1;
    std::string out;
    std::string err;
};

inline std::string ReadOutput(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the korbast program with the arguments and waits for it; its output
// goes through files in the folder.
inline SRun RunKorbast(const fs::path& folder, const std::vector<std::string>& args) {
    static int runs = 0;
    const fs::path out = folder / ("out" + std::to_string(++runs)), err = folder / ("err" + std::to_string(runs));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv{const_cast<char*>("korbast")};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    SRun run;
    if (posix_spawn(&pid, KORBAST_PROGRAM, &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = ReadOutput(out);
    run.err = ReadOutput(err);
    return run;
}

// The korbast host as a child process, stopped (or killed) when the test ends.
class Host {
public:
    Host(fs::path ini, fs::path output) : m_ini(std::move(ini)), m_output(std::move(output)) {}
    ~Host() { Stop(); }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    bool Start() {
        m_pid = ::fork();
        if (m_pid == 0) {
            const int fd = ::open(m_output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (fd >= 0) {
                ::dup2(fd, 1);
                ::dup2(fd, 2);
                ::close(fd);
            }
            ::execl(KORBAST_PROGRAM, "korbast", "--config", m_ini.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return m_pid > 0;
    }
    // SIGKILL: nothing of the program runs after it.
    void Kill() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = 0;
    }
    // SIGTERM and a clean end within the limit, else SIGKILL; true when it exited with 0.
    bool Stop(std::chrono::milliseconds limit = 30s) {
        if (m_pid <= 0) return false;
        ::kill(m_pid, SIGTERM);
        int status = 0;
        if (!testsupport::PollUntil([&] { return ::waitpid(m_pid, &status, WNOHANG) == m_pid; }, limit)) {
            Kill();
            return false;
        }
        m_pid = 0;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    fs::path m_ini, m_output;
    pid_t m_pid = 0;
};

}  // namespace korbastprocess
