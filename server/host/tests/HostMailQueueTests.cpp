/*
 * Drives a mail queue that keeps its jobs and their data copies in a folder, and checks what
 * becomes of them through refusals, failed deliveries, restarts, repeated keys and damaged files.
 * Most tests queue mails, call SendPass by hand and read the result from Pending, Jobs, the folder
 * and the mails a local SMTP server received; one lets the worker thread do the sending. A restart
 * is played by building another queue over the same folder, so all that the new run knows must
 * have come through the files. The fixture makes the work folder and a sample report before each
 * test and collects the log lines under a lock.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>

#include "platform/net/tests/RealServers.h"
#include "server/host/HostMailQueue.h"

using namespace KORBAST_HOST;
using namespace realservers;

namespace {

// The queue's own folder is a child of the work folder, so the sources of the mails lie outside it
// and the counts of its files see only what the queue made.
class HostMailQueueTest : public ::testing::Test {
protected:
    // Each line is 17 bytes and the digits of its number, 40890 bytes in all. The bytes above 0x7F
    // make the text more than plain ASCII, so a change of its coding on the way would show.
    void SetUp() override {
        work = MakeWorkFolder("korbast_mailq_");
        report = (work / "Zorgons.rep").string();
        std::string text;
        for (int i = 0; i < 2000; ++i) text += "Planet " + std::to_string(i) + " \xcf\xeb\xe0\xed\xe5\xf2\xe0\r\n";
        std::ofstream(report, std::ios::binary) << text;
        reportText = text;
    }
    // A queue local to the test body is already destroyed when this runs, so nothing still works
    // in the folder being removed.
    void TearDown() override { fs::remove_all(work); }

    // Each call uses the same folder, which is what makes a second call a restart. The log
    // callback holds a pointer to the fixture, so the queue must not outlive it.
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
    // Guards the log, since lines can come from the queue's worker thread while the test thread
    // reads them.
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
    // Each row spoils one argument and keeps the others valid, so a refusal can only come from
    // that one. Blanks and tabs alone count as no address.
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
    // Four refusals must leave at least four lines; more are allowed.
    EXPECT_GE(log.size(), 4u);
}

TEST_F(HostMailQueueTest, MailsWaitWhileTheServerIsDownAndGoOutLaterEvenAfterARestart) {
    // The port is known before the server is started, so the first queue can aim at a port where
    // it will listen only later.
    Aiosmtpd server;
    {
        auto queue = MakeQueue(server.Port());
        ASSERT_TRUE(queue->QueueOutgoingMail("[QMR] {Alpha} Turn 7 report for Zorgons", report, "zorg@players.test",
                                             "ANSI", "ZIP"));
        // Two addresses separated by a space still make one mail: two jobs are counted below, not
        // three.
        ASSERT_TRUE(queue->QueueOutgoingMail("[QMR] {Alpha} listing", report, "zorg@players.test other@players.test",
                                             "KOI8", ""));
        // SendPass returns how many mails went out, so a pass that reaches no server gives 0 and
        // leaves both jobs waiting.
        EXPECT_EQ(queue->SendPass(), 0);
        const auto jobs = queue->Jobs();
        ASSERT_EQ(jobs.size(), 2u);
        // The failed pass counts as a try of the job, although the mail never left.
        EXPECT_EQ(jobs[0].tries, 1);
        EXPECT_TRUE(jobs[0].zipped);
        struct stat st {};
        ASSERT_EQ(::stat((work / "queue").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    // A new run over the same folder sends what the last one could not.
    ASSERT_TRUE(server.Start()) << server.Folder();
    // Nothing is queued again here: both mails must be found in the folder the first queue left.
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
    // The mails may arrive in either order, so the script tells them apart by their parts: two
    // parts mean a text with the archive, one part means the report as the body. Line ends are
    // evened out before the bodies are compared, and the body may go on after the report. A failed
    // assert ends Python with a nonzero status, which system hands back here.
    EXPECT_EQ(std::system(check.c_str()), 0);
}

// The queue's copies hold what the letters hold (a welcome letter tells the
// race its password): every file it makes is its owner's alone, whatever
// the umask.
TEST_F(HostMailQueueTest, QueuedCopiesAndJobsAreTheOwnersAloneWhateverTheUmask) {
    // With a umask of 0 nothing is masked out, so a file created with wider rights than 0600 would
    // keep them and be seen below. The umask belongs to the whole process, so the old one is put
    // back before the checks.
    const mode_t before = ::umask(0);
    {
        auto queue = MakeQueue(1);
        ASSERT_TRUE(queue->QueueOutgoingMail("letter", report, "a@x", "KOI8", ""));
        ASSERT_TRUE(queue->QueueOutgoingMail("packed", report, "a@x", "KOI8", "ZIP"));
        EXPECT_EQ(queue->SendPass(), 0);  // rewrites the jobs with their tries
    }
    ::umask(before);
    int files = 0;
    // The folder is listed after the queue is gone, so the rights checked are those of the files
    // as they stay on the disk.
    for (const auto& entry : fs::directory_iterator(work / "queue")) {
        struct stat st {};
        ASSERT_EQ(::stat(entry.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << entry.path();
        ++files;
    }
    EXPECT_EQ(files, 4);  // two jobs, a copy and an archive
}

// A provider's server takes mail only after a login, by the mechanisms it
// offers and with prompts of its own; a refused login is logged with the
// server's answer and holds the mail without knocking again for every job.
TEST_F(HostMailQueueTest, MailGoesThroughAServerThatRequiresALogin) {
    // One server setup and the outcome of a single pass over two waiting mails.
    struct Case {
        const char* name;
        std::vector<std::string> mechanisms;
        const char* password;
        const char* logins;  // what the server answered
        bool sent;
    };
    // Where both mechanisms are offered, PLAIN is the one expected. The wrong password expects a
    // single refused line, so LOGIN must not be tried after PLAIN was turned down.
    const Case cases[] = {
        {"PLAIN and LOGIN offered", {"PLAIN", "LOGIN"}, "s3cret", "PLAIN ok\n", true},
        {"only LOGIN offered", {"LOGIN"}, "s3cret", "LOGIN ok\n", true},
        {"only PLAIN offered", {"PLAIN"}, "s3cret", "PLAIN ok\n", true},
        {"a wrong password", {"PLAIN", "LOGIN"}, "wrong", "PLAIN refused\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs an empty queue, as jobs left by an earlier one would change the counts
        // of pending and sent mails.
        fs::remove_all(work / "queue");
        {
            std::lock_guard lock(logLock);
            log.clear();
        }
        // The server is declared before the queue and so outlives it within each turn of the loop.
        LoginSmtpd server("player", "s3cret", c.mechanisms);
        ASSERT_TRUE(server.Start()) << server.Log();
        SSmtpSettings smtp;
        smtp.port = server.Port();
        smtp.from = "server@games.test";
        smtp.user = "player";
        smtp.password = c.password;
        smtp.timeoutMs = 10000;
        // Without a grace time the first failed pass is enough for DeliveryFailed to turn true.
        smtp.failureGraceSeconds = 0;
        HostMailQueue queue((work / "queue").string(), smtp, [this](const std::string& l) {
            std::lock_guard lock(logLock);
            log.push_back(l);
        });
        ASSERT_TRUE(queue.QueueOutgoingMail("first", report, "zorg@players.test", "KOI8", ""));
        ASSERT_TRUE(queue.QueueOutgoingMail("second", report, "zorg@players.test", "KOI8", "ZIP"));
        // The refused case ends with its own checks and skips those for delivered mail.
        if (!c.sent) {
            EXPECT_EQ(queue.SendPass(), 0);
            EXPECT_EQ(queue.Pending(), 2);
            EXPECT_TRUE(queue.DeliveryFailed());
            // One login per pass, not one per mail waiting.
            EXPECT_EQ(server.Logins(), c.logins);
            std::lock_guard lock(logLock);
            // The lines are joined so that the search does not depend on which of them holds the
            // message.
            std::string all;
            for (const std::string& line : log) all += line;
            EXPECT_NE(all.find("refused the login of \"player\": the server refused the login: \"535 5.7.8 "
                               "Authentication credentials invalid\""),
                      std::string::npos)
                << all;
            continue;
        }
        EXPECT_EQ(queue.SendPass(), 2);
        EXPECT_EQ(queue.Pending(), 0);
        EXPECT_EQ(server.Delivered(2).size(), 2u);
        // A successful pass logs in once for each mail: two mails over PLAIN give "PLAIN ok\n"
        // twice.
        EXPECT_EQ(server.Logins(), std::string(c.logins) + c.logins);
    }
}

// A host stopped after the server took a mail but before the job went sends
// it again: both copies carry the Message-ID and Date the job was given when
// queued, so the receiver can tell the copy. A server that refuses the
// first try of each mail after keeping it stands for that stop.
TEST_F(HostMailQueueTest, EveryMailCarriesTheMessageIdAndDateOfItsJobOnEveryTry) {
    // The last argument makes the server keep each mail and still refuse its first try.
    LoginSmtpd server("player", "s3cret", {"PLAIN", "LOGIN"}, true);
    ASSERT_TRUE(server.Start()) << server.Log();
    SSmtpSettings smtp;
    smtp.port = server.Port();
    // The sender has a display name here, so the domain of the Message-ID must be taken from the
    // address inside the brackets.
    smtp.from = "Server <server@games.test>";
    smtp.user = "player";
    smtp.password = "s3cret";
    smtp.timeoutMs = 10000;
    // Taken before anything is queued, as the lower bound for the Date checked at the end.
    const time_t before = std::time(nullptr);
    {
        // An empty log callback must be accepted, as this queue is given none.
        HostMailQueue queue((work / "queue").string(), smtp, {});
        ASSERT_TRUE(queue.QueueOutgoingMail("letter", report, "zorg@players.test", "KOI8", ""));
        ASSERT_TRUE(queue.QueueOutgoingMail("packed", report, "zorg@players.test", "KOI8", "ZIP"));
        EXPECT_EQ(queue.SendPass(), 0);  // both kept by the server, both refused
    }
    HostMailQueue queue((work / "queue").string(), smtp, {});  // a new run
    EXPECT_EQ(queue.SendPass(), 2);
    // Two mails with two tries each leave four copies at the server.
    const std::vector<fs::path> mails = server.Delivered(4);
    ASSERT_EQ(mails.size(), 4u);
    std::map<std::string, std::vector<std::string>> bySubject;  // subject: the Message-ID and Date of each copy
    for (const fs::path& mail : mails) {
        // The line end put in front lets the first header be found by the same search as the
        // others, which looks for a name at the start of a line.
        const std::string text = "\r\n" + ReadAll(mail);
        auto header = [&](const std::string& name) {
            const size_t at = text.find("\r\n" + name + ": ");
            if (at == std::string::npos) return std::string();
            // Skips the line end before the name and the colon and blank after it, four characters
            // in all: for "Date" the value starts 8 characters past the match.
            const size_t from = at + name.size() + 4;
            return text.substr(from, text.find("\r\n", from) - from);
        };
        bySubject[header("Subject")].push_back(header("Message-ID") + " " + header("Date"));
        const std::string id = header("Message-ID");
        // An rfind that may only match at position 0 is a test for the beginning of the string.
        EXPECT_EQ(id.rfind("<ml0000", 0), 0u) << id;
        // "@games.test>" is 12 characters long, so its last place must be exactly 12 from the end,
        // which makes it the ending of the id.
        EXPECT_EQ(id.size() - id.rfind("@games.test>"), 12u) << id;
    }
    ASSERT_EQ(bySubject.size(), 2u);
    std::set<std::string> ids;
    for (const auto& [subject, copies] : bySubject) {
        ASSERT_EQ(copies.size(), 2u) << subject;
        // Compares the id and the date at once, as both were joined into one string with a blank
        // between them.
        EXPECT_EQ(copies[0], copies[1]) << subject;
        // An id holds no blank, so the text up to the first one is the id without the date.
        ids.insert(copies[0].substr(0, copies[0].find(' ')));
    }
    EXPECT_EQ(ids.size(), 2u);  // each mail its own
    // The Date is the time the mail was queued, in the form mail readers parse.
    const std::string check =
        "/usr/bin/python3 -c \"import email.utils,sys; t=email.utils.parsedate_to_datetime("
        "sys.argv[1]).timestamp(); sys.exit(0 if " +
        std::to_string(before) + " - 2 <= t <= " + std::to_string(std::time(nullptr)) + " + 2 else 1)\" '" +
        bySubject.begin()->second[0].substr(bySubject.begin()->second[0].find(' ') + 1) + "'";
    // Python exits with 0 only if the Date lies between the two times. The 2 seconds on either
    // side allow for a header that holds whole seconds.
    EXPECT_EQ(std::system(check.c_str()), 0) << check;
}

// The scheduler holds turns back while delivery fails; whoever reads that
// the server cannot be reached must already find delivery failing.
TEST_F(HostMailQueueTest, AnUnreachableServerIsLoggedOnlyOnceDeliveryIsFailing) {
    SSmtpSettings smtp;
    smtp.port = 1;  // nothing listens
    smtp.timeoutMs = 3000;
    smtp.failureGraceSeconds = 0;
    // The callback is made before the queue exists, so it reaches the queue through this pointer,
    // which is set right after construction. The line it looks for must not be logged before that.
    HostMailQueue* queue = nullptr;
    std::vector<bool> failingWhenLogged;
    // The callback asks the queue for its state from within the queue's own logging, so the queue
    // must not log this line while holding a lock that DeliveryFailed would wait for.
    HostMailQueue q((work / "queue").string(), smtp, [&](const std::string& line) {
        if (line.find("Can't connect to SMTP-server") != std::string::npos)
            failingWhenLogged.push_back(queue->DeliveryFailed());
    });
    queue = &q;
    ASSERT_TRUE(q.QueueOutgoingMail("s", report, "a@x", "KOI8", ""));
    // A mail that merely waits is no failure; only a pass that was tried can make one.
    EXPECT_FALSE(q.DeliveryFailed());
    EXPECT_EQ(q.SendPass(), 0);
    // Exactly one entry is expected, so the line is logged once in the pass, and the state was
    // already failing at that moment.
    EXPECT_EQ(failingWhenLogged, std::vector<bool>{true});
}

TEST_F(HostMailQueueTest, AKeyedMailIsQueuedOnceWhileItWaitsAfterItWentOutAndAcrossRestarts) {
    Aiosmtpd server;
    const std::string subject = "[QMR] {Alpha} Turn 7 report for Zorgons";
    {
        auto queue = MakeQueue(server.Port());
        ASSERT_TRUE(queue->QueueOutgoingMailOnce("k1", subject, report, "zorg@players.test", "KOI8", ""));
        // A repeated key is answered with true, as the caller's mail is in good hands, but adds no
        // job.
        EXPECT_TRUE(queue->QueueOutgoingMailOnce("k1", subject, report, "zorg@players.test", "KOI8", ""));
        ASSERT_TRUE(queue->QueueOutgoingMailOnce("k2", subject, report, "zorg@players.test", "KOI8", ""));
        // Without a key, every call is a mail of its own.
        ASSERT_TRUE(queue->QueueOutgoingMail(subject, report, "zorg@players.test", "KOI8", ""));
        // k1, k2 and the mail without a key; the second k1 does not count, though all of them have
        // the same subject and address.
        EXPECT_EQ(queue->Pending(), 3);
    }
    ASSERT_TRUE(server.Start()) << server.Folder();
    {
        auto queue = MakeQueue(server.Port());
        // This run has not seen k2 queued, so it must know the key from the waiting job in the
        // folder.
        EXPECT_TRUE(queue->QueueOutgoingMailOnce("k2", subject, report, "zorg@players.test", "KOI8", ""));
        EXPECT_EQ(queue->Pending(), 3);
        EXPECT_EQ(queue->SendPass(), 3);
        // The job of k1 is gone by now, so the key must be remembered apart from it.
        EXPECT_TRUE(queue->QueueOutgoingMailOnce("k1", subject, report, "zorg@players.test", "KOI8", ""));
        EXPECT_EQ(queue->Pending(), 0);
    }
    // A job whose key is noted as sent was sent just before a stop: it goes
    // without being sent again.
    auto queue = MakeQueue(1);
    // Yet another run still knows k1, which was sent before it began.
    EXPECT_TRUE(queue->QueueOutgoingMailOnce("k1", subject, report, "zorg@players.test", "KOI8", ""));
    ASSERT_TRUE(queue->QueueOutgoingMailOnce("k3", subject, report, "zorg@players.test", "KOI8", ""));
    // Plays the stop by hand: the line is the key, a tab, the time in seconds and a line end,
    // added behind the keys already noted. The job of k3 stays in the folder.
    std::ofstream(work / "queue" / "sent.keys", std::ios::app) << "k3\t" << std::time(nullptr) << "\n";
    // The new queue is built before the old one is destroyed, so it reads the folder while the
    // other still exists. It must drop the k3 job on loading, as no pass is run.
    queue = MakeQueue(1);
    EXPECT_EQ(queue->Pending(), 0);
    // The three mails of the second run and nothing more: no key went out twice.
    EXPECT_EQ(server.Delivered(3).size(), 3u);
}

TEST_F(HostMailQueueTest, TheWorkerSendsWhatIsQueuedAndStopsPromptly) {
    Aiosmtpd server;
    ASSERT_TRUE(server.Start());
    auto queue = MakeQueue(server.Port());
    // The worker is started on an empty queue, so the mail added next must reach it while it is
    // already running; SendPass is not called here.
    queue->Start();
    ASSERT_TRUE(queue->QueueOutgoingMail("hello", report, "zorg@players.test", "KOI8", ""));
    EXPECT_EQ(server.Delivered(1).size(), 1u);
    // The steady clock is not moved by changes of the system time, so the wait for Stop is
    // measured truly.
    const auto start = std::chrono::steady_clock::now();
    queue->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace

namespace {

// The one file inside a ZIP archive, "" when it holds anything else.
std::string ZippedText(const fs::path& archivePath) {
    int error = 0;
    zip_t* archive = zip_open(archivePath.c_str(), ZIP_RDONLY, &error);
    if (!archive) return "";
    // Stays empty on any failure. An empty file in the archive would look the same, so callers
    // should compare with a text that is not empty.
    std::string text;
    zip_stat_t st;
    if (zip_get_num_entries(archive, 0) == 1 && zip_stat_index(archive, 0, 0, &st) == 0) {
        if (zip_file_t* file = zip_fopen_index(archive, 0, 0)) {
            text.resize(st.size);
            // A short read or an error, which gives -1, discards the text instead of returning
            // part of it.
            if (zip_fread(file, text.data(), st.size) != static_cast<zip_int64_t>(st.size)) text.clear();
            zip_fclose(file);
        }
    }
    // Reached on each path after a successful open, so the archive is closed even when its content
    // was not as expected.
    zip_close(archive);
    return text;
}

}  // namespace

TEST_F(HostMailQueueTest, ABatchIsQueuedInItsOrderWithEachMailsCopyAndAnswer) {
    auto queue = MakeQueue(1);
    // Takes the key beforehand, so that the batch meets one that is already in use.
    ASSERT_TRUE(queue->QueueOutgoingMailOnce("known", "earlier", report, "a@x", "KOI8", ""));
    // Each race's report, some packed: the copies are made side by side.
    std::vector<VORLAX_KERNEL::OutgoingMailRequest> batch;
    std::vector<std::string> texts;
    for (int i = 0; i < 12; ++i) {
        const std::string path = (work / ("race" + std::to_string(i) + ".rep")).string();
        // Every report ends with its own number, so a copy stored under the wrong job would be
        // noticed.
        texts.push_back(reportText + "race " + std::to_string(i) + "\r\n");
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before the queue reads it.
        std::ofstream(path, std::ios::binary) << texts.back();
        batch.push_back(
            {"k" + std::to_string(i), "report " + std::to_string(i), path, "p@x", "KOI8", i % 2 ? "ZIP" : ""});
    }
    // The three odd requests end up at 3, 6 and 9, because each is inserted behind the earlier
    // ones. The order is then race 0 to 2, refused, 3 and 4, known, 5 and 6, missing, 7 to 11.
    batch.insert(batch.begin() + 3, {"", "refused", report, "a@x", "KOI8", "RAR"});
    batch.insert(batch.begin() + 6, {"known", "already queued", report, "a@x", "KOI8", ""});
    batch.insert(batch.begin() + 9, {"", "missing", (work / "none.rep").string(), "a@x", "KOI8", ""});

    const std::vector<bool> answers = queue->QueueOutgoingMails(batch);
    ASSERT_EQ(answers.size(), batch.size());
    for (size_t i = 0; i < batch.size(); ++i) {
        // Only the unknown archiver and the missing file are refused. The request with the known
        // key is answered with true although it adds no job.
        const bool refused = batch[i].subject == "refused" || batch[i].subject == "missing";
        EXPECT_EQ(answers[i], !refused) << batch[i].subject;
    }
    const std::vector<HostMailQueue::Job> jobs = queue->Jobs();
    // The earlier mail and the 12 reports; the 3 odd requests leave no job.
    ASSERT_EQ(jobs.size(), 13u);
    EXPECT_EQ(jobs[0].subject, "earlier");
    for (int i = 0; i < 12; ++i) {
        // Shifted by one, since the mail queued before the batch comes first.
        const HostMailQueue::Job& job = jobs[size_t(i) + 1];
        EXPECT_EQ(job.subject, "report " + std::to_string(i));
        EXPECT_EQ(job.key, "k" + std::to_string(i));
        EXPECT_EQ(job.zipped, i % 2 == 1) << i;
        const fs::path data = work / "queue" / job.dataFile;
        EXPECT_EQ(job.zipped ? ZippedText(data) : ReadAll(data), texts[size_t(i)]) << i;
        EXPECT_FALSE(job.messageId.empty()) << i;
    }
    // The batch's keys are known afterwards.
    EXPECT_TRUE(queue->QueueOutgoingMailOnce("k4", "again", report, "p@x", "KOI8", ""));
    // k4 is already taken by race 4, so the call above was answered with true and added nothing.
    EXPECT_EQ(queue->Pending(), 13);
    // Nothing but the jobs and their copies is left in the folder.
    size_t files = 0;
    // The file of sent keys is left out of the count, as it belongs to no job.
    for (const auto& entry : fs::directory_iterator(work / "queue"))
        if (entry.path().filename() != "sent.keys") ++files;
    // 13 jobs with one data file each make 26, so neither a refused mail nor a repeated key left a
    // copy behind.
    EXPECT_EQ(files, 26u);
}

TEST_F(HostMailQueueTest, ABatchEndedWithoutFinishQueuesNothingAndLeavesNoCopies) {
    auto queue = MakeQueue(1);
    {
        // The batch is destroyed at the end of this block without being finished, possibly while
        // copies are still being made, so its destructor has to leave the folder clean.
        std::unique_ptr<VORLAX_KERNEL::OutgoingMailBatch> batch = queue->StartBatch();
        for (int i = 0; i < 6; ++i)
            batch->Add({"k" + std::to_string(i), "report", report, "p@x", "KOI8", i % 2 ? "ZIP" : ""});
    }
    EXPECT_EQ(queue->Pending(), 0);
    EXPECT_TRUE(fs::is_empty(work / "queue"));
    // Its keys were never taken.
    EXPECT_TRUE(queue->QueueOutgoingMailOnce("k1", "report", report, "p@x", "KOI8", ""));
    // Had the abandoned batch kept k1, the call above would still say true, but nothing would be
    // waiting.
    EXPECT_EQ(queue->Pending(), 1);
}

namespace {

TEST_F(HostMailQueueTest, DamagedJobsAreSetAsideOnceWithTheirReasonAndTheRestGoesOut) {
    // Jobs that can never be sent, as a failing disk or a hand leaves them;
    // each would otherwise wait (or be tried and logged) for ever.
    Aiosmtpd server;
    ASSERT_TRUE(server.Start()) << server.Folder();
    const fs::path folder = work / "queue";
    // The damage is done to a job file and its data file between two runs; why is a piece of the
    // reason the log must give.
    struct Case {
        const char* name;
        std::function<void(const fs::path& job, const fs::path& data)> damage;
        const char* why;
    };
    // The order matters: the first case damages ml000001, the second ml000002 and so on, and the
    // texts below name those ids. A case put in between would shift them.
    const Case cases[] = {
        {"emptied", [](const fs::path& job, const fs::path&) { std::ofstream(job, std::ios::trunc); },
         "it names no data file"},
        {"data missing", [](const fs::path&, const fs::path& data) { fs::remove(data); },
         "its data file \"ml000002.txt\" is missing"},
        {"another's data",
         [](const fs::path& job, const fs::path&) {
             std::string text = ReadAll(job);
             // The 17 characters replaced are the whole "data=ml000003.txt" entry, so the rest of
             // the job stays as it was.
             text.replace(text.find("data=ml000003.txt"), 17, "data=ml000004.txt");
             std::ofstream(job, std::ios::binary | std::ios::trunc) << text;
         },
         "names the data file \"ml000004.txt\", not its own \"ml000003.txt\""},
        {"no address",
         [](const fs::path& job, const fs::path&) {
             std::string text = ReadAll(job);
             // The 27 characters are the key with its address; what remains is a key with only a
             // blank for its value.
             text.replace(text.find("addresses=zorg@players.test"), 27, "addresses= ");
             std::ofstream(job, std::ios::binary | std::ios::trunc) << text;
         },
         "it names no address"},
    };
    {
        auto queue = MakeQueue(1);
        // The bound is inclusive, so there is one mail more than there are cases: ml000001 to
        // ml000004 get damaged and ml000005 stays whole.
        for (size_t i = 0; i <= std::size(cases); ++i)
            ASSERT_TRUE(queue->QueueOutgoingMail("mail " + std::to_string(i), report, "zorg@players.test", "KOI8", ""));
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        char id[16];
        // Ids count from 1 with six digits, so case 0 belongs to "ml000001".
        std::snprintf(id, sizeof id, "ml%06zu", i + 1);
        cases[i].damage(folder / (std::string(id) + ".job"), folder / (std::string(id) + ".txt"));
    }
    auto queue = MakeQueue(server.Port());
    // The damaged jobs are already out of the count before any pass, so they are found when the
    // folder is loaded.
    EXPECT_EQ(queue->Pending(), 1);
    EXPECT_EQ(queue->SendPass(), 1);  // the sound one
    EXPECT_EQ(queue->SendPass(), 0);
    std::string logged;
    {
        std::lock_guard lock(logLock);
        for (const std::string& line : log) logged += line;
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        char id[16];
        std::snprintf(id, sizeof id, "ml%06zu", i + 1);
        const std::string line = "The mail job \"" + std::string(id) + ".job\" is damaged (";
        const size_t at = logged.find(line);
        ASSERT_NE(at, std::string::npos) << logged;
        // Searches again just behind the first match, after the queue was loaded and two passes
        // were run.
        EXPECT_EQ(logged.find(line, at + 1), std::string::npos) << "logged more than once";
        EXPECT_NE(logged.find(cases[i].why, at), std::string::npos) << logged;
        // Kept for the operator, out of the queue.
        EXPECT_FALSE(fs::exists(folder / (std::string(id) + ".job")));
        EXPECT_TRUE(fs::exists(folder / "damaged" / (std::string(id) + ".job")));
    }
    EXPECT_TRUE(fs::exists(folder / "damaged" / "ml000001.txt"));  // an emptied job's own data goes with it
    // No try may have been made for a damaged job, as a failed one would be logged with these
    // words.
    EXPECT_EQ(logged.find("Can't send"), std::string::npos) << logged;
    EXPECT_EQ(server.Delivered(1).size(), 1u);
    EXPECT_EQ(queue->Pending(), 0);
}

}  // namespace
