#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <fstream>
#include <mutex>

#include "platform/net/tests/RealServers.h"
#include "server/host/HostMailQueue.h"

using namespace KORBAST_HOST;
using namespace realservers;

namespace {

class HostMailQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        work = MakeWorkFolder("korbast_mailq_");
        report = (work / "Zorgons.rep").string();
        std::string text;
        for (int i = 0; i < 2000; ++i) text += "Planet " + std::to_string(i) + " \xcf\xeb\xe0\xed\xe5\xf2\xe0\r\n";
        std::ofstream(report, std::ios::binary) << text;
        reportText = text;
    }
    void TearDown() override { fs::remove_all(work); }

    std::unique_ptr<HostMailQueue> MakeQueue(uint16_t port) {
        SSmtpSettings smtp;
        smtp.port = port;
        smtp.from = "server@games.test";
        smtp.timeoutMs = 3000;
        return std::make_unique<HostMailQueue>((work / "queue").string(), smtp, [this](const std::string& l) {
            std::lock_guard lock(logLock);
            log.push_back(l);
        });
    }

    fs::path work;
    std::string report;
    std::string reportText;
    std::mutex logLock;
    std::vector<std::string> log;
};

TEST_F(HostMailQueueTest, RefusedMailsLeaveNothingInTheQueue) {
    auto queue = MakeQueue(1);
    struct Case {
        const char* name;
        std::string file;
        const char* addresses;
        const char* coding;
        const char* archiver;
    };
    const Case cases[] = {
        {"missing file", (work / "none.rep").string(), "a@x", "KOI8", ""},
        {"no address", report, " \t ", "KOI8", ""},
        {"unknown coding", report, "a@x", "EBCDIC", ""},
        {"unknown archiver", report, "a@x", "KOI8", "RAR"},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(queue->QueueOutgoingMail("s", c.file, c.addresses, c.coding, c.archiver)) << c.name;
    EXPECT_EQ(queue->Pending(), 0);
    std::lock_guard lock(logLock);
    EXPECT_GE(log.size(), 4u);
}

TEST_F(HostMailQueueTest, MailsWaitWhileTheServerIsDownAndGoOutLaterEvenAfterARestart) {
    Aiosmtpd server;
    {
        auto queue = MakeQueue(server.Port());
        ASSERT_TRUE(queue->QueueOutgoingMail("[QMR] {Alpha} Turn 7 report for Zorgons", report, "zorg@players.test",
                                             "ANSI", "ZIP"));
        ASSERT_TRUE(queue->QueueOutgoingMail("[QMR] {Alpha} listing", report, "zorg@players.test other@players.test",
                                             "KOI8", ""));
        EXPECT_EQ(queue->SendPass(), 0);
        const auto jobs = queue->Jobs();
        ASSERT_EQ(jobs.size(), 2u);
        EXPECT_EQ(jobs[0].tries, 1);
        EXPECT_TRUE(jobs[0].zipped);
        struct stat st {};
        ASSERT_EQ(::stat((work / "queue").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    // A new run over the same folder sends what the last one could not.
    ASSERT_TRUE(server.Start()) << server.Folder();
    auto queue = MakeQueue(server.Port());
    EXPECT_EQ(queue->Pending(), 2);
    EXPECT_EQ(queue->SendPass(), 2);
    EXPECT_EQ(queue->Pending(), 0);
    const std::vector<fs::path> mails = server.Delivered(2);
    ASSERT_EQ(mails.size(), 2u);
    // The original file may go once it is queued: the queue holds its own copy.
    const std::string check = "/usr/bin/python3 - " + mails[0].string() + " " + mails[1].string() + " " + report +
                              " <<'EOF'\n"
                              "import sys, email, io, zipfile\n"
                              "want = open(sys.argv[3], 'rb').read()\n"
                              "seen = set()\n"
                              "for path in sys.argv[1:3]:\n"
                              "    m = email.message_from_binary_file(open(path, 'rb'))\n"
                              "    parts = [p for p in m.walk() if not p.is_multipart()]\n"
                              "    if len(parts) == 2:\n"
                              "        z = zipfile.ZipFile(io.BytesIO(parts[1].get_payload(decode=True)))\n"
                              "        assert z.read('Zorgons.rep') == want\n"
                              "        assert parts[0].get_content_charset() == 'windows-1251'\n"
                              "        seen.add('zip')\n"
                              "    else:\n"
                              "        assert parts[0].get_content_charset() == 'koi8-r'\n"
                              "        body = parts[0].get_payload(decode=True).replace(b'\\r\\n', b'\\n')\n"
                              "        assert body.startswith(want.replace(b'\\r\\n', b'\\n')), body[:80]\n"
                              "        assert 'other@players.test' in m['To']\n"
                              "        seen.add('text')\n"
                              "assert seen == {'zip', 'text'}, seen\n"
                              "EOF";
    EXPECT_EQ(std::system(check.c_str()), 0);
}

// The scheduler holds turns back while delivery fails; whoever reads that
// the server cannot be reached must already find delivery failing.
TEST_F(HostMailQueueTest, AnUnreachableServerIsLoggedOnlyOnceDeliveryIsFailing) {
    SSmtpSettings smtp;
    smtp.port = 1;  // nothing listens
    smtp.timeoutMs = 3000;
    smtp.failureGraceSeconds = 0;
    HostMailQueue* queue = nullptr;
    std::vector<bool> failingWhenLogged;
    HostMailQueue q((work / "queue").string(), smtp, [&](const std::string& line) {
        if (line.find("Can't connect to SMTP-server") != std::string::npos)
            failingWhenLogged.push_back(queue->DeliveryFailed());
    });
    queue = &q;
    ASSERT_TRUE(q.QueueOutgoingMail("s", report, "a@x", "KOI8", ""));
    EXPECT_FALSE(q.DeliveryFailed());
    EXPECT_EQ(q.SendPass(), 0);
    EXPECT_EQ(failingWhenLogged, std::vector<bool>{true});
}

TEST_F(HostMailQueueTest, AKeyedMailIsQueuedOnceWhileItWaitsAfterItWentOutAndAcrossRestarts) {
    Aiosmtpd server;
    const std::string subject = "[QMR] {Alpha} Turn 7 report for Zorgons";
    {
        auto queue = MakeQueue(server.Port());
        ASSERT_TRUE(queue->QueueOutgoingMailOnce("k1", subject, report, "zorg@players.test", "KOI8", ""));
        EXPECT_TRUE(queue->QueueOutgoingMailOnce("k1", subject, report, "zorg@players.test", "KOI8", ""));
        ASSERT_TRUE(queue->QueueOutgoingMailOnce("k2", subject, report, "zorg@players.test", "KOI8", ""));
        // Without a key, every call is a mail of its own.
        ASSERT_TRUE(queue->QueueOutgoingMail(subject, report, "zorg@players.test", "KOI8", ""));
        EXPECT_EQ(queue->Pending(), 3);
    }
    ASSERT_TRUE(server.Start()) << server.Folder();
    {
        auto queue = MakeQueue(server.Port());
        EXPECT_TRUE(queue->QueueOutgoingMailOnce("k2", subject, report, "zorg@players.test", "KOI8", ""));
        EXPECT_EQ(queue->Pending(), 3);
        EXPECT_EQ(queue->SendPass(), 3);
        EXPECT_TRUE(queue->QueueOutgoingMailOnce("k1", subject, report, "zorg@players.test", "KOI8", ""));
        EXPECT_EQ(queue->Pending(), 0);
    }
    // A job whose key is noted as sent was sent just before a stop: it goes
    // without being sent again.
    auto queue = MakeQueue(1);
    EXPECT_TRUE(queue->QueueOutgoingMailOnce("k1", subject, report, "zorg@players.test", "KOI8", ""));
    ASSERT_TRUE(queue->QueueOutgoingMailOnce("k3", subject, report, "zorg@players.test", "KOI8", ""));
    std::ofstream(work / "queue" / "sent.keys", std::ios::app) << "k3\t" << std::time(nullptr) << "\n";
    queue = MakeQueue(1);
    EXPECT_EQ(queue->Pending(), 0);
    EXPECT_EQ(server.Delivered(3).size(), 3u);
}

TEST_F(HostMailQueueTest, TheWorkerSendsWhatIsQueuedAndStopsPromptly) {
    Aiosmtpd server;
    ASSERT_TRUE(server.Start());
    auto queue = MakeQueue(server.Port());
    queue->Start();
    ASSERT_TRUE(queue->QueueOutgoingMail("hello", report, "zorg@players.test", "KOI8", ""));
    EXPECT_EQ(server.Delivered(1).size(), 1u);
    const auto start = std::chrono::steady_clock::now();
    queue->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
