#pragma once
// One connection of the direct TCP protocol, server side: the banner and the
// game list, the login dialogue, then the race's commands ("info", "list
// messages", "report T [P]", "read <name>", "order", "quit") until the peer
// leaves, quits or stays silent longer than the socket's time-out. Every line
// from the peer is bounded; an uploaded text is capped. Runs on the thread
// that calls Run; the socket's Abort ends it from another thread.
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "server/host/DirectGameService.h"

namespace net {
class Sock;
}

namespace KORBAST_HOST {

// Failed logins per peer address and race: after kMaxFailures within the
// window that race is refused to that address for a while, without asking
// the games. Players who share an address (behind one router) are not
// locked out by someone guessing another race's password.
class LoginLimiter {
public:
    using Clock = std::function<int64_t()>;  // seconds
    explicit LoginLimiter(Clock clock = {});

    bool Allowed(const std::string& peer, const std::string& game, const std::string& race);
    void Failed(const std::string& peer, const std::string& game, const std::string& race);
    void Succeeded(const std::string& peer, const std::string& game, const std::string& race);

    static constexpr int kMaxFailures = 5;
    static constexpr int64_t kWindowSeconds = 600;
    static constexpr int64_t kBlockSeconds = 60;

private:
    struct Record {
        int failures = 0;
        int64_t first = 0;
        int64_t blockedUntil = 0;
    };
    int64_t Now() const;
    static std::string Key(const std::string& peer, const std::string& game, const std::string& race);

    Clock m_clock;
    std::mutex m_lock;
    std::map<std::string, Record> m_records;
};

class DirectSession {
public:
    using LogSink = std::function<void(const std::string& line)>;

    DirectSession(net::Sock& sock, IDirectGameService& service, LoginLimiter& limiter, std::string peer, LogSink log);
    // Runs on the session's thread once the game has taken the login (game
    // and race as the peer typed them); false refuses the session (its
    // address holds its share of the connections).
    using LoginGate = std::function<bool(const std::string& game, const std::string& race)>;
    void OnLogin(LoginGate loggedIn) { m_loggedIn = std::move(loggedIn); }
    void Run();

    // The second line of the greeting: clients look for its first 20 characters.
    static constexpr const char* kBanner = "Ferund Vorlax Server 1.00 (Korbast)";
    static constexpr int kMaxLine = 4095;
    static constexpr size_t kMaxUpload = 1 << 20;
    // The largest turn and report part a "report" command may name.
    static constexpr int64_t kMaxTurn = 1000000;
    static constexpr int64_t kMaxPart = 9999;

private:
    bool Send(const std::string& text);
    // A line without its line end; false when the peer left, timed out or
    // sent a line longer than allowed.
    bool ReadLine(std::string& line);
    bool Login();
    bool Command(const std::string& line);
    bool SendReport(int turn, int prep);
    bool SendMessage(const std::string& name);
    bool ReceiveText();
    void Log(const std::string& line);

    net::Sock& m_sock;
    IDirectGameService& m_service;
    LoginLimiter& m_limiter;
    std::string m_peer;
    LogSink m_log;
    std::string m_game;
    std::string m_race;
    std::string m_password;  // held for the session's queries, never logged
    LoginGate m_loggedIn;
};

}  // namespace KORBAST_HOST
