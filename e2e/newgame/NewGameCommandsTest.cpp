// The running client's new-game commands: the new-game dialog that File New
// shows makes the game document from the cleaned values (Cancel makes
// nothing, a game that exists already cannot be made twice), and the
// scenario command shows the personal server's scenarios and has the server
// make the chosen one's game.
#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "client/document/ZELKDoc.h"
#include "client/program/DocumentHost.h"
#include "client/program/GameWindows.h"
#include "client/shell/app/Application.h"
#include "client/shell/app/NewGame.h"
#include "client/shell/base/AppSettings.h"
#include "client/shell/frame/MainFrame.h"
#include "client/shell/import/MailRulesWizard.h"
#include "client/shell/personalserver/ScenarioSelector.h"
#include "client/shell/tests/AppTestFolders.h"
#include "client/widgets/tests/TestApp.h"

namespace {

// Drives a whole client in the test process: Start builds the document host, the game windows and
// the application, and a test then queues its reply to the next modal dialog with Answer before it
// calls the command that opens that dialog. The command blocks in the dialog until the reply
// closes it, so the checks after the call see the finished result. The three parts refer to one
// another, which is why they sit in pointers that Start fills and TearDown empties in a fixed
// order.
struct NewGameCommandsTest : ::testing::Test, WithTestApp, CAppTestFolders {
    std::unique_ptr<CProgramDocumentHost> host;
    std::unique_ptr<CGameWindows> games;
    std::unique_ptr<CZELKApp> app;
    QString serverFolder;

    void Start(bool personalServer) {
        ASSERT_TRUE(Make(QStringLiteral("zelk-newgame-test")));
        // The host comes first because the game windows are built on a reference to it; it learns
        // of the application further down, once that exists.
        host = std::make_unique<CProgramDocumentHost>();
        games = std::make_unique<CGameWindows>(*host);
        CZELKApp::S_OPTIONS options = Quiet();
        options.localGame = false;
        if (personalServer) {
            // The server listens nowhere in a test: its settings say so before it starts.
            serverFolder = paths.dataRoot + QStringLiteral("SrvRoot/");
            // Makes the server's folder and its scenarios folder in one call. It has to come
            // before the ini file is opened, as QFile does not create missing folders.
            QDir().mkpath(serverFolder + QStringLiteral("scenarios"));
            QFile ini(serverFolder + QStringLiteral("korbast.ini"));
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
            // Root keeps the server's files under the test's data folder, which is where the
            // scenario test later looks for the made game.
            ini.write("[Settings]\nRoot=" + serverFolder.toUtf8() + "\nListen=0\nLocator=0\n");
            options.personalServer = true;
            options.serverLibrary = QStringLiteral(ZELK_KORBAST_LIBRARY);
        }
        app = std::make_unique<CZELKApp>(paths, options);
        app->SetGameWindows(games.get());
        host->SetApplication(app.get());
        // Registered before InitInstance, because the main frame does not exist yet: the callback
        // is how the windows and the host get hold of it.
        app->SetFrameSetup([this](CZELKMainFrame& frame) {
            games->SetFrame(&frame);
            host->SetParentWindow(&frame);
        });
        ASSERT_EQ(app->InitInstance({}), CZELKApp::EStart::Started) << app->LastMessage().toStdString();
        app->MainFrame()->show();
    }
    // Without an application Start never got that far and there is nothing to close. Otherwise the
    // game windows close while the application still runs, and only then does it exit. The host's
    // plain pointer to the application is cleared before the application is destroyed, and the
    // games go before the host they refer to.
    void TearDown() override {
        if (!app) return;
        games->CloseAll();
        app->ExitInstance();
        host->SetApplication(nullptr);
        app.reset();
        games.reset();
        host.reset();
    }

