// The program with its personal server listening on loopback: the local game
// is open at turn 0; the server's own scheduler then makes turn 1 with nobody
// touching the program. The server tells the program (game-state notice), the
// server games bar shows the turn, the program checks its connections, the
// game's direct channel fetches the new report from the server, the report
// import takes it in, and the open game shows turn 1.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTableWidget>
#include <QTcpServer>
#include <QTimer>

#include "client/document/ZELKDoc.h"
#include "client/program/GameWindows.h"
#include "client/program/Program.h"
#include "client/shell/app/Application.h"
#include "client/shell/frame/GamesBar.h"
#include "client/shell/frame/MainFrame.h"
#include "client/shell/frame/MainFrameWorkerLinks.h"
#include "client/shell/frame/NotificationBar.h"
#include "client/shell/personalserver/ServerBridge.h"
#include "client/shell/tests/AppTestFolders.h"
#include "client/widgets/LogOutput.h"
#include "client/widgets/tests/TestApp.h"
#include "server/host/KorbastApi.h"

namespace {

const QString kGame = QStringLiteral("local");

int FreeLoopbackPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost)) return 0;
    return probe.serverPort();
}

struct TurnNoticeTest : ::testing::Test, WithTestApp, CAppTestFolders {
    QString serverFolder;
    std::unique_ptr<CZELKProgram> program;
    CGameWindows* games = nullptr;
    CZELKApp* app = nullptr;

    void SetUp() override {
        ASSERT_TRUE(Make(QStringLiteral("zelk-turn-notice")));
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("xdg/config")).toUtf8());
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("xdg/data")).toUtf8());
        const QString instance = paths.instanceName;
        paths = S_APPPATHS::ForProgram(paths.programFolder);
        paths.instanceName = instance;
        ASSERT_TRUE(paths.dataRoot.startsWith(dir.path())) << paths.dataRoot.toStdString();
        serverFolder = paths.dataRoot + QStringLiteral("SrvRoot/");
        QDir().mkpath(serverFolder);
        const int port = FreeLoopbackPort();
        ASSERT_NE(port, 0);
        QFile ini(serverFolder + QStringLiteral("korbast.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Settings]\nRoot=" + serverFolder.toUtf8() +
                  "\nListen=1\nListenAddress=127.0.0.1\nListenPort=" + QByteArray::number(port) + "\nLocator=0\n");
    }
    void TearDown() override {
        if (app) {
            EXPECT_TRUE(app->SaveAllModified());
        }
        program.reset();
    }
    QString ProgramLog() const { return app->MainFrame()->NotifyBar()->Log(2)->toPlainText(); }
    QString ServerLog() const {
        QFile f(serverFolder + QStringLiteral("korbast.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // The turn the server games bar shows for the game; "" when it lists none.
    QString BarTurn() const {
        QTableWidget* table = app->MainFrame()->ServerGamesBar()->Table();
        for (int r = 0; r < table->rowCount(); ++r)
            if (table->item(r, 0) && table->item(r, 0)->text().compare(kGame, Qt::CaseInsensitive) == 0)
                return table->item(r, 1) ? table->item(r, 1)->text() : QString();
        return {};
    }
};

TEST_F(TurnNoticeTest, ATurnTheServersSchedulerMakesReachesTheOpenGameWithoutAClick) {
    CZELKApp::S_OPTIONS options = Quiet();
    options.personalServer = true;
    options.serverLibrary = QStringLiteral(ZELK_KORBAST_LIBRARY);
    program = std::make_unique<CZELKProgram>(paths, options, true);
    games = &program->Games();
    app = &program->App();
    ASSERT_EQ(program->Start({}), CZELKApp::EStart::Started) << app->LastMessage().toStdString();
    app->MainFrame()->show();
    ASSERT_TRUE(WaitUntil([&] { return games->IsGameOpen(kGame); }, 120000)) << ProgramLog().toStdString();
    CZELKDoc* doc = games->Document(kGame);
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return doc->Selection().Key().turn == 0; }, 60000)) << ProgramLog().toStdString();
    ASSERT_EQ(doc->Data().GetConnectionMode().transferMode, 1) << ProgramLog().toStdString();

    // Nothing may ask the player anything on the way: a question is noted and closed.
    QStringList questions;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            const auto* box = qobject_cast<QMessageBox*>(modal);
            questions << (box ? box->text() : modal->windowTitle());
            modal->close();
        }
    });
    watch.start(100);

    // The server makes turns on its own now: no hold, one every few seconds.
    CServerBridge* bridge = app->Workers() ? app->Workers()->Bridge() : nullptr;
    ASSERT_NE(bridge, nullptr);
    bridge->Post([](KORBAST_HOST::IKorbastHost& host) {
        host.ToHold("local", "");
        for (int day = 0; day < 7; ++day) host.SetSchedulingParameters("local", day, "", "0h 0m 3s", false);
    });

    // Nothing is clicked: the open game comes to turn 1 and the bar shows it.
    ASSERT_TRUE(
        WaitUntil([&] { return doc->Selection().Key().turn >= 1 && doc->Selection().Key().turn != 0xFFFF; }, 60000))
        << "bar turn " << BarTurn().toStdString() << "\nquestions: " << questions.join(u'\n').toStdString() << "\n"
        << ProgramLog().toStdString() << ServerLog().toStdString();
    EXPECT_EQ(doc->Selection().Key().raceName, u"Pioneers");
    EXPECT_TRUE(questions.isEmpty()) << questions.join(u'\n').toStdString();
    EXPECT_TRUE(WaitUntil([&] { return BarTurn().toInt() >= 1; }, 30000)) << BarTurn().toStdString();
}

}  // namespace
