// The user-interface thread never waits for the game's workers: while a 20 MB
// report imports, the tables of its 20,000-group turn refill, the groups menu
// opens over every group and the checker re-imports 2,000 lines, a timer on
// the UI thread keeps ticking (the longest gap is printed with the machine's
// load; bench/uistall holds the figure, this test fails only past 1 s). And a
// game closed while its load thread, its checker and its order writer are all
// at work, and while a report of its next turn imports, closes at once and
// loses none of the player's lines and not the turn.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>
#include <QTextCursor>
#include <algorithm>
#include <cstdio>
#include <ctime>

#include "client/shell/base/MainFrameQueues.h"
#include "e2e/program/ProgramFixture.h"
#include "e2e/program/UiStallScenario.h"

namespace {

// The gross bounds hold a plain build; a ThreadSanitizer build runs every thread many times slower.
#if defined(__SANITIZE_THREAD__)
constexpr double kSlowdown = 20;
#else
constexpr double kSlowdown = 1;
#endif

struct UiStallTest : ProgramFixture {
    void SetUp() override { StartProgram(QStringLiteral("zelk-ui-stall")); }
    QString Report(int turn) {
        QDir().mkpath(dir.filePath(QStringLiteral("in")));
        return uistall::WriteReport(dir.filePath(QStringLiteral("in/bench_%1.rep").arg(turn)), uistall::LargeShape(),
                                    turn);
    }
};

TEST_F(UiStallTest, TheUserInterfaceKeepsTickingUnderALargeTurn) {
    const QString report = Report(12);
    ASSERT_FALSE(report.isEmpty());
    uistall::SettleStart(*app->MainFrame());
    uistall::CStallProbe probe;
    std::string error;
    probe.Phase("import (report read)");
    ASSERT_TRUE(uistall::ImportAndShowGroups(*app, *games, report, 12, &probe, error)) << error;
    ASSERT_TRUE(uistall::RefillMenuAndCheck(*games, &probe, error)) << error;
    std::printf("UI stall probe, %.1f MB report: longest gap %.1f ms, of it running %.1f ms (%s)\n",
                QFileInfo(report).size() / 1048576.0, probe.WorstMs(), probe.WorstBusyMs(), probe.Summary().c_str());
    // A gross bound only, on the time the UI thread itself ran within its longest gap
    // (on a loaded machine the gap also holds the time it waited for a processor);
    // the figure itself is the benchmark's.
    EXPECT_LT(probe.WorstBusyMs(), 1000.0 * kSlowdown) << probe.Summary();
}

TEST_F(UiStallTest, AGameClosedWhileItsWorkersAreBusyClosesAtOnceAndKeepsTheLines) {
    const QString report = Report(12);
    std::string error;
    ASSERT_TRUE(uistall::ImportAndShowGroups(*app, *games, report, 12, nullptr, error)) << error;
    CZELKDoc* doc = games->Document(QStringLiteral("bench"));
    ASSERT_TRUE(doc);
    const QString path = doc->Paths().GetPathName();
    const S_GAMEKEY key = doc->Selection().Key();
    // The next turn's report imports meanwhile.
    const QString next = Report(13);
    ASSERT_TRUE(app->OpenFiles({next}).isEmpty());
    ASSERT_TRUE(WaitUntil([&] { return app->MainFrame()->Queues().activeImports.Count() > 0; }, 60000));
    // The load thread refills every table, the checker imports the editor's 2,000
    // lines and the order writer has lines of a window to write, all at once.
    COrderEdit* editor = COrderBar::Of(*games)->Editor(doc);
    ASSERT_TRUE(editor);
    uistall::PasteOrders(*editor, benchreport::MakeOrders(uistall::LargeShape(), 2000));
    QTest::keyClicks(editor, QStringLiteral("# typed last"));
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(editor, &leave);
    doc->Refresh().RequestFullRefresh();
    ASSERT_TRUE(doc->Orders().PostOrders(key, u"# from a window\n"));
    auto threadCpuMs = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    };
    QElapsedTimer closing;
    closing.start();
    const double cpuBefore = threadCpuMs();
    games->CloseGame(QStringLiteral("bench"));
    const qint64 ms = closing.elapsed();
    const double busyMs = threadCpuMs() - cpuBefore;
    std::printf("closing the busy game took %lld ms, the UI thread ran %.0f ms of it (load %s)\n",
                static_cast<long long>(ms), busyMs, uistall::CStallProbe::MachineLoad().c_str());
    // About a third of a second on a quiet machine. The close waits for no import and for no
    // turn to be written (that would take many seconds here), only for the workers to stop at
    // their next check: bound the UI thread's own work like the stall test does, and the whole
    // close grossly, as a machine busy with other builds stretches the workers' stop.
    EXPECT_LT(busyMs, 1000.0 * kSlowdown);
    EXPECT_LT(double(ms), 10000.0 * kSlowdown);
    EXPECT_EQ(games->Document(QStringLiteral("bench")), nullptr);
    // The import ends into the closed game's folder.
    ASSERT_TRUE(WaitUntil([&] { return app->MainFrame()->Queues().activeImports.Count() == 0; }, 120000));
    // Opened again, the turn holds the editor's lines and the window's line, and the next turn is there.
    // The import's end reaches the games a moment after the queue empties: until then the game opens
    // once the import lets go of it.
    if (!games->OpenGame(path, nullptr)) {
        EXPECT_TRUE(games->LastOpenError().contains(QStringLiteral("opens when the import ends")))
            << games->LastOpenError().toStdString();
    }
    ASSERT_TRUE(WaitUntil([&] { return games->Document(QStringLiteral("bench")) != nullptr; }, 60000));
    doc = games->Document(QStringLiteral("bench"));
    ASSERT_TRUE(doc);
    S_GAMEKEY shown = key;
    doc->Selection().SetKey(key);
    std::vector<S_ORDERLINE> lines;
    ASSERT_TRUE(doc->Orders().GetOrderLines(shown, lines));
    auto holds = [&](const std::u16string& text) {
        return std::any_of(lines.begin(), lines.end(), [&](const S_ORDERLINE& l) { return l.line == text; });
    };
    EXPECT_GE(lines.size(), 2000u);
    EXPECT_TRUE(holds(u"# typed last"));
    EXPECT_TRUE(holds(u"# from a window"));
    EXPECT_TRUE(doc->GameData().Registry()->Find(S_GAMEKEY(13, 0, key.raceName)));
}

}  // namespace
