#include "client/mapview/MapParallel.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <exception>
#include <mutex>

#include "platform/ThreadPriority.h"

namespace {

// The helpers of a caller that runs below normal priority (the map's render
// thread, the picture's painter): the global pool's threads run at normal priority, and runs of such
// a caller's work there would take the processors from the user-interface
// thread at the priority the caller gave up. These threads lower themselves,
// as they first run, to the lowest priority, and stay there (a thread cannot
// raise itself again). Never destroyed: helpers may still be leaving at exit.
QThreadPool& LowPriorityPool() {
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(QThreadPool::globalInstance()->maxThreadCount());
        return made;
    }();
    return *pool;
}

}  // namespace

// Shared with the helpers, which may outlive the caller's object.
struct CRunsAside::S_STATE {
    size_t count = 0, run = 1, runs = 0;
    std::function<void(size_t, size_t)> work;
    std::atomic<size_t> next{0};
    std::atomic<bool> abandoned{false};
    std::mutex mutex;
    std::condition_variable finished;
    size_t done = 0;  // under the mutex
    std::exception_ptr error;

    // Does runs until none is left to claim.
    void Run() {
        for (;;) {
            const size_t r = next.fetch_add(1, std::memory_order_relaxed);
            if (r >= runs) return;
            std::exception_ptr failed;
            if (!abandoned.load(std::memory_order_relaxed)) {
                try {
                    work(r * run, std::min(count, r * run + run));
                } catch (...) {
                    failed = std::current_exception();
                }
            }
            std::lock_guard<std::mutex> lock(mutex);
            if (failed && !error) error = failed;
            if (++done == runs) finished.notify_all();
        }
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(mutex);
        finished.wait(lock, [&] { return done == runs; });
    }
};

CRunsAside::CRunsAside(size_t count, size_t run, int helpers, std::function<void(size_t, size_t)> work)
    : m_State(std::make_shared<S_STATE>()) {
    S_STATE& state = *m_State;
    state.count = count;
    state.run = std::max<size_t>(run, 1);
    state.runs = (count + state.run - 1) / state.run;
    state.work = std::move(work);
    if (state.runs == 0 || InMapPool()) return;
    QThreadPool& pool = MapPoolForCaller();
    const size_t asked = std::min<size_t>(size_t(std::max(helpers, 0)), state.runs);
    for (size_t h = 0; h < asked; ++h) StartMapTask(pool, [shared = m_State] { shared->Run(); });
}

CRunsAside::~CRunsAside() {
    if (m_Finished) return;
    m_State->abandoned.store(true, std::memory_order_relaxed);
    m_State->Run();
    m_State->Wait();
}

void CRunsAside::Finish() {
    m_Finished = true;
    m_State->Run();
    m_State->Wait();
    if (m_State->error) std::rethrow_exception(m_State->error);
}

// The pool whose threads run at about the calling thread's priority: the
// low one for a caller below the priority of the process's first thread (the
// user-interface thread, whose nice value is the process's own).
QThreadPool& MapPoolForCaller() {
    errno = 0;
    const int processNice = ::getpriority(PRIO_PROCESS, id_t(::getpid()));
    const bool below = errno == 0 && ThreadPriority::CurrentNice() > processNice;
    return below ? LowPriorityPool() : *QThreadPool::globalInstance();
}

void StartMapTask(QThreadPool& pool, std::function<void()> task) {
    if (&pool != &LowPriorityPool()) {
        pool.start(std::move(task));
        return;
    }
    pool.start([task = std::move(task)] {
        thread_local const bool lowered = ThreadPriority::LowerCurrent(ThreadPriority::kLowest);
        (void)lowered;
        task();
    });
}

bool InMapPool() {
    QThread* self = QThread::currentThread();
    return QThreadPool::globalInstance()->contains(self) || LowPriorityPool().contains(self);
}

int MapHelperThreads() { return std::clamp(QThreadPool::globalInstance()->maxThreadCount() - 1, 0, 7); }

void ForEachBlock(size_t count, size_t block, int helpers, const std::function<void(size_t, size_t)>& work) {
    if (count == 0) return;
    block = std::max<size_t>(block, 1);
    const size_t blocks = (count + block - 1) / block;
    // The caller takes blocks too: one helper fewer than blocks is enough.
    helpers = int(std::min<size_t>(size_t(std::max(helpers, 0)), blocks - 1));
    if (helpers == 0) {
        for (size_t begin = 0; begin < count; begin += block) work(begin, std::min(count, begin + block));
        return;
    }
    CRunsAside runs(count, block, helpers, work);
    runs.Finish();
}
