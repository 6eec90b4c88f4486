// The direct channel: the packed-block code, the client against a scripted
// server on loopback and through a real SOCKS5 proxy (microsocks), and the
// receiver's checks over a game's index.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <chrono>

#include "FakeDirectServer.h"
#include "Helpers.h"
#include "platform/net/tests/RealServers.h"
#include "testsupport/Wait.h"
#include "transport/channels/DirectClient.h"
#include "transport/channels/DirectClientContainer.h"
#include "transport/core/FileIntake.h"

namespace {

using namespace testing_channels;

// ---------------------------------------------------------------------------
// Packed blocks

TEST(BlockBuffer, DecodesSixBitGroupsLowestBitsFirst) {
    const std::string bytes = "\x01\x02\x03\xff\x00\x80z";
    CBlockBuffer b;
    // Four characters carry three bytes, so a length that is not a multiple of three leaves
    // padding in the last group. The exact length given here is what tells the decoder where to
    // stop.
    b.Reset(uint32_t(bytes.size()));
    const std::string text = SixBit(bytes);
    ASSERT_TRUE(b.DecodeLine(text.data(), text.size()));
    EXPECT_EQ(b.Data(), bytes) << "the padding of the last group is dropped";
    EXPECT_TRUE(b.IsFull());
}

TEST(BlockBuffer, RefusesBadLines) {
    // The cases mark out the alphabet, space (0x20) to underscore (0x5F), 64 characters: a
    // backquote lies just above it and 0x1F just below. "abc" is also one character short of a
    // group of four, while an empty line is accepted and adds nothing.
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {{"", true}, {"abc", false}, {"    ", true}, {"____", true}, {"`aaa", false}, {"\x1f   ", false}};
    for (const Case& c : cases) {
        CBlockBuffer b;
        // Room for 30 bytes is more than any of these lines decodes to, so a refusal comes from
        // the characters or the length of the line and not from a full buffer.
        b.Reset(30);
        EXPECT_EQ(b.DecodeLine(c.text, std::strlen(c.text)), c.ok) << c.text;
    }
}

TEST(BlockBuffer, InflateNeedsTheExactPlainLength) {
    const std::string plain(5000, 'x');
    const std::string wire = PackedBlocks(plain, 100000);
    unsigned long p = 0, k = 0;
    // The header line gives the plain and packed lengths in that order; k sizes the packed buffer
    // before any line is decoded into it.
    std::sscanf(wire.c_str(), "%lu,%lu", &p, &k);
    CBlockBuffer packed, out;
    packed.Reset(uint32_t(k));
    // Decoding starts after the header's line end. The loop feeds the rest line by line without
    // its "\r\n", as one block, so the text has to be packed into a single one.
    size_t at = wire.find("\r\n") + 2;
    while (at < wire.size()) {
        const size_t end = wire.find("\r\n", at);
        ASSERT_TRUE(packed.DecodeLine(wire.data() + at, end - at));
        at = end + 2;
    }
    // The same packed data is inflated three times, so InflateTo must leave its source usable.
    // Only the announced length changes: 5000 fits, one less or one more must fail, because a
    // wrong announcement would otherwise pass unnoticed.
    out.Reset(5000);
    ASSERT_TRUE(packed.InflateTo(out));
    EXPECT_EQ(out.Data(), plain);
    out.Reset(4999);
    EXPECT_FALSE(packed.InflateTo(out)) << "more output than announced";
    out.Reset(5001);
    EXPECT_FALSE(packed.InflateTo(out)) << "less output than announced";
}

// ---------------------------------------------------------------------------
// The client against the scripted server

class DirectClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Temporary files of this test alone: tests running beside it use their own.
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        t = CTransport::GetInstance();
        RegisterTransportChannels();
        t->Init(&sink, store.path());
        // The failure counts are static and survive a test, so a leftover count would make the
        // notice in the login test come too early.
        CDirectClient::ResetAuthFailures();
    }
    // A file handed over with CD_OPEN_FILE is no longer the transport's to delete, so the test, as
    // its receiver, removes it.
    void TearDown() override {
        t->Shutdown();
        for (const QByteArray& path : sink.Of(CD_OPEN_FILE)) QFile::remove(QString::fromUtf8(path));
    }
    // The port is the one this test's own server was given, not a fixed one.
    S_TRANSPORT_DIRECT Direct() const {
        S_TRANSPORT_DIRECT d;
        d.Server = QStringLiteral("127.0.0.1");
        d.Port = server.port;
        return d;
    }
    // Each call makes a new client with no connection yet; tests that talk to the server call Open
    // and Login themselves. The time-out of three seconds keeps a hanging server from hanging the
    // test.
    std::unique_ptr<CDirectClient> Client(const char* password = "pw") {
        auto c = std::make_unique<CDirectClient>(
            S_TRANSPORT_RACE_INFORMATION(QStringLiteral("Ab"), QString::fromLatin1(password)), QStringLiteral("Alpha"),
            Direct());
        c->SetTimeout(3000);
        return c;
    }
    int TempFileCount() const { return int(QDir(TransportTempRoot()).entryList(QDir::Files).size()); }

    // Members are destroyed in reverse order: the server goes first and the two directories last,
    // after whatever may still use files in them.
    QTemporaryDir runtime;
    QTemporaryDir store;
    Sink sink;
    CTransport* t = nullptr;
    FakeDirectServer server;
};

