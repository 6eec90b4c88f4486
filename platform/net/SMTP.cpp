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
constexpr MechanismName kMechanisms[] = {{1, "GSSAPI"}, {2, "NTLM"}, {3, "LOGIN"}, {4, "PLAIN"}};

std::string Trimmed(const std::string& s) {
    const size_t begin = s.find_first_not_of(' ');
    if (begin == std::string::npos) return {};
    return s.substr(begin, s.find_last_not_of(' ') - begin + 1);
}
}  // namespace

CSMTP::CSMTP(std::string host, uint16_t port, std::string user, std::string password)
    : m_host(std::move(host)), m_port(port), m_user(std::move(user)), m_password(std::move(password)) {
    m_auth = !m_user.empty() && !m_password.empty();
}

int CSMTP::CheckReply(int expected, std::string* out) {
    char buffer[256];
    for (;;) {
        const int n = ReadLine(buffer, 255);
        if (n <= 0) return 1;
        const std::string line(buffer, n);
        if (out) *out = line;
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
        if (n < 0) return lastCode == 250 ? 1 : 0;
        buffer[n > 0 ? n : 0] = '\0';
        int code = 0;
        char word[256] = {};
        if (std::sscanf(buffer, "%d%255s", &code, word) < 2) return 0;
        lastCode = code;
        if (word[0] != '-') return code == 250 ? 1 : 0;
        if (code == 250 && strcasecmp(word, "-AUTH") == 0) {
            m_mechanisms.clear();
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
    }
}

int CSMTP::Hello() {
    const std::string port = std::to_string(m_port);
    if (Connect(m_host.c_str(), port.c_str()) < 0) return 0;
    if (CheckReply(220)) return 0;
    char local[256] = {};
    if (::gethostname(local, sizeof local - 1) != 0 || !local[0]) std::strcpy(local, "localhost");
    if (m_auth) {
        if (Send(std::string("EHLO ") + local + "\r\n") < 0) return 0;
        return ReadEhloReply();
    }
    if (Send(std::string("HELO ") + local + "\r\n") < 0) return 0;
    return CheckReply(250) == 0 ? 1 : 0;
}

int CSMTP::BeginMail(std::string sender, std::string recipients) {
    ExtractMailAddresses(recipients);
    ExtractMailAddresses(sender);
    const size_t first = recipients.find_first_not_of(" _");
    if (first == std::string::npos) return 0;
    // Addresses go into the envelope trimmed: "MAIL FROM: <  a@b>" is refused
    // by conforming servers.
    m_sender = Trimmed(sender);
    m_recipients = Trimmed(recipients.substr(first));

    if (m_auth) {
        if (!OffersMechanism(kLogin)) return 0;
        std::string line;
        if (Send("AUTH LOGIN\r\n") < 0 || CheckReply(334, &line)) return 0;
        if (strcasecmp(DecodeBase64String(line.size() > 4 ? line.substr(4) : std::string()).c_str(), "username:") != 0)
            return 0;
        if (Send(EncodeBase64String(m_user) + "\r\n") < 0 || CheckReply(334, &line)) return 0;
        if (strcasecmp(DecodeBase64String(line.size() > 4 ? line.substr(4) : std::string()).c_str(), "password:") != 0)
            return 0;
        if (Send(EncodeBase64String(m_password) + "\r\n") < 0 || CheckReply(235)) return 0;
    }
    if (Send("MAIL FROM: <" + m_sender + ">\r\n") < 0 || CheckReply(250)) return 0;
    bool accepted = false;
    std::string rest = m_recipients;
    for (;;) {
        const std::string address = NextMailAddress(rest);
        if (address.empty()) break;
        if (Send("RCPT TO: <" + address + ">\r\n") < 0) return 0;
        if (CheckReply(250) == 0) accepted = true;
    }
    if (!accepted) return 0;
    if (Send("DATA\r\n") < 0) return 0;
    return CheckReply(354) == 0 ? 1 : 0;
}

}  // namespace net
