// The mail clients against real servers started here on loopback: dovecot's
// POP3 server over a Maildir, and aiosmtpd delivering into a Maildir.
#include <arpa/inet.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "RealServers.h"
#include "platform/net/MimeComposer.h"
#include "platform/net/POP3.h"
#include "platform/net/SMTP.h"

namespace fs = std::filesystem;

namespace {

using namespace realservers;

// Other tests' chat clients hold ephemeral datagram ports; a port given for a
// chat server must be free for datagrams, not only for streams.
TEST(FreePortTest, APortGivenIsFreeForDatagramsWhileManyAreHeld) {
    std::vector<int> held;
    // Binding with port 0 lets the system choose, so these 800 sockets take up ports from the
    // range it hands out by itself.
    for (int i = 0; i < 800; ++i) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
        held.push_back(fd);
    }
    int busy = 0;
    // One draw could miss the held ports by luck; 200 draws make a port picked without regard to
    // datagrams very likely to show.
    for (int i = 0; i < 200; ++i)
        if (!DatagramPortFree(FreePort())) ++busy;
    for (int fd : held) ::close(fd);
    EXPECT_EQ(busy, 0);
}

TEST(RealPOP3Test, ReadsCountsDownloadsAndDeletesFromDovecot) {
    Dovecot server;
    server.AddMail("1.host",
                   "From: game@server\r\nMessage-ID: <t7@server>\r\nSubject: Turn 7\r\n\r\nline\r\n.dot line\r\n");
    server.AddMail("2.host", "From: game@server\r\nSubject: no id\r\n\r\nsecond\r\n");
    ASSERT_TRUE(server.Start()) << "dovecot did not start; see " << server.Folder();

    net::CPOP3 client("127.0.0.1", server.Port(), "player", "secret");
    ASSERT_EQ(client.Login(), 1);
    ASSERT_EQ(client.GetMessageCount(), 2);
    std::set<std::string> subjects, ids;
    // The order in which the server lists the two mails is not assumed: the loop finds the index
    // by content, and -1 remains if neither matches.
    int withDot = -1;
    for (int i = 0; i < 2; ++i) {
        net::CPOP3::HeaderMap headers;
        ASSERT_EQ(client.GetHeaders(headers, i), 1);
        subjects.insert(headers["subject:"]);
        ids.insert(client.GetUniqueId(i));
        std::FILE* f = std::tmpfile();
        ASSERT_EQ(client.Retrieve(i, f), 1);
        std::rewind(f);
        char buffer[512] = {};
        const size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
        std::fclose(f);
        // The server doubles the leading dot on the wire. Had the client left it so, the text
        // would read "\r\n..dot line" and this search would fail.
        if (std::string(buffer, n).find("\r\n.dot line\r\n") != std::string::npos) withDot = i;
    }
    EXPECT_EQ(subjects, (std::set<std::string>{" Turn 7", " no id"}));
    // Two different ids, neither empty, although the second mail has no Message-ID: the unique id
    // comes from the server, not from the headers.
    EXPECT_EQ(ids.size(), 2u);
    EXPECT_FALSE(ids.count(""));
    ASSERT_GE(withDot, 0);
    EXPECT_EQ(client.Delete(withDot), 1);
    // POP3 carries out deletions only when the session ends with QUIT, so the count of 1 has to be
    // checked in a new session.
    client.Quit();

    net::CPOP3 again("127.0.0.1", server.Port(), "player", "secret");
    ASSERT_EQ(again.Login(), 1);
    EXPECT_EQ(again.GetMessageCount(), 1);
    again.Quit();

    net::CPOP3 wrong("127.0.0.1", server.Port(), "player", "guess");
    EXPECT_EQ(wrong.Login(), 0);
}

TEST(RealSMTPTest, AMessageWithAnAttachmentArrivesWholeAtAiosmtpd) {
    Aiosmtpd server;
    ASSERT_TRUE(server.Start()) << "aiosmtpd did not start; see " << server.Folder();
    const fs::path dir = server.Folder();
    const uint16_t port = server.Port();

    const fs::path attachment = dir / "report.zip";
    std::string bytes;
    // 31 is odd, so the low byte runs through all 256 values in every 256 steps (i = 9 gives 279,
    // kept as 23). Zero, CR and LF are thus among the bytes the attachment has to carry unchanged.
    for (int i = 0; i < 1000; ++i) bytes += static_cast<char>((i * 31) & 0xFF);
    // The temporary stream is destroyed at the end of the statement, which writes the file out
    // before the message is built from it.
    std::ofstream(attachment, std::ios::binary) << bytes;

    net::CSMTP client("127.0.0.1", port, "", "");
    ASSERT_EQ(client.Hello(), 1);
    ASSERT_EQ(client.BeginMail("Zorg <zorg@players.test>", "server@games.test"), 1);
    // The second line starts with a dot, which SMTP doubles in transit; the check below expects it
    // back as a single one.
    const std::string body = "#order Galaxy secret turn 7\r\n.line with a dot\r\n#end\r\n";
    EXPECT_EQ(net::SendMimeMessage(2, "ZELK-transport", client, "Orders", body, attachment.string(), "report.zip"), 1);

    const std::vector<fs::path> mails = server.Delivered(1);
    ASSERT_EQ(mails.size(), 1u);
    const fs::path delivered = mails.front();
    // Python's own mail parser takes the message apart again.
    const std::string check = "/usr/bin/python3 - " + delivered.string() + " " + attachment.string() +
                              " <<'EOF'\n"
                              "import sys, email\n"
                              "m = email.message_from_binary_file(open(sys.argv[1], 'rb'))\n"
                              "parts = [p for p in m.walk() if not p.is_multipart()]\n"
                              "assert m['Subject'] == 'Orders', m['Subject']\n"
                              "assert parts[0].get_payload(decode=True).replace(b'\\r\\n', b'\\n').startswith(b'#order "
                              "Galaxy secret turn 7\\n.line'), parts[0].get_payload()\n"
                              "assert parts[1].get_filename() == 'report.zip'\n"
                              "assert parts[1].get_payload(decode=True) == open(sys.argv[2], 'rb').read()\n"
                              "EOF";
    // A failed assert makes Python exit with a non-zero status, so 0 means that every check held.
    // The body is compared by its beginning after CRLF is turned into LF, the attachment byte for
    // byte with the file on disk.
    EXPECT_EQ(std::system(check.c_str()), 0);
}

}  // namespace
