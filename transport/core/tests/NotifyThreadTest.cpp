#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>

#include "transport/core/Transport.h"

namespace {

// Notifications reach the client's thread; the transport's threads never wait
// for that thread, so they go on while it is busy and a shutdown there ends.
TEST(ThreadNotifySink, DeliversOnTheClientThreadAndShutdownDoesNotDeadlock) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QObject context;
    std::atomic<int> onOtherThread{0};
    std::atomic<int> completed{0};
    CThreadNotifySink sink(&context, [&](uint32_t code, const QByteArray&) {
        if (QThread::currentThread() != app.thread()) ++onOtherThread;
        completed += code == CD_SEND_COMPLETE;
    });
    QTemporaryDir store, out;
    CTransport* t = CTransport::GetInstance();
    t->SetChannels({});
    t->Init(&sink, store.path());
    S_TRANSPORT_CONNECTION_MODE m;
    m.Offline.Output = out.path();
    t->UpdateConfig(QStringLiteral("G"), m);
    for (int i = 0; i < 20; ++i)
        CTransport::AddToSendQueue(QStringLiteral("G"), {QStringLiteral("Ab"), {}, i}, QStringLiteral("x"), QString(),
                                   S_OUTPUTLINK::Orders);
    // This thread handles no events, yet the outgoing thread sends every item:
    // its notifications wait in this thread's queue, not the thread itself.
    for (int i = 0; i < 1000 && QDir(out.path()).entryList(QDir::Files).size() < 20; ++i) QThread::msleep(10);
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files).size(), 20);
    EXPECT_EQ(completed.load(), 0);
    QElapsedTimer timer;
    timer.start();
    t->Shutdown();
    EXPECT_LT(timer.elapsed(), 10000);
    // Still without handling events: what the threads told is handed over here, in full.
    sink.Flush();
    EXPECT_EQ(completed.load(), 20) << "every queued notification is handled on this thread";
    EXPECT_EQ(onOtherThread.load(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(completed.load(), 20) << "and only once";
}

}  // namespace
