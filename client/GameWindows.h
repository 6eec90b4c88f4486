#pragma once
// CGameWindows: the program's open games. Each game is one document
// (CZELKDoc) with one MDI window holding a tables container whose tabs are
// the planets, groups, ship types and races tables of the document's current
// turn. The document's load and update thread fills the tables; this class
// is the document's window side (IDocumentUi) and the frame's IGameWindows.
//
// Threads: every call on the user-interface thread; the documents reach their
// windows only through the UI dispatcher.
#include <QMdiArea>
#include <QObject>
#include <QPointer>
#include <memory>
#include <vector>

#include "client/shell/MainFrame.h"

class CProgramDocumentHost;
class CViewTablesContainer;
class IUiDispatcher;
class QMdiSubWindow;

class CGameWindows : public QObject, public IGameWindows {
public:
    // View ids of the tabs of a game's window, in tab order.
    static constexpr int kGroupsView = 40123;
    static constexpr int kPlanetsView = 40124;
    static constexpr int kRacesView = 40125;
    static constexpr int kShipTypesView = 40129;
    static const std::vector<int>& TableViewIds();
    // Puts default columns in place for the tables above that have none.
    static void InstallDefaultColumns();

    explicit CGameWindows(CProgramDocumentHost& host, QObject* parent = nullptr);
    // With a host of its own (the program's).
    CGameWindows();
    ~CGameWindows() override;

    bool OpenGame(const QString& path, QMdiArea* area) override;
    bool NewGame(const QString& game, const QString& server, QMdiArea* area) override;
    QStringList OpenGamePaths() const override;
    QString ActiveGamePath(QMdiArea* area) const override;
    bool IsGameOpen(const QString& game) const override;
    void CloseGame(const QString& game) override;
    bool SaveModified() override;
    void CloseAll() override;

    CZELKDoc* DocumentForImport(S_IMPORTJOB& job) override;
    void ImportComplete(const S_IMPORTJOB& job) override;
    CZELKDoc* FindGameDocument(const QString& game, const QString& race) override;
    CZELKDoc* AskAndCreateGame(const QString& game, const QString& race) override;
    // The server's turn schedule goes into the named game's schedule (a game here; none is made).
    bool ApplyServerInfo(const QString& path) override;

    // The area new windows go to when a worker opens a game (the frame's).
    void SetArea(QMdiArea* area) { m_area = area; }
    // The frame: its MDI area takes the windows, its log the documents' lines,
    // and questions are shown over it.
    void SetFrame(CZELKMainFrame* frame);
    // The open document of the game (names without case), null when none.
    CZELKDoc* Document(const QString& game) const;
    // The tables container of the game's window, null when none.
    CViewTablesContainer* Tables(const QString& game) const;

private:
    struct S_GAME;
    S_GAME* Find(const QString& game) const;
    S_GAME* FindByPath(const QString& path) const;
    // Makes the game's window and starts the document's views.
    bool Show(std::unique_ptr<S_GAME> game, QMdiArea* area);
    std::unique_ptr<S_GAME> MakeGame();
    CZELKDoc* CreateGame(const QString& game, const QString& race, const QString& server);
    void Remove(S_GAME* game, bool closeDocument);

    std::unique_ptr<CProgramDocumentHost> m_ownHost;
    CProgramDocumentHost& m_host;
    std::unique_ptr<IUiDispatcher> m_dispatcher;
    QPointer<QMdiArea> m_area;
    std::vector<std::unique_ptr<S_GAME>> m_games;
};