    // Answers the next modal dialog of type T with fn (run once it shows).
    template <typename T>
    void Answer(std::function<void(T&)> fn) {
        // The timer must be started before the command that opens the dialog, since that command
        // does not return while the dialog is up; the dialog's own event loop lets the timer fire.
        // As a child of the main frame it is deleted with the frame if the dialog never shows.
        auto* timer = new QTimer(app->MainFrame());
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, fn] {
            // No modal window, or a modal dialog of another type, leaves the timer running for a
            // further look 20 ms later.
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                if (auto* t = dynamic_cast<T*>(d)) {
                    // Stopped before fn runs, because fn may itself process events and would
                    // otherwise be called a second time for the same dialog. The deletion is
                    // deferred since this code runs inside the timer's own signal.
                    timer->stop();
                    timer->deleteLater();
                    fn(*t);
                }
        });
        timer->start();
    }
    // Types into the real edit fields, found by object name (the word control followed by the id),
    // so the values take the dialog's own way into Core(). All three fields are overwritten on
    // each call.
    static void Fill(CNewGame& d, const QString& game, const QString& race, const QString& password) {
        const std::pair<int, QString> fields[] = {
            {CNewGame::kGameEdit, game}, {CNewGame::kRaceEdit, race}, {CNewGame::kPasswordEdit, password}};
        for (const auto& [id, text] : fields) {
            auto* edit = d.findChild<QLineEdit*>(QStringLiteral("control%1").arg(id));
            edit->setText(text);
        }
    }
    // For "deep" this is deep.gds in the database folder of the running application's settings, so
    // it can be asked only after Start.
    QString GamePath(const QString& game) const {
        return QDir(app->Settings().folders.db.Get()).filePath(game + QStringLiteral(".gds"));
    }
};

TEST_F(NewGameCommandsTest, FileNewMakesTheGameTheDialogDescribesAndCancelMakesNothing) {
    Start(false);
    Answer<CNewGame>([](CNewGame& d) { d.reject(); });
    EXPECT_FALSE(games->NewGame(QString(), QString(), app->MainFrame()->MdiArea()));
    EXPECT_TRUE(games->OpenGamePaths().isEmpty());

    // Starts as true so that the later EXPECT_FALSE also proves that the answer ran.
    bool okWhileInvalid = true;
    Answer<CNewGame>([&](CNewGame& d) {
        // The two fills differ in the password alone, so it must be "abc" that keeps the dialog
        // from being accepted.
        Fill(d, QStringLiteral("Deep Space"), QStringLiteral(" Zorgons"), QStringLiteral("abc"));
        okWhileInvalid = d.Core().CanAccept();
        Fill(d, QStringLiteral("Deep Space"), QStringLiteral(" Zorgons"), QStringLiteral("s3cret!"));
        d.accept();
    });
    ASSERT_TRUE(games->NewGame(QString(), QString(), app->MainFrame()->MdiArea()));
    EXPECT_FALSE(okWhileInvalid);
    // The typed values arrive cleaned: "Deep Space" becomes the game "deep", " Zorgons" loses its
    // leading blank and "s3cret!" its exclamation mark.
    CZELKDoc* doc = games->Document(QStringLiteral("deep"));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->Paths().GetGameName(), u"deep");
    // The new game's file is written by the document's saver thread: it appears soon, not at once.
    EXPECT_TRUE(WaitUntil([&] { return QFileInfo::exists(GamePath(QStringLiteral("deep"))); }));
    const std::vector<S_RACEENTRY> races = doc->Races().All();
    ASSERT_EQ(races.size(), 1u);
    EXPECT_EQ(races[0].info.race, u"Zorgons");
    EXPECT_EQ(races[0].info.password, u"s3cret");

    // The same name again (in any case) cannot be confirmed.
    bool again = true;
    QString problem;
    Answer<CNewGame>([&](CNewGame& d) {
        // "DEEP" is cleaned to "deep", which is already open. Race and password are acceptable,
        // which leaves the name as the reason for the refusal.
        Fill(d, QStringLiteral("DEEP"), QStringLiteral("Krell"), QStringLiteral("secret"));
        again = d.Core().CanAccept();
        // Taken while the dialog is still there; the text is checked after it has closed.
        problem = d.ProblemText();
        d.reject();
    });
    EXPECT_FALSE(games->NewGame(QString(), QString(), app->MainFrame()->MdiArea()));
    EXPECT_FALSE(again);
    EXPECT_TRUE(problem.contains(QLatin1String("deep"))) << problem.toStdString();
    EXPECT_EQ(games->OpenGamePaths().size(), 1);
}

