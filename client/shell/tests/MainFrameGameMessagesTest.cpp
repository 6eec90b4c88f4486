// The main frame's game messages: the game-over dialog of an imported final
// report (also the whole way from the import queue), the close-by-error
// question and what each answer does, and the chat histories clean-up.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include "client/document/tests/DocumentTestSupport.h"
#include "client/foundation/StringTable.h"
#include "client/shell/archives/GameArchiveWorker.h"
#include "client/shell/archives/GamesCleanup.h"
#include "client/shell/base/AppSettings.h"
#include "client/shell/frame/CloseGameByError.h"
#include "client/shell/frame/GameOver.h"
#include "client/shell/frame/MainFrame.h"
#include "client/shell/frame/MainFrameGameMessages.h"
#include "client/shell/frame/MainFrameWorkerLinks.h"
#include "client/shell/frame/NotificationBar.h"
#include "client/shell/import/ImportWorker.h"
#include "client/shell/tests/FakeImportFrame.h"
#include "client/shell/tests/ShellTestSupport.h"
#include "client/widgets/LogOutput.h"
#include "client/widgets/tests/TestApp.h"
#include "platform/Profile.h"

namespace {

// One open game, "Galaxy7", whose document the frame and the import find.
class COneGame : public IGameWindows {
public:
    // Not owned: the fixture keeps the document and sets this pointer in SetUp.
    CZELKDoc* doc = nullptr;
    // Set to false, the game counts as closed although its document still exists.
    bool open = true;
    QStringList closed;
    QString path;

    bool OpenGame(const QString&, QMdiArea*) override { return false; }
    bool NewGame(const QString&, const QString&, QMdiArea*) override { return false; }
    QStringList OpenGamePaths() const override { return open ? QStringList{path} : QStringList{}; }
    QString ActiveGamePath(QMdiArea*) const override { return {}; }
    bool IsGameOpen(const QString& game) const override {
        return open && game.compare(QStringLiteral("Galaxy7"), Qt::CaseInsensitive) == 0;
    }
    // Only notes the name. The game stays open for later questions, so a test reads the list to
    // learn what was asked.
    void CloseGame(const QString& game) override { closed << game; }
    bool SaveModified() override { return true; }
    void CloseAll() override {}
    // Adds the job's race to the document before handing it over; a game that is not open gives
    // null and leaves the races alone.
    CZELKDoc* DocumentForImport(S_IMPORTJOB& job) override {
        if (!IsGameOpen(job.game)) return nullptr;
        doc->Races().Add(job.key.raceName);
        return doc;
    }
    // The import worker takes the open game's document on its own thread.
    CZELKDoc* HoldOpenDocument(S_IMPORTJOB& job) override { return DocumentForImport(job); }
    // Goes by the name alone and does not look at open, unlike DocumentForImport, so a caller that
    // must not touch a closed game has to ask IsGameOpen or the paths as well.
    CZELKDoc* FindGameDocument(const QString& game, const QString&) override {
        return game.compare(QStringLiteral("Galaxy7"), Qt::CaseInsensitive) == 0 ? doc : nullptr;
    }
};

// The archiving worker's frame side; the worker is never started here.
class CQuietArchiveFrameForTests : public IArchiveFrame {
public:
    void StatusText(int) override {}
    void ProgressBegin(int64_t) override {}
    void ProgressStep(int64_t) override {}
    void ProgressEnd() override {}
    void WriteLog(const QString&) override {}
    void AddRecentArchive(const QString&) override {}
};

// Watches for a modal dialog of type D: the first one that opens gets
// inspect, then is ended with accept or reject. Works inside the dialog's own
// event loop, so the call that opens it may block.
template <typename D>
class CModalWatcher {
public:
    // A timer polls every 20 ms, because a modal dialog blocks the code that opened it but keeps
    // timers running in its own loop.
    CModalWatcher(std::function<void(D&)> inspect, bool accept = true)
        : m_inspect(std::move(inspect)), m_accept(accept) {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // The cast gives null when no modal dialog is up or it is of another type, and such a
            // dialog is left alone.
            auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
            if (!dialog || m_seen) return;
            // Set before inspect runs: inspect may process events, and another tick would then
            // handle the same dialog twice.
            m_seen = true;
            m_inspect(*dialog);
            m_accept ? dialog->accept() : dialog->reject();
        });
        m_timer.start();
    }
    bool Seen() const { return m_seen; }

