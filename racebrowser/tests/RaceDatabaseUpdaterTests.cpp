// The update check and download against nginx on loopback: the offer, the
// messages for bad addresses and descriptions, the unpacked database made
// current and loaded, and a download stopped half way leaving nothing.
#include <gtest/gtest.h>
#include <zlib.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <fstream>

#include "platform/net/tests/RealServers.h"
#include "racebrowser/RaceDatabaseUpdater.h"
#include "racebrowser/RaceDatabaseWorker.h"

namespace {

// A widget application, even though these tests show no window: they share
// one process with the window tests, which need one and cannot make it once a
// plain core application exists.
QCoreApplication& App() {
    // Qt keeps a reference to argc and uses argv for as long as the application lives, so both
    // must be static and not locals of a single call.
    static int argc = 1;
    static char name[] = "px_tests";
    static char* argv[] = {name, nullptr};
    // Qt allows one application object per process, so an instance made by another test is reused.
    // One made here is never deleted and serves the tests that follow.
    static QCoreApplication* app =
        QCoreApplication::instance() ? QCoreApplication::instance() : new QApplication(argc, argv);
    return *app;
}

// Races get the ids 0 to races - 1 and one game apiece, so the count the worker reports shows
// which text it loaded: Database("3/16/2004", 5) gives R0 to R4.
std::string Database(const char* date, int races = 2) {
    std::string xml = std::string("<list date=\"") + date + "\"><races>";
    for (int r = 0; r < races; ++r)
        xml += "<race id=\"" + std::to_string(r) + "\" name=\"R" + std::to_string(r) +
               "\"><game game=\"g\" server=\"s\" type=\"t\" state=\"+\"/></race>";
    return xml + "</races><servers/></list>";
}

void WriteGzip(const std::filesystem::path& path, const std::string& text) {
    gzFile f = gzopen(path.c_str(), "wb");
    gzwrite(f, text.data(), unsigned(text.size()));
    // Closing flushes what zlib still holds and writes the trailer; before that the archive on
    // disk is incomplete.
    gzclose(f);
}

// The size is a fixed 100 whatever the file holds, so no test may count on it matching the bytes
// served.
std::string Description(const char* date, const std::string& file) {
    return std::string("<root date=\"") + date + "\" size=\"100\" file=\"" + file +
           "\" url=\"http://example.invalid/news\">New races</root>";
}

// A worker with a database of 15 March 2004 loaded, an updater, and the signals they sent.
class UpdaterTest : public ::testing::Test {
protected:
    // The order matters: the worker has its database before the updater starts, and the updater's
    // signals are connected before its Start, so no event is missed.
    void SetUp() override {
        App();
        current = dir.path() + QStringLiteral("/plomwick03152004.xml");
        std::ofstream(current.toStdString()) << Database("3/15/2004");
        worker.Start();
        // The tests run no event loop, so a queued slot would never be called. A direct one runs
        // on the sending thread, which is why the counters are atomic and the events have a mutex.
        QObject::connect(
            &worker, &CRaceDatabaseWorker::racesCounted, &worker, [this](qulonglong n) { races = int(n); },
            Qt::DirectConnection);
        worker.RequestLoad(current);
        // Waits at most 500 times 5 ms, about 2.5 seconds; -1 means that no count has arrived yet.
        for (int i = 0; i < 500 && races < 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(races, 2);
        updater.SetCurrentPath(current);
        QObject::connect(
            &updater, &CRaceDatabaseUpdater::message, &updater,
            [this](const QString& text, int) { Add("message: " + text.toStdString()); }, Qt::DirectConnection);
        QObject::connect(
            &updater, &CRaceDatabaseUpdater::newVersionFound, &updater,
            [this](const AUTO::S_VERDESCRIPTOR& d) {
                // Stored before Add takes the mutex: a test that has received "offer" from Next
                // can read the descriptor without a lock of its own.
                offered = d;
                Add("offer");
            },
            Qt::DirectConnection);
        QObject::connect(
            &updater, &CRaceDatabaseUpdater::databaseDownloaded, &updater,
            [this](const QString& path) { Add("downloaded " + path.toStdString()); }, Qt::DirectConnection);
        QObject::connect(
            &updater, &CRaceDatabaseUpdater::downloadProgress, &updater, [this](qint64) { ++progress; },
            Qt::DirectConnection);
        updater.Start();
    }
    void Add(const std::string& what) {
        std::lock_guard<std::mutex> lock(m);
        events.push_back(what);
    }
    // The first event, waited for (bounded).
    std::string Next() {
        // Gives up after about 10 seconds. The lock ends with the inner block, so Add is not held
        // up while this thread sleeps.
        for (int i = 0; i < 1000; ++i) {
            {
                std::lock_guard<std::mutex> lock(m);
                if (!events.empty()) {
                    const std::string e = events.front();
                    // Taking the event out makes successive calls return successive events in the
                    // order they were sent.
                    events.erase(events.begin());
                    return e;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // No expectation equals this text, so a timeout shows up as a failed comparison and not as
        // a hang.
        return "nothing";
    }
    // Returns the oldest event not yet taken, so a test must have consumed earlier events or it
    // will take one of them for this answer.
    std::string Check(const std::string& url) {
        updater.SetUrlToCheck(QString::fromStdString(url));
        updater.RequestCheck();
        return Next();
    }

    // Declared first and so destroyed last: the folder with the databases outlives the worker and
    // the updater.
    QTemporaryDir dir;
    QString current;
    CRaceDatabaseWorker worker;
    CRaceDatabaseUpdater updater{worker};
    // Set back to -1 by a test that waits for another load, since the old count would end the wait
    // at once.
    std::atomic<int> races{-1};
    std::atomic<int> progress{0};
    std::mutex m;
    std::vector<std::string> events;
    AUTO::S_VERDESCRIPTOR offered;
};

// No web server is started here. An empty address and the ftp and file schemes must all give the
// same message.
TEST_F(UpdaterTest, AddressesThatAreNoWebAddressesAreRefusedWithoutNetwork) {
    const std::string unspecified =
        "message: Unspecified URL for downloading a new database.\r\nPlease reinstall the application and try again.";
    EXPECT_EQ(Check(""), unspecified);
    EXPECT_EQ(Check("ftp://127.0.0.1/db.xml"), unspecified);
    EXPECT_EQ(Check("file:///etc/passwd"), unspecified);
}

// The loaded database is of 15 March 2004: the same day is no news, one day later is an offer. A
// date in another notation and 30 February are both refused as bad descriptions.
TEST_F(UpdaterTest, ThePublishedDateDecidesTheOffer) {
    realservers::StaticWeb web;
    struct S_CASE {
        const char* description;
        std::string expected;
    };
    const S_CASE cases[] = {
        {"<root date=\"3/15/2004\" size=\"1\" file=\"http://x/a.gz\" url=\"u\">t</root>",
         "message: No new versions found."},
        {"<root date=\"3/16/2004\" size=\"1\" file=\"http://x/a.gz\" url=\"u\">t</root>", "offer"},
        {"<root date=\"2004-03-16\" size=\"1\" file=\"f\" url=\"u\">t</root>",
         "message: Incorrect databases description on Quillane web-site."},
        {"<root date=\"2/30/2004\" size=\"1\" file=\"f\" url=\"u\">t</root>",
         "message: Incorrect databases description on Quillane web-site."},
        {"not xml at all <", "message: Incorrect databases description on Quillane web-site."},
        {"<root date=\"3/16/2004\" size=\"1\" url=\"u\">t</root>",
         "message: The description has no \"file\" attribute."},
        {"<other/>", "message: The description has no root element."},
    };
    for (const S_CASE& c : cases) {
        SCOPED_TRACE(c.description);
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the check asks for it; each case overwrites the last.
        std::ofstream(web.Root() / "ver.xml") << c.description;
        EXPECT_EQ(Check(web.Url("/ver.xml")), c.expected);
    }
    // The second case alone is offered, so its text and size are still here after the failing
    // cases that follow it.
    EXPECT_EQ(offered.text, QStringLiteral("t"));
    EXPECT_EQ(offered.size, 1);
    EXPECT_NE(web.AccessLog().find("PlomwickExplorer"), std::string::npos) << "the agent name";
}

TEST_F(UpdaterTest, ADownloadIsUnpackedBesideTheDatabaseMadeCurrentAndLoaded) {
    realservers::StaticWeb web;
    // Five races, unlike the two from SetUp, so the count tells the new database from the old.
    WriteGzip(web.Root() / "db.gz", Database("3/16/2004", 5));
    std::ofstream(web.Root() / "ver.xml") << Description("3/16/2004", web.Url("/db.gz"));
    ASSERT_EQ(Check(web.Url("/ver.xml")), "offer");
    // Must come before the request: with the old 2 still in place the wait below would end at
    // once.
    races = -1;
    updater.RequestDownload();
    // The name takes month and day with two digits, so 3/16/2004 becomes 03162004, in the folder
    // of the current database.
    const QString target = dir.path() + QStringLiteral("/plomwick03162004.xml");
    EXPECT_EQ(Next(), "downloaded " + target.toStdString());
    // The download signal does not tell that the worker has finished loading, so the new count is
    // awaited separately.
    for (int i = 0; i < 500 && races < 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(races, 5) << "the worker loaded the new database";
    EXPECT_EQ(updater.CurrentPath(), target);
    EXPECT_GT(progress, 0);
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toStdString(), Database("3/16/2004", 5));
}

TEST_F(UpdaterTest, AnAnswerThatIsNoGzipIsKeptAsItCameButADamagedArchiveIsNot) {
    realservers::StaticWeb web;
    std::ofstream(web.Root() / "plain.xml") << Database("3/17/2004", 3);
    std::ofstream(web.Root() / "ver.xml") << Description("3/17/2004", web.Url("/plain.xml"));
    ASSERT_EQ(Check(web.Url("/ver.xml")), "offer");
    updater.RequestDownload();
    EXPECT_EQ(Next(), "downloaded " + (dir.path() + QStringLiteral("/plomwick03172004.xml")).toStdString());

    // A gzip file cut short: the database of that day is not replaced by half of one.
    const std::filesystem::path whole = web.Root() / "whole.gz";
    WriteGzip(whole, Database("3/18/2004", 4000));
    std::string bytes = realservers::ReadAll(whole);
    // Half of the bytes keep the gzip header but lose the trailer with checksum and length, so
    // unpacking can begin but not end properly.
    std::ofstream(web.Root() / "cut.gz", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    std::ofstream(web.Root() / "ver.xml") << Description("3/18/2004", web.Url("/cut.gz"));
    // The first download moved the current path to the 17 March file. Going back lets the last
    // check show that the failed download left the path alone.
    updater.SetCurrentPath(current);
    ASSERT_EQ(Check(web.Url("/ver.xml")), "offer");
    updater.RequestDownload();
    // A find at position 0 is a prefix test; the rest of the message may vary.
    EXPECT_EQ(Next().rfind("message: The new database could not be written", 0), 0u);
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/plomwick03182004.xml")));
    EXPECT_EQ(updater.CurrentPath(), current);
}

TEST_F(UpdaterTest, StoppingDuringADownloadLeavesNoFileBehind) {
    realservers::StaticWeb web;
    {
        // 64 blocks of 1 MiB make 64 MiB, so the first progress signal comes well before the end.
        // The scope closes the file before it is served.
        std::ofstream big(web.Root() / "big.gz", std::ios::binary);
        const std::string block(1 << 20, 'x');
        for (int i = 0; i < 64; ++i) big << block;
    }
    std::ofstream(web.Root() / "ver.xml") << Description("3/20/2004", web.Url("/big.gz"));
    ASSERT_EQ(Check(web.Url("/ver.xml")), "offer");
    QTemporaryDir temp;
    // Qt takes its temporary folder from this variable on Unix. Pointing it at an empty folder
    // before the request makes any leftover visible.
    qputenv("TMPDIR", temp.path().toUtf8());
    // Slots run in the order they were connected, so the counter from SetUp has already risen: the
    // first signal finds 1 and asks for the stop from within the download.
    QObject::connect(
        &updater, &CRaceDatabaseUpdater::downloadProgress, &updater,
        [this](qint64) {
            if (progress == 1) updater.SignalStop();
        },
        Qt::DirectConnection);
    updater.RequestDownload();
    // Without this wait Stop could come before the download has begun, and the test would show
    // nothing about an interrupted one.
    for (int i = 0; i < 1000 && progress == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    updater.Stop();
    qunsetenv("TMPDIR");
    EXPECT_TRUE(QDir(temp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/plomwick03202004.xml")));
    EXPECT_EQ(updater.CurrentPath(), current);
}

// With a current database its folder is used and the program folder ignored; with an empty path
// the program folder is the fallback.
TEST(UpdaterNames, TheTargetIsDatedBesideTheCurrentDatabase) {
    const int64_t date = LocalMidnight(3, 15, 2004);
    EXPECT_EQ(
        CRaceDatabaseUpdater::TargetPath(QStringLiteral("/data/plomwick01012004.xml"), QStringLiteral("/prog"), date),
        QStringLiteral("/data/plomwick03152004.xml"));
    EXPECT_EQ(CRaceDatabaseUpdater::TargetPath(QString(), QStringLiteral("/prog"), date),
              QStringLiteral("/prog/plomwick03152004.xml"));
}

}  // namespace
