/*
 * Exercises the socket classes over the loopback interface. In the client tests a scripted
 * FakeServer offers some opening text and a handler that answers what it receives, and the
 * client's return values are compared with byte counts or negative errno codes. The datagram test
 * runs the other way round: a server derived from SockServer answers a raw UDP socket opened by
 * the test itself.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>

#include "FakeServer.h"
#include "platform/net/Sock.h"

using net::Sock;
using net::SockClient;
using net::SockServer;

namespace {

FakeServer::Handler Silent() {
    return [](const std::string&) { return FakeServer::Answer{}; };
}

TEST(SockTest, ReadLineStopsAtTheTerminatorOrAtTheSize) {
    FakeServer server("abcdefg\nxy\n", Silent());
    SockClient client;
    ASSERT_GE(client.Connect("127.0.0.1", server.PortText().c_str()), 0);
    char buffer[32];
    // The size limit ends this read in the middle of the line. The remaining "fg\n" has to stay
    // available, so the next call returns 3 bytes, terminator included, and leaves "xy\n" for the
    // one after it.
    ASSERT_EQ(client.ReadLine(buffer, 5), 5);
    EXPECT_EQ(std::string(buffer, 5), "abcde");
    ASSERT_EQ(client.ReadLine(buffer, 20), 3);
    EXPECT_EQ(std::string(buffer, 3), "fg\n");
    ASSERT_EQ(client.ReadLine(buffer, 20), 3);
    EXPECT_EQ(std::string(buffer, 3), "xy\n");
}

TEST(SockTest, AWholeLineWithItsTerminator) {
    FakeServer server("abcdefg\n", Silent());
    SockClient client;
    ASSERT_GE(client.Connect("127.0.0.1", server.PortText().c_str()), 0);
    char buffer[32];
    ASSERT_EQ(client.ReadLine(buffer, 20), 8);
    EXPECT_EQ(std::string(buffer, 8), "abcdefg\n");
}

TEST(SockTest, APeerThatClosesInsideALineGivesZero) {
    FakeServer server("ab", [](const std::string&) { return FakeServer::Answer{"", true}; });
    SockClient client;
    ASSERT_GE(client.Connect("127.0.0.1", server.PortText().c_str()), 0);
    // The handler works on received text, so something must be sent before its answer, empty and
    // with the flag set, can end the connection.
    client.Send("bye\n");
    char buffer[32];
    EXPECT_EQ(client.ReadLine(buffer, 20), 0);
}

TEST(SockTest, ASilentPeerTimesOutInsteadOfHanging) {
    FakeServer server("", Silent());
    SockClient client;
    client.SetTimeout(150);
    ASSERT_GE(client.Connect("127.0.0.1", server.PortText().c_str()), 0);
    char buffer[32];
    EXPECT_EQ(client.ReadLine(buffer, 20), -ETIMEDOUT);
    // Receive gives 0 here where ReadLine gave -ETIMEDOUT, so callers cannot look for the same
    // code from both.
    EXPECT_EQ(client.Receive(buffer, 20), 0);
}

TEST(SockTest, AbortFromAnotherThreadEndsABlockedRead) {
    FakeServer server("", Silent());
    SockClient client;
    ASSERT_GE(client.Connect("127.0.0.1", server.PortText().c_str()), 0);
    std::thread stopper([&client] {
        // The pause gives the main thread time to block in ReadLine before Abort runs.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        client.Abort();
    });
    char buffer[32];
    const int r = client.ReadLine(buffer, 20);
    // Join comes before the check because the thread holds a reference to client, and destroying a
    // joinable std::thread terminates the program.
    stopper.join();
    EXPECT_LE(r, 0);
}

struct ConnectCase {
    const char* host;
    const char* service;
    int expected;
};

TEST(SockTest, ConnectRefusesWhatCannotBeReached) {
    // The numeric rows catch lenient parsing: 70000 cut to 16 bits would become port 4464, and
    // "12x" read up to its first bad character would become port 12.
    const ConnectCase cases[] = {
        {"", "110", -EINVAL},                       // empty host
        {nullptr, "110", -EINVAL},                  // no host
        {"127.0.0.1", "", -EINVAL},                 // no service
        {"127.0.0.1", "no-such-service", -EINVAL},  // unknown service, not port 65535
        {"127.0.0.1", "70000", -EINVAL},            // port out of range
        {"127.0.0.1", "12x", -EINVAL},              // not a number
    };
    for (const auto& c : cases) {
        SockClient client;
        EXPECT_EQ(client.Connect(c.host, c.service), c.expected) << (c.host ? c.host : "null") << " " << c.service;
        EXPECT_FALSE(client.IsConnected());
    }
}

TEST(SockTest, ALiteralAddressConnectsWithoutReverseLookupAndAClosedPortIsRefused) {
    FakeServer server("hi\n", Silent());
    SockClient client;
    EXPECT_GE(client.Connect("127.0.0.1", server.PortText().c_str()), 0);
    EXPECT_EQ(client.Host(), "127.0.0.1");
    client.Close();
    EXPECT_FALSE(client.IsConnected());
    // Relies on nothing listening on port 1 of the machine that runs the test. The same client
    // object is used again after Close.
    EXPECT_EQ(client.Connect("127.0.0.1", "1"), -ECONNREFUSED);
}

TEST(SockTest, PortsAndHostsResolve) {
    EXPECT_EQ(Sock::ResolvePort("3666"), 3666);
    EXPECT_EQ(Sock::ResolvePort("pop3"), 110);
    EXPECT_EQ(Sock::ResolvePort(nullptr), -1);
    in_addr a{};
    ASSERT_TRUE(Sock::ResolveHost("127.0.0.1", &a));
    EXPECT_EQ(ntohl(a.s_addr), 0x7F000001u);
    ASSERT_TRUE(Sock::ResolveHost("localhost", &a));
    EXPECT_EQ(ntohl(a.s_addr) >> 24, 127u);
    EXPECT_FALSE(Sock::ResolveHost("", &a));
}

TEST(SockTest, WaitOnANeverConnectedSocketReturnsAtOnce) {
    SockServer server;
    EXPECT_EQ(server.Wait(1), 0);
}

TEST(SockTest, SocketsAreCountedWhileTheyLive) {
    const int before = Sock::InstanceCount();
    {
        SockClient a;
        SockServer b;
        EXPECT_EQ(Sock::InstanceCount(), before + 2);
    }
    EXPECT_EQ(Sock::InstanceCount(), before);
}

class EchoServer : public SockServer {
public:
    // Atomic because the test never calls into the server to receive, so the handler runs outside
    // the test's own thread.
    std::atomic<int> seen{0};
    std::string last;

protected:
    void OnDatagram(const char* data, int count, const sockaddr_in&) override {
        last.assign(data, count);
        // The byte just past the payload must be zero and is not included in count.
        EXPECT_EQ(data[count], '\0');
        ++seen;
        SetReply("got " + last);
    }
};

TEST(SockServerTest, BindsTheNextFreePortAndAnswersEveryDatagram) {
    EchoServer first;
    ASSERT_TRUE(first.Bind(23666, htonl(INADDR_LOOPBACK)));
    EchoServer second;
    // Asking for the port that first already holds forces the search onward, for example from
    // 23666 to 23667. The number passed to Bind is a starting point, so the bound one must be
    // taken from Port().
    ASSERT_TRUE(second.Bind(static_cast<uint16_t>(first.Port()), htonl(INADDR_LOOPBACK)));
    EXPECT_EQ(second.Port(), first.Port() + 1);

    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(first.Port()));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(fd, "probe", 5, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    char answer[64] = {};
    pollfd p{fd, POLLIN, 0};
    // The two-second limit turns a lost answer into a failed test; recv alone would block.
    ASSERT_EQ(::poll(&p, 1, 2000), 1);
    const ssize_t n = ::recv(fd, answer, sizeof answer, 0);
    ::close(fd);
    EXPECT_EQ(std::string(answer, n > 0 ? n : 0), "got probe");
    // No wait is needed: the handler raises seen before it sets the reply that has just arrived.
    EXPECT_EQ(first.seen.load(), 1);
    first.Close();
    EXPECT_EQ(first.Port(), -1);
}

}  // namespace
