/*
 * Holds the registry of turn databases and answers questions about turns through it. m_Lock guards
 * only the pointer: methods fetch it through Registry() and use the databases outside that lock. A
 * thread at idle priority has the registry close idle databases each period until stop or
 * shutdown. Record questions are answered from a kept bit mask when the key matches, else from the
 * database if its lock is free.
 */
#include "client/document/DocumentGameData.h"

#include <algorithm>

#include "client/turndata/GameDBView.h"
#include "platform/ThreadPriority.h"

// The thread is joined first, as it uses members of this object until it ends.
CDocumentGameData::~CDocumentGameData() {
    Stop();
    Close();
}

void CDocumentGameData::Open(const QString& folder, bool keep) {
    CSingleLock lock(m_Lock);
    if (keep && m_Registry) return;
    m_Registry.Attach(new CGameDBRegistry(folder));
}

void CDocumentGameData::Close() {
    CSingleLock lock(m_Lock);
    m_Registry.Release();
}

AUTO::CSmartPtr<CGameDBRegistry> CDocumentGameData::Registry() const {
    CSingleLock lock(m_Lock);
    return m_Registry;
}

void CDocumentGameData::Start() {
    m_Thread = std::thread([this] {
        ThreadPriority::MakeCurrentIdle();
        ThreadProc();
    });
}

void CDocumentGameData::Stop() {
    m_StopEvent.Set();
    if (!m_Thread.joinable()) return;
    // A thread lowered to the idle class gets no processor while the machine is busy:
    // one that is asked to stop is raised again, so it ends at once.
    ThreadPriority::LeaveIdle(m_Thread.native_handle());
    m_Thread.join();
}

void CDocumentGameData::ThreadProc() {
    for (;;) {
        const int i = CEvent::WaitForAny({&m_Shutdown, &m_StopEvent}, m_PeriodMs);
        // Index 0 or 1 is one of the two events; another result, such as the end of the period,
        // goes on to the closing of idle databases.
        if (i == 0 || i == 1) return;
        if (auto registry = Registry()) registry->CloseIdle();
    }
}

bool CDocumentGameData::TurnHasRecords(const S_GAMEKEY& key, int32_t kind, bool& known) const {
    known = false;
    // Kinds are bits of a 32-bit mask, so a number outside it has no answer and known stays false.
    if (kind < 0 || kind > 31) return false;
    const auto [keptKey, kinds] = m_RecordKinds.Get();
    if (keptKey == key && key.IsValid()) {
        known = true;
        return (kinds >> kind) & 1u;
    }
    auto registry = Registry();
    if (!registry) return false;
    auto db = registry->Find(key);
    if (!db) return false;
    // Asked by the command rules on the UI thread, which never waits for a turn
    // database: a database at work answers "not known" until the load and update
    // thread has kept its kinds.
    if (!db->m_cs.TryLock()) return false;
    uint32_t found = 0;
    try {
        found = RecordKindsOf(*db);
    } catch (...) {
        // TryLock was called without a guard object, so the lock is given back by hand on this
        // path too.
        db->m_cs.Unlock();
        throw;
    }
    db->m_cs.Unlock();
    KeepRecordKinds(key, found);
    known = true;
    return (found >> kind) & 1u;
}

bool CDocumentGameData::CanStepToNextTurn(const S_GAMEKEY& shown) const {
    auto registry = Registry();
    return registry && !registry->IsLastTurn(shown.turn);
}

unsigned CDocumentGameData::MinutesToNextTurn(const S_SCHEDULE& schedule, const QDateTime& now) const {
    QDateTime start = now;
    const QDateTime scheduled = schedule.date.ToLocal();
    if (schedule.date.IsValid() && scheduled > now) start = scheduled;
    auto registry = Registry();
    const int turn = registry ? registry->GetLastTurn() : 0;
    // The search covers 14 days from the day before start: for a start on the 10th, the 9th to the
    // 22nd.
    QDate day = start.date().addDays(-1);
    for (int i = 0; i < 14; ++i, day = day.addDays(1)) {
        std::vector<COleDateTime> times;
        // Qt counts Monday as 1 and Sunday as 7; the remainder makes Sunday 0.
        schedule.GetDayTimes(day.dayOfWeek() % 7, turn, COleDateTime::FromLocal(QDateTime(day, QTime(0, 0))), times);
        for (const COleDateTime& time : times) {
            const QDateTime t = time.ToLocal();
            // Whole minutes, rounded down: 119 seconds give 1. A result of 0 means less than a
            // minute or no turn time found.
            if (t.isValid() && t >= now) return unsigned(std::max<qint64>(0, now.secsTo(t) / 60));
        }
    }
    return 0;
}

// Bit n stands for kind n, so records of kinds 0 and 3 give 9. TurnHasRecords calls this with the
// database locked.
uint32_t CDocumentGameData::RecordKindsOf(CGameDB& db) {
    CGameDBView view(db, CGameDBView::ReadOnly);
    if (!view) return 0;
    uint32_t kinds = 0;
    for (int32_t kind = 0; kind < 32; ++kind)
        if (HasRecordsOfKind(view, kind)) kinds |= 1u << kind;
    return kinds;
}

bool CDocumentGameData::HasRecordsOfKind(const CGameDBView& view, int32_t kind) {
    const S_STORAGELINK entry = view.FindDirEntry(kKeyReport, kind);
    if (entry.IsNone()) return false;
    const S_PAGEHEADER* page = view.PageOfEntry(entry);
    // A directory entry alone is not enough: its page must have a used slot.
    return page && view.UsedSlots(page) > 0;
}
