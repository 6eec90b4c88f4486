#pragma once
// A task run on another thread while the caller goes on with other work (the
// threads are kept from task to task). The caller never waits for the machine
// to schedule that thread: a task no thread has begun when the caller
// finishes is run by the caller or dropped, as the caller says.
#include <atomic>
#include <exception>
#include <functional>
#include <memory>

class CBesideThread {
public:
    // What Finish does with a task its thread has not begun.
    enum EIfNotBegun { RunHere, Drop };

    // Hands the task to a thread; while none is free (or to be had), it waits for Finish.
    explicit CBesideThread(std::function<void()> task);
    // Finishes as Finish(Drop) does, what the task threw aside.
    ~CBesideThread();
    CBesideThread(const CBesideThread&) = delete;
    CBesideThread& operator=(const CBesideThread&) = delete;

    // Waits for the task a thread began, else runs it here or drops it;
    // then throws what the task threw. Later calls do nothing.
    void Finish(EIfNotBegun ifNotBegun);

private:
    void Run();

    enum EState { kNotBegun, kRunning, kDone, kTaken };  // kTaken: by Finish, before any thread began it

    std::function<void()> m_Task;
    std::exception_ptr m_Failure;
    std::shared_ptr<std::atomic<int>> m_State;
    bool m_Finished = false;
};
