/*
 * Turns one UDP datagram into at most one reply: OnDatagram has ParseProbe check the bytes, then
 * sends Answer's text to the sender's address with the port swapped.
 */
#include "server/host/Locator.h"

#include <cstdio>
#include <cstring>

namespace KORBAST_HOST {

std::string Locator::Answer(uint16_t listenerPort) {
    return "Vorlax ZANDO version 1.00 - Ferund Vorlax Server 1.00\n\n" + std::to_string(listenerPort);
}

int Locator::ParseProbe(const char* data, int count) {
    static constexpr char kPrefix[] = "ZELKTransport1.00\nWPB ";
    constexpr int kPrefixLength = sizeof kPrefix - 1;
    // The prefix is 22 bytes, so only 23 to 30 bytes pass: at least one byte after it, and room
    // for five digits and a line end.
    if (count <= kPrefixLength || count > kPrefixLength + 8 || std::memcmp(data, kPrefix, kPrefixLength) != 0)
        return -1;
    int port = 0;
    for (int i = kPrefixLength; i < count; ++i) {
        const char c = data[i];
        if (c == '\r' || c == '\n' || c == '\0') break;
        if (c < '0' || c > '9') return -1;
        port = port * 10 + (c - '0');
        if (port > 65535) return -1;
    }
    return port > 0 ? port : -1;
}

void Locator::OnDatagram(const char* data, int count, const sockaddr_in& from) {
    const int port = ParseProbe(data, count);
    if (port < 0) return;
    sockaddr_in to = from;
    to.sin_port = htons(static_cast<uint16_t>(port));
    const std::string answer = Answer(m_listenerPort);
    if (SendTo(answer.data(), static_cast<int>(answer.size()), to) > 0) ++m_answered;
}

}  // namespace KORBAST_HOST
