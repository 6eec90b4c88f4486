/*
 * A queue with one consumer: Post appends under m_Lock, and ThreadProc takes one text at a time
 * and writes it with the lock released. Flush and the thread wait on the same condition variable,
 * hence notify_all throughout. Stop sets a flag and joins, so it must not be called from the write
 * or failure callback, which run on the thread being joined.
 */
#include "client/document/DocumentOrderWriter.h"

#include <chrono>
#include <exception>

COrderWriter::COrderWriter(Write write, std::function<void(const char*)> failed)
    : m_Write(std::move(write)), m_Failed(std::move(failed)) {
    m_Thread = std::thread([this] { ThreadProc(); });
}

COrderWriter::~COrderWriter() { Stop(); }

bool COrderWriter::Post(const S_GAMEKEY& key, const std::u16string& text) {
    {
        std::lock_guard lock(m_Lock);
        if (m_Stop) return false;
        m_Jobs.emplace_back(key, text);
    }
    m_Changed.notify_all();
    return true;
}

bool COrderWriter::Flush(uint32_t timeoutMs) {
    std::unique_lock lock(m_Lock);
    // An empty queue is not enough: the last text has left it while m_Write still runs, which
    // m_Busy shows.
    return m_Changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_Jobs.empty() && !m_Busy; });
}

void COrderWriter::Stop() {
    {
        std::lock_guard lock(m_Lock);
        m_Stop = true;
    }
    m_Changed.notify_all();
    if (m_Thread.joinable()) m_Thread.join();
}

void COrderWriter::ThreadProc() {
    std::unique_lock lock(m_Lock);
    for (;;) {
        m_Changed.wait(lock, [this] { return m_Stop || !m_Jobs.empty(); });
        if (m_Jobs.empty()) return;  // stopped with nothing left to write
        auto [key, text] = std::move(m_Jobs.front());
        m_Jobs.pop_front();
        m_Busy = true;
        // Post and Flush can take the lock while a slow write goes on.
        lock.unlock();
        try {
            m_Write(key, text);
        } catch (const std::exception& e) {
            m_Failed(e.what());
        }
        lock.lock();
        m_Busy = false;
        m_Changed.notify_all();
    }
}
