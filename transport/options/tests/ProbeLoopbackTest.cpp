// The version probe over real HTTP: a loopback access point (nginx in front
// of a small recorder) and a port where nothing listens.
#include <gtest/gtest.h>

#include "transport/core/WebPostForm.h"
#include "transport/core/tests/WebServers.h"
#include "transport/options/OptionPages.h"

namespace {

// Probes two access points over real HTTP and checks both the verdicts and the traffic. The live
// one answers version 1.1 and, being the default, gets State 1; the dead one gets State 2 and the
// only log line. The server must have seen exactly one request.
TEST(ProbeLoopback, LiveAccessPointValidDeadOneInvalidAndLogged) {
    AUTO::CWebSession::SetTimeouts(3000, 5000);
    webservers::AccessPoint server;
    server.Answer("get=version", "<?xml version=\"1.0\"?><root interface=\"1.1\" signature=\"loop\"/>");
    const uint16_t deadPort = realservers::FreePort();

    AccessPoints points;
    points["Live"].Server = QString::fromStdString(server.Url());
    points["Live"].Default = 1;
    points["Dead"].Server = QStringLiteral("http://127.0.0.1:%1/ap.php").arg(deadPort);
    // Removes any fetcher set by another test, so that MakeFetcher supplies the one that really
    // connects.
    COptPageWEB::SetFetcher({});
    QStringList log;
    const AccessPoints probed = ProbeAccessPoints(points, COptPageWEB::MakeFetcher(S_PROXY_SETTINGS{}),
                                                  [&](const QString& line) { log << line; });
    EXPECT_EQ(probed.at("Live").State, 1);
    EXPECT_FLOAT_EQ(probed.at("Live").Version, 1.1f);
    EXPECT_EQ(probed.at("Dead").State, 2);
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].startsWith("! "));

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].line.find("get=version"), std::string::npos);
}

}  // namespace
