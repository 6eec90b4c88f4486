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

#include "platform/net/MimeComposer.h"
#include "platform/net/POP3.h"
#include "platform/net/SMTP.h"

namespace fs = std::filesystem;

namespace {

uint16_t FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    socklen_t length = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length);
    ::close(fd);
    return ntohs(sa.sin_port);
}

bool WaitForPort(uint16_t port) {
    for (int i = 0; i < 100; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
        ::close(fd);
        if (up) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

fs::path MakeWorkFolder(const char* name) {
    const fs::path dir = fs::temp_directory_path() / (std::string(name) + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

class Dovecot {
public:
    Dovecot() : m_dir(MakeWorkFolder("zelk_pop3_")), m_port(FreePort()) {
        const passwd* user = ::getpwnam("dovecot");
        if (!user || ::geteuid() != 0) return;
        const fs::path maildir = m_dir / "mail" / "u1" / "Maildir";
        for (const char* sub : {"cur", "new", "tmp"}) fs::create_directories(maildir / sub);
        fs::create_directories(m_dir / "run");
        fs::create_directories(m_dir / "log");
        std::ofstream(m_dir / "passwd") << "player:{PLAIN}secret:" << user->pw_uid << ":" << user->pw_gid
                                        << "::" << (m_dir / "mail" / "u1").string() << "\n";
        std::ofstream conf(m_dir / "dovecot.conf");
        conf << "protocols = pop3\nlisten = 127.0.0.1\nbase_dir = " << (m_dir / "run").string()
             << "\nstate_dir = " << (m_dir / "run").string()
             << "\nlog_path = " << (m_dir / "log" / "dovecot.log").string()
             << "\nssl = no\ndisable_plaintext_auth = no\nauth_mechanisms = plain login\n"
                "mail_location = maildir:~/Maildir\ndefault_login_user = dovenull\ndefault_internal_user = dovecot\n"
                "default_internal_group = dovecot\nfirst_valid_uid = 100\n"
                "passdb {\n  driver = passwd-file\n  args = "
             << (m_dir / "passwd").string()
             << "\n}\nuserdb {\n  driver = passwd-file\n  args = " << (m_dir / "passwd").string()
             << "\n}\nservice pop3-login {\n  inet_listener pop3 {\n    address = 127.0.0.1\n    port = " << m_port
             << "\n  }\n  inet_listener pop3s {\n    port = 0\n  }\n  chroot =\n}\nservice anvil {\n  chroot =\n}\n";
        conf.close();
        m_maildir = maildir;
        m_ready = true;
    }
    ~Dovecot() {
        const std::string pid = ReadAll(m_dir / "run" / "master.pid");
        if (!pid.empty()) ::kill(std::atoi(pid.c_str()), SIGTERM);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        fs::remove_all(m_dir);
    }
    void AddMail(const std::string& name, const std::string& text) {
        std::ofstream(m_maildir / "new" / name, std::ios::binary) << text;
    }
    bool Start() {
        if (!m_ready) return false;
        const std::string own = "chown -R dovecot:dovecot " + (m_dir / "mail").string() + " && chmod 755 " +
                                m_dir.string() + " " + (m_dir / "run").string();
        if (std::system(own.c_str()) != 0) return false;
        const std::string start = "dovecot -c " + (m_dir / "dovecot.conf").string() + " </dev/null >/dev/null 2>&1";
        return std::system(start.c_str()) == 0 && WaitForPort(m_port);
    }
    uint16_t Port() const { return m_port; }
    fs::path Folder() const { return m_dir; }

private:
    fs::path m_dir;
    fs::path m_maildir;
    uint16_t m_port;
    bool m_ready = false;
};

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
        if (std::string(buffer, n).find("\r\n.dot line\r\n") != std::string::npos) withDot = i;
    }
    EXPECT_EQ(subjects, (std::set<std::string>{" Turn 7", " no id"}));
    EXPECT_EQ(ids.size(), 2u);
    EXPECT_FALSE(ids.count(""));
    ASSERT_GE(withDot, 0);
    EXPECT_EQ(client.Delete(withDot), 1);
    client.Quit();

    net::CPOP3 again("127.0.0.1", server.Port(), "player", "secret");
    ASSERT_EQ(again.Login(), 1);
    EXPECT_EQ(again.GetMessageCount(), 1);
    again.Quit();

    net::CPOP3 wrong("127.0.0.1", server.Port(), "player", "guess");
    EXPECT_EQ(wrong.Login(), 0);
}

TEST(RealSMTPTest, AMessageWithAnAttachmentArrivesWholeAtAiosmtpd) {
    const fs::path dir = MakeWorkFolder("zelk_smtp_");
    for (const char* sub : {"cur", "new", "tmp"}) fs::create_directories(dir / "out" / sub);
    const uint16_t port = FreePort();
    const std::string start = "/usr/bin/python3 -m aiosmtpd -n -l 127.0.0.1:" + std::to_string(port) +
                              " -c aiosmtpd.handlers.Mailbox " + (dir / "out").string() + " </dev/null >" +
                              (dir / "smtp.log").string() + " 2>&1 & echo $! > " + (dir / "pid").string();
    ASSERT_EQ(std::system(start.c_str()), 0);
    ASSERT_TRUE(WaitForPort(port)) << ReadAll(dir / "smtp.log");

    const fs::path attachment = dir / "report.zip";
    std::string bytes;
    for (int i = 0; i < 1000; ++i) bytes += static_cast<char>((i * 31) & 0xFF);
    std::ofstream(attachment, std::ios::binary) << bytes;

    net::CSMTP client("127.0.0.1", port, "", "");
    ASSERT_EQ(client.Hello(), 1);
    ASSERT_EQ(client.BeginMail("Zorg <zorg@players.test>", "server@games.test"), 1);
    const std::string body = "#order Galaxy secret turn 7\r\n.line with a dot\r\n#end\r\n";
    EXPECT_EQ(net::SendMimeMessage(2, "ZELK-transport", client, "Orders", body, attachment.string(), "report.zip"), 1);

    fs::path delivered;
    for (int i = 0; i < 50 && delivered.empty(); ++i) {
        for (const auto& entry : fs::directory_iterator(dir / "out" / "new")) delivered = entry.path();
        if (delivered.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_FALSE(delivered.empty());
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
    EXPECT_EQ(std::system(check.c_str()), 0);

    const std::string pid = ReadAll(dir / "pid");
    ::kill(std::atoi(pid.c_str()), SIGTERM);
    fs::remove_all(dir);
}

}  // namespace
