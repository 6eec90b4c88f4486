// The main frame joined to its workers: server notifications and the
// transport's notifications reach the bars on the window thread, a missing
// server library shows in the server log, and everything stops cleanly.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <thread>

#include "client/foundation/StringTable.h"
#include "client/shell/frame/CloseGameByError.h"
#include "client/shell/frame/GamesBar.h"
#include "client/shell/frame/MainFrame.h"
#include "client/shell/frame/MainFrameWorkerLinks.h"
#include "client/shell/frame/NotificationBar.h"
#include "client/shell/frame/ProgressPane.h"
#include "client/widgets/LogOutput.h"
#include "client/widgets/tests/TestApp.h"
#include "platform/Profile.h"
#include "transport/core/NotifySink.h"

namespace {

// The workers are not a member: each test makes them on its own stack over *frame, so they are
// gone before TearDown frees the frame they refer to.
struct MainFrameWorkersTest : ::testing::Test, WithTestApp {
    QTemporaryDir dir;
    std::unique_ptr<CProfile> profile;
    std::unique_ptr<CZELKMainFrame> frame;

    void SetUp() override {
        ASSERT_TRUE(CStringTable::Load(QStringLiteral(ZELK_SOURCE_DIR "/loc/ZELK_eng.xml")));
        profile = CProfile::FromFile(dir.filePath(QStringLiteral("ZELK.ini")));
        frame = std::make_unique<CZELKMainFrame>(profile.get(), nullptr, nullptr, CZELKMainFrame::S_HOOKS{});
    }
    void TearDown() override { frame.reset(); }

    // Everything lies under the temporary folder. Nothing creates the library's path, so a start
    // with personalServer set has to fail while loading it.
    S_FRAMEWORKERS Settings(bool server) const {
        S_FRAMEWORKERS s;
        s.transportFolder = dir.filePath(QStringLiteral("Transport/"));
        s.archiveFolder = dir.filePath(QStringLiteral("Archive/"));
        s.serverFolder = dir.filePath(QStringLiteral("SrvRoot/"));
        s.serverLibrary = dir.filePath(QStringLiteral("missing/libkorbast.so"));
        s.personalServer = server;
        return s;
    }
};

TEST_F(MainFrameWorkersTest, ServerNotificationsOfAnyThreadReachTheGamesBar) {
    CFrameWorkers workers(*frame, nullptr, Settings(false));
    // The window thread sits in join while these calls run, so they must return without needing
    // it. What they leave for the bar is handled later, inside WaitUntil.
    std::thread bridge([&] {
        workers.ServerNotify(1, QStringLiteral("Alpha"));
        workers.ServerNotify(3, QStringLiteral("Alpha?turn=4&status=normal"));
        workers.ServerNotify(0, QStringLiteral("* turn 4 made"));
    });
    bridge.join();
    CSrvGamesBar* bar = frame->ServerGamesBar();
    // The cell is waited for as well as the row, because the next line reads through its pointer.
    // One row after two notifications shows that both went to the same game, "Alpha".
    ASSERT_TRUE(WaitUntil([&] { return bar->Table()->rowCount() == 1 && bar->Table()->item(0, 1); }));
    EXPECT_EQ(bar->Table()->item(0, 1)->text(), QStringLiteral("4"));
    ASSERT_TRUE(WaitUntil([&] { return bar->Log()->toPlainText().contains(QLatin1String("turn 4 made")); }));
}

TEST_F(MainFrameWorkersTest, TransportNotificationsFillTheirPanes) {
    CFrameWorkers workers(*frame, nullptr, Settings(false));
    CNotifyBar* bar = frame->NotifyBar();
    // Tab 2 is put in front so that the checks prove the line goes to pane 0 by its code and not
    // to whichever pane is showing.
    bar->Tabs()->setCurrentIndex(2);
    workers.Receiver().Notify(CD_TRANSPORT_LOG, QByteArray("* mail checked"));
    // No waiting here: a notification given on the window thread is in the pane when Notify
    // returns.
    EXPECT_TRUE(bar->Log(0)->toPlainText().contains(QLatin1String("mail checked")));
    EXPECT_FALSE(bar->Log(2)->toPlainText().contains(QLatin1String("mail checked")));
    // A file the transport received goes to the import queue.
    const QString file = dir.filePath(QStringLiteral("report.txt"));
    workers.Receiver().Notify(CD_OPEN_FILE, file.toUtf8());
    S_IMPORTFILE queued;
    ASSERT_TRUE(workers.ImportQueue().Take(queued));
    EXPECT_EQ(queued.path, file);
}

TEST_F(MainFrameWorkersTest, FailuresReachTheStatusBarWhileTheNotificationBarIsHidden) {
    CFrameWorkers workers(*frame, nullptr, Settings(false));
    frame->show();
    // Qt counts a child of an unshown window as hidden even after setVisible(true), so the frame
    // must be on screen for the barShown column to mean anything.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    struct S_CASE {
        uint32_t code;
        const char* text;
        bool barShown;
        const char* status;  // what the status bar says after it (unchanged: the previous row's)
    };
    // The rows build on each other. Row two carries two lines, and just the one marked "!" reaches
    // the status bar, without its mark and line end; row four keeps row three's text.
    const S_CASE cases[] = {
        {CD_TRANSPORT_LOG, "* mail checked\r\n", false, "Ready"},
        {CD_TRANSPORT_LOG, "* connecting\r\n! POP3 server pop.example.org: login refused\r\n", false,
         "POP3 server pop.example.org: login refused"},
        {CD_PROGRAM_LOG, "! The report of Galaxy7 could not be read", false, "The report of Galaxy7 could not be read"},
        // With the bar in sight the failure is told there alone.
        {CD_TRANSPORT_LOG, "! SMTP server smtp.example.org: no answer", true,
         "The report of Galaxy7 could not be read"},
    };
    frame->SetStatusText(0, QStringLiteral("Ready"));
    for (const S_CASE& c : cases) {
        SCOPED_TRACE(c.text);
        frame->NotifyBar()->setVisible(c.barShown);
        workers.Receiver().Notify(c.code, QByteArray(c.text));
        EXPECT_EQ(frame->StatusPane(0)->text(), QLatin1String(c.status));
    }
    // The last failure that names a game, else the last one.
    EXPECT_EQ(frame->LastFailure(QStringLiteral("galaxy7")), QStringLiteral("The report of Galaxy7 could not be read"));
    // No failure names Nebula, so the latest one is given. It was recorded although the visible
    // bar kept it off the status bar.
    EXPECT_EQ(frame->LastFailure(QStringLiteral("Nebula")), QStringLiteral("SMTP server smtp.example.org: no answer"));
}

