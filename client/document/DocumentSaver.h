#pragma once
// CDocumentSaver: writes a game's document file off the UI thread. The UI
// thread makes the file's bytes and hands each save over complete; the
// saver's own thread writes the saves in the order they were handed over,
// each as WriteFileWhole does (a temporary file beside the target, synced and
// renamed over it, the folder synced), so that the file on disk is always one
// whole save and the last save handed over is the one that stays. Syncing
// waits for the disk, which a large import keeps busy for tens of
// milliseconds: the UI thread does not wait for it.
//
// Threads: any thread may hand over saves and wait for them; the done
// callbacks run on the saver's thread. The destructor writes every save
// handed over before it returns (a save pending when the game closes is not
// lost) and joins the thread.
#include <QString>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CDocumentSaver {
public:
    // The result of a save: ok, or the reason it failed.
    using Done = std::function<void(bool ok, const QString& error)>;

    CDocumentSaver() = default;
    ~CDocumentSaver();
    CDocumentSaver(const CDocumentSaver&) = delete;
    CDocumentSaver& operator=(const CDocumentSaver&) = delete;

    // Hands over a save and returns at once; done (when given) hears its result.
    void SaveLater(const QString& path, std::vector<uint8_t> bytes, Done done = {});
    // Hands over a save and waits until it (and every save before it) is
    // written; false with the reason in error when it failed.
    bool SaveNow(const QString& path, std::vector<uint8_t> bytes, QString* error);
    // Waits until every save handed over so far is written.
    void Finish();
    // Saves handed over and not yet written.
    size_t Pending() const;

private:
    struct S_SAVE {
        QString path;
        std::vector<uint8_t> bytes;
        Done done;
    };
    void Run();

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<S_SAVE> m_queue;
    uint64_t m_handed = 0;   // saves handed over so far
    uint64_t m_written = 0;  // of them, written or failed
    bool m_stop = false;
    std::thread m_thread;  // started with the first save
};
