#pragma once
// What the main frame shares with its workers. The frame owns one
// S_MAINFRAMEQUEUES for its whole life and hands each worker the part it uses.
//
// - The personal server's request queue, (code, game name) pairs. The server
//   games view and the archiving worker append under the queue's lock and
//   then set its event; the personal-server bridge takes the whole queue.
//   Nobody holds the lock across a call into another library or a blocking
//   call into the user-interface thread. The queue also carries the bridge's
//   "browse for a game folder" wake-up (auto-reset, like the request event).
// - The number of report imports running. The main window does not close
//   while it is not zero. Each import holds one CActiveImportScope for as
//   long as it runs, so a count is always given back, whichever way the
//   import ends.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <deque>

#include "client/foundation/ObjectLock.h"
#include "platform/Event.h"

// Request codes of the personal-server queue.
enum EServerRequest : int32_t {
    SR_QUERY = 0,  // ask for the game's state
    SR_OPEN = 1,   // open a hosted game again
    SR_CLOSE = 2,  // close the game
    SR_OTHER = 3,  // the games view's second selection command; the bridge has no server call for it
    SR_ERASE = 5,  // erase the game's data on the server
};

struct S_SERVERREQUEST {
    int32_t code = SR_QUERY;
    QString game;
    bool operator==(const S_SERVERREQUEST&) const = default;
};

class CServerRequestQueue : public CLockedValue<std::deque<S_SERVERREQUEST>> {
public:
    // Appends under the lock, then wakes the bridge.
    void Push(int32_t code, const QString& game);
    // Appends every game with the code under one lock, then wakes the bridge once.
    void PushAll(int32_t code, const QStringList& games);
    // Takes every queued request (oldest first) under the lock.
    std::deque<S_SERVERREQUEST> TakeAll();
    // Set after every push; the bridge waits on it.
    CEvent& Event() { return m_event; }
    // The user asked the bridge to browse for a game folder to open.
    CEvent& BrowseEvent() { return m_browse; }

private:
    CEvent m_event = CEvent::AutoReset();
    CEvent m_browse = CEvent::AutoReset();
};

class CActiveImports {
public:
    void Raise();
    void Lower();  // never below zero
    int Count() const;

private:
    mutable CCriticalSection m_cs;
    int m_count = 0;
};

// Holds one count of the imports from Acquire() until it is destroyed or Release()d.
class CActiveImportScope {
public:
    explicit CActiveImportScope(CActiveImports& imports) : m_imports(imports) {}
    ~CActiveImportScope() { Release(); }
    CActiveImportScope(const CActiveImportScope&) = delete;
    CActiveImportScope& operator=(const CActiveImportScope&) = delete;

    void Acquire();
    void Release();
    bool Held() const { return m_held; }

private:
    CActiveImports& m_imports;
    bool m_held = false;
};

struct S_MAINFRAMEQUEUES {
    CServerRequestQueue serverRequests;
    CActiveImports activeImports;
};
