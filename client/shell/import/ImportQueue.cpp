/*
 * Files and notices leave their queues differently. Take removes a file before its import, so a
 * retry must Add it again, behind later files. A notice is peeked, shown, then removed, so repeats
 * for its game are refused meanwhile.
 */
#include "client/shell/import/ImportQueue.h"

#include <algorithm>
#include <mutex>

void CImportQueue::Add(const QString& path, int retries, bool received) {
    S_IMPORTFILE item;
    item.path = path;
    item.retries = retries;
    item.received = received;
    Add(item);
}

void CImportQueue::Add(const S_IMPORTFILE& item) {
    {
        std::lock_guard lock(m_Lock);
        m_Items.push_back(item);
    }
    m_Event.Set();
}

bool CImportQueue::Take(S_IMPORTFILE& item) {
    bool more;
    {
        std::lock_guard lock(m_Lock);
        // An empty queue is normal here: a worker already awake can take an item before its Add
        // sets the event, which then wakes it for nothing.
        if (m_Items.empty()) return false;
        item = m_Items.front();
        m_Items.pop_front();
        more = !m_Items.empty();
    }
    // Two Adds before a wait leave one signal; without this Set the second file would wait for
    // another Add.
    if (more) m_Event.Set();
    return true;
}

size_t CImportQueue::Size() const {
    std::lock_guard lock(m_Lock);
    return m_Items.size();
}

bool CConfigNoticeQueue::Add(const S_CONFIGNOTICE& notice) {
    bool added = false;
    {
        std::lock_guard lock(m_Lock);
        if (std::none_of(m_Items.begin(), m_Items.end(),
                         [&](const S_CONFIGNOTICE& n) { return n.game == notice.game; })) {
            m_Items.push_back(notice);
            added = true;
        }
    }
    m_Event.Set();
    return added;
}

bool CConfigNoticeQueue::Peek(S_CONFIGNOTICE& notice) const {
    std::lock_guard lock(m_Lock);
    if (m_Items.empty()) return false;
    notice = m_Items.front();
    return true;
}

void CConfigNoticeQueue::RemoveGame(const QString& game) {
    bool more;
    {
        std::lock_guard lock(m_Lock);
        auto it = std::find_if(m_Items.begin(), m_Items.end(), [&](const S_CONFIGNOTICE& n) { return n.game == game; });
        // At most one notice per game is queued, so erasing one match suffices.
        if (it != m_Items.end()) m_Items.erase(it);
        more = !m_Items.empty();
    }
    if (more) m_Event.Set();
}

size_t CConfigNoticeQueue::Size() const {
    std::lock_guard lock(m_Lock);
    return m_Items.size();
}
