/*
 * Serves a scripted text protocol to a client under test over loopback TCP. One thread accepts
 * connections and starts a further thread for each, which runs the login dialogue and then answers
 * commands until the peer leaves, a quit arrives or the test's settings end it. Reports and
 * messages go out as a header followed by zlib blocks in 6-bit text. The test fills the public
 * fields before it connects, because session threads read most of them without a lock; the
 * password, the recorded lines and the list of sockets go through one mutex.
 */
#pragma once
// A scripted direct-protocol server on a free loopback port: it speaks the
// server side as a game server does (banner, game list, prompts, info, list,
// packed reports and messages, order upload) over what the test puts in it,
// and can misbehave on request (close mid-download, stay silent, lie in headers).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_channels {

// Turns each 3 bytes into 4 characters from 32 to 95, lowest bits first. A short last group is
// filled with zero bits and still gives 4 characters: "A" (65) becomes "!!" and two spaces. The
// text alone therefore does not tell the byte count, which is why PackedBlocks announces the
// packed size.
inline std::string SixBit(const std::string& bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t v = 0;
        for (size_t k = 0; k < 3 && i + k < bytes.size(); ++k) v |= uint32_t(uint8_t(bytes[i + k])) << (8 * k);
        for (int k = 0; k < 4; ++k) out += char(32 + ((v >> (6 * k)) & 63));
    }
    return out;
}

// Blocks of at most blockSize plain bytes, each "<plain>,<packed>" and 6-bit data lines.
inline std::string PackedBlocks(const std::string& plain, size_t blockSize = 1000) {
    std::string out;
    for (size_t at = 0; at < plain.size(); at += blockSize) {
        const std::string part = plain.substr(at, blockSize);
        // compress reads n as the room available and overwrites it with the bytes written, so the
        // buffer starts at the worst-case size and is cut to n afterwards.
        uLongf n = compressBound(part.size());
        std::string packed(n, '\0');
        compress(reinterpret_cast<Bytef*>(packed.data()), &n, reinterpret_cast<const Bytef*>(part.data()), part.size());
        packed.resize(n);
        out += std::to_string(part.size()) + "," + std::to_string(packed.size()) + "\r\n";
        const std::string text = SixBit(packed);
        // 76 characters are 19 whole groups, or 57 packed bytes, so a group is not split across
        // lines.
        for (size_t i = 0; i < text.size(); i += 76) out += text.substr(i, 76) + "\r\n";
    }
    return out;
}

class FakeDirectServer {
public:
    struct Behaviour {
        bool badBanner = false;
        bool refuseLogin = false;
        bool silentAfterLogin = false;  // reads commands and never answers
        bool closeMidDownload = false;  // sends half of the blocks, then closes
        bool wrongHeaderGame = false;
        bool hugeBlock = false;  // announces a block of 4 GiB
        // Takes effect only after an answer; with silentAfterLogin set, the loop never gets that
        // far.
        bool closeAfterEachCommand = false;
        bool refuseText = false;  // answers an upload as the game server does when it refuses the text
    };

