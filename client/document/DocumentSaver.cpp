/*
 * Passes saves to one writer thread through a queue; a single mutex guards the queue, both
 * counters and the stop flag. SaveLater pushes and wakes the writer, which pops a save, writes it
 * with the mutex released, runs its callback and then counts it, waking whoever waits in Finish.
 */
#include "client/document/DocumentSaver.h"

#include "client/document/DocumentFileIO.h"

CDocumentSaver::~CDocumentSaver() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stop = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void CDocumentSaver::SaveLater(const QString& path, std::vector<uint8_t> bytes, Done done) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_queue.push_back(S_SAVE{path, std::move(bytes), std::move(done)});
        ++m_handed;
        if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
    }
    m_changed.notify_all();
}

bool CDocumentSaver::SaveNow(const QString& path, std::vector<uint8_t> bytes, QString* error) {
    auto result = std::make_shared<std::pair<bool, QString>>(false, QString());
    SaveLater(path, std::move(bytes), [result](bool ok, const QString& why) { *result = {ok, why}; });
    Finish();
    if (error) *error = result->second;
    return result->first;
}

void CDocumentSaver::Finish() {
    std::unique_lock<std::mutex> lock(m_lock);
    // The target is fixed on entry, so later saves do not prolong the wait: with 5 handed over and
    // 3 written, it ends at 5 even if a sixth arrives.
    const uint64_t until = m_handed;
    m_changed.wait(lock, [&] { return m_written >= until; });
}

size_t CDocumentSaver::Pending() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return size_t(m_handed - m_written);
}

void CDocumentSaver::Run() {
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        // Stopping still writes what was handed over.
        if (m_queue.empty()) return;
        S_SAVE save = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        QString error;
        const bool ok = WriteFileWhole(save.path, save.bytes, &error);
        if (save.done) save.done(ok, error);
        lock.lock();
        // Counted after the callback has run, so SaveNow finds its result filled in when Finish
        // returns.
        ++m_written;
        m_changed.notify_all();
    }
}