TEST_F(DirectClientTest, LogsInAndReadsTheTurnStateAndTheMessageList) {
    server.turn = 12;
    server.prep = 3;
    server.messages = {{"m1.txt", "a"}, {"m2.txt", "b"}, {"../evil", "c"}};
    auto c = Client();
    ASSERT_TRUE(c->Open());
    ASSERT_TRUE(c->Login());
    // Both values start at something the server does not report, so the checks below can't pass on
    // values QueryInfo never set.
    int turn = 0, prep = 0;
    ASSERT_TRUE(c->QueryInfo(turn, prep));
    EXPECT_EQ(turn, 12);
    EXPECT_EQ(prep, 3);
    QStringList names;
    ASSERT_TRUE(c->ListMessages(names));
    EXPECT_EQ(names, QStringList({QStringLiteral("m1.txt"), QStringLiteral("m2.txt")}))
        << "a name that is a path is left out";
    EXPECT_TRUE(sink.WaitForLog("Connected to host \"127.0.0.1:"));
}

TEST_F(DirectClientTest, TurnLineWithoutPrepLeavesPrepAtMinusOne) {
    server.turn = 12;
    auto c = Client();
    ASSERT_TRUE(c->Open() && c->Login());
    // Starting prep at 0 matters: the -1 expected below can then only have been written by
    // QueryInfo.
    int turn = 0, prep = 0;
    ASSERT_TRUE(c->QueryInfo(turn, prep));
    EXPECT_EQ(turn, 12);
    EXPECT_EQ(prep, -1);
}

TEST_F(DirectClientTest, AWrongBannerIsDeniedAndNoCommandIsSent) {
    server.behaviour.badBanner = true;
    auto c = Client();
    // Open succeeds because it needs no more than the connection; the banner is judged in Login.
    ASSERT_TRUE(c->Open());
    EXPECT_FALSE(c->Login());
    EXPECT_TRUE(sink.WaitForLog("! Alpha: Access denied."));
    EXPECT_TRUE(server.Commands().empty());
}

TEST_F(DirectClientTest, EverySixthFailedLoginRaisesOneNotice) {
    // The count belongs to server and port, not to the client, so new clients add to the same one.
    // Failures 1 to 5 are counted, the sixth raises the notice and starts again from 0, and the
    // seventh leaves the 1 checked at the end.
    for (int i = 1; i <= 7; ++i) {
        auto c = Client("wrong");
        ASSERT_TRUE(c->Open());
        EXPECT_FALSE(c->Login());
    }
    ASSERT_TRUE(sink.WaitFor(CD_INVALID_CONFIGURATION, 1));
    // WaitFor returns at the first notice, so a wrong second one needs a moment to show up before
    // the count is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(sink.Count(CD_INVALID_CONFIGURATION), 1u);
    EXPECT_EQ(CDirectClient::AuthFailures(QStringLiteral("127.0.0.1"), server.port), 1);
}

TEST_F(DirectClientTest, DownloadsReportsAndMessagesInSeveralBlocks) {
    // The 5000 lines make 53890 bytes: 35000 for "line ", "\r" and "\n", and 18890 digits.
    std::string report;
    for (int i = 0; i < 5000; ++i) report += "line " + std::to_string(i) + "\r\n";
    // The key is turn and prep, with -1 for a plain report. It shows in the commands too: {4, -1}
    // is asked for as "report 4" and {5, 0} as "report 5 0".
    server.reports[{4, -1}] = report;
    server.reports[{5, 0}] = "prep zero";
    // The explicit length of 8 covers two bytes above 0x7F, a space and "hello", so the message is
    // not plain ASCII.
    server.messages["note.txt"] = std::string("\x80\x81 hello", 8);
    auto c = Client();
    ASSERT_TRUE(c->Open() && c->Login());
    EXPECT_EQ(c->GetReport(4, -1), CDirectClient::Received);
    EXPECT_EQ(c->GetReport(5, 0), CDirectClient::Received);
    EXPECT_EQ(c->ReadMessage(QStringLiteral("note.txt")), CDirectClient::Received);
    // The sink is read without waiting, so each file must have been handed over by the time its
    // call returned. Reports arrive as files and messages as mail, which keeps the two counts
    // apart.
    const auto files = sink.Of(CD_OPEN_FILE);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(ReadBytes(QString::fromUtf8(files[0])).toStdString(), report);
    EXPECT_EQ(ReadBytes(QString::fromUtf8(files[1])).toStdString(), "prep zero");
    const auto mails = sink.Of(CD_OPEN_MAIL);
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_NE(mails[0].indexOf("note.txt"), -1);
    EXPECT_EQ(server.Commands(), (std::vector<std::string>{"report 4", "report 5 0", "read note.txt"}));
}

TEST_F(DirectClientTest, AReportTheServerDoesNotHaveIsNotAvailable) {
    auto c = Client();
    ASSERT_TRUE(c->Open() && c->Login());
    // NotAvailable is kept apart from Failed: the server answered that it has nothing, so the
    // connection stays usable and the next request goes over the same client.
    EXPECT_EQ(c->GetReport(3, -1), CDirectClient::NotAvailable);
    EXPECT_EQ(c->ReadMessage(QStringLiteral("none")), CDirectClient::NotAvailable);
    EXPECT_EQ(sink.Count(CD_OPEN_FILE), 0u);
}

TEST_F(DirectClientTest, BrokenDownloadsFailAndLeaveNoFile) {
    struct Case {
        const char* name;
        FakeDirectServer::Behaviour behaviour;
    };
    FakeDirectServer::Behaviour mid, header, huge;
    mid.closeMidDownload = true;
    header.wrongHeaderGame = true;
    huge.hugeBlock = true;
    const Case cases[] = {{"connection closed mid-download", mid},
                          {"header of another game", header},
                          {"block larger than allowed", huge}};
    server.reports[{1, -1}] = std::string(20000, 'r');
    // Comparing with the count from before shows that each failed download removed its own partial
    // file.
    const int before = TempFileCount();
    for (const Case& k : cases) {
        // The behaviour is set before a new client connects, so no case depends on a connection
        // that an earlier one broke.
        server.behaviour = k.behaviour;
        auto c = Client();
        ASSERT_TRUE(c->Open() && c->Login()) << k.name;
        EXPECT_EQ(c->GetReport(1, -1), CDirectClient::Failed) << k.name;
        EXPECT_EQ(TempFileCount(), before) << k.name;
    }
    EXPECT_EQ(sink.Count(CD_OPEN_FILE), 0u);
}

