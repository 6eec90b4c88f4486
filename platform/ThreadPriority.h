#pragma once
// The scheduling priority of the calling thread, in place of the Windows
// thread priorities: a lower priority is a higher nice value of this thread
// alone, and "idle" is the idle scheduling class (the thread runs only when
// nothing else wants the processor). Raising a priority needs privileges the
// program normally lacks, so only lowering is offered (and leaving the idle
// class, which is not a raise of the nice value). Any thread.
#include <pthread.h>

namespace ThreadPriority {

// Windows' scale: -15 idle, -2 lowest, -1 below normal, 0 normal.
constexpr int kIdle = -15;
constexpr int kLowest = -2;
constexpr int kBelowNormal = -1;
constexpr int kNormal = 0;

// Lowers the calling thread to a priority of that scale; a priority at or
// above normal, or a thread already as low, changes nothing. False when the
// system refused.
bool LowerCurrent(int priority);
// The idle scheduling class for the calling thread; false when refused.
bool MakeCurrentIdle();
// Puts a thread of this process that is in the idle class back in the normal
// class (allowed without privileges), so that one asked to stop ends at once
// on a busy machine; false when refused.
bool LeaveIdle(pthread_t thread);
// The calling thread's nice value.
int CurrentNice();

// The calling thread in the normal class while the guard lives, when it was
// in the idle class (and in the idle class again after): for the moments an
// idle worker holds a lock the user-interface thread may wait for (a turn
// database, the locks the toolkit takes to post a signal). Preempted in the
// idle class, it would not run again while any other task wants the
// processor, and the thread waiting for its lock would wait as long.
class CNormalWhileHolding {
public:
    CNormalWhileHolding();
    ~CNormalWhileHolding();
    CNormalWhileHolding(const CNormalWhileHolding&) = delete;
    CNormalWhileHolding& operator=(const CNormalWhileHolding&) = delete;

private:
    bool m_wasIdle = false;
};

}  // namespace ThreadPriority