private:
    std::function<void(D&)> m_inspect;
    bool m_accept;
    bool m_seen = false;
    QTimer m_timer;
};

// Runs the call with a watcher; answers whether the dialog came.
template <typename D>
bool WithModal(const std::function<void()>& call, const std::function<void(D&)>& inspect, bool accept = true) {
    // The watcher must exist before the call, which may not return until the dialog is closed.
    CModalWatcher<D> watcher(inspect, accept);
    call();
    return watcher.Seen();
}

// The order of the members matters: dir comes first because the host is built from its path, and
// frame comes last because it points to the profile, settings and games above it.
struct MainFrameGameMessagesTest : ::testing::Test, WithTestApp {
    QTemporaryDir dir;
    std::unique_ptr<CProfile> profile;
    CFakeHost host{dir.path()};
    S_DOCUMENTTIMING timing;
    std::unique_ptr<CZELKDoc> doc;
    COneGame games;
    int optionsOpened = 0;
    CAppSettings settings;
    std::unique_ptr<CZELKMainFrame> frame;

    // Makes the document but no frame; a test calls Frame itself once its hooks, settings and open
    // game are ready.
    void SetUp() override {
        ASSERT_TRUE(CStringTable::Load(QStringLiteral(ZELK_SOURCE_DIR "/loc/ZELK_eng.xml")));
        profile = CProfile::FromFile(dir.filePath(QStringLiteral("ZELK.ini")));
        host.m_NewGameAnswer = S_NEWGAME{0, u"Galaxy7", u"Zorgons", u"zpw", u""};
        timing.aiLockPath = dir.filePath("ai.lock");
        doc = std::make_unique<CZELKDoc>(host, timing);
        ASSERT_TRUE(doc->OnNewDocument(S_NEWGAME{}));
        games.doc = doc.get();
        games.path = dir.filePath(QStringLiteral("galaxy7.gds"));
    }
    // The frame goes first, while the document, games and profile it uses are still there.
    void TearDown() override { frame.reset(); }
    // Builds a new frame and destroys the one before it, so references from an earlier call become
    // invalid. The options hook is always replaced by the counter, whatever the caller passed.
    CZELKMainFrame& Frame(CZELKMainFrame::S_HOOKS hooks = {}) {
        hooks.options = [this] { ++optionsOpened; };
        frame = std::make_unique<CZELKMainFrame>(profile.get(), &settings, &games, std::move(hooks));
        return *frame;
    }
    // The sample final report of Zorgons, turn 12, imported into the document.
    void ImportFinalReport() {
        CImportQueue files;
        CConfigNoticeQueue notices;
        CFakeImportFrame importFrame;
        importFrame.doc = doc.get();
        // This worker is never started; ImportFile is called directly on the test's thread, so the
        // import is over when the call returns.
        CImportWorker worker(importFrame, files, notices, importFrame.imports);
        const std::string text = ReadSampleReport();
        const QString path = dir.filePath(QStringLiteral("final.rep"));
        ASSERT_TRUE(WriteFile(path, text));
        worker.ImportFile(path, text);
        // The import must have reported the end of the game once; without that, the tests built on
        // this report would prove nothing about final reports.
        ASSERT_EQ(importFrame.Count("game over"), 1);
    }
    // The defaults name exactly what ImportFinalReport brings in: turn 12, Zorgons, Galaxy7. A
    // test changes one of them to get a job that does not match.
    static S_IMPORTJOB Job(uint16_t turn = 12, const char16_t* race = u"Zorgons", const char* game = "Galaxy7") {
        S_IMPORTJOB job;
        job.key = S_GAMEKEY(turn, 0, race);
        job.game = QString::fromLatin1(game);
        job.kind = IK_REPORT;
        return job;
    }
};