TEST_F(MainFrameWorkersTest, TheFailingConnectionsQuestionSaysTheLastFailureOfTheGame) {
    CFrameWorkers workers(*frame, nullptr, Settings(false));
    workers.Receiver().Notify(CD_TRANSPORT_LOG, QByteArray("! Alpha: POP3 server pop.example.org: login refused\r\n"));
    // Beta's failure is the later one, so an answer with Alpha's text proves that the game was
    // looked for and not just the last failure taken.
    workers.Receiver().Notify(CD_TRANSPORT_LOG, QByteArray("! Beta: SMTP server: no answer\r\n"));
    // The question comes queued to the window thread; it is read and cancelled as it shows.
    QString reason;
    QTimer poll;
    // The timer keeps firing while the modal question is up. The label is read before reject,
    // since the dialog may be gone afterwards.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = dynamic_cast<CCloseGameByError*>(QApplication::activeModalWidget());
        if (!dialog) return;
        if (auto* label = dialog->findChild<QLabel*>(QStringLiteral("reason"))) reason = label->text();
        dialog->reject();
    });
    poll.start(20);
    workers.InvalidConfiguration(S_CONFIGNOTICE{QStringLiteral("Alpha"), QString(), 0});
    ASSERT_TRUE(WaitUntil([&] { return !reason.isEmpty(); }, 10000));
    poll.stop();
    EXPECT_TRUE(reason.contains(QLatin1String("Alpha: POP3 server pop.example.org: login refused")))
        << reason.toStdString();
}

TEST_F(MainFrameWorkersTest, AMissingServerLibraryIsReportedAndEverythingStops) {
    {
        CFrameWorkers workers(*frame, nullptr, Settings(true));
        workers.Start();
        ASSERT_NE(workers.Bridge(), nullptr);
        EXPECT_FALSE(workers.Bridge()->WaitStarted(5000));
        EXPECT_FALSE(workers.Bridge()->StartError().isEmpty());
        ASSERT_TRUE(WaitUntil([&] { return !frame->ServerGamesBar()->Log()->toPlainText().isEmpty(); }));
        // Start lends the archive worker to the frame and Stop takes it back, so the frame is not
        // left pointing at a worker destroyed with this block.
        EXPECT_EQ(frame->ArchiveWorker(), workers.Archiver());
        workers.Stop();
        EXPECT_EQ(frame->ArchiveWorker(), nullptr);
    }  // destroying stopped workers does nothing more
    SUCCEED();
}

TEST_F(MainFrameWorkersTest, ProgressOfAWorkerThreadOwnsThePane) {
    CFrameWorkers workers(*frame, nullptr, Settings(false));
    frame->show();
    CEvent done = CEvent::ManualReset();
    // The owner stays alive meanwhile, so the other thread cannot reuse its id.
    std::thread worker([&] {
        workers.ProgressBegin(100);
        workers.ProgressStep(50);
        done.Wait(5000);
    });
    ASSERT_TRUE(WaitUntil([&] { return frame->Progress().Position() == 50.0f; }));
    EXPECT_NE(frame->Progress().Owner(), 0u);
    std::thread other([&] { workers.ProgressEnd(); });  // not the owner: the pane stays
    other.join();
    // Gives the window thread 20 ms of events, so that an end wrongly accepted from the other
    // thread would have cleared the owner by the next check.
    QTest::qWait(20);
    EXPECT_NE(frame->Progress().Owner(), 0u);
    done.Set();
    worker.join();
}

}  // namespace
