#include "server/host/DirectSession.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <vector>

#include "platform/net/Sock.h"
#include "server/host/PackedBlocks.h"
#include "server/manager/GamesManager.h"

namespace KORBAST_HOST {

LoginLimiter::LoginLimiter(Clock clock) : m_clock(std::move(clock)) {}

int64_t LoginLimiter::Now() const {
    if (m_clock) return m_clock();
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string LoginLimiter::Key(const std::string& peer, const std::string& game, const std::string& race) {
    // Names in any case are one name here; a long one is known by its start.
    std::string key = peer;
    for (const std::string* name : {&game, &race}) {
        key += '\n';
        for (const char c : name->substr(0, 64)) key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return key;
}

bool LoginLimiter::Allowed(const std::string& peer, const std::string& game, const std::string& race) {
    std::lock_guard lock(m_lock);
    const auto it = m_records.find(Key(peer, game, race));
    return it == m_records.end() || it->second.blockedUntil <= Now();
}

void LoginLimiter::Failed(const std::string& peer, const std::string& game, const std::string& race) {
    std::lock_guard lock(m_lock);
    const int64_t now = Now();
    Record& r = m_records[Key(peer, game, race)];
    if (r.failures == 0 || now - r.first > kWindowSeconds) {
        r.failures = 0;
        r.first = now;
    }
    if (++r.failures >= kMaxFailures) {
        r.blockedUntil = now + kBlockSeconds;
        r.failures = 0;
    }
    // Forget old records so a scan of many addresses cannot grow the table for ever.
    if (m_records.size() > 10000)
        std::erase_if(m_records, [now](const auto& e) {
            return e.second.blockedUntil <= now && now - e.second.first > kWindowSeconds;
        });
}

void LoginLimiter::Succeeded(const std::string& peer, const std::string& game, const std::string& race) {
    std::lock_guard lock(m_lock);
    m_records.erase(Key(peer, game, race));
}

namespace {
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A name from the peer as it may appear in a log line.
std::string Printable(const std::string& s) { return VORLAX_KERNEL::PrintableName(s.substr(0, 64)); }

// A number of a command: decimal digits only, at most `limit`; -1 otherwise.
int64_t CommandNumber(const std::string& word, int64_t limit) {
    if (word.empty() || word.size() > 18 || word.find_first_not_of("0123456789") != std::string::npos) return -1;
    const int64_t value = std::stoll(word);
    return value <= limit ? value : -1;
}

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// A name the protocol's header carries as one word.
bool IsWord(const std::string& s) {
    if (s.empty() || s.size() > 255) return false;
    for (const char c : s)
        if (static_cast<unsigned char>(c) <= 32) return false;
    return true;
}
}  // namespace

DirectSession::DirectSession(net::Sock& sock, IDirectGameService& service, LoginLimiter& limiter, std::string peer,
                             LogSink log)
    : m_sock(sock), m_service(service), m_limiter(limiter), m_peer(std::move(peer)), m_log(std::move(log)) {}

void DirectSession::Log(const std::string& line) {
    if (m_log) m_log(line);
}

bool DirectSession::Send(const std::string& text) { return m_sock.Send(text) == static_cast<int>(text.size()); }

bool DirectSession::ReadLine(std::string& line) {
    char buffer[kMaxLine + 1];
    const int n = m_sock.ReadLine(buffer, kMaxLine);
    if (n <= 0) return false;
    if (buffer[n - 1] != '\n') return false;  // longer than any line of the protocol
    line.assign(buffer, n - 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

void DirectSession::Run() {
    std::string greeting = "Korbast game server\r\n";
    greeting += kBanner;
    greeting += "\r\n";
    for (const SDirectGameLine& g : m_service.ListGames()) {
        char line[512];
        std::snprintf(line, sizeof line, ">> %s size:%.2f planets:%d races:%d/%d options:%s status:%s\r\n",
                      g.name.c_str(), g.size, g.planets, g.races, g.maxRaces,
                      g.options.empty() ? "-" : g.options.c_str(), g.suspended ? "suspended" : "normal");
        greeting += line;
    }
    if (!Send(greeting) || !Login()) return;
    std::string line;
    while (ReadLine(line)) {
        if (!Command(line)) return;
    }
}

bool DirectSession::Login() {
    std::string game, race, password;
    if (!Send("game:") || !ReadLine(game) || !Send("\r\n")) return false;
    if (!Send("player:") || !ReadLine(race) || !Send("\r\n")) return false;
    if (!Send("password:") || !ReadLine(password) || !Send("\r\n")) return false;
    const bool allowed = m_limiter.Allowed(m_peer, game, race);
    if (allowed && IsWord(game) && IsWord(race) && m_service.Login(game, race, password)) {
        m_limiter.Succeeded(m_peer, game, race);
        if (m_loggedIn && !m_loggedIn(game, race)) {
            Log("! Direct login of race \"" + Printable(race) + "\" in game \"" + Printable(game) + "\" from " +
                m_peer + " refused: too many connections from that address.\n");
            Send("Too many connections; try again later.\r\n");
            return false;
        }
        m_game = game;
        m_race = race;
        m_password = password;
        Log("* Direct login of race \"" + Printable(race) + "\" in game \"" + Printable(game) + "\" from " + m_peer +
            ".\n");
        return Send(":");
    }
    if (allowed) m_limiter.Failed(m_peer, game, race);
    // The password itself is never logged.
    Log("! Direct login failed for race \"" + Printable(race) + "\" in game \"" + Printable(game) + "\" from " +
        m_peer + (allowed ? ".\n" : " (too many failures, refused for a while).\n"));
    Send("Authentication failed\r\n");
    return false;
}

bool DirectSession::Command(const std::string& line) {
    const std::string text = Lower(line);
    int turn = -1, prep = -1;
    if (text == "info") {
        int current = -1, latest = -1;
        if (!m_service.QueryInfo(m_game, m_race, m_password, current, latest))
            return Send("Information is not available.\r\n:");
        std::string answer = "*** Information ***\r\n";
        answer += "game = " + m_game + "\r\nrace = " + m_race + "\r\n";
        answer += "turn = " + std::to_string(current) +
                  (latest >= 0 ? "(" + std::to_string(latest) + ")" : std::string()) + "\r\n";
        answer += "*** ----------- ***\r\n:";
        return Send(answer);
    }
    if (text == "list messages") {
        std::string answer = "*** Messages ***\r\n";
        for (const std::string& name : m_service.ListMessages(m_game, m_race, m_password)) answer += name + "\r\n";
        answer += "*** -------- ***\r\n:";
        return Send(answer);
    }
    if (text.rfind("report ", 0) == 0) {
        // "report T" or "report T P": numbers out of range or not numbers
        // at all name no report (never a wrapped-round one).
        const std::vector<std::string> words = Words(text);
        const int64_t t = words.size() >= 2 ? CommandNumber(words[1], kMaxTurn) : -1;
        const int64_t p = words.size() == 3 ? CommandNumber(words[2], kMaxPart) : -1;
        if (t < 0 || (words.size() == 3 && p < 0) || words.size() > 3) return Send("No such turn.\r\n:");
        turn = static_cast<int>(t);
        prep = static_cast<int>(p);
        return SendReport(turn, prep);
    }
    if (text.rfind("read ", 0) == 0) {
        const std::string name = line.substr(5);
        return SendMessage(name);
    }
    if (text == "order") return ReceiveText();
    if (text == "quit") {
        Send("Bye.\r\n");
        return false;
    }
    return Send("Unknown command.\r\n:");
}

bool DirectSession::SendReport(int turn, int prep) {
    const std::optional<std::string> bytes = m_service.ReportFile(m_game, m_race, m_password, turn, prep);
    if (!bytes) return Send("There is no such report.\r\n:");
    char header[700];
    std::snprintf(header, sizeof header, "*** Report:%s User:%s Turn:%d Preparsing:%d Size:%llu ***\r\n",
                  m_game.c_str(), m_race.c_str(), turn, prep < 0 ? 0 : prep,
                  static_cast<unsigned long long>(bytes->size()));
    if (!Send("Sending the report.\r\n") || !Send(header) || !Send("\r\n")) return false;
    if (!SendPackedBytes(m_sock, *bytes)) {
        Log("! Direct download of a report of race \"" + Printable(m_race) + "\" failed.\n");
        return false;  // the client sees the connection end and keeps asking later
    }
    return Send(":");
}

bool DirectSession::SendMessage(const std::string& name) {
    const std::optional<std::string> bytes =
        IsWord(name) ? m_service.MessageFile(m_game, m_race, m_password, name) : std::nullopt;
    if (!bytes) return Send("There is no such message.\r\n:");
    char header[1000];
    std::snprintf(header, sizeof header, "*** Message:%s User:%s Size:%llu File:%s ***\r\n", m_game.c_str(),
                  m_race.c_str(), static_cast<unsigned long long>(bytes->size()), name.c_str());
    if (!Send("Sending the message.\r\n") || !Send(header) || !Send("\r\n")) return false;
    if (!SendPackedBytes(m_sock, *bytes)) return false;
    return Send(":");
}

bool DirectSession::ReceiveText() {
    if (!Send("Send the text; end it with #end and an empty line.\r\n")) return false;
    std::string text, line;
    bool ended = false;
    for (;;) {
        if (!ReadLine(line)) return false;
        const std::string trimmed = Lower(line.substr(0, line.find_last_not_of(" \t") + 1));
        if (ended && line.empty()) break;
        ended = trimmed == "#end";
        text += line;
        text += "\r\n";
        if (text.size() > kMaxUpload) {
            Send("The text is too long.\r\n");
            Log("! Direct upload of race \"" + Printable(m_race) + "\" in game \"" + Printable(m_game) +
                "\" is too long.\n");
            return false;
        }
        if (!Send("ok\r\n")) return false;
    }
    const bool taken = m_service.SubmitText(m_game, m_race, text);
    return Send(taken ? "The text has been received.\r\n:" : "The text has been refused.\r\n:");
}

}  // namespace KORBAST_HOST
