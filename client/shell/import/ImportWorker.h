#pragma once
// CImportWorker: the main frame's report import worker. It takes received
// files from the import queue one at a time, scans each one (report of one
// race, orders of one race, report of several races), fills the game's turn
// databases section by section in import order straight from a read-only
// mapping of the file, runs the post-import steps and hands the new turn to
// the game document. Configuration notices of the transport pass through the
// same thread to the frame, one at a time.
//
// A report's import leaves the file "<turn database>.importing" beside the
// database it fills until the database is whole; the next import of that turn
// and race finds it and fills the same revision anew (no duplicate question),
// so a program killed in the middle of an import imports the report cleanly
// when it is given it again.
//
// Ownership and threads: the frame (or a test) owns the worker, the two
// queues and the IImportFrame, all of which outlive it. Start() launches the
// thread at the lowest priority; the destructor (or Stop) sets the stop event
// and joins, after the file in hand is finished. Every IImportFrame call comes
// from the worker thread and never waits for the frame's user-interface
// thread: what needs that thread (opening a game that is not open, the
// duplicate question) the frame takes back with the file and queues the file
// again once it is settled, and the worker goes on with the next one.
// Each document the frame hands out is counted in the frame's running imports until the
// frame is told the import is done: the frame must not close documents, or
// itself, while the count is above zero. The count is held by scope, so it
// always comes back down once the worker has finished its file.
#include <QString>
#include <atomic>
#include <map>
#include <string_view>
#include <thread>
#include <vector>

#include "client/document/DocumentServices.h"
#include "client/foundation/StringIds.h"
#include "client/shell/base/MainFrameQueues.h"
#include "client/shell/import/ImportQueue.h"
#include "client/shell/import/ReportSectionScanner.h"
#include "client/turndata/readers/TurnLinker.h"
#include "platform/Event.h"

class CGameParts;
class CGameDB;

// What the import worker needs of the main frame.
class IImportFrame : public IImportProgress {
public:
    // Finds or creates the document of the job's game and race (for orders
    // the frame first finds the race whose password is job.orderKey and
    // writes it into job.key.raceName). Null when there is none; the frame
    // tells the user why where that matters. Null with job.handedBack set:
    // the frame took the file back to open its game and queues it again.
    virtual CGameParts* OpenDocumentForImport(S_IMPORTJOB& job) = 0;
    // Paired with every OpenDocumentForImport that gave a document.
    virtual void ImportDone(const S_IMPORTJOB& job) = 0;
    // The same turn of the same race was imported before and the job's policy
    // is to ask: Yes refills that database, No makes a new revision, Cancel
    // imports nothing. A frame that asks on another thread sets
    // job.handedBack instead (the answer is then ignored) and queues the file
    // again with the policy the user chose.
    virtual EAnswer QueryDuplicate(S_IMPORTJOB& job) = 0;
    virtual void ImportComplete(const S_IMPORTJOB& job) = 0;
    // The imported report is a final one (the game is over for the race).
    virtual void GameOver(const S_IMPORTJOB& job) = 0;
    // Due notices (treaty warnings) of the document after an import.
    virtual void ImportNotices(const S_IMPORTJOB& job, CGameParts* doc) = 0;
    virtual void InvalidConfiguration(const S_CONFIGNOTICE& notice) = 0;
    virtual void WriteLog(const QString& text) = 0;
};

// Timings a test may shorten; the defaults are the program's.
struct S_IMPORTTIMING {
    uint32_t retryDelayMs = 500;  // pause after a file could not be opened
};

class CImportWorker {
public:
    // Status texts of the import phase (the scan's own are the scanner's).
    static constexpr int kIdsFilling = STRID::ImportFilling;
    static constexpr int kIdsImported = STRID::ImportDone;
    static constexpr int kIdsUpdating = STRID::ImportUpdating;
    static constexpr int kIdsAligning = STRID::ImportAligning;
    static constexpr int kIdsMerging = STRID::ImportMerging;
    static constexpr int kIdsFinishing = STRID::ImportFinishing;
    static constexpr int kIdsReady = STRID::ImportReady;
    // Progress steps of one database fill.
    static constexpr int kMaxFillSteps = 25;

    // imports: the frame's count of running imports (it outlives the worker).
    CImportWorker(IImportFrame& frame, CImportQueue& files, CConfigNoticeQueue& notices, CActiveImports& imports,
                  S_IMPORTTIMING timing = {});
    ~CImportWorker();
    CImportWorker(const CImportWorker&) = delete;
    CImportWorker& operator=(const CImportWorker&) = delete;

    void Start();
    // Stops after the file in hand; queued files stay queued.
    void Stop();
    // Set from the start of Stop() on.
    CEvent& StopEvent() { return m_Stop; }

    // One file's whole import on the calling thread (what the worker does
    // for each queued file once it opened); used by the thread and by tests.
    // `received`: the transport delivered the file, so no question is asked
    // about it; `duplicate`: what becomes of a turn imported before;
    // `gameOpened`: the frame opened the game for this file already.
    void ImportFile(const QString& path, std::string_view text, bool received = false,
                    EDuplicatePolicy duplicate = EDuplicatePolicy::Ask, bool gameOpened = false);

private:
    class CDocumentHolder;
    void Run();
    void ServeFile();
    void ServeNotice();
    bool ImportReport(S_IMPORTJOB& job, std::string_view text, const std::vector<S_REPORTSECTION>& sections,
                      bool& aiTookFile);
    // What becomes of a turn of the race imported before: the job's policy, or the frame's answer.
    EAnswer DuplicateAnswer(S_IMPORTJOB& job);
    void ImportOrders(S_IMPORTJOB& job, std::string_view text, const std::vector<S_REPORTSECTION>& sections);
    void ImportRaces(S_IMPORTJOB& job, std::string_view text, const std::vector<S_REPORTSECTION>& sections);
    void FillDatabase(CGameDB& db, std::string_view text, const std::vector<S_REPORTSECTION>& sections);
    // Links the imported database with the game's other databases (other
    // races' reports of the turn both ways, the race's older turns into it),
    // aligning maps that hide coordinates, then its derived values, the map
    // scale and whether the report is a final one.
    void PostImport(CGameDBRegistry& registry, CGameDB& db, float& scale, bool& final);
    void LinkTurns(CGameDBRegistry& registry, const S_GAMEKEY& key);
    // The frame's progress of the import's phases, each begun one ended once.
    void BeginProgress(int64_t total);
    void EndProgress();

    IImportFrame& m_Frame;
    CImportQueue& m_Files;
    CConfigNoticeQueue& m_Notices;
    CActiveImports& m_Imports;
    S_IMPORTTIMING m_Timing;
    CEvent m_Stop = CEvent::ManualReset();
    std::thread m_Thread;
    // The translations found between two races' maps, per game folder: a
    // sure one is searched once (the worker's thread only).
    std::map<QString, CAlignmentCache> m_Alignments;
    bool m_ProgressShown = false;
};