TEST_F(NewGameCommandsTest, AGameChosenByTheNetworkSearchIsPlayedOnItsServerAndPort) {
    Start(false);
    // Replaces the search for the whole class with a fixed result, so no network is asked. The
    // replacement outlives the dialog and has to be taken back below.
    CNewGame::SetNetworkSearch([](QWidget*) -> std::optional<S_FOUNDGAME> {
        return S_FOUNDGAME{QStringLiteral("127.0.0.1"), 3671, QStringLiteral("Frontier")};
    });
    Answer<CNewGame>([](CNewGame& d) {
        // The search must run first: it puts the found game into the dialog's core, from where the
        // name is read back, because Fill overwrites the game field too.
        d.RunSearch();
        Fill(d, d.Core().Text(CNewGameCore::Game), QStringLiteral("Zorgons"), QStringLiteral("secret"));
        d.accept();
    });
    // The result is kept and asserted after the search has been reset; an ASSERT here could leave
    // the test with the replacement still in place.
    const bool made = app->MainFrame()->ExecuteCommand(MAINFRAME::ID_FILE_NEW);
    CNewGame::SetNetworkSearch({});
    ASSERT_TRUE(made);
    CZELKDoc* doc = games->Document(QStringLiteral("frontier"));
    ASSERT_NE(doc, nullptr);
    // The address and port were never typed, so they can only have come from the search result.
    const auto mode = doc->Data().GetConnectionMode();
    EXPECT_EQ(mode.transferMode, 1);
    EXPECT_EQ(mode.directServer, u"127.0.0.1");
    EXPECT_EQ(mode.directPort, 3671);
}

TEST_F(NewGameCommandsTest, TheMailRulesCommandStoresTheRulesOfTheActiveGame) {
    Start(false);
    CZELKMainFrame* frame = app->MainFrame();
    EXPECT_FALSE(frame->ExecuteCommand(MAINFRAME::ID_MAIL_RULES));  // no game yet
    Answer<CNewGame>([](CNewGame& d) {
        Fill(d, QStringLiteral("rules"), QStringLiteral("Zorgons"), QStringLiteral("secret"));
        d.accept();
    });
    ASSERT_TRUE(frame->ExecuteCommand(MAINFRAME::ID_FILE_NEW));
    CZELKDoc* doc = games->Document(QStringLiteral("rules"));
    ASSERT_NE(doc, nullptr);
    Answer<CRulesWizard>([](CRulesWizard& d) {
        // Two new rules in one session show the numbering: the second one is named New.2.
        d.Execute(CRulesWizard::ID_RULE_NEW);
        d.Execute(CRulesWizard::ID_RULE_NEW);
        d.accept();
    });
    ASSERT_TRUE(frame->ExecuteCommand(MAINFRAME::ID_MAIL_RULES));
    // New rules name no race of the game: they are the program's rules, which every game runs after its own.
    const std::vector<S_MAILRULE> rules = app->Settings().mailRules.Get();
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[1].Name, QStringLiteral("New.2"));
    EXPECT_TRUE(doc->Data().m_MailRules.Get().empty());
    // The document counts as modified although its own rule list stayed empty.
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(NewGameCommandsTest, TheScenarioCommandHasThePersonalServerMakeTheChosenGame) {
    Start(true);
    CZELKMainFrame* frame = app->MainFrame();
    EXPECT_FALSE(frame->ExecuteCommand(MAINFRAME::ID_SCENARIO_GAME));  // no scenario yet
    // The file arrives while the server is already running, so the command has to look for
    // scenarios each time it is called and not just at the start.
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZELK_SOURCE_DIR "/client/shell/tests/data/scenario-outpost.xml"),
                            serverFolder + QStringLiteral("scenarios/outpost.xml")));
    QString listed;
    Answer<CScenarioSelector>([&](CScenarioSelector& d) {
        // Column 1 of the first row holds the scenario's name; it is copied here because the list
        // goes away with the dialog.
        listed = d.List()->topLevelItem(0)->text(1);
        d.accept();
    });
    ASSERT_TRUE(frame->ExecuteCommand(MAINFRAME::ID_SCENARIO_GAME));
    EXPECT_EQ(listed, QStringLiteral("Outpost"));
    // The command can return before the server has written the game, hence the wait, with a limit
    // of 30 seconds.
    EXPECT_TRUE(
        WaitUntil([&] { return QFileInfo::exists(serverFolder + QStringLiteral("outpost/data/game.dtb")); }, 30000));
}

}  // namespace
