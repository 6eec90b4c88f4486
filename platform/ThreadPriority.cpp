#include "platform/ThreadPriority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace ThreadPriority {

namespace {
// On Linux a nice value set for a thread id applies to that thread alone.
id_t ThisThread() { return id_t(::syscall(SYS_gettid)); }
}  // namespace

bool LowerCurrent(int priority) {
    if (priority >= kNormal) return true;
    const int nice = std::min(19, priority <= kIdle ? 19 : -priority * 5);
    // A thread already at that nice value or lower in priority (a program started with nice)
    // keeps it: lowering never raises, which a privileged user's process could otherwise do.
    if (CurrentNice() >= nice && errno == 0) return true;
    return ::setpriority(PRIO_PROCESS, ThisThread(), nice) == 0;
}

bool MakeCurrentIdle() {
    sched_param param{};
    return ::pthread_setschedparam(::pthread_self(), SCHED_IDLE, &param) == 0;
}

bool LeaveIdle(pthread_t thread) {
    sched_param param{};
    return ::pthread_setschedparam(thread, SCHED_OTHER, &param) == 0;
}

int CurrentNice() {
    errno = 0;
    return ::getpriority(PRIO_PROCESS, ThisThread());
}

CNormalWhileHolding::CNormalWhileHolding() {
    int policy = 0;
    sched_param param{};
    m_wasIdle = ::pthread_getschedparam(::pthread_self(), &policy, &param) == 0 && policy == SCHED_IDLE;
    if (m_wasIdle) LeaveIdle(::pthread_self());
}

CNormalWhileHolding::~CNormalWhileHolding() {
    if (m_wasIdle) MakeCurrentIdle();
}

}  // namespace ThreadPriority
