/*
 * Resolves chat servers on a background thread and drops those that lead to the same place as an
 * earlier one. The constructor starts the worker, which edits the list without a lock, so the list
 * must not be read before the completion callback runs. The mutex guards only that callback. The
 * destructor joins the thread, so the object must not be destroyed from inside the callback.
 */
#include "transport/core/UniqIPResolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sched.h>
#include <sys/socket.h>

#include <set>

CUniqIPResolver::CUniqIPResolver(std::function<void()> onDone, std::vector<S_CHAT_SERVER> servers)
    : m_onDone(std::move(onDone)), m_servers(std::move(servers)) {
    m_thread = std::thread([this] { ThreadProc(); });
}

CUniqIPResolver::~CUniqIPResolver() {
    if (m_thread.joinable()) m_thread.join();
}

void CUniqIPResolver::DisableNotify() {
    // Takes effect only if the worker has not yet copied the callback; a copy already taken still
    // runs.
    std::lock_guard lock(m_mutex);
    m_onDone = nullptr;
}

uint32_t CUniqIPResolver::Resolve(const std::string& host) {
    if (host.empty()) return 0;
    // A dotted address stands for itself, whether or not it has a name.
    in_addr literal{};
    if (::inet_pton(AF_INET, host.c_str(), &literal) == 1) return literal.s_addr;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* result = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || !result) return 0;
    // In network byte order, like the result of inet_pton, so both routes give comparable values.
    const uint32_t address = reinterpret_cast<const sockaddr_in*>(result->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(result);
    return address;
}

void CUniqIPResolver::ThreadProc() {
    // Idle priority: resolving is background work.
    sched_param param{};
    ::pthread_setschedparam(::pthread_self(), SCHED_IDLE, &param);
    std::set<std::pair<uint32_t, uint32_t>> seen;
    for (auto it = m_servers.begin(); it != m_servers.end();) {
        const uint32_t address = Resolve(it->Server);
        if (!address) {
            it->Unresolved = true;
            ++it;
            continue;
        }
        // Two hosts with the same address and port 5000 leave only the first; with ports 5000 and
        // 5001 both stay.
        if (!seen.insert({address, it->Port}).second) {
            it = m_servers.erase(it);
            continue;
        }
        ++it;
    }
    std::function<void()> onDone;
    {
        std::lock_guard lock(m_mutex);
        onDone = m_onDone;
    }
    if (onDone) onDone();
}