    FakeDirectServer() {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        socklen_t len = sizeof sa;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&sa), &len);
        // The bind used port 0, so the system chose a free port, and getsockname is what reveals
        // it. It is stored before the accept thread starts.
        port = ntohs(sa.sin_port);
        ::listen(m_listen, 16);
        m_thread = std::thread([this] { AcceptLoop(); });
    }
    // Blocks until the session threads have finished; an idle one notices m_stop within about 100
    // ms, through the poll timeout in Line.
    ~FakeDirectServer() {
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        // The accept thread has to be joined first: it appends to m_sessions, so the loop below
        // may walk the list without the lock only once it has ended.
        m_thread.join();
        for (auto& t : m_sessions) t.join();
    }

    uint16_t port = 0;
    std::string game = "Alpha";
    std::string race = "Ab";
    std::string password = "pw";
    int turn = 5;
    // Negative means no number in brackets: turn 5 is shown as "5", and with prep 2 as "5(2)".
    int prep = -1;
    std::vector<std::string> gameLines;
    std::map<std::pair<int, int>, std::string> reports;  // (turn, prep or -1) -> content
    std::map<std::string, std::string> messages;         // name -> content
    Behaviour behaviour;
    // Called with each command as it arrives, before it is answered (on the session's thread).
    std::function<void(const std::string&)> onCommand;

    std::vector<std::string> Commands() {
        std::lock_guard lock(m_mutex);
        return m_commands;
    }
    std::vector<std::string> Uploaded() {
        std::lock_guard lock(m_mutex);
        return m_uploaded;
    }
    int Connections() const { return m_connections; }
    int FailedLogins() const { return m_failedLogins; }
    // Takes the lock because a running session may be checking a login; the new value applies to
    // logins checked from then on.
    void SetPassword(const std::string& p) {
        std::lock_guard lock(m_mutex);
        password = p;
    }
    std::string Password() {
        std::lock_guard lock(m_mutex);
        return password;
    }
    // Ends every open session (the peer sees the connection close).
    void DropSessions() {
        std::lock_guard lock(m_mutex);
        // Only shuts the socket down. The session thread then sees its read fail, leaves Session
        // and closes the descriptor itself.
        for (int fd : m_open) ::shutdown(fd, SHUT_RDWR);
    }

