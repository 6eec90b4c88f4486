#pragma once
// CZELKDoc: the document of one game. It owns the game's turn databases (a
// counted CGameDBRegistry), the turn and selection its views show, the
// player's own data about the game (saved in the game document file
// "<name>.gds" beside the folders "<name>/", "<name>.mail/", "<name>.misc/"),
// and its threads: the periodic closer of idle databases, the route-guess
// worker and, once the game is ready, the load and update thread that fills
// the views. The player's data lives in parts the document owns, each with
// its own header: races and passwords, the shown turn and selection,
// descriptions and colours, treaties and templates, map notes, planet
// developments, race history and summaries, the order writer, the table
// refresh, and the script adapter scripts and tables see the game through.
// Callers reach the part they use (doc.Treaties().Add(...)).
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
#include "client/document/DocumentDescriptions.h"
#include "client/document/DocumentNotes.h"
#include "client/document/DocumentOrders.h"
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
    static constexpr uint8_t kFileVersion = 19;
    static constexpr int32_t kViewStateMarker = 268;

    // Starts the periodic thread and the route-guess worker at idle priority.
    explicit CZELKDoc(IDocumentHost& host, S_DOCUMENTTIMING timing = {});
    virtual ~CZELKDoc();
    CZELKDoc(const CZELKDoc&) = delete;
    CZELKDoc& operator=(const CZELKDoc&) = delete;

    // The windows of this document and the way to reach the UI thread; set
    // before the game is created or opened. Either may stay null (no views).
    void SetUi(IDocumentUi* ui, IUiQueue* dispatcher);

    // ---- life cycle (UI thread) ---------------------------------------------------------
    // Creates a new game from the pending parameters (the host's new-game
    // dialog runs unless params.mode is 1). False leaves nothing to show.
    bool OnNewDocument(S_NEWGAME params);
    // Opens "<folder>/<name>.gds" with its turn databases; false when the path
    // has no extension, the game name is not usable or the file is refused
    // (the file itself is kept as it was).
    bool OnOpenDocument(const QString& path);
    // Saves to the document's path (or another); false with the reason in LastError().
    bool SaveModified();
    bool SaveDocument(const QString& path);
    // Reads or writes the document file's form (throws CArchiveException).
    void Serialize(CArchive& ar);
    // The blocks of that form, each read and written by its own pair of functions.
    friend struct S_DOCFILEBLOCKS;
    QString GetPathName() const;
    QString LastError() const;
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
    AUTO::CSmartPtr<CGameDBRegistry> GetGameDBRegistry() const;
    std::u16string GetGameName() const;
    S_GAMEKEY GetCurrentGameKey() const;
    bool IsCurrentGameKey(const S_GAMEKEY& key) const;
    void SetCurrentGameKey(const S_GAMEKEY& key);
    S_GAMEKEY GetSelection(std::list<S_SELECTIONITEM>& out) const;
    int ToggleSelection(const S_STORAGELINK& link, const S_GAMEKEY& key);
    void AddToSelection(const std::list<S_SELECTIONITEM>& items);
    // The game's table passes: views subscribe there and ask for their own updates.
    CDocumentRefresh& Refresh() { return m_Refresh; }
    void RequestFullRefresh();
    // Runs job on the load and update thread, where it may read the turn databases;
    // the function it returns (if any) then runs on the UI thread. Jobs run in the
    // order given, between passes; those not run when the game closes are dropped.
    // Without windows (no UI dispatcher) nothing runs and the answer is false.
    bool RunOnWorker(std::function<std::function<void()>()> job);
    void QueueImportedTurn(const S_GAMEKEY& key);
    unsigned GetMinutesToNextTurn() const;
    unsigned GetMinutesToNextTurn(const QDateTime& now) const;

    // Keeps the smaller of the current and the imported planet scale.
    void LowerPlanetScale(float scale);
    float GetPlanetScale() const;

    // The transport the game's orders and messages go out through; null when the program has none.
    IDocumentTransport* Transport() const { return m_Host.Transport(); }
    // The races played with their passwords, the orders of the game's turns, its automated player.
    CDocumentRaces& Races() { return m_Races; }
    const CDocumentRaces& Races() const { return m_Races; }
    CDocumentOrders& Orders() { return m_Orders; }
    CDocumentAIRunner& AIRunner() { return m_AIRunner; }

    // ---- simple document data (UI thread unless locked) ---------------------------------
    S_AISETTINGS GetOwnAISettings() const;
    void SetOwnAISettings(const S_AISETTINGS& settings);
    S_SCHEDULE GetSchedule() const;
    void SetSchedule(const S_SCHEDULE& schedule);
    S_TRANSPORT_CONNECTION_MODE GetConnectionMode() const;
    void SetConnectionMode(const S_TRANSPORT_CONNECTION_MODE& mode);
    int32_t GetServerKind() const { return m_nServerKind; }
    int32_t NextSimulatorGroupId() const { return m_nNextSimulatorGroup; }
    // The simulator's group id counter: every group added to a side takes its
    // next value. Callers hold the lock of the simulator sides while they use it.
    int32_t& SimulatorGroupCounter() { return m_nNextSimulatorGroup; }

    // ---- selection, descriptions, colours, settings (the views' commands) -----------
    // Replaces the selection by one object of the key's turn (page -1: none); false when nothing changed.
    bool SelectObject(const S_STORAGELINK& link, const S_GAMEKEY& key);
    S_RACECOLORS GetDefaultRaceColors(bool raceItems, bool ownRace) const;
    S_RACECOLORS GetRaceColors(const std::u16string& race, bool raceItems) const;
    // The player's descriptions, race colours and table settings, kept in the document file.
    CDocumentDescriptions& Descriptions() { return m_Descriptions; }
    const CDocumentDescriptions& Descriptions() const { return m_Descriptions; }
    S_GAMESETTINGS GetGameSettings() const;
    void SetGameSettings(const S_GAMESETTINGS& settings);
    // Whether the shown turn holds records of a kind; known is false when its database is not open.
    bool CurrentTurnHasRecords(int32_t kind, bool& known) const;
    bool CanStepToNextTurn() const;
    bool CanStepToPreviousTurn() const;

    // ---- descriptions, race history, marks and mini consoles ----------------------------
    // The game's mail index (its lock guards path and document); lives as long as the document.
    S_MAILINDEX* GetMailIndex() { return &m_MailIndex; }
    CLockedMap<uint8_t, CSimulatorSide>* GetSimulatorSides() { return &m_SimulatorSides; }
    // The simulator's set-up kept with the game: its run settings, its side
    // windows' places and descriptions and the relations between the sides.
    S_BATCHSETUP GetBatchSetup() const { return m_BatchSetup.Get(); }
    // A set-up that differs from the kept one marks the game changed.
    void SetBatchSetup(const S_BATCHSETUP& setup);
    // Marks scripts put on planets, by planet number.
    std::map<int32_t, S_PLANETMARK> GetPlanetMarks() const { return m_PlanetMarks.Get(); }
    // Starts a script on this game in a mini console; false when none could be started.
    bool RunMacroInMiniConsole(const std::u16string& macro, const std::u16string& parameter);
    bool RunTextInMiniConsole(const std::u16string& text);
    size_t MiniConsoleCount() const { return m_MiniConsoles.size(); }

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

    // The document's folders (ending in "/").
    QString GameFolder() const;
    QString MailFolder() const;
    QString MiscFolder() const;

    // True when the turn database of the key holds records of the kind.
    static bool HasRecordsOfKind(CGameDB& db, int32_t kind);
    // Bit k set: the turn database holds records of kind k (kinds 0 to 31). The caller holds its lock.
    static uint32_t RecordKindsOf(CGameDB& db);

    // ---- members (declaration order follows the document's design) ----------------------
    int32_t m_nNextSimulatorGroup = -1;
    CEvent m_MapUpdateEvent = CEvent::AutoReset();
    CLockedMap<std::pair<std::u16string, std::u16string>, S_POINTVALUE> m_PositionCache;
    CLockedMap<uint8_t, CSimulatorSide> m_SimulatorSides;
    // Rectangles by name that a game file carries: kept as read and written back with the game.
    CLockedMap<QString, S_NAMEDRECT> m_NamedRects;
    int32_t m_nServerKind = 0;
    CLockedValue<S_BATCHSETUP> m_BatchSetup;
    CLockedVector<S_MAILRULE> m_MailRules;
    std::u16string m_strLastRecipients;
    std::u16string m_strLastOpenPath;
    // Dated entries (numbered 1, 2, 3... again when read) and named texts kept
    // with the game's file beside the race histories; nothing the program
    // shows writes them yet, so they are only carried from file to file.
    CLockedMap<int32_t, S_DATEDENTRY> m_DatedEntries;
    CLockedMap<std::u16string, QString> m_NamedTexts;
    CLockedValue<S_BACKGROUNDIMAGE> m_BackgroundImage;

