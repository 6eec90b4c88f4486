#pragma once
// COrderChecker: the order editor's worker, the only code of the editor that
// touches the turn database. It re-imports the editor's text so that the
// order import checks and applies every line, reloads the lines when orders
// came from elsewhere, answers copy, save and send requests with freshly
// checked lines, and has the automated player recalculate the race's orders.
//
// Jobs are signalled, not queued: several signals of one kind before the
// worker wakes make one job, and a new request replaces the one not yet taken.
// The worker runs at idle priority from Start() to destruction (signals given
// before Start wait for it); the destructor stops it (an answer the UI has not
// started yet is abandoned). Signal* may be called from any thread.
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "client/document/AIPlugin.h"
#include "client/orders/OrderEditorCore.h"
#include "platform/Event.h"

class CGameParts;

// The editor's side, called from the worker. Implementations run the work on
// the UI thread and wait for it; each returns false when the editor is going.
class IOrderEditorLink {
public:
    virtual ~IOrderEditorLink() = default;
    // The editor's whole text.
    virtual bool TakeText(QString& text) = 0;
    // The text with the snapshot (lines and generation) it was last drawn from.
    // Lines another road stored after those are added to the text before it is
    // imported; an editor that does not tell (shown left empty) is taken to show
    // the last snapshot.
    virtual bool TakeShownText(QString& text, std::optional<S_ORDERSNAPSHOT>& shown) {
        shown.reset();
        return TakeText(text);
    }
    // Redraw from the snapshot: changed after an import, sameKey after a load of the same turn.
    virtual void OrdersReady(bool changed, bool sameKey) = 0;
    // A request was answered with checked lines; the editor makes its product.
    virtual void RequestAnswered(S_ORDERREQUEST& request) = 0;
};

// Makes the automated player's order processor; null with the reason in error.
using AIOrderProcessorFactory = std::function<std::unique_ptr<IAIOrderProcessor>(QString& error)>;

// The processor of the plug-in "libteld.so" in an absolute plug-in folder.
AIOrderProcessorFactory PluginOrderProcessorFactory(const QString& pluginFolder);

struct S_ORDERCHECKERSETUP {
    CEvent* shutdown = nullptr;  // the program's shutdown event (may be null)
    QString aiDataFolder;        // the automated player's own data
    QString aiLockPath;          // the shared automated-player lock (empty: the user's default)
    AIOrderProcessorFactory aiFactory;
    std::function<void(const QString&)> log;  // the program log
};

class COrderChecker {
public:
    COrderChecker(CGameParts& doc, COrderEditorCore& core, IOrderEditorLink& link, S_ORDERCHECKERSETUP setup);
    ~COrderChecker();
    COrderChecker(const COrderChecker&) = delete;
    COrderChecker& operator=(const COrderChecker&) = delete;

    // Starts the worker once the editor behind the link is fully built.
    void Start();

    void SignalImport() { m_Import.Set(); }
    void SignalReload() { m_Reload.Set(); }
    void SignalRequest() { m_Request.Set(); }
    void SignalRecalculate() { m_AI.Set(); }
    // Ends the worker; the stop event also ends a wait for the automated-player lock.
    void Stop();
    // After Stop: runs on the calling thread the import and the pending request
    // that the worker did not take (answers still go through the link).
    void RunLeftJobs(bool import, bool request);
    CEvent& StopEvent() { return m_Stop; }

    // Whether the automated player has data for the key's race and turn; waits
    // at most timeoutMs for the shared lock (false without it).
    static bool AIHasData(const S_ORDERCHECKERSETUP& setup, const QString& game, const S_GAMEKEY& key,
                          uint32_t timeoutMs = 500);

private:
    void Run();
    void DoImport();
    void DoReload();
    void DoRequest();
    void DoRecalculate();
    // Reverts the key's turn, imports the text and reads every line back; false when the turn is not open.
    // Lines stored meanwhile by another road after the shown ones are kept (appended to the text);
    // added tells how many.
    bool Reimport(const S_GAMEKEY& key, QString& text, std::vector<S_ORDERLINE>& lines,
                  const std::vector<S_ORDERLINE>* shown, size_t* added = nullptr);
    // The lines the editor's text stands for: those it was drawn from, or, when
    // this checker has imported its text since (the editor has not drawn that
    // import yet), the lines of that import that came from the text.
    const std::vector<S_ORDERLINE>& TextBase(const S_GAMEKEY& key, const S_ORDERSNAPSHOT& drawn) const;
    // Remembers an import of the editor's text: its lines less the added ones.
    void KeepTextBase(const S_GAMEKEY& key, const std::vector<S_ORDERLINE>& lines, size_t added);
    // The turn the editor's text belongs to: the one it was drawn from.
    static S_GAMEKEY KeyOfText(const std::optional<S_ORDERSNAPSHOT>& shown, const S_ORDERSNAPSHOT& snapshot);
    // Has the editor load the game's shown turn when the lines just written went to another.
    void FollowShownTurn(const S_GAMEKEY& written);
    void Log(const QString& line);

    CGameParts& m_Doc;
    COrderEditorCore& m_Core;
    IOrderEditorLink& m_Link;
    S_ORDERCHECKERSETUP m_Setup;
    CEvent m_NeverSet = CEvent::ManualReset();
    CEvent m_Stop = CEvent::ManualReset();
    CEvent m_Import = CEvent::AutoReset();
    CEvent m_Reload = CEvent::AutoReset();
    CEvent m_Request = CEvent::AutoReset();
    CEvent m_AI = CEvent::AutoReset();
    // The last import of the editor's text (the worker's own; no lock).
    S_GAMEKEY m_TextKey;
    uint64_t m_TextGeneration = 0;
    std::vector<S_ORDERLINE> m_TextBase;
    std::thread m_Thread;
};