private:
    void AcceptLoop() {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            // The timeout lets the loop look at m_stop again even when nobody connects.
            if (::poll(&p, 1, 100) <= 0) continue;
            const int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0) continue;
            ++m_connections;
            std::lock_guard lock(m_mutex);
            m_open.push_back(fd);
            m_sessions.emplace_back([this, fd] {
                Session(fd);
                ::close(fd);
            });
        }
    }
    // True only if a single send took the whole string. MSG_NOSIGNAL turns a write to a closed
    // peer into an error return instead of a SIGPIPE that would end the test process.
    static bool Put(int fd, const std::string& s) {
        return ::send(fd, s.data(), s.size(), MSG_NOSIGNAL) == ssize_t(s.size());
    }
    // Reads up to a newline and drops it together with one preceding carriage return. Returns
    // false when the peer closes, the read fails or the server is stopping; an unfinished line
    // then does not count.
    bool Line(int fd, std::string& line) {
        line.clear();
        char c;
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) == 0) {
                if (m_stop) return false;
                continue;
            }
            // Reading byte by byte leaves whatever follows the newline in the socket for the next
            // call, so no buffer has to be kept between calls.
            if (::recv(fd, &c, 1, 0) != 1) return false;
            if (c == '\n') break;
            line += c;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
    }
    void Record(std::vector<std::string>& list, const std::string& s) {
        std::lock_guard lock(m_mutex);
        list.push_back(s);
    }
    void Session(int fd) {
        std::string greeting = "Test game server\r\n";
        greeting += behaviour.badBanner ? "Some Other Server\r\n" : "Ferund Vorlax Server 1.0\r\n";
        for (const auto& g : gameLines) greeting += g + "\r\n";
        if (!Put(fd, greeting + "game:")) return;
        std::string g, r, pw, line;
        if (!Line(fd, g) || !Put(fd, "\r\nplayer:") || !Line(fd, r) || !Put(fd, "\r\npassword:") || !Line(fd, pw) ||
            !Put(fd, "\r\n"))
            return;
        // The check waits until all three answers are in, so the reply does not show which one was
        // wrong. A connection lost during the prompts is not counted as a failed login.
        if (behaviour.refuseLogin || g != game || r != race || pw != Password()) {
            ++m_failedLogins;
            Put(fd, "Authentication failed\r\n");
            return;
        }
        Put(fd, ":");
        while (Line(fd, line)) {
            Record(m_commands, line);
            // The mutex is not held here, so the callback may itself use Commands, SetPassword or
            // DropSessions. The current command is already recorded.
            if (onCommand) onCommand(line);
            if (behaviour.silentAfterLogin) continue;
            if (line == "info") {
                Put(fd, "some text\r\n*** Information ***\r\ngame = " + game + "\r\nturn = " + std::to_string(turn) +
                            (prep >= 0 ? "(" + std::to_string(prep) + ")" : "") + "\r\n*** ----------- ***\r\n:");
            } else if (line == "list messages") {
                std::string a = "*** Messages ***\r\n";
                for (const auto& [name, text] : messages) a += name + "\r\n";
                Put(fd, a + "*** -------- ***\r\n:");
            } else if (line.rfind("report ", 0) == 0) {
                int t = -1, p = -1;
                // A missing second number leaves p at -1, so "report 5" looks up (5, -1) and
                // "report 5 2" looks up (5, 2).
                std::sscanf(line.c_str(), "report %d %d", &t, &p);
                auto it = reports.find({t, p});
                if (it == reports.end()) {
                    Put(fd, "There is no such report.\r\n:");
                } else {
                    const std::string header = "*** Report:" + (behaviour.wrongHeaderGame ? "Other" : game) +
                                               " User:" + race + " Turn:" + std::to_string(t) +
                                               " Preparsing:" + std::to_string(p) +
                                               " Size:" + std::to_string(it->second.size()) + " ***\r\n";
                    SendBody(fd, header, it->second);
                }
            } else if (line.rfind("read ", 0) == 0) {
                const std::string name = line.substr(5);
                auto it = messages.find(name);
                if (it == messages.end()) {
                    Put(fd, "There is no such message.\r\n:");
                } else {
                    const std::string header = "*** Message:" + game + " User:" + race +
                                               " Size:" + std::to_string(it->second.size()) + " File:" + name +
                                               " ***\r\n";
                    SendBody(fd, header, it->second);
                }
            } else if (line == "order") {
                Put(fd, "Send the text.\r\n");
                std::string text;
                bool ended = false;
                for (;;) {
                    if (!Line(fd, text)) return;
                    Record(m_uploaded, text);
                    // The upload ends only at an empty line directly after "#end"; another line in
                    // between resets the flag. Both closing lines are recorded, but the empty one
                    // gets the final reply instead of "ok".
                    if (ended && text.empty()) break;
                    ended = text == "#end";
                    Put(fd, "ok\r\n");
                }
                Put(fd, behaviour.refuseText ? "The text has been refused.\r\n:" : "The text has been received.\r\n:");
            } else if (line == "quit") {
                Put(fd, "Bye.\r\n");
                return;
            } else {
                Put(fd, "Unknown command.\r\n:");
            }
            if (behaviour.closeAfterEachCommand) return;
        }
    }
    // Sends the header, a blank line, the blocks and the ":" prompt that tells the client the
    // answer is complete. The size in the header is that of the unpacked content, not of the text
    // sent.
    void SendBody(int fd, const std::string& header, const std::string& content) {
        std::string body;
        if (behaviour.hugeBlock) {
            body = "4294967295,4294967295\r\n";
        } else {
            // Packed once per content: a benchmark measures the client, not this server.
            std::lock_guard lock(m_mutex);
            // The key is the content itself, so changed text under the same name is packed anew.
            // The body is copied out so that the lock is released before the send, which can
            // block.
            auto it = m_packed.find(content);
            if (it == m_packed.end()) it = m_packed.emplace(content, PackedBlocks(content, 32768)).first;
            body = it->second;
        }
        if (behaviour.closeMidDownload) {
            // Half of the encoded text, so the cut can fall inside a block or a line, and no
            // prompt follows. After the shutdown the next Line in Session fails, which ends the
            // session.
            Put(fd, "Sending.\r\n" + header + "\r\n" + body.substr(0, body.size() / 2));
            ::shutdown(fd, SHUT_RDWR);
            return;
        }
        Put(fd, "Sending.\r\n" + header + "\r\n" + body + ":");
    }

    int m_listen = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::atomic<int> m_failedLogins{0};
    std::thread m_thread;
    std::vector<std::thread> m_sessions;
    std::vector<int> m_open;
    std::mutex m_mutex;
    std::vector<std::string> m_commands;
    // Lines from all uploads and sessions in order of arrival, without a mark between uploads.
    std::vector<std::string> m_uploaded;
    std::map<std::string, std::string> m_packed;
};

}  // namespace testing_channels
