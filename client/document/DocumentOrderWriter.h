#pragma once
// COrderWriter: the one thread that writes a game's orders from its windows,
// dialogs, map and automated player. Texts are written one at a time, in the
// order they were posted, so two writers never race on a turn's orders and
// the UI thread never waits for a turn database. A stop first writes every
// text still queued: a closing game loses no posted line.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "client/script/GameKey.h"

class COrderWriter {
public:
    using Write = std::function<void(const S_GAMEKEY& key, const std::u16string& text)>;
    // Starts the thread at normal priority: the player waits to see the lines he wrote.
    // failed hears of a write that threw (the writer goes on with the next text).
    COrderWriter(Write write, std::function<void(const char* what)> failed);
    ~COrderWriter();
    COrderWriter(const COrderWriter&) = delete;
    COrderWriter& operator=(const COrderWriter&) = delete;

    // Queues the text for the key's turn; false once the writer is stopping.
    bool Post(const S_GAMEKEY& key, const std::u16string& text);
    // Waits until every posted text is written (at most timeoutMs); false on timeout.
    bool Flush(uint32_t timeoutMs);
    // Writes what is left and ends the thread.
    void Stop();

private:
    void ThreadProc();

    Write m_Write;
    std::function<void(const char*)> m_Failed;
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    std::deque<std::pair<S_GAMEKEY, std::u16string>> m_Jobs;
    bool m_Busy = false;
    bool m_Stop = false;
    std::thread m_Thread;
};
