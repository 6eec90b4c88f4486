#pragma once
// What the game document needs of the program around it, as interfaces the
// shell, the windows and the transport implement (and tests fake):
// - IUiQueue queues work for the user-interface thread and never waits for it:
//   a worker hands its results over and goes on, so no worker ever waits on
//   the UI thread and the UI thread can always join a worker.
// - IDocumentUi is the game's windows as the document's threads reach them;
//   every one of its calls runs on the UI thread (posted through the queue).
//   The tables themselves are not reached through it: each view subscribes to
//   the document's refresh (CDocumentRefresh) and takes its results there.
// - IDocumentHost is the application and its main frame.
// - IDocumentTransport is the transport library's side of a game.
#include <QString>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "client/document/DocumentRecords.h"
#include "client/foundation/SmartPtr.h"
#include "client/script/GameKey.h"
#include "client/script/Variable.h"
#include "platform/CriticalSection.h"

class CDisplaySettings;
class CEvent;
class CSimulatorsOptimizationContext;
class CGameDBRegistry;
class CGameParts;
class CZELKDoc;
class IDescriptionsAccess;
class CTableCatalog;
class CTableHeader;
class CTableSettings;
class CTableItem;
class ICommonVarAccess;

// A view's subscription to the document's table passes (a number the refresh
// counts up, never an address); 0 is none.
using SubscriptionId = uint64_t;

// Timings a test may shorten; the defaults are the program's.
struct S_DOCUMENTTIMING {
    uint32_t periodicMs = 300000;   // how often idle turn databases are closed
    uint32_t aiTimeoutMs = 600000;  // longest run of an automated player
    QString aiLockPath;             // the shared automated-player lock file (empty: the user's runtime folder)
};

class IUiQueue {
public:
    virtual ~IUiQueue() = default;
    // Queues fn for the UI thread and returns at once; queued work runs in
    // the order it was given. Work still queued when the queue goes is dropped.
    virtual void Post(std::function<void()> fn) = 0;
};

// The queue of a Qt program: work runs in the event loop of the thread that
// made the queue (the UI thread). Needs a QCoreApplication.
std::unique_ptr<IUiQueue> CreateQtUiQueue();

// One pass of work of the load and update thread.
struct S_SELECTIONITEM {
    S_STORAGELINK link;
    std::u16string text;
};

struct S_REFRESHCONTEXT {
    S_GAMEKEY key;
    std::list<S_SELECTIONITEM> selection;
    AUTO::CSmartPtr<CGameDBRegistry> gameData;
    CEvent* abort = nullptr;
    std::map<std::u16string, uint32_t> raceColors;
    // The application's table settings (the colour names of colour rules); none without an application.
    const CTableSettings* tables = nullptr;
};

// A table a view shows: filled on the load and update thread, handed back
// to its view on the UI thread.
class CTableTask {
public:
    explicit CTableTask(SubscriptionId subscription) : m_Subscription(subscription) {}
    virtual ~CTableTask() = default;
    // The subscription of the view the task fills.
    SubscriptionId Subscription() const { return m_Subscription; }
    // Prepares the output for the key, fills and finishes the rows. Runs on
    // the load and update thread; test context.abort between rows.
    virtual void Run(const S_REFRESHCONTEXT& context, IDescriptionsAccess* descriptions) = 0;

private:
    SubscriptionId m_Subscription;
};

// A table's reload: run on the load and update thread, its result taken by its
// view on the UI thread.
class CReloadJob {
public:
    virtual ~CReloadJob() = default;
    virtual void Run(const AUTO::CSmartPtr<CGameDBRegistry>& gameData, CEvent* abort,
                     IDescriptionsAccess* descriptions) = 0;
    // The job follows its view's task in the same pass (both were made before
    // either ran): it starts from what the task built, not from what the view
    // held when the job was made. Called on the load and update thread.
    virtual void FollowTask(const CTableTask& task) {}
};

class IDocumentUi {
public:
    virtual ~IDocumentUi() = default;
    // The shown turn's data changed (after a route guess or added orders).
    virtual void TurnDataChanged() = 0;
    // The shown turn or the selection changed.
    virtual void CurrentChanged() {}
    // Saving and loading the game file: the views store and restore their states.
    virtual void StoreViewStates(std::map<std::u16string, S_VIEWSTATE>& states) = 0;
    virtual void RestoreViewStates(const std::map<std::u16string, S_VIEWSTATE>& states) = 0;
    // Command ids of the open views, and opening one by id.
    virtual std::vector<int32_t> OpenViewIds() = 0;
    virtual void OpenView(int32_t viewId) = 0;
    // The views restore their saved window contexts.
    virtual void RestoreContext() = 0;
    // The current planet development changed.
    virtual void PlanetDevelopmentChanged() {}
};

// The game's mail index ("index.xml" of the mail folder) as the mail windows
// share it: they take the lock themselves around every use of path and document.
struct S_MAILINDEX {
    CCriticalSection cs;
    QString path;
    pugi::xml_document document;
};

// A script run in a mini console; the document keeps it while it runs.
class IMiniConsoleRun {
public:
    virtual ~IMiniConsoleRun() = default;
    virtual bool IsRunning() const = 0;
    // Breaks the run and returns once it has ended.
    virtual void Stop() = 0;
};

