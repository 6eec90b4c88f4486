#pragma once
// CDocumentGameData: a game's turn databases (a counted CGameDBRegistry over
// the game's folder) and the periodic thread (idle priority) that closes the
// databases no one used for a while. It keeps the record kinds of one turn for
// the command rules of the UI thread, which never waits for a turn database.
// Any thread: a lock guards the registry pointer (the registry guards itself).
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <thread>
#include <utility>

#include "client/foundation/ObjectLock.h"
#include "client/foundation/SmartPtr.h"
#include "client/foundation/TurnSchedule.h"
#include "client/script/GameKey.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/GameDBView.h"
#include "platform/CriticalSection.h"
#include "platform/Event.h"

class CDocumentGameData {
public:
    // shutdown ends the periodic thread as its own stop does; it closes idle databases every periodMs.
    CDocumentGameData(CEvent& shutdown, uint32_t periodMs) : m_Shutdown(shutdown), m_PeriodMs(periodMs) {}
    ~CDocumentGameData();
    CDocumentGameData(const CDocumentGameData&) = delete;
    CDocumentGameData& operator=(const CDocumentGameData&) = delete;

    // The turn databases of the folder (ending in "/"); keep: a registry already open stays.
    void Open(const QString& folder, bool keep);
    // Lets the turn databases go (the game closes).
    void Close();
    AUTO::CSmartPtr<CGameDBRegistry> Registry() const;

    // Starts the periodic thread at idle priority; Stop ends it within bounded time.
    void Start();
    void Stop();

    // Whether the key's turn holds records of a kind; known is false when its
    // database is not open or at work (a database at work is not waited for).
    bool TurnHasRecords(const S_GAMEKEY& key, int32_t kind, bool& known) const;
    // Keeps the kinds of the key's turn (read by the load and update thread).
    void KeepRecordKinds(const S_GAMEKEY& key, uint32_t kinds) const { m_RecordKinds.Set({key, kinds}); }
    // A turn was imported anew: the kinds kept are read again.
    void ForgetRecordKinds() { m_RecordKinds.Set({S_GAMEKEY(), 0}); }
    // Whether a turn after or before the key's turn can be shown.
    bool CanStepToNextTurn(const S_GAMEKEY& shown) const;
    static bool CanStepToPreviousTurn(const S_GAMEKEY& shown) { return shown.turn != 0; }
    // Minutes from now to the next turn the schedule names (0 when it names none within two weeks).
    unsigned MinutesToNextTurn(const S_SCHEDULE& schedule, const QDateTime& now) const;

    // True when the turn database seen through the view holds records of the kind.
    static bool HasRecordsOfKind(const CGameDBView& view, int32_t kind);
    // Bit k set: the turn database holds records of kind k (kinds 0 to 31). The caller holds its lock.
    static uint32_t RecordKindsOf(CGameDB& db);

private:
    void ThreadProc();

    CEvent& m_Shutdown;
    uint32_t m_PeriodMs;
    mutable CCriticalSection m_Lock;  // guards the pointer itself, not the registry
    AUTO::CSmartPtr<CGameDBRegistry> m_Registry;
    mutable CLockedValue<std::pair<S_GAMEKEY, uint32_t>> m_RecordKinds;
    CEvent m_StopEvent = CEvent::ManualReset();
    std::thread m_Thread;
};
