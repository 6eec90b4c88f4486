/*
 * Resolves a list of chat servers and checks which entries remain once host names have become
 * addresses, and how one dotted address is packed into a number.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "transport/core/UniqIPResolver.h"

namespace {

TEST(UniqIPResolver, SameAddressAndPortLeavesTheFirstEntry) {
    // Declared before the resolver so that it outlives the callback, and atomic because it is
    // polled while the resolver works.
    std::atomic<int> done{0};
    std::vector<S_CHAT_SERVER> servers = {
        {"localhost", "A", 3668, false}, {"127.0.0.1", "B", 3668, false},         {"127.0.0.1", "C", 3669, false},
        {"", "D", 3668, false},          {"no-such-host.invalid", "E", 1, false},
    };
    {
        CUniqIPResolver r([&] { ++done; }, servers);
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // A reference into the resolver, valid only inside this block.
        const auto& out = r.GetServers();
        ASSERT_EQ(out.size(), 4u);
        EXPECT_EQ(out[0].Signature, "A");
        EXPECT_EQ(out[1].Signature, "C") << "another port keeps the entry";
        EXPECT_EQ(out[2].Signature, "D");
        EXPECT_TRUE(out[2].Unresolved);
        EXPECT_TRUE(out[3].Unresolved);
        EXPECT_FALSE(out[0].Unresolved);
    }
    EXPECT_EQ(done.load(), 1);
}

TEST(UniqIPResolver, LiteralAddresses) {
    // The first octet lands in the lowest byte: 10 is 0x0A, then 1, 2 and 3 upwards.
    EXPECT_EQ(CUniqIPResolver::Resolve("10.1.2.3"), 0x0302010Au) << "a literal needs no reverse lookup";
}

}  // namespace