// The end of a simulator batch macro run in a mini console: the set-up as the
// macro left it, and whether the next batch runs (a positive answer) or not
// (a negative one); an answer of 0, a compile error or a run message call nothing.
using MiniConsoleDone =
    std::function<void(const AUTO::CSmartPtr<CSimulatorsOptimizationContext>& request, bool restart)>;

// Answers to a question shown to the user.
enum class EAnswer { Yes, No, Cancel };

// What the user asked for when creating a game.
struct S_NEWGAME {
    int32_t mode = 0;  // 0 no host, 1 a server host is given
    std::u16string game, race, password, host;
    int32_t port = 3666;  // the host's port
};

class IDocumentTransport {
public:
    virtual ~IDocumentTransport() = default;
    virtual void NewGame(const std::u16string& game) = 0;
    virtual void CloseGame(const std::u16string& game) = 0;
    virtual int FakeLogin(const S_TRANSPORT_CONNECTION_MODE& mode, const std::u16string& game,
                          const std::u16string& race, const std::u16string& password) = 0;
    virtual void UpdateConfig(const std::u16string& game, const S_TRANSPORT_CONNECTION_MODE& mode) = 0;
    virtual void UpdateRaces(const std::u16string& game, const std::vector<S_TRANSPORT_RACE_INFORMATION>& races) = 0;
    // Queues an item for sending; false when it could not be stored.
    virtual bool AddToSendQueue(const std::u16string& game, const S_TRANSPORT_RACE_INFORMATION& race,
                                const std::u16string& text, const std::u16string& itemId, int type, int option) = 0;
};

class IDocumentHost {
public:
    virtual ~IDocumentHost() = default;
    // The games folder, ending in "/".
    virtual QString GamesFolder() = 0;
    // The process-wide shutdown event.
    virtual CEvent& ShutdownEvent() = 0;
    virtual void WriteLog(const QString& line) = 0;
    virtual IDocumentTransport* Transport() = 0;
    // Shows the new-game dialog over the parameters; false on Cancel. Only called on the UI thread.
    virtual bool AskNewGame(S_NEWGAME& params) = 0;
    // Asks a question (text ids and their formatted text). Only called on the UI thread.
    virtual EAnswer Ask(int textId, const QString& text, EAnswer defaultAnswer) = 0;
    // Main frame notices; never block: they are queued for the UI thread.
    virtual void DocumentReady(CZELKDoc* doc) = 0;
    virtual void RouteGuessStarted(uint64_t threadId, int64_t pairs) = 0;
    virtual void RouteGuessProgress(uint64_t threadId, int64_t done) = 0;
    virtual void RouteGuessEnded(uint64_t threadId) = 0;
    virtual void OrdersChanged(CGameParts* game) = 0;
    virtual void DocumentGone(const std::u16string& game) = 0;
    // The application's automated-player defaults and folders.
    virtual S_AISETTINGS DefaultAISettings() = 0;
    virtual QString AIDataFolder() = 0;
    // The folder the in-process automated player plug-in is loaded from.
    virtual QString PluginFolder() = 0;
    // The first and second colour of an item of the program's colour table.
    virtual std::pair<uint32_t, uint32_t> ColorItem(int id) = 0;
    // The program's fonts and colours, which outlive the host's documents and windows (null: none;
    // whatever is handed none shows the built-in ones). Any thread may read them.
    virtual const CDisplaySettings* Display() const { return nullptr; }
    // True when the name is in the program's colour-name dictionary (exact).
    virtual bool IsColorName(const std::u16string& name) = 0;
    // The tables' catalog (column sets, table names, named filters) the game's
    // scripts, fills and windows work from; it outlives every document.
    virtual CTableCatalog& TableCatalog() = 0;
    // The personal server's bridge is busy with a request (tested without waiting).
    virtual bool PersonalServerBusy() = 0;
    // Closes the game on the personal server, removing it there when asked.
    virtual void CloseOnServer(const std::u16string& game, const QString& path, bool remove) = 0;
    // Removes the game's local data (its file and folders) after the document closed.
    virtual void DeleteGameData(const std::u16string& game, const QString& path) = 0;
    // The application's shared script variables ("application" in scripts).
    virtual ICommonVarAccess* ApplicationCommon() = 0;
    // The application's table settings, which outlive every document; null when it has none.
    virtual CTableSettings* TableSettings() { return nullptr; }
    // The colour (0x00BBGGRR) of a name of the program's colour-name dictionary; false when it has none.
    virtual bool ColorOfName(const std::u16string& name, uint32_t& color) { return false; }
    // Starts a mini console running the macro with its parameter, or the text
    // when the macro is empty, in the given scope; null when none can be started.
    // With a request the macro is a batch function called with it, and done
    // gets its answer on the run's own thread.
    virtual std::shared_ptr<IMiniConsoleRun> StartMiniConsole(
        const VARIABLE_SCOPE& scope, const std::u16string& macro, const std::u16string& parameter,
        const std::u16string& text, const AUTO::CSmartPtr<CSimulatorsOptimizationContext>& request,
        MiniConsoleDone done) {
        return nullptr;
    }
    // The rows the table of the id shows for the context (the whole table, the
    // view's default mode), each handed to take on the calling thread; false
    // when the program has no such table. Any thread but the UI thread.
    virtual bool FillTableRows(int32_t tableId, const S_REFRESHCONTEXT& context, IDescriptionsAccess* descriptions,
                               const std::function<void(CTableItem& row)>& take) {
        return false;
    }
};
