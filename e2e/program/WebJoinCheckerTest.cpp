// The web join-request checker over the real transport: it asks a real
// access point (nginx on a free loopback port in front of a recorder) about
// each waiting request, records what it answers (signed, accepted, rejected)
// and withdraws stale requests; nobody is asked while the transfer mode is
// not the web, and the worker runs a pass as it starts.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <atomic>
#include <mutex>

#include "client/program/GameSearchTransport.h"
#include "client/widgets/tests/TestApp.h"
#include "e2e/program/WebJoinSupport.h"
#include "transport/channels/Channels.h"
#include "transport/core/Transport.h"
#include "transport/core/tests/WebServers.h"

namespace {

using namespace webjoin;

S_TRANSPORT_CONNECTION_MODE Defaults(const std::string& url, int32_t transferMode = 4) {
    S_TRANSPORT_CONNECTION_MODE mode;
    mode.TransferMode = transferMode;
    S_WEB_ACCESSPOINT point;
    point.Server = QString::fromStdString(url);
    point.State = 1;
    point.Default = 1;
    mode.WEB.Points[QStringLiteral("A")] = point;
    return mode;
}

class NullSink : public INotifySink {
public:
    void Notify(uint32_t, const QByteArray&) override {}
};

class WebRequestCheckerTest : public ::testing::Test, public WithTestApp {
protected:
    void SetUp() override {
        RegisterTransportChannels();
        CTransport::GetInstance()->Init(&sink, store.path());
    }
    void TearDown() override { CTransport::GetInstance()->Shutdown(); }

    QTemporaryDir store;
    NullSink sink;
    webservers::AccessPoint ap;
};

TEST_F(WebRequestCheckerTest, AnswersOfARealAccessPointMoveTheRequestsAndStaleOnesAreWithdrawn) {
    ap.Answer("query=state", Statuses({{"Alpha", "Signed"}, {"Beta", "Ok"}, {"Gamma", "Rejected"}}));
    ap.Answer("query=remove", Statuses({{"Delta", "Ok"}}));
    CTransport::GetInstance()->UpdateConfig(Defaults(ap.Url()));

    CAccountsStorage accounts;
    accounts.requests[Key(u"Alpha")] = Request(CRequestItem::Sent, ap.Url());
    accounts.requests[Key(u"Beta")] = Request(CRequestItem::Sent, ap.Url());
    accounts.requests[Key(u"Gamma")] = Request(CRequestItem::Signed, ap.Url());
    // Looked up two hours ago and never sent: withdrawn.
    accounts.requests[Key(u"Delta")] = Request(CRequestItem::New, ap.Url(), 7200);
    // Accepted long ago: neither asked about nor withdrawn.
    accounts.requests[Key(u"Epsilon")] = Request(CRequestItem::Accepted, ap.Url(), 400 * 86400);

    CTransportWebRequestAccess access;
    std::atomic<int> accepted{0};
    CWebRequestChecker checker(accounts, access, [&] { ++accepted; });
    checker.RunPass();

    EXPECT_EQ(accounts.requests.at(Key(u"Alpha")).state, CRequestItem::Signed);
    EXPECT_EQ(accounts.requests.at(Key(u"Beta")).state, CRequestItem::Accepted);
    EXPECT_EQ(accounts.requests.count(Key(u"Gamma")), 0u);
    EXPECT_EQ(accounts.requests.count(Key(u"Delta")), 0u);
    EXPECT_EQ(accounts.requests.at(Key(u"Epsilon")).state, CRequestItem::Accepted);
    EXPECT_EQ(accepted, 1);
    const auto requests = ap.Requests();
    ASSERT_EQ(requests.size(), 4u);
    // In the store's key order: Alpha, Beta and Gamma asked about, then Delta withdrawn.
    EXPECT_EQ(requests[0].line, "POST /ap.php?query=state");
    EXPECT_EQ(requests[0].body, "GAME=Alpha&PASSWORD=pw1234&RACE=Ab");
    EXPECT_EQ(requests[2].body, "GAME=Gamma&PASSWORD=pw1234&RACE=Ab");
    EXPECT_EQ(requests[3].line, "POST /ap.php?query=remove");
    EXPECT_EQ(requests[3].body, "GAME=Delta&PASSWORD=pw1234&RACE=Ab");

    // Another transfer mode: nobody is asked.
    ap.ClearRequests();
    CTransport::GetInstance()->UpdateConfig(Defaults(ap.Url(), 0));
    checker.RunPass();
    EXPECT_TRUE(ap.Requests().empty());

    // The worker runs a pass as it starts; the signed request is accepted now.
    ap.Answer("query=state", Statuses({{"Alpha", "Ok"}}));
    CTransport::GetInstance()->UpdateConfig(Defaults(ap.Url()));
    checker.Start();
    ASSERT_TRUE(WaitUntil([&] { return accepted == 2; }, 20000));
    checker.Stop();
    std::lock_guard lock(accounts.m_cs);
    EXPECT_EQ(accounts.requests.at(Key(u"Alpha")).state, CRequestItem::Accepted);
}

}  // namespace
