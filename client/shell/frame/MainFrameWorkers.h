#pragma once
// Making, starting and stopping the main frame's workers (MainFrameWorkerLinks.h
// has the class) from code that does not see the workers' headers.
#include <QString>
#include <functional>
#include <memory>

class CFrameWorkers;
class CZELKMainFrame;
class IGameWindows;

struct S_FRAMEWORKERS {
    QString transportFolder;
    QString archiveFolder;
    QString serverFolder;
    QString serverLibrary = QStringLiteral("libkorbast.so");
    bool personalServer = true;  // false: the bridge is not started
    // Make a local game on the personal server and open it (a start that found no game).
    bool localGame = false;
    std::function<void(const QString& path)> addRecentArchive;
    // Shows the personal server's new-game form; true when it was accepted
    // (tests fill it; unset: the form is shown modally).
    std::function<bool(class CServerNewGameDlg& dialog)> askServerGame;
};

struct CFrameWorkersDeleter {
    void operator()(CFrameWorkers* workers) const;
};
using FrameWorkersPtr = std::unique_ptr<CFrameWorkers, CFrameWorkersDeleter>;

FrameWorkersPtr MakeFrameWorkers(CZELKMainFrame& frame, IGameWindows* games, S_FRAMEWORKERS settings);
void StartFrameWorkers(CFrameWorkers& workers);
void StopFrameWorkers(CFrameWorkers& workers);
// The notification receiver the program hands the transport.
class CNotificationReceiver& FrameWorkersReceiver(CFrameWorkers& workers);
// Queues a file for the report import worker; received: the transport delivered it (nobody is asked about it).
void QueueFileForImport(CFrameWorkers& workers, const QString& path, bool received = false);
// Server > Create game: the new-game form and the game it describes.
void NewServerGame(CFrameWorkers& workers);
bool PersonalServerRuns(const CFrameWorkers& workers);
