#pragma once
// CZELKDoc: the document of one game, a small object that owns its parts and
// ties them together. Each part has its own header, and callers reach the
// part they use (doc.Orders().PostOrders(...), doc.Selection().Key()):
// - its turn databases with the periodic closer of idle ones (GameData),
//   its name, file and folders (Paths), the way to its windows (Windows);
// - the shown turn and selection (Selection) and the refresh of the windows'
//   tables with the load and update thread (Refresh);
// - the races played (Races), the orders with the order writer (Orders),
//   the automated player with its runner thread (AIRunner);
// - what the player keeps about the game in its file "<name>.gds" beside the
//   folders "<name>/", "<name>.mail/", "<name>.misc/": descriptions and
//   colours, treaties and templates, map notes, planet developments, race
//   history and summaries, and the plain settings and data (Data);
// - the route-guess worker, and the script adapter scripts, tables and mini
//   consoles see the game through (Script).
// Views never read turn databases on the UI thread: they ask the
// document; the UI thread builds the whole work of a pass (each window's table
// task and reload job) and hands it to the load and update thread, which runs
// it and posts each result back. No thread of the document waits on the UI.
//
// Threads: create, open, save and destroy on the UI thread. Members marked
// "locked" carry their own lock; every public member here may be called from
// any thread unless it says otherwise. The destructor stops every thread
// within bounded time; work posted to the UI thread and not yet run is then dropped.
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
#include "client/document/DocumentScript.h"
#include "client/document/DocumentSelection.h"
#include "client/document/DocumentServices.h"
#include "client/document/DocumentSummaries.h"
#include "client/document/DocumentTreaties.h"
#include "client/document/DocumentUiLink.h"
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
class CTableItem;
class CTableHeader;

// The game settings the options dialog shows and changes.
struct S_GAMESETTINGS {
    uint32_t options = 0;
    S_BACKGROUNDIMAGE background;
    S_AISETTINGS ai;
    S_SCHEDULE schedule;
    S_TRANSPORT_CONNECTION_MODE connection;
    std::vector<S_RACEENTRY> races;
    std::map<std::u16string, S_RACECOLORS> colors;
};

class CZELKDoc {
public:
    // Starts the periodic thread and the route-guess worker at idle priority.
    explicit CZELKDoc(IDocumentHost& host, S_DOCUMENTTIMING timing = {});
    virtual ~CZELKDoc();
    CZELKDoc(const CZELKDoc&) = delete;
    CZELKDoc& operator=(const CZELKDoc&) = delete;

    // The way to the game's windows on the UI thread (set before the game is created or opened).
    CDocumentUiLink& Windows() { return m_Windows; }

    // ---- life cycle (UI thread) ---------------------------------------------------------
    // Creates a new game from the pending parameters (the host's new-game
    // dialog runs unless params.mode is 1). False leaves nothing to show.
    bool OnNewDocument(S_NEWGAME params);
    // Opens "<folder>/<name>.gds" with its turn databases; false when the path
    // has no extension, the game name is not usable or the file is refused
    // (the file itself is kept as it was).
    bool OnOpenDocument(const QString& path);
    // Saves to the document's path (or another); false with the reason in Paths().LastError().
    bool SaveModified();
    bool SaveDocument(const QString& path);
    // Reads or writes the document file's form (throws CArchiveException).
    void Serialize(CArchive& ar);
    // The blocks of that form, each read and written by its own pair of functions.
    friend struct S_DOCFILEBLOCKS;
    // The game's name, its file's path and folders, the reason an open or save failed.
    CDocumentPaths& Paths() { return m_Paths; }
    const CDocumentPaths& Paths() const { return m_Paths; }
    bool IsModified() const { return m_Modified.load(); }
    void SetModifiedFlag(bool modified = true) { m_Modified.store(modified); }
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

    // ---- shared entry points -------------------------------------------------------------
    // The game's turn databases (null before the game is created or opened).
    AUTO::CSmartPtr<CGameDBRegistry> GetGameDBRegistry() const { return m_GameData.Registry(); }
    CDocumentGameData& GameData() { return m_GameData; }
    const CDocumentGameData& GameData() const { return m_GameData; }
    // The shown turn and the objects selected in it; the windows hear of every change.
    CDocumentSelection& Selection() { return m_Selection; }
    const CDocumentSelection& Selection() const { return m_Selection; }
    // The scheduling of the windows' tables and the load and update thread that fills them.
    CDocumentRefresh& Refresh() { return m_Refresh; }
    void QueueImportedTurn(const S_GAMEKEY& key);
    // Minutes to the game's next scheduled turn.
    unsigned GetMinutesToNextTurn(const QDateTime& now = QDateTime::currentDateTime()) const {
        return m_GameData.MinutesToNextTurn(m_Data.GetSchedule(), now);
    }

    // The transport the game's orders and messages go out through; null when the program has none.
    IDocumentTransport* Transport() const { return m_Host.Transport(); }
    // The races played with their passwords, the orders of the game's turns, its automated player.
    CDocumentRaces& Races() { return m_Races; }
    const CDocumentRaces& Races() const { return m_Races; }
    CDocumentOrders& Orders() { return m_Orders; }
    CDocumentAIRunner& AIRunner() { return m_AIRunner; }

