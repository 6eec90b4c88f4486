#pragma once
// The LAN locator: answers a direct client's probe "ZELKTransport1.00\nWPB
// <port>" with the server's version and the TCP port of its listener, sent
// to the prober's address at the port the probe names. Anything else is
// ignored.
#include <atomic>
#include <string>

#include "platform/net/Sock.h"

namespace KORBAST_HOST {

class Locator : public net::SockServer {
public:
    explicit Locator(uint16_t listenerPort) : m_listenerPort(listenerPort) {}
    ~Locator() override { Close(); }

    // The answer for a listener port.
    static std::string Answer(uint16_t listenerPort);
    // The port a probe asks the answer to go to; -1 for anything that is not a probe.
    static int ParseProbe(const char* data, int count);
    int Answered() const { return m_answered; }

protected:
    void OnDatagram(const char* data, int count, const sockaddr_in& from) override;

private:
    uint16_t m_listenerPort;
    std::atomic<int> m_answered{0};
};

}  // namespace KORBAST_HOST
