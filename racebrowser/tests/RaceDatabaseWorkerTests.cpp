// The database worker: requests collapse into the latest of each kind, a
// load goes first, results leave by signal (some only when not empty), a
// failed query is reported and the worker goes on, and nothing is sent
// once the worker is stopping.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "racebrowser/RaceDatabaseWorker.h"

namespace {

QString DataFile(const char* name) { return QString::fromUtf8(ZELK_TEST_DATA) + u'/' + QString::fromUtf8(name); }

// A widget application, even though these tests show no window: they share
// one process with the window tests, which need one and cannot make it once a
// plain core application exists.
QCoreApplication& App() {
    // These must outlive the call because Qt goes on using them through the application object.
    static int argc = 1;
    static char name[] = "px_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app =
        QCoreApplication::instance() ? QCoreApplication::instance() : new QApplication(argc, argv);
    return *app;
}

// Signals in the order the worker sent them, by name.
struct CRecorder : QObject {
    // Direct connections run the handlers on the worker's thread at the moment of sending, so the
    // list shows the true order and no event loop is needed.
    explicit CRecorder(CRaceDatabaseWorker& w) {
        // Takes and releases the mutex itself. Handlers that also store a value must lock again
        // after it returns, because this mutex cannot be locked twice by one thread.
        auto add = [this](const char* what) {
            std::lock_guard<std::mutex> lock(m);
            order.push_back(what);
        };
        // The lambda is captured by value: it is a local of the constructor, and the handlers run
        // after the constructor has returned.
        connect(
            &w, &CRaceDatabaseWorker::requestEnded, this, [=] { add("ended"); }, Qt::DirectConnection);
        connect(
            &w, &CRaceDatabaseWorker::serversLoaded, this, [=] { add("servers"); }, Qt::DirectConnection);
        // The name and the result go in under two separate locks, so a reader could see one
        // without the other. The tests avoid that by waiting for the request's end before they
        // look at the results.
        connect(
            &w, &CRaceDatabaseWorker::racesFound, this,
            [=, this](const S_RACE_LIST_RESULT& r) {
                add("races");
                std::lock_guard<std::mutex> lock(m);
                results.push_back(r);
            },
            Qt::DirectConnection);
        connect(
            &w, &CRaceDatabaseWorker::nameCompleted, this,
            [=, this](const QString& n) {
                add("completed");
                std::lock_guard<std::mutex> lock(m);
                completions.push_back(n);
            },
            Qt::DirectConnection);
        connect(
            &w, &CRaceDatabaseWorker::queryFailed, this, [=] { add("failed"); }, Qt::DirectConnection);
    }
    // Waits until `count` requests ended (bounded).
    bool WaitEnded(int count) {
        // The count is cumulative since the recorder was made, so a test asks for 1, then 2, then
        // 3. It gives up after about 5 seconds.
        for (int i = 0; i < 500; ++i) {
            {
                std::lock_guard<std::mutex> lock(m);
                if (std::count(order.begin(), order.end(), std::string("ended")) >= count) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // The ends are dropped because they come with every request; what remains is a copy that can
    // be compared without holding the lock.
    std::vector<std::string> Order() {
        std::lock_guard<std::mutex> lock(m);
        std::vector<std::string> o;
        for (const std::string& s : order)
            if (s != "ended") o.push_back(s);
        return o;
    }
    // Guards the three lists below, which the worker's thread fills while the test's thread reads.
    std::mutex m;
    std::vector<std::string> order;
    std::vector<S_RACE_LIST_RESULT> results;
    std::vector<QString> completions;
};

// Both requests are made before Start, so they are pending together when the worker first looks.
// The search was asked first, yet "servers" must come before "races".
TEST(RaceDatabaseWorker, ALoadIsServedBeforeASearchAskedWithIt) {
    App();
    CRaceDatabaseWorker worker;
    CRecorder rec(worker);
    S_SEARCH_CRITERIA none;
    // A server that no race has gives an empty result, which this kind of search must still send.
    none.server = QStringLiteral("nowhere");
    worker.RequestCriteria(none);
    worker.RequestLoad(DataFile("races.xml"));
    worker.Start();
    ASSERT_TRUE(rec.WaitEnded(2));
    EXPECT_EQ(rec.Order(), (std::vector<std::string>{"servers", "races"}));
    ASSERT_EQ(rec.results.size(), 1u);
    EXPECT_TRUE(rec.results[0].fromCriteria);
    EXPECT_TRUE(rec.results[0].races.empty()) << "a criteria search is answered even when empty";
    EXPECT_NE(worker.VersionDate(), 0);
    EXPECT_EQ(CRaceDatabaseWorker::FormatVersionDate(worker.VersionDate()), QStringLiteral("03/15/2004"));
}

// Eight requests go in before the worker runs: one load, four completions and three ids. Three
// ends come out, one for each kind.
TEST(RaceDatabaseWorker, RequestsOfOneKindCollapseIntoTheLast) {
    App();
    CRaceDatabaseWorker worker;
    CRecorder rec(worker);
    worker.RequestLoad(DataFile("races.xml"));
    // The last one typed is "zz", so an answer for "n", "ne" or "nep" would mean that an older
    // request had survived.
    for (const char* typed : {"n", "ne", "nep", "zz"}) worker.RequestCompletion(QString::fromUtf8(typed));
    for (long id : {1L, 2L, 4L}) worker.RequestById(id);
    worker.Start();
    ASSERT_TRUE(rec.WaitEnded(3));
    ASSERT_EQ(rec.completions.size(), 1u);
    EXPECT_EQ(rec.completions[0], QStringLiteral("ZZ")) << "no match: the typed text in upper case";
    ASSERT_EQ(rec.results.size(), 1u);
    ASSERT_EQ(rec.results[0].races.size(), 1u);
    // This is the race with id 4, the last id asked for.
    EXPECT_EQ(rec.results[0].races[0].name, QStringLiteral("ABC"));
    EXPECT_TRUE(rec.results[0].single);
}

// Each request is awaited before the next is made, so that none collapses into another and every
// end can be counted.
TEST(RaceDatabaseWorker, EmptyAnswersSendNothingButTheEnd) {
    App();
    CRaceDatabaseWorker worker;
    CRecorder rec(worker);
    worker.Start();
    worker.RequestCompletion(QStringLiteral("ne"));  // nothing loaded: not served
    ASSERT_TRUE(rec.WaitEnded(1));
    worker.RequestLoad(DataFile("races.xml"));
    ASSERT_TRUE(rec.WaitEnded(2));
    worker.RequestByName({QStringLiteral("nobody"), false, false});
    ASSERT_TRUE(rec.WaitEnded(3));
    worker.RequestGameRaces(QStringLiteral("no game"));
    ASSERT_TRUE(rec.WaitEnded(4));
    // An unknown id ends without a result, unlike a criteria search, which is answered even when
    // empty.
    worker.RequestById(99);
    ASSERT_TRUE(rec.WaitEnded(5));
    EXPECT_EQ(rec.Order(), (std::vector<std::string>{"servers"}));
}

// The completion must begin with the typed text, whatever the case, and may equal it. "Ne" fails
// for "nemo" because it is shorter than what was typed.
TEST(RaceDatabaseWorker, CompletionsMustStillExtendWhatIsTyped) {
    EXPECT_TRUE(CRaceDatabaseWorker::CompletionExtends(QStringLiteral("Nemo"), QStringLiteral("NE")));
    EXPECT_TRUE(CRaceDatabaseWorker::CompletionExtends(QStringLiteral("ZZ"), QStringLiteral("zz")));
    EXPECT_FALSE(CRaceDatabaseWorker::CompletionExtends(QStringLiteral("Nemo"), QStringLiteral("nex")));
    EXPECT_FALSE(CRaceDatabaseWorker::CompletionExtends(QStringLiteral("Ne"), QStringLiteral("nemo")));
}

TEST(RaceDatabaseWorker, AFailedQueryIsReportedAndTheWorkerGoesOn) {
    App();
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/db.xml");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Alpha's game has no type and Beta has no game at all. The file still loads; the fault
    // surfaces when Alpha is queried.
    f.write(R"(<list date="1/2/2005"><races><race id="1" name="Alpha"><game game="g" server="s"/></race>
               <race id="2" name="Beta"/></races></list>)");
    // Closing writes out the buffered bytes; the worker opens the file by its path and would
    // otherwise read part of it.
    f.close();
    CRaceDatabaseWorker worker;
    CRecorder rec(worker);
    QString message;
    // The text is written on the worker's thread. Reading it after WaitEnded is in order, because
    // the end is recorded under the mutex after this handler has run.
    QObject::connect(
        &worker, &CRaceDatabaseWorker::queryFailed, &rec, [&](const QString& m) { message = m; }, Qt::DirectConnection);
    worker.RequestLoad(path);
    worker.Start();
    ASSERT_TRUE(rec.WaitEnded(1));
    worker.RequestById(1);
    ASSERT_TRUE(rec.WaitEnded(2));
    // Answering for Beta shows that the failure before it did not end the worker's thread.
    worker.RequestById(2);
    ASSERT_TRUE(rec.WaitEnded(3));
    EXPECT_EQ(rec.Order(), (std::vector<std::string>{"servers", "failed", "races"}));
    EXPECT_TRUE(message.contains(QStringLiteral("type"))) << message.toStdString();
}

// The stop is signalled from inside the search, so the worker has a finished result in hand at a
// time when it may no longer send one.
TEST(RaceDatabaseWorker, StoppingDuringALongSearchSendsNoResult) {
    App();
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/big.xml");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<list date=\"1/2/2005\"><races>");
    // Each race has two games, which makes 40000 in all. The game names repeat every 50 races:
    // race 51 has g1 and h1.
    for (int r = 0; r < 20000; ++r)
        f.write(QStringLiteral("<race id=\"%1\" name=\"R%1\"><game game=\"g%2\" server=\"s\" type=\"t\" state=\"+\"/>"
                               "<game game=\"h%2\" server=\"s\" type=\"t\" state=\"-\"/></race>")
                    .arg(r)
                    .arg(r % 50)
                    .toUtf8());
    f.write("</races></list>");
    f.close();
    CRaceDatabaseWorker worker;
    CRecorder rec(worker);
    // The window closes as soon as the search has begun.
    QObject::connect(
        &worker, &CRaceDatabaseWorker::searchStepped, &rec, [&] { worker.SignalStop(); }, Qt::DirectConnection);
    worker.RequestLoad(path);
    worker.Start();
    ASSERT_TRUE(rec.WaitEnded(1));
    worker.RequestCriteria(S_SEARCH_CRITERIA());
    // Waits up to about 2 seconds for the search to start; a Stop before that could leave the
    // request unserved.
    for (int i = 0; i < 1000 && worker.Progress().Current() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    worker.Stop();
    // Progress counts games, 20000 times 2. The stop holds back the sending and does not cut the
    // search short.
    EXPECT_EQ(worker.Progress().Current(), 40000) << "the search ran to its end";
    EXPECT_EQ(rec.Order(), (std::vector<std::string>{"servers"})) << "the search ran to its end unsent";
}

}  // namespace
