#pragma once
// The route-guess worker of one game: a thread at idle priority that guesses
// the routes of each imported turn (a turn asks once its report is in, and a
// rescan asks for every open turn that still needs the guess). It answers the
// newest request first and tells the host its progress. The thread waits only
// on its own events and the shutdown event; Stop ends it within bounded time,
// leaving an abandoned turn in need of its guess.
#include <cstdint>
#include <functional>
#include <thread>

#include "client/document/DocumentServices.h"
#include "client/foundation/ObjectLock.h"
#include "client/foundation/SmartPtr.h"
#include "client/script/GameKey.h"
#include "platform/Event.h"

class CGameDBRegistry;

class CDocumentRouteGuess {
public:
    // gameData answers the game's open turn databases; guessed runs on the
    // worker after a turn's routes were stored.
    CDocumentRouteGuess(IDocumentHost& host, std::function<AUTO::CSmartPtr<CGameDBRegistry>()> gameData,
                        std::function<void(const S_GAMEKEY&)> guessed);
    ~CDocumentRouteGuess();
    CDocumentRouteGuess(const CDocumentRouteGuess&) = delete;
    CDocumentRouteGuess& operator=(const CDocumentRouteGuess&) = delete;

    // Starts the thread at idle priority.
    void Start();
    // Ends the thread (raised from idle first, so that it ends at once on a busy machine).
    void Stop();
    // The key's turn was imported: its routes are guessed again.
    void Queue(const S_GAMEKEY& key);
    // Every open turn that still needs its guess is queued.
    void Rescan() { m_RescanEvent.Set(); }
    // Progress mask of the guess: 2^k - 1 where k halvings bring the pair count to 256 or below.
    static int64_t ProgressMask(int64_t pairs);

private:
    // The document reads how many requests wait (its own tests watch the queue).
    friend class CGameParts;

    void ThreadProc();
    void Process(const S_GAMEKEY& key);

    IDocumentHost& m_Host;
    std::function<AUTO::CSmartPtr<CGameDBRegistry>()> m_GameData;
    std::function<void(const S_GAMEKEY&)> m_Guessed;
    CEvent m_StopEvent = CEvent::ManualReset();
    CLockedVector<S_GAMEKEY> m_Queue;
    CEvent m_QueueEvent = CEvent::AutoReset();
    CEvent m_RescanEvent = CEvent::AutoReset();
    std::thread m_Thread;
};
