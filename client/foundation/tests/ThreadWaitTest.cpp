#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <chrono>

#include "client/foundation/Log.h"
#include "client/foundation/ThreadWait.h"

namespace {

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "thread-wait-test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app =
        QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    return *app;
}

TEST(ThreadWait, NothingToWaitForReturnsAtOnce) {
    App();
    WaitForThreadPumpingMessages(nullptr);
    CThreadHandle empty;
    WaitForThreadPumpingMessages(&empty);
    EXPECT_FALSE(empty.IsValid());

    CThreadHandle ended;
    ended.Start([] {});
    while (!ended.HasEnded()) std::this_thread::yield();
    WaitForThreadPumpingMessages(&ended);
    EXPECT_FALSE(ended.IsValid()) << "an ended thread is joined and the handle emptied";
}

TEST(ThreadWait, AWorkerThatWaitsForTheUserInterfaceThreadFinishes) {
    QCoreApplication& app = App();
    QObject uiObject;  // lives on this (the UI) thread
    std::atomic<int> answered{0};
    CThreadHandle worker;
    worker.Start([&] {
        for (int i = 0; i < 5; ++i) {
            // Blocks until the UI thread has run the call: a plain join would deadlock here.
            QMetaObject::invokeMethod(
                &uiObject, [&] { ++answered; }, Qt::BlockingQueuedConnection);
        }
    });
    WaitForThreadPumpingMessages(&worker);
    EXPECT_EQ(answered.load(), 5);
    EXPECT_FALSE(worker.IsValid());
    (void)app;
}

TEST(ThreadWait, AQuitAskedForDuringTheWaitStillEndsTheApplicationLoop) {
    QCoreApplication& app = App();
    QObject uiObject;
    bool waited = false;
    std::atomic<bool> workerDone{false};
    CThreadHandle worker;
    QTimer::singleShot(0, &uiObject, [&] {
        worker.Start([&] {
            QMetaObject::invokeMethod(
                &uiObject, [] { QCoreApplication::exit(7); }, Qt::BlockingQueuedConnection);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            workerDone = true;
        });
        WaitForThreadPumpingMessages(&worker);
        waited = workerDone.load();
    });
    QTimer failSafe;
    QObject::connect(&failSafe, &QTimer::timeout, [] { QCoreApplication::exit(-100); });
    failSafe.start(10000);
    const int code = app.exec();
    EXPECT_TRUE(waited) << "the wait went on until the worker ended";
    EXPECT_EQ(code, 7) << "the quit was kept and ended the loop afterwards";
}

TEST(ThreadWait, AnExceptionThatEscapesTheWorkerIsLogged) {
    App();
    ClearRecentLog();
    CThreadHandle worker;
    worker.Start([] { throw std::runtime_error("boom"); }, QStringLiteral("loader"));
    WaitForThreadPumpingMessages(&worker);
    const QStringList lines = RecentLogLines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("! Unhandled exception in loader")))
        << lines.last().toStdString();
}

TEST(ThreadWait, WithoutAnEventLoopTheWaitIsAPlainJoin) {
    // A thread without an event dispatcher (a worker waiting for a sub-worker).
    std::atomic<bool> inner{false};
    std::thread outer([&] {
        CThreadHandle h;
        h.Start([&] { inner = true; });
        WaitForThreadPumpingMessages(&h);
        EXPECT_FALSE(h.IsValid());
    });
    outer.join();
    EXPECT_TRUE(inner.load());
}

}  // namespace
