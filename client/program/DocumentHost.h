#pragma once
// CProgramDocumentHost: what a game document needs of the running program:
// the games folder, the shutdown event, the frame's log, the transport link,
// the questions asked of the user, the colour table and the column sets.
// Notices for the main frame are queued for the UI thread (never blocking).
//
// Threads: the getters may be called from any thread; AskNewGame and Ask only
// on the UI thread.
#include <QPointer>
#include <functional>
#include <optional>

#include "client/document/DocumentServices.h"
#include "client/program/DocumentTransportLink.h"
#include "client/script/statements/CommonVariables.h"
#include "platform/Event.h"

class QWidget;

class CProgramDocumentHost : public IDocumentHost {
public:
    // gamesFolder: empty takes the application's games folder when asked.
    explicit CProgramDocumentHost(QString gamesFolder = {});
    ~CProgramDocumentHost() override;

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
    void RouteGuessStarted(uint64_t, int64_t) override {}
    void RouteGuessProgress(uint64_t, int64_t) override {}
    void RouteGuessEnded(uint64_t) override {}
    // Queued for the UI thread; the receiver checks that the game is still open.
    void OrdersChanged(CZELKDoc* doc) override;
    // Where the orders-changed notice goes on the UI thread (the order editors).
    void SetOrdersChanged(std::function<void(CZELKDoc*)> notice) { m_ordersChanged = std::move(notice); }
    void DocumentGone(const std::u16string&) override {}
    S_AISETTINGS DefaultAISettings() override;
    QString AIDataFolder() override;
    QString PluginFolder() override;
    std::pair<uint32_t, uint32_t> ColorItem(int id) override;
    bool IsColorName(const std::u16string& name) override;
    bool ColorOfName(const std::u16string& name, uint32_t& color) override;
    void GetTableHeader(int32_t tableId, CTableHeader& out) override;
    bool PersonalServerBusy() override { return false; }
    void CloseOnServer(const std::u16string&, const QString&, bool) override {}
    void DeleteGameData(const std::u16string& game, const QString& path) override;
    ICommonVarAccess* ApplicationCommon() override { return &m_common; }
    // Macro runs and hot-key scripts of a game go to a mini console of their own.
    std::shared_ptr<IMiniConsoleRun> StartMiniConsole(const VARIABLE_SCOPE& scope, const std::u16string& macro,
                                                      const std::u16string& parameter,
                                                      const std::u16string& text) override;

private:
    QString m_gamesFolder;
    QPointer<QWidget> m_parent;
    std::function<void(const QString&)> m_log;
    std::function<EAnswer(int, const QString&, EAnswer)> m_answer;
    std::function<void(CZELKDoc*)> m_ordersChanged;
    std::optional<S_NEWGAME> m_preset;
    CEvent m_shutdown{false, true};
    CDocumentTransportLink m_transport;
    CCommonVariables m_common;
};
