#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>

#include "transport/core/Transport.h"

namespace {

// Notifications reach the client's thread, and a shutdown on that thread
// keeps handling them while it waits for the transport's threads.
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
    // Without handling events here, the outgoing thread soon blocks in its
    // first send-complete notification, waiting for this thread.
    QThread::msleep(300);
    EXPECT_EQ(completed.load(), 0);
    QElapsedTimer timer;
    timer.start();
    t->Shutdown();
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_EQ(onOtherThread.load(), 0);
    EXPECT_GE(completed.load(), 1) << "the blocked notification was handled while shutting down";
}

}  // namespace
