#pragma once
// An SMTP client for one message: connect and greet (HELO, or EHLO when a
// user and password are set), authenticate with AUTH LOGIN, announce sender
// and recipients and open DATA; the message itself is written by
// SendMimeMessage on the same client. Every answer is judged by its code;
// every read is bounded by the socket's time-out. One thread; never logs.
#include <set>
#include <string>

#include "platform/net/Sock.h"

namespace net {

class CSMTP : public SockClient {
public:
    CSMTP(std::string host, uint16_t port, std::string user, std::string password);

    // 1 when the server took the greeting, else 0.
    int Hello();
    // 1 when the server answered DATA with 354. Sender and recipients are
    // address lists as users type them; at least one recipient must be
    // accepted.
    int BeginMail(std::string sender, std::string recipients);
    // 0 when the answer carries the expected code, 1 otherwise (or when the
    // connection closed or timed out). out receives the last line read.
    int CheckReply(int expected, std::string* out = nullptr);
    // 1 when the EHLO answer ended with 250; notes the AUTH mechanisms.
    int ReadEhloReply();

    // Sender and blank-separated recipients as BeginMail stored them.
    const std::string& Sender() const { return m_sender; }
    const std::string& Recipients() const { return m_recipients; }
    bool OffersMechanism(int number) const { return m_mechanisms.count(number) != 0; }

    enum Mechanism { kGssapi = 1, kNtlm = 2, kLogin = 3, kPlain = 4 };

private:
    std::string m_host;
    uint16_t m_port;
    std::string m_sender;
    std::string m_recipients;
    std::string m_user;
    std::string m_password;
    bool m_auth;
    std::set<int> m_mechanisms;
};

}  // namespace net
