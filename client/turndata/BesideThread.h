#pragma once
// A task run on a thread of its own while the caller goes on with other work.
// The caller never waits for the machine to schedule that thread: a task the
// thread has not begun when the caller finishes is run by the caller or
// dropped, as the caller says, and the thread is let go without it.
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <thread>

class CBesideThread {
public:
    // What Finish does with a task its thread has not begun.
    enum EIfNotBegun { RunHere, Drop };

    // Starts the task on its thread; without a thread to be had, it waits for Finish.
    explicit CBesideThread(std::function<void()> task);
    // Finishes as Finish(Drop) does, what the task threw aside.
    ~CBesideThread();
    CBesideThread(const CBesideThread&) = delete;
    CBesideThread& operator=(const CBesideThread&) = delete;

    // Waits for the task its thread began, else runs it here or drops it;
    // then throws what the task threw. Later calls do nothing.
    void Finish(EIfNotBegun ifNotBegun);

private:
    void Run();

    std::function<void()> m_Task;
    std::exception_ptr m_Failure;
    // 0: not begun, 1: begun on its thread, 2: taken from the thread by Finish.
    std::shared_ptr<std::atomic<int>> m_State;
    std::thread m_Thread;
    bool m_Finished = false;
};
