#pragma once
// Program-wide signals the main frame shares with its workers.
//
// - g_ServerRequests: the personal server's request queue, (code, game name)
//   pairs. The server games view and the archiving worker append under the
//   queue's lock and then set g_ServerRequestEvent; the personal-server bridge
//   takes the whole queue. Nobody holds the lock across a call into another
//   library or a blocking call into the user-interface thread.
// - The bridge's other events: create a game directly, browse for a game
//   folder, create a game from a scenario (all auto-reset).
// - g_ActiveImports: the number of report imports running. The main window
//   does not close while it is not zero. Each import holds one
//   CActiveImportScope for as long as it runs, so a count is always given
//   back, whichever way the import ends.
#include <QString>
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
    // Takes every queued request (oldest first) under the lock.
    std::deque<S_SERVERREQUEST> TakeAll();
};

extern CServerRequestQueue g_ServerRequests;
extern CEvent g_ServerRequestEvent;
extern CEvent g_ServerCreateEvent;
extern CEvent g_ServerBrowseEvent;
extern CEvent g_ServerScenarioEvent;

class CActiveImports {
public:
    void Raise();
    void Lower();  // never below zero
    int Count() const;

private:
    mutable CCriticalSection m_cs;
    int m_count = 0;
};
extern CActiveImports g_ActiveImports;

// Holds one count of g_ActiveImports from Acquire() until it is destroyed or Release()d.
class CActiveImportScope {
public:
    CActiveImportScope() = default;
    ~CActiveImportScope() { Release(); }
    CActiveImportScope(const CActiveImportScope&) = delete;
    CActiveImportScope& operator=(const CActiveImportScope&) = delete;

    void Acquire();
    void Release();
    bool Held() const { return m_held; }

private:
    bool m_held = false;
};
