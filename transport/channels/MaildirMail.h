#pragma once
// The desktop mail program's channel (the MAPI transfer mode) over a local
// Maildir folder named in the settings: sending writes each message into the
// folder's outbox (".Outbox", a Maildir of its own) for the user's mail
// program or local mail server to send; receiving reads the folder's messages
// from the game server's address that were not read before, through the same
// classification as POP3 mail, and records them in the "@mapi" index. Until
// the folder is set the mode says so and keeps what it was asked to send.
// A game whose settings change gets a new container while the old one still
// reads the folder: the new one takes over its share and its settings.
#include <QString>
#include <thread>
#include <vector>

#include "platform/Event.h"
#include "transport/core/StorageIndex.h"
#include "transport/core/ThreadWrapper.h"
#include "transport/core/TransportRecords.h"

// The Maildir folder: set explicitly, else the profile's "Transport\MAPI"
// value "Maildir"; empty when none.
QString MaildirFolder();
void SetMaildirFolder(const QString& folder);

// Writes one queued item into the outbox; logs and returns false when no
// folder is set or the message cannot be written.
bool SendToMaildir(const S_TRANSPORT_MAPI& settings, const S_MSG_OUTPUT& item);

class CMAPIServer {
public:
    explicit CMAPIServer(const S_TRANSPORT_MAPI& settings);
    ~CMAPIServer();
    void Check() { m_check.Set(); }
    // Read and changed under the registry's lock; the worker reads only the
    // folder's address, which never changes.
    const S_TRANSPORT_MAPI& Settings() const { return m_settings; }
    void SetSettings(const S_TRANSPORT_MAPI& settings) { m_settings = settings; }

    // The containers that read the folder, oldest first (the registry's lock).
    struct S_SHARE {
        uint64_t id = 0;
        QString game;
        S_TRANSPORT_MAPI settings;
    };
    std::vector<S_SHARE> m_shares;

private:
    void ThreadProc();
    void RunCheck();
    S_TRANSPORT_MAPI m_settings;
    CEvent m_stop = CEvent::ManualReset();
    CEvent m_check = CEvent::AutoReset();
    std::thread m_thread;
};

class CMAPIContainer : public CThreadWrapper {
public:
    CMAPIContainer(const S_TRANSPORT_MAPI& settings, const QString& game);
    ~CMAPIContainer() override;
    void OnTimer() override {}
    // Wakes every mail-folder worker.
    void OnTrigger() override;

private:
    S_TRANSPORT_MAPI m_settings;
    uint64_t m_share = 0;  // 0: no share taken
};

size_t MAPIServerCount();
