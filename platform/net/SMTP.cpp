/*
 * Leads an SMTP session up to the open DATA command. Hello has to succeed first: it connects,
 * greets and, when there are credentials, lets ReadEhloReply collect the login mechanisms that
 * LogIn chooses from. BeginMail then logs in, names the sender and offers each recipient in turn.
 * Each answer read is kept in m_lastReply, and FailWith joins it to the text for Error(), so a
 * step that fails without an answer clears it first.
 */
#include "platform/net/SMTP.h"

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/net/Base64.h"
#include "platform/net/MailAddresses.h"

namespace net {

namespace {
struct MechanismName {
    int number;
    const char* name;
};
// The numbers must equal those of CSMTP::Mechanism, since LogIn asks for them through that enum.
// GSSAPI and NTLM are noted when offered, but LogIn uses neither.
constexpr MechanismName kMechanisms[] = {{1, "GSSAPI"}, {2, "NTLM"}, {3, "LOGIN"}, {4, "PLAIN"}};

// Removes blanks only, not tabs. "  a@b " has its first character at 2 and its last at 4, which
// gives a length of 3.
std::string Trimmed(const std::string& s) {
    const size_t begin = s.find_first_not_of(' ');
    if (begin == std::string::npos) return {};
    return s.substr(begin, s.find_last_not_of(' ') - begin + 1);
}
}  // namespace

CSMTP::CSMTP(std::string host, uint16_t port, std::string user, std::string password)
    : m_host(std::move(host)), m_port(port), m_user(std::move(user)), m_password(std::move(password)) {
    // Both parts are needed; this flag selects EHLO over HELO and makes BeginMail log in.
    m_auth = !m_user.empty() && !m_password.empty();
}

void CSMTP::Fail(const std::string& what, bool withAnswer) {
    if (!withAnswer) m_lastReply.clear();
    FailWith(what);
}

// Returns 0 so that a failing step can record its reason and return in one statement.
int CSMTP::FailWith(const std::string& what) {
    m_error = what;
    if (!m_lastReply.empty()) m_error += ": \"" + m_lastReply + "\"";
    return 0;
}

// A failed send has no answer of its own, and the one still stored belongs to an earlier command,
// so it is dropped before the error is built.
int CSMTP::Broken() {
    m_lastReply.clear();
    return FailWith("the connection failed");
}

int CSMTP::CheckReply(int expected, std::string* out) {
    char buffer[256];
    m_lastReply.clear();
    for (;;) {
        const int n = ReadLine(buffer, 255);
        if (n <= 0) {
            m_lastReply = n == 0 ? "the connection closed" : "no answer";
            return 1;
        }
        const std::string line(buffer, n);
        if (out) *out = line;
        m_lastReply = line.substr(0, line.find_last_not_of("\r\n") + 1);
        // The first word decides whether the answer is complete. "250 OK" gives "250", which is
        // compared with the expected code; "250-SIZE" is not all digits, so the loop reads the
        // next line.
        const size_t end = line.find_first_of(" \r\n");
        const std::string word = line.substr(0, end);
        if (!word.empty() && word.find_first_not_of("1234567890") == std::string::npos)
            return word == std::to_string(expected) ? 0 : 1;
        // "250-..." continues the answer.
    }
}

int CSMTP::ReadEhloReply() {
    int lastCode = 0;
    char buffer[256];
    for (;;) {
        const int n = ReadLine(buffer, 255);
        // A read that fails or times out after a 250 line is taken as the end of the answer. A
        // closed connection gives n = 0 instead, which leaves the buffer empty and fails at the
        // sscanf.
        if (n < 0) return lastCode == 250 ? 1 : 0;
        buffer[n > 0 ? n : 0] = '\0';
        m_lastReply = std::string(buffer);
        m_lastReply.erase(m_lastReply.find_last_not_of("\r\n") + 1);
        int code = 0;
        char word[256] = {};
        // "%d" stops at the hyphen, so "250-AUTH PLAIN" gives 250 and "-AUTH", while "250 AUTH
        // PLAIN" gives 250 and "AUTH"; the hyphen marks a line that others follow.
        if (std::sscanf(buffer, "%d%255s", &code, word) < 2) return 0;
        lastCode = code;
        const bool last = word[0] != '-';
        // The AUTH line may also be the answer's last ("250 AUTH PLAIN LOGIN").
        if (code == 250 && strcasecmp(word + (last ? 0 : 1), "AUTH") == 0) {
            m_mechanisms.clear();
            // The first 8 characters are the code, its separator and "AUTH". From "250-AUTH PLAIN
            // LOGIN" this leaves " PLAIN LOGIN", which puts 4 and 3 into the set.
            const std::string rest = std::strlen(buffer) > 8 ? std::string(buffer + 8) : std::string();
            size_t pos = 0;
            while (pos < rest.size()) {
                const size_t begin = rest.find_first_not_of("\t ,;\r\n", pos);
                if (begin == std::string::npos) break;
                const size_t end = rest.find_first_of("\t ,;\r\n", begin);
                const std::string piece =
                    rest.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
                for (const auto& m : kMechanisms)
                    if (strcasecmp(piece.c_str(), m.name) == 0) m_mechanisms.insert(m.number);
                pos = end == std::string::npos ? rest.size() : end;
            }
        }
        if (last) return code == 250 ? 1 : 0;
    }
}

int CSMTP::Hello() {
    m_error.clear();
    m_lastReply.clear();
    m_loginFailed = false;
    const std::string port = std::to_string(m_port);
    if (Connect(m_host.c_str(), port.c_str()) < 0) return FailWith("no connection");
    if (CheckReply(220)) return FailWith("the server refused the connection");
    // The zeroed buffer and the size less one keep the name terminated even when it is cut.
    char local[256] = {};
    if (::gethostname(local, sizeof local - 1) != 0 || !local[0]) std::strcpy(local, "localhost");
    // Only the EHLO answer lists login mechanisms, so HELO is enough when nobody logs in.
    if (m_auth) {
        if (Send(std::string("EHLO ") + local + "\r\n") < 0) return Broken();
        return ReadEhloReply() ? 1 : FailWith("the server refused EHLO");
    }
    if (Send(std::string("HELO ") + local + "\r\n") < 0) return Broken();
    return CheckReply(250) == 0 ? 1 : FailWith("the server refused HELO");
}

bool CSMTP::LogIn() {
    // PLAIN takes one exchange and is what servers offer most; LOGIN is for
    // the servers that offer only it. Neither depends on the prompts' text.
    std::string line;
    if (OffersMechanism(kPlain)) {
        // PLAIN wants an empty authorization identity, then user and password, each after a NUL
        // byte. The NULs are built by count because a "\0" literal would convert to an empty
        // string.
        const std::string credentials = std::string(1, '\0') + m_user + std::string(1, '\0') + m_password;
        // A broken send leaves m_loginFailed false: losing the connection says nothing about the
        // user and password.
        if (Send("AUTH PLAIN " + EncodeBase64String(credentials) + "\r\n") < 0) return Broken();
        if (CheckReply(235, &line) == 0) return true;
    } else if (OffersMechanism(kLogin)) {
        if (Send("AUTH LOGIN\r\n") < 0) return Broken();
        // LOGIN goes in three steps: 334 asks for the user, a second 334 for the password, and 235
        // accepts them.
        if (CheckReply(334, &line) == 0) {
            if (Send(EncodeBase64String(m_user) + "\r\n") < 0) return Broken();
            if (CheckReply(334, &line) == 0) {
                if (Send(EncodeBase64String(m_password) + "\r\n") < 0) return Broken();
                if (CheckReply(235, &line) == 0) return true;
            }
        }
    } else {
        m_lastReply.clear();
        m_loginFailed = true;
        FailWith("the server offers neither AUTH PLAIN nor AUTH LOGIN");
        return false;
    }
    m_loginFailed = true;
    FailWith("the server refused the login");
    return false;
}

int CSMTP::BeginMail(std::string sender, std::string recipients) {
    ExtractMailAddresses(recipients);
    ExtractMailAddresses(sender);
    // A list of only blanks and underscores counts as no recipient, and this is settled before
    // anything is sent.
    const size_t first = recipients.find_first_not_of(" _");
    m_lastReply.clear();
    if (first == std::string::npos) return FailWith("no recipient");
    // Addresses go into the envelope trimmed: "MAIL FROM: <  a@b>" is refused
    // by conforming servers.
    m_sender = Trimmed(sender);
    m_recipients = Trimmed(recipients.substr(first));

    if (m_auth && !LogIn()) return 0;
    if (Send("MAIL FROM: <" + m_sender + ">\r\n") < 0) return Broken();
    if (CheckReply(250)) return FailWith("the server refused the sender");
    bool accepted = false;
    std::string refusal;
    // A working copy that the loop uses up, so m_recipients stays whole for Recipients().
    std::string rest = m_recipients;
    for (;;) {
        const std::string address = NextMailAddress(rest);
        if (address.empty()) break;
        if (Send("RCPT TO: <" + address + ">\r\n") < 0) return Broken();
        // One accepted recipient is enough to go on. The first refusal is kept aside because each
        // later answer overwrites m_lastReply; after 550 and then 451, the error shows the 550
        // line.
        if (CheckReply(250) == 0)
            accepted = true;
        else if (refusal.empty())
            refusal = m_lastReply;
    }
    if (!accepted) {
        m_lastReply = refusal;
        return FailWith("the server refused every recipient");
    }
    if (Send("DATA\r\n") < 0) return Broken();
    // After 354 the server takes whatever follows as message text, so no further command may be
    // sent until the message has been ended.
    return CheckReply(354) == 0 ? 1 : FailWith("the server refused DATA");
}

}  // namespace net
