#pragma once
// CZELKDoc: the document of one game: its parts (CGameParts) and the life
// cycle of its file "<name>.gds" beside the folders "<name>/", "<name>.mail/",
// "<name>.misc/": creating a game, opening, saving and closing it, and the
// file's form. Only the program that makes games and the parts of the game
// themselves know it; everyone else reaches the part they use through
// CGameParts.
// Views never read turn databases on the UI thread: they ask the
// document; the UI thread builds the whole work of a pass (each window's table
// task and reload job) and hands it to the load and update thread, which runs
// it and posts each result back. No thread of the document waits on the UI.
//
// Threads: create, open, save and destroy on the UI thread. The destructor
// stops every thread within bounded time; work posted to the UI thread and not
// yet run is then dropped.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "client/document/DocumentAIRunner.h"
#include "client/document/DocumentData.h"
#include "client/document/DocumentDescriptions.h"
#include "client/document/DocumentFileIO.h"
#include "client/document/DocumentGameData.h"
#include "client/document/DocumentNotes.h"
#include "client/document/DocumentOrders.h"
#include "client/document/DocumentPaths.h"
#include "client/document/DocumentPlanetDevelopments.h"
#include "client/document/DocumentRaces.h"
#include "client/document/DocumentRecords.h"
#include "client/document/DocumentRefresh.h"
#include "client/document/DocumentRouteGuess.h"
#include "client/document/DocumentSaver.h"
#include "client/document/DocumentScript.h"
#include "client/document/DocumentSelection.h"
#include "client/document/DocumentServices.h"
#include "client/document/DocumentSummaries.h"
#include "client/document/DocumentTreaties.h"
#include "client/document/DocumentUiLink.h"
#include "client/document/GameParts.h"
#include "client/document/GameSettings.h"
#include "client/foundation/ObjectLock.h"
#include "client/foundation/SmartPtr.h"
#include "client/foundation/StringIds.h"
#include "client/records/RaceHistory.h"
#include "client/script/GameKey.h"
#include "client/turndata/ArchiveForms.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/tools/GroupMasses.h"
#include "platform/Event.h"

class CArchive;

class CZELKDoc : public CGameParts {
public:
    // Starts the periodic thread and the route-guess worker at idle priority.
    explicit CZELKDoc(IDocumentHost& host, S_DOCUMENTTIMING timing = {});
    ~CZELKDoc() override;
    CZELKDoc(const CZELKDoc&) = delete;
    CZELKDoc& operator=(const CZELKDoc&) = delete;

    // ---- life cycle (UI thread) ---------------------------------------------------------
    // Creates a new game from the pending parameters (the host's new-game
    // dialog runs unless params.mode is 1). False leaves nothing to show.
    bool OnNewDocument(S_NEWGAME params);
    // Opens "<folder>/<name>.gds" with its turn databases; false when the path
    // has no extension, the game name is not usable or the file is refused
    // (the file itself is kept as it was).
    bool OnOpenDocument(const QString& path);
    // Saves to the document's path (or another) and waits until the file is
    // written (after every save handed over before); false with the reason in
    // Paths().LastError().
    bool SaveModified();
    bool SaveDocument(const QString& path);
    // Saves to the document's path without waiting for the disk: the file's
    // bytes are made now and its saver writes them (DocumentSaver.h). False,
    // with the reason in Paths().LastError(), when they cannot be made or the
    // file cannot be made in its folder. A write that fails later leaves the
    // reason there too, the document modified and a line in the log.
    bool SaveModifiedLater();
    // Waits until every save handed over is written.
    void FinishSaves() { m_Saver.Finish(); }
    // Reads or writes the document file's form (throws CArchiveException).
    void Serialize(CArchive& ar);
    // The blocks of that form, each read and written by its own pair of functions.
    friend struct S_DOCFILEBLOCKS;
    // Starts the load and update thread (idle or below-normal priority).
    void StartLoadThread(bool idle);

    // Question whose answer deletes a game's local data (the document's own text).
    static constexpr int kDeleteLocalDataQuestion = -STRID::RemoveGameFromServerQuestion;
    // Closing the game (command 33010): for a game on the personal server one
    // question whether to remove it there; deleting the local files needs its
    // own explicit confirmation after that. Then the document closes. UI thread.
    void OnCloseGame();
    // Tells the transport, saves the document and, when confirmed before, deletes the local data.
    void OnCloseDocument();

private:
    bool m_DeleteLocalOnClose = false;
    // Last of the members: its destructor writes the saves still pending while the parts are whole.
    CDocumentSaver m_Saver;
};
