#pragma once
// What the LAN search thread needs of a server finder: a UDP endpoint that
// sends probes and collects the direct servers that answer. The channels
// provide the finder (CTransportChannels::finder).
#include <vector>

#include "platform/Event.h"
#include "transport/core/TransportRecords.h"

class IServerFinder {
public:
    virtual ~IServerFinder() = default;
    // Opens the endpoint answers come to and starts listening.
    virtual bool Bind() = 0;
    // Sends one probe to every local network.
    virtual void SendProbes() = 0;
    // Set (auto reset) when a server was added to the found list.
    virtual CEvent& FoundEvent() = 0;
    // Takes every server found so far, leaving the list empty.
    virtual std::vector<S_TRANSPORT_DIRECT> TakeFound() = 0;
};