TEST_F(MainFrameGameMessagesTest, AFinalReportShowsEveryRaceWithItsFinalStatus) {
    ImportFinalReport();
    std::vector<S_GAMEOVERROW> rows;
    // Reads the rows straight from the document, so the number of names in the dialog can be
    // compared with the data.
    ASSERT_TRUE(ReadGameOverRows(*doc, Job().key, rows));
    EXPECT_GE(rows.size(), 4u);

    CZELKMainFrame& f = Frame();
    QStringList names;
    QString picture;
    EXPECT_TRUE(WithModal<CGameOver>([&] { f.GameOver(Job()); },
                                     [&](CGameOver& dialog) {
                                         names = dialog.ShownNames();
                                         picture = dialog.PictureShown();
                                         GrabToPng(dialog, QStringLiteral("game-over-imported"));
                                     }));
    EXPECT_EQ(names.size(), int(rows.size()));
    EXPECT_TRUE(names.contains(QStringLiteral("Krell")));
    EXPECT_EQ(picture, QStringLiteral("emperor"));  // Zorgons, the job's race, won
}

TEST_F(MainFrameGameMessagesTest, WithoutTheOpenDocumentOrItsTurnNothingIsShown) {
    // The report is imported first, so each case fails for its own single reason and not for lack
    // of data.
    ImportFinalReport();
    CZELKMainFrame& f = Frame();
    struct S_CASE {
        const char* why;
        S_IMPORTJOB job;
        bool open;
    };
    const S_CASE cases[] = {
        {"game not open", Job(), false},
        {"another game", Job(12, u"Zorgons", "Galaxy8"), true},
        {"no game name", Job(12, u"Zorgons", ""), true},
        {"turn not imported", Job(13), true},
        {"race not imported", Job(12, u"Krell"), true},
    };
    for (const S_CASE& c : cases) {
        games.open = c.open;
        // Watches for any QDialog, not just the game-over one, so a message box in its place would
        // fail the case too, and would be closed instead of blocking the test.
        EXPECT_FALSE(WithModal<QDialog>([&] { f.GameOver(c.job); }, [](QDialog&) {})) << c.why;
    }
    // Starts with a row in it, to show that a failed read empties the list and leaves no stale
    // rows for the caller.
    std::vector<S_GAMEOVERROW> rows{S_GAMEOVERROW{1, QStringLiteral("x"), 0}};
    EXPECT_FALSE(ReadGameOverRows(*doc, Job(13).key, rows));
    EXPECT_TRUE(rows.empty());
}

TEST_F(MainFrameGameMessagesTest, AFinalReportQueuedForImportEndsInTheGameOverDialog) {
    CZELKMainFrame& f = Frame();
    S_FRAMEWORKERS settings;
    settings.transportFolder = dir.filePath(QStringLiteral("Transport/"));
    settings.archiveFolder = dir.filePath(QStringLiteral("Archive/"));
    settings.serverFolder = dir.filePath(QStringLiteral("SrvRoot/"));
    settings.personalServer = false;
    CFrameWorkers workers(f, &games, settings);
    workers.Start();
    const QString path = dir.filePath(QStringLiteral("incoming/zorgons.rep"));
    ASSERT_TRUE(WriteFile(path, ReadSampleReport()));

    QStringList names;
    QString picture;
    // Made before the file is queued, since the dialog opens from the event loop at a moment the
    // test does not control.
    CModalWatcher<CGameOver> watcher([&](CGameOver& dialog) {
        names = dialog.ShownNames();
        picture = dialog.PictureShown();
        GrabToPng(dialog, QStringLiteral("game-over-queued"));
    });
    // From here nothing is called by hand: the worker takes the path from the queue, imports the
    // file into the open game, and the frame opens the dialog.
    workers.ImportQueue().Add(path);
    ASSERT_TRUE(WaitUntil([&] { return watcher.Seen(); }, 30000));
    ASSERT_FALSE(names.isEmpty());
    EXPECT_EQ(names.last(), QStringLiteral("Mordax_RIP"));
    EXPECT_EQ(picture, QStringLiteral("emperor"));
    workers.Stop();
    // The finished import must have been taken out of the list of active ones.
    EXPECT_EQ(f.Queues().activeImports.Count(), 0);
}

