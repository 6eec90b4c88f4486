#pragma once
// Finds direct game servers on the local networks: broadcasts the probe
// "ZELKTransport1.00\nWPB <port>" over UDP to every local subnet (the limited
// broadcast address when no interface is known) and collects the servers
// that answer with their TCP port. Answers are read as hostile input: a
// datagram that does not match the answer exactly is ignored.
// OnDatagram runs on the socket's receiver thread; the rest on the owner's.
#include <mutex>
#include <utility>
#include <vector>

#include "platform/net/Sock.h"
#include "transport/core/IServerFinder.h"

// One local IPv4 interface: address and mask, network byte order.
struct S_LOCAL_INTERFACE {
    uint32_t Address;
    uint32_t Mask;
};
// The up, broadcast-capable IPv4 interfaces other than loopback.
std::vector<S_LOCAL_INTERFACE> GetLocalInterfaces();
// The subnet's broadcast address: (A and M) or (not M).
uint32_t BroadcastAddress(const S_LOCAL_INTERFACE& entry);

class CServerFinder : public net::SockServer, public IServerFinder {
public:
    static constexpr uint16_t kServerPort = 3666;

    CServerFinder();
    ~CServerFinder() override;

    // Listens on the first free UDP port from 3666 (3666 to 3766).
    bool Bind() override;
    void SendProbes() override;
    CEvent& FoundEvent() override { return m_found; }
    std::vector<S_TRANSPORT_DIRECT> TakeFound() override;

    // The probe text for the port answers should go to.
    static std::string ProbeText(int port);
    // Reads an answer; false unless it matches the answer format with a valid port.
    static bool ParseAnswer(const char* data, int count, int& port);

    // Where probes go instead of the local subnets' broadcast addresses, and
    // the port they go to (tests on loopback).
    void SetProbeTargets(std::vector<uint32_t> addresses, uint16_t port);
    void SetFirstPort(uint16_t port) { m_firstPort = port; }

protected:
    void OnDatagram(const char* data, int count, const sockaddr_in& from) override;

private:
    CEvent m_found = CEvent::AutoReset();
    std::mutex m_lock;
    std::vector<S_TRANSPORT_DIRECT> m_list;
    std::vector<uint32_t> m_targets;
    uint16_t m_probePort = kServerPort;
    uint16_t m_firstPort = kServerPort;
};