TEST_F(DirectClientTest, ASilentServerEndsInTheTimeOutAndAbortEndsAReadAtOnce) {
    server.behaviour.silentAfterLogin = true;
    auto c = Client();
    // With a time-out of 300 ms the read has to give up by itself; the limit of three seconds
    // below leaves slack for a slow machine.
    c->SetTimeout(300);
    ASSERT_TRUE(c->Open() && c->Login());
    int turn, prep;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(c->QueryInfo(turn, prep));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));

    auto d = Client();
    // A time-out of 60 seconds can't be what ends this read within five seconds, so only Abort,
    // called from the other thread after 200 ms, explains a quick return.
    d->SetTimeout(60000);
    ASSERT_TRUE(d->Open() && d->Login());
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        d->Abort();
    });
    start = std::chrono::steady_clock::now();
    // EXPECT is used while the thread runs: a failing ASSERT would return from the test, and
    // destroying a std::thread that was not joined ends the program.
    EXPECT_FALSE(d->QueryInfo(turn, prep));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    stopper.join();
}

// SendText is called on a client that was neither opened nor logged in, so it does both itself.
// Both texts must arrive as their lines followed by exactly one empty line, whether they use
// "\r\n" or "\n" and whether or not they already end in a blank line.
TEST_F(DirectClientTest, SendTextSendsEachLineAndEndsWithTheServersPrompt) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"#order Alpha pw turn 5\r\nS 1 2\r\n#end\r\n", {"#order Alpha pw turn 5", "S 1 2", "#end", ""}},
        {"#order Alpha pw turn 5\n#end\n\n", {"#order Alpha pw turn 5", "#end", ""}},
    };
    for (const Case& k : cases) {
        // The server keeps the lines of all uploads, so each case looks only at those added after
        // this point.
        const size_t before = server.Uploaded().size();
        auto c = Client();
        EXPECT_TRUE(c->SendText(k.text.data(), k.text.size()));
        const auto all = server.Uploaded();
        EXPECT_EQ(std::vector<std::string>(all.begin() + long(before), all.end()), k.lines);
    }
    EXPECT_TRUE(sink.WaitForLog("A message has been successfully delivered to the server."));
}

TEST_F(DirectClientTest, SendTextWithoutTheClosingPromptFails) {
    server.behaviour.silentAfterLogin = true;  // never answers "order"
    auto c = Client();
    // The text is complete, so the missing prompt is the only reason to fail; the short time-out
    // keeps the wait for it brief.
    c->SetTimeout(300);
    const std::string text = "#order Alpha pw turn 5\r\n#end\r\n";
    EXPECT_FALSE(c->SendText(text.data(), text.size()));
    EXPECT_TRUE(sink.WaitForLog("Can't upload message/order to the server."));
}

TEST_F(DirectClientTest, ListsTheServersGames) {
    // The first two lines differ in what follows the name, a space or a tab, and both must be
    // read. "3/8" splits into Races 3 and RacesTotal 8, and StatusNormal is 1 for "normal" and 0
    // for "suspended". The line without ">>" is not a game.
    server.gameLines = {">> Alpha size:120.5 planets:40 races:3/8 options:abc status:suspended",
                        ">> Beta\tsize:80 planets:12 races:1/4 options:- status:normal", ">> .. size:1",
                        "some other line"};
    // This constructor takes no race and no game, since the list is asked for before the player
    // has either.
    CDirectClient c(Direct());
    c.SetTimeout(3000);
    std::vector<S_GAME_DESCRIPTION> games;
    ASSERT_TRUE(c.ListGames(games));
    ASSERT_EQ(games.size(), 2u) << "a game named like a path is left out";
    EXPECT_EQ(games[0].Name, QStringLiteral("Alpha"));
    EXPECT_FLOAT_EQ(games[0].Size, 120.5f);
    EXPECT_EQ(games[0].Planets, 40);
    EXPECT_EQ(games[0].Races, 3);
    EXPECT_EQ(games[0].RacesTotal, 8);
    EXPECT_EQ(games[0].Options, QStringLiteral("abc"));
    EXPECT_EQ(games[0].StatusNormal, 0);
    EXPECT_EQ(games[0].Port, server.port) << "the server's settings come with each game";
    EXPECT_EQ(games[1].Name, QStringLiteral("Beta"));
    EXPECT_EQ(games[1].StatusNormal, 1);
    EXPECT_TRUE(server.Commands().empty()) << "the list needs no login";
    // Its log lines speak for the game search (no game is named).
    const std::string connecting = "* Game search: Connecting to host \"127.0.0.1:" + std::to_string(server.port);
    EXPECT_TRUE(sink.WaitForLog(connecting.c_str()));
}

TEST_F(DirectClientTest, ConnectFailuresAreClearErrors) {
    // An empty host name fails without any host to reach, while the free port is one where nothing
    // listens, so the connection itself is refused.
    struct Case {
        QString server;
        int port;
    } cases[] = {{QString(), 3666}, {QStringLiteral("127.0.0.1"), realservers::FreePort()}};
    for (const Case& k : cases) {
        S_TRANSPORT_DIRECT d;
        d.Server = k.server;
        d.Port = k.port;
        CDirectClient c(S_TRANSPORT_RACE_INFORMATION(QStringLiteral("Ab"), QStringLiteral("pw")),
                        QStringLiteral("Alpha"), d);
        EXPECT_FALSE(c.Open()) << k.server.toStdString();
    }
    EXPECT_TRUE(sink.WaitForLog("! Alpha: Can't connect to server"));
}

