#pragma once
// CGameArchiveWorker: deletes a game's files, or packs them into a game
// archive, once the game's document has closed, away from the user-interface
// thread and at idle priority. Requests wait, keyed by game name, until the
// frame marks them ready (the document is gone); the first ready one (in name
// order) is served per wake. A deleted game's data on the personal server is
// erased too (a request in the frame's server request queue). An archive is checked before
// anything of the game is deleted (CGameArchive).
//
// Ownership and threads: the frame owns the worker and the IArchiveFrame,
// which outlives it; any thread may call Request and SetReady. The
// destructor (or Stop) ends the thread after the game in hand; a frame that
// blocks the worker while its UI thread answers must give up once
// StopEvent() is set.
#include <QString>
#include <map>
#include <thread>

#include "client/shell/base/MainFrameQueues.h"
#include "client/shell/import/ReportSectionScanner.h"
#include "platform/CriticalSection.h"
#include "platform/Event.h"

struct S_GAMEREQUEST {
    enum EKind : int { Archive = 0, Delete = 1 };
    int kind = Archive;
    QString documentPath;  // the game's ".gds"
    QString game;
    bool ready = false;
};

// What the archiving worker needs of the main frame; called on the worker's thread.
class IArchiveFrame : public IImportProgress {
public:
    virtual void WriteLog(const QString& text) = 0;
    // A new archive for the recent archive list.
    virtual void AddRecentArchive(const QString& path) = 0;
};

class CGameArchiveWorker {
public:
    // serverRequests: where a deleted game's erase request goes (it outlives the worker).
    CGameArchiveWorker(IArchiveFrame& frame, CServerRequestQueue& serverRequests, QString transportFolder,
                       QString archiveFolder);
    ~CGameArchiveWorker();
    CGameArchiveWorker(const CGameArchiveWorker&) = delete;
    CGameArchiveWorker& operator=(const CGameArchiveWorker&) = delete;

    void Start();
    void Stop();
    CEvent& StopEvent() { return m_Stop; }
    // Adds or replaces the request of the game.
    void Request(const S_GAMEREQUEST& request);
    // The game's document is closed: its request may be served.
    void SetReady(const QString& game);
    size_t Pending() const;

private:
    void Run();
    void Serve(const S_GAMEREQUEST& request);

    IArchiveFrame& m_Frame;
    CServerRequestQueue& m_ServerRequests;
    QString m_TransportFolder;
    QString m_ArchiveFolder;
    mutable CCriticalSection m_Lock;
    std::map<QString, S_GAMEREQUEST> m_Requests;
    CEvent m_Wake = CEvent::AutoReset();
    CEvent m_Stop = CEvent::ManualReset();
    std::thread m_Thread;
};
