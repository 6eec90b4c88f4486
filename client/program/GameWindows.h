#pragma once
// CGameWindows: the program's open games. Each game is one document
// (CZELKDoc) with a window host (CGameWindowHost) that holds its windows in
// the frame's MDI area: the star map, the planets frame, the tables, the
// calculators ..., each made by the kind the view registry holds for its
// view id. This class is the frame's IGameWindows: it opens, creates and
// closes games, tells the frame's commands which game and window are active,
// and serves the workers' hand-overs (imports, received mail).
//
// Threads: every call on the user-interface thread but HoldOpenDocument,
// which the import worker makes; the documents reach their windows only
// through the UI queue.
#include <QMdiArea>
#include <QObject>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "client/program/ViewRegistry.h"
#include "client/shell/frame/MainFrame.h"
#include "client/tables/TableEditors.h"
#include "client/tables/TableViews.h"
#include "client/widgets/BaseBar.h"

class CGameWindowHost;
class COrderBar;
class CProgramDocumentHost;
class CZELKDoc;
class CZELKApp;
class IUiQueue;
class QMdiSubWindow;

// A game as the main window's bars know it (the bars that keep a frame per
// game): its name and shown turn for the frames' captions, and the game
// behind it for the frames' views. Lives as long as the game is open.
class CGameFrameDocument : public IFrameDocument {
public:
    explicit CGameFrameDocument(CGameParts& game) : m_game(game) {}
    CGameParts& Game() const { return m_game; }
    QString GameName() const override;
    S_GAMEKEY CurrentGameKey() const override;

private:
    CGameParts& m_game;
};

class CGameWindows : public QObject, public IGameWindows {
    Q_OBJECT
public:
    explicit CGameWindows(CProgramDocumentHost& host, QObject* parent = nullptr);
    // With a host of its own (the program's).
    CGameWindows();
    ~CGameWindows() override;

    bool OpenGame(const QString& path, QMdiArea* area) override;
    QString LastOpenError() const override { return m_lastOpenError; }
    bool NewGame(const QString& game, const QString& server, QMdiArea* area) override;
    QStringList OpenGamePaths() const override;
    QString ActiveGamePath(QMdiArea* area) const override;
    bool IsGameOpen(const QString& game) const override;
    void CloseGame(const QString& game) override;
    bool ClosedByPlayer(const QString& game) const override { return m_closedByPlayer.count(game.toLower()) != 0; }
    // The user's Close game: a game of the personal server asks whether it goes from there too.
    void CloseGameAsUser(const QString& game);
    bool SaveModified() override;
    void CloseAll() override;

    CGameParts* DocumentForImport(S_IMPORTJOB& job) override;
    CGameParts* HoldOpenDocument(S_IMPORTJOB& job) override;
    void ImportDone(const S_IMPORTJOB& job) override;
    void AfterGameShown(const QString& game, std::function<void()> then) override;
    // The frame's import worker has stopped: no import holds a document any
    // more, so the games closed while one wrote into them go now, before the
    // application whose settings their threads read.
    void ImportsStopped();
    void ImportComplete(const S_IMPORTJOB& job) override;
    QStringList DueNotices(const S_IMPORTJOB& job, CGameParts* doc) override;
    CGameParts* FindGameDocument(const QString& game, const QString& race) override;
    CGameParts* AskAndCreateGame(const QString& game, const QString& race) override;
    CGameParts* CreateDirectGame(const QString& game, const QString& race, const QString& password,
                                 const QString& server, int port) override;
    CGameParts* CreateJoinedGame(const QString& game, const QString& race, const QString& password) override;
    void ReportHeld(const QString& game, const QString& race, int turn) override;
    // A received message goes into the game's mail (the mail part stores it and runs the rules).
    void StoreReceivedMail(CGameParts& doc, const QByteArray& xml) override;
    // One whose game is not here is kept, and filed when the game is opened or made.
    void KeepReceivedMail(const QString& game, const QByteArray& xml) override;
    void RefreshMailViews(CGameParts& doc) override;
    // The server's turn schedule goes into the named game's schedule (a game here; none is made).
    bool ApplyServerInfo(const QString& path) override;

    S_COMMANDCONTEXT ActiveContext(QMdiArea* area) const override;

