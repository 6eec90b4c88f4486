/*
 * Checks the two kinds of wait against each other: one lets timers and deferred deletes run, while
 * the other sees only what another thread changes. Each test first calls App(), because timers and
 * event handling need an application object.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <thread>

#include "testsupport/Wait.h"

namespace {

using namespace std::chrono_literals;

QCoreApplication& App() {
    // The application keeps references to argc and argv for its whole life, so they are static
    // rather than locals.
    static int argc = 1;
    static char name[] = "zelk-testsupport-test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app =
        QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    return *app;
}

TEST(WaitUntil, HandlesQueuedWorkUntilItsStateHolds) {
    App();
    bool fired = false;
    QTimer::singleShot(20, [&] { fired = true; });
    EXPECT_TRUE(WaitUntil([&] { return fired; }));
}

TEST(WaitUntil, HandlesDeferredDeletes) {
    App();
    QPointer<QObject> object = new QObject;
    object->deleteLater();
    EXPECT_TRUE(WaitUntil([&] { return object.isNull(); }, 2000));
}

TEST(WaitUntil, AnswersFalseWhenTheStateNeverComes) {
    App();
    int asked = 0;
    EXPECT_FALSE(WaitUntil(
        [&] {
            ++asked;
            return false;
        },
        50));
    EXPECT_GT(asked, 1) << "asked again while waiting";
}

TEST(PollUntil, SeesAnotherThreadsWorkWithoutHandlingEvents) {
    App();
    bool posted = false;
    // This timer can fire only when this thread handles events, so it shows whether PollUntil
    // handled one.
    QTimer::singleShot(0, [&] { posted = true; });
    std::atomic<bool> done{false};
    std::thread worker([&] {
        std::this_thread::sleep_for(20ms);
        done = true;
    });
    EXPECT_TRUE(PollUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_FALSE(posted) << "no event handled while polling";
    EXPECT_FALSE(PollUntil([] { return false; }, 30ms));
    // Also lets the timer run while posted, which it captures by reference, still exists.
    EXPECT_TRUE(WaitUntil([&] { return posted; }));
}

}  // namespace
