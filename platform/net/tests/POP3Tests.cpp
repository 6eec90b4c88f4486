/*
 * Drives CPOP3 through whole sessions against scripted answers and checks the results, the error
 * texts, the files written and the commands the server saw. Each test starts a FakeServer whose
 * handler picks its answer by the command word, and logs in before it uses the mailbox. Message
 * indexes given to the client start at 0, while the commands it sends count from 1. The server is
 * declared before its client, so the client is destroyed first.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "FakeServer.h"
#include "platform/net/POP3.h"

using net::CPOP3;

namespace {

// A scripted mailbox: answers by command word; RETR and TOP send fixed texts.
FakeServer::Handler Mailbox(std::map<std::string, std::string> answers) {
    return [answers](const std::string& line) {
        // The word ends at the first space or line end, so "TOP 2 0\r\n" looks up "TOP" and the
        // arguments play no part in the answer.
        const std::string word = line.substr(0, line.find_first_of(" \r\n"));
        const auto it = answers.find(word);
        if (it == answers.end()) return FakeServer::Answer{"-ERR unknown\r\n"};
        // A leading "<close>" (7 characters, cut off before sending) ends the connection after the
        // rest is sent; alone it closes without any answer.
        const bool close = it->second.rfind("<close>", 0) == 0;
        return FakeServer::Answer{close ? it->second.substr(7) : it->second, close};
    };
}

std::string ReadFile(std::FILE* f) {
    // The stream was just written, so it has to be flushed and set back to the start before the
    // same handle can read it.
    std::fflush(f);
    std::rewind(f);
    std::string s;
    char b[4096];
    size_t n;
    while ((n = std::fread(b, 1, sizeof b, f)) > 0) s.append(b, n);
    return s;
}

const std::map<std::string, std::string> kLoggedIn = {{"USER", "+OK\r\n"}, {"PASS", "+OK logged in\r\n"}};

std::map<std::string, std::string> With(std::map<std::string, std::string> more) {
    // insert keeps keys that are already there, so a test's own USER or PASS answer wins over the
    // accepting ones.
    more.insert(kLoggedIn.begin(), kLoggedIn.end());
    return more;
}

TEST(POP3Test, LoginSucceedsOnlyWhenEveryStepIsAccepted) {
    struct Case {
        const char* greeting;
        const char* pass;
        int expected;
    };
    const Case cases[] = {
        {"+OK ready\r\n", "+OK\r\n", 1},
        {"-ERR busy\r\n", "+OK\r\n", 0},
        {"+OK ready\r\n", "-ERR wrong password\r\n", 0},
        // Only "+OK" is success: an answer of any other shape is not taken for one.
        {"+OK ready\r\n", "-err wrong password\r\n", 0},
        {"+OK ready\r\n", "<close>", 0},
    };
    for (const auto& c : cases) {
        FakeServer server(c.greeting, Mailbox({{"USER", "+OK\r\n"}, {"PASS", c.pass}}));
        CPOP3 client("127.0.0.1", server.Port(), "player", "secret");
        EXPECT_EQ(client.Login(), c.expected) << c.greeting << c.pass;
    }
    // Relies on nothing listening on port 1 of the loopback address, so the connection itself
    // fails.
    CPOP3 nobody("127.0.0.1", 1, "player", "secret");
    EXPECT_EQ(nobody.Login(), 0);
}

TEST(POP3Test, AFailedLoginSaysWhichStepFailedWithTheServersAnswerButNeverThePassword) {
    struct Case {
        const char* greeting;
        const char* user;
        const char* pass;
        const char* error;
    };
    // The expected texts hold the server's line without its \r\n; when the connection ends with no
    // answer, "the connection closed" stands in its place.
    const Case cases[] = {
        {"-ERR busy\r\n", "+OK\r\n", "+OK\r\n", "the server refused the connection: \"-ERR busy\""},
        {"+OK ready\r\n", "-ERR no such user\r\n", "+OK\r\n", "the server refused the user: \"-ERR no such user\""},
        {"+OK ready\r\n", "+OK\r\n", "-ERR [AUTH] Authentication failed.\r\n",
         "the server refused the password: \"-ERR [AUTH] Authentication failed.\""},
        // A server that repeats what it was sent does not bring the password into the text.
        {"+OK ready\r\n", "+OK\r\n", "-ERR bad password s3cret!\r\n",
         "the server refused the password: \"-ERR bad password ***\""},
        {"+OK ready\r\n", "+OK\r\n", "<close>", "the server refused the password: \"the connection closed\""},
    };
    for (const auto& c : cases) {
        FakeServer server(c.greeting, Mailbox({{"USER", c.user}, {"PASS", c.pass}}));
        CPOP3 client("127.0.0.1", server.Port(), "player", "s3cret!");
        EXPECT_EQ(client.Login(), 0) << c.error;
        EXPECT_EQ(client.Error(), c.error);
    }
    CPOP3 nobody("127.0.0.1", 1, "player", "s3cret!");
    EXPECT_EQ(nobody.Login(), 0);
    EXPECT_EQ(nobody.Error(), "no connection");
    // A login that succeeds leaves the error text empty, so a caller can tell the two outcomes
    // apart by it.
    FakeServer server("+OK ready\r\n", Mailbox(kLoggedIn));
    CPOP3 client("127.0.0.1", server.Port(), "player", "s3cret!");
    EXPECT_EQ(client.Login(), 1);
    EXPECT_EQ(client.Error(), "");
}

TEST(POP3Test, TheMessageCountIsTheFirstNumberOfAPositiveAnswer) {
    // Digits count only after "+OK": "-ERR 5 4" gives 0, and so does a positive answer with no
    // number. Of "3 1280" the first is the count, the second the mailbox size.
    const std::pair<const char*, int> cases[] = {
        {"+OK 3 1280\r\n", 3}, {"+OK\r\n", 0}, {"-ERR 5 4\r\n", 0}, {"+OK mailbox has 12 messages\r\n", 12}};
    for (const auto& [answer, expected] : cases) {
        FakeServer server("+OK\r\n", Mailbox(With({{"STAT", answer}})));
        CPOP3 client("127.0.0.1", server.Port(), "u", "p");
        ASSERT_EQ(client.Login(), 1);
        EXPECT_EQ(client.GetMessageCount(), expected) << answer;
    }
}

TEST(POP3Test, HeadersAreKeyedByLowerCaseNameWithContinuationsAndRepeatsJoined) {
    FakeServer server("+OK\r\n", Mailbox(With({{"TOP",
                                                "+OK\r\n"
                                                "Received: from a\r\n"
                                                "Message-ID: <id1@x>\r\n"
                                                "  <id2@x>\r\n"
                                                "Received: from b\r\n"
                                                "Subject: Turn 7\r\n"
                                                ".\r\n"}})));
    CPOP3 client("127.0.0.1", server.Port(), "u", "p");
    ASSERT_EQ(client.Login(), 1);
    CPOP3::HeaderMap headers;
    ASSERT_EQ(client.GetHeaders(headers, 1), 1);
    // The key keeps its colon and the value its leading space. A join adds one space of its own: "
    // <id1@x>", that space and the continuation's two make the three seen here.
    EXPECT_EQ(headers["message-id:"], " <id1@x>   <id2@x>");
    EXPECT_EQ(headers["received:"], " from a  from b");
    EXPECT_EQ(headers["subject:"], " Turn 7");
    // Index 1 is message 2 on the wire, and the 0 asks for no body lines.
    EXPECT_NE(server.Received().find("TOP 2 0\r\n"), std::string::npos);
}

TEST(POP3Test, AHeaderBlockCutOffIsAFailure) {
    // The connection ends after a complete header line but before the lone dot, so only the
    // missing end mark can tell the client that the block is incomplete.
    FakeServer server("+OK\r\n", Mailbox(With({{"TOP", "<close>+OK\r\nSubject: x\r\n"}})));
    CPOP3 client("127.0.0.1", server.Port(), "u", "p");
    ASSERT_EQ(client.Login(), 1);
    CPOP3::HeaderMap headers;
    EXPECT_EQ(client.GetHeaders(headers, 0), 0);
}

TEST(POP3Test, RetrieveUnstuffsDotsAndStopsAtTheLoneDot) {
    const std::string longLine(5000, 'q');
    FakeServer server("+OK\r\n", Mailbox(With({{"RETR",
                                                "+OK\r\n"
                                                "line one\r\n"
                                                "..x\r\n"
                                                ".a\r\n" +
                                                    longLine +
                                                    "\r\n"
                                                    "end\r\n"
                                                    ".\r\n"}})));
    CPOP3 client("127.0.0.1", server.Port(), "u", "p");
    ASSERT_EQ(client.Login(), 1);
    std::FILE* f = std::tmpfile();
    ASSERT_EQ(client.Retrieve(0, f), 1);
    // "..x" loses one dot, while ".a", which a server should have sent doubled, stays as it came:
    // a single dot ends the message only when it is the whole line.
    EXPECT_EQ(ReadFile(f), "line one\r\n.x\r\n.a\r\n" + longLine + "\r\nend\r\n");
    std::fclose(f);
}

TEST(POP3Test, ALongLineWhoseSecondPieceBeginsWithADotIsWrittenWhole) {
    // Read in pieces of 4096 bytes, this line would leave ".\r\n" as its second piece, the same
    // bytes as the end mark. Taking it for that would drop the dot and lose "next".
    const std::string first(4096, 'w');
    FakeServer server("+OK\r\n", Mailbox(With({{"RETR", "+OK\r\n" + first + ".\r\nnext\r\n.\r\n"}})));
    CPOP3 client("127.0.0.1", server.Port(), "u", "p");
    ASSERT_EQ(client.Login(), 1);
    std::FILE* f = std::tmpfile();
    ASSERT_EQ(client.Retrieve(0, f), 1);
    EXPECT_EQ(ReadFile(f), first + ".\r\nnext\r\n");
    std::fclose(f);
}

TEST(POP3Test, AConnectionLostInsideAMessageLeavesThePartAndFails) {
    FakeServer server("+OK\r\n", Mailbox(With({{"RETR", "<close>+OK\r\nhalf of it\r\n"}})));
    CPOP3 client("127.0.0.1", server.Port(), "u", "p");
    ASSERT_EQ(client.Login(), 1);
    std::FILE* f = std::tmpfile();
    EXPECT_EQ(client.Retrieve(0, f), 0);
    // The part received stays in the file, so a caller has to go by the result and not by whether
    // the file holds anything.
    EXPECT_EQ(ReadFile(f), "half of it\r\n");
    std::fclose(f);
}

TEST(POP3Test, UniqueIdsDeleteAndQuit) {
    FakeServer server(
        "+OK\r\n",
        Mailbox(With({{"UIDL", "+OK 2 QhdPYR:00WBw1Ph7x7\r\n"}, {"DELE", "+OK\r\n"}, {"QUIT", "+OK bye\r\n"}})));
    CPOP3 client("127.0.0.1", server.Port(), "u", "p");
    ASSERT_EQ(client.Login(), 1);
    // The answer carries the message number before the id; only the id is returned.
    EXPECT_EQ(client.GetUniqueId(1), "QhdPYR:00WBw1Ph7x7");
    EXPECT_EQ(client.Delete(1), 1);
    client.Quit();
    EXPECT_FALSE(client.IsConnected());
    // The two commands are looked for as one string, which also proves that nothing was sent
    // between them.
    EXPECT_NE(server.Received().find("DELE 2\r\nQUIT\r\n"), std::string::npos);
}

}  // namespace
