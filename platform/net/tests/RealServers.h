#pragma once
// Real servers for tests, started on free loopback ports in temporary
// folders: dovecot's POP3 server over a Maildir, aiosmtpd delivering into a
// Maildir, a SOCKS5 proxy and nginx serving a folder. All are Debian
// packages the set-up script installs.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace realservers {

namespace fs = std::filesystem;

// True when a socket of this type may take the port on this address.
inline bool PortFree(int type, uint32_t address, uint16_t port) {
    const int fd = ::socket(AF_INET, type, 0);
    if (fd < 0) return false;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(address);
    const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    ::close(fd);
    return free;
}

// True when a datagram socket may take the port on every address. The stream
// probe below says nothing of datagram sockets, and the chat clients of other
// tests hold ephemeral datagram ports from the same range.
inline bool DatagramPortFree(uint16_t port) { return PortFree(SOCK_DGRAM, INADDR_ANY, port); }

// True when a stream socket may take the port on loopback.
inline bool StreamPortFree(uint16_t port) { return PortFree(SOCK_STREAM, INADDR_LOOPBACK, port); }

// The lowest port of the system's ephemeral range, which outgoing connections
// and unbound sockets are given ports from.
inline uint16_t EphemeralLow() {
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    unsigned low = 0;
    if (!(range >> low) || low > 65535) return 32768;
    return uint16_t(low);
}

// A loopback port no socket holds now, for streams and for datagrams (the
// host's chat server listens on datagrams). The port lies below the system's
// ephemeral range: a test that stops and starts a server on one port (a host
// killed and started again) would otherwise now and then find it taken by
// another test's outgoing connection in between. Each is handed out once per
// process: two servers of one test asking in turn would otherwise now and then
// be given the same port, the second then failing to listen on it.
inline uint16_t FreePort() {
    static std::mutex lock;
    static std::set<uint16_t> given;
    static uint32_t state =
        uint32_t(::getpid()) * 2654435761u ^ uint32_t(std::chrono::steady_clock::now().time_since_epoch().count());
    std::lock_guard<std::mutex> hold(lock);
    constexpr uint16_t kLowest = 20000;
    const uint16_t high = EphemeralLow();
    if (high > kLowest + 1000) {
        for (int attempt = 0; attempt < 200; ++attempt) {
            state = state * 1664525u + 1013904223u;
            const uint16_t port = uint16_t(kLowest + (state >> 8) % (high - kLowest));
            if (given.count(port) || !StreamPortFree(port) || !DatagramPortFree(port)) continue;
            given.insert(port);
            return port;
        }
    }
    // No room below the ephemeral range: a port the system picks.
    uint16_t port = 0;
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        socklen_t length = sizeof sa;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length);
        ::close(fd);
        port = ntohs(sa.sin_port);
        if (DatagramPortFree(port) && given.insert(port).second) break;
    }
    return port;
}

