// The first windows of a fresh start, started again and again on a new
// home folder each time, as the program's main() starts (the main window
// laid out before or after the local game's windows open): the star map's
// window and the planets window take a good part of the main window's work
// area, lie inside it, and the map fills most of its window, whenever the
// main window happened to be laid out while the local game's windows opened.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <memory>

#include "client/mapview/windows/ZELKView.h"
#include "client/program/GameWindowHost.h"
#include "client/program/GameWindows.h"
#include "client/program/MapWindow.h"
#include "client/program/Program.h"
#include "client/program/ViewIds.h"
#include "client/shell/app/Application.h"
#include "client/shell/frame/MainFrame.h"
#include "client/shell/tests/AppTestFolders.h"
#include "client/widgets/tests/TestApp.h"

namespace {

const QString kGame = QStringLiteral("local");

struct FreshStartWindowsTest : ::testing::Test, WithTestApp {
    // One fresh start: new folders, the personal server listening nowhere, the frame shown as main() shows it.
    struct S_START : CAppTestFolders {
        std::unique_ptr<CZELKProgram> program;
        // showFrame: the main window shows as the program starts; otherwise the test shows it
        // later, as a desktop does that lays a window out after the program opened its games.
        ::testing::AssertionResult Start(bool showFrame) {
            if (!Make(QStringLiteral("zelk-fresh-start"))) return ::testing::AssertionFailure() << "no folders";
            qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("xdg/config")).toUtf8());
            qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("xdg/data")).toUtf8());
            const QString instance = paths.instanceName;
            paths = S_APPPATHS::ForProgram(paths.programFolder);
            paths.instanceName = instance;
            const QString server = paths.dataRoot + QStringLiteral("SrvRoot/");
            QDir().mkpath(server);
            QFile ini(server + QStringLiteral("korbast.ini"));
            if (!ini.open(QIODevice::WriteOnly)) return ::testing::AssertionFailure() << "no server settings";
            ini.write("[Settings]\nRoot=" + server.toUtf8() + "\nListen=0\nLocator=0\n");
            ini.close();
            CZELKApp::S_OPTIONS options = Quiet();
            options.personalServer = true;
            options.serverLibrary = QStringLiteral(ZELK_KORBAST_LIBRARY);
            options.showFrame = showFrame;
            program = std::make_unique<CZELKProgram>(paths, options, false);
            if (program->Start({}) != CZELKApp::EStart::Started)
                return ::testing::AssertionFailure() << program->App().LastMessage().toStdString();
            return ::testing::AssertionSuccess();
        }
        ~S_START() {
            if (program) program->App().SaveAllModified();
            program.reset();
        }
    };
};

}  // namespace

TEST_F(FreshStartWindowsTest, EveryFreshStartShowsTheMapFillingMostOfItsWindowInsideTheWorkArea) {
    constexpr int kStarts = 8;
    for (int start = 0; start < kStarts; ++start) {
        SCOPED_TRACE(start);
        // The local game's windows open as the main window shows, or before it is laid out.
        const bool shownFirst = start % 2 == 0;
        S_START fresh;
        ASSERT_TRUE(fresh.Start(shownFirst));
        CGameWindows& games = fresh.program->Games();
        ASSERT_TRUE(WaitUntil(
            [&] {
                CGameWindowHost* host = games.Host(kGame);
                return host && host->WindowOf(VIEWID::Map) && host->WindowOf(VIEWID::Planets);
            },
            120000));
        if (!shownFirst) fresh.program->App().MainFrame()->show();
        CGameWindowHost* host = games.Host(kGame);
        QMdiArea* area = fresh.program->App().MainFrame()->MdiArea();
        // The places are settled once the main window has laid its area out.
        QCoreApplication::processEvents();
        const QRect work = area->viewport()->rect();
        ASSERT_GE(work.width(), 800);
        for (int viewId : {VIEWID::Map, VIEWID::Planets}) {
            QMdiSubWindow* sub = host->WindowOf(viewId);
            SCOPED_TRACE(sub->windowTitle().toStdString());
            EXPECT_TRUE(
                WaitUntil([&] { return sub->width() >= work.width() / 2 && sub->height() >= work.height() / 2; }, 5000))
                << sub->width() << "x" << sub->height() << " in " << work.width() << "x" << work.height();
            EXPECT_TRUE(work.contains(sub->geometry()))
                << sub->x() << "," << sub->y() << " " << sub->width() << "x" << sub->height();
        }
        auto* map = qobject_cast<CMapWindow*>(host->FindView(VIEWID::Map));
        ASSERT_NE(map, nullptr);
        EXPECT_GE(map->View().height(), map->height() / 2) << "the map gives its window to the tables";
        EXPECT_GE(map->View().width(), map->width() / 2);
    }
}
