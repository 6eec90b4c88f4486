#pragma once
// Bounded waits for tests: a test waits for the state it expects, never for a
// fixed time, and fails (instead of hanging) when the state never comes.
#include <chrono>
#include <functional>

namespace testsupport {

using namespace std::chrono_literals;

// Handles the calling thread's Qt events (deferred deletes included) until
// done() holds or the limit passes; answers done(). For work that reports back
// through queued signals or posted events.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s);
inline bool WaitUntil(const std::function<bool()>& done, int limitMs) {
    return WaitUntil(done, std::chrono::milliseconds(limitMs));
}

// Checks done() every step until it holds or the limit passes, handling no
// events: for work on other threads, and for tests that keep the UI thread busy
// on purpose. Answers done().
bool PollUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s,
               std::chrono::milliseconds step = 5ms);

// Handles events for the given time: only for tests that look at a picture after
// a repaint, or that prove a thread stays blocked when no event is handled.
void HandleEventsFor(std::chrono::milliseconds time);

}  // namespace testsupport

using testsupport::PollUntil;
using testsupport::WaitUntil;
