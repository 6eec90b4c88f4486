#pragma once
// CProgramDocumentHost: what a game document needs of the running program:
// the games folder, the shutdown event, the frame's log, the transport link,
// the questions asked of the user, the colour table and the column sets.
// Notices for the main frame are queued for the UI thread (never blocking).
//
// Threads: the getters may be called from any thread; AskNewGame and Ask only
// on the UI thread.
#include <QObject>
#include <QPointer>
#include <QSet>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "client/document/DocumentServices.h"
#include "client/program/DocumentTransportLink.h"
#include "client/script/TableCatalog.h"
#include "client/script/statements/CommonVariables.h"
#include "client/script/statements/Macro.h"
#include "platform/Event.h"

class CZELKApp;
class QWidget;
struct S_APPFOLDERS;
namespace TABLE_RASTERIZATOR {
class CTableFillContext;
}

class CProgramDocumentHost : public QObject, public IDocumentHost {
    Q_OBJECT
public:
    // gamesFolder: empty takes the application's games folder when asked.
    explicit CProgramDocumentHost(QString gamesFolder = {});
    ~CProgramDocumentHost() override;

    // The running application: its folders, settings and open games. Set once by the program
    // before any worker starts; without it the folders read empty and nothing counts as open.
    void SetApplication(CZELKApp* app) { m_app = app; }
    CZELKApp* Application() const { return m_app; }
    // The application's data folders (empty ones without an application).
    const S_APPFOLDERS& Folders() const;
    // The application's macros (null without an application).
    MACRO_MAP* Macros() const;
    // The application's tables' catalog; without an application, the host's own.
    CTableCatalog& TableCatalog() override;

    // The window questions are shown over (may stay null).
    void SetParentWindow(QWidget* parent) { m_parent = parent; }
    // Where log lines go (the frame's log); none: standard error.
    void SetLog(std::function<void(const QString&)> log) { m_log = std::move(log); }
    // The parameters the next new-game question takes without showing a dialog
    // (a game made for a received report); used once.
    void PresetNewGame(const S_NEWGAME& params) { m_preset = params; }
    // When set, questions are answered by it instead of a message box (tests, scripted use).
    void SetAnswerer(std::function<EAnswer(int textId, const QString& text, EAnswer def)> answer) {
        m_answer = std::move(answer);
    }

    QString GamesFolder() override;
    CEvent& ShutdownEvent() override { return m_shutdown; }
    void WriteLog(const QString& line) override;
    IDocumentTransport* Transport() override { return &m_transport; }
    bool AskNewGame(S_NEWGAME& params) override;
    EAnswer Ask(int textId, const QString& text, EAnswer defaultAnswer) override;
    void DocumentReady(CZELKDoc*) override {}
    // From a document's worker: emitted there, heard on the UI thread through queued connections.
    void RouteGuessStarted(uint64_t threadId, int64_t pairs) override { emit routeGuessStarted(threadId, pairs); }
    void RouteGuessProgress(uint64_t threadId, int64_t done) override { emit routeGuessProgress(threadId, done); }
    void RouteGuessEnded(uint64_t threadId) override { emit routeGuessEnded(threadId); }
    // Queued for the UI thread; the receiver checks that the game is still open.
    void OrdersChanged(CGameParts* game) override;
    // Where the orders-changed notice goes on the UI thread (the order editors).
    void SetOrdersChanged(std::function<void(CGameParts*)> notice) { m_ordersChanged = std::move(notice); }
    // The game's document is gone: a deletion or archiving waiting for it may run, and a game to
    // be removed from the personal server (and not deleted here, which removes it there too) is.
    void DocumentGone(const std::u16string& game) override;
    S_AISETTINGS DefaultAISettings() override;
    QString AIDataFolder() override;
    QString PluginFolder() override;
    std::pair<uint32_t, uint32_t> ColorItem(int id) override;
    const CDisplaySettings* Display() const override;
    bool IsColorName(const std::u16string& name) override;
    CTableSettings* TableSettings() override;
    bool ColorOfName(const std::u16string& name, uint32_t& color) override;
    bool PersonalServerBusy() override { return false; }
    // remove: the game's data on the personal server is erased once its document is gone.
    void CloseOnServer(const std::u16string& game, const QString& path, bool remove) override;
    // The game's file, folders and transport index go once its document is gone (the frame's
    // archiving worker deletes them, and the game's data on the personal server with them).
    void DeleteGameData(const std::u16string& game, const QString& path) override;
    ICommonVarAccess* ApplicationCommon() override { return &m_common; }
    // Macro runs and hot-key scripts of a game go to a mini console of their own.
    std::shared_ptr<IMiniConsoleRun> StartMiniConsole(const VARIABLE_SCOPE& scope, const std::u16string& macro,
                                                      const std::u16string& parameter, const std::u16string& text,
                                                      const AUTO::CSmartPtr<CSimulatorsOptimizationContext>& request,
                                                      MiniConsoleDone done) override;
    // A table the scripts' select can read: its window's fill, run without a window.
    // nameId: the string scripts name the table by, when it is not the table's own id
    // (a table shown in a window of another title, or a pane of a window).
    using TableFill =
        std::function<void(TABLE_RASTERIZATOR::CTableFillContext&, const S_REFRESHCONTEXT&, IDescriptionsAccess*)>;
    // columns: puts the table's default columns in place where the catalog holds none.
    using TableColumns = void (*)(CTableCatalog& catalog, int32_t tableId);
    void AddTableFill(int32_t tableId, TableColumns columns, TableFill fill, int32_t nameId = 0);
    // The (name string, table id) pairs of the tables added with a name of their own.
    std::vector<std::pair<int32_t, int32_t>> TableNames() const;
    // Every added table gets its default columns where the profile gave it none, so a
    // query names its columns before the table's window was ever opened.
    void InstallTableColumns();
    bool FillTableRows(int32_t tableId, const S_REFRESHCONTEXT& context, IDescriptionsAccess* descriptions,
                       const std::function<void(CTableItem& row)>& take) override;

signals:
    // A document's worker guesses the routes of a turn: the pairs of planets to test, the
    // pairs tested so far, the end (threadId: the worker's, which owns the progress).
    void routeGuessStarted(quint64 threadId, qint64 pairs);
    void routeGuessProgress(quint64 threadId, qint64 done);
    void routeGuessEnded(quint64 threadId);

private:
    CZELKApp* m_app = nullptr;
    QString m_gamesFolder;
    QPointer<QWidget> m_parent;
    std::function<void(const QString&)> m_log;
    std::function<EAnswer(int, const QString&, EAnswer)> m_answer;
    std::function<void(CGameParts*)> m_ordersChanged;
    std::optional<S_NEWGAME> m_preset;
    CEvent m_shutdown = CEvent::ManualReset();
    CDocumentTransportLink m_transport;
    // UI thread: games to erase on the personal server, and games to delete without a frame
    // (name -> document path), both when their document is gone.
    QSet<QString> m_eraseOnServer;
    std::map<QString, QString> m_deleteWhenGone;
    CCommonVariables m_common;
    // The catalog of a host that serves no application (tests, a document side of its own).
    CTableCatalog m_ownCatalog;
    // Added while the program is made, read by the scripts' threads.
    mutable std::mutex m_fillsLock;
    std::map<int32_t, std::pair<TableColumns, TableFill>> m_fills;
    std::vector<std::pair<int32_t, int32_t>> m_fillNames;
};
