#pragma once
// An SMTP client for one message: connect and greet (HELO, or EHLO when a
// user and password are set), log in with AUTH PLAIN or AUTH LOGIN as the
// EHLO answer offers them, announce sender and recipients and open DATA; the
// message itself is written by SendMimeMessage on the same client. Every
// answer is judged by its code (a server's prompts are its own text, never
// compared); every read is bounded by the socket's time-out. One thread;
// never logs, but Error() says why the last step failed.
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

    // Why Hello, BeginMail or the message failed, with the server's answer
    // when it gave one ("" before a failure).
    const std::string& Error() const { return m_error; }
    // True when the failure was the server refusing the login (or offering
    // no way to log in): no mail goes through it until its settings change.
    bool LoginFailed() const { return m_loginFailed; }
    // Notes a failure of a later step on this client (the composer's), with
    // the last answer read when it is the server's refusal.
    void Fail(const std::string& what, bool withAnswer = false);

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
    std::string m_lastReply;  // the last answer line read, without its line end
    std::string m_error;
    bool m_loginFailed = false;

    int FailWith(const std::string& what);
    int Broken();  // a send that failed
    bool LogIn();
};

}  // namespace net
