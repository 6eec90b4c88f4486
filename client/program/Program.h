#pragma once
// CZELKProgram: the ZELK program joined from its parts, once: the application
// object, the open games with their windows, the document host, the command
// registry's entries of every window, the turns bar, the options and the
// transport. main() runs it; the end-to-end program tests start the same
// object over test folders.
//
// Ownership: it owns everything it joins and tears it down in the reverse
// order (the games close before the application writes its settings, the
// transport stops last). UI thread only; one per process (the application
// object is a singleton of the shell).
#include <QStringList>
#include <memory>

#include "client/shell/app/Application.h"
#include "platform/Event.h"

class CGameWindows;
class CProgramDocumentHost;
class CProgramOptions;
class CSaveQuestion;
class CShortcutHotKeySystem;
class CTransportLink;
class CTurnsBar;

class CZELKProgram {
public:
    // transport: start the transport library with the frame (a program run; tests of the
    // windows alone leave it out).
    CZELKProgram(S_APPPATHS paths, CZELKApp::S_OPTIONS options, bool transport = true);
    ~CZELKProgram();
    CZELKProgram(const CZELKProgram&) = delete;
    CZELKProgram& operator=(const CZELKProgram&) = delete;

    // InitInstance of the application with the program's parts joined.
    CZELKApp::EStart Start(const QStringList& arguments);
    // Start, the event loop, Stop: what main() runs; the exit code.
    int Run(const QStringList& arguments);
    // Closes the games and ends the application (ExitInstance); runs once.
    int Stop();

    CZELKApp& App() { return *m_app; }
    CGameWindows& Games() { return *m_games; }
    CProgramDocumentHost& DocumentHost() { return *m_host; }
    CTurnsBar* TurnsBar() const { return m_turnsBar; }

private:
    void FillHooks(CZELKMainFrame::S_HOOKS& hooks);
    void SetUpFrame(CZELKMainFrame& frame);

    // Set when the main window closes: every long-running worker of the windows and the frame also
    // ends on it. It outlives everything the program joins.
    CEvent m_shutdown = CEvent::ManualReset();
    // The window system's side of the application's hot keys; it outlives every registration.
    std::unique_ptr<CShortcutHotKeySystem> m_hotKeySystem;
    // Made before the document host and the game windows: its settings own what they are
    // handed while they are made (the tables' catalog). Ended first, by the destructor.
    std::unique_ptr<CZELKApp> m_app;
    std::unique_ptr<CProgramDocumentHost> m_host;
    std::unique_ptr<CGameWindows> m_games;
    std::unique_ptr<CProgramOptions> m_options;
    std::unique_ptr<CTransportLink> m_transport;
    std::unique_ptr<CSaveQuestion> m_saveQuestion;
    CTurnsBar* m_turnsBar = nullptr;
    bool m_withTransport;
    bool m_stopped = false;
};
