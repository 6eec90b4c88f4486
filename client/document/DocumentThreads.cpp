// The document's own threads: the periodic closer of idle turn databases
// and the load and update thread.
#include <QThread>
#include <algorithm>

#include "client/document/ZELKDoc.h"
#include "client/turndata/GameFormulas.h"

// ---- periodic thread -----------------------------------------------------------------------

void CZELKDoc::PeriodicThreadProc() {
    for (;;) {
        const int i = CEvent::WaitForAny({&m_Host.ShutdownEvent(), &m_PeriodicStopEvent}, m_Timing.periodicMs);
        if (i == 0 || i == 1) return;
        if (auto registry = GetGameDBRegistry()) registry->CloseIdle();
    }
}

// ---- load and update thread ----------------------------------------------------------------
//
// The thread never calls into the windows: it makes each pass's work from the
// views' subscriptions, runs it and posts every result back. It waits only on
// its own events, so a busy UI thread delays the results but never holds the
// thread, and a stop ends it at once.

bool CZELKDoc::PostToUi(std::function<void(IDocumentUi&)> fn) {
    if (!m_Dispatcher || !m_Ui) return false;
    m_Dispatcher->Post([link = m_UiLink, fn = std::move(fn)] {
        std::lock_guard lock(link->lock);
        if (link->doc && link->doc->m_Ui) fn(*link->doc->m_Ui);
    });
    return true;
}

S_REFRESHCONTEXT CZELKDoc::MakeRefreshContext() {
    S_REFRESHCONTEXT ctx;
    ctx.gameData = GetGameDBRegistry();
    ctx.key = GetSelection(ctx.selection);
    ctx.raceColors = GetRaceColorMap(ctx.key);
    // The command rules of the UI thread read the shown turn's record kinds from here.
    if (ctx.gameData)
        if (auto db = ctx.gameData->Find(ctx.key)) {
            uint32_t kinds;
            {
                CObjectLock lock(db.Get());
                kinds = RecordKindsOf(*db);
            }
            KeepRecordKinds(ctx.key, kinds);
        }
    return ctx;
}