TEST_F(MainFrameGameMessagesTest, TheCloseByErrorAnswerDecidesWhatHappensToTheGame) {
    // One row per answer: the option picked, whether OK was pressed, and which of closing,
    // archiving and opening the settings must follow.
    struct S_CASE {
        int option;
        bool ok;
        bool closed, archived, settings;
    };
    const S_CASE cases[] = {
        {0, true, true, false, false},    // close
        {1, true, true, true, false},     // archive, then close
        {2, true, false, false, false},   // keep it
        {3, true, false, false, true},    // its transport settings
        {3, false, false, false, false},  // Cancel: nothing, whatever was chosen
        {0, false, false, false, false},
    };
    for (const S_CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "option " << c.option << (c.ok ? " OK" : " Cancel"));
        // The games object, the counter and the profile outlive one round of the loop, so their
        // traces are wiped before the next.
        games.closed.clear();
        optionsOpened = 0;
        // Option 3 writes CurrentTile here; left in place, it would make the Cancel case after it
        // look as if the settings had been chosen.
        profile->RemoveSection(QStringLiteral("Current"));
        CZELKMainFrame& f = Frame();
        CQuietArchiveFrameForTests quiet;
        // The worker is not started, so a queued game stays in it and Pending can count it.
        CGameArchiveWorker archiver(quiet, f.Queues().serverRequests, dir.filePath(QStringLiteral("t")),
                                    dir.filePath(QStringLiteral("a")));
        f.SetArchiveWorker(&archiver);
        QString title;
        EXPECT_TRUE(WithModal<CCloseGameByError>([&] { f.InvalidConfiguration(QStringLiteral("Galaxy7")); },
                                                 [&](CCloseGameByError& dialog) {
                                                     title = dialog.windowTitle();
                                                     // The option is clicked in the Cancel cases as well,
                                                     // so they prove that the choice is ignored without
                                                     // OK.
                                                     dialog.OptionButton(c.option)->click();
                                                 },
                                                 c.ok));
        EXPECT_TRUE(title.contains(QLatin1String("Galaxy7")));
        EXPECT_EQ(games.closed.contains(QStringLiteral("Galaxy7")), c.closed);
        EXPECT_EQ(archiver.Pending() == 1, c.archived);
        EXPECT_EQ(optionsOpened == 1, c.settings);
        // The tile tells the options window which page to show: for Galaxy7 it is
        // Games\Galaxy7\Transport. With any other answer the entry stays empty.
        EXPECT_EQ(profile->GetString(QStringLiteral("Current"), QStringLiteral("CurrentTile")),
                  c.settings ? QStringLiteral("Games\\Galaxy7\\Transport") : QString());
        // The frame outlives this round's worker, so its pointer is taken back before the worker
        // is destroyed.
        f.SetArchiveWorker(nullptr);
    }
}

