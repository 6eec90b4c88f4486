#include "client/turndata/BesideThread.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Threads kept for the program's life to run the tasks: starting a thread
// costs the caller a tenth of a millisecond and more on a busy machine (the
// new thread may even take the caller's processor first), waking a kept one a
// few microseconds. A task waits in the queue while every kept thread is busy.
class CSideThreads {
public:
    static CSideThreads& Get() {
        static CSideThreads threads;
        return threads;
    }
    ~CSideThreads() {
        {
            std::lock_guard lock(m_Lock);
            m_Stop = true;
        }
        m_Wake.notify_all();
        for (std::thread& t : m_Threads) t.join();
    }

    void Post(std::function<void()> job) {
        {
            std::lock_guard lock(m_Lock);
            m_Queue.push_back(std::move(job));
            if (m_Idle == 0 && m_Threads.size() < kMaxThreads) {
                try {
                    m_Threads.emplace_back([this] { Serve(); });
                } catch (const std::system_error&) {
                    // No thread to be had: the task waits for a busy one, or for Finish.
                }
            }
        }
        m_Wake.notify_one();
    }

private:
    static constexpr size_t kMaxThreads = 3;

    void Serve() {
        std::unique_lock lock(m_Lock);
        for (;;) {
            ++m_Idle;
            m_Wake.wait(lock, [&] { return m_Stop || !m_Queue.empty(); });
            --m_Idle;
            if (m_Queue.empty()) return;  // stopping
            std::function<void()> job = std::move(m_Queue.front());
            m_Queue.pop_front();
            lock.unlock();
            job();
            job = nullptr;  // released before the lock is taken again
            lock.lock();
        }
    }

    std::mutex m_Lock;
    std::condition_variable m_Wake;
    std::deque<std::function<void()>> m_Queue;
    std::vector<std::thread> m_Threads;
    size_t m_Idle = 0;
    bool m_Stop = false;
};

}  // namespace

CBesideThread::CBesideThread(std::function<void()> task)
    : m_Task(std::move(task)), m_State(std::make_shared<std::atomic<int>>(kNotBegun)) {
    // The job holds the state: once Finish has taken the task, the job reads
    // nothing else of this object, which may be gone by then. A job that has
    // begun is waited for by Finish, so the object outlives it.
    CSideThreads::Get().Post([this, state = m_State] {
        int notBegun = kNotBegun;
        if (!state->compare_exchange_strong(notBegun, kRunning)) return;
        Run();
        state->store(kDone);
        state->notify_all();
    });
}

CBesideThread::~CBesideThread() {
    try {
        Finish(Drop);
    } catch (...) {
        // What the task threw goes with the object that no one asked to finish.
    }
}

void CBesideThread::Finish(EIfNotBegun ifNotBegun) {
    if (m_Finished) return;
    m_Finished = true;
    int state = kNotBegun;
    if (m_State->compare_exchange_strong(state, kTaken)) {
        if (ifNotBegun == RunHere) Run();
    } else {
        while ((state = m_State->load()) != kDone) m_State->wait(state);
    }
    if (m_Failure) std::rethrow_exception(std::exchange(m_Failure, nullptr));
}

void CBesideThread::Run() {
    try {
        m_Task();
    } catch (...) {
        m_Failure = std::current_exception();
    }
}
