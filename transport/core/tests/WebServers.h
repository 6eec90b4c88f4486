#pragma once
// Real web servers for the web tests, each on a free loopback port in a
// temporary folder and stopped by the process id the test started: nginx in
// front of a small recorder script that keeps every request and answers
// with the file of its query, and tinyproxy as an HTTP proxy (with basic
// authentication when asked).
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/net/tests/RealServers.h"

namespace webservers {

namespace fs = std::filesystem;

inline pid_t Spawn(const std::vector<std::string>& args, const fs::path& out) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        const int in = ::open("/dev/null", O_RDONLY);
        ::dup2(in, 0);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

inline void Stop(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
}

class AccessPoint {
public:
    AccessPoint() : work(realservers::MakeWorkFolder("web")) {
        fs::create_directories(work / "answers");
        fs::create_directories(work / "ng/logs");
        fs::create_directories(work / "ng/tmp");
        const uint16_t recorderPort = realservers::FreePort();
        // Named from the source root: a compiler cache may hand the compiler
        // relative paths, and then __FILE__ would depend on the build folder.
        const std::string script = fs::path(ZELK_SOURCE_DIR) / "transport/core/tests/data/web/recorder.py";
        m_recorder = Spawn({"/usr/bin/python3", script, std::to_string(recorderPort), (work / "answers").string(),
                            (work / "requests.log").string()},
                           work / "recorder.out");
        realservers::WaitForPort(recorderPort);
        port = realservers::FreePort();
        const fs::path ng = work / "ng";
        std::ofstream(ng / "nginx.conf") << "daemon off; pid " << (ng / "nginx.pid").string() << "; error_log "
                                         << (ng / "logs/error.log").string() << ";\nevents {}\nhttp { access_log "
                                         << (ng / "logs/access.log").string() << "; client_body_temp_path "
                                         << (ng / "tmp").string() << "; proxy_temp_path " << (ng / "tmp").string()
                                         << "; fastcgi_temp_path " << (ng / "tmp").string() << "; uwsgi_temp_path "
                                         << (ng / "tmp").string() << "; scgi_temp_path " << (ng / "tmp").string()
                                         << ";\n  server { listen 127.0.0.1:" << port
                                         << "; location / { proxy_pass http://127.0.0.1:" << recorderPort
                                         << "; } } }\n";
        m_nginx = Spawn({"/usr/sbin/nginx", "-p", ng.string(), "-c", (ng / "nginx.conf").string()}, work / "nginx.out");
        realservers::WaitForPort(port);
    }
    ~AccessPoint() {
        Stop(m_nginx);
        Stop(m_recorder);
        std::error_code ec;
        fs::remove_all(work, ec);
    }
    std::string Url(const char* path = "/ap.php") const { return "http://127.0.0.1:" + std::to_string(port) + path; }
    // The answer to requests whose query is key ("get=games").
    void Answer(const std::string& key, const std::string& xml) {
        std::string name = key;
        for (char& c : name)
            if (c == '=' || c == '&') c = '_';
        std::ofstream(work / "answers" / (name + ".xml"), std::ios::binary) << xml;
    }
    // The recorded requests: each the lines "REQUEST ...", "HEADER ..." and "BODY ...".
    struct Request {
        std::string line;
        std::vector<std::string> headers;
        std::string body;
    };
    std::vector<Request> Requests() const {
        std::vector<Request> out;
        std::ifstream in(work / "requests.log", std::ios::binary);
        std::string l;
        while (std::getline(in, l)) {
            if (l.rfind("REQUEST ", 0) == 0)
                out.push_back({l.substr(8), {}, {}});
            else if (!out.empty() && l.rfind("HEADER ", 0) == 0)
                out.back().headers.push_back(l.substr(7));
            else if (!out.empty() && l.rfind("BODY ", 0) == 0)
                out.back().body = l.substr(5);
        }
        return out;
    }
    void ClearRequests() { fs::remove(work / "requests.log"); }

    fs::path work;
    uint16_t port = 0;

private:
    pid_t m_recorder = -1;
    pid_t m_nginx = -1;
};

class TinyProxy {
public:
    TinyProxy(const char* user, const char* password) : work(realservers::MakeWorkFolder("tinyproxy")) {
        port = realservers::FreePort();
        std::ofstream conf(work / "tp.conf");
        conf << "Port " << port << "\nListen 127.0.0.1\nTimeout 30\nAllow 127.0.0.1\nPidFile \""
             << (work / "tp.pid").string() << "\"\nLogFile \"" << (work / "tp.log").string() << "\"\n";
        if (user) conf << "BasicAuth " << user << " " << password << "\n";
        conf.close();
        m_pid = Spawn({"/usr/bin/tinyproxy", "-d", "-c", (work / "tp.conf").string()}, work / "tp.out");
        realservers::WaitForPort(port);
    }
    ~TinyProxy() {
        Stop(m_pid);
        std::error_code ec;
        fs::remove_all(work, ec);
    }
    fs::path work;
    uint16_t port = 0;

private:
    pid_t m_pid = -1;
};

}  // namespace webservers
