#include <QApplication>
#include <memory>

#include "client/GameWindows.h"
#include "client/ProgramOptions.h"
#include "client/TransportLink.h"
#include "client/shell/AppSettings.h"
#include "client/shell/Application.h"
#include "client/widgets/HotKeySystem.h"
#include "transport/core/Transport.h"

int main(int argc, char** argv) {
    QApplication qt(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZELK"));
    QApplication::setOrganizationName(QStringLiteral("Lumivex"));
    CShortcutHotKeySystem hotKeys;
    SetHotKeySystem(&hotKeys);
    // The games outlive the application object: its frame closes them on the way out.
    CGameWindows games;
    CZELKApp app(S_APPPATHS::ForProgram(QCoreApplication::applicationDirPath()));
    app.SetGameWindows(&games);
    // The transport is joined to the frame here: the shell's library does not link it.
    std::unique_ptr<CTransportLink> transport;
    CProgramOptions options(app);
    app.SetZipIntake([](const QString& path) { return CTransportLink::OpenZip(path); });
    app.SetFrameHooks([&transport, &options](CZELKMainFrame::S_HOOKS& hooks) {
        hooks.checkNow = [] { CTransport::GetInstance()->CheckNow(); };
        hooks.transportShutdown = [&transport, &options] {
            options.TransportStopping();
            if (transport) transport->Detach();
        };
    });
    app.SetFrameSetup([&app, &transport, &games, &options](CZELKMainFrame& frame) {
        games.SetFrame(&frame);
        transport = std::make_unique<CTransportLink>(&frame, FrameWorkersReceiver(*app.Workers()));
        transport->Attach(g_FolderTransport.Get());
        options.TransportStarted();
    });
    const int code = app.Run(QCoreApplication::arguments().mid(1));
    transport.reset();
    SetHotKeySystem(nullptr);
    return code;
}
