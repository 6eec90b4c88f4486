#pragma once
// A one-shot worker that resolves a list of chat servers for the client's
// chat window: entries that resolve to an address and port already met are
// dropped, entries that cannot be resolved are kept with Unresolved set.
// When done it calls the completion callback (on its own thread) unless
// DisableNotify was called first. The destructor waits for the thread.
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "transport/core/TransportRecords.h"

class CUniqIPResolver {
public:
    CUniqIPResolver(std::function<void()> onDone, std::vector<S_CHAT_SERVER> servers);
    ~CUniqIPResolver();
    CUniqIPResolver(const CUniqIPResolver&) = delete;
    CUniqIPResolver& operator=(const CUniqIPResolver&) = delete;

    void DisableNotify();
    // The resolved list; meaningful once the completion callback ran.
    const std::vector<S_CHAT_SERVER>& GetServers() const { return m_servers; }
    // An IPv4 address of a host name or dotted address, 0 when none.
    static uint32_t Resolve(const std::string& host);

private:
    void ThreadProc();
    std::mutex m_mutex;
    std::function<void()> m_onDone;
    std::vector<S_CHAT_SERVER> m_servers;
    std::thread m_thread;
};
