#pragma once
// Work over a range of indexes split into runs, done by helpers from the
// global thread pool together with the calling thread. The caller takes runs
// itself, so a busy pool only slows the work down to what the caller does
// alone; it never waits for a helper that has not started (a late helper
// finds no run left and leaves, touching only the shared state it holds).
// From a thread of the pool itself the work is done on that thread alone:
// waiting in the pool for the pool could starve it. A caller running below
// normal priority has helpers of a pool of its own, at the lowest priority:
// its work never runs above the priority it chose.
#include <cstddef>
#include <functional>
#include <memory>

class QThreadPool;

// Runs of one piece of work begun on helpers while the calling thread does
// other work, and finished by the caller together with them: Finish takes
// the runs no helper has taken, waits for those taken, and throws again what
// a run threw.
class CRunsAside {
public:
    // work(begin, end) over [0, count) in runs of at most run indexes, each
    // run once, on at most helpers helpers beside the caller.
    CRunsAside(size_t count, size_t run, int helpers, std::function<void(size_t, size_t)> work);
    // Left without Finish (a cancelled build, an exception): the runs not yet
    // begun are dropped and those under way awaited, as they write into the
    // caller's storage.
    ~CRunsAside();
    CRunsAside(const CRunsAside&) = delete;
    CRunsAside& operator=(const CRunsAside&) = delete;

    void Finish();

private:
    struct S_STATE;
    std::shared_ptr<S_STATE> m_State;
    bool m_Finished = false;
};

// Calls work(begin, end) over [0, count) in blocks of at most block indexes,
// each block once, on at most helpers + 1 threads at a time, and returns when
// every block is done. An exception of a block is thrown again to the caller
// after every block has finished.
void ForEachBlock(size_t count, size_t block, int helpers, const std::function<void(size_t, size_t)>& work);

// The helpers a caller may ask for: the pool's threads less one, at most seven.
int MapHelperThreads();

// The pool the calling thread's map work goes to: the global pool, or for a
// caller below the process's priority the pool of threads at the lowest
// priority, where StartMapTask lowers a thread before its task runs.
QThreadPool& MapPoolForCaller();
void StartMapTask(QThreadPool& pool, std::function<void()> task);
// Whether the calling thread is one of those pools' threads (which must not
// wait for work handed to them).
bool InMapPool();
