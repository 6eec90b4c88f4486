/*
 * Carries out a POP3 dialogue as strict pairs of one command and one answer, on the line reader
 * inherited from SockClient. Login connects and reads the greeting before it sends anything; the
 * other commands rely on the session it opens. GetHeaders and Retrieve read past the status line
 * to the lone dot that ends a multi-line answer, because unread lines would pass for the answer to
 * the next command. Message indices count from 0 here and from 1 on the wire, so each command
 * sends index + 1.
 */
#include "platform/net/POP3.h"

#include <cctype>
#include <cstring>

namespace net {

CPOP3::CPOP3(std::string host, uint16_t port, std::string user, std::string password)
    : m_host(std::move(host)), m_port(port), m_user(std::move(user)), m_password(std::move(password)) {}

int CPOP3::CheckReply(std::string* out) {
    char line[256];
    const int n = ReadLine(line, 255);
    if (n <= 0) {
        m_lastReply = n == 0 ? "the connection closed" : "no answer";
        return 1;
    }
    if (out) out->assign(line, n);
    m_lastReply.assign(line, n);
    // For a line of nothing but line ends find_last_not_of gives npos, and npos + 1 wraps to 0, so
    // the whole text is erased.
    m_lastReply.erase(m_lastReply.find_last_not_of("\r\n") + 1);
    // ReadLine writes no terminating NUL, so the comparison is bounded by n; the n >= 3 test keeps
    // a cut "+O" from counting as success.
    return std::strncmp(line, "+OK", n < 3 ? n : 3) == 0 && n >= 3 ? 0 : 1;
}

int CPOP3::Fail(const std::string& what) {
    // The server's answer says why; the password is never part of it, even
    // from a server that repeats what it was sent.
    std::string answer = m_lastReply;
    for (size_t at; !m_password.empty() && (at = answer.find(m_password)) != std::string::npos;)
        answer.replace(at, m_password.size(), "***");
    m_error = what + ": \"" + answer + "\"";
    return 0;
}

int CPOP3::Login() {
    m_error.clear();
    m_lastReply.clear();
    const std::string port = std::to_string(m_port);
    if (Connect(m_host.c_str(), port.c_str()) < 0) {
        m_error = "no connection";
        return 0;
    }
    // The server speaks first. Without reading its greeting here, USER would be judged by the
    // greeting and each later answer would be one step behind.
    if (CheckReply()) return Fail("the server refused the connection");
    if (Send("USER " + m_user + "\r\n") < 0) return Fail("the connection failed");
    if (CheckReply()) return Fail("the server refused the user");
    if (Send("PASS " + m_password + "\r\n") < 0) return Fail("the connection failed");
    if (CheckReply()) return Fail("the server refused the password");
    return 1;
}

int CPOP3::GetMessageCount() {
    std::string line;
    if (Send("STAT\r\n") < 0 || CheckReply(&line)) return 0;
    // The first run of digits is the count: "+OK 3 1200" gives 3, and the mailbox size after it is
    // not read.
    const size_t digit = line.find_first_of("0123456789");
    if (digit == std::string::npos) return 0;
    long count = 0;
    for (size_t i = digit; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); ++i) {
        count = count * 10 + (line[i] - '0');
        // Checked after each digit, so the value fits an int at the cast below; a larger number
        // counts as a failure.
        if (count > 1000000000L) return 0;
    }
    return static_cast<int>(count);
}

namespace {
// Strips at most one LF and then one CR, so "a\r\n" and "a\n" both give "a". A piece of an
// overlong line has neither and stays as it is.
void TrimLineEnd(std::string& line) {
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (!line.empty() && line.back() == '\r') line.pop_back();
}
}  // namespace

int CPOP3::GetHeaders(HeaderMap& headers, int index) {
    headers.clear();
    if (Send("TOP " + std::to_string(index + 1) + " 0\r\n") < 0 || CheckReply()) return 0;
    std::string name;
    char buffer[256];
    for (;;) {
        const int n = ReadLine(buffer, 255);
        if (n <= 0) return 0;
        std::string line(buffer, n);
        TrimLineEnd(line);
        if (line == ".") return 1;
        // The empty line that ends the header block adds nothing to the last header.
        if (line.empty()) continue;
        // A line beginning with a dot was stuffed by the server.
        if (line.size() > 1 && line[0] == '.') line.erase(0, 1);
        // Only a word in the first column can name a header; a folded line starts with a blank or
        // tab, leaves word empty and so goes to the header before it. The cap of 32 includes the
        // colon, so a longer name loses its colon and starts no new header.
        std::string word;
        const size_t begin = line.find_first_not_of(" \t");
        if (begin != std::string::npos && begin == 0) {
            const size_t end = line.find_first_of(" \t", begin);
            word = line.substr(0, std::min<size_t>(32, end == std::string::npos ? line.size() : end));
        }
        std::string value = line;
        if (!word.empty() && word.back() == ':') {
            for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            name = word;
            value = line.substr(word.size());
        }
        if (name.empty()) continue;
        // The value keeps its leading blank: "Subject: Hi" stores " Hi" under "subject:", and a
        // folded line " there" turns it into " Hi  there", with the joining blank and its own.
        std::string& stored = headers[name];
        if (!stored.empty()) stored += ' ';
        stored += value;
    }
}

std::string CPOP3::GetUniqueId(int index) {
    std::string line;
    if (Send("UIDL " + std::to_string(index + 1) + "\r\n") < 0 || CheckReply(&line)) return {};
    TrimLineEnd(line);
    // "+OK <number> <id>"
    const size_t number = line.find_first_not_of(' ', 3);
    if (number == std::string::npos) return {};
    // In "+OK 2 abc" the number starts at 4, the gap is at 5 and the id starts at 6.
    const size_t gap = line.find(' ', number);
    if (gap == std::string::npos) return {};
    const size_t id = line.find_first_not_of(' ', gap);
    // 70 characters is the longest id POP3 allows.
    return id == std::string::npos ? std::string() : line.substr(id, 70);
}

int CPOP3::Retrieve(int index, std::FILE* file) {
    if (Send("RETR " + std::to_string(index + 1) + "\r\n") < 0 || CheckReply()) return 0;
    constexpr int kPiece = 4096;
    char piece[kPiece];
    // A line longer than the buffer arrives in several pieces, and a dot that merely opens a later
    // piece is text, neither stuffing nor the end mark.
    bool lineStart = true;
    for (;;) {
        const int n = ReadLine(piece, kPiece);
        if (n <= 0) return 0;
        const char* data = piece;
        int length = n;
        if (lineStart && n >= 2 && piece[0] == '.') {
            if (piece[1] == '\r' || piece[1] == '\n') return 1;
            // "..a" is written as ".a"; a single dot before other text is left in place.
            if (piece[1] == '.') {
                ++data;  // dot-unstuffing
                --length;
            }
        }
        if (std::fwrite(data, 1, length, file) != static_cast<size_t>(length)) return 0;
        lineStart = piece[n - 1] == '\n';
    }
}

int CPOP3::Delete(int index) {
    if (Send("DELE " + std::to_string(index + 1) + "\r\n") < 0) return 0;
    return CheckReply() == 0 ? 1 : 0;
}

// A POP3 server removes the messages marked by DELE only when it gets QUIT, so closing without it
// leaves them in the mailbox. The answer is read but changes nothing.
void CPOP3::Quit() {
    if (IsConnected() && Send("QUIT\r\n") >= 0) CheckReply();
    Close();
}

}  // namespace net
