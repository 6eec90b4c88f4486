#include "client/turndata/report/RowWorkers.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

namespace {

// Rows a thread is worth starting for (a row costs about half a microsecond).
constexpr size_t kRowsPerThread = 1024;
constexpr int kDefaultMaxThreads = 4;
std::atomic<int> g_limit{0};

// One table being read: pieces are taken by counting up `next`.
struct S_JOB {
    const std::function<void(size_t, size_t, int)>* read = nullptr;
    size_t rows = 0;
    size_t piece = 1;
    std::atomic<size_t> next{0};
    std::mutex failureLock;
    std::exception_ptr failure;

    // Reads pieces until none is left.
    void Work(int worker) {
        for (;;) {
            const size_t first = next.fetch_add(piece, std::memory_order_relaxed);
            if (first >= rows) return;
            const size_t end = std::min(rows, first + piece);
            try {
                (*read)(first, end, worker);
            } catch (...) {
                std::lock_guard lock(failureLock);
                if (!failure) failure = std::current_exception();
                // The rest is not read: the caller throws.
                next.store(rows, std::memory_order_relaxed);
            }
        }
    }
};

// Helper threads kept for the program's life; one job at a time.
class CRowPool {
public:
    static CRowPool& Get() {
        static CRowPool pool;
        return pool;
    }
    ~CRowPool() {
        {
            std::lock_guard lock(m_Lock);
            m_Stop = true;
        }
        m_Wake.notify_all();
        for (std::thread& t : m_Threads) t.join();
    }

    // False when another caller is using the helpers (the job is then read by the caller alone).
    bool Run(S_JOB& job, int threads) {
        std::unique_lock busy(m_RunLock, std::try_to_lock);
        if (!busy) return false;
        {
            std::lock_guard lock(m_Lock);
            while (int(m_Threads.size()) < threads - 1) {
                try {
                    m_Threads.emplace_back([this, id = int(m_Threads.size()) + 1] { Serve(id); });
                } catch (const std::system_error&) {
                    break;
                }
            }
            m_Job = &job;
            m_Helpers = threads - 1;
            ++m_Generation;
        }
        m_Wake.notify_all();
        job.Work(0);
        // No helper joins once the job is closed; those inside it finish their piece.
        std::unique_lock lock(m_Lock);
        m_Job = nullptr;
        m_Done.wait(lock, [&] { return m_Inside == 0; });
        return true;
    }

private:
    void Serve(int id) {
        uint64_t seen = 0;
        std::unique_lock lock(m_Lock);
        for (;;) {
            m_Wake.wait(lock, [&] { return m_Stop || m_Generation != seen; });
            if (m_Stop) return;
            seen = m_Generation;
            if (!m_Job || id > m_Helpers) continue;
            S_JOB* job = m_Job;
            ++m_Inside;
            lock.unlock();
            job->Work(id);
            lock.lock();
            if (--m_Inside == 0) m_Done.notify_all();
        }
    }

    std::mutex m_RunLock;  // one job at a time
    std::mutex m_Lock;
    std::condition_variable m_Wake, m_Done;
    std::vector<std::thread> m_Threads;  // helper i has the id i + 1
    S_JOB* m_Job = nullptr;
    int m_Helpers = 0;  // helpers 1 .. m_Helpers may join m_Job
    int m_Inside = 0;   // helpers reading pieces of m_Job
    uint64_t m_Generation = 0;
    bool m_Stop = false;
};

}  // namespace

int RowThreadLimit() {
    const int set = g_limit.load(std::memory_order_relaxed);
    if (set > 0) return set;
    // The processors the program may run on (fewer than the machine has when
    // it was started on some alone): more threads than those only take turns
    // on them. Looked at once.
    static const int cores = [] {
#if defined(__linux__)
        cpu_set_t usable;
        CPU_ZERO(&usable);
        if (sched_getaffinity(0, sizeof usable, &usable) == 0 && CPU_COUNT(&usable) > 0) return CPU_COUNT(&usable);
#endif
        return int(std::thread::hardware_concurrency());
    }();
    return std::clamp(cores, 1, kDefaultMaxThreads);
}

int RowThreadsFor(size_t rows) {
    const size_t useful = rows / kRowsPerThread;
    return int(std::clamp<size_t>(useful, 1, size_t(RowThreadLimit())));
}

void SetRowThreadLimit(int threads) { g_limit.store(std::max(threads, 0), std::memory_order_relaxed); }

void ReadRowsInRuns(size_t rows, int threads, const std::function<void(size_t first, size_t end, int worker)>& read,
                    size_t piece) {
    threads = std::max(threads, 1);
    if (rows == 0) return;
    if (threads == 1 || rows < 2) {
        read(0, rows, 0);
        return;
    }
    S_JOB job;
    job.read = &read;
    job.rows = rows;
    // Pieces small enough that a late thread holds little back, large enough
    // that taking one costs nothing next to reading it.
    job.piece = piece ? piece : std::clamp<size_t>(rows / (size_t(threads) * 16), 1, 256);
    if (!CRowPool::Get().Run(job, threads)) job.Work(0);
    if (job.failure) std::rethrow_exception(job.failure);
}