    // The plain settings and data the game keeps in its file (mail index, simulator, schedule...).
    CDocumentData& Data() { return m_Data; }
    const CDocumentData& Data() const { return m_Data; }

    // ---- selection, descriptions, colours, settings (the views' commands) -----------
    S_RACECOLORS GetDefaultRaceColors(bool raceItems, bool ownRace) const;
    S_RACECOLORS GetRaceColors(const std::u16string& race, bool raceItems) const;
    // The player's descriptions, race colours and table settings, kept in the document file.
    CDocumentDescriptions& Descriptions() { return m_Descriptions; }
    const CDocumentDescriptions& Descriptions() const { return m_Descriptions; }
    S_GAMESETTINGS GetGameSettings() const;
    void SetGameSettings(const S_GAMESETTINGS& settings);

    // The parts of the game the views, dialogs and the map use directly.
    CDocumentTreaties& Treaties() { return m_Treaties; }
    const CDocumentTreaties& Treaties() const { return m_Treaties; }
    CDocumentNotes& Notes() { return m_Notes; }
    const CDocumentNotes& Notes() const { return m_Notes; }
    CDocumentPlanetDevelopments& PlanetDevelopments() { return m_PlanetDevelopments; }
    const CDocumentPlanetDevelopments& PlanetDevelopments() const { return m_PlanetDevelopments; }

    CDocumentSummaries& Summaries() { return m_Summaries; }
    const CDocumentSummaries& Summaries() const { return m_Summaries; }

    // What scripts of this game see: the game data, the shared variables, the starting context.
    CDocumentScript& Script() { return m_Script; }

    // Colour of each race of the key's turn database but its own (script and table colours).
    std::map<std::u16string, uint32_t> GetRaceColorMap(const S_GAMEKEY& key) const;

protected:
    // The current key or the selection changed: the windows hear it on the UI thread.
    virtual void OnCurrentKeyChanged();

    IDocumentHost& m_Host;
    S_DOCUMENTTIMING m_Timing;
    CDocumentUiLink m_Windows;
    CDocumentRefresh m_Refresh;
    CDocumentData m_Data{[this] { SetModifiedFlag(); }};

    CDocumentGameData m_GameData{m_Host.ShutdownEvent(), m_Timing.periodicMs};
    CDocumentPaths m_Paths;

    // The races played, with the passwords their orders are sent with.
    CDocumentRaces m_Races;

    CDocumentDescriptions m_Descriptions;
    // The windows hear of a new key or selection and are refreshed; modified: the
    // document file keeps the change.
    CDocumentSelection m_Selection{[this](bool modified) {
        OnCurrentKeyChanged();
        m_Refresh.RequestFullRefresh();
        if (modified) SetModifiedFlag();
    }};

    // The route guess of each imported turn; the shown turn's windows hear of each guess.
    CDocumentRouteGuess m_RouteGuess{m_Host, [this] { return GetGameDBRegistry(); },
                                     [this](const S_GAMEKEY& key) {
                                         if (m_Selection.IsKey(key))
                                             m_Windows.Post([](IDocumentUi& ui) { ui.TurnDataChanged(); });
                                     }};
    // How many imported turns still wait for their route guess.
    size_t RouteGuessesQueued() const { return m_RouteGuess.m_Queue.Get().size(); }

    CDocumentTreaties m_Treaties{[this] { SetModifiedFlag(); }};
    CDocumentNotes m_Notes{[this] { SetModifiedFlag(); }};
    CDocumentPlanetDevelopments m_PlanetDevelopments{
        [this] {
            auto registry = GetGameDBRegistry();
            return registry ? registry->GetOptions() : 0u;
        },
        [this] { m_Windows.Post([](IDocumentUi& ui) { ui.PlanetDevelopmentChanged(); }); }};
    CDocumentSummaries m_Summaries{[this] { return GetGameDBRegistry(); }};
    // The record kinds of one turn database, kept for the command rules of the UI thread.

    // What scripts, tables and consoles see of the game.
    friend class CDocumentScript;
    CDocumentScript m_Script{*this};
    bool m_DeleteLocalOnClose = false;
    std::atomic<bool> m_Modified{false};
    // The orders with the one writer of the orders of windows, dialogs, the map and
    // the automated player; late, so that everything it writes through outlives it.
    CDocumentOrders m_Orders{
        m_Host, m_Races, m_Selection,
        CDocumentOrders::S_GAME{.name = [this] { return m_Paths.GetGameName(); },
                                .gameData = [this] { return GetGameDBRegistry(); },
                                .added =
                                    [this](const S_GAMEKEY& key) {
                                        m_Summaries.ForgetTurn(key);
                                        m_Refresh.QueueFullRefresh();
                                    },
                                .written =
                                    [this] {
                                        m_Windows.Post([](IDocumentUi& ui) { ui.TurnDataChanged(); });
                                        m_Host.OrdersChanged(this);
                                    }}};
    // The automated player, whose orders go through the writer above.
    CDocumentAIRunner m_AIRunner{m_Host, m_Timing, m_Orders, [this] { return m_Data.GetOwnAISettings(); }};
};
