#pragma once
// The program's two work queues that the report import worker empties: files
// to import (filled by the notification receiver and by File Open) and
// configuration notices (filled by the notification receiver). Each is a FIFO
// behind its own lock with an auto-reset event that a producer sets after it
// appended; the consumer takes one item per wake and sets the event again
// while items remain. The lock is never held while anything else is called.
// Owned by the application, outliving the worker and every producer; any
// thread may call any member.
#include <deque>

#include "client/shell/import/ImportRecords.h"
#include "platform/CriticalSection.h"
#include "platform/Event.h"

class CImportQueue {
public:
    // Appends {path, retries, received} and wakes the worker.
    void Add(const QString& path, int retries = 10, bool received = false);
    // Appends the item as it is (a file handed back, with its policy) and wakes the worker.
    void Add(const S_IMPORTFILE& item);
    // Takes the first item; false when the queue is empty.
    bool Take(S_IMPORTFILE& item);
    size_t Size() const;
    CEvent& Event() { return m_Event; }

private:
    mutable CCriticalSection m_Lock;
    std::deque<S_IMPORTFILE> m_Items;
    CEvent m_Event = CEvent::AutoReset();
};

class CConfigNoticeQueue {
public:
    // Appends the notice unless one for the same game (exact name) is
    // pending; the worker is woken either way. True when appended.
    bool Add(const S_CONFIGNOTICE& notice);
    // A copy of the first notice, left in the queue; false when empty.
    bool Peek(S_CONFIGNOTICE& notice) const;
    // Removes the first notice of the game and wakes the worker again when more remain.
    void RemoveGame(const QString& game);
    size_t Size() const;
    CEvent& Event() { return m_Event; }

private:
    mutable CCriticalSection m_Lock;
    std::deque<S_CONFIGNOTICE> m_Items;
    CEvent m_Event = CEvent::AutoReset();
};