// ---------------------------------------------------------------------------
// Through a real SOCKS5 proxy

using realservers::Microsocks;

TEST_F(DirectClientTest, WorksThroughASocks5ProxyWithAndWithoutAuthentication) {
    // user and password are what the proxy demands, null for an open one; mode and givenUser are
    // what the client brings. By the cases, mode 2 offers a user and password and mode 1 does not,
    // so mode 1 fails against a proxy that demands them.
    struct Case {
        const char* user;
        const char* password;
        int mode;
        const char* givenUser;
        bool ok;
    } cases[] = {
        {nullptr, nullptr, 1, "", true},
        {nullptr, nullptr, 2, "u", true},  // the proxy picks no authentication: no
                                           // sub-negotiation
        {"u", "secret", 2, "u", true},
        {"u", "secret", 2, "x", false},
        {"u", "secret", 1, "", false},
    };
    for (const Case& k : cases) {
        Microsocks proxy(k.user, k.password);
        S_TRANSPORT_DIRECT d = Direct();
        d.Server = QStringLiteral("localhost");
        d.ProxyMode = k.mode;
        d.ProxyServer = QStringLiteral("127.0.0.1");
        d.ProxyPort = proxy.port;
        d.ProxyUser = QString::fromLatin1(k.givenUser);
        // The password is right in each case, so in the fourth one the user name "x" alone causes
        // the refusal.
        d.ProxyPassword = QStringLiteral("secret");
        CDirectClient c(S_TRANSPORT_RACE_INFORMATION(QStringLiteral("Ab"), QStringLiteral("pw")),
                        QStringLiteral("Alpha"), d);
        c.SetTimeout(3000);
        const bool ok = c.Open() && c.Login();
        EXPECT_EQ(ok, k.ok) << k.mode << " " << (k.user ? k.user : "-") << " " << k.givenUser;
        int turn = -1, prep = -1;
        // A turn query after the login shows that the connection through the proxy carries further
        // commands as well.
        if (ok) {
            EXPECT_TRUE(c.QueryInfo(turn, prep));
        }
    }
}

// A game search names no game: the proxy's errors speak for the search.
TEST_F(DirectClientTest, AGameSearchThroughARefusingProxyNamesTheSearchInItsErrors) {
    Microsocks proxy("u", "secret");
    S_TRANSPORT_DIRECT d = Direct();
    d.ProxyMode = 2;
    d.ProxyServer = QStringLiteral("127.0.0.1");
    d.ProxyPort = proxy.port;
    // The proxy knows only "u", so "x" is refused before the game server is reached and the error
    // comes from the proxy step.
    d.ProxyUser = QStringLiteral("x");
    d.ProxyPassword = QStringLiteral("secret");
    CDirectClient c(d);
    c.SetTimeout(3000);
    std::vector<S_GAME_DESCRIPTION> games;
    EXPECT_FALSE(c.ListGames(games));
    EXPECT_TRUE(sink.WaitForLog("! Game search: Socks5 "));
}

// ---------------------------------------------------------------------------
// The receiver

class DirectReceiverTest : public DirectClientTest {
protected:
    // Returns a container whose thread already runs; a check starts with Trigger. The socket
    // time-out is set before Start, so the thread sees it from its first connection on.
    std::unique_ptr<CDirectClientContainer> Container(int timeoutMinutes = 3) {
        S_TRANSPORT_CONNECTION_MODE mode;
        mode.TransferMode = 1;
        mode.Races = {S_TRANSPORT_RACE_INFORMATION(QStringLiteral("Ab"), QStringLiteral("pw"))};
        S_TRANSPORT_DIRECT d = Direct();
        d.Timeout = timeoutMinutes;
        auto c = std::make_unique<CDirectClientContainer>(QStringLiteral("Alpha"), mode, d);
        c->SetSocketTimeout(2000);
        c->Start();
        return c;
    }
    // Runs one check and waits for its last line.
    bool Check(CDirectClientContainer& c, const char* last) {
        // Earlier checks leave the same line in the log, so the number from before the trigger is
        // taken and the wait is for one more. Taking it after the trigger could miss a check that
        // finished quickly.
        const size_t before = sink.LogCount(last);
        c.Trigger();
        return sink.WaitUntil([&](auto&) {
            size_t n = 0;
            for (auto& [code, b] : sink.items) n += code == CD_TRANSPORT_LOG && b.contains(last);
            return n > before;
        });
    }
};

