#pragma once
// The receiving side of the mail channel. Every game that reads one mailbox
// (same server, user and port) shares one mailbox worker; a check of any
// mail container wakes every mailbox. A check downloads the messages not yet
// seen, hands each to the client and records it at once in the "@pop3" index
// (keyed by the server's unique id, UIDL), and deletes it on the server when
// the settings ask.
#include <QString>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/Event.h"
#include "transport/core/ThreadWrapper.h"
#include "transport/core/TransportRecords.h"

namespace net {
class CPOP3;
}

struct S_POP3ACCOUNT {
    int32_t Port = 110;
    QString Server;
    QString User;
    QString Password;
    int32_t DeleteMessages = 0;

    explicit S_POP3ACCOUNT(const S_TRANSPORT_STMPPOP3& s = {})
        : Port(s.POP3Port),
          Server(s.POP3Server),
          User(s.User),
          Password(s.Password),
          DeleteMessages(s.DeleteMessages) {}
    // Ordered by server, user, port: one mailbox whatever the password.
    bool operator<(const S_POP3ACCOUNT& o) const;
    QString Section() const;
};

class CPOP3Mailbox {
public:
    explicit CPOP3Mailbox(const S_POP3ACCOUNT& account);
    // Stops the worker; a check in progress is cut short by closing its connection.
    ~CPOP3Mailbox();
    void Check() { m_check.Set(); }
    const S_POP3ACCOUNT& Account() const { return m_account; }
    int m_shares = 1;

private:
    void ThreadProc();
    void RunCheck();
    S_POP3ACCOUNT m_account;
    CEvent m_stop = CEvent::ManualReset();
    CEvent m_check = CEvent::AutoReset();
    std::mutex m_clientMutex;
    net::CPOP3* m_client = nullptr;
    std::thread m_thread;
};

class CPOP3Container : public CThreadWrapper {
public:
    CPOP3Container(const QString& game, const S_TRANSPORT_STMPPOP3& settings);
    ~CPOP3Container() override;
    void OnTimer() override {}
    // Wakes every mailbox, of every game.
    void OnTrigger() override;
    bool HoldsShare() const { return m_share; }

private:
    S_POP3ACCOUNT m_account;
    bool m_share = false;
};

// How many mailbox workers run (tests).
size_t POP3MailboxCount();
