#pragma once
// The receiving side of the mail channel. Every game that reads one mailbox
// (same server, user and port) shares one mailbox worker; a check of any
// mail container wakes every mailbox. A check downloads the messages not yet
// seen, hands each to the client and records it at once in the "@pop3" index
// (keyed by the server's unique id, UIDL), and deletes it on the server when
// the settings ask.
//
// A game's settings change replaces its container: the new one joins the
// mailbox while the old one still holds its share, and its configuration is
// the one the mailbox uses from then on (the player's latest word). Another
// game that names the same mailbox with a different password or delete flag
// is refused, and reads nothing.
#include <QString>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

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
    // The configuration the next check uses. Any thread.
    S_POP3ACCOUNT Account() const;
    void SetAccount(const S_POP3ACCOUNT& account);

    // The containers that read the mailbox, oldest first (guarded by the registry's lock).
    struct S_SHARE {
        uint64_t id = 0;
        QString game;
        S_POP3ACCOUNT account;
    };
    std::vector<S_SHARE> m_shares;

private:
    void ThreadProc();
    void RunCheck();
    mutable std::mutex m_accountMutex;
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
    bool HoldsShare() const { return m_share != 0; }

private:
    S_POP3ACCOUNT m_account;
    uint64_t m_share = 0;  // 0: no share taken
};

// How many mailbox workers run (tests).
size_t POP3MailboxCount();
