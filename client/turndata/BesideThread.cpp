#include "client/turndata/BesideThread.h"

#include <system_error>
#include <utility>

CBesideThread::CBesideThread(std::function<void()> task)
    : m_Task(std::move(task)), m_State(std::make_shared<std::atomic<int>>(0)) {
    try {
        // The thread holds the state: once Finish has taken the task, the
        // thread reads nothing else of this object, which may be gone by then.
        m_Thread = std::thread([this, state = m_State] {
            int notBegun = 0;
            if (state->compare_exchange_strong(notBegun, 1)) Run();
        });
    } catch (const std::system_error&) {
        // No thread to be had: Finish finds the task not begun.
    }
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
    int notBegun = 0;
    if (m_State->compare_exchange_strong(notBegun, 2)) {
        if (m_Thread.joinable()) m_Thread.detach();
        if (ifNotBegun == RunHere) Run();
    } else if (m_Thread.joinable()) {
        m_Thread.join();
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