    // The program's shutdown event (set when the main window closes): the games' windows hand it
    // to their workers. Null until the program hands it; the windows' workers then end only by
    // their own stop events.
    void SetShutdownEvent(CEvent* shutdown) { m_shutdown = shutdown; }
    CEvent* ShutdownEvent() const { return m_shutdown; }
    // The open table views of every game and the display options they show; the games' hosts
    // hand them to the views they make.
    CTableViews& TableViews() { return m_tableViews; }
    // The table dialogs' expression editors (the tools make them at start): the games keep them and
    // hand them to the open table views and the windows that open them.
    void SetTableEditors(S_TABLEEDITORS editors);
    const S_TABLEEDITORS& TableEditors() const { return m_tableEditors; }
    // The area new windows go to when a worker opens a game (the frame's).
    void SetArea(QMdiArea* area) { m_area = area; }
    QMdiArea* Area() const { return m_area; }
    CZELKMainFrame* Frame() const { return m_frame; }
    // What the documents of the games need of the program.
    CProgramDocumentHost& DocumentHost() const { return m_host; }
    // The running application the program handed to the document host (null without one).
    CZELKApp* Application() const;
    // The kinds of windows a game can show (filled with the program's own at construction).
    CViewRegistry& Views() { return m_views; }
    // The order bar of the games (null before the frame is set up, and after it went);
    // the bar announces itself when it is made.
    void SetOrderBar(COrderBar* bar);
    COrderBar* OrderBar() const;
    // The frame: its MDI area takes the windows, its log the documents' lines,
    // and questions are shown over it.
    void SetFrame(CZELKMainFrame* frame);
    // Told of each race report imported (game, race, turn): the transport's
    // channels then know the game holds it. Unset: nobody is told.
    void SetReportHeld(std::function<void(const QString&, const QString&, int)> held) {
        m_reportHeld = std::move(held);
    }
    // Queues a file the transport delivered for import, false when nothing
    // imports yet (the reports kept while their game was closed go that way
    // when it is opened again). Unset: they wait.
    void SetQueueReceived(std::function<bool(const QString& path)> queue) { m_queueReceived = std::move(queue); }
    // The open document of the game (names without case), null when none.
    CZELKDoc* Document(const QString& game) const;
    // The window host of the game, or of the document; null when none.
    CGameWindowHost* Host(const QString& game) const;
    CGameWindowHost* HostOf(const CGameParts* document) const;
    // The host of the game whose window is active in the frame's area; null when none.
    CGameWindowHost* ActiveHost() const;
    // The game as the main window's bars know it; null for a document that is no open game.
    CGameFrameDocument* FrameDocument(const CGameParts* document) const;
    // Opens (or activates) the window of the view id of the active game; null when there is none.
    QWidget* ShowView(int viewId);
    // The action of a command that opens (or activates) the window of the view id in the command's game.
    CCommandRegistry::Action ShowViewAction(int viewId);
    // The shown turn of the game changed: its windows follow.
    void TurnChanged(CGameParts& document);

signals:
    // A game was opened or created (its windows are shown), or is about to close.
    void GameOpened(CGameParts* document);
    void GameClosing(CGameParts* document);
    // The game shows another turn, or its shown turn was imported again.
    void TurnShown(CGameParts* document);
    // A report of the game was imported (after TurnShown).
    void ReportImported(CGameParts* document);
    // The orders of the game changed (written, imported or sent); told on the UI thread.
    void OrdersChanged(CGameParts* document);
    // The game's order editor showed freshly checked or loaded lines (their state may have changed).
    void OrdersShown(CGameParts* document);
    // The game's mail box changed (a message stored, sent, read or moved).
    void MailChanged(CGameParts* document);

private:
    struct S_GAME;
    void ListenToDocuments();
    S_GAME* Find(const QString& game) const;
    S_GAME* FindByPath(const QString& path) const;
    // Makes the game's window and starts the document's views. inSteps: the game is
    // open (and found) at once, while its windows open one a turn of the event loop
    // and the program hears of the game (GameOpened) after them.
    bool Show(std::unique_ptr<S_GAME> game, QMdiArea* area, bool inSteps = false);
    // Opens views[next] of the game, then the rest, each in a later turn of the
    // event loop; then announces the game. Nothing once the game has closed (Remove
    // runs what waited for the announcement).
    void ShowViewsInSteps(S_GAME* game, std::vector<int> views, size_t next);
    // The program hears of the game's windows: the turns and order bars, the reports kept for it.
    void Announce(S_GAME* game);
    // The main window's bars that keep a frame per game hear that the game opened or closes.
    void TellBars(S_GAME* game, bool open);
    std::unique_ptr<S_GAME> MakeGame();
    CZELKDoc* CreateGame(const QString& game, const QString& race, const QString& server, bool inSteps = false);
    // byUser: the user closed the game (its questions are asked), not the program.
    void Remove(S_GAME* game, bool closeDocument, bool byUser = false);

    std::unique_ptr<CProgramDocumentHost> m_ownHost;
    CProgramDocumentHost& m_host;
    std::function<void(const QString&, const QString&, int)> m_reportHeld;
    std::unique_ptr<IUiQueue> m_uiQueue;
    CEvent* m_shutdown = nullptr;
    S_TABLEEDITORS m_tableEditors;
    CTableViews m_tableViews;
    QPointer<QMdiArea> m_area;
    QString m_lastOpenError;
    QPointer<CZELKMainFrame> m_frame;
    CViewRegistry m_views;
    QPointer<COrderBar> m_orderBar;
    std::vector<std::unique_ptr<S_GAME>> m_games;
    // Under m_importLock, the one thing the import worker reads here: the open
    // games' documents (by lower-case name), and the games whose document an
    // import holds (a count per job handed out). Games closed meanwhile: their
    // windows are gone at once, their document goes when the import lets go of it.
    mutable std::mutex m_importLock;
    std::map<QString, CGameParts*> m_openForImport;
    std::map<QString, int> m_importHolds;
    // The games closed in this run and not opened again (lower-case names), with their documents.
    std::map<QString, QString> m_closedByPlayer;
    // The kept reports queued for import in this run.
    std::set<QString> m_keptQueued;
    std::function<bool(const QString& path)> m_queueReceived;
    std::vector<std::unique_ptr<S_GAME>> m_closedWhileImporting;
    // Games the user opened again while an import still held their closed
    // document (lower-case name -> path): each opens once the import lets go.
    std::map<QString, QString> m_openWhenReleased;
};