TEST_F(MainFrameGameMessagesTest, ArchivingAGameThatIsNotOpenDoesNothing) {
    games.open = false;
    CZELKMainFrame::S_HOOKS hooks;
    // The hook answers in place of the dialog, so no watcher is needed here.
    hooks.askCloseByError = [](const QString&) { return int(CCloseGameByError::kArchive); };
    CZELKMainFrame& f = Frame(hooks);
    CQuietArchiveFrameForTests quiet;
    CGameArchiveWorker archiver(quiet, f.Queues().serverRequests, dir.filePath(QStringLiteral("t")),
                                dir.filePath(QStringLiteral("a")));
    f.SetArchiveWorker(&archiver);
    f.InvalidConfiguration(QStringLiteral("Galaxy7"));
    // The answer was Archive, yet a game that is not open is neither queued nor closed.
    EXPECT_EQ(archiver.Pending(), 0u);
    EXPECT_TRUE(games.closed.isEmpty());
    f.SetArchiveWorker(nullptr);
}

TEST_F(MainFrameGameMessagesTest, WhileAGameIsAskedAboutItsFurtherNoticesAskNothing) {
    QStringList asked;
    // The hook needs the frame, but the frame is built from the hooks; capturing this pointer by
    // reference lets it be filled in afterwards.
    CZELKMainFrame* f = nullptr;
    CZELKMainFrame::S_HOOKS hooks;
    hooks.askCloseByError = [&](const QString& game) {
        asked << game;
        // Only the first question sends further notices; without this limit the question about
        // Orion would send them again. The order is Galaxy7 asked, Galaxy7 skipped, Orion asked.
        if (asked.size() == 1) {
            f->InvalidConfiguration(QStringLiteral("Galaxy7"));  // the same game again: not asked
            f->InvalidConfiguration(QStringLiteral("Orion"));    // another game: asked
        }
        return int(CCloseGameByError::kNothing);
    };
    f = &Frame(hooks);
    f->InvalidConfiguration(QStringLiteral("Galaxy7"));
    EXPECT_EQ(asked, QStringList({"Galaxy7", "Orion"}));
    f->InvalidConfiguration(QStringLiteral("Galaxy7"));  // answered: asked again
    // The third question shows that the block on Galaxy7 ends once its question has been answered.
    EXPECT_EQ(asked.size(), 3);
}

// ---- chat histories clean-up ----------------------------------------------------------------

struct GamesCleanupCommand : MainFrameGameMessagesTest {
    QString storage;
    void SetUp() override {
        MainFrameGameMessagesTest::SetUp();
        storage = dir.filePath(QStringLiteral("ChatStorage/"));
        // The paths are server, game, file. Galaxy7 exists on two servers and srvA holds two
        // games, so a deletion that looks at only one of the two names would show.
        for (const char* f : {"srvA/Galaxy7/20260101.clc", "srvA/Galaxy8/20260102.clc", "srvB/Galaxy7/20260103.clc"}) {
            ASSERT_TRUE(WriteFile(storage + QLatin1String(f), "x"));
        }
        settings.folders.chatStorage.Set(storage);
    }
    bool Exists(const char* relative) const { return QFileInfo::exists(storage + QLatin1String(relative)); }
};

TEST_F(GamesCleanupCommand, TheTickedHistoriesOfTheStorageAreDeleted) {
    CZELKMainFrame& f = Frame();
    // Stays -1 if the dialog never opens, which differs from an empty list.
    int rows = -1;
    EXPECT_TRUE(WithModal<CHAT::CGamesCleanup>(
        [&] { f.GamesCleanup(); },
        [&](CHAT::CGamesCleanup& dialog) {
            QTreeWidget* list = dialog.List();
            rows = list->topLevelItemCount();
            // Sets every row explicitly, so the outcome does not depend on which rows the dialog
            // ticks by itself. Column 1 holds the game's name.
            for (int i = 0; i < rows; ++i)
                list->topLevelItem(i)->setCheckState(
                    0, list->topLevelItem(i)->text(1) == "Galaxy7" ? Qt::Checked : Qt::Unchecked);
        }));
    EXPECT_EQ(rows, 3);
    // The game's whole folder goes, not just the files in it.
    EXPECT_FALSE(Exists("srvA/Galaxy7"));
    EXPECT_FALSE(Exists("srvB/Galaxy7"));
    // Shares the server folder with a deleted game, so the deletion must stop at the game's level.
    EXPECT_TRUE(Exists("srvA/Galaxy8/20260102.clc"));
}

