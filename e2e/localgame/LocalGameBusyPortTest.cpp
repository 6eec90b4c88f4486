// Another program (another user's copy of ZELK on the same machine, or
// anything else) holds the TCP port the personal server is set to listen
// on. The program's first start still makes the local game, the player ends
// turn 0 with the Game menu's command, and turn 1 comes back on its own: the
// program reaches its own server through the server's local socket and never
// talks to the program that holds the port.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "client/document/ZELKDoc.h"
#include "client/foundation/CommandIds.h"
#include "client/orders/windows/OrderEdit.h"
#include "client/orders/windows/OrderValidator.h"
#include "client/program/GameWindowHost.h"
#include "client/program/GameWindows.h"
#include "client/program/OrderWindows.h"
#include "client/program/Program.h"
#include "client/shell/app/Application.h"
#include "client/shell/frame/MainFrame.h"
#include "client/shell/frame/NotificationBar.h"
#include "client/shell/tests/AppTestFolders.h"
#include "client/widgets/LogOutput.h"
#include "client/widgets/tests/TestApp.h"

namespace {

const QString kGame = QStringLiteral("local");

struct LocalGameBusyPortTest : ::testing::Test, WithTestApp, CAppTestFolders {
    QString serverFolder;
    // The stranger on the server's port; it counts who comes to it.
    QTcpServer stranger;
    int strangerVisits = 0;
    std::unique_ptr<CZELKProgram> program;
    CGameWindows* games = nullptr;
    CZELKApp* app = nullptr;
    CZELKDoc* doc = nullptr;

    void SetUp() override {
        ASSERT_TRUE(Make(QStringLiteral("zelk-local-busy-port")));
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("xdg/config")).toUtf8());
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("xdg/data")).toUtf8());
        QDir().mkpath(dir.filePath(QStringLiteral("run")));
        qputenv("XDG_RUNTIME_DIR", dir.filePath(QStringLiteral("run")).toUtf8());
        const QString instance = paths.instanceName;
        paths = S_APPPATHS::ForProgram(paths.programFolder);
        paths.instanceName = instance;
        ASSERT_TRUE(paths.dataRoot.startsWith(dir.path())) << paths.dataRoot.toStdString();

        ASSERT_TRUE(stranger.listen(QHostAddress::LocalHost));
        QObject::connect(&stranger, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = stranger.nextPendingConnection()) {
                ++strangerVisits;
                s->write("Not your server\r\n");
                s->disconnectFromHost();
            }
        });
        serverFolder = paths.dataRoot + QStringLiteral("SrvRoot/");
        QDir().mkpath(serverFolder);
        QFile ini(serverFolder + QStringLiteral("korbast.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // The server's own settings name the stranger's port, as the default
        // 3666 would when another program holds it.
        ini.write("[Settings]\nRoot=" + serverFolder.toUtf8() +
                  "\nListen=1\nListenAddress=127.0.0.1\nListenPort=" + QByteArray::number(stranger.serverPort()) +
                  "\nLocator=0\nAIPlayer=" TROMLET_PROGRAM " " TELDPLAY_PROGRAM "\nAITimeLimit=120\n");
        ini.close();

        CZELKApp::S_OPTIONS options = Quiet();
        options.personalServer = true;
        options.serverLibrary = QStringLiteral(ZELK_KORBAST_LIBRARY);
        program = std::make_unique<CZELKProgram>(paths, options, true);
        games = &program->Games();
        app = &program->App();
        ASSERT_EQ(program->Start({}), CZELKApp::EStart::Started) << app->LastMessage().toStdString();
        app->MainFrame()->resize(1200, 860);
        app->MainFrame()->show();
    }
    void TearDown() override {
        if (app) EXPECT_TRUE(app->SaveAllModified());
        program.reset();
    }

    QString ProgramLog() const { return app->MainFrame()->NotifyBar()->Log(2)->toPlainText(); }
    QString TransportLog() const { return app->MainFrame()->NotifyBar()->Log(0)->toPlainText(); }
    QString ServerLog() const {
        QFile f(serverFolder + QStringLiteral("korbast.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    COrderEdit* Editor() {
        COrderBar* bar = COrderBar::Of(*games);
        return bar && doc ? bar->Editor(doc) : nullptr;
    }
    int Turn() const { return doc->Selection().Key().turn; }
};

TEST_F(LocalGameBusyPortTest, TheTurnComesBackThroughTheProgramAloneWhileAnotherProgramHoldsThePort) {
    ASSERT_TRUE(WaitUntil([&] { return games->IsGameOpen(kGame); }, 120000)) << ProgramLog().toStdString();
    doc = games->Document(kGame);
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return Turn() == 0 && Editor() && Editor()->InSync(); }, 60000))
        << ProgramLog().toStdString();
    // The server says it cannot have the port; the game talks to it directly all the same.
    EXPECT_TRUE(ServerLog().contains(QStringLiteral("can't listen on 127.0.0.1:%1").arg(stranger.serverPort())))
        << ServerLog().toStdString();
    EXPECT_EQ(doc->Data().GetConnectionMode().transferMode, 1) << ProgramLog().toStdString();
    EXPECT_FALSE(ProgramLog().contains(QStringLiteral("listens nowhere"))) << ProgramLog().toStdString();

    // The player ends the turn from the Game menu (the validator, if it asks, takes the checked forms).
    QTimer validate;
    QObject::connect(&validate, &QTimer::timeout, [] {
        if (auto* v = dynamic_cast<COrderValidator*>(QApplication::activeModalWidget()))
            v->done(COrderValidator::UseNormalized);
    });
    validate.start(20);
    CZELKMainFrame& frame = *app->MainFrame();
    CGameWindowHost* host = games->HostOf(doc);
    ASSERT_NE(host, nullptr);
    if (!host->Owns(games->Area()->activeSubWindow())) {
        const std::vector<int> views = host->ViewIds();
        ASSERT_FALSE(views.empty());
        ASSERT_TRUE(host->ActivateView(views.back()));
    }
    ASSERT_TRUE(WaitUntil([&] {
        frame.UpdateCommands();
        return frame.Action(GAMECMD::EndTurn) && frame.Action(GAMECMD::EndTurn)->isEnabled();
    }));
    frame.Action(GAMECMD::EndTurn)->trigger();
    ASSERT_TRUE(WaitUntil([&] { return Turn() == 1 && Editor()->InSync(); }, 180000))
        << "turn " << Turn() << "\n"
        << ProgramLog().toStdString() << TransportLog().toStdString() << ServerLog().toStdString();
    EXPECT_EQ(strangerVisits, 0) << "the program talked to the program that holds the port";
    EXPECT_FALSE(stranger.hasPendingConnections());
}

}  // namespace
