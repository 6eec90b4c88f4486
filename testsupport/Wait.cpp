/*
 * Both waits ask before they first sleep and once more after the limit, so a state that comes
 * during the last sleep still counts.
 */
#include "testsupport/Wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <thread>

namespace testsupport {

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const QDeadlineTimer deadline(limit);
    while (!done()) {
        // With a limit of 0, done() is asked twice and no event is handled.
        if (deadline.hasExpired()) return done();
        QTest::qWait(5);
    }
    return true;
}

bool PollUntil(const std::function<bool()>& done, std::chrono::milliseconds limit, std::chrono::milliseconds step) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return done();
        std::this_thread::sleep_for(step);
    }
    return true;
}

void HandleEventsFor(std::chrono::milliseconds time) { QTest::qWait(int(time.count())); }

}  // namespace testsupport