// Waits for a server to listen (up to 30 s: a busy machine starts Python slowly).
inline bool WaitForPort(uint16_t port) {
    for (int i = 0; i < 600; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
        ::close(fd);
        if (up) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

inline std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Ends a server started in the background: SIGTERM, then waits (up to ten
// seconds) until it is gone, so its folder can be removed without the server
// still writing into it. A process that exited but was not reaped by its
// parent (a zombie) counts as gone.
inline void StopProcess(pid_t pid) {
    if (pid <= 0 || ::kill(pid, SIGTERM) != 0) return;
    for (int i = 0; i < 1000; ++i) {
        if (::kill(pid, 0) != 0) return;
        std::string state;
        std::ifstream(("/proc/" + std::to_string(pid) + "/stat").c_str()) >> state >> state >> state;
        if (state == "Z") return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
inline void StopProcess(const std::string& pidText) {
    if (!pidText.empty()) StopProcess(static_cast<pid_t>(std::atoi(pidText.c_str())));
}

inline fs::path MakeWorkFolder(const char* name) {
    const fs::path dir = fs::temp_directory_path() / (std::string(name) + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

class Dovecot {
public:
    Dovecot() : m_dir(MakeWorkFolder("zelk_pop3_")), m_port(FreePort()) {
        const passwd* user = ::getpwnam("dovecot");
        if (!user || ::geteuid() != 0) return;
        const fs::path maildir = m_dir / "mail" / "u1" / "Maildir";
        for (const char* sub : {"cur", "new", "tmp"}) fs::create_directories(maildir / sub);
        fs::create_directories(m_dir / "run");
        fs::create_directories(m_dir / "log");
        std::ofstream(m_dir / "passwd") << "player:{PLAIN}secret:" << user->pw_uid << ":" << user->pw_gid
                                        << "::" << (m_dir / "mail" / "u1").string() << "\n";
        WriteConfig();
        m_maildir = maildir;
        m_ready = true;
    }
    ~Dovecot() {
        StopProcess(ReadAll(m_dir / "run" / "master.pid"));
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    void AddMail(const std::string& name, const std::string& text) {
        std::ofstream(m_maildir / "new" / name, std::ios::binary) << text;
    }
    // Another mailbox, before Start: its Maildir is <Folder()>/mail/<name>/Maildir.
    fs::path AddUser(const std::string& name, const std::string& password) {
        const passwd* user = ::getpwnam("dovecot");
        const fs::path home = m_dir / "mail" / name;
        for (const char* sub : {"cur", "new", "tmp"}) fs::create_directories(home / "Maildir" / sub);
        if (user)
            std::ofstream(m_dir / "passwd", std::ios::app) << name << ":{PLAIN}" << password << ":" << user->pw_uid
                                                           << ":" << user->pw_gid << "::" << home.string() << "\n";
        return home / "Maildir";
    }
    bool Start() {
        if (!m_ready) return false;
        const std::string own = "chown -R dovecot:dovecot " + (m_dir / "mail").string() + " && chmod 755 " +
                                m_dir.string() + " " + (m_dir / "run").string();
        if (std::system(own.c_str()) != 0) return false;
        // Dovecot binds its port before it detaches, so a port another
        // program took since it was chosen makes it fail at once: it is tried
        // again on another.
        const std::string start = "dovecot -c " + (m_dir / "dovecot.conf").string() + " </dev/null >/dev/null 2>&1";
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (attempt > 0) {
                m_port = FreePort();
                WriteConfig();
            }
            if (std::system(start.c_str()) == 0) return WaitForPort(m_port);
        }
        return false;
    }
    uint16_t Port() const { return m_port; }
    fs::path Folder() const { return m_dir; }

private:
    void WriteConfig() {
        std::ofstream conf(m_dir / "dovecot.conf");
        conf << "protocols = pop3\nlisten = 127.0.0.1\nbase_dir = " << (m_dir / "run").string()
             << "\nstate_dir = " << (m_dir / "run").string()
             << "\nlog_path = " << (m_dir / "log" / "dovecot.log").string()
             << "\nssl = no\ndisable_plaintext_auth = no\nauth_mechanisms = plain login\n"
                "mail_location = maildir:~/Maildir\ndefault_login_user = dovenull\ndefault_internal_user = dovecot\n"
                "default_internal_group = dovecot\nfirst_valid_uid = 100\n"
                "passdb {\n  driver = passwd-file\n  args = "
             << (m_dir / "passwd").string()
             << "\n}\nuserdb {\n  driver = passwd-file\n  args = " << (m_dir / "passwd").string()
             << "\n}\nservice pop3-login {\n  inet_listener pop3 {\n    address = 127.0.0.1\n    port = " << m_port
             << "\n  }\n  inet_listener pop3s {\n    port = 0\n  }\n  chroot =\n}\nservice anvil {\n  chroot =\n}\n";
        conf.close();
    }

    fs::path m_dir;
    fs::path m_maildir;
    uint16_t m_port;
    bool m_ready = false;
};

// aiosmtpd delivering every accepted mail into a Maildir ("out/new").
class Aiosmtpd {
public:
    Aiosmtpd() : m_dir(MakeWorkFolder("zelk_smtp_")), m_port(FreePort()) {
        for (const char* sub : {"cur", "new", "tmp"}) fs::create_directories(m_dir / "out" / sub);
    }
    ~Aiosmtpd() {
        Stop();
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    bool Start() {
        const std::string start = "/usr/bin/python3 -m aiosmtpd -n -l 127.0.0.1:" + std::to_string(m_port) +
                                  " -c aiosmtpd.handlers.Mailbox " + (m_dir / "out").string() + " </dev/null >" +
                                  (m_dir / "smtp.log").string() + " 2>&1 & echo $! > " + (m_dir / "pid").string();
        return std::system(start.c_str()) == 0 && WaitForPort(m_port);
    }
    void Stop() {
        const std::string pid = ReadAll(m_dir / "pid");
        if (!pid.empty()) {
            StopProcess(pid);
            fs::remove(m_dir / "pid");
        }
    }
    // The delivered mails, waiting up to ten seconds for the expected count.
    std::vector<fs::path> Delivered(size_t expected) {
        std::vector<fs::path> mails;
        for (int i = 0; i < 200; ++i) {
            mails.clear();
            for (const auto& entry : fs::directory_iterator(m_dir / "out" / "new")) mails.push_back(entry.path());
            if (mails.size() >= expected) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return mails;
    }
    uint16_t Port() const { return m_port; }
    fs::path Folder() const { return m_dir; }

private:
    fs::path m_dir;
    uint16_t m_port;
};

// An SMTP server (aiosmtpd) that takes mail only after a login, as a mail
// provider's server does: it offers the mechanisms given (AUTH PLAIN and
// AUTH LOGIN by default) with its own prompts, knows one user, notes every
// login it answers in Logins(), and keeps each mail in a Maildir. With
// `refuseFirstData` it keeps the first copy of each mail (known by its
// Message-ID) but answers it with 451, as a client stopped right after the
// server took a mail would have seen nothing.
class LoginSmtpd {
public:
    LoginSmtpd(std::string user, std::string password, std::vector<std::string> mechanisms = {"PLAIN", "LOGIN"},
               bool refuseFirstData = false)
        : m_dir(MakeWorkFolder("zelk_smtpauth_")), m_port(FreePort()) {
        for (const char* sub : {"cur", "new", "tmp"}) fs::create_directories(m_dir / "out" / sub);
        std::string excluded;
        for (const char* m : {"PLAIN", "LOGIN"}) {
            bool offered = false;
            for (const std::string& o : mechanisms) offered = offered || o == m;
            if (!offered) excluded += std::string(excluded.empty() ? "" : ", ") + "'" + m + "'";
        }
        std::ofstream(m_dir / "smtpd.py") << R"(import email, os, signal, sys, time, uuid
from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword
folder, port, user, password, refuse = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5] == '1'
seen = set()
def note(text):
    with open(os.path.join(folder, 'logins'), 'a') as f:
        f.write(text + '\n')
def authenticator(server, session, envelope, mechanism, data):
    ok = isinstance(data, LoginPassword) and data.login == user.encode() and data.password == password.encode()
    note('%s %s' % (mechanism, 'ok' if ok else 'refused'))
    return AuthResult(success=ok, handled=False)
class Keep:
    async def handle_DATA(self, server, session, envelope):
        name = '%d.%s.smtpd' % (time.time_ns(), uuid.uuid4().hex)
        tmp = os.path.join(folder, 'out', 'tmp', name)
        with open(tmp, 'wb') as f:
            f.write(envelope.original_content)
        os.rename(tmp, os.path.join(folder, 'out', 'new', name))
        key = email.message_from_bytes(envelope.original_content).get('Message-ID') or envelope.original_content
        if refuse and key not in seen:
            seen.add(key)
            return '451 4.3.0 Try again later'
        return '250 OK'
Controller(Keep(), hostname='127.0.0.1', port=port, authenticator=authenticator, auth_required=True,
           auth_require_tls=False, auth_exclude_mechanism=[)"
                                          << excluded << R"(]).start()
signal.sigwait({signal.SIGTERM, signal.SIGINT})
)";
        m_args = (m_dir / "smtpd.py").string() + " " + m_dir.string() + " " + std::to_string(m_port) + " '" + user +
                 "' '" + password + "' " + (refuseFirstData ? "1" : "0");
    }
    ~LoginSmtpd() {
        Stop();
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    bool Start() {
        const std::string start = "/usr/bin/python3 " + m_args + " </dev/null >" + (m_dir / "smtpd.log").string() +
                                  " 2>&1 & echo $! > " + (m_dir / "pid").string();
        return std::system(start.c_str()) == 0 && WaitForPort(m_port);
    }
    void Stop() {
        const std::string pid = ReadAll(m_dir / "pid");
        if (pid.empty()) return;
        StopProcess(pid);
        fs::remove(m_dir / "pid");
    }
    // The mails kept, waiting up to 30 seconds for the expected count.
    std::vector<fs::path> Delivered(size_t expected) {
        std::vector<fs::path> mails;
        for (int i = 0; i < 600; ++i) {
            mails.clear();
            for (const auto& entry : fs::directory_iterator(m_dir / "out" / "new")) mails.push_back(entry.path());
            if (mails.size() >= expected) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::sort(mails.begin(), mails.end());
        return mails;
    }
    // "PLAIN ok", "LOGIN refused"...: one line per login answered.
    std::string Logins() const { return ReadAll(m_dir / "logins"); }
    std::string Log() const { return ReadAll(m_dir / "smtpd.log"); }
    uint16_t Port() const { return m_port; }

private:
    fs::path m_dir;
    uint16_t m_port;
    std::string m_args;
};

// An SMTP server (aiosmtpd) that delivers each mail into the Maildir of
// every recipient's local part under a mail root laid out as the Dovecot
// class's (<root>/<local part>/Maildir), owned by dovecot so its POP3 server
// can hand the mail out: one mail system for every address of a test.
class MailRouter {
public:
    explicit MailRouter(fs::path mailRoot)
        : m_root(std::move(mailRoot)), m_dir(MakeWorkFolder("zelk_router_")), m_port(FreePort()) {}
    ~MailRouter() {
        Stop();
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    bool Start() {
        std::ofstream(m_dir / "router.py") << R"(import os, pwd, signal, sys, time, uuid
from aiosmtpd.controller import Controller
root, port = sys.argv[1], int(sys.argv[2])
owner = pwd.getpwnam('dovecot')
class Router:
    async def handle_DATA(self, server, session, envelope):
        for rcpt in envelope.rcpt_tos:
            local = rcpt.split('@')[0].lower()
            if not local or '/' in local or local.startswith('.'):
                continue
            box = os.path.join(root, local, 'Maildir')
            for sub in ('tmp', 'new', 'cur'):
                os.makedirs(os.path.join(box, sub), exist_ok=True)
            for path in (os.path.join(root, local), box) + tuple(os.path.join(box, s) for s in ('tmp', 'new', 'cur')):
                os.chown(path, owner.pw_uid, owner.pw_gid)
            name = '%d.%s.router' % (time.time_ns(), uuid.uuid4().hex)
            tmp = os.path.join(box, 'tmp', name)
            with open(tmp, 'wb') as f:
                f.write(envelope.original_content)
            os.chown(tmp, owner.pw_uid, owner.pw_gid)
            os.rename(tmp, os.path.join(box, 'new', name))
        return '250 OK'
Controller(Router(), hostname='127.0.0.1', port=port).start()
signal.sigwait({signal.SIGTERM, signal.SIGINT})
)";
        const std::string start = "/usr/bin/python3 " + (m_dir / "router.py").string() + " " + m_root.string() + " " +
                                  std::to_string(m_port) + " </dev/null >" + (m_dir / "router.log").string() +
                                  " 2>&1 & echo $! > " + (m_dir / "pid").string();
        return std::system(start.c_str()) == 0 && WaitForPort(m_port);
    }
    void Stop() {
        const std::string pid = ReadAll(m_dir / "pid");
        if (pid.empty()) return;
        StopProcess(pid);
        fs::remove(m_dir / "pid");
    }
    uint16_t Port() const { return m_port; }
    std::string Log() const { return ReadAll(m_dir / "router.log"); }

private:
    fs::path m_root;
    fs::path m_dir;
    uint16_t m_port;
};

// A SOCKS5 proxy (microsocks) on a free loopback port, with or without a
// user and password.
class Microsocks {
public:
    Microsocks(const char* user, const char* password) : port(FreePort()) {
        m_pid = ::fork();
        if (m_pid == 0) {
            const std::string p = std::to_string(port);
            if (user)
                ::execl("/usr/bin/microsocks", "microsocks", "-i", "127.0.0.1", "-p", p.c_str(), "-u", user, "-P",
                        password, nullptr);
            else
                ::execl("/usr/bin/microsocks", "microsocks", "-i", "127.0.0.1", "-p", p.c_str(), nullptr);
            ::_exit(127);
        }
        WaitForPort(port);
    }
    ~Microsocks() {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
    uint16_t port;

private:
    pid_t m_pid;
};

// nginx serving the files of a folder (Root()) on a free loopback port.
class StaticWeb {
public:
    StaticWeb() : m_dir(MakeWorkFolder("zelk_www_")), port(FreePort()) {
        fs::create_directories(m_dir / "www");
        fs::create_directories(m_dir / "logs");
        fs::create_directories(m_dir / "tmp");
        const std::string tmp = (m_dir / "tmp").string();
        std::ofstream(m_dir / "nginx.conf")
            << "daemon off; pid " << (m_dir / "nginx.pid").string() << "; error_log "
            << (m_dir / "logs/error.log").string() << ";\nevents {}\nhttp { access_log "
            << (m_dir / "logs/access.log").string() << "; client_body_temp_path " << tmp << "; proxy_temp_path " << tmp
            << "; fastcgi_temp_path " << tmp << "; uwsgi_temp_path " << tmp << "; scgi_temp_path " << tmp
            << ";\n  server { listen 127.0.0.1:" << port << "; root " << (m_dir / "www").string() << "; } }\n";
        m_pid = ::fork();
        if (m_pid == 0) {
            const std::string prefix = m_dir.string(), conf = (m_dir / "nginx.conf").string();
            std::freopen("/dev/null", "r", stdin);
            std::freopen((m_dir / "nginx.out").c_str(), "a", stdout);
            std::freopen((m_dir / "nginx.out").c_str(), "a", stderr);
            ::execl("/usr/sbin/nginx", "nginx", "-p", prefix.c_str(), "-c", conf.c_str(), nullptr);
            ::_exit(127);
        }
        WaitForPort(port);
    }
    ~StaticWeb() {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    fs::path Root() const { return m_dir / "www"; }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
    // The request lines nginx logged so far.
    std::string AccessLog() const { return ReadAll(m_dir / "logs/access.log"); }

private:
    fs::path m_dir;

public:
    uint16_t port;

private:
    pid_t m_pid = -1;
};

}  // namespace realservers
