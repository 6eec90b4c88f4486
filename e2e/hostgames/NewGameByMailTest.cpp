// A new-game request mailed to the host's POP3 mailbox (a real dovecot) makes
// a game, and the welcome letters and first reports of its players go out
// through a real SMTP server (aiosmtpd).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/net/tests/RealServers.h"
#include "server/host/KorbastHost.h"
#include "server/manager/GamesManager.h"
#include "server/manager/tests/ManagerTestSupport.h"

namespace fs = std::filesystem;

namespace {

std::string Request(const std::string& kind, const std::string& game) {
    std::string text = kind + "\r\n" + game + "\r\n2\r\n150\r\n20\r\n\r\n-\r\n";
    for (int i = 1; i <= 2; ++i)
        text += std::to_string(i) + "\r\nplayer" + std::to_string(i) + "\r\nsecret" + std::to_string(i) + "\r\np" +
                std::to_string(i) + "@players.test\r\nKOI8\r\n\r\n-\r\n";
    return text;
}

TEST(NewGameByMail, ARequestMailedToTheHostMakesAGameAndItsLettersGoOutBySmtp) {
    if (::geteuid() != 0) GTEST_SKIP() << "the POP3 server needs root to switch to its mail user";
    managertest::TempFolder tmp;
    realservers::Dovecot pop3;
    realservers::Aiosmtpd smtp;
    const fs::path box = pop3.AddUser("korbast", "hostpw");
    std::ofstream(box / "new" / "1.request", std::ios::binary)
        << "From: <organiser@players.test>\r\nTo: <korbast@loop.test>\r\nSubject: a new game\r\n"
           "Message-ID: <request1@players.test>\r\n\r\n"
        << Request("#newgame", "Mailed");
    ASSERT_TRUE(pop3.Start());
    ASSERT_TRUE(smtp.Start());

    KORBAST_HOST::HostConfig config;
    config.root = tmp.Str() + "/root";
    config.chat = false;  // tests running beside this one may hold the chat port
    config.listen = false;
    config.locator = false;
    config.pop3.server = "127.0.0.1";
    config.pop3.port = pop3.Port();
    config.pop3.user = "korbast";
    config.pop3.password = "hostpw";
    config.smtp.port = smtp.Port();
    config.smtp.from = "korbast@loop.test";
    KORBAST_HOST::KorbastHost host(config);
    std::string why;
    ASSERT_TRUE(host.Start(why)) << why;
    // The host's own mail worker polls as soon as it starts, so either it or
    // this poll takes the request: what counts is that one of them makes the game.
    int taken = host.PollMailboxOnce();
    for (int i = 0; i < 100 && host.Manager()->Table().FindOpenGame("mailed") == 0; ++i) {
        ::usleep(100 * 1000);
        taken += host.PollMailboxOnce();
    }
    EXPECT_LE(taken, 1);
    ASSERT_NE(host.Manager()->Table().FindOpenGame("mailed"), 0)
        << realservers::ReadAll(fs::path(config.root) / "korbast.log");

    // Two letters and two first reports, one of each for each player.
    const std::vector<fs::path> mails = smtp.Delivered(4);
    ASSERT_EQ(mails.size(), 4u) << realservers::ReadAll(fs::path(config.root) / "korbast.log");
    int welcome = 0;
    for (const fs::path& mail : mails) {
        const std::string text = realservers::ReadAll(mail);
        if (text.find("Welcome to new mailed game") != std::string::npos) ++welcome;
    }
    EXPECT_EQ(welcome, 2);
    // The request left the mailbox: polling again makes nothing.
    EXPECT_EQ(host.PollMailboxOnce(), 0);
    host.Stop();
}

}  // namespace