TEST_F(DirectReceiverTest, FetchesExactlyTheMissingTurnsPrepsAndMessagesThenNothing) {
    server.turn = 5;
    server.prep = 2;
    // The server has every report from 0 to 4, so asking for number 4 alone can only come from the
    // index, where 0 to 3 are marked below.
    for (int turn = 0; turn < 5; ++turn) server.reports[{turn, -1}] = "report " + std::to_string(turn);
    for (int p = 0; p <= 2; ++p) server.reports[{5, p}] = "prep " + std::to_string(p);
    server.messages = {{"m1", "one"}, {"m2", "two"}};
    auto index = t->Storage(QStringLiteral("Alpha"));
    for (int turn = 0; turn <= 3; ++turn) index->MarkTurn(QStringLiteral("Ab"), turn);
    index->MarkMessage(QStringLiteral("Direct"), QStringLiteral("m1"));

    auto c = Container();
    ASSERT_TRUE(Check(*c, "Download complete."));
    // The order is part of the check: the turn state and the message list first, then missing
    // reports, then preps 0 to 2 of turn 5, then messages. "m1" is absent because it is already
    // marked.
    std::vector<std::string> expected{"info",       "list messages", "report 4", "report 5 0",
                                      "report 5 1", "report 5 2",    "read m2"};
    EXPECT_EQ(server.Commands(), expected);
    EXPECT_TRUE(index->IsTurnMarked(QStringLiteral("Ab"), 4));
    EXPECT_TRUE(index->IsPrepMarked(QStringLiteral("Ab"), 5, 2));
    EXPECT_TRUE(index->IsMessageMarked(QStringLiteral("Direct"), QStringLiteral("m2")));

    // With everything marked, the second check still asks for the state and the list, as only they
    // can tell that nothing is new.
    ASSERT_TRUE(Check(*c, "Nothing to download."));
    expected.insert(expected.end(), {"info", "list messages"});
    EXPECT_EQ(server.Commands(), expected);
    EXPECT_EQ(server.Connections(), 1) << "the connection is kept between checks";
}

TEST_F(DirectReceiverTest, AReportNotReadyIsAskedForAgainAndAFailureStopsTheRace) {
    server.turn = 2;
    server.reports[{0, -1}] = "zero";  // turn 1 is not ready, turn 2 is
    server.reports[{2, -1}] = "two";
    auto index = t->Storage(QStringLiteral("Alpha"));
    auto c = Container();
    // Turn 1 is answered as not available, which does not stop the race: turn 2 is still fetched
    // and marked, and 1 stays open for a later check.
    ASSERT_TRUE(Check(*c, "Download complete."));
    EXPECT_TRUE(index->IsTurnMarked(QStringLiteral("Ab"), 0));
    EXPECT_FALSE(index->IsTurnMarked(QStringLiteral("Ab"), 1));
    EXPECT_TRUE(index->IsTurnMarked(QStringLiteral("Ab"), 2));

    // Now that turn 1 exists, 50000 bytes leave room for the connection to close in the middle of
    // it.
    server.reports[{1, -1}] = std::string(50000, 'x');
    server.behaviour.closeMidDownload = true;
    // A failed check does not reach "Download complete.", so the test waits for its start and then
    // gives the failure 300 ms to happen.
    ASSERT_TRUE(Check(*c, "Downloading..."));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(index->IsTurnMarked(QStringLiteral("Ab"), 1)) << "a broken download is never recorded";

    server.behaviour.closeMidDownload = false;
    ASSERT_TRUE(Check(*c, "Download complete."));
    EXPECT_TRUE(index->IsTurnMarked(QStringLiteral("Ab"), 1)) << "the dropped connection is opened again";
}

TEST_F(DirectReceiverTest, AConnectionTheServerClosedIsOpenedAgainAtTheNextCheck) {
    server.turn = 0;
    server.reports[{0, -1}] = "zero";
    auto c = Container();
    ASSERT_TRUE(Check(*c, "Download complete."));
    // The session is dropped between two checks, so the container finds out only when it next uses
    // the connection. It must then open a second one and still fetch "m1" in that same check.
    server.DropSessions();
    server.messages["m1"] = "one";
    ASSERT_TRUE(Check(*c, "Download complete."));
    EXPECT_EQ(server.Connections(), 2);
    EXPECT_TRUE(t->Storage(QStringLiteral("Alpha"))->IsMessageMarked(QStringLiteral("Direct"), QStringLiteral("m1")));
}