TEST_F(GamesCleanupCommand, CancelDeletesNothing) {
    CZELKMainFrame& f = Frame();
    EXPECT_TRUE(WithModal<CHAT::CGamesCleanup>([&] { f.GamesCleanup(); },
                                               [&](CHAT::CGamesCleanup& dialog) {
                                                   // Every row is ticked, so only Cancel can be what
                                                   // keeps the files.
                                                   for (int i = 0; i < dialog.List()->topLevelItemCount(); ++i)
                                                       dialog.List()->topLevelItem(i)->setCheckState(0, Qt::Checked);
                                               },
                                               false));
    EXPECT_TRUE(Exists("srvA/Galaxy7/20260101.clc"));
    EXPECT_TRUE(Exists("srvA/Galaxy8/20260102.clc"));
    EXPECT_TRUE(Exists("srvB/Galaxy7/20260103.clc"));
}

TEST_F(GamesCleanupCommand, TheChatWindowListsAndDeletesWhenItIsThere) {
    std::vector<CHAT::S_CHATHISTORY> deleted;
    CZELKMainFrame::S_HOOKS hooks;
    // With this hook the list comes from the chat window, not from the storage folder; the last
    // field says whether the row starts ticked.
    hooks.listChatHistories = [](std::vector<CHAT::S_CHATHISTORY>& entries) {
        entries = {{"srvA", "Galaxy7", true}, {"srvB", "Galaxy7", false}};
    };
    hooks.deleteChatHistory = [&](const CHAT::S_CHATHISTORY& entry) { deleted.push_back(entry); };
    CZELKMainFrame& f = Frame(hooks);
    // OK as proposed: only the pre-ticked history.
    EXPECT_TRUE(WithModal<CHAT::CGamesCleanup>([&] { f.GamesCleanup(); }, [](CHAT::CGamesCleanup&) {}));
    // The unticked srvB entry is not passed on, although its game has the same name.
    EXPECT_EQ(deleted, (std::vector<CHAT::S_CHATHISTORY>{{"srvA", "Galaxy7", true}}));
    EXPECT_TRUE(Exists("srvA/Galaxy7/20260101.clc"));  // the chat window deletes, not the frame
}

TEST_F(GamesCleanupCommand, AnEntryOutsideTheStorageIsRefusedAndLogged) {
    CZELKMainFrame::S_HOOKS hooks;
    hooks.listChatHistories = [](std::vector<CHAT::S_CHATHISTORY>& entries) {
        // Both entries start ticked. The first would climb out of the storage through "..", and
        // the second would reach srvB by way of srvA. No delete hook is given, so the frame has to
        // handle them itself.
        entries = {{"..", "Galaxy7", true}, {"srvA", "../srvB", true}};
    };
    CZELKMainFrame& f = Frame(hooks);
    EXPECT_TRUE(WithModal<CHAT::CGamesCleanup>([&] { f.GamesCleanup(); }, [](CHAT::CGamesCleanup&) {}));
    EXPECT_TRUE(Exists("srvA/Galaxy7/20260101.clc"));
    // This is inside the folder the second entry resolves to, so it would be gone if the path had
    // been followed.
    EXPECT_TRUE(Exists("srvB/Galaxy7/20260103.clc"));
    const QString log = f.NotifyBar()->Log()->toPlainText();
    // Two lines, one for each entry: the first refusal does not end the run before the second
    // entry is looked at.
    EXPECT_EQ(log.count(QLatin1String("is not a folder name of the chat storage")), 2) << log.toStdString();
}

}  // namespace
