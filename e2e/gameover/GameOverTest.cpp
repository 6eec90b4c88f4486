// The server library ends a game and writes a race's last report; the
// running client takes it as a received file, imports it, and shows the
// game-over dialog with every race's final status, the reader's own race
// selected with its picture and a race out of the game listed last.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QTreeWidget>
#include <sstream>

#include "client/program/DocumentHost.h"
#include "client/program/GameWindows.h"
#include "client/shell/app/Application.h"
#include "client/shell/frame/GameOver.h"
#include "client/shell/tests/AppTestFolders.h"
#include "client/widgets/tests/TestApp.h"
#include "e2e/program/ProgramFixture.h"
#include "server/reports/TurnReportWriter.h"
#include "server/reports/tests/ReportFixture.h"

using namespace VORLAX_KERNEL;

namespace {

std::string WithCrLf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

struct GameOverEndToEnd : ProgramFixture {
    void SetUp() override { StartProgram(QStringLiteral("zelk-gameover-test")); }

    // The last report of the race at index reader in a game the server has just ended.
    std::string FinalReport(int reader) {
        const std::filesystem::path folder =
            std::filesystem::path(dir.filePath(QStringLiteral("server")).toStdString());
        std::filesystem::create_directories(folder);
        Game game;
        reporttest::BuildReportGame(game, "bv", folder);
        game.Races[2].Quit();
        game.Races[2].isOut = true;
        game.Completed = true;
        game.Races[0].role = "Emperor";
        game.Races[1].role = "Ally";
        game.Races[2].role = "Lost";
        game.UpdatePlanetVisibility();
        for (Race& r : game.Races) r.RecalculateTotals();
        ReportWriterHooks hooks;
        hooks.dataFolder = [folder](const Game&) { return folder; };
        std::ostringstream out;
        EXPECT_TRUE(TurnReportWriter(hooks).WriteRaceReportText(game.Races[size_t(reader)], "Z", out));
        return WithCrLf(out.str());
    }
};

TEST_F(GameOverEndToEnd, TheLastReportOfAFinishedGameShowsTheGameOverDialog) {
    const std::string report = FinalReport(1);
    ASSERT_NE(report.find("THE GAME IS OVER"), std::string::npos);
    const QString path = dir.filePath(QStringLiteral("in/beta.rep"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(report.data(), qint64(report.size()));
    }

    // The dialog is modal: it is looked at and closed from inside its own loop.
    bool seen = false;
    QStringList names, states;
    QString selected, picture;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<CGameOver*>(QApplication::activeModalWidget());
        if (!dialog || seen) return;
        seen = true;
        names = dialog->ShownNames();
        for (int i = 0; i < dialog->List()->topLevelItemCount(); ++i)
            states << dialog->List()->topLevelItem(i)->text(1);
        if (QTreeWidgetItem* item = dialog->List()->currentItem()) selected = item->text(0);
        picture = dialog->PictureShown();
        GrabToPng(*dialog, QStringLiteral("game-over-e2e"));
        dialog->accept();
    });
    watch.start();
    ASSERT_TRUE(app->OpenFiles({path}).isEmpty());
    ASSERT_TRUE(WaitUntil([&] { return seen; }, 60000)) << "no game-over dialog";
    watch.stop();

    EXPECT_EQ(names, QStringList({"Alpha", "Beta", "Gamma_RIP"}));
    EXPECT_EQ(states, QStringList({"Emperor", "Ally", "Lost in time"}));
    EXPECT_EQ(selected, QStringLiteral("Beta"));
    EXPECT_EQ(picture, QStringLiteral("ally"));
    EXPECT_TRUE(games->IsGameOpen(QStringLiteral("Orion")));
}

}  // namespace