TEST_F(DirectReceiverTest, StoppingDoesNotWaitForASilentServer) {
    server.behaviour.silentAfterLogin = true;
    auto c = Container();
    // The time-out is raised to a minute before the check starts, so that a Stop finishing within
    // two seconds can only have interrupted the read.
    c->SetSocketTimeout(60000);
    c->Trigger();
    ASSERT_TRUE(sink.WaitForLog("Connected to host"));
    // The pause after the connection lets the thread get into a read that gets no answer; stopping
    // earlier would not test the interruption.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(c->Stop(10000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// The player closes a game while a check of it is asked for or runs: from the
// close on nothing of it is fetched, handed over or counted as received (the
// game opened again fetches it then), and its index, whose file the close may
// remove, is not made again.
TEST_F(DirectReceiverTest, AGameClosedBeforeOrDuringACheckIsLeftAlone) {
    struct S_CASE {
        const char* name;
        const char* closeAt;  // the command at which the player closes the game; null: before the check
        bool removeIndex;     // the close removes the game's files here
        std::vector<std::string> commands;
        size_t reports;  // handed over before the close
    };
    const S_CASE cases[] = {
        {"closed before the check runs", nullptr, true, {}, 0},
        {"closed as the turn state is asked for", "info", true, {"info", "list messages"}, 0},
        {"closed as the report comes", "report 0", true, {"info", "list messages", "report 0"}, 0},
        {"closed as the report comes, its files kept", "report 0", false, {"info", "list messages", "report 0"}, 0},
        {"closed as the message comes", "read m1", false, {"info", "list messages", "report 0", "read m1"}, 1},
    };
    const QString game = QStringLiteral("Alpha");
    const QString indexFile = QDir(store.path()).filePath(game + QStringLiteral(".idx"));
    server.turn = 0;
    server.reports[{0, -1}] = "zero";
    server.messages = {{"m1", "one"}};
    for (const S_CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with a new index: the old file is removed and NewGame makes it again,
        // so marks from the case before can't hide a fetch.
        QFile::remove(indexFile);
        t->NewGame(game);
        ASSERT_TRUE(QFileInfo::exists(indexFile));
        const auto close = [&] {
            CTransport::CloseGame(game);
            if (c.removeIndex) QFile::remove(indexFile);
        };
        // The hook closes the game when the chosen command arrives at the server, that is, in the
        // middle of the client's check and at the same point on each run.
        server.onCommand = [&](const std::string& command) {
            if (c.closeAt && command == c.closeAt) close();
        };
        if (!c.closeAt) close();
        // The sink is cleared after the close in the first case, so only what the check itself
        // sends is counted.
        sink.Clear();
        const size_t before = server.Commands().size();
        S_TRANSPORT_CONNECTION_MODE mode;
        mode.Races = {S_TRANSPORT_RACE_INFORMATION(QStringLiteral("Ab"), QStringLiteral("pw"))};
        // The container is never started: OnTrigger runs the whole check on this thread, so its
        // results are final when it returns.
        CDirectClientContainer container(game, mode, Direct());
        container.SetSocketTimeout(2000);
        container.OnTrigger();
        // The hook refers to locals of this loop pass and must not be called after it.
        server.onCommand = nullptr;
        const std::vector<std::string> all = server.Commands();
        EXPECT_EQ(std::vector<std::string>(all.begin() + ptrdiff_t(before), all.end()), c.commands);
        EXPECT_EQ(sink.Count(CD_OPEN_FILE), c.reports);
        EXPECT_EQ(sink.Count(CD_OPEN_MAIL), 0u);
        EXPECT_EQ(QFileInfo::exists(indexFile), !c.removeIndex) << "the closed game's index is not made again";
        // The files that were rightly handed over are removed first, so whatever is still counted
        // below is a leftover of a discarded download.
        for (const QByteArray& path : sink.Of(CD_OPEN_FILE)) QFile::remove(QString::fromUtf8(path));
        EXPECT_EQ(TempFileCount(), 0) << "nothing downloaded after the close is left behind";
        if (!c.removeIndex) {
            // Opened again, the game has nothing counted as received that it never got.
            t->NewGame(game);
            std::shared_ptr<CStorageIndex> index = t->Storage(game);
            ASSERT_TRUE(index && index->IsOpen());
            // Only in the last case was the report handed over before the close, so only there may
            // turn 0 be marked; the message was never handed over in any case.
            EXPECT_EQ(index->IsTurnMarked(QStringLiteral("Ab"), 0), c.reports > 0);
            EXPECT_FALSE(index->IsMessageMarked(QStringLiteral("Direct"), QStringLiteral("m1")));
        }
        // Cases that keep the index opened the game again above, so it is closed before the next
        // case starts it anew.
        CTransport::CloseGame(game);
    }
}

TEST_F(DirectReceiverTest, ThePollClosesIdleConnections) {
    S_TRANSPORT_CONNECTION_MODE mode;
    mode.Races = {S_TRANSPORT_RACE_INFORMATION(QStringLiteral("Ab"), QStringLiteral("pw"))};
    CDirectClientContainer c(QStringLiteral("Alpha"), mode, Direct());
    // The time-out in the settings counts minutes and the poll interval milliseconds: 3 becomes
    // 180000. A time-out of 0 turns the poll off instead of making it constant.
    EXPECT_EQ(c.GetPollInterval(), 3u * 60000u);
    S_TRANSPORT_DIRECT never = Direct();
    never.Timeout = 0;
    CDirectClientContainer d(QStringLiteral("Alpha"), mode, never);
    EXPECT_EQ(d.GetPollInterval(), INFINITE_WAIT);
    // This container has no thread either; OnTrigger and OnTimer are called by hand. The check
    // leaves its connection open, hence no disconnect line yet, and the timer then closes it.
    c.SetSocketTimeout(2000);
    c.OnTrigger();
    EXPECT_EQ(sink.LogCount("Disconnected from host"), 0u);
    c.OnTimer();
    EXPECT_EQ(sink.LogCount("Disconnected from host"), 1u);
    // The server reads the farewell on its own thread.
    EXPECT_TRUE(PollUntil([&] {
        const std::vector<std::string> commands = server.Commands();
        return !commands.empty() && commands.back() == "quit";
    })) << "the idle connection says goodbye before it closes";
}

}  // namespace

namespace {

using namespace testing_channels;

TEST_F(DirectClientTest, QueuedOrdersGoOutThroughTheOutgoingThreadAndATrialLoginWorks) {
    S_TRANSPORT_CONNECTION_MODE mode;
    mode.TransferMode = 1;
    mode.Direct = Direct();
    mode.Races = {S_TRANSPORT_RACE_INFORMATION(QStringLiteral("Ab"), QStringLiteral("pw"), 5)};
    // The game's settings must be known before orders are queued, as they tell the outgoing thread
    // which server to use.
    t->UpdateConfig(QStringLiteral("Alpha"), mode);
    ASSERT_TRUE(CTransport::AddToSendQueue(QStringLiteral("Alpha"), mode.Races[0],
                                           QStringLiteral("#order Alpha pw turn 5\r\nS 1 \u0416\r\n#end\r\n"),
                                           QStringLiteral("id1"), S_OUTPUTLINK::Orders));
    ASSERT_TRUE(sink.WaitFor(CD_SEND_COMPLETE, 1));
    const auto lines = server.Uploaded();
    // Three lines of orders and the closing empty one. U+0416 is the seventh capital letter of the
    // Cyrillic alphabet in Unicode, and code page 866 starts those at 0x80, which gives 0x86.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "S 1 \x86") << "the text travels in the DOS Cyrillic page";
    EXPECT_TRUE(t->Storage(QStringLiteral("Alpha"))->IsQueueEmpty());

    // The trial login answers by its return value, and the two calls differ only in the password.
    EXPECT_TRUE(CTransport::FakeLogin(Direct(), QStringLiteral("Alpha"), QStringLiteral("Ab"), QStringLiteral("pw")));
    EXPECT_FALSE(CTransport::FakeLogin(Direct(), QStringLiteral("Alpha"), QStringLiteral("Ab"), QStringLiteral("no")));
}

}  // namespace