protected:
    void LoadMailIndex();

    // Threads.
    void PeriodicThreadProc();

    // The context of a full or update pass: the turn data, the shown key and selection, the colours.
    S_REFRESHCONTEXT MakeRefreshContext();
    // Queues fn for the UI thread with the document's windows; dropped once the document
    // is gone. False (nothing queued) when the document has no windows.
    bool PostToUi(std::function<void(IDocumentUi&)> fn);
    void StopThreads();
    // The current key or the selection changed: the windows hear it on the UI thread.
    virtual void OnCurrentKeyChanged();

    IDocumentHost& m_Host;
    S_DOCUMENTTIMING m_Timing;
    IDocumentUi* m_Ui = nullptr;
    IUiQueue* m_Dispatcher = nullptr;
    // What work posted to the UI thread reaches the document through; emptied when it goes.
    struct S_UILINK {
        std::recursive_mutex lock;
        CZELKDoc* doc = nullptr;
    };
    std::shared_ptr<S_UILINK> m_UiLink = std::make_shared<S_UILINK>();
    // The scheduling of the windows' tables and the load and update thread that fills them.
    CDocumentRefresh m_Refresh;

    mutable CCriticalSection m_GameDBLock;  // guards the pointer itself, not the registry
    AUTO::CSmartPtr<CGameDBRegistry> m_pGameDB;
    mutable CCriticalSection m_NameLock;
    std::u16string m_strGameName;
    QString m_strPathName;
    QString m_LastError;

    // The races played, with the passwords their orders are sent with.
    CDocumentRaces m_Races;

    CDocumentDescriptions m_Descriptions;
    // The shown turn and the objects selected in it.
    CDocumentSelection m_Selection;
    // The windows hear of a new key or selection and are refreshed; modified: the
    // document file keeps the change.
    void SelectionChanged(bool modified);

    mutable CCriticalSection m_ConnectionLock;
    S_TRANSPORT_CONNECTION_MODE m_ConnectionMode;
    CLockedValue<S_AISETTINGS> m_AISettings;
    CLockedValue<S_SCHEDULE> m_Schedule;

    CEvent m_PeriodicStopEvent = CEvent::ManualReset();
    std::thread m_PeriodicThread;
    // The route guess of each imported turn; the shown turn's windows hear of each guess.
    CDocumentRouteGuess m_RouteGuess{m_Host, [this] { return GetGameDBRegistry(); },
                                     [this](const S_GAMEKEY& key) {
                                         if (IsCurrentGameKey(key))
                                             PostToUi([](IDocumentUi& ui) { ui.TurnDataChanged(); });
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
        [this] { PostToUi([](IDocumentUi& ui) { ui.PlanetDevelopmentChanged(); }); }};
    CDocumentSummaries m_Summaries{[this] { return GetGameDBRegistry(); }};
    CLockedValue<float> m_fPlanetScale;
    // The record kinds of one turn database, kept for the command rules of the UI thread.
    mutable CLockedValue<std::pair<S_GAMEKEY, uint32_t>> m_RecordKinds;
    void KeepRecordKinds(const S_GAMEKEY& key, uint32_t kinds) const;

    // What scripts, tables and consoles see of the game.
    friend class CDocumentScript;
    CDocumentScript m_Script{*this};
    S_MAILINDEX m_MailIndex;
    CLockedMap<int32_t, S_PLANETMARK> m_PlanetMarks;
    std::vector<std::shared_ptr<IMiniConsoleRun>> m_MiniConsoles;  // UI thread only
    bool m_DeleteLocalOnClose = false;
    std::atomic<bool> m_Modified{false};
    // The orders with the one writer of the orders of windows, dialogs, the map and
    // the automated player; late, so that everything it writes through outlives it.
    CDocumentOrders m_Orders{m_Host, m_Races, m_Selection,
                             CDocumentOrders::S_GAME{.name = [this] { return GetGameName(); },
                                                     .gameData = [this] { return GetGameDBRegistry(); },
                                                     .added =
                                                         [this](const S_GAMEKEY& key) {
                                                             m_Summaries.ForgetTurn(key);
                                                             m_Refresh.QueueFullRefresh();
                                                         },
                                                     .written =
                                                         [this] {
                                                             PostToUi([](IDocumentUi& ui) { ui.TurnDataChanged(); });
                                                             m_Host.OrdersChanged(this);
                                                         }}};
    // The automated player, whose orders go through the writer above.
    CDocumentAIRunner m_AIRunner{m_Host, m_Timing, m_Orders, [this] { return m_AISettings.Get(); }};
};
