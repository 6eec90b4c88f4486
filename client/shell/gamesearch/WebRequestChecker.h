#pragma once
// CWebRequestChecker: follows the player's requests to join web games. Once
// at start, every ten minutes and whenever the settings change it asks the
// web access points about every request that waits for an answer (sent or
// signed), records what they say (signed, accepted, rejected) and withdraws
// requests that have gone stale. Only while the program's transfer mode is
// the web. The accounts store's lock is held only around each read or
// change, never across a call to an access point.
//
// Ownership and threads: the frame owns the checker, the store and the
// IWebRequestAccess, which outlive it; Wake may be called from any thread.
// The worker runs at idle priority; the destructor (or Stop) ends it after
// the access point in hand has answered.
#include <QString>
#include <functional>
#include <thread>

#include "client/foundation/AccountsStorage.h"
#include "platform/Event.h"

// One request as the access points receive it.
struct S_WEBJOINREQUEST {
    QString Game, Race, Password, URL, Signature;
};

// The transport's web calls, through the program's link to the transport.
class IWebRequestAccess {
public:
    virtual ~IWebRequestAccess() = default;
    // True when the program's transfer mode is the web (the calls below then use its web settings).
    virtual bool WebModeActive() = 0;
    // The access point's answer about a request ("signed", "ok", "rejected", "waiting",
    // "unknown"); empty when it gave no usable answer.
    virtual QString CheckRequest(const S_WEBJOINREQUEST& request) = 0;
    // Withdraws a request; empty when the access point gave no usable answer.
    virtual QString RemoveRequest(const S_WEBJOINREQUEST& request) = 0;
};

class CWebRequestChecker {
public:
    static constexpr uint32_t kIntervalMs = 600000;

    // accepted is called (on the worker's thread) each time an access point accepts a request.
    CWebRequestChecker(CAccountsStorage& store, IWebRequestAccess& access, std::function<void()> accepted,
                       uint32_t intervalMs = kIntervalMs);
    ~CWebRequestChecker();
    CWebRequestChecker(const CWebRequestChecker&) = delete;
    CWebRequestChecker& operator=(const CWebRequestChecker&) = delete;

    // Starts the worker, which runs a pass at once.
    void Start();
    void Stop();
    // Runs a pass now (the settings changed).
    void Wake() { m_Wake.Set(); }
    // One pass on the calling thread.
    void RunPass();

private:
    void Run();

    CAccountsStorage& m_Store;
    IWebRequestAccess& m_Access;
    std::function<void()> m_Accepted;
    uint32_t m_IntervalMs;
    CEvent m_Stop = CEvent::ManualReset();
    CEvent m_Wake = CEvent::AutoReset();
    std::thread m_Thread;
};