namespace {

using namespace testing_channels;

// A stopped host, a refused password and a refused text are three different
// things to the player: each send says which one it was.
TEST_F(DirectClientTest, ASendTellsAStoppedHostARefusedPasswordAndARefusedTextApart) {
    struct S_CASE {
        const char* name;
        bool stopped;
        const char* password;
        bool refuseText;
        CDirectClient::Failure failure;
        const char* log;
    };
    const S_CASE cases[] = {
        {"taken", false, "pw", false, CDirectClient::NoFailure, "successfully delivered"},
        {"host stopped", true, "pw", false, CDirectClient::Unreachable, "Can't connect to server"},
        {"wrong password", false, "wrong", false, CDirectClient::PasswordRefused,
         "refused the race password of \"Ab\""},
        {"text refused", false, "pw", true, CDirectClient::ItemRefused, "The server refused the message/order."},
    };
    const std::string text = "#order Alpha pw turn 5\r\nS 1\r\n#end\r\n";
    for (const S_CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // Without clearing, a log line of an earlier case could satisfy the wait below.
        sink.Clear();
        server.behaviour.refuseText = c.refuseText;
        S_TRANSPORT_DIRECT d = Direct();
        // A stopped host is played by a free port where nothing listens; the scripted server
        // itself keeps running.
        if (c.stopped) d.Port = realservers::FreePort();
        CDirectClient client(S_TRANSPORT_RACE_INFORMATION(QStringLiteral("Ab"), QString::fromLatin1(c.password)),
                             QStringLiteral("Alpha"), d);
        client.SetTimeout(3000);
        EXPECT_EQ(client.SendText(text.data(), text.size()), c.failure == CDirectClient::NoFailure);
        EXPECT_EQ(client.LastFailure(), c.failure);
        EXPECT_TRUE(sink.WaitForLog(c.log));
        // A refusal is remembered for the password that was refused: "wrong" is recorded in the
        // third case, yet "pw" for the same race still counts as not refused in the fourth.
        EXPECT_EQ(t->IsPasswordRefused(QStringLiteral("Alpha"), QStringLiteral("Ab"), QString::fromLatin1(c.password)),
                  c.failure == CDirectClient::PasswordRefused);
    }
}

// What the program tells the player of a send that failed, by its cause.
TEST_F(DirectClientTest, AFailedSendNamesItsCause) {
    struct S_CASE {
        const char* name;
        bool stopped;
        bool refuseText;
        const char* error;
    };
    const S_CASE cases[] = {
        {"host stopped", true, false, "cannot be reached"},
        {"text refused", false, true, "the direct server did not take the item"},
    };
    for (const S_CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing also makes the first CD_SEND_FAILED read below the one of this case.
        sink.Clear();
        server.behaviour.refuseText = c.refuseText;
        S_TRANSPORT_CONNECTION_MODE mode;
        mode.TransferMode = 1;
        mode.Direct = Direct();
        if (c.stopped) mode.Direct.Port = realservers::FreePort();
        mode.Races = {S_TRANSPORT_RACE_INFORMATION(QStringLiteral("Ab"), QStringLiteral("pw"), 5)};
        const QString game = QString::fromStdString(server.game);
        t->UpdateConfig(game, mode);
        ASSERT_TRUE(CTransport::AddToSendQueue(game, mode.Races[0], QStringLiteral("#order x pw turn 5\r\n#end\r\n"),
                                               QString(), S_OUTPUTLINK::Orders));
        ASSERT_TRUE(sink.WaitFor(CD_SEND_FAILED, 1));
        const std::string error = Attr(sink.Of(CD_SEND_FAILED)[0], nullptr, "error");
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        // A failed send must not lose the player's orders, so they stay queued. Closing the game
        // afterwards ends this case before the next one sets up the same game with another server.
        EXPECT_FALSE(t->Storage(game)->IsQueueEmpty()) << "the orders are kept";
        CTransport::CloseGame(game);
    }
}

// Orders queued with a password the server refuses: they are not retried with
// it (the server would lock the race out), the player is told, and once the
// password is corrected they go at once, with the corrected password.
TEST_F(DirectClientTest, OrdersWithARefusedPasswordWaitForTheCorrectedOne) {
    // The retry interval is shared by the whole process, so the old value is kept here and put
    // back at the end.
    const uint32_t retry = CTransport::RetryIntervalMs();
    CTransport::SetRetryIntervalMs(100);
    S_TRANSPORT_CONNECTION_MODE mode;
    mode.TransferMode = 1;
    mode.Direct = Direct();
    mode.Races = {S_TRANSPORT_RACE_INFORMATION(QStringLiteral("Ab"), QStringLiteral("wrong"), 5)};
    t->UpdateConfig(QStringLiteral("Alpha"), mode);
    ASSERT_TRUE(CTransport::AddToSendQueue(QStringLiteral("Alpha"), mode.Races[0],
                                           QStringLiteral("#order Alpha wrong turn 5\r\nS 1\r\n#end\r\n"), QString(),
                                           S_OUTPUTLINK::Orders));
    ASSERT_TRUE(sink.WaitFor(CD_SEND_FAILED, 1));
    EXPECT_NE(Attr(sink.Of(CD_SEND_FAILED)[0], nullptr, "error").find("race password was refused"), std::string::npos);
    // 800 ms is eight retry intervals of 100 ms, time enough for a repeated login to show in the
    // server's count.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_EQ(server.FailedLogins(), 1) << "a refused password is never tried again by itself";
    EXPECT_EQ(sink.Count(CD_SEND_FAILED), 1u);
    EXPECT_EQ(sink.Count(CD_SEND_COMPLETE), 0u);

    // Only the race list is passed this time; the server settings given earlier stay in force, and
    // the new password is what releases the waiting orders.
    t->UpdateConfig(QStringLiteral("Alpha"),
                    {S_TRANSPORT_RACE_INFORMATION(QStringLiteral("Ab"), QStringLiteral("pw"))});
    ASSERT_TRUE(sink.WaitFor(CD_SEND_COMPLETE, 1, std::chrono::seconds(3))) << "sent at once, not at the next retry";
    const auto lines = server.Uploaded();
    ASSERT_FALSE(lines.empty());
    // The queued text still says "wrong", so the password in its first line was replaced on
    // sending. The refused login uploaded nothing, which makes this the first line the server
    // received.
    EXPECT_EQ(lines[0], "#order Alpha pw turn 5") << "the orders carry the corrected password";
    EXPECT_EQ(Attr(sink.Of(CD_SEND_COMPLETE)[0], nullptr, "password"), "wrong")
        << "the program finds its queued orders by what it queued";
    EXPECT_TRUE(t->Storage(QStringLiteral("Alpha"))->IsQueueEmpty());
    EXPECT_EQ(server.FailedLogins(), 1);
    CTransport::SetRetryIntervalMs(retry);
}

TEST_F(DirectReceiverTest, APeriodicCheckFetchesNewTurnsByItselfAndTellsWhenItComes) {
    server.turn = 0;
    server.reports[{0, -1}] = "zero";
    S_TRANSPORT_CONNECTION_MODE mode;
    mode.Races = {S_TRANSPORT_RACE_INFORMATION(QStringLiteral("Ab"), QStringLiteral("pw"))};
    CDirectClientContainer c(QStringLiteral("Alpha"), mode, Direct());
    c.SetSocketTimeout(2000);
    // The check repeats every 300 ms here, so the waits of five seconds below allow for many
    // rounds. Nothing calls Trigger in this test.
    c.SetPeriodicCheck(QStringLiteral("Alpha"), 300);
    c.Start();
    ASSERT_TRUE(sink.WaitForLog("Next check for new turns at"));
    EXPECT_TRUE(t->NextCheck(QStringLiteral("Alpha")).isValid());
    ASSERT_TRUE(sink.WaitFor(CD_OPEN_FILE, 1, std::chrono::seconds(5))) << "no Check now was needed";
    EXPECT_TRUE(sink.WaitForLog("Disconnected from host")) << "a periodic check leaves no idle connection";
    // The new turn appears after the first check has disconnected, so the second file must come
    // from a later periodic check with a new connection. The count of 2 includes the first file.
    server.turn = 1;
    server.reports[{1, -1}] = "one";
    EXPECT_TRUE(sink.WaitFor(CD_OPEN_FILE, 2, std::chrono::seconds(5)));
}

TEST_F(DirectReceiverTest, ARefusedPasswordIsNotTriedAgainByThePeriodicCheck) {
    // The server now wants "other" while the race keeps "pw", so its first login is refused.
    server.SetPassword("other");
    S_TRANSPORT_CONNECTION_MODE mode;
    mode.Races = {S_TRANSPORT_RACE_INFORMATION(QStringLiteral("Ab"), QStringLiteral("pw"))};
    CDirectClientContainer c(QStringLiteral("Alpha"), mode, Direct());
    c.SetSocketTimeout(2000);
    c.SetPeriodicCheck(QStringLiteral("Alpha"), 100);
    c.Start();
    ASSERT_TRUE(sink.WaitForLog("refused the race password"));
    // The player is told in the program's own log, once.
    ASSERT_TRUE(sink.WaitFor(CD_PROGRAM_LOG, 1));
    EXPECT_TRUE(sink.Of(CD_PROGRAM_LOG)[0].contains("race password of \"Ab\" was refused"));
    ASSERT_TRUE(sink.WaitForLog("not looked for until it is corrected"));
    // About six periods of 100 ms pass; if the periodic check tried the password again, the failed
    // logins and the notices would exceed 1.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(server.FailedLogins(), 1);
    EXPECT_EQ(sink.Count(CD_PROGRAM_LOG), 1u);
}

}  // namespace

namespace {

using namespace testing_channels;

// A port read from stored settings that is no TCP port is refused with the
// range named; it is never cut or wrapped onto another port.
TEST_F(DirectClientTest, AStoredPortBeyondSixteenBitsIsRefusedNotWrapped) {
    // Cut to 16 bits, the first value would be the server's own port again: 3666 + 65536 = 69202,
    // whose low 16 bits are 3666. The server would then answer, which the connection count at the
    // end rules out. -1 would turn into 65535 in the same way.
    for (const int32_t port : {int32_t(server.port) + 65536, 0, -1}) {
        SCOPED_TRACE(port);
        sink.Clear();
        S_TRANSPORT_DIRECT d = Direct();
        d.Port = port;
        CDirectClient c(S_TRANSPORT_RACE_INFORMATION(QStringLiteral("Ab"), QStringLiteral("pw")),
                        QStringLiteral("Alpha"), d);
        EXPECT_FALSE(c.Open());
        EXPECT_EQ(c.LastFailure(), CDirectClient::Unreachable);
        EXPECT_TRUE(sink.WaitForLog("is not between 1 and 65535"));
    }
    EXPECT_EQ(server.Connections(), 0) << "nothing reached the server's port by wrapping";
}

}  // namespace
